// The editing frame's edit modes and pointer dispatch on the canvas: the mode setter with its hints,
// hit test and selection of a shape, the pan drag, the zoom release, the ruler drags and the eye
// dropper's pick; object mode's press, box drag, release and hover are the selection pointer's
// (editor/view/SelectionPointer.h). Screen points are native canvas pixels, rounded; job points are
// millimetres through the view matrix.
#include "editor/EditingFrame.h"

#include "controls/menu/AppIdleHook.h"
#include "controls/menu/MenuTree.h"
#include "controls/kit/GuardedCall.h"
#include "controls/kit/NativePaintboxWrapper.h"
#include "controls/kit/ValueEntryFlag.h"
#include "document/GroupShape.h"
#include "document/ShapeDoc.h"
#include "document/ShapeDocEditor.h"
#include "document/TextShapes.h"
#include "editor/commands/NewShapeTool.h"
#include "editor/commands/TextCommands.h"
#include "editor/job/CutJob.h"
#include "editor/nodes/NodeEditing.h"
#include "editor/nodes/NodeEditor.h"
#include "editor/view/LiveKeyState.h"
#include "editor/freehand/FreehandDrawing.h"
#include "editor/view/SelectionPointer.h"
#include "editor/freehand/MouseEraser.h"
#include "foundation/hub/MessageBus.h"
#include "foundation/hub/PropertyHub.h"
#include "foundation/text/TransText.h"
#include "render/canvas/CustomCursorDataClass.h"
#include "render/gl/GLGraphics.h"
#include "render/gl/GLLayerManagerClass.h"
#include "render/gl/GLRepoClass.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <cmath>

namespace {

// The Windows virtual-key code of the space bar, in the form IsKeyDownAsync is called with.
constexpr int32_t VK_SPACE = 32;

// Gives the untranslated text; SetEditMode passes it through TransStr. The backslash sequences are
// characters of the text itself, not tabs or line breaks. Modes without a hint get an empty
// string, which clears the one shown before. Sketch and brush hints come from the freehand code
// instead.
QString ModeHint(TEditMode mode)
{
    switch (mode) {
    case TEditMode::Zoom: return QStringLiteral("(__Zoom mode|ESC:\\tCancel.__)");
    case TEditMode::Pan:
        return QStringLiteral("(__Pan mode|ESC:\\Cancel\\nYou can pan at any time by holding down SPACE on the "
                              "keyboard and dragging the mouse.__)");
    case TEditMode::Pen:
        return QStringLiteral("(__Pen Tool|Shift:\\tSnap nodes when adding.\\nENTER:\\tDone.\\nESC:\\tCancel.__)");
    case TEditMode::EyeDropper:
        return QStringLiteral("(__Eye dropper|Change selected colors to what you click on.\\nSHIFT will select all "
                              "shapes of the color you click on.__)");
    default: return QString();
    }
}

// Turns the canvas's pointer events into the frame's handlers. A double click arrives as a press
// carrying ssDouble, then the release.
class TPointerFilter : public QObject {
public:
    // The frame is also the QObject parent and so deletes the filter; the plain back pointer
    // cannot outlive it.
    explicit TPointerFilter(TEditingFrame* frame) : QObject(frame), FFrame(frame) {}

protected:
    // Returning true keeps the event from the canvas's own handlers. Button, move and enter events
    // end here, while a leave event is handled and still passed on.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* m = static_cast<QMouseEvent*>(e);
            const bool dbl = e->type() == QEvent::MouseButtonDblClick;
            const TShiftState s = ShiftStateFromQt(m->modifiers(), m->button(), dbl);
            // Noted before the handler runs, so that CanvasButtonHeld already gives the right
            // answer inside it.
            FFrame->NoteCanvasButton(m->button(), true);
            GuardedCall(QStringLiteral("PaintBox1MouseDown"), [&] {
                FFrame->CanvasMouseDown(m->button(), s, float(m->position().x()), float(m->position().y()));
            });
            // Runs after the press handler, which has already selected the shape and may have
            // begun a drag; CanvasDblClick counts on that order.
            if (dbl && m->button() == Qt::LeftButton)
                GuardedCall(QStringLiteral("PaintBox1DblClick"), [&] { FFrame->CanvasDblClick(); });
            return true;
        }
        case QEvent::MouseMove: {
            auto* m = static_cast<QMouseEvent*>(e);
            // A move reports the set of held buttons: in Qt, the single button of a move event is
            // always none, so the drag tests need buttons() here.
            const TShiftState s = ShiftStateFromQt(m->modifiers(), m->buttons());
            GuardedCall(QStringLiteral("PaintBox1MouseMove"),
                        [&] { FFrame->CanvasMouseMove(s, float(m->position().x()), float(m->position().y())); });
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* m = static_cast<QMouseEvent*>(e);
            const TShiftState s = ShiftStateFromQt(m->modifiers(), m->button());
            // Cleared before the release is handled, the reverse of the press.
            FFrame->NoteCanvasButton(m->button(), false);
            GuardedCall(QStringLiteral("PaintBox1MouseUp"), [&] {
                FFrame->CanvasMouseUp(m->button(), s, float(m->position().x()), float(m->position().y()));
            });
            return true;
        }
        case QEvent::Enter:
            GuardedCall(QStringLiteral("PaintBox1MouseEnter"), [&] { FFrame->CanvasMouseEnter(); });
            return true;
        case QEvent::Leave:
            GuardedCall(QStringLiteral("PaintBox1MouseLeave"), [&] { FFrame->CanvasMouseLeave(); });
            return false;
        default: return QObject::eventFilter(watched, e);
        }
    }

