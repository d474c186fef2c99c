// The pen outline maker. Sides are offset on the welder's integer grid; the grid scale k turns job
// distances into grid units and UnFlatten maps the results back.
#include "editor/freehand/PenOutline.h"

#include "curves/GeoCurveClass.h"
#include "weld/qrseg/QRSegUtils.h"

#include <algorithm>
#include <cmath>
#include <limits>

using qrseg::TQRSegment;
using qrseg::TSegPtrs;
using qrseg::TSegRun;
using qrseg::TSegRunPtr;
using qrseg::TSegWelder;

// Builds outlines, dash pieces and line caps from the contours of a curve. An outline takes one
// path: SetupGrid picks the bounds, GridSegments flattens the contour onto the grid, OffsetRun
// shifts it sideways and AppendClosedRun maps the result back. FJobBounds ties these steps
// together, so SetupGrid must run first for each contour and the bounds must not change until its
// outline is appended. BuildPenPath and OffsetClosedContour also store the pen and tolerance in
// members for the helpers, so one maker cannot serve two calls at the same time.
void InitOffsetPen(TOffsetPen& Pen)
{
    Pen = TOffsetPen{};
    Pen.CornerStyle = qrseg::osNormal;
}

namespace {

// Within 3 units in the last place of zero.
bool NearZero(float v) { return std::fabs(v) <= 3 * std::numeric_limits<float>::denorm_min(); }

// The pointers are borrowed: the list must stay alive and unchanged while they are in use.
TSegPtrs RawPtrs(const TQRSegmentList& L)
{
    TSegPtrs out;
    out.reserve(L.size());
    for (const auto& s : L)
        out.push_back(s.get());
    return out;
}

} // namespace

bool TPenOutlineMaker::SetupGrid(TGeoContour* aContour)
{
    const TBounds2D B = aContour->JobBoundsCP();
    // Taking the larger side lets a level or upright line pass, although one of its extents is
    // zero.
    const float m = std::max(BoundsWidth(B), BoundsHeight(B));
    if (NearZero(m))
        return false;
    // Bounds of 100 by 40 grow by 100 on each side to 300 by 240, which leaves the offset sides
    // room on the grid. When the test above fails, the previous bounds stay in place.
    FJobBounds = BoundsInflate(B, m);
    return true;
}

std::vector<float> TPenOutlineMaker::DashLengths(const TOffsetPen& Pen, float L, bool ScaleToFit)
{
    std::vector<float> lengths;
    float S = 0;
    // Bounded by the array as well as by DashCount, so a count above 5 reads nothing past the end.
    for (int32_t i = 0; i < std::min<int32_t>(Pen.DashCount, int32_t(Pen.DashArray.size())); ++i) {
        lengths.push_back(Pen.DashArray[size_t(i)].BlackSpace);
        lengths.push_back(Pen.DashArray[size_t(i)].WhiteSpace);
        S += Pen.DashArray[size_t(i)].BlackSpace + Pen.DashArray[size_t(i)].WhiteSpace;
    }
    // Written as a negation so that a NaN sum is turned away as well as zero and negative ones.
    if (!(S > 0))
        return {};
    if (ScaleToFit) {
        // n whole periods plus 1 % of one cover the contour.
        const float n = std::round(L / S);
        // For L 103 and a period S of 10, n is 10 and the factor 103.1 / 100 = 1.031: ten
        // stretched periods end 0.1 past the contour, so rounding leaves no stray sliver. A
        // contour shorter than half a period gives n = 0 and keeps the pattern unscaled.
        const float factor = n > 0 ? (L + 0.01f * S) / (n * S) : 1.0f;
        if (factor != 1.0f)
            for (float& v : lengths)
                v *= factor;
    }
    return lengths;
}

