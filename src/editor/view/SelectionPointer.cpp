// The object-mode pointer and its overlays (the frame's pointer handlers call it).
#include "editor/view/SelectionPointer.h"

#include "document/ShapeBase.h"
#include "document/ShapeDocEditor.h"
#include "document/TextShapes.h"
#include "editor/view/CanvasDrawing.h"
#include "editor/view/DrawingView.h"
#include "editor/view/EditorHost.h"
#include "editor/view/OverlayLayers.h"
#include "editor/view/PointerState.h"
#include "editor/view/SelectionInfoLayer.h"
#include "editor/view/ShapeListChange.h"
#include "editor/view/ViewHost.h"
#include "foundation/base/LogClass.h"
#include "foundation/geometry/PosVector.h"
#include "foundation/hub/PropertyHub.h"
#include "foundation/text/TransText.h"
#include "render/gl/GLCanvasEx.h"
#include "render/gl/GLGraphics.h"
#include "render/gl/GLLayerManagerClass.h"
#include "render/gl/GLRepoClass.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace SelectionPointer {

// The cursor of a move that duplicates at the release.
constexpr TCursor crMultiDrag = -16;

// Returns the untranslated marker; SetRepoActionHint translates it. The doubled backslashes leave
// a literal backslash followed by t or n in the string, not a tab or line break. Hovering passes a
// node's NodeType here, so the cases serve handle types as well as running actions.
QString RepoActionHint(int32_t action)
{
    switch (action) {
    case raMove:
        return QStringLiteral("(__Reposition|SHIFT:\\tContrain to horizontal.\\nCTRL:\\tConstrain to "
                              "vertical.\\nATL:\\tApply a duplicate.__)");
    case raAngle:
        return QStringLiteral("(__Rotate|SHIFT:\\tTurn off snapping to 15 degree angles.\\nCTRL:\\tUse top green "
                              "node with CTRL to skew the shapes.__)");
    case raSize:
        return QStringLiteral("(__Resize Width and Height|SHIFT:\\tResize from center.\\nATL:\\tResize "
                              "non-proportionally.\\nCTRL:\\tResize by multiple of the current size.__)");
    case raStretch:
        return QStringLiteral("(__Resize Width or Height|SHIFT:\\tResize from center.\\nCTRL:\\tResize by multiple "
                              "of current width\\n\\nYou can hold down SHIFT+CTRL to quickly mirror the shape(s).__)");
    default: return QString();
    }
}

// The transform box's corners on screen, as whole pixels grown by 8.
TRect RepoScreenRect(const TRepoLayerMaker& repo)
{
    const TBounds2D b = QuadBounds(repo.GetRepoTB(true));
    // Tested before the conversion to whole pixels, since turning NaN or infinity into an integer
    // is undefined. The empty rectangle has zero width, which RenderAlphaPreview takes as nothing
    // to draw.
    if (!BoundsValid(b) || !FiniteRect(b))
        return TRect(0, 0, 0, 0);
    const TRect r = BoundsToIntRect(b);
    return TRect(r.Left - 8, r.Top - 8, r.Right + 8, r.Bottom + 8);
}

} // namespace SelectionPointer

using namespace SelectionPointer;

// All five collaborators are held by reference and must outlive this object. A press picks a Mode
// in the host's shared TPointerState, drag steps feed the transform box, and the release reads
// that Mode to finish a band or to apply the box's matrix to the shapes.
TSelectionPointer::TSelectionPointer(IEditorHost& Host, IViewHost& PointerHost, IShapeListChange& Change,
                                     IDrawingView& View, TSelectionInfoLayer& SelectionInfo)
    : FHost(Host), FPointerHost(PointerHost), FChange(Change), FView(View), FSelectionInfo(SelectionInfo)
{
}

TSelectionPointer::~TSelectionPointer() = default;

// FCurrHotShape is a counted reference, so it holds on to the hovered shape until it is cleared
// here or replaced by a later hover.
void TSelectionPointer::ClearHotShape() { FCurrHotShape = nullptr; }

// --- Selection and the transform box ------------------------------------------------------------------

