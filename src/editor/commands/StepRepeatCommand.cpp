// The step-and-repeat command: the dialog lays out from (0, 0) and the copies are moved onto the
// page's inner area. Job millimetres.
#include "editor/commands/StepRepeatCommand.h"

#include "document/BezierShape.h"
#include "document/ShapeDoc.h"
#include "document/ShapeDocEditor.h"
#include "editor/commands/ListChange.h"
#include "editor/dialogs/StepRepDlg.h"
#include "editor/view/CommandRow.h"
#include "editor/view/EditorHost.h"
#include "editor/view/ShapeListChange.h"
#include "editor/view/ToolCommand.h"
#include "foundation/base/CutTool.h"
#include "foundation/hub/PropertyHub.h"
#include "foundation/text/TransMan.h"
#include "foundation/text/TransText.h"
#include "foundation/ui/ModalWrappers.h"
#include "render/gl/GLGraphics.h"

#include <QPainter>

namespace StepRepeatLocal {

constexpr uint32_t GridLineColor = 0xFF0080FF;

// One open curve of separate line pieces, on the copies' layer.
TRefPtr<TShape> MakeGridShape(const TGridLineArray& Lines, int32_t LayerID)
{
    // Each grid line adds its own MoveTo and Lineto, so three lines give one curve of three
    // unconnected pieces rather than a polyline.
    TBezierCurvePtr curve = NewBezierCurve();
    curve->BeginUpdate();
    for (const TGridLine& l : Lines) {
        curve->MoveTo(l.StartPt);
        curve->Lineto(l.EndPt);
    }
    curve->EndUpdate();
    // Set before the curve is moved into the shape below, since curve must not be used after that.
    curve->SetIsSolid(false);
    auto shape = MakeRef<TBezierShape>(std::move(curve));
    shape->SetName(TransStr(QStringLiteral("(__Cut Grid Lines__)")));
    shape->SetToolNo(ctCut);
    shape->SetCol(GridLineColor);
    shape->SetLayerID(LayerID);
    shape->Selected = true;
    shape->RecalcBounds();
    return TRefPtr<TShape>(shape);
}

} // namespace StepRepeatLocal

TStepRepeatCommand::TStepRepeatCommand(IEditorHost& Host, IShapeListChange& Change) : FHost(Host), FChange(Change) {}

TStepRepeatCommand::~TStepRepeatCommand() = default;

// Works in three stages: it gathers the sources and their joint bounds, lets the dialog lay them
// out, then swaps them for transformed clones inside one list change. Each return before
// RunListChange leaves the shape list unchanged.
void TStepRepeatCommand::DoStepRepeat(int32_t Mode)
{
    TShapeDocEditor* ed = FHost.DocEditor();
    // Not on a registration-mark job nor on the clones of a cut job.
    TRefList* list = FHost.ShapeList();
    if (!ed || !list || FHost.IsArmsJob() || FHost.IsCutMode())
        return;
    // The shapes to copy: selected, drawable and not locked, in list order.
    const std::vector<TShape*> sources = ed->ExtractVisShapeRefs(list, false);
    TBounds2D src = InvalidBounds;
    for (TShape* s : sources)
        src = BoundsUnion(src, s->JobBounds());
    // The grid shape later takes its layer from sources.front(), which relies on this test for an
    // empty vector.
    if (sources.empty() || !BoundsNotEmpty(src))
        return;
    const TBounds2D inner = FHost.GetInnerArea();
    const float pw = BoundsWidth(inner), ph = BoundsHeight(inner);

    if (!FStepRepDlg) {
        FStepRepDlg = std::make_unique<TStepRepDlg>();
        TransMan().TranslateForm(FStepRepDlg.get());
    }
    TStepRepDlg& dlg = *FStepRepDlg;
    // The dialog gets only the area's width and height, not its position, so its results need the
    // shift by at further down.
    dlg.Connect(pw, ph, src);
    // The preview callback holds its own copy of the source pointers, but no share in the shapes.
    dlg.OnRenderAffineProc = [this, sources](QPainter& Canvas, const TRectF& ClipRect, const IMatrix& M) {
        RenderAffineSelection(sources, Canvas, ClipRect, M);
    };
    dlg.ApplyMode(Mode);
    const TModalResult res = DialogService().ShowModal(dlg);
    // The dialog outlives this run, so the callback with its raw shape pointers must not stay in
    // it.
    dlg.OnRenderAffineProc = nullptr;
    // The results are taken out and the dialog's fields reset whether it was confirmed or
    // cancelled, so the next run starts without leftovers.
    std::vector<IMatrix> mats = std::move(dlg.TransformedCopyMatrixList);
    TGridLineArray grid = std::move(dlg.GridLines);
    const bool hasResult = dlg.HasResult;
    dlg.TransformedCopyMatrixList.clear();
    dlg.GridLines.clear();
    dlg.HasResult = false;
    if (res != 1 || !hasResult || mats.empty())
        return;
    // The dialog lays out on (0, 0, width, height); a page with margins starts its area elsewhere.
    const TPointF at = BoundsValid(inner) ? inner.Min : TPointF(0, 0);
    // Both ends move by the same offset, which keeps length and direction: with the area starting
    // at (10, 5), a line from (0, 0) to (100, 0) becomes (10, 5) to (110, 5).
    for (TGridLine& l : grid) {
        l.StartPt = TPointF(l.StartPt.X + at.X, l.StartPt.Y + at.Y);
        l.EndPt = TPointF(l.EndPt.X + at.X, l.EndPt.Y + at.Y);
    }

    RunListChange(FHost, FChange, QStringLiteral("Step and repeat"), false, [&] {
        ed->RecalcZOrder();
        // Clones are collected here first, while the sources are still in the list and can be
        // read.
        std::vector<TRefPtr<TShape>> copies;
        // Placements form the outer loop, so the copies of one placement stay together in source
        // order: sources A and B with two matrices give A1, B1, A2, B2.
        for (const IMatrix& m : mats) {
            if (!m)
                continue;
            TPosVector f = MatrixObjToPosVec(m);
            // Only the origin shifts, so rotation and scale stay as laid out: origin (50, 20) with
            // at (10, 5) becomes (60, 25).
            f.OriginPt = TPointF(f.OriginPt.X + at.X, f.OriginPt.Y + at.Y);
            for (TShape* s : sources) {
                TRefPtr<TShape> c = s->Clone();
                if (!c)
                    continue;
                c->Transform(f);
                c->Selected = true;
                copies.push_back(std::move(c));
            }
        }
        // Added last, so the grid follows the copies in the list. The layer must be read here,
        // before the sources are released below.
        if (!grid.empty())
            copies.push_back(StepRepeatLocal::MakeGridShape(grid, sources.front()->LayerID()));
        // Nothing has been removed yet, so a run that made no copies keeps its sources.
        if (copies.empty())
            return false;
        // Only the shapes copied go; a selected shape that was hidden or locked stays.
        for (TShape* s : sources)
            if (const int32_t i = FHost.ShapeList()->IndexOf(s); i >= 0)
                FHost.ShapeList()->Extract(i)->Release();
        // The list takes over each reference, leaving the entries of copies empty. The pointers in
        // sources may be dead by now and must not be read.
        for (auto& c : copies)
            AddShapeOwned(*FHost.ShapeList(), std::move(c));
        return true;
    });
    // The host's selection refresh counts the selection first.
    FHost.DoSelectionChanged();
    FHost.doRedraw();
    GlobalPropertyHub().StateChanged();
}

