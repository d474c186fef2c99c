#pragma once
// Builders of the tool box's controls, shared by its source files: labels, drawn buttons, check
// boxes, lists and rows, each named as the form names it, and an event hook for controls whose
// press, move and release the form handles itself.
#include "controls/panels/PanelShapes.h"
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QObject>
#include <functional>

class QAction;
class QIcon;

namespace toolbox {

constexpr uint32_t KPanelFill = 0xFFE8E8E8;
constexpr uint32_t KTextDark = 0xFF5A5B5E;
constexpr uint32_t KButtonFill = 0xFF5A5B5E;
constexpr uint32_t KRed = 0xFFD00000;

// A container.
QWidget* MakeRow(QWidget* Parent, const char* Name, int X, int Y, int W, int H);
TTextLabel* MakeLabel(QWidget* Parent, const char* Name, const QString& Text, int X, int Y, int W, int H,
                      Qt::Alignment Align = Qt::AlignLeft | Qt::AlignVCenter);
// A rounded button drawn as a shape with its caption label (which lets the mouse through); Click
// runs on a left press.
TShapeBox* MakeButton(QWidget* Parent, const char* Name, const char* LabelName, const QString& Text, int X, int Y,
                      int W, int H, std::function<void()> Click, TTextLabel** Label = nullptr);
QCheckBox* MakeCheck(QWidget* Parent, const char* Name, const QString& Text, int X, int Y, int W, int H);
// Items given as translation keys are shown translated and shown again by RetranslateKeyed.
void SetKeyedItems(QComboBox* C, const QStringList& Items);
template <class Combo = QComboBox>
Combo* MakeCombo(QWidget* Parent, const char* Name, const QStringList& Items, int X, int Y, int W, int H)
{
    auto* c = new Combo(Parent);
    c->setObjectName(QString::fromLatin1(Name));
    SetKeyedItems(c, Items);
    c->setGeometry(X, Y, W, H);
    return c;
}
// A small arrow beside a header label: pointing down (open panel) or right (collapsed).
TShapeBox* MakeArrow(QWidget* Parent, const char* Name, bool Open, int X, int Y);
// Hovering a header label dims it (0.75) and its arrow (0.7).
void DimOnHover(TTextLabel* Label, TShapeBox* Arrow);
// Lets the mouse through a container wherever none of its shown children is: a docked panel is a
// tall column over the drawing area.
void MaskToChildren(QWidget* Container);
// Texts given as translation keys ("(__" text "__)") are shown translated and keep their key, so
// RetranslateKeyed can show them again in another language; other texts are shown as they are.
void SetKeyedText(QWidget* W, const QString& Text);
void SetKeyedHint(QWidget* W, const QString& Text);
void SetKeyedText(QAction* A, const QString& Text);
// Every keyed text and hint of Root and the controls and menu items inside it, in the current
// language.
void RetranslateKeyed(QWidget* Root);
// Picture Index of the tool box's image list (16 x 16): 0 fold, 1 cut, 2 solid line, 3 large dash,
// 4 fold + print, 5 cut + print, 6 small dash, 7 custom dash, 8 perforation, 9 perforation + print;
// an empty icon for any other index.
QIcon ToolBoxImage(int Index);
// The caption label of a button made by MakeButton.
TTextLabel* ButtonLabel(TShapeBox* Button);

// Runs Handler for every event of the watched object; a true answer eats the event.
class TEventHook : public QObject {
public:
    using THandler = std::function<bool(QObject* Watched, QEvent* E)>;
    TEventHook(QObject* Watched, THandler Handler);

protected:
    bool eventFilter(QObject* Watched, QEvent* E) override;

private:
    THandler FHandler;
};

// Counts a programmatic update of the form's controls for as long as it lives.
class TUpdateBracket {
public:
    explicit TUpdateBracket(int32_t& Count) : FCount(Count) { ++FCount; }
    ~TUpdateBracket() { --FCount; }
    TUpdateBracket(const TUpdateBracket&) = delete;
    TUpdateBracket& operator=(const TUpdateBracket&) = delete;

private:
    int32_t& FCount;
};

} // namespace toolbox