void TSelectionPointer::DuplicateSelection()
{
    TRefList* list = FHost.ShapeList();
    if (!list)
        return;
    // Copies are gathered first and added after the loop. Adding them inside it would raise Count,
    // and since each copy is selected the loop would reach it and clone it again without end.
    std::vector<TRefPtr<TShape>> clones;
    for (int32_t i = 0; i < list->Count(); ++i) {
        TShape* s = ShapeAt(*list, i);
        if (!s->Selected)
            continue;
        TRefPtr<TShape> c = s->Clone();
        // A shape that yields no clone keeps its selection, so a matrix applied afterwards moves
        // the original itself.
        if (!c)
            continue;
        // The selection passes from the original to its copy. ApplyRepoMatrixToSelection, called
        // next by the release, then moves the copies and leaves the originals in place.
        s->Selected = false;
        c->Selected = true;
        clones.push_back(std::move(c));
    }
    for (auto& c : clones)
        AddShapeOwned(*list, std::move(c));
}

// Applies the matrix to each selected shape as one bracketed change: it ends normally, or is
// aborted and the exception passed on if a shape throws.
void TSelectionPointer::ApplyRepoMatrixToSelection(const IMatrix& M)
{
    TRefList* list = FHost.ShapeList();
    // Leaves before BeginSelectionChange, so no change is left open when there is nothing to
    // apply.
    if (!M || !list)
        return;
    const TPosVector frame = MatrixObjToPosVec(M);
    FChange.BeginSelectionChange();
    try {
        for (int32_t i = 0; i < list->Count(); ++i)
            if (TShape* s = ShapeAt(*list, i); s->Selected)
                s->Transform(frame);
    } catch (...) {
        FChange.AbortChange();
        throw;
    }
    FChange.EndChange(true);
    // Has to follow the transforms, as the new box is made from the shapes where they now lie. The
    // rebuild replaces the box, so a pointer obtained from Repo earlier must not be used after
    // this call.
    FHost.RebuildTransformBox(true);
    FHost.doRedraw();
}

// --- Eye dropper -----------------------------------------------------------------------------------------

uint32_t TSelectionPointer::PickCanvasColor(const TPointF& JobPt)
{
    TShapeDocEditor* ed = FHost.DocEditor();
    TRefList* list = FHost.ShapeList();
    TLayerManager* lm = FHost.LayerMan();
    if (!list || !ed || !lm)
        return 0;
    const IMatrix vm = FView.ScreenVM();
    const TPointF sp = vm->toPt(JobPt);
    const int32_t a = int32_t(std::lround(sp.X)), b = int32_t(std::lround(sp.Y));
    // Tested after rounding: a coordinate of -0.4 becomes 0 and passes, -0.6 becomes -1 and is
    // refused.
    if (a < 0 || b < 0)
        return 0;
    // Taken from the view's inverse scale instead of a fixed number of millimetres, so the
    // tolerance follows the zoom.
    const float tol = vm->GetInvScale();
    ed->BeginCanHit();
    bool hit = false;
    // Stops at the first hit. Which shape it was does not matter, because the pixel is read from
    // the picture and not from the shape.
    for (int32_t i = 0; i < list->Count() && !hit; ++i) {
        TShape* s = ShapeAt(*list, i);
        hit = ed->CanDrw(s) && s->HitTest(JobPt.X, JobPt.Y, tol) > 0;
    }
    if (!hit)
        return 0;
    return FPointerHost.FinishedBackgroundPixel(a, b);
}

// --- Press, drag, release and hover ------------------------------------------------------------------------

void TSelectionPointer::SetRepoActionHint(int32_t Action)
{
    if (TShapeDocEditor* ed = FHost.DocEditor()) {
        const QString hint = RepoActionHint(Action);
        // An action without a hint clears the previous one, and the empty string is not sent
        // through translation.
        ed->SetMouseInfoHint(hint.isEmpty() ? QString() : TransStr(hint));
    }
}

