#pragma once
// The seam between the send road and the cutter dialogs: the main window runs the select-cutter
// dialog through the runner installed here, and offers the command only while one is installed.
#include <QWidget>
#include <functional>

// Runs the select-cutter dialog modally over Parent (styled and translated, its Connect called) and
// frees it; the cutter list holds the user's choice afterwards.
using TSelectCutterDialogRunner = std::function<void(QWidget* Parent)>;

void SetSelectCutterDialogRunner(TSelectCutterDialogRunner Runner);
const TSelectCutterDialogRunner& SelectCutterDialogRunner();
bool SelectCutterDialogAvailable();
