// The freehand sketcher.
#include "editor/freehand/SketchTool.h"

#include "document/BezierShape.h"
#include "document/ShapeDoc.h"
#include "editor/view/OverlayLayers.h"
#include "editor/freehand/SketchBuilder.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include "render/gl/GLLayerManagerClass.h"

#include <QImage>
#include <QPainter>

// Runs one freehand stroke from press to release. BeginMouseCapture creates the builder and gives
// it the view matrix, DoMouseCapture feeds it positions and draws each accepted step into the
// background bitmap, and EndMouseCapture takes the builder out, turns its path into a shape and
// adds that to the list. FCapturing, FMD and FSketch are set together at the press, and the move
// and release calls return false without it.
TSketchTool::TSketchTool(TLayerManager* ALayerMan, TShapeDoc* aDoc) : FLM(ALayerMan), FDoc(aDoc) {}

TSketchTool::~TSketchTool()
{
    if (FLM)
        FLM->UpdateLayer(OverlaySketch, nullptr, true);
}

IMatrix TSketchTool::GetVM() const
{
    if (FLM && FOnGetVM)
        if (IMatrix m = FOnGetVM())
            return m;
    return TMatrixObj::Create();
}

bool TSketchTool::BeginMouseCapture(const TPointF& JobPt2, Qt::MouseButton, TShiftState)
{
    // The old stroke is dropped before the background is tested, so a refused press also leaves
    // ShapesChanged false and no trace behind.
    FSketch.reset();
    FCapturing = false;
    FShapesChanged = false;
    FTrace.clear();
    if (!FLM || !FLM->BackgroundAsDrawn())
        return false;
    FMD = true;
    FLP = JobPt2;
    FCapturing = true;
    FSketch = std::make_unique<TSketchBuilder>();
    FSketch->SetVM(GetVM());
    FSketch->AppendSketchPt(JobPt2);
    return true;
}

bool TSketchTool::DoMouseCapture(const TPointF& JobPt2, TShiftState)
{
    if (!FCapturing || !FMD || !FSketch || !FLM || !FLM->BackgroundAsDrawn())
        return false;
    if (FSketch->AppendSketchPt(JobPt2)) {
        const IMatrix vm = GetVM();
        const TPointF a = vm->toPt(FLP), b = vm->toPt(JobPt2);
        QImage* bm = FLM->BackgroundAsDrawn()->BM();
        // Positions that differ in the job can land on the same screen point; they add no segment.
        if (bm && !(a == b)) {
            FTrace.emplace_back(QPointF(a.X, a.Y), QPointF(b.X, b.Y));
            QPainter p(bm);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(QPen(QColor::fromRgba(TraceColor), 1));
            p.drawLine(FTrace.back());
        }
        // FLP moves on only with an accepted position, so each segment starts where the last
        // accepted one ended.
        FLP = JobPt2;
        FLM->RedrawAll();
    }
    return true;
}

void TSketchTool::DrawTraceAgain()
{
    QImage* bm = FCapturing && FLM && FLM->BackgroundAsDrawn() ? FLM->BackgroundAsDrawn()->BM() : nullptr;
    if (!bm || FTrace.empty())
        return;
    QPainter p(bm);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor::fromRgba(TraceColor), 1));
    // One line at a time, as they were traced.
    for (const QLineF& l : FTrace)
        p.drawLine(l);
}

bool TSketchTool::EndMouseCapture(const TPointF& JobPt2, Qt::MouseButton, TShiftState)
{
    if (!FCapturing)
        return false;
    FCapturing = false;
    FMD = false;
    FTrace.clear();
    if (!FSketch)
        return false;
    // The builder is moved into a local, so Sketch() is nil from here on and the builder is freed
    // on return.
    std::unique_ptr<TSketchBuilder> sketch = std::move(FSketch);
    sketch->ReplaceLastSketchPt(JobPt2);
    // The flush must come before EndSketchPts, which needs finished pieces. A click without
    // movement has one point, so no pieces and no path, and the list stays as it was.
    sketch->FlushSketchPts();
    std::unique_ptr<TGPGraphicsPath> path = sketch->EndSketchPts();
    TRefList* list = FOnGetShapeList ? FOnGetShapeList() : FDoc ? FDoc->ShapeList() : nullptr;
    if (path && FDoc && list) {
        TRefPtr<TBezierShape> s = PathDataToBezierShape(path.get());
        path.reset();
        if (s) {
            // The old selection is cleared only once a shape exists, so a failed conversion leaves
            // it alone.
            for (int32_t i = 0; i < list->Count(); ++i)
                ShapeAt(*list, i)->Selected = false;
            s->SetLayerID(FDoc->GetActiveLayerID());
            // Forces full opacity: 0x00123456 becomes 0xFF123456.
            s->SetCol(FDefaultCol | 0xFF000000u);
            s->SetIsWireframe(!sketch->IsAutoClose());
            s->SetIsSolid(sketch->IsAutoClose());
            s->Selected = true;
            AddShapeOwned(*list, std::move(s));
            FShapesChanged = true;
        }
    }
    return true;
}