// Starts a move from a press that did not land on a handle. The transform box must exist, as it is
// used here without a test. While the box is forced, DragTransformBox leaves the description layer
// alone and hovering finds no handles.
void TSelectionPointer::StartForcedMove(const TPointF& P, TShiftState Shift)
{
    TPointerState& ptr = FHost.PointerState();
    FHost.Repo()->ForceBeginCapture(raMove, rzCenter, P, Shift);
    ptr.Down = true;
    ptr.Mode = 2;
}

// Tries the possible meanings of a press in a fixed order: a handle of the transform box, a shape
// already selected, a change of selection, and last a band or a ruler grip. The first that applies
// sets Down and Mode for the drag and the release.
void TSelectionPointer::ObjectModePress(Qt::MouseButton, TShiftState Shift, const TPointF& P)
{
    TPointerState& ptr = FHost.PointerState();
    TRepoLayerMaker* repo = FHost.Repo();
    // The box is asked before the shapes, so a handle lying over another shape starts a resize or
    // rotation instead of selecting that shape.
    if (FHost.SelCount() > 0 && repo && repo->BeginCapture(P, Shift)) {
        ptr.Down = true;
        ptr.Mode = 2;
        SetRepoActionHint(repo->CurrRepoAction());
        return;
    }
    TShape* s = FPointerHost.ShapeAtPoint(P.X, P.Y);
    const bool shift = (Shift & ssShift) != 0;
    // Pressing a selected shape without Shift drags the selection as it is; SelectShape is not
    // called, so the other selected shapes stay selected.
    if (s && s->Selected && !shift) {
        // A double click enters node editing through the node-edit property, while it is offered;
        // a text is left to its own dialog.
        if ((Shift & ssDouble) && !dynamic_cast<TSimpleText*>(s))
            if (TData* d =
                    GlobalPropertyHub().PeekPublishedData(0, PropNameToID(QStringLiteral("PID_bEditMode_Node"))))
                if (FPointerHost.SetProperty(d))
                    return;
        // Also reached by a double click on a text, and by one on another shape when node editing
        // is not published or SetProperty refuses it.
        StartForcedMove(P, Shift);
        return;
    }
    // s is null over empty canvas. The return value tells whether the selection changed, and the
    // branches below depend on it.
    const bool changed = FHost.SelectShape(s, shift);
    // A Shift click only changes the selection. Down is not set, so no drag begins and the release
    // skips its Mode switch.
    if (changed && shift) {
        FHost.RebuildTransformBox(true);
        GlobalPropertyHub().StateChanged();
        return;
    }
    if (changed) {
        // The old selection's box goes at once; the new one is drawn at the release.
        FHost.RebuildTransformBox(false);
        // A newly selected shape can be dragged with the same press. Empty canvas starts a band
        // instead.
        if (s)
            StartForcedMove(P, Shift);
        else {
            ptr.Down = true;
            ptr.Mode = 1;
        }
        return;
    }
    // Nothing was hit and nothing changed, so a band is the default and a ruler grip overrides it.
    // The left grip is asked last and wins where both answer.
    ptr.Down = true;
    ptr.Mode = 1;
    if (FView.IsOverTopRulerGrip(P.X, P.Y))
        ptr.Mode = 4;
    if (FView.IsOverLeftRulerGrip(P.X, P.Y))
        ptr.Mode = 3;
}

// Feeds one pointer position to the transform box and repaints if its matrix changed. Steps that
// arrive before the last one was painted are dropped; each call passes the current position, not a
// difference, so the next accepted step catches up.
void TSelectionPointer::DragTransformBox(const TPointF& P, TShiftState Shift)
{
    TRepoLayerMaker* repo = FHost.Repo();
    if (!FHost.HasPainted() || FHost.SelCount() == 0 || !repo)
        return;
    const TRepoResults r = repo->DoCapture(P, Shift);
    if (RepoResultIn(r, rrMatrixChanged)) {
        const int32_t a = repo->CurrRepoAction();
        // Shows the duplicating cursor under nearly the same conditions as the release uses to
        // duplicate: Alt held, a move, and no arms job. An action of raNone is accepted here too,
        // so the cursor can change before the box reports a move.
        FPointerHost.SetCursor((Shift & ssAlt) && (a == raNone || a == raMove) && !FHost.IsArmsJob() ? crMultiDrag
                                                                                                          : crDefault);
        // The next drag step waits for this one to be painted.
        FHost.SetHasPainted(false);
        FHost.BeginLayerUpdate();
        // A forced move skips this rebuild, since the press took the old box off the screen and
        // the new one is first drawn at the release.
        if (!repo->IsForced())
            FSelectionInfo.DrawSelectionInfo(true);
        TLayerManager* lm = FHost.LayerMan();
        lm->InvalidateArea(lm->ClientArea());
        FHost.EndLayerUpdate();
    }
}

