// The freehand sketch builder.
#include "editor/freehand/SketchBuilder.h"

#include "curves/smoothing/CurveSmoother.h"
#include "curves/GeoCurveClass.h"
#include "curves/QR_Optimize.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include "platform/Exceptions.h"

#include <cmath>

// Turns pointer positions into a path in two stages that share FSketchPts, FNearPts and
// FSketchList. AppendSketchPt fills the first two, and FlushSketchPts turns the finished run into
// fitted pieces in FSketchList, keeping the run's end as the start of the next. A caller sets the
// view matrix, appends positions, replaces the last one with the release position, flushes, and
// then calls EndSketchPts, which builds the path from FSketchList.
TSketchBuilder::TSketchBuilder() = default;
TSketchBuilder::~TSketchBuilder() { ClearSketchPts(); }

IMatrix TSketchBuilder::VM() const { return FVM ? FVM : TMatrixObj::Create(); }

float TSketchBuilder::ViewScale() const
{
    // The scale is a divisor in AppendSketchPt and EndSketchPts, so a zero, negative or non-finite
    // one is replaced by 1.
    const float s = VM()->GetScale();
    return std::isfinite(s) && s > 0 ? s : 1.0f;
}

void TSketchBuilder::ClearSketchPts()
{
    FNearPts.clear();
    FSketchPts.clear();
    FSketchList.reset();
}

bool TSketchBuilder::AppendSketchPt(const TPointF& MousePt)
{
    const TPointF P = MousePt;
    if (FSketchPts.empty()) {
        FSketchPts = {{P, true}};
        FNearPts = {{P, true}};
        return true;
    }
    const float s = ViewScale();
    // At a scale of 2 pixels per unit these become 3 and 0.25 job units. Both are compared
    // squared, which avoids square roots.
    const float nearR = NearPixels / s, bulge = BulgePixels / s;
    const TPointF L = FSketchPts.back().Pt;
    if (PtDistSqr(P, L) < nearR * nearR) {
        // FNearPts holds at least the last sketch point whenever FSketchPts is not empty; each
        // method that changes one list keeps this true.
        if (FNearPts.empty())
            throw EAssertionFailed(QStringLiteral("Assertion failure"), QStringLiteral("SketchUtils"), __LINE__);
        if (FNearPts.back().Pt == P)
            return false;
        FNearPts.push_back({P, false});
        return true;
    }
    FNearPts.push_back({P, false});
    // The near point that bulges farthest from the chord L-P keeps the stroke's shape.
    TPointF chosen = P;
    float best = bulge * bulge;
    // Entry 0 is L itself and the last entry is P, so just the points between them are tested.
    for (size_t i = 1; i + 1 < FNearPts.size(); ++i) {
        const float d = PtLineDistSqr(L, P, FNearPts[i].Pt);
        if (d > best) {
            best = d;
            chosen = FNearPts[i].Pt;
        }
    }
    FNearPts.clear();
    if (FSketchPts.size() >= 2) {
        const TPointF a = PtDelta(FSketchPts[FSketchPts.size() - 2].Pt, L);
        const TPointF b = PtDelta(L, chosen);
        // The turn at L is measured between the segment arriving there and the one leaving towards
        // the chosen point. CornerTurn is 67.5 degrees, so a right-angled turn ends the run at L
        // and a 45 degree bend does not.
        if (std::fabs(PtAngleBetween(a, b)) > CornerTurn) {
            FlushSketchPts();
            return true;
        }
    }
    FSketchPts.push_back({chosen, false});
    FNearPts = {{chosen, false}};
    return true;
}

void TSketchBuilder::FlushSketchPts()
{
    if (FSketchPts.size() < 2)
        return;
    // The pieces are built before FSketchPts is cut down, because BuildSketchSegs reads it. The
    // run's last point then stays behind as a corner, so the next run starts exactly where this
    // one ended.
    TQRSplineList pieces = BuildSketchSegs();
    const TSketchPt last{FSketchPts.back().Pt, true};
    FSketchPts = {last};
    FNearPts = {last};
    if (!FSketchList)
        FSketchList = std::make_unique<TQRSplineList>();
    for (auto& q : pieces)
        FSketchList->push_back(std::move(q));
}

