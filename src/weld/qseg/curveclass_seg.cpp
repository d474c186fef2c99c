// Plain-quadratic segment: construction, grid mapping, evaluation, copies, links, measures and
// queries.
#include "weld/qseg/curveclass.h"
#include "curves/BezUtils.h"
#include "foundation/base/FloatMath.h"
#include "foundation/geometry/PtMath.h"
#include "platform/Exceptions.h"
#include <algorithm>
#include <atomic>
#include <cstring>
#include <cmath>

namespace curveclass {

namespace {
// Used by GetAngularMidPt, which adds half of it to turn a tangent angle into the angle of its
// normal.
constexpr double kSegPi = 3.14159265358979323846;

using ptmath::P32;
using ptmath::PtSame;
// The tolerance is checked per axis and is inclusive, so the accepted area is a square, not a
// circle. Differences are taken in double so that float rounding at large coordinates does not
// decide the result.
inline bool Within10(const TPointF& a, const TPointF& b, float tol)
{
    return std::fabs(double(a.X) - b.X) <= tol && std::fabs(double(a.Y) - b.Y) <= tol;
}
} // namespace

// Pre-increment makes 1 the first serial handed out. The atomic counter keeps concurrent callers
// from getting the same number.
uint64_t NextSerial()
{
    static std::atomic<uint64_t> counter{0};
    return ++counter;
}

// Hands out a reference to one process-wide flag, so callers both read and set it through this
// call. It starts as false.
bool& RawOffsetOnly()
{
    static bool flag = false;
    return flag;
}

// The list owns its raw pointers. Segments are deleted from last to first, and the list is then
// emptied so that no dangling pointers remain in it.
void FreeSegs(TSegVec& L)
{
    for (auto it = L.rbegin(); it != L.rend(); ++it)
        delete *it;
    L.clear();
}

// Moves ownership from smart pointers to raw ones; whoever takes the result has to delete the
// segments, for example through FreeSegs.
TSegVec ReleaseSegs(TOwnedSegs&& L)
{
    TSegVec r;
    // Reserving first matters: a reallocation that failed inside push_back would lose a pointer
    // that had already been released.
    r.reserve(L.size());
    for (TSegPtr& s : L)
        r.push_back(s.release());
    L.clear();
    return r;
}

// --- Construction ----------------------------------------------------------------------------

TSegPtr TQSegment::CreateLine(const TPointF& aPt1, const TPointF& aPt2, float Tol)
{
    auto s = std::make_unique<TQSegment>();
    s->AssignLine(aPt1, aPt2, Tol);
    return s;
}

TSegPtr TQSegment::CreateQSpline(const TPointF& aPt1, const TPointF& aPt2, const TPointF& aPt3, float Tol)
{
    auto s = std::make_unique<TQSegment>();
    s->AssignCurve(aPt1, aPt2, aPt3, Tol);
    return s;
}

// FJ0 is a 32-bit slot that can carry either an integer or the bits of a float. memcpy moves the
// bits unchanged and avoids the aliasing trouble of a pointer cast, so JT0 is meaningful after
// SetJT0, not after an integer was stored.
float TQSegment::JT0() const
{
    float f;
    std::memcpy(&f, &FJ0, 4);
    return f;
}
float TQSegment::JT1() const
{
    float f;
    std::memcpy(&f, &FJ1, 4);
    return f;
}
void TQSegment::SetJT0(float v) { std::memcpy(&FJ0, &v, 4); }
void TQSegment::SetJT1(float v) { std::memcpy(&FJ1, &v, 4); }

// Computes a tight box from the two ends plus the extremum in each axis, rather than from the
// control point, which normally lies outside the curve.
void TQSegment::CalcBounds()
{
    FBounds = {FStartPt, FStartPt};
    if (!FIsLine) {
        if (!IsZeroUlps(CoefAx())) {
            // The derivative 2At + B is zero at t = -B / 2A. With x controls 0, 10, 0, x(t) = 20t
            // - 20t², so t = 0.5 and the box must reach x = 5 although both ends are at 0. Values
            // of t at or beyond 0 and 1 add nothing, because the ends are included anyway.
            const float t = SafeDivS3(-CoefBx(), 2 * CoefAx());
            if (t > 0 && t < 1)
                FBounds =
                    BoundsAddPt(FBounds, {float((double(CoefAx()) * t + CoefBx()) * t + CoefCx()), FBounds.Min.Y});
        }
        if (!IsZeroUlps(CoefAy())) {
            // Same for y. The x passed along is the current minimum, so adding this point can
            // widen the box in y alone.
            const float t = SafeDivS3(-CoefBy(), 2 * CoefAy());
            if (t > 0 && t < 1)
                FBounds =
                    BoundsAddPt(FBounds, {FBounds.Min.X, float((double(CoefAy()) * t + CoefBy()) * t + CoefCy())});
        }
    }
    FBounds = BoundsAddPt(FBounds, FEndPt);
}

// Every change into a line ends up here. The control point is set to the chord's midpoint, so code
// that reads FCurvePt without checking FIsLine still gets a point on the line.
void TQSegment::AssignLine(const TPointF& P0, const TPointF& P2, float Tol)
{
    FIsLine = true;
    FStartPt = P0;
    FCurvePt = P32((double(P0.X) + P2.X) / 2, (double(P0.Y) + P2.Y) / 2);
    FEndPt = P2;
    FBounds = BoundsAddPt({FStartPt, FStartPt}, FEndPt); // CalcBounds of a line, in line
    // Degenerate means smaller than Tol in both directions; a long, perfectly horizontal line has
    // zero height but is not degenerate.
    FIsDegen = BoundsWidth(FBounds) < Tol && BoundsHeight(FBounds) < Tol;
}

// Stores a curve unless it is flat enough to count as a line at this tolerance. Callers therefore
// have to check FIsLine afterwards instead of assuming that a curve was kept.
void TQSegment::AssignCurve(const TPointF& P0, const TPointF& P1, const TPointF& P2, float Tol)
{
    FStartPt = P0;
    FCurvePt = P1;
    FEndPt = P2;
    FIsLine = false;
    const float t10 = 10 * Tol;
    // A control point within ten tolerances of either end gives a nearly zero end tangent, so the
    // segment is stored as its chord.
    if (Within10(P1, P0, t10) || Within10(P1, P2, t10)) {
        AssignLine(P0, P2, Tol);
        return;
    }
    // A tolerance of exactly 1 selects the grid-unit test against SnapDist; other tolerances use
    // the angle and scaled-distance tests below.
    if (Tol == 1.0f) {
        if (PtNearLine(P0, P2, P1, SnapDist)) {
            AssignLine(P0, P2, Tol);
            return;
        }
    } else {
        // M is the curve point at t = 0.5, a quarter of each end plus half the control point. The
        // cosine limit 0.999975 corresponds to about 0.4 degrees between the chord and the
        // direction to M.
        const TPointF M = P32(0.25 * (double(P0.X) + P2.X) + 0.5 * P1.X, 0.25 * (double(P0.Y) + P2.Y) + 0.5 * P1.Y);
        if (VecsAlignedCos(PtSub(P2, P0), PtSub(M, P0), 0.999975f) || PtNearLine(P0, P2, P1, t10)) {
            AssignLine(P0, P2, Tol);
            return;
        }
    }
    CalcBounds();
    FIsDegen = Tol > BoundsWidth(FBounds) && Tol > BoundsHeight(FBounds);
}

// Replaces the points but keeps the kind of segment: a line stays a line and ignores aPtb, and a
// curve stays a curve even if it is now flat. AssignCurve, by contrast, may flatten it. The size
// limit of 1 presumes grid units.
void TQSegment::UpdateControlPts(const TPointF& aPta, const TPointF& aPtb, const TPointF& aPtc)
{
    if (FIsLine) {
        AssignLine(aPta, aPtc, 1);
        return;
    }
    FStartPt = aPta;
    FCurvePt = aPtb;
    FEndPt = aPtc;
    CalcBounds();
    FIsDegen = BoundsWidth(FBounds) <= 1 && BoundsHeight(FBounds) <= 1;
}

void TQSegment::ReverseDirection() { UpdateControlPts(FEndPt, FCurvePt, FStartPt); }

static float Manhattan(const TPointF& a, const TPointF& b)
{
    return float(std::fabs(double(a.X) - b.X) + std::fabs(double(a.Y) - b.Y));
}

// Moves the start while keeping the control point, unless the move is large compared with the
// first leg. With TolRatio 20 and a leg of 100, a move of more than 5 turns the curve into a line,
// since the old control point would distort the shape. Distances are sums of the x and y
// differences.
void TQSegment::SnapStartPtTo(float x, float y, float TolRatio)
{
    const TPointF np{x, y};
    if (FIsLine) {
        AssignLine(np, FEndPt, 1);
        return;
    }
    if (TolRatio * Manhattan(np, FStartPt) > Manhattan(FStartPt, FCurvePt))
        AssignLine(np, FEndPt, 1);
    else
        AssignCurve(np, FCurvePt, FEndPt, 1);
}

// Mirror of SnapStartPtTo: the move is measured against the leg from the end to the control point.
void TQSegment::SnapEndPtTo(float x, float y, float TolRatio)
{
    const TPointF np{x, y};
    if (FIsLine) {
        AssignLine(FStartPt, np, 1);
        return;
    }
    if (TolRatio * Manhattan(np, FEndPt) > Manhattan(FEndPt, FCurvePt))
        AssignLine(FStartPt, np, 1);
    else
        AssignCurve(FStartPt, FCurvePt, np, 1);
}

// Both ends coincide, so the box has no size and AssignLine marks the segment degenerate. The
// segment stays in its chain, and the walking methods below can skip it.
void TQSegment::ShrinkToDegenPt(const TPointF& aPt) { AssignLine(aPt, aPt, 1); }

// Returns true when a curve was changed; a segment that was already a line gives false.
bool TQSegment::SnapCurveToLine(float MaxTol)
{
    if (FIsLine)
        return false;
    // Testing t = 0.5 is enough, because no point of a quadratic lies farther from the line
    // through its ends than that one.
    if (PtLineDistSqr(FStartPt, FEndPt, Eval(0.5f)) <= MaxTol * MaxTol) {
        AssignLine(FStartPt, FEndPt, 1);
        return true;
    }
    return false;
}

// Rotates first and shifts second, so the pivot is the origin of the untransformed coordinates.
// Working on copies lets UpdateControlPts receive all three new points at once and refresh the
// bounds.
void TQSegment::TransformFromOrigin(float Alpha, float Dx, float Dy)
{
    TPointF a = FStartPt, b = FCurvePt, c = FEndPt;
    if (Alpha != 0) {
        a = PtRotate(a, Alpha);
        b = PtRotate(b, Alpha);
        c = PtRotate(c, Alpha);
    }
    if (Dx != 0) {
        a.X += Dx;
        b.X += Dx;
        c.X += Dx;
    }
    if (Dy != 0) {
        a.Y += Dy;
        b.Y += Dy;
        c.Y += Dy;
    }
    UpdateControlPts(a, b, c);
}

// Removes a small corner between this segment and the next by changing both. Returns false, with
// nothing changed, if there is no next segment or the corner is not below MaxAngle, which is in
// radians.
bool TQSegment::SmoothJoinWithNext(float MaxAngle)
{
    if (!FNext)
        return false;
    const TPointF g1 = GetEntryGradient(), g2 = FNext->GetExitGradient();
    const float turn = PtAngleBetween(g1, g2);
    // Written as a negated comparison so that a NaN angle is rejected too.
    if (!(std::fabs(turn) < MaxAngle))
        return false;
    // With a line on either side, the tangent there cannot be bent, so the joint itself moves onto
    // the straight connection between the nearest outer points. A curve's outer point is its
    // control point, which puts both tangents on that connection.
    if (FIsLine || FNext->FIsLine) {
        const TPointF A = FIsLine ? FStartPt : FCurvePt;
        const TPointF B = FNext->FIsLine ? FNext->FEndPt : FNext->FCurvePt;
        const TPointF J = PtClosestOnSeg(A, B, FEndPt);
        // Both segments get the same J, so they stay joined. The ratio 20 flattens a curve whose
        // joint moves by more than a twentieth of the adjoining leg.
        SnapEndPtTo(J.X, J.Y, 20);
        FNext->SnapStartPtTo(J.X, J.Y, 20);
        return true;
    }
    // Both are curves: the joint stays put and n, halfway through the turn, becomes the shared
    // tangent direction. Each control point slides along its outer tangent until it meets the line
    // through J along n, so the outer tangents are kept. If no intersection is found, the old
    // control point is retained.
    const TPointF n = PtRotate(g1, turn / 2);
    const TPointF J = FEndPt;
    TPointF m1 = FCurvePt, m2 = FNext->FCurvePt;
    double t, u;
    // Own outer tangent: through the start along the start gradient.
    if (LineIntersectParamsD(FStartPt, PtAdd(FStartPt, GetExitGradient()), J, PtAdd(J, n), t, u))
        m1 = P32(FStartPt.X + t * GetExitGradient().X, FStartPt.Y + t * GetExitGradient().Y);
    const TPointF e2 = FNext->FEndPt, g2e = FNext->GetEntryGradient();
    if (LineIntersectParamsD(e2, PtAdd(e2, g2e), J, PtAdd(J, n), t, u))
        m2 = P32(e2.X + t * g2e.X, e2.Y + t * g2e.Y);
    UpdateControlPts(FStartPt, m1, J);
    FNext->UpdateControlPts(J, m2, FNext->FEndPt);
    return true;
}

// --- Grid mapping ----------------------------------------------------------------------------

void TQSegment::Flatten(const TBounds2D& aWorldBounds)
{
    // The larger side spans the whole grid and both axes share its scale, so shapes are not
    // distorted. That side must be greater than zero, because it is the divisor.
    const double ext =
        std::max(double(aWorldBounds.Max.X) - aWorldBounds.Min.X, double(aWorldBounds.Max.Y) - aWorldBounds.Min.Y);
    // 16777216 is 2^24, up to which a float holds every integer exactly. With bounds from 0 to
    // 100, a coordinate of 50 lands on 8388608. Points outside the bounds can exceed this range
    // and lose whole-unit precision.
    const double s = 16777216.0 / ext;
    auto map = [&](const TPointF& p) {
        return P32(std::nearbyint((double(p.X) - aWorldBounds.Min.X) * s),
                   std::nearbyint((double(p.Y) - aWorldBounds.Min.Y) * s));
    };
    const TPointF a = map(FStartPt), b = map(FCurvePt), c = map(FEndPt);
    // Tolerance 1 is one grid unit, so a curve that is flat on the grid becomes a line here and
    // stays one after UnFlatten.
    if (FIsLine)
        AssignLine(a, c, 1.0f);
    else
        AssignCurve(a, b, c, 1.0f);
}

// Maps grid coordinates back and needs the same bounds that Flatten was given. The rounding to
// whole units is not undone.
void TQSegment::UnFlatten(const TBounds2D& aWorldBounds)
{
    const double d =
        std::max(double(aWorldBounds.Max.X) - aWorldBounds.Min.X, double(aWorldBounds.Max.Y) - aWorldBounds.Min.Y) /
        16777216.0;
    auto map = [&](const TPointF& p) { return P32(aWorldBounds.Min.X + d * p.X, aWorldBounds.Min.Y + d * p.Y); };
    const TPointF a = map(FStartPt), b = map(FCurvePt), c = map(FEndPt);
    // d is the world size of one grid unit, so passing it as the tolerance keeps the size limits
    // equivalent to 1 on the grid.
    if (FIsLine)
        AssignLine(a, c, float(d));
    else
        AssignCurve(a, b, c, float(d));
}

// --- Evaluation ------------------------------------------------------------------------------

TPointF TQSegment::Eval(float T) const
{
    // Weighting both ends, rather than adding a fraction of their difference, returns the exact
    // end points at T = 0 and T = 1.
    if (FIsLine)
        return P32((1.0 - T) * FStartPt.X + double(T) * FEndPt.X, (1.0 - T) * FStartPt.Y + double(T) * FEndPt.Y);
    return P32((double(CoefAx()) * T + CoefBx()) * T + CoefCx(), (double(CoefAy()) * T + CoefBy()) * T + CoefCy());
}

// The result is the unnormalised derivative: its length is the speed at T, and for a line it is
// the whole chord vector.
TPointF TQSegment::EvalGrad(float T) const
{
    if (FIsLine)
        return PtSub(FEndPt, FStartPt);
    return P32(2.0 * CoefAx() * T + CoefBx(), 2.0 * CoefAy() * T + CoefBy());
}

// Steps sideways from the curve point along the perpendicular of the tangent. The negated length
// puts positive and negative offsets on opposite sides, and the direction is undefined where the
// gradient is zero.
TPointF TQSegment::EvalOffset(float T, float Offset) const
{
    const TPointF p = Eval(T);
    const TPointF n = PtSetLength(PtPerp(EvalGrad(T)), -Offset);
    return PtAdd(p, n);
}

// Exit means leaving the start point, entry on the next line means arriving at the end point. For
// a curve these legs are half the true derivative, so compare their directions, not their lengths
// with EvalGrad.
TPointF TQSegment::GetExitGradient() const { return FIsLine ? PtSub(FEndPt, FStartPt) : PtSub(FCurvePt, FStartPt); }
TPointF TQSegment::GetEntryGradient() const { return FIsLine ? PtSub(FEndPt, FStartPt) : PtSub(FEndPt, FCurvePt); }

// Gives the next distinct point after the start, for finding the leaving direction. If the control
// point sits on the start it carries no direction, so the end is used.
TPointF TQSegment::GetExitPt() const { return (!FIsLine && !PtSame(FCurvePt, FStartPt)) ? FCurvePt : FEndPt; }

// Counterpart for the end: the last distinct point before it.
TPointF TQSegment::GetEntryPt() const { return (!FIsLine && !PtSame(FCurvePt, FEndPt)) ? FCurvePt : FStartPt; }

// Looks past degenerate segments, whose direction is meaningless. The walk stops at the end of an
// open chain or just before returning to this segment; if all are degenerate, the last one reached
// answers. GetEntryPt1 does the same backwards.
TPointF TQSegment::GetExitPt1() const
{
    const TQSegment* s = this;
    while (s->FIsDegen && s->FNext && s->FNext != this)
        s = s->FNext;
    return s->GetExitPt();
}

TPointF TQSegment::GetEntryPt1() const
{
    const TQSegment* s = this;
    while (s->FIsDegen && s->FPrev && s->FPrev != this)
        s = s->FPrev;
    return s->GetEntryPt();
}

void TQSegment::GetCoeffs(float& Ax, float& Bx, float& Cx, float& Ay, float& By, float& Cy) const
{
    Ax = CoefAx();
    Bx = CoefBx();
    Cx = CoefCx();
    Ay = CoefAy();
    By = CoefBy();
    Cy = CoefCy();
}

// Raises the quadratic to an equivalent cubic by placing each inner point two thirds of the way
// from an end to the control point. For 0, 3, 6 the inner values are about 2 and 4. A line works
// too, since its control point is the midpoint.
void TQSegment::ConvertToBzr(TPointF& Pt1, TPointF& Pt2, TPointF& Pt3, TPointF& Pt4) const
{
    const float k = 0.6666667f;
    Pt1 = FStartPt;
    Pt2 = P32(FStartPt.X + k * (double(FCurvePt.X) - FStartPt.X), FStartPt.Y + k * (double(FCurvePt.Y) - FStartPt.Y));
    Pt3 = P32(FEndPt.X + k * (double(FCurvePt.X) - FEndPt.X), FEndPt.Y + k * (double(FCurvePt.Y) - FEndPt.Y));
    Pt4 = FEndPt;
}

// Inverts the midpoint formula M = P1/4 + B/2 + P3/4 to find the control point B that makes the
// curve pass through M at t = 0.5. Ends 0 and 0 with M = 5 give B = 10.
TPointF TQSegment::GetBPointFromMidPt(const TPointF& aPt1, const TPointF& aPtM, const TPointF& aPt3)
{
    return P32(2.0 * aPtM.X - (double(aPt1.X) + aPt3.X) / 2, 2.0 * aPtM.Y - (double(aPt1.Y) + aPt3.Y) / 2);
}

// --- Copies ------------------------------------------------------------------------------------

TSegPtr TQSegment::Copy(float) const
{
    TSegPtr s = FIsLine ? CreateLine(FStartPt, FEndPt, 1) : CreateQSpline(FStartPt, FCurvePt, FEndPt, 1);
    s->FFlag = FFlag;
    return s;
}

TSegPtr TQSegment::ExactCopy() const
{
    TSegPtr s = FIsLine ? CreateLine(FStartPt, FEndPt, 1) : CreateQSpline(FStartPt, FCurvePt, FEndPt, 1);
    // Overwrites whatever the factory decided, so a curve that AssignCurve would flatten is still
    // copied as a curve. Neighbour links, parent and sub-segments are not copied; the result
    // stands alone.
    s->FIsLine = FIsLine;
    s->FStartPt = FStartPt;
    s->FCurvePt = FCurvePt;
    s->FEndPt = FEndPt;
    s->FBounds = FBounds;
    s->FIsDegen = FIsDegen;
    s->FIndexNo = FIndexNo;
    s->FFlag = FFlag;
    s->FSplitVal = FSplitVal;
    s->FJ1 = FJ1;
    s->FJ0 = FJ0;
    s->FWindingCount = FWindingCount;
    s->FWindingDelta = FWindingDelta;
    s->FContourIndex = FContourIndex;
    s->FOverlapCount = FOverlapCount;
    return s;
}

// The result is checked again with tolerance 1 and may turn into a line. Flags, indices and
// winding data are not carried over, which also holds for ReverseCopy.
TSegPtr TQSegment::ShiftedCopy(float Dx, float Dy) const
{
    const TPointF a{FStartPt.X + Dx, FStartPt.Y + Dy}, b{FCurvePt.X + Dx, FCurvePt.Y + Dy},
        c{FEndPt.X + Dx, FEndPt.Y + Dy};
    return FIsLine ? CreateLine(a, c, 1) : CreateQSpline(a, b, c, 1);
}

TSegPtr TQSegment::ReverseCopy() const
{
    return FIsLine ? CreateLine(FEndPt, FStartPt, 1) : CreateQSpline(FEndPt, FCurvePt, FStartPt, 1);
}

// Any part of a quadratic is itself a quadratic, so its two ends and its middle determine it. For
// T1 = 0.2 and T2 = 0.6 the middle is taken at 0.4. T1 greater than T2 yields the part in reverse
// direction.
TSegPtr TQSegment::SplitSeg(float T1, float T2, float Tol) const
{
    const TPointF a = Eval(T1), c = Eval(T2);
    if (FIsLine)
        return CreateLine(a, c, Tol);
    const TPointF m = Eval((T1 + T2) / 2);
    return CreateQSpline(a, GetBPointFromMidPt(a, m, c), c, Tol);
}

void TQSegment::SplitinTwo(float T, TSegPtr& SL, TSegPtr& SR, float Tol) const
{
    if (FIsLine) {
        const TPointF m = PtLerp(FStartPt, FEndPt, T);
        SL = CreateLine(FStartPt, m, Tol);
        SR = CreateLine(m, FEndPt, Tol);
        return;
    }
    // Repeated interpolation gives both control points and the split point in one go. Both halves
    // receive the same M, so no gap opens between them.
    const TPointF L1 = PtLerp(FStartPt, FCurvePt, T), R1 = PtLerp(FCurvePt, FEndPt, T), M = PtLerp(L1, R1, T);
    SL = CreateQSpline(FStartPt, L1, M, Tol);
    SR = CreateQSpline(M, R1, FEndPt, Tol);
}

// --- Sub-segments and links --------------------------------------------------------------------

TQSegment* TQSegment::AddSplitChild(float SplitT, const TPointF& SplitPt)
{
    // A split at the very start ends the previous segment, so that one is returned; it is null at
    // the head of an open chain.
    if (SplitT == 0)
        return FPrev;
    // Without earlier splits, the whole segment already ends at 1 and no piece is needed.
    if (SplitT == 1 && !FLastSub)
        return this;
    // Repeating the last split value returns the existing piece instead of adding an empty one.
    if (FLastSub && FLastSub->FSplitVal == SplitT)
        return FLastSub;
    // Starting from the stored end of the last piece, not from a fresh evaluation, keeps the
    // pieces joined exactly.
    const TPointF start = FLastSub ? FLastSub->FEndPt : FStartPt;
    const float a = FLastSub ? FLastSub->FSplitVal : 0.0f;
    TQSegment* piece;
    if (FIsLine) {
        piece = CreateLine(start, SplitPt, 1).release();
    } else {
        const TPointF M = Eval((a + SplitT) / 2);
        const TPointF cl = PtClosestOnSeg(start, SplitPt, M);
        // Where the middle of the piece is almost on its chord, a line is stored directly. The
        // limit is compared with a squared distance.
        if (PtDistSqr(M, cl) < 2 * SnapDist2)
            piece = CreateLine(start, SplitPt, 1).release();
        else
            piece = CreateQSpline(start, GetBPointFromMidPt(start, M, SplitPt), SplitPt, 1).release();
    }
    // The split value is kept so that the next call knows where this piece ended. The piece is
    // held by raw pointer from here on, and ReleaseSubSegs(true) deletes it.
    piece->FSplitVal = SplitT;
    piece->FParentSeg = this;
    piece->FContourIndex = FContourIndex;
    piece->FFlag = FFlag;
    if (FLastSub) {
        FLastSub->FNext = piece;
        piece->FPrev = FLastSub;
    } else {
        FFirstSub = piece;
        // The outer pieces point to the parent's neighbours, but those neighbours are not changed
        // here and still point to the parent.
        piece->FPrev = FPrev;
    }
    piece->FNext = FNext;
    FLastSub = piece;
    return piece;
}

// Appends a ready-made piece with the same linking as AddSplitChild. FSplitVal and FFlag are left
// as the caller set them.
void TQSegment::AddSubSeg(TQSegment* aSeg)
{
    aSeg->FParentSeg = this;
    aSeg->FContourIndex = FContourIndex;
    if (FLastSub) {
        FLastSub->FNext = aSeg;
        aSeg->FPrev = FLastSub;
    } else {
        FFirstSub = aSeg;
        aSeg->FPrev = FPrev;
    }
    aSeg->FNext = FNext;
    FLastSub = aSeg;
}

// Drops the pieces and puts this segment back between its neighbours. With DestroySegs false the
// pieces are merely forgotten, so somebody else must own them. Without pieces nothing is touched,
// including the neighbours.
void TQSegment::ReleaseSubSegs(bool DestroySegs)
{
    if (!FFirstSub)
        return;
    if (DestroySegs) {
        TQSegment* s = FFirstSub;
        while (s) {
            // The successor is read before the delete. The walk must stop at FLastSub, because its
            // FNext is the parent's neighbour and not a piece.
            TQSegment* n = (s == FLastSub) ? nullptr : s->FNext;
            s->FPrev = s->FNext = nullptr;
            delete s;
            s = n;
        }
    }
    FFirstSub = FLastSub = nullptr;
    // The neighbours may have been redirected to the outer pieces, so their links are set back to
    // this segment.
    if (FPrev)
        FPrev->FNext = this;
    if (FNext)
        FNext->FPrev = this;
}

// Closes the gap by joining the neighbours to each other. The segment is not deleted; its owner
// still has to do that.
void TQSegment::UnLink()
{
    if (FPrev)
        FPrev->FNext = FNext;
    if (FNext)
        FNext->FPrev = FPrev;
    FPrev = FNext = nullptr;
}

// Swaps the successors of two segments. On rings A-B and C-D, relinking A and C gives the single
// ring A-D-C-B; two segments of the same ring split it in two instead. Both successors must exist
// and are read before any link is written.
void TQSegment::RelinkSegments(TQSegment* Seg1, TQSegment* Seg2)
{
    Assert(Seg1 && Seg2 && Seg1->FNext && Seg2->FNext, "curveclass", __LINE__);
    TQSegment* n1 = Seg1->FNext;
    TQSegment* n2 = Seg2->FNext;
    Seg1->FNext = n2;
    n2->FPrev = Seg1;
    Seg2->FNext = n1;
    n1->FPrev = Seg2;
}

// Checks both directions, because pieces and their neighbours can be linked one way only. Null
// arguments give false.
bool TQSegment::ValidLinks(const TQSegment* Seg1, const TQSegment* Seg2)
{
    return Seg1 && Seg2 && Seg1->FNext == Seg2 && Seg2->FPrev == Seg1;
}

// Searches forward, beginning with this segment. Returns null if an open chain ends or a full
// round finds nothing but degenerate segments.
TQSegment* TQSegment::GetNonDegen()
{
    TQSegment* s = this;
    do {
        if (!s->FIsDegen)
            return s;
        s = s->FNext;
    } while (s && s != this);
    return nullptr;
}

// Unlike GetNonDegen, this walk also gives up at a link that is not mutual, so it does not wander
// into a chain that merely points one way.
TQSegment* TQSegment::GetValidLeft()
{
    TQSegment* s = this;
    while (true) {
        if (!s->FIsDegen)
            return s;
        if (!ValidLinks(s->FPrev, s))
            return nullptr;
        s = s->FPrev;
        if (s == this)
            return nullptr;
    }
}

TQSegment* TQSegment::GetValidRight()
{
    TQSegment* s = this;
    while (true) {
        if (!s->FIsDegen)
            return s;
        if (!ValidLinks(s, s->FNext))
            return nullptr;
        s = s->FNext;
        if (s == this)
            return nullptr;
    }
}

TQSegment* TQSegment::GetFirstSegWithDifferentFlag(int32_t aFlagVal)
{
    TQSegment* s = this;
    do {
        if (s->FFlag != aFlagVal)
            return s;
        s = s->FNext;
    } while (s && s != this);
    return nullptr;
}

// --- Measures ----------------------------------------------------------------------------------

float TQSegment::SignedArea() const
{
    if (FIsLine)
        return float((double(FStartPt.X) * FEndPt.Y - double(FEndPt.X) * FStartPt.Y) / 2);
    return QuadSegArea(FStartPt, FCurvePt, FEndPt);
}

// Adds the two straight connections between the segments, making a closed loop whose area no
// longer depends on the origin.
float TQSegment::GetDoubleSegArea(const TQSegment* Seg1, const TQSegment* Seg2)
{
    return float(double(Seg1->SignedArea()) + Seg2->SignedArea() + PtSignedArea(Seg1->FEndPt, Seg2->FStartPt) +
                 PtSignedArea(Seg2->FEndPt, Seg1->FStartPt));
}

// Three-point Gauss integration of the speed from 0 to T. The factors are 1 - 0.7746, 1 and 1 +
// 0.7746, sampling at t = kT/2, where the derivative 2At + B becomes AkT + B. The weights 5, 8, 5
// add up to 18, so a constant speed v gives exactly v times T.
float TQSegment::EvalApproxLength(float T) const
{
    if (FIsLine)
        return float(std::sqrt(double(PtDistSqr(FStartPt, FEndPt))) * T);
    auto speed = [&](double k) {
        const double x = CoefBx() + double(CoefAx()) * k * T, y = CoefBy() + double(CoefAy()) * k * T;
        return std::sqrt(x * x + y * y);
    };
    return float(double(T) / 18 * (5 * speed(0.225404) + 8 * speed(1.0) + 5 * speed(1.7746)));
}

float TQSegment::GetLength() const
{
    if (FIsLine)
        return float(std::sqrt(double(PtDistSqr(FStartPt, FEndPt))));
    auto speed = [&](double k) {
        const double x = CoefBx() + double(CoefAx()) * k, y = CoefBy() + double(CoefAy()) * k;
        return std::sqrt(x * x + y * y);
    };
    // The same integration with T = 1; the leading factor is 1/18.
    return float(0.05555555555555555 * (5 * speed(0.225404) + 8 * speed(1.0) + 5 * speed(1.7746)));
}

// Signed curvature: the cross product of first and second derivative over the cubed speed. The
// terms with T cancel in the cross product, so T matters only through the speed. s is the squared
// speed, hence the power -1.5.
float TQSegment::EvalCurvature(float T) const
{
    const TPointF g = EvalGrad(T);
    const float s = float(double(g.X) * g.X + double(g.Y) * g.Y);
    // A vanishing gradient would mean division by zero, so a fixed huge value is returned.
    if (s == 0)
        return 2147483648.0f;
    return float(2.0 * (double(CoefAy()) * CoefBx() - double(CoefAx()) * CoefBy()) * PowerS(s, -1.5f));
}

// Finds where the speed is lowest, which is the vertex of the parabola: t = -(A·B) / (2 A·A).
// Returns -1 if the vertex is outside the segment or the quadratic part is practically zero, as
// for a line.
float TQSegment::GetTurningPt() const
{
    const double den = 8.0 * CoefAx() * CoefAx() + 8.0 * CoefAy() * CoefAy();
    if (std::fabs(den) <= 1e-20)
        return -1;
    const double t = SafeDivD(-(4.0 * CoefAx() * CoefBx() + 4.0 * CoefAy() * CoefBy()), den);
    return (t >= 0 && t <= 1) ? float(t) : -1.0f;
}

// Splits in proportion to the two control legs: lengths 30 and 10 give 0.75. The clamp keeps both
// parts from being empty, and a segment with all points equal gets 0.5.
float TQSegment::GetSuggestedSplitPt() const
{
    const double l1 = std::sqrt(double(PtDistSqr(FStartPt, FCurvePt)));
    const double l2 = std::sqrt(double(PtDistSqr(FCurvePt, FEndPt)));
    if (l1 + l2 == 0)
        return 0.5f;
    return float(std::clamp(l1 / (l1 + l2), 0.01, 0.99));
}

// Finds the parameter where the tangent has turned half of the total angle, which need not be the
// middle in length.
float TQSegment::GetAngularMidPt() const
{
    if (FIsLine)
        return 0.5f;
    const TPointF v1 = PtSub(FCurvePt, FStartPt), v2 = PtSub(FEndPt, FCurvePt);
    // phi is the normal of the halfway direction. The wanted t is where the gradient has no
    // component along it, a linear equation. For (0,0), (1,0), (1,1) the halfway direction is 45
    // degrees, phi is 135 degrees and t is 0.5.
    const double phi = std::atan2(double(v1.Y), double(v1.X)) + kSegPi / 2 + PtAngleBetween(v1, v2) / 2.0;
    const double dx = std::cos(phi), dy = std::sin(phi);
    const double den = dx * (double(FStartPt.X) - 2.0 * FCurvePt.X + FEndPt.X) +
                       dy * (double(FStartPt.Y) - 2.0 * FCurvePt.Y + FEndPt.Y);
    if (std::fabs(den) < 1e-20)
        return 0.5f;
    return float((dx * (double(FStartPt.X) - FCurvePt.X) + dy * (double(FStartPt.Y) - FCurvePt.Y)) / den);
}

// Finds where the segment crosses the line through cPt perpendicular to LightGR, that is, where
// the dot product of LightGR with the offset from cPt is zero. Parameters without a crossing stay
// at -1 when 0 is returned.
int32_t TQSegment::GetAngularTransitions(const TPointF& cPt, const TPointF& LightGR, float& T1, float& T2) const
{
    T1 = T2 = -1;
    auto dot = [&](double x, double y) { return double(LightGR.X) * x + double(LightGR.Y) * y; };
    if (FIsLine) {
        const double den = dot(double(FStartPt.X) - FEndPt.X, double(FStartPt.Y) - FEndPt.Y);
        if (std::fabs(den) < 1e-20)
            return 0;
        const double t = dot(double(FStartPt.X) - cPt.X, double(FStartPt.Y) - cPt.Y) / den;
        if (t >= 0 && t <= 1) {
            T1 = float(t);
            return 1;
        }
        return 0;
    }
    sfloat4 c{};
    c[0] = dot(double(CoefCx()) - cPt.X, double(CoefCy()) - cPt.Y);
    c[1] = dot(CoefBx(), CoefBy());
    c[2] = dot(CoefAx(), CoefAy());
    double r1, r2;
    if (QuadRootsInRange(c, r1, r2, 0)) {
        T1 = float(r1);
        T2 = float(r2);
        // Sorts ascending, but leaves a negative T2 in second place. The return value is 1 for a
        // curve even with two crossings, so T2 must be checked.
        if (T2 >= 0 && T1 > T2)
            std::swap(T1, T2);
        return 1;
    }
    return 0;
}

// Finds the points whose tangent passes through aPt: there the gradient is parallel to the vector
// from aPt, so their cross product is zero. The cubic terms cancel, leaving a quadratic. The
// return value counts the roots within 0 to 1, with T1 the smaller.
int32_t TQSegment::GetTangentPts(const TPointF& aPt, float& T1, float& T2) const
{
    T1 = T2 = -1;
    const double c0 =
        double(CoefBx()) * CoefCy() - double(CoefBy()) * CoefCx() + double(CoefBy()) * aPt.X - double(CoefBx()) * aPt.Y;
    const double c1 = 2.0 * (double(CoefAx()) * CoefCy() - double(CoefAy()) * CoefCx() + double(CoefAy()) * aPt.X -
                             double(CoefAx()) * aPt.Y);
    const double c2 = double(CoefAx()) * CoefBy() - double(CoefAy()) * CoefBx();
    double roots[2];
    const int n = SolveQuadratic(c0, c1, c2, roots);
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        if (roots[i] < 0 || roots[i] > 1)
            continue;
        if (kept == 0)
            T1 = float(roots[i]);
        else {
            T2 = float(roots[i]);
            if (T1 > T2)
                std::swap(T1, T2);
        }
        ++kept;
    }
    return kept;
}