// Handles of the transform box come first. Only away from them are the ruler grips and the shape
// under the pointer considered, all inside one layer update.
void TSelectionPointer::ObjectModeHover(const TPointF& P)
{
    FHost.BeginLayerUpdate();
    TRepoLayerMaker* repo = FHost.Repo();
    // Null when nothing is selected, when there is no box, when the box is in a forced move, or
    // when no handle lies under the pointer.
    TRepoNode* node = FHost.SelCount() >= 1 && repo && !repo->IsForced() ? repo->HitTest(P) : nullptr;
    if (node) {
        FPointerHost.SetCursor(node->Cursor);
        SetRepoActionHint(node->NodeType);
    } else {
        FPointerHost.SetCursor(crDefault);
        if (TShapeDocEditor* ed = FHost.DocEditor())
            ed->SetMouseInfoHint(QString());
        if (FView.IsOverTopRulerGrip(P.X, P.Y))
            FPointerHost.SetCursor(crSizeNS);
        else if (FView.IsOverLeftRulerGrip(P.X, P.Y))
            FPointerHost.SetCursor(crSizeWE);
    }
    // Compares first, so a pointer moving within one handle causes no repaint. Leaving a handle
    // counts as a change too, with node null. The hover outline is removed in either case.
    if (repo && node != repo->HotNode()) {
        repo->SetHotNode(node);
        FHost.LayerMan()->UpdateLayer(OverlayOutline, nullptr, true);
    }
    if (!node) {
        TShape* hot = FPointerHost.ShapeAtPoint(P.X, P.Y);
        // A selected shape is not treated as hot. The reference is replaced only when the shape
        // differs from the one held.
        if (hot && hot->Selected)
            hot = nullptr;
        if (hot != FCurrHotShape.Get())
            FCurrHotShape = TRefPtr<TShape>(hot);
    }
    FHost.EndLayerUpdate();
}

// Finishes what the press started. Both ways out invalidate the client area and end the layer
// update begun here, so the begin and end calls stay paired even when a shape change throws.
void TSelectionPointer::ObjectModeRelease(TShiftState Shift, const TPointF& P)
{
    TPointerState& ptr = FHost.PointerState();
    TLayerManager* lm = FHost.LayerMan();
    FHost.BeginLayerUpdate();
    try {
        if (ptr.Down) {
            // Cleared before the work, so an exception further down does not leave a button
            // recorded as pressed.
            ptr.Down = false;
            switch (ptr.Mode) {
            case 1:
                // Has to come before the overlay is removed: UpdateBandSelection draws the band
                // layer again, and the call with false two lines down takes it away for good.
                UpdateBandSelection();
                UpdateDragPreview(false);
                UpdateRubberBandLayer(false);
                FHost.DoSelectionChanged();
                break;
            case 2: {
                TRepoLayerMaker* repo = FHost.Repo();
                // Read while the capture is still running, because EndCapture finishes the action
                // this asks about.
                const bool isMove = repo && repo->CurrRepoAction() == raMove;
                const TRepoResults r = repo ? repo->EndCapture(P, Shift) : TRepoResults(0);
                if (RepoResultIn(r, rrMatrixChanged)) {
                    GlobalPropertyHub().StateChanged();
                    // The box is asked for again instead of using repo, as it may have been
                    // rebuilt during StateChanged. m holds the matrix itself and so outlasts the
                    // rebuild inside ApplyRepoMatrixToSelection.
                    if (const IMatrix m = FHost.Repo()->RepoMatrix()) {
                        const bool dup = !FHost.IsArmsJob() && (Shift & ssAlt) && isMove;
                        if (dup) {
                            // Copying and moving form one change of the shape list. The copy comes
                            // first: the other way round the originals would move and the copies
                            // would be made on top of them.
                            ChangeShapeList(FChange, false, [&] {
                                DuplicateSelection();
                                ApplyRepoMatrixToSelection(m);
                            });
                            FHost.DoSelectionChanged();
                        } else {
                            ApplyRepoMatrixToSelection(m);
                        }
                    }
                } else {
                    // A press released without a change of the matrix still needs its box and
                    // description, which the press may have removed.
                    FSelectionInfo.DrawSelectionInfo(true);
                }
                FPointerHost.RepaintCutThumbs();
                break;
            }
            // Ruler grips end here. Modes 1 and 2 keep their value after the release, so Down, not
            // Mode, tells whether a drag is active.
            default: ptr.Mode = 0; break;
            }
        }
    } catch (...) {
        lm->InvalidateArea(lm->ClientArea());
        FHost.EndLayerUpdate();
        throw;
    }
    lm->InvalidateArea(lm->ClientArea());
    FHost.EndLayerUpdate();
    FHost.RecountSelection();
    GlobalPropertyHub().StateChanged();
}