std::unique_ptr<TGeoCurve> TPenOutlineMaker::BuildPenPath(TGeoContour* aContour, const TOffsetPen& aPen, float Tol)
{
    FPen = aPen;
    FTol = Tol;
    if (!aContour || !SetupGrid(aContour))
        return nullptr;
    const TBounds2D B = aContour->JobBoundsCP();
    const float m = std::max(BoundsWidth(B), BoundsHeight(B));
    auto curve = std::make_unique<TGeoCurve>();
    curve->BeginUpdate(Tol);
    // Ends the update on exceptions too. It holds the raw pointer because returning moves the
    // curve out of the local unique_ptr before this destructor runs.
    struct TEnd {
        TGeoCurve* c;
        ~TEnd() { c->EndUpdate(); }
    } end{curve.get()};
    // Dashes are dropped for very thin pens: at the default ratio of 0.0005 a contour 1000 units
    // across needs a PenWidth above 0.5. A pattern without length also falls through to the solid
    // outline.
    if (FPen.PenWidth > m * FMinRatio && FPen.DashCount > 0) {
        const float L = aContour->JobLength();
        const std::vector<float> lengths = DashLengths(FPen, L, true);
        if (!lengths.empty()) {
            TGeoCurve scratch;
            aContour->JobAppendLengthArray(&scratch, lengths, Tol);
            scratch.SetClosed(false);
            for (int32_t i = 0; i < scratch.ContourCount(); ++i) {
                TGeoContour* c = scratch.GetContour(i);
                // Gives the dash piece its own grid bounds, replacing those of the whole contour.
                // A piece without extent is skipped.
                if (SetupGrid(c))
                    AppendOpenOutline(curve.get(), c);
            }
            return curve;
        }
    }
    // Both the curve and the contour must be closed to get a ring; otherwise the contour is
    // outlined with butt ends.
    if (aContour->Owner()->Closed() && aContour->IsClosed())
        AppendRingOutline(curve.get(), aContour);
    else
        AppendOpenOutline(curve.get(), aContour);
    return curve;
}

TQRSegmentList TPenOutlineMaker::GridSegments(TGeoContour* aContour, double& k) const
{
    TQRSegmentList segs = aContour->GetJobQRSegmentList();
    k = 1;
    // All segments are flattened with the same bounds, so the scale kept from the last one holds
    // for the whole list. An empty list leaves k at 1.
    for (auto& s : segs)
        k = s->Flatten(FJobBounds);
    return segs;
}

TSegRunPtr TPenOutlineMaker::OffsetRun(const TQRSegmentList& Segs, float Offset, float MaxErr, bool Closed) const
{
    TSegWelder welder;
    welder.SetOffsetStyle(FPen.CornerStyle);
    const TSegPtrs src = RawPtrs(Segs);
    return FDoQuick ? welder.OffsetSegLineQuick(src, Offset, MaxErr, Closed)
                    : welder.OffsetSegLine(src, Offset, MaxErr, Closed);
}

void TPenOutlineMaker::AppendClosedRun(TGeoCurve* Dst, TSegRun& Run) const
{
    TQRSegmentList ring;
    // The ring takes over the segments released by the run, so the caller must not read the run's
    // items afterwards.
    for (TQRSegment* s : Run.Release())
        ring.emplace_back(s);
    for (auto& s : ring)
        s->UnFlatten(FJobBounds);
    Dst->JobAppendQRSegList(ring, true, true);
}

void TPenOutlineMaker::AppendOpenOutline(TGeoCurve* Dst, TGeoContour* aContour)
{
    double k = 1;
    const TQRSegmentList segs = GridSegments(aContour, k);
    if (segs.empty())
        return;
    // The tolerance is never finer than 1/400 of the pen: a PenWidth of 8 gives at least 0.02.
    const float t = std::max(FTol, std::fabs(FPen.PenWidth) / 400);
    // Scaled to grid units and held at 128 or more, a floor the ring outline does not have.
    const float maxErr = std::max(float(t * k), 128.0f);
    // Keeps the outline wider than the tolerance. With FTol 1 and PenWidth 1.5, t is 1, which is
    // at least 0.75, so the sides are offset by 2 instead of 1.5.
    const float h = t >= FPen.PenWidth / 2 ? 2 * t : FPen.PenWidth;
    TSegRunPtr side1 = OffsetRun(segs, float(h * k), maxErr, false);
    TSegRunPtr side2raw = OffsetRun(segs, float(-h * k), maxErr, false);
    if (!side1 || !side2raw || side1->Items.empty() || side2raw->Items.empty())
        return;
    // Both sides were offset in the contour's direction. Turning the second one round lets the
    // outline run out along one side and back along the other.
    TSegRunPtr side2 = TSegWelder::ReverseSegs(&side2raw->Items);
    // Butt ends: straight across from one side to the other at both ends.
    TSegRun outline;
    for (TQRSegment* s : side1->Release())
        outline.Add(s);
    // Has to be made before side2 is released below, because it reads that side's first segment.
    outline.Add(TQRSegment::CreateLine(outline.Items.back()->Endpt(), side2->Items.front()->StartPt(), 1).release());
    for (TQRSegment* s : side2->Release())
        outline.Add(s);
    outline.Add(TQRSegment::CreateLine(outline.Items.back()->Endpt(), outline.Items.front()->StartPt(), 1).release());
    AppendClosedRun(Dst, outline);
}