// The turn at the joint with the next segment; 0 can mean either a straight continuation or the
// end of an open chain.
float TQSegment::GetVertexAngle() const
{
    if (!FNext)
        return 0;
    return PtAngleBetween(GetEntryGradient(), FNext->GetExitGradient());
}

// --- Queries -------------------------------------------------------------------------------------

std::array<double, 5> TQSegment::SquaredDistQuartic(const TPointF& aPt) const
{
    const double ax = CoefAx(), bx = CoefBx(), ay = CoefAy(), by = CoefBy();
    const double Dx = double(CoefCx()) - aPt.X, Dy = double(CoefCy()) - aPt.Y;
    return {Dx * Dx + Dy * Dy, 2 * (bx * Dx + by * Dy), 2 * (ax * Dx + ay * Dy) + bx * bx + by * by,
            2 * (ax * bx + ay * by), ax * ax + ay * ay};
}

// c[0] + c[1] t + ... + c[4] t^4.
static double QuarticAt(const std::array<double, 5>& c, double t)
{
    return (((c[4] * t + c[3]) * t + c[2]) * t + c[1]) * t + c[0];
}

// From the squared-distance quartic c: the end (0 or 1) nearer than best, best lowered to its
// squared distance; -1 where neither end is.
static float NearerEndT(const std::array<double, 5>& c, double& best)
{
    float result = -1;
    // t = 0 needs no evaluation, as c[0] is the value there. The strict comparisons let the start
    // win a tie with the end.
    if (c[0] < best) {
        best = c[0];
        result = 0;
    }
    if (QuarticAt(c, 1) < best) {
        best = QuarticAt(c, 1);
        result = 1;
    }
    return result;
}

