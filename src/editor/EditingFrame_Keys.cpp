// The editing frame's keyboard (virtual-key codes from the key catcher KeyCatcher() or the main window),
// arrow-key nudges, the edit context menu and the selection feedback: the current selection colour
// and its bus notice, and the colouring of the selection (the description beside the transform box
// is editor/view/SelectionInfoLayer.h). Nudge distances are job millimetres, y downwards.
#include "editor/EditingFrame.h"

#include "editor/nodes/NodeEditing.h"
#include "editor/nodes/NodeEditor.h"

#include "controls/menu/MenuTree.h"
#include "document/BezierShape.h"
#include "document/GroupShape.h"
#include "document/LogoGroup.h"
#include "document/LogoShape.h"
#include "document/ShapeDocEditor.h"
#include "document/TextShapes.h"
#include "document/WarpedShape.h"
#include "foundation/base/CutTool.h"
#include "foundation/hub/Datalists.h"
#include "foundation/geometry/PosVector.h"
#include "foundation/hub/PropertyHub.h"
#include "foundation/text/TransText.h"
#include "render/gl/GLCanvasEx.h"
#include "render/gl/GLLayer.h"
#include "render/gl/GLLayerManagerClass.h"
#include "render/gl/GLLayerUtils.h"
#include "render/gl/GLRepoClass.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <cmath>

namespace {

constexpr uint16_t VK_BACK = 8, VK_RETURN = 13, VK_ESCAPE = 27, VK_PRIOR = 33, VK_NEXT = 34, VK_END = 35, VK_HOME = 36,
                   VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40, VK_INSERT = 45, VK_DELETE = 46, VK_ADD = 0x6B,
                   VK_F1 = 0x70;

// The virtual-key code of a key event of the catcher; 0 for keys the frame has no use for.
uint16_t VirtualKeyCode(const QKeyEvent& e)
{
    switch (e.key()) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Plus: return VK_ADD;
    default: break;
    }
    if (e.key() >= Qt::Key_F1 && e.key() <= Qt::Key_F12)
        return uint16_t(VK_F1 + (e.key() - Qt::Key_F1));
    // Letters and digits share their codes with the upper-case characters.
    if ((e.key() >= Qt::Key_A && e.key() <= Qt::Key_Z) || (e.key() >= Qt::Key_0 && e.key() <= Qt::Key_9))
        return uint16_t(e.key());
    return 0;
}