private:
    TEditingFrame* FFrame;
};

} // namespace

void TEditingFrame::InstallPointerHandlers()
{
    // The key state has to be in place before the first pointer event, as the handlers ask for the
    // space bar.
    InstallLiveKeyState();
    if (FCanvas)
        FCanvas->installEventFilter(new TPointerFilter(this));
}

// The pointer is taken at the centre of the device pixel it is on, counted from the device pixel
// where the canvas paints native pixel 0 (its place in the window scaled and rounded).
TPointF TEditingFrame::NativePoint(float X, float Y) const
{
    // Without a paint box the point is just rounded. The origin is rounded to a device pixel
    // first: an origin of 10.5 at scale 1.5 is 15.75 and counts as pixel 16.
    TPointF p{X, Y};
    if (FPB) {
        const float s = FPB->Scale();
        const TRectF& cb = FPB->ClientBounds();
        const auto zero = [s](float origin) { return int32_t(std::lround(double(origin) * s)); };
        p = FPB->GetNativePos(PointerPixelCentre(cb.Left, X, s, zero(cb.Left)),
                              PointerPixelCentre(cb.Top, Y, s, zero(cb.Top)));
    }
    return {std::round(p.X), std::round(p.Y)};
}

TMouseData TEditingFrame::MakeMouseData(TShiftState Shift, float X, float Y) const
{
    // Expects native pixels, so callers convert with NativePoint first. The tolerance is the
    // length of one such pixel in millimetres, which keeps picking equally fine on screen at each
    // zoom.
    TMouseData md{};
    const IMatrix vm = FView->ScreenVM();
    md.Tol = vm->GetInvScale();
    md.Pt = vm->InvtoPt(X, Y);
    md.Shift = Shift;
    return md;
}

// --- Edit modes ---------------------------------------------------------------------------------------------