// The nearest point is either an end or a place where the derivative of the squared distance is
// zero, so these are the candidates. Returns -1 if none is strictly closer than the squared limit
// MinDist2.
float TQSegment::CurveClosestTValue(const TPointF& aPt, float MinDist2) const
{
    const std::array<double, 5> c = SquaredDistQuartic(aPt);
    const double c1 = c[1], c2 = c[2], c3 = c[3], c4 = c[4];
    auto q = [&c](double t) { return QuarticAt(c, t); };
    double best = MinDist2;
    float result = NearerEndT(c, best);
    // Coefficients of the derivative of the quartic, a cubic in t.
    sfloat4 d{c1, 2 * c2, 3 * c3, 4 * c4, 0, 0, 0};
    sfloat4 roots{};
    int n;
    try {
        n = CubicRootsInUnitRange(d, roots);
    } catch (...) {
        n = CubicRootsInUnitRange(d, roots);
    }
    for (int i = 0; i < n; ++i) {
        const double v = q(roots[i]);
        if (v < best) {
            best = v;
            result = float(roots[i]);
        }
    }
    return result;
}

// Tries one refined guess before the full search. An accepted guess is closer than both ends and
// MinDist2, but it can be a local minimum, so use this where speed matters more than the overall
// nearest point.
float TQSegment::GetClosestTValueFast(const TPointF& aPt, float MinDist2) const
{
    if (FIsLine)
        return GetClosestTValue(aPt, MinDist2);
    const std::array<double, 5> c = SquaredDistQuartic(aPt);
    const double c1 = c[1], c2 = c[2], c3 = c[3], c4 = c[4];
    auto q = [&c](double t) { return QuarticAt(c, t); };
    double best = MinDist2;
    const float result = NearerEndT(c, best);
    // First guess: where the curve crosses the 45-degree line through aPt, polished on the derivative.
    double roots[2];
    // Solves x(t) - y(t) = aPt.X - aPt.Y. Of the crossings strictly inside the segment, the closer
    // one becomes the starting value.
    const int n = SolveQuadratic(double(CoefCx()) - CoefCy() - aPt.X + aPt.Y, double(CoefBx()) - CoefBy(),
                                 double(CoefAx()) - CoefAy(), roots);
    double guess = -1, gq = 0;
    for (int i = 0; i < n; ++i)
        if (roots[i] > 0 && roots[i] < 1 && (guess < 0 || q(roots[i]) < gq)) {
            guess = roots[i];
            gq = q(guess);
        }
    if (guess >= 0) {
        const sfloat4 d{c1, 2 * c2, 3 * c3, 4 * c4, 0, 0, 0};
        // The second derivative of the quartic, which is the slope the root polishing needs.
        const sfloat4 dd{2 * c2, 6 * c3, 12 * c4, 0, 0, 0, 0};
        const double t = std::clamp(PolishCubicRoot(d, dd, guess, 1.0), 0.0, 1.0);
        if (q(t) < best)
            return float(t);
    }
    const float full = GetClosestTValue(aPt, MinDist2);
    return full >= 0 ? full : result;
}

