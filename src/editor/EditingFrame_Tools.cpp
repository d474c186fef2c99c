// The tool table's frame side and the create-shape tool's drawing (edit mode 14; kinds, outlines and
// sizes in editor/commands/NewShapeTool.h); pointer positions are native canvas pixels.
#include "editor/EditingFrame.h"

#include "document/BezierShape.h"
#include "document/ShapeDoc.h"
#include "document/ShapeDocEditor.h"
#include "editor/commands/NewShapeTool.h"
#include "editor/nodes/NodeEditor.h"
#include "foundation/hub/Datalists.h"
#include "foundation/geometry/GLPathObject.h"
#include "foundation/hub/PropertyHub.h"
#include "foundation/text/TransText.h"
#include "foundation/ui/ModalWrappers.h"
#include "platform/PathData.h"
#include "render/gl/GLCanvasEx.h"
#include "render/gl/GLLayer.h"
#include "render/gl/GLLayerManagerClass.h"
#include "render/gl/GLRepoClass.h"
#include "foundation/text/TransMan.h"

#include <QCheckBox>
#include <QTimer>
#include <QWidget>
#include <cmath>

void TEditingFrame::SetToolHandler(int32_t ToolNo, std::function<void()> Handler)
{
    FCommandTables->SetToolHandler(ToolNo, std::move(Handler));
}

// --- Diagnostic controls ---------------------------------------------------------------------------------

void TEditingFrame::dUndoClick() { DoUndo(nullptr); }
void TEditingFrame::dRedoClick() { DoRedo(nullptr); }

// --- Create-shape tool -------------------------------------------------------------------------------------

void TEditingFrame::BeginNewShape(int32_t X, int32_t Y)
{
    FPointer.FirstX = FPointer.LastX = float(X);
    FPointer.FirstY = FPointer.LastY = float(Y);
    FPointer.HasMoved = false;
}

void TEditingFrame::TrackNewShape(int32_t X, int32_t Y, TShiftState Shift)
{
    if (!FPointer.Down) {
        FPointer.LastX = float(X);
        FPointer.LastY = float(Y);
        DrawNewShapePreview(true);
        return;
    }
    if (std::fabs(float(X) - FPointer.FirstX) > 4 || std::fabs(float(Y) - FPointer.FirstY) > 4)
        FPointer.HasMoved = true;
    float x = float(X), y = float(Y);
    if (FPointer.HasMoved && (Shift & ssShift)) {
        // A square on the smaller offset, both sides taking that offset's sign.
        const float dx = x - FPointer.FirstX, dy = y - FPointer.FirstY;
        if (std::fabs(dx) <= std::fabs(dy))
            y = float(std::lround(FPointer.FirstY + dx));
        else
            x = float(std::lround(FPointer.FirstX + dy));
    }
    FPointer.LastX = x;
    FPointer.LastY = y;
    FPointer.LastPt = GetScreenVM()->InvtoPt(TPointF(x, y));
    FPointer.LastShift = Shift;
    if (FPointer.HasMoved)
        DrawNewShapePreview(true);
}

void TEditingFrame::FinishNewShape(int32_t, int32_t, TShiftState)
{
    FPointer.Down = false;
    DrawNewShapePreview(false);
    const TBounds2D r = MakeBoundsNorm(FPointer.FirstPt, FPointer.LastPt);
    std::unique_ptr<TPathData> p = FNewShapes->NewShapePath();
    if (!p)
        return;
    if (FPointer.HasMoved) {
        FNewShapes->SetLastNewSize(BoundsWidth(r), BoundsHeight(r));
        TNewShapeTool::ScalePath(*p, BoundsWidth(r) / 100, BoundsHeight(r) / 100);
    } else {
        float w = 0, h = 0;
        FNewShapes->ClickSize(w, h);
        TNewShapeTool::ScalePath(*p, w / 100, h / 100);
    }
    p->Translate(r.Min.X, r.Min.Y);
    Guard(QStringLiteral("New shape"), [&] {
        BeginShapeListChange(false);
        TRefPtr<TBezierShape> s = PathDataToBezierShape(p.get());
        p.reset();
        if (s) {
            s->SetName(TNewShapeTool::KindMarker(FNewShapes->NewShapeMode()));
            if (TShapeDocEditor* ed = GlobalDocEditor())
                s->SetLayerID(ed->GetActiveLayerID());
            s->SetCol(FCurrSelColor | 0xFF000000u);
            s->Selected = true;
            TShape* raw = s.Get();
            AddShapeOwned(*FShapeList, std::move(s));
            SelectShape(raw, false);
        }
        if (!GlobalDocEditor() || !GlobalDocEditor()->Prefs().KeepDrawShapes)
            SetEditMode(TEditMode::Object);
        EndShapeListChange(true);
    });
    doRedraw();
    GlobalPropertyHub().StateChanged();
}