void TEditingFrame::SetEditMode(TEditMode Value)
{
    // The hover marks belong to the old situation and are cleared even when the mode stays the
    // same.
    if (FLayerMan) {
        BeginLayerUpdate();
        FLayerMan->UpdateLayer(NodeLayerHover, nullptr, true);
        FLayerMan->UpdateLayer(OverlayOutline, nullptr, true);
        EndLayerUpdate();
    }
    FSelectionPointer->ClearHotShape();
    SetCursor(crDefault);
    // Asking for the current mode again changes no tool. In node mode it serves to take up the
    // warp of a selection that changed since the mode began.
    if (Value == FEditMode) {
        if (Value == TEditMode::Node)
            FNodeEditing->TakeWarpOfSelection();
        return;
    }
    // Only the modes whose tools the frame runs can start; the others end in object mode, as a
    // mode that cannot start does. Sketch and brush modes need their tool, and no
    // registration-mark job.
    const bool freehand = !IsArmsJob() && FFreehand->HasFreehandTool(Value);
    if (Value != TEditMode::Object && Value != TEditMode::Zoom && Value != TEditMode::Pan && Value != TEditMode::Node &&
        Value != TEditMode::Pen && Value != TEditMode::NewShape && Value != TEditMode::EyeDropper && !freehand)
        Value = TEditMode::Object;
    // The warp's handles are painted over the layers, partly outside the selection's frame: the whole
    // canvas is painted again once they go.
    const bool hadWarp = FNodeEditing->CurrWarpShape() != nullptr;
    // FEditMode still holds the old mode here. The old tool is left before the new one is entered,
    // so that two tools are not active at once.
    FNodeEditing->LeaveToolMode(FEditMode);
    if (hadWarp && FCanvas)
        FCanvas->update();
    const bool redraw = FFreehand->LeaveFreehandMode(Value);
    FFreehand->EnterFreehandMode(Value);
    // Forgets the colour of an earlier use. A press before the first move then finds 0 and picks
    // nothing.
    if (Value == TEditMode::EyeDropper)
        FPointer.EyeDropCol = 0;
    if (Value == TEditMode::NewShape)
        FNewShapes->EnterNewShapeMode();
    // Entering can be refused, for instance by a selection the tool cannot use; the frame then
    // lands in object mode, and the code below sees that mode and not the one asked for.
    if ((Value == TEditMode::Node || Value == TEditMode::Pen) && !FNodeEditing->EnterToolMode(Value))
        Value = TEditMode::Object;
    // Stored only now that the mode is settled, so the steps above that read it still see the old
    // one.
    FEditMode = Value;
    // The handles belong to object mode and are rebuilt on return to it, shown only if something
    // is selected.
    if (Value == TEditMode::Object)
        RebuildTransformBox(FSelCount > 0);
    if (TShapeDocEditor* ed = GlobalDocEditor()) {
        ed->SetEditMode(static_cast<int32_t>(Value));
        const QString hint = Value == TEditMode::Sketch || Value == TEditMode::Brush
                                 ? FFreehand->FreehandModeHint(Value)
                                 : ModeHint(Value);
        ed->SetMouseInfoHint(hint.isEmpty() ? QString() : TransStr(hint));
    }
    RefreshSelectionLayers(true);
    GlobalPropertyHub().StateChanged();
    if (redraw)
        doRedraw();
}

// The state change is posted here as well, because SetEditMode returns early without it when the
// mode is already on. The pan and zoom variants do it for the same reason.
void TEditingFrame::doObjectmode()
{
    SetEditMode(TEditMode::Object);
    SetCursor(crDefault);
    GlobalPropertyHub().StateChanged();
}

void TEditingFrame::doPanmode()
{
    SetEditMode(TEditMode::Pan);
    GlobalPropertyHub().StateChanged();
}

void TEditingFrame::doZoommode()
{
    SetEditMode(TEditMode::Zoom);
    GlobalPropertyHub().StateChanged();
}

// --- Selection by pointer ------------------------------------------------------------------------------------