// Evaluates an implicit equation: zero on the curve, with opposite signs on its two sides. The
// value is not a distance, and its scale varies with the segment. For a line, or an almost zero
// quadratic part, it is the offset from the chord times the chord length.
double TQSegment::GetFieldValue(const TPointF& aPt) const
{
    if (FIsLine || std::max(std::fabs(CoefAx()), std::fabs(CoefAy())) < 1e-10) {
        const TPointF n = PtPerp(PtSub(FEndPt, FStartPt));
        return double(n.X) * (double(FStartPt.X) - aPt.X) + double(n.Y) * (double(FStartPt.Y) - aPt.Y);
    }
    // The axis with the larger quadratic coefficient is used for solving, since the code divides
    // by it.
    const bool mx = std::fabs(CoefAx()) >= std::fabs(CoefAy());
    const double Am = mx ? CoefAx() : CoefAy(), Bm = mx ? CoefBx() : CoefBy(), Cm = mx ? CoefCx() : CoefCy(),
                 Pm = mx ? aPt.X : aPt.Y;
    const double Ao = mx ? CoefAy() : CoefAx(), Bo = mx ? CoefBy() : CoefBx(), Co = mx ? CoefCy() : CoefCx(),
                 Po = mx ? aPt.Y : aPt.X;
    // Along the main axis, the curve reaches the point's coordinate at t0 ± sqrt(delta). Inserting
    // both into the other axis and multiplying the two differences gives v² - u²·delta, with no
    // square root, so a negative delta works too. For x = t, y = t² this is x² - y: -0.25 at (0.5,
    // 0.5) and 1 at (1, 0).
    const double t0 = SafeDivS3(float(-Bm), float(2 * Am));
    const double delta = SafeDivS3(float(Bm * Bm - 4 * Am * (Cm - Pm)), float(4 * Am * Am));
    const double v = Po - Co - Ao * t0 * t0 - Ao * delta - Bo * t0;
    const double u = 2 * Ao * t0 + Bo;
    return v * v - u * u * delta;
}