// Feeds the catcher's key presses to the frame and keeps its text empty. The catcher edits no
// text, so it claims no shortcut: combinations with Ctrl or Command (copy, paste, undo, select
// all, ...) go on to the menus instead of the line edit's own editing.
class TKeyCatcherFilter : public QObject {
public:
    TKeyCatcherFilter(TEditingFrame* frame, QObject* parent) : QObject(parent), FFrame(frame) {}
    bool eventFilter(QObject* obj, QEvent* ev) override
    {
        if (ev->type() == QEvent::ShortcutOverride) {
            if (!(static_cast<QKeyEvent*>(ev)->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
                return QObject::eventFilter(obj, ev);
            ev->ignore();
            return true;
        }
        if (ev->type() != QEvent::KeyPress)
            return QObject::eventFilter(obj, ev);
        auto* ke = static_cast<QKeyEvent*>(ev);
        uint16_t key = VirtualKeyCode(*ke);
        QChar ch = ke->text().isEmpty() ? QChar() : ke->text().at(0);
        if (key == 0 || !FFrame)
            return false;
        Qt::KeyboardModifiers mods = ke->modifiers();
        // A "+" is the same key whichever way the keyboard makes it (Shift on some layouts, the keypad).
        if (key == VK_ADD)
            mods &= ~(Qt::ShiftModifier | Qt::KeypadModifier);
        FFrame->KeyCatcherKeyDown(key, ch, mods);
        return key == 0;
    }

private:
    QPointer<TEditingFrame> FFrame; // a host's sink may outlive the frame
};

// The published action under AID: the hub's when it has one, else the frame's own offer.
TActionProc PublishedAction(TEditingFrame& F, int32_t AID)
{
    if (TDataAction* a = GlobalPropertyHub().PeekActionVal(AID); a && a->Value())
        return a->Value();
    TActionDatalist actions;
    F.Publish_Actions(&actions, false);
    return actions.Has(AID) ? actions.GetAction(AID) : TActionProc();
}

} // namespace

void TEditingFrame::InstallKeyCatcher()
{
    if (!FKeyCatcher)
        return;
    AttachKeyCatcher(FKeyCatcher);
    QObject::connect(FKeyCatcher, &QLineEdit::textChanged, FKeyCatcher, [this](const QString&) { KeyCatcherChange(); });
}

void TEditingFrame::AttachKeyCatcher(QLineEdit* Edit)
{
    if (!Edit)
        return;
    Edit->installEventFilter(new TKeyCatcherFilter(this, Edit));
    // Never drawn (it lies out of sight): its caret's blink would otherwise repaint the window twice
    // a second while the program is idle. Kept across a change of parent.
    Edit->setUpdatesEnabled(false);
}

void TEditingFrame::KeyCatcherChange()
{
    if (FKeyCatcher && !FKeyCatcher->text().isEmpty())
        FKeyCatcher->clear();
}

// --- Keys ----------------------------------------------------------------------------------------------

void TEditingFrame::KeyCatcherKeyDown(uint16_t& Key, QChar& KeyChar, Qt::KeyboardModifiers Shift)
{
    Guard(QStringLiteral("Edit1KeyDown"), [&] {
        // Shortcuts belong to the menus.
        if (Shift & (Qt::ControlModifier | Qt::MetaModifier))
            return;
        if (FOnKeyIntercept) {
            QString shortCut;
            if (FOnKeyIntercept(Key, KeyChar, Shift, shortCut)) {
                Key = 0;
                KeyChar = QChar();
                return;
            }
        }
        switch (Key) {
        case VK_ESCAPE:
            Key = 0;
            doObjectmode();
            return;
        case VK_RETURN:
            if (ProcessEnterPress())
                Key = 0;
            return;
        case VK_DELETE:
        case VK_BACK:
            // While nodes are edited the chosen nodes go, not the shape.
            if (FNodeEditing->DeleteChosenNodes()) {
                Key = 0;
                return;
            }
            if (const TActionProc del = PublishedAction(*this, PropID("AID_Delete"))) {
                Key = 0;
                del(nullptr);
            }
            return;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
            const int32_t code = Key;
            Key = 0;
            float d = 0;
            if (Shift & Qt::ShiftModifier) {
                // One screen pixel.
                d = FView->ViewScale() > 0 ? 1 / FView->ViewScale() : 0;
            } else if (TShapeDocEditor* ed = GlobalDocEditor()) {
                d = ed->NudgeValue();
            }
            NudgeSelection(code, d);
            return;
        }
        default: return;
        }
    });
}

void TEditingFrame::NudgeSelection(int32_t Key, float Distance)
{
    if (FSelCount == 0 || Distance == 0 || !std::isfinite(Distance) || !FShapeList)
        return;
    TPointF off(0, 0);
    switch (Key) {
    case VK_LEFT: off = TPointF(-Distance, 0); break;
    case VK_UP: off = TPointF(0, -Distance); break;
    case VK_RIGHT: off = TPointF(Distance, 0); break;
    case VK_DOWN: off = TPointF(0, Distance); break;
    default: return;
    }
    TPosVector T = IdentityPosVector;
    T.OriginPt = TPointF(T.OriginPt.X + off.X, T.OriginPt.Y + off.Y);
    FShapeListUndo->BeginSelectionChange();
    try {
        for (int32_t i = 0; i < FShapeList->Count(); ++i)
            if (TShape* s = ShapeAt(*FShapeList, i); s->Selected)
                s->Transform(T);
        FShapeListUndo->AfterUndo(nullptr);
    } catch (...) {
        FShapeListUndo->AbortChange();
        throw;
    }
    FShapeListUndo->EndChange(true);
}