TQRSplineList TSketchBuilder::BuildSketchSegs() const
{
    if (FSketchPts.size() < 2)
        return {};
    TPoint2DArray pts;
    pts.reserve(FSketchPts.size());
    for (const TSketchPt& p : FSketchPts)
        pts.push_back(p.Pt);
    return ConvertPtsToCurve(pts, FitPixels);
}

TQRSplineList TSketchBuilder::ConvertPtsToCurve(const TPoint2DArray& Pts, float PixSmooth) const
{
    if (Pts.size() < 2)
        return {};
    // Fitting happens in screen pixels so that PixSmooth means the same at every zoom; the inverse
    // matrix takes the pieces back to job coordinates.
    const IMatrix vm = VM();
    const IMatrix inv = vm->Inverse();
    TPoint2DArray scr;
    scr.reserve(Pts.size());
    for (const TPointF& p : Pts)
        scr.push_back(vm->toPt(p));
    const TPointF A = scr.front(), B = scr.back();
    float d = 0;
    for (size_t i = 1; i + 1 < scr.size(); ++i)
        d = std::max(d, PtSegDist(A, B, scr[i]));
    TQRSplineList out;
    // When every inner point lies nearer than PixSmooth to the segment A-B, one straight piece
    // replaces the run. Two points leave d at 0 and so give a line for any positive tolerance.
    if (d < PixSmooth) {
        auto q = std::make_unique<TQRSpline>(A, PtLerp(A, B, 0.5f), B, 0.0f);
        q->SetIsLine(true);
        q->Transform(inv);
        out.push_back(std::move(q));
        return out;
    }
    const TCubicBezierArray bzs = TDataSmoother::SmoothBzrInterpolateWithinTol(scr, PixSmooth, 2);
    TQRReducer reducer;
    TQRSplineList quads;
    for (const TCubicBezier& bz : bzs)
        reducer.AppendBzr(bz, quads, 1e-6f, 0.01f);
    out = reducer.ReduceFast(quads, 1.08f);
    for (auto& q : out)
        q->Transform(inv);
    return out;
}

void TSketchBuilder::ReplaceLastSketchPt(const TPointF& Pt)
{
    // A lone point is also the end of the piece flushed before it, so moving it would open a gap
    // between the runs.
    if (FSketchPts.size() >= 2)
        FSketchPts.back() = {Pt, true};
}

bool TSketchBuilder::CanAutoClose() const
{
    if (!FSketchList || FSketchList->size() < 2)
        return false;
    const IMatrix vm = VM();
    // The gap is measured on screen from the start of the first piece to the end of the last.
    const TPointF a = vm->toPt(FSketchList->front()->Pta());
    const TPointF b = vm->toPt(FSketchList->back()->Ptc());
    return PtDistSqr(a, b) <= ClosePixels * ClosePixels;
}

std::unique_ptr<TGPGraphicsPath> TSketchBuilder::EndSketchPts()
{
    // This looks at flushed pieces only, so the caller flushes the last run first, as
    // EndMouseCapture does.
    if (!FSketchList || FSketchList->empty())
        return nullptr;
    FlushSketchPts();
    const bool autoClose = CanAutoClose();
    if (autoClose) {
        // The stroke's end is pulled onto its start.
        std::unique_ptr<TQRSpline>& last = FSketchList->back();
        last = std::make_unique<TQRSpline>(last->Pta(), last->Ptb(), FSketchList->front()->Pta(), last->w());
    }
    TGeoCurve curve;
    curve.SetClosed(autoClose);
    curve.SetIsThinLine(!autoClose);
    curve.BeginUpdate(1e-4f);
    curve.RawAppendQRSplineList(*FSketchList, autoClose, true);
    curve.EndUpdate();
    // BuildPath takes a squared distance: PathPixels on screen at every zoom.
    const float tol = PathPixels / ViewScale();
    return curve.BuildPath(tol * tol, nullptr);
}