// Tests whether the point lies between the curve and its chord; a line encloses nothing. The cheap
// box test comes first. The triangle test is needed because the parabola continues beyond both
// ends, and the negative field value then selects its inner side.
bool TQSegment::PtInSegment(const TPointF& pt) const
{
    if (FIsLine)
        return false;
    if (!PtInBoundsTol(pt, FBounds, 0))
        return false;
    if (!PtInTriangle(FStartPt, FCurvePt, FEndPt, pt))
        return false;
    return GetFieldValue(pt) < 0;
}

// The near test filters out distant points before the costlier search. -1 means that the point is
// not within snapping distance.
float TQSegment::CurveNearPtParam(const TPointF& aPt) const
{
    return IsNearPt(aPt, SnapDist) ? GetClosestTValue(aPt, SnapDist2) : -1.0f;
}

// For a curve this is an approximate band test built on GetFieldValue, not an exact distance.
bool TQSegment::IsNearPt(const TPointF& aPt, float MinDist) const
{
    if (FIsLine) {
        const float t = std::clamp(PtProjectParam(FStartPt, FEndPt, aPt), 0.0f, 1.0f);
        return PtDistSqr(aPt, PtLerp(FStartPt, FEndPt, t)) < MinDist * MinDist;
    }
    const TPointF g0 = PtSetLength(GetExitGradient(), MinDist), g1 = PtSetLength(GetEntryGradient(), MinDist);
    // The field has no length unit, so it is calibrated: its value is taken MinDist sideways from
    // each end, and the larger one becomes the tolerance.
    const double a = std::fabs(GetFieldValue(PtAdd(FStartPt, PtPerp(g0))));
    const double b = std::fabs(GetFieldValue(PtAdd(FEndPt, PtPerp(g1))));
    const double ftol = std::max(a, b);
    int code = 0;
    // Gate lines across the curve, set MinDist before the start and MinDist past the end, so the
    // band also covers the ends. Bit 1 means past the start gate, bit 2 past the end gate.
    const TPointF s0 = PtSub(FStartPt, g0), e1 = PtAdd(FEndPt, g1);
    if (PtSideOfLine(s0, PtAdd(s0, PtPerp(g0)), aPt) < 0)
        code |= 1;
    if (PtSideOfLine(e1, PtAdd(e1, PtPerp(g1)), aPt) < 0)
        code |= 2;
    const float e = GetTurningPt();
    bool inRange;
    // The gates are endless lines, and a strongly bent curve can cross one again with its other
    // half. The vertex therefore divides the curve: points beyond it (bit 4) are checked against
    // the end gate alone, points before it against the start gate alone.
    if (e >= 0) {
        const TPointF pe = Eval(e);
        if (PtSideOfLine(pe, PtAdd(pe, PtPerp(EvalGrad(e))), aPt) < 0)
            code |= 4;
        inRange = ((code & 4) && !(code & 2)) || (!(code & 4) && (code & 1));
    } else {
        // Without a vertex inside the segment, the point must be past the start gate and not past
        // the end gate.
        inRange = code == 1;
    }
    return inRange && std::fabs(GetFieldValue(aPt)) <= ftol;
}