void TEditingFrame::DrawNewShapePreview(bool Show)
{
    if (!FLayerMan)
        return;
    if (!Show) {
        BeginLayerUpdate();
        FLayerMan->UpdateLayer(OverlayOutline, nullptr, true);
        EndLayerUpdate();
        return;
    }
    std::unique_ptr<TPathData> p = FNewShapes->NewShapePath();
    if (!p)
        return;
    const int32_t kind = FNewShapes->NewShapeMode();
    const bool known = (kind >= 1 && kind <= 5) || (kind >= 10 && kind <= 12);
    const QString label = known ? TransStr(TNewShapeTool::KindMarker(kind)) : QString();
    auto layer = std::make_unique<TVectorLayer>(OverlayOutline, ltNone);
    auto cex = layer->StartRecording(GetScale());
    const TRect client = GetClientRect();
    auto guides = [&] {
        const int32_t gx = int32_t(std::lround(FPointer.LastX)), gy = int32_t(std::lround(FPointer.LastY));
        for (const uint32_t col : {0xFFFFFFFFu, 0xFF0080FFu}) {
            cex->VLine(gx, 0, client.Height(), col, dsDash);
            cex->HLine(0, gy, client.Width(), col, dsDash);
        }
    };
    if (FPointer.Down) {
        const TBounds2D r = MakeBoundsNorm(FPointer.FirstPt, FPointer.LastPt);
        const TBounds2D d = GetScreenVM()->toBounds(r);
        const float qx = std::round(d.Min.X), qy = std::round(d.Min.Y);
        const float qw = std::round(d.Max.X) - qx, qh = std::round(d.Max.Y) - qy;
        TNewShapeTool::ScalePath(*p, qw / 100, qh / 100);
        p->Translate(qx, qy);
        guides();
        if (auto box = TRepoLayerMaker::createBounds(r, GetScreenVM(), GetScale()))
            box->DrawRepo(cex.get());
    } else {
        float w = 0, h = 0;
        FNewShapes->ClickSize(w, h);
        TNewShapeTool::ScalePath(*p, w / 100 * FView->ViewScale(), h / 100 * FView->ViewScale());
        p->Translate(FPointer.LastX, FPointer.LastY);
        if (!label.isEmpty()) {
            const TRectF b = p->GetBounds();
            cex->SimpleText(label, TPointF((b.Left + b.Right) / 2, b.Top - 17), 0xFF0080FF, 0, 0, 1, 1, 12);
        }
        guides();
    }
    auto glp = std::make_unique<TGLPath>();
    glp->SetPathData(std::move(p));
    cex->DrawFillPath(std::move(glp), TGLCanvasEx::BuildFillRec(FPointer.Down ? 0xFF0050C0 : 0xFFC0C0C0, 0), false);
    layer->EndRecording(std::move(cex));
    BeginLayerUpdate();
    FLayerMan->UpdateLayer(OverlayOutline, std::move(layer), true);
    EndLayerUpdate();
}

void TEditingFrame::EnterNewShapeMode()
{
    if (FShapeList)
        for (int32_t i = 0; i < FShapeList->Count(); ++i)
            ShapeAt(*FShapeList, i)->Selected = false;
    RecountSelection();
    RebuildTransformBox(false);
    if (FLayerMan) {
        BeginLayerUpdate();
        for (const int32_t id : {int32_t{OverlayFrostedDrag}, int32_t{OverlayRubberBand}, int32_t{NodeLayerHover}})
            FLayerMan->UpdateLayer(id, nullptr, true);
        EndLayerUpdate();
    }
}