TShape* TEditingFrame::ShapeAtPoint(float X, float Y)
{
    // Takes native pixels. Looks for the shape with the highest hit value, from the top of the
    // stack down, and gives null when nothing is hit.
    TShapeDocEditor* ed = GlobalDocEditor();
    if (!FShapeList || !ed)
        return nullptr;
    const IMatrix vm = FView->ScreenVM();
    const TPointF jp = vm->InvtoPt(X, Y);
    const float tol = vm->GetInvScale();
    ResetLayerAttrCache();
    ed->BeginCanHit();
    // In a cutting job the colour of the active cell decides alone which shapes can be picked, and
    // CanHit is not asked. Elsewhere CanHit decides.
    const bool colOnly = IsCutMode() && !IsArmsJob();
    const uint32_t activeCol = GetActiveCellColor();
    TShape* best = nullptr;
    int32_t bestHit = 0;
    for (int32_t i = FShapeList->Count() - 1; i >= 0; --i) {
        TShape* s = ShapeAt(*FShapeList, i);
        if (colOnly ? s->Col() != activeCol : !ed->CanHit(s))
            continue;
        const int32_t h = s->HitTest(jp.X, jp.Y, tol);
        // The strict comparison lets the upper shape win a tie. Values of 2 above 2 pick the upper
        // one; 1 above 2 picks the lower one, since its hit is better.
        if (h >= 1 && h > bestHit) {
            best = s;
            bestHit = h;
        }
    }
    return best;
}

// Toggling flips one shape and corrects the count by one. Otherwise the given shape becomes the
// sole selection, and null deselects everything. The result tells whether a flag changed;
// announcing it with DoSelectionChanged is left to the caller.
bool TEditingFrame::SelectShape(TShape* Shape, bool Toggle)
{
    if (Toggle) {
        if (!Shape)
            return false;
        Shape->Selected = !Shape->Selected;
        FSelCount += Shape->Selected ? 1 : -1;
        return true;
    }
    bool changed = false;
    if (FShapeList)
        for (int32_t i = 0; i < FShapeList->Count(); ++i) {
            TShape* s = ShapeAt(*FShapeList, i);
            const bool sel = s == Shape;
            changed = changed || s->Selected != sel;
            s->Selected = sel;
        }
    RecountSelection();
    return changed;
}

// Replaces the selection instead of adding to it: shapes of another colour are deselected in the
// same pass.
void TEditingFrame::SelectShapesOfColor(uint32_t Col)
{
    if (FShapeList)
        for (int32_t i = 0; i < FShapeList->Count(); ++i)
            ShapeAt(*FShapeList, i)->Selected = ShapeAt(*FShapeList, i)->Col() == Col;
    RecountSelection();
    DoSelectionChanged();
}

// --- Pointer handlers ------------------------------------------------------------------------------------------

bool TEditingFrame::CanvasButtonHeld() const
{
    // Needs both facts: the press was noted on the canvas and Qt still reports the button down. A
    // release that did not reach the canvas thus cannot leave a button looking held.
    return (FCanvasButtons & QGuiApplication::mouseButtons()) != Qt::NoButton;
}