// --- Overlays that follow the pointer -------------------------------------------------------------------------

std::unique_ptr<std::vector<TShape*>> TSelectionPointer::CollectShapesInBand(const TBounds2D& Band, bool KeepSelected,
                                                                             bool AllowTouch)
{
    // Stays null until a first shape qualifies, so callers must test the pointer before walking
    // the list. The entries are plain pointers and do not keep the shapes alive.
    std::unique_ptr<std::vector<TShape*>> result;
    TRefList* list = FHost.ShapeList();
    if (!list)
        return result;
    FHost.ResetLayerAttrCache();
    const uint32_t c = FHost.GetActiveCellColor();
    const bool cut = FHost.IsCutMode();
    for (int32_t i = 0; i < list->Count(); ++i) {
        TShape* s = ShapeAt(*list, i);
        // In cut mode only shapes in the active cell's colour can be taken, and this also holds
        // for shapes already selected.
        if ((cut && s->Col() != c) || !FPointerHost.IsShapeSelectable(s))
            continue;
        // Three ways in: already selected with KeepSelected, wholly inside the band, or touching
        // it with AllowTouch. For a band from 0 to 100, a shape from 90 to 120 gets in only by
        // touch. The scan marks group cannot enter by touch, so a band grazing it does not pick it
        // up.
        const bool take = (KeepSelected && s->Selected) || BoundsInsideTol(s->JobBounds(), Band, 0) ||
                          (AllowTouch && BoundsOverlapTol(s->JobBounds(), Band, 0) && !s->IsPageMarksGroup());
        if (!take)
            continue;
        if (!result)
            result = std::make_unique<std::vector<TShape*>>();
        result->push_back(s);
    }
    return result;
}

TBounds2D TSelectionPointer::GetRubberBandBounds() const
{
    const TPointerState& ptr = FHost.PointerState();
    // Sorts the two corners, so the drag may run in any direction: from (50, 40) to (10, 90) gives
    // 10 to 50 across and 40 to 90 down.
    return BoundsNormalize({ptr.FirstPt, ptr.LastPt});
}

void TSelectionPointer::UpdateRubberBandLayer(bool Show) { UpdateRubberBandLayer(Show, GetRubberBandBounds()); }