QString TQSegment::GetStatus() const
{
    // Nine significant digits are enough to restore a float exactly.
    auto f = [](float v) { return QString::number(double(v), 'g', 9); };
    QStringList parts;
    // The parts are joined by tabs. FJ0 and FJ1 are printed as integers, so a value stored through
    // SetJT0 or SetJT1 appears as its bit pattern. The "WC: " label shares a column with its
    // value, since + binds tighter than <<.
    parts << "Index: " << QString::number(FIndexNo) << "Flag: " << QString::number(FFlag)
          << "J01: " << QString::number(FJ0) << QString::number(FJ1) << "WC: " + QString::number(FWindingCount)
          << QString::number(FWindingDelta) << "Cnt: " << QString::number(FContourIndex)
          << "Overlap:" << QString::number(FOverlapCount) << "StartPt:" << f(FStartPt.X) << f(FStartPt.Y)
          << "CurvePt:" << f(FCurvePt.X) << f(FCurvePt.Y) << "EndPt:" << f(FEndPt.X) << f(FEndPt.Y)
          << "Coeffs:" << f(CoefAx()) << f(CoefBx()) << f(CoefCx()) << f(CoefAy()) << f(CoefBy()) << f(CoefCy())
          << "IsLine: " << QString::number(int(FIsLine)) << "IsDeg: " << QString::number(int(FIsDegen))
          << "Bounds: " << f(FBounds.Min.X) << f(FBounds.Min.Y) << f(FBounds.Max.X) << f(FBounds.Max.Y);
    return parts.join('\t');
}

} // namespace curveclass