// Offers the press to one claimant after another: the space bar's pan, cancelling a new shape, the
// eye dropper, freehand tools, warp handles and the node editor. What remains sets up a drag in
// FPointer, which the move and release handlers read.
void TEditingFrame::CanvasMouseDown(Qt::MouseButton Button, TShiftState Shift, float X, float Y)
{
    const TPointF p = NativePoint(X, Y);
    const TPointF jp = FView->ScreenVM()->InvtoPt(p);
    FPointer.FirstMouse = MakeMouseData(Shift, p.X, p.Y);
    FHasPainted = true;
    // A click takes the keys from any edit outside the canvas (a size being typed is committed as
    // it loses the focus); merely entering the canvas leaves them where they are.
    if (FKeyCatcher && FKeyCatcher->isVisible() && !FKeyCatcher->hasFocus())
        FKeyCatcher->setFocus(Qt::MouseFocusReason);
    if (FOnEditAreaEnter)
        FOnEditAreaEnter();
    // The cursor is set after the mode, because SetEditMode puts the default cursor back.
    if (IsKeyDownAsync(VK_SPACE)) {
        SetEditMode(TEditMode::Pan);
        SetCursor(crHandPoint);
    }
    if (FEditMode == TEditMode::NewShape && Button == Qt::RightButton) {
        SetEditMode(TEditMode::Object);
        return;
    }
    if (FEditMode == TEditMode::EyeDropper) {
        // Ending the mode first is harmless to the pick: SetEditMode resets the colour on entry to
        // the eye dropper, not on leaving it. A right click or a missing colour thus just ends the
        // mode.
        SetEditMode(TEditMode::Object);
        if (FPointer.EyeDropCol != 0 && Button != Qt::RightButton) {
            const uint32_t col = FPointer.EyeDropCol;
            if (Shift & ssShift)
                SelectShapesOfColor(col);
            else
                SetSelColor(col);
            GlobalPropertyHub().StateChanged();
            RecountSelection();
            FCurrSelColor = col;
            // The colour travels as a dollar sign and eight upper-case hex digits, filled with
            // zeros: 0xFF00 becomes $0000FF00.
            TMessageBus::Global().Post(SELCOLORCHANGEDNOTIFYMSG,
                                       QStringLiteral("$") +
                                           QStringLiteral("%1").arg(col, 8, 16, QLatin1Char('0')).toUpper());
        }
        return;
    }
    // The order decides who gets the press: a freehand tool first, then a warp's handles. The
    // first that accepts it ends the handling, and the drag state below stays untouched.
    if (FFreehand->FreehandPress(Button, Shift, p, jp) ||
        (FNodeEditing->CurrWarpShape() && FNodeEditing->ToolMouseDown(Button, Shift, p)))
        return;
    // The idle step runs while a pan is under way. Another mode removes a subscription that may be
    // left over, and the release removes it as well.
    if (FEditMode == TEditMode::Pan)
        AppIdleSubscribe(this, TIdleEvent(FView.get(), &TViewport::PanSettleIdle));
    else
        AppIdleUnsubscribe(this);
    if (FNodeEditing->NodeEditor() && FNodeEditing->ToolMouseDown(Button, Shift, p))
        return;
    // Clears the drag of the previous press. Start and last point begin equal, so the first move
    // measures from here.
    FPointer.Mode = 0;
    FPointer.Down = false;
    FPointer.HasMoved = false;
    FPointer.FirstX = FPointer.LastX = p.X;
    FPointer.FirstY = FPointer.LastY = p.Y;
    FPointer.FirstPt = FPointer.LastPt = jp;
    FPointer.LastShift = Shift;
    if (FEditMode == TEditMode::NewShape) {
        FPointer.Down = true;
        FNewShapes->BeginNewShape(int32_t(std::lround(p.X)), int32_t(std::lround(p.Y)));
    } else if (FEditMode == TEditMode::Zoom) {
        FPointer.Down = true;
        // In object mode 2 means a drag of the transform box and 3 a ruler drag. The move handler
        // tests zoom and pan by FEditMode before it looks at this number, so the meanings do not
        // collide.
        FPointer.Mode = 2;
    } else if (FEditMode == TEditMode::Pan) {
        FPointer.Down = true;
        FPointer.Mode = 3;
    } else if (Button == Qt::LeftButton || Button == Qt::MiddleButton) {
        FSelectionPointer->ObjectModePress(Button, Shift, p);
    } else if (Button == Qt::RightButton && FEditMode == TEditMode::Object && FCanvas && BuildEditPopup()) {
        // Uses the raw event position, not the native one, because mapToGlobal works in the
        // widget's own coordinates.
        const QPoint g = FCanvas->mapToGlobal(QPoint(int(X), int(Y)));
        GlobalMenuTree()->ShowPopup(g.x(), g.y());
    }
}