void TSelectionPointer::UpdateBandSelection()
{
    const TPointerState& ptr = FHost.PointerState();
    TRefList* list = FHost.ShapeList();
    // A press without movement keeps the selection the press itself made.
    if (!ptr.HasMoved || !list)
        return;
    // Tight selection takes only shapes inside the band; otherwise touching is enough.
    const auto band =
        CollectShapesInBand(GetRubberBandBounds(), (ptr.LastShift & ssShift) != 0, !FPointerHost.TightSelMode());
    // Cleared only after the band's shapes were collected. With Shift held the collection reads
    // the Selected flags, so clearing first would lose the shapes chosen earlier.
    for (int32_t i = 0; i < list->Count(); ++i)
        ShapeAt(*list, i)->Selected = false;
    if (band)
        for (TShape* s : *band)
            s->Selected = true;
    // Must precede the box rebuild, which asks SelCount whether there is anything to put a box
    // around.
    FHost.RecountSelection();
    FHost.BeginLayerUpdate();
    try {
        FHost.RebuildTransformBox(FHost.SelCount() > 0);
        UpdateRubberBandLayer(true);
    } catch (...) {
        FHost.EndLayerUpdate();
        throw;
    }
    FHost.EndLayerUpdate();
}

// Draws beside the pointer: a swatch when a colour is known, otherwise a prompt while the pointer
// is inside the canvas, otherwise nothing.
void TSelectionPointer::DrawEyeDropperFeedback(QPainter& Canvas, float CanvasScale)
{
    const TPointerState& ptr = FHost.PointerState();
    const TPointF p = FView.ScreenVM()->toPt(ptr.LastPt);
    if (!std::isfinite(p.X) || !std::isfinite(p.Y))
        return;
    // A zero or negative scale counts as 1. At 1.5 the swatch is 30 by 24 pixels; the offset of 8
    // from the pointer is not scaled.
    const double s = CanvasScale > 0 ? CanvasScale : 1;
    Canvas.save();
    Canvas.setPen(Qt::NoPen);
    if (ptr.EyeDropCol != 0) {
        const QRectF S(std::round(p.X + 8), std::round(p.Y + 8), std::round(20 * s), std::round(16 * s));
        // The white is 2 pixels larger on each side and the colour over it only 1, which leaves a
        // white rim one pixel wide that sets the swatch off from similar artwork.
        Canvas.fillRect(S.adjusted(-2, -2, 2, 2), Qt::white);
        Canvas.fillRect(S.adjusted(-1, -1, 1, 1), QColor::fromRgba(ptr.EyeDropCol));
    } else if (ptr.InCanvas) {
        const QString text = TransStr(QStringLiteral("(__Select color__)"));
        const QFontMetricsF fm(Canvas.font());
        const QRectF r(std::round(p.X + 8), std::round(p.Y + 8),
                       std::round(fm.horizontalAdvance(text + QStringLiteral("..  ")) + 4),
                       std::round(fm.horizontalAdvance(QStringLiteral("S")) + 16));
        QPainterPath path;
        path.addRoundedRect(r, 4, 4);
        // The inner save and restore confine the low opacity to the fill; the text and the border
        // are drawn at full strength.
        Canvas.save();
        Canvas.setOpacity(0.238);
        Canvas.fillPath(path, QColor::fromRgba(0xFFF0F000));
        Canvas.restore();
        Canvas.setPen(Qt::black);
        Canvas.drawText(r, Qt::AlignCenter, text);
        Canvas.setPen(QPen(QColor::fromRgba(0xFFC0C0C0), 1));
        Canvas.setBrush(Qt::NoBrush);
        Canvas.drawPath(path);
    }
    Canvas.restore();
}

void TSelectionPointer::UpdateRubberBandLayer(bool Show, const TBounds2D& Band)
{
    TLayerManager* lm = FHost.LayerMan();
    if (!lm)
        return;
    // Stays null when hiding or when the band has no valid, finite screen rectangle, and the
    // update below then removes the layer.
    std::unique_ptr<TVectorLayer> layer;
    const TBounds2D band = BoundsNormalize(Band);
    const TBounds2D d = FView.ScreenVM()->toBounds(band);
    if (Show && BoundsValid(band) && FiniteRect(d)) {
        layer = std::make_unique<TVectorLayer>(OverlayRubberBand, ltNone);
        auto cex = layer->StartRecording(FHost.GetScale());
        const TRect r = BoundsToIntRect(d);
        // Dashes in white, then blue over them: visible on light and dark artwork.
        cex->DrawRect(r, 0x80FFFFFF, dsDash);
        cex->DrawRect(r, 0x800000FF, dsDash);
        layer->EndRecording(std::move(cex));
    }
    FHost.BeginLayerUpdate();
    lm->UpdateLayer(OverlayRubberBand, std::move(layer), true);
    FHost.EndLayerUpdate();
}