void TPenOutlineMaker::AppendRingOutline(TGeoCurve* Dst, TGeoContour* aContour)
{
    double k = 1;
    const TQRSegmentList segs = GridSegments(aContour, k);
    if (segs.empty())
        return;
    const float t = std::max(FTol, std::fabs(FPen.PenWidth) / 400);
    const float maxErr = float(t * k);
    const float w = FPen.PenWidth;
    const int32_t shift = std::clamp(FPen.BaseShift, -1, 1);
    // The two borders lie 2 * w apart for each shift. With w = 3, centred gives 3 and -3, outside
    // gives 6 and 0, inside gives 0 and -6.
    const float o1 = shift < 0 ? 0 : shift == 0 ? w : 2 * w;
    const float o2 = shift < 0 ? -2 * w : shift == 0 ? -w : 0;
    TSegRunPtr r1, r2;
    // Both borders are computed before either is appended, so a failure cannot leave half a ring
    // in the destination.
    try {
        r1 = OffsetRun(segs, float(o1 * k), maxErr, true);
        r2 = OffsetRun(segs, float(o2 * k), maxErr, true);
    } catch (const std::exception&) {
        // A failing side drops this contour's ring.
        return;
    }
    // A border offset inwards past the contour's inner radius has collapsed: the welder leaves it
    // empty or turned over. The band then fills the other border, which is appended alone.
    const bool srcPositive = TSegWelder::CalcSeglineArea(RawPtrs(segs)) > 0;
    const auto usable = [&](const TSegRunPtr& r) {
        // The signed area shows the direction: a border whose sign differs from the source
        // contour's has turned over.
        return r && !r->Items.empty() && (TSegWelder::CalcSeglineArea(r->Items) > 0) == srcPositive;
    };
    const bool ok1 = usable(r1), ok2 = usable(r2);
    if (ok1 && ok2) {
        // The second border runs against the first, so inside it the winding numbers cancel (1 - 1
        // = 0) and the middle stays open.
        TSegRunPtr r2rev = TSegWelder::ReverseSegs(&r2->Items);
        AppendClosedRun(Dst, *r1);
        AppendClosedRun(Dst, *r2rev);
    } else if (ok1) {
        AppendClosedRun(Dst, *r1);
    } else if (ok2) {
        AppendClosedRun(Dst, *r2);
    }
}

std::unique_ptr<TGeoCurve> TPenOutlineMaker::OffsetClosedContour(TGeoContour* aContour, const TOffsetPen& aPen, float Tol)
{
    FPen = aPen;
    FTol = Tol;
    if (!aContour || !SetupGrid(aContour))
        return nullptr;
    auto curve = std::make_unique<TGeoCurve>();
    curve->BeginUpdate(Tol);
    struct TEnd {
        TGeoCurve* c;
        ~TEnd() { c->EndUpdate(); }
    } end{curve.get()};
    // Unlike the closed case below, this path does not catch an offsetter failure.
    if (!(aContour->Owner()->Closed() && aContour->IsClosed())) {
        AppendOpenOutline(curve.get(), aContour);
        return curve;
    }
    double k = 1;
    const TQRSegmentList segs = GridSegments(aContour, k);
    if (segs.empty())
        return curve;
    const float t = std::max(Tol, std::fabs(FPen.PenWidth) / 400);
    TSegRunPtr r;
    try {
        // A single border at PenWidth; BaseShift plays no part here. A failure or an empty run
        // returns an empty curve, while nil is kept for a missing contour or one without extent.
        r = OffsetRun(segs, float(FPen.PenWidth * k), float(t * k), true);
    } catch (const std::exception&) {
        return curve;
    }
    if (r && !r->Items.empty())
        AppendClosedRun(curve.get(), *r);
    return curve;
}