void TEditingFrame::CanvasMouseMove(TShiftState Shift, float X, float Y)
{
    if (FOnEditAreaEnter && X < 700 && !IsValueEntryActive())
        FOnEditAreaEnter();
    const TPointF p = NativePoint(X, Y);
    const TPointF jp = FView->ScreenVM()->InvtoPt(p);
    if (FEditMode == TEditMode::EyeDropper) {
        // The registry's pencil pictures stand for the eye dropper.
        SetCursor((Shift & ssShift) ? crPencilSquare : crPencilTopLeft);
        // Sampled on each move; the press uses the last sample and takes none itself.
        FPointer.EyeDropCol = FSelectionPointer->PickCanvasColor(jp);
        if (!(jp == FPointer.LastPt) && FCanvas)
            FCanvas->update();
        FPointer.LastPt = jp;
        return;
    }
    if (FFreehand->FreehandMove(Shift, p, jp) ||
        (FNodeEditing->CurrWarpShape() && FNodeEditing->ToolMouseMove(Shift, p)))
        return;
    if (FEditMode == TEditMode::NewShape) {
        FNewShapes->TrackNewShape(int32_t(std::lround(p.X)), int32_t(std::lround(p.Y)), Shift);
        return;
    }
    if (FNodeEditing->NodeEditor() && FNodeEditing->ToolMouseMove(Shift, p))
        return;
    if (Shift & ssRight)
        return;
    // Down is set by a press that started a drag here. Without it, a button pressed elsewhere and
    // dragged in has no effect.
    if (Shift & ssLeft) {
        if (!FPointer.Down)
            return;
        // More than 4 pixels along one axis make it a drag: from 100, a move to 104 is still a
        // click and 105 is not. Once set, the flag stays for the rest of the press.
        if (std::fabs(p.X - FPointer.FirstX) > 4 || std::fabs(p.Y - FPointer.FirstY) > 4)
            FPointer.HasMoved = true;
        FPointer.LastShift = Shift;
        if (FEditMode == TEditMode::Pan) {
            const int32_t dx = int32_t(std::lround(p.X - FPointer.FirstX)), dy = int32_t(std::lround(p.Y - FPointer.FirstY));
            FPointer.LastX = p.X;
            FPointer.LastY = p.Y;
            FPointer.LastPt = jp;
            // A step that rounds to nothing returns before the start point is moved.
            if (dx == 0 && dy == 0)
                return;
            // The start point follows the pointer, so each step pans just by what is new: going
            // from 100 to 103 and then to 105 pans by 3 and by 2.
            FPointer.FirstX = p.X;
            FPointer.FirstY = p.Y;
            FView->PanBy(dx, dy);
            return;
        }
        // Updated before the dispatch, as the rubber band and band selection calls are given no
        // point of their own.
        FPointer.LastX = p.X;
        FPointer.LastY = p.Y;
        FPointer.LastPt = jp;
        if (FEditMode == TEditMode::Zoom) {
            FSelectionPointer->UpdateRubberBandLayer(true);
        } else if (FPointer.Mode == 1) {
            FSelectionPointer->UpdateBandSelection();
        } else if (FPointer.Mode == 2) {
            FSelectionPointer->DragTransformBox(p, Shift);
        } else if (FPointer.Mode == 3 || FPointer.Mode == 4) {
            FView->RulerDrag(FPointer, p);
        }
        return;
    }
    // Hover.
    if (IsKeyDownAsync(VK_SPACE) || FEditMode == TEditMode::Pan) {
        SetCursor(crHandPoint);
        return;
    }
    if (FEditMode == TEditMode::Zoom) {
        SetCursor((Shift & ssShift) ? crZoomOut : crZoomIn);
        return;
    }
    FSelectionPointer->ObjectModeHover(p);
}

void TEditingFrame::WaitForPaint()
{
    // A hidden or offscreen canvas may never paint: wait a bounded number of passes, and never let
    // pointer input of its own re-enter the handlers meanwhile.
    for (int32_t i = 0; !FHasPainted && i < PaintWaitPasses; ++i)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Also set when the passes ran out, so that the next release does not wait again for a canvas
    // that does not paint.
    FHasPainted = true;
}