std::unique_ptr<TVectorLayer> TSelectionPointer::MakeHotShapeLayer(int32_t LayerID, TShape* Shape)
{
    // Recorded even when Shape is null, so asking for no outline also forgets the previous hot
    // shape.
    FCurrHotShape = TRefPtr<TShape>(Shape);
    if (!Shape)
        return nullptr;
    auto layer = std::make_unique<TVectorLayer>(LayerID, ltNone);
    auto cex = layer->StartRecording(FHost.GetScale());
    Shape->DrawWFToCex(cex.get(), TMatrixObj::Create(), FView.ScreenVM(), 0xFF00FF00, 0, 1);
    layer->EndRecording(std::move(cex));
    return layer;
}

// Shows one of two previews of a drag, outlines or a frosted bitmap, according to NoSolidPreview.
// Hiding removes both layers, so it need not know which one was up.
void TSelectionPointer::UpdateDragPreview(bool Show)
{
    TLayerManager* lm = FHost.LayerMan();
    if (!lm)
        return;
    if (!Show) {
        FHost.BeginLayerUpdate();
        lm->UpdateLayer(OverlayOutline, nullptr, true);
        lm->UpdateLayer(OverlayFrostedDrag, nullptr, true);
        FHost.EndLayerUpdate();
        return;
    }
    if (NoSolidPreview) {
        auto layer = std::make_unique<TVectorLayer>(OverlayOutline, ltNone);
        auto cex = layer->StartRecording(FHost.GetScale());
        TRepoLayerMaker* repo = FHost.Repo();
        // The shapes keep their stored positions during the drag; only the drawing goes through
        // the box's matrix. The release applies that matrix for real.
        const IMatrix tm = repo && repo->RepoMatrix() ? repo->RepoMatrix() : TMatrixObj::Create();
        const IMatrix vm = FView.ScreenVM();
        if (TRefList* list = FHost.ShapeList())
            for (int32_t i = 0; i < list->Count(); ++i)
                if (TShape* s = ShapeAt(*list, i); s->Selected)
                    s->DrawWFToCex(cex.get(), tm, vm, 0xFF0080FF, 0, 1);
        layer->EndRecording(std::move(cex));
        lm->UpdateLayer(OverlayOutline, std::move(layer), true);
        return;
    }
    FHost.BeginLayerUpdate();
    UpdateAlphaLayer(true);
    // Takes down the outline, so it does not show together with the bitmap.
    lm->UpdateLayer(OverlayOutline, nullptr, true);
    FHost.EndLayerUpdate();
}

void TSelectionPointer::UpdateAlphaLayer(bool Show)
{
    TLayerManager* lm = FHost.LayerMan();
    if (!lm)
        return;
    if (!Show) {
        lm->UpdateLayer(OverlayFrostedDrag, nullptr, true);
        return;
    }
    QElapsedTimer t;
    t.start();
    // While the box only moves and the cached bitmap covers it, the layer just follows the box.
    if (TRepoLayerMaker* repo = FHost.Repo(); FAlphaIsCached && repo) {
        const TRect R = RepoScreenRect(*repo);
        auto* al = dynamic_cast<TAlphaLayer*>(lm->Findlayer(OverlayFrostedDrag));
        // A pure move keeps the size, so a bitmap of 116 by 66 is simply placed at the new spot. A
        // different size, even by one pixel of rounding, leads to a fresh render.
        if (al && al->Bounds().Width() == R.Width() && al->Bounds().Height() == R.Height()) {
            // Saved before SetBounds overwrites it. Both places need repainting: the one the
            // bitmap left and the one it now covers.
            const TRect old = al->Bounds();
            al->SetBounds(R);
            FHost.BeginLayerUpdate();
            lm->InvalidateArea(old);
            lm->InvalidateArea(R);
            FHost.EndLayerUpdate();
            return;
        }
    }
    // Filled in by RenderAlphaPreview when it succeeds. Without a bitmap the layer stays null and
    // the old preview is removed.
    TRect R;
    std::unique_ptr<TGLBitmap> b = RenderAlphaPreview(R);
    FView.AddScrollLog(QStringLiteral("renderAlpha ") + QString::number(t.elapsed()));
    std::unique_ptr<TAlphaLayer> layer;
    if (b) {
        layer = std::make_unique<TAlphaLayer>(OverlayFrostedDrag, ltNone);
        layer->SetLayerData(TSharedGLBM::Create(std::move(b)), R);
    }
    lm->UpdateLayer(OverlayFrostedDrag, std::move(layer), true);
    FView.AddScrollLog(QStringLiteral("update AL ") + QString::number(t.elapsed()));
    FHost.Host()->setWindowTitle(QStringLiteral("Alpha : ") + QString::number(t.elapsed()));
}

