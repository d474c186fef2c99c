#pragma once
// The blue frame drawn around the chosen option of the import dialogs (1 unit, FF0080FF, no fill).
class QFrame;
class QRect;
class QWidget;

QFrame* MakeChoiceFrame(QWidget* parent, const char* name, const QRect& r);