bool TEditingFrame::ProcessEnterPress()
{
    if (FEditMode != TEditMode::Pen || !FNodeEditing->NodeEditor())
        return false;
    FNodeEditing->ApplyNodeEdit(EditResultSet(seAbortLocalEditState));
    return true;
}

// --- Edit context menu ------------------------------------------------------------------------------------

bool TEditingFrame::BuildEditPopup()
{
    TMenuDataTree* tree = GlobalMenuTree();
    if (!tree || !tree->PopupMenu())
        return false;
    auto add = [tree](const char* mid) { tree->puAdd(PropID(mid)); };
    auto sep = [tree] { tree->puAdd(-1); };
    tree->puBeginPopup(nullptr);
    try {
        if (IsArmsJob()) {
            add("MID_Mirror");
            add("MID_Rotate90");
            sep();
            add("MID_PageCenterX");
            add("MID_PageCenterY");
            sep();
            add("MID_MoveToOrigin");
            add("MID_CenterOnPage");
        } else {
            add("MID_SelectALL");
            add("MID_Group");
            add("MID_Ungroup");
            sep();
            tree->puBeginGroup(TransStr(QStringLiteral("(__Order__)")));
            add("MID_BringToFront");
            add("MID_SendToBack");
            tree->puEndGroup();
            tree->puBeginGroup(TransStr(QStringLiteral("(__Edit__)")));
            add("MID_Cut");
            add("MID_Copy");
            add("MID_Paste");
            sep();
            add("MID_Duplicate");
            add("MID_Delete");
            tree->puEndGroup();
            tree->puBeginGroup(TransStr(QStringLiteral("(__Paths__)")));
            add("MID_Weld");
            sep();
            add("MID_CombinePaths");
            add("MID_BreakPaths");
            add("MID_UngroupPaths");
            tree->puEndGroup();
            sep();
            add("MID_Mirror");
            add("MID_MirrorVert");
            sep();
            if (PublishedAction(*this, PropID("AID_AddWeedbox")))
                add("MID_AddWeedbox");
            add("MID_MoveToOrigin");
        }
    } catch (...) {
        tree->puEndPopup();
        throw;
    }
    return tree->puEndPopup();
}

void TEditingFrame::DoEditContextMenu()
{
    Guard(QStringLiteral("DoEditContextMenu"), [&] {
        TShapeDocEditor* ed = GlobalDocEditor();
        if (!ed || !BuildEditPopup())
            return;
        const TPointF p = ed->LastScreenPopupPt;
        if (p.X > 0 && p.Y > 0)
            GlobalMenuTree()->ShowPopup(int(p.X), int(p.Y));
    });
}

// --- Selection colour -------------------------------------------------------------------------------------------

void TEditingFrame::UpdateSelColor() { RecountSelection(); }

void TEditingFrame::SetSelColor(uint32_t Col)
{
    Guard(QStringLiteral("SetSelColor"), [&] {
        // New shapes take the colour as it shows: opaque.
        FCurrSelColor = Col | 0xFF000000u;
        TShapeDocEditor* ed = GlobalDocEditor();
        if (FSelCount == 0 || !FShapeList || !ed) {
            doRedraw();
            return;
        }
        // One undo step that marks the document changed; nothing is recorded when no shape changes.
        FShapeListUndo->BeginChange(false);
        bool changed = false;
        try {
            ed->BeginCanHit();
            for (int32_t i = 0; i < FShapeList->Count(); ++i)
                if (TShape* s = ShapeAt(*FShapeList, i); s->Selected && ed->CanHit(s)) {
                    changed = changed || s->Col() != Col || s->GetCount() > 0;
                    s->SetColRecurs(Col);
                }
        } catch (...) {
            FShapeListUndo->AbortChange();
            doRedraw();
            throw;
        }
        FShapeListUndo->EndChange(changed);
        doRedraw();
    });
}