void TStepRepeatCommand::RenderAffineSelection(const std::vector<TShape*>& Shapes, QPainter& Canvas,
                                               const TRectF& ClipRect, const IMatrix& M)
{
    TShapeDocEditor* ed = FHost.DocEditor();
    if (!M || !ed)
        return;
    // Declared before gr, which is given its address, so that it is destroyed after gr.
    TDrawState ds;
    ds.ClipRect = ClipRect;
    ds.IsFinal = true;
    ds.IsFillOnly = true;
    ds.IsCutOnly = false;
    TGLGraphics gr(&Canvas, false);
    gr.SetDrawState(&ds);
    ed->BeginCanHit();
    TRefList* list = FHost.ShapeList();
    // The pointer is looked up in the list before it is dereferenced, so a shape that has since
    // left the list is skipped.
    for (TShape* s : Shapes)
        if (list && list->IndexOf(s) >= 0 && ed->CanDrw(s)) {
            try {
                s->DrawTo(&gr, M);
            } catch (...) {
                // A preview that cannot draw one shape still shows the others and the layout.
            }
        }
}

void TStepRepeatCommand::Install(ICommandRegistry& Commands)
{
    // A row states its mode twice: Mode serves the tool, while the action's Proc passes its own
    // literal to DoStepRepeat. Change both together.
    const struct {
        const char* Name;
        int32_t Tool;
        int32_t Mode;
        void (TStepRepeatCommand::*Proc)(QObject*);
        TPaletteButton Palette;
    } rows[] = {// The palette's step-and-repeat button is a placeholder.
                {"AID_StepRepeat",
                 tcStepRepeat,
                 -1,
                 &TStepRepeatCommand::DoStepRepeatAction,
                 {TPaletteGroup::Unfinished, 2, "Button1", "Step Repeat", true}},
                {"AID_TileArray", tcTileArray, 0, &TStepRepeatCommand::DoTileArrayAction, {}},
                {"AID_RotArray", tcRotArray, 1, &TStepRepeatCommand::DoRotArrayAction, {}}};
    for (const auto& r : rows) {
        // Copied by value for the tool handler, because rows is local to Install and the handler
        // is kept for later calls.
        const int32_t mode = r.Mode;
        Commands.AddCommand(TCommandRow::ForAction(r.Name, TActionProc(this, r.Proc), WhenShapesSelectedDrawing)
                                .AndTool(r.Tool, [this, mode] { DoStepRepeat(mode); })
                                .OnPalette(r.Palette));
    }
}

// The action handlers run DoStepRepeat inside the host's Guard under the action's name, whereas
// the tool handlers in Install call it directly.
void TStepRepeatCommand::DoStepRepeatAction(QObject*)
{
    FHost.Guard(QStringLiteral("AID_StepRepeat"), [&] { DoStepRepeat(-1); });
}
void TStepRepeatCommand::DoTileArrayAction(QObject*)
{
    FHost.Guard(QStringLiteral("AID_TileArray"), [&] { DoStepRepeat(0); });
}
void TStepRepeatCommand::DoRotArrayAction(QObject*)
{
    FHost.Guard(QStringLiteral("AID_RotArray"), [&] { DoStepRepeat(1); });
}