// Renders the selected shapes under the box's matrix into a bitmap and returns a frosted version
// of it, with R set to its place on screen. FAlphaIsCached tells UpdateAlphaLayer whether the
// result covers the whole box and may be moved along with it.
std::unique_ptr<TGLBitmap> TSelectionPointer::RenderAlphaPreview(TRect& R)
{
    FAlphaIsCached = false;
    TRepoLayerMaker* repo = FHost.Repo();
    TLayerManager* lm = FHost.LayerMan();
    TRefList* list = FHost.ShapeList();
    if (!repo || !lm || !list)
        return nullptr;
    const TRect B = RepoScreenRect(*repo);
    TRect area = B;
    // The whole box is rendered, including parts off screen, so they are ready when a move brings
    // them into view. The product is taken in 64 bits so that a huge box cannot overflow it. 2000
    // by 999 pixels passes the limit; 2000 by 1000 does not.
    if (repo->CurrRepoAction() == raMove && int64_t(B.Width()) * int64_t(B.Height()) < 2000000 && B.Width() > 0 &&
        B.Height() > 0) {
        FAlphaIsCached = true;
    } else {
        // Too large, or not a move: only the visible part is rendered. It would lack pieces once
        // shifted, so it is not marked as cached.
        const TRect c = lm->ClientArea();
        area = TRect(std::max(B.Left, c.Left), std::max(B.Top, c.Top), std::min(B.Right, c.Right),
                     std::min(B.Bottom, c.Bottom));
    }
    if (area.Width() <= 0 || area.Height() <= 0) {
        FAlphaIsCached = false;
        return nullptr;
    }
    auto bm = std::make_unique<TGLBitmap>();
    bm->SetSize(area.Width(), area.Height());
    // Starts fully transparent, so the artwork beneath shows between the shapes.
    bm->Clear(0);
    {
        std::unique_ptr<TGLGraphics> gr = TGLGraphics::CreateFromBitmap(bm.get());
        if (!gr)
            return nullptr;
        const std::unique_ptr<TDrawState> ds = FPointerHost.MakeDrawState();
        ds->ClipRect = TRectF(0, 0, float(area.Width()), float(area.Height()));
        gr->SetDrawState(ds.get());
        // Repo matrix, then the view, then the bitmap's own origin.
        const IMatrix rm = repo->RepoMatrix() ? repo->RepoMatrix() : TMatrixObj::Create();
        const IMatrix m = TMatrixObj::Create(rm, FView.ScreenVM());
        // Moves the area's top left corner to the bitmap's origin: with area.Left at 92, screen
        // column 92 lands in bitmap column 0.
        m->Translate(float(-area.Left), float(-area.Top));
        for (int32_t i = 0; i < list->Count(); ++i)
            if (TShape* s = ShapeAt(*list, i); s->Selected)
                DrawShapeGuarded(s, gr.get(), m);
    }
    // The frost is applied to a copy because the sharp picture is still needed: it is blended back
    // over the frosted one at half strength, which keeps the shapes recognisable.
    std::unique_ptr<TGLBitmap> c = bm->Clone();
    c->GrayFrost();
    c->Blend(0, 0, bm.get(), 0.5f);
    // Written only here, so the caller's rectangle is left untouched by a call that returns null.
    R = area;
    return c;
}