// Follows the press in its order of claimants, and waits for a paint first, so that a quick click
// is finished on a canvas that has been drawn. The idle pan step is unsubscribed before the wait,
// since that wait processes events.
void TEditingFrame::CanvasMouseUp(Qt::MouseButton Button, TShiftState Shift, float X, float Y)
{
    AppIdleUnsubscribe(this);
    WaitForPaint();
    const TPointF p = NativePoint(X, Y);
    FPointer.LastMouse = MakeMouseData(Shift, p.X, p.Y);
    if (FFreehand->FreehandRelease(Button, Shift, p, FView->ScreenVM()->InvtoPt(p)) ||
        FNodeEditing->ToolMouseUp(Button, Shift, p))
        return;
    // With the space bar held the release is treated as the end of a pan, whatever mode the drag
    // ran in; the next branch then returns to object mode.
    if (IsKeyDownAsync(VK_SPACE))
        SetEditMode(TEditMode::Pan);
    if (FEditMode == TEditMode::Pan) {
        if (IsKeyDownAsync(VK_SPACE))
            SetEditMode(TEditMode::Object); // a Space pan lasts one drag
        SetCursor(crDefault);
        FPointer.Down = false;
        FView->SettlePanScroll(true);
        return;
    }
    if (FEditMode == TEditMode::Zoom) {
        BeginLayerUpdate();
        // The band is taken down before the view changes, so that it is not drawn at the new zoom.
        FSelectionPointer->UpdateRubberBandLayer(false);
        EndLayerUpdate();
        FView->ZoomModeRelease(FPointer, Shift, FSelectionPointer->GetRubberBandBounds());
        return;
    }
    if (FEditMode == TEditMode::NewShape) {
        // A release without a press that began the shape finishes nothing.
        if (FPointer.Down)
            FNewShapes->FinishNewShape(int32_t(std::lround(p.X)), int32_t(std::lround(p.Y)), Shift);
        return;
    }
    // The menu already opened on the press, so the release has only the drag flag to clear.
    if (Button == Qt::RightButton) {
        FPointer.Down = false;
        return;
    }
    FSelectionPointer->ObjectModeRelease(Shift, p);
}

void TEditingFrame::CanvasMouseEnter()
{
    FPointer.InCanvas = true;
    FHasPainted = true;
    if (FOnEditAreaEnter)
        FOnEditAreaEnter();
}

void TEditingFrame::CanvasMouseLeave()
{
    FPointer.InCanvas = false;
    if (TMouseEraser* eraser = FFreehand->MouseEraser())
        eraser->DoMouseLeave();
    if (FLayerMan)
        FLayerMan->UpdateLayer(OverlayOutline, nullptr, true);
    FSelectionPointer->ClearHotShape();
    // Off the canvas there is no colour under the pointer. The sample is cleared and its display
    // repainted, while the mode stays on for the pointer's return.
    if (FEditMode == TEditMode::EyeDropper && FPointer.EyeDropCol != 0) {
        FPointer.EyeDropCol = 0;
        if (FCanvas)
            FCanvas->update();
    }
}

// --- Double click ------------------------------------------------------------------------------------------------

void TEditingFrame::CanvasDblClick()
{
    if (FEditMode != TEditMode::Object)
        return;
    TShape* s = GetSelectedShape(true);
    // Also covers an empty selection, because a dynamic_cast of null gives null.
    if (!dynamic_cast<TSimpleText*>(s))
        return;
    // The press started a move of the selection: it ends where it began before the dialog opens.
    if (FPointer.Down)
        FSelectionPointer->ObjectModeRelease(0, {FPointer.FirstX, FPointer.FirstY});
    // The special kinds of text are tested first; the general dialog is what remains for a shape
    // that is neither on an arc nor on a path.
    if (dynamic_cast<TSimpleArcText*>(s))
        FText->TextOnArc();
    else if (dynamic_cast<TSimplePathText*>(s))
        FText->TextOnPath();
    else
        FText->AddText();
}