std::unique_ptr<TGeoCurve> TPenOutlineMaker::Build_Dash_Path(TGeoContour* aContour, int32_t DashCount,
                                                         const TPenDashArray4& DashArray, bool ScaleToFit, float Tol)
{
    // No offsetting follows, so SetupGrid serves here as the test for extent; it still overwrites
    // the stored bounds.
    if (!aContour || DashCount <= 0 || !SetupGrid(aContour))
        return nullptr;
    TOffsetPen pen{};
    pen.DashCount = DashCount;
    pen.DashArray = DashArray;
    const std::vector<float> lengths = DashLengths(pen, aContour->JobLength(), ScaleToFit);
    if (lengths.empty())
        return nullptr;
    auto curve = std::make_unique<TGeoCurve>();
    aContour->JobAppendLengthArray(curve.get(), lengths, Tol);
    // The pieces are open lines to be stroked, even when they were cut from a closed contour.
    curve->SetClosed(false);
    return curve;
}

namespace {

// Scale, then a turn by Angle, then a move to At.
IMatrix CapMatrix(float Scale, float Angle, const TPointF& At)
{
    // The order matters: the cap is sized and turned about its own origin and moved last. Moving
    // first would swing it away from the contour's end.
    IMatrix m = TMatrixObj::Create();
    m->Scale(Scale, Scale);
    m->Rotate(Angle);
    m->Translate(At.X, At.Y);
    return m;
}

// The point and tangent angle at a T-value of the contour.
void TangentAt(const TGeoContour* c, float TVal, TPointF& Pt, float& Angle)
{
    TPointF gr;
    c->JobEvaluate(TVal, Pt, gr);
    // A zero gradient gives angle 0, so a cap there keeps its drawn direction.
    Angle = std::atan2(gr.Y, gr.X);
}

} // namespace

void TPenOutlineMaker::AddLineCap(TGeoContour* aSrcContour, TGeoCurve* aDstCurve, const TGeoCurve* aStartCap,
                              const TGeoCurve* aEndCap, const TOffsetPen& aPen, float Tol)
{
    if (!aSrcContour || !aDstCurve)
        return;
    // A negative index means there is no segment to take a tangent from, and the destination is
    // left untouched.
    const int32_t first = aSrcContour->GetStartingTIndex(), last = aSrcContour->GetEndingTIndex();
    if (first < 0 || last < 0)
        return;
    const float s = 0.75f * aPen.PenWidth;
    aDstCurve->BeginUpdate(Tol);
    struct TEnd {
        TGeoCurve* c;
        ~TEnd() { c->EndUpdate(); }
    } end{aDstCurve};
    TPointF p;
    float a = 0;
    if (aStartCap) {
        TangentAt(aSrcContour, float(first), p, a);
        // The half turn makes the start cap point away from the line, against the direction of
        // travel.
        aDstCurve->JobAddCurve(aStartCap, CapMatrix(s, a + float(M_PI), p));
    }
    if (aEndCap) {
        // The whole part of the T-value picks the segment and the fraction the place within it.
        // Stopping at 0.999 stays inside the last segment, so the cap sits a hair before the true
        // end.
        TangentAt(aSrcContour, float(last) + 0.999f, p, a);
        aDstCurve->JobAddCurve(aEndCap, CapMatrix(s, a, p));
    }
}

std::unique_ptr<TGeoCurve> TPenOutlineMaker::BuildEndCap(TGeoContour* aSrcContour, const TGeoCurve* aLineCap,
                                                     const TOffsetPen& aPen, float Tol)
{
    if (!aSrcContour || !aLineCap)
        return nullptr;
    const int32_t last = aSrcContour->GetEndingTIndex();
    if (last < 0)
        return nullptr;
    TPointF p;
    float a = 0;
    TangentAt(aSrcContour, float(last) + 0.999f, p, a);
    // Keeps the angle taken at 0.999 but replaces the position with the exact end point, which
    // AddLineCap does not do.
    p = aSrcContour->Owner()->JobPt(aSrcContour->EndIndex());
    auto cap = std::make_unique<TGeoCurve>();
    cap->BeginUpdate(Tol);
    // Scaled by the full PenWidth, where AddLineCap uses three quarters: for a PenWidth of 4 the
    // scale is 4 here and 3 there.
    cap->JobAddCurve(aLineCap, CapMatrix(aPen.PenWidth, a, p));
    cap->EndUpdate();
    return cap;
}
