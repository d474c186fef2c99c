// Plain-quadratic segment: offset copies, offset runs with error control, arcs and corner pieces.
#include "weld/qseg/curveclass.h"
#include "curves/BezUtils.h"
#include "foundation/base/FloatMath.h"
#include "foundation/geometry/PtMath.h"
#include <cmath>

namespace curveclass {

namespace {
constexpr double kOffsetPi = 3.14159265358979323846;
using ptmath::P32;
using ptmath::Mid;
// A negative len steps back against dir; the corner builders use that to step back from Pt2 along
// Gr2.
inline TPointF Along(const TPointF& p, const TPointF& dir, float len)
{
    const TPointF v = PtSetLength(dir, len);
    return P32(double(p.X) + v.X, double(p.Y) + v.Y);
}
// The pieces as a run, in the order given (a braced list is evaluated left to right, so the
// pieces' serial numbers follow it).
template <size_t N>
TOwnedSegs Run(TSegPtr (&&pieces)[N])
{
    // The pieces are moved out one by one because a std::initializer_list has const elements,
    // which a unique owner cannot be moved from.
    TOwnedSegs L;
    for (TSegPtr& p : pieces)
        L.push_back(std::move(p));
    return L;
}
} // namespace

// Gives one segment for one segment. A line's shift is exact; a curve's is an approximation that
// BuildOffsetSegList measures and splits where needed. The ends move along the normals of the
// control legs, which are the end tangents of a quadratic, so the end directions are kept.
// PtMiterPt takes the offset with the opposite sign to PtOffsetNormal.
TSegPtr TQSegment::OffsetCopy(float Offset, float Tol) const
{
    if (FIsLine) {
        const TPointF d = PtSub(FEndPt, FStartPt);
        return CreateLine(PtOffsetNormal(FStartPt, d, Offset), PtOffsetNormal(FEndPt, d, Offset), Tol);
    }
    const TPointF s = PtOffsetNormal(FStartPt, PtSub(FCurvePt, FStartPt), Offset);
    const TPointF e = PtOffsetNormal(FEndPt, PtSub(FEndPt, FCurvePt), Offset);
    const TPointF m = PtMiterPt(FStartPt, FCurvePt, FEndPt, -Offset);
    return CreateQSpline(s, m, e, Tol);
}

// Finds where the curve bends tighter than the offset, so that its offset would run backwards.
// With derivative 2At + B, the limits are where the squared speed equals k to the power 2/3. For A
// = (0, -200), B = (100, 200) and Offset 200, k is 8,000,000, the power is 40,000 and the roots
// are about 0.067 and 0.933. Use t0 and t1 only after a true result.
bool TQSegment::GetOffsetCuspRange(float Offset, float& t0, float& t1) const
{
    if (FIsLine)
        return false;
    const float k = float(2.0 * (double(CoefAx()) * CoefBy() - double(CoefAy()) * CoefBx()) * Offset);
    // A negative k means the offset lies on the outer side of the bend, where no cusp can form.
    if (k < 0)
        return false;
    const float b = PowerS(k, 0.6666667f);
    double roots[2];
    const double B2 = double(CoefBx()) * CoefBx() + double(CoefBy()) * CoefBy(),
                 AB = double(CoefAx()) * CoefBx() + double(CoefAy()) * CoefBy(),
                 A2 = double(CoefAx()) * CoefAx() + double(CoefAy()) * CoefAy();
    if (SolveQuadratic(B2 - b, 4 * AB, 4 * A2, roots) != 2)
        return false;
    t0 = float(std::min(roots[0], roots[1]));
    t1 = float(std::max(roots[0], roots[1]));
    // The range may reach past 0 or 1, so the caller clamps it; one wholly outside the segment
    // does not count.
    return t1 > 0 && t0 < 1;
}

// Tests three points of the true offset by a ray from each towards its curve point, meeting
// OffPiece. MaxErr2 is a squared distance. A ray without a hit does not fail the test.
bool TQSegment::IsOffsetWithinError(const TQSegment* OffPiece, float Offset, float MaxErr2) const
{
    for (float t : {0.5f, 0.25f, 0.75f}) {
        const TPointF Q = EvalOffset(t, Offset), P = Eval(t);
        TPointF hit;
        double d2;
        if (OffPiece->IntersectRayOnce(Q, P, hit, d2) >= 0 && d2 > MaxErr2)
            return false;
    }
    return true;
}

// Takes ownership of both pieces: OffPiece ends up in List or is replaced by the offsets of
// Piece's halves. The left half goes first, which keeps List in curve order.
void TQSegment::AddRefinedOffset(TOwnedSegs& List, TSegPtr Piece, TSegPtr OffPiece, float Offset, float MaxErr2,
                                 float Tol, int32_t Depth)
{
    // 2^16 pieces of one segment is far beyond what any error needs; where float precision stops
    // the halves from getting any better the offset is taken as it is rather than split forever.
    constexpr int32_t kMaxRefineDepth = 16;
    if (Piece->FIsDegen)
        return;
    if (Depth >= kMaxRefineDepth || Piece->IsOffsetWithinError(OffPiece.get(), Offset, MaxErr2)) {
        List.push_back(std::move(OffPiece));
        return;
    }
    TSegPtr L, R;
    Piece->SplitinTwo(Piece->GetSuggestedSplitPt(), L, R, Tol);
    TSegPtr OL = L->OffsetCopy(Offset, Tol);
    TSegPtr OR = R->OffsetCopy(Offset, Tol);
    // Freed before going deeper, so that a long descent does not hold the curves of the levels
    // above.
    Piece.reset();
    OffPiece.reset();
    AddRefinedOffset(List, std::move(L), std::move(OL), Offset, MaxErr2, Tol, Depth + 1);
    AddRefinedOffset(List, std::move(R), std::move(OR), Offset, MaxErr2, Tol, Depth + 1);
}

TOwnedSegs TQSegment::BuildOffsetSegList(float Offset, float MaxErr, float Tol) const
{
    TOwnedSegs L;
    if (FIsLine) {
        L.push_back(OffsetCopy(Offset, 1));
        return L;
    }
    const float e2 = MaxErr * MaxErr;
    auto refine = [&](TSegPtr piece) {
        TSegPtr off = piece->OffsetCopy(Offset, Tol);
        AddRefinedOffset(L, std::move(piece), std::move(off), Offset, e2, Tol);
    };
    float t0, t1;
    // Inside the cusp range a straight bridge replaces the offset, and what remains of the curve
    // on either side is refined as usual. With t0 = -0.1 and t1 = 0.6 there is no first piece: the
    // bridge runs from 0 to 0.6 and the curve from 0.6 to 1 follows.
    if (GetOffsetCuspRange(Offset, t0, t1)) {
        if (t0 > 0)
            refine(SplitSeg(0, t0, Tol));
        TSegPtr bridge =
            CreateLine(EvalOffset(std::max(t0, 0.0f), Offset), EvalOffset(std::min(t1, 1.0f), Offset), Tol);
        // SetNonIntersectingContoursWindingCount takes a ring made up wholly of segments with this
        // mark as invalid.
        bridge->FFlag = -1;
        L.push_back(std::move(bridge));
        if (t1 < 1)
            refine(SplitSeg(t1, 1, Tol));
        return L;
    }
    // At a turn of 2.2 radians (about 126 degrees) a mitred control point lies 1 / cos(1.1), about
    // 2.2 offsets, out, and it runs off to infinity towards a half turn. Splitting first keeps the
    // turns smaller.
    if (std::fabs(PtAngleBetween(PtSub(FCurvePt, FStartPt), PtSub(FEndPt, FCurvePt))) > 2.2f) {
        const float s = GetSuggestedSplitPt();
        refine(SplitSeg(0, s, Tol));
        refine(SplitSeg(s, 1, Tol));
        return L;
    }
    // refine consumes its argument, so it gets a copy of this segment.
    refine(Copy(1));
    return L;
}

TOwnedSegs TQSegment::ApproximateArc(const TPointF& Pt0, float Alpha, float Theta, float Offset, float MaxErr,
                                     float Tol)
{
    TOwnedSegs L;
    if (std::fabs(Alpha) < 1e-10)
        return L;
    // Starting with two pieces above a quarter turn keeps the cosine below well away from zero for
    // turns up to a half. Pieces are added until the estimated error is under MaxErr, or there are
    // 32. For Offset 100 and a quarter turn, one piece gives about 6.7 and two give about 0.32, so
    // a MaxErr of 1 takes two.
    int n = std::fabs(Alpha) > 1.5707963267948966 ? 2 : 1;
    while (n < 32) {
        const double phi = double(Alpha) / n;
        const double err = std::fabs(2.0 * Offset / std::cos(phi / 2) * std::pow(phi / 4, 4));
        if (err < std::fabs(MaxErr))
            break;
        ++n;
    }
    // k puts the control point where the tangents at the piece's ends meet: about 1.414 radii out
    // for a quarter turn.
    const double phi = double(Alpha) / n, k = 1.0 / std::cos(phi / 2);
    TPointF start = P32(Pt0.X + Offset * std::cos(double(Theta)), Pt0.Y + Offset * std::sin(double(Theta)));
    for (int i = 0; i < n; ++i) {
        const double e = double(Theta) + i * phi;
        // Starting from the stored end of the last piece leaves no rounding gap between
        // neighbours.
        if (i > 0)
            start = L.back()->FEndPt;
        const TPointF mid = P32(Pt0.X + Offset * k * std::cos(e + phi / 2), Pt0.Y + Offset * k * std::sin(e + phi / 2));
        const TPointF end = P32(Pt0.X + Offset * std::cos(e + phi), Pt0.Y + Offset * std::sin(e + phi));
        L.push_back(CreateQSpline(start, mid, end, Tol));
    }
    return L;
}

TOwnedSegs TQSegment::BuildRoundCorner(const TPointF& Pt0, float Alpha, float Theta, float Offset, float MaxErr,
                                       float Tol)
{
    return ApproximateArc(Pt0, Alpha, Theta, Offset, MaxErr, Tol);
}

TOwnedSegs TQSegment::BuildBluntCorner(const TPointF& Pt1, const TPointF& Pt2, const TPointF& Gr1, const TPointF& Gr2,
                                       float Alpha, float, float Offset, float, float Tol)
{
    const float b = GetBluntCornerOffshoot(Alpha, Offset);
    const TPointF A = Along(Pt1, Gr1, b), B = Along(Pt2, Gr2, -b);
    return Run({CreateLine(Pt1, A, Tol), CreateLine(A, B, Tol), CreateLine(B, Pt2, Tol)});
}

// Runs both edges on to C and D and joins them. Below the miter limit C and D fall together and
// are merged into one tip; beyond it the line from C to D cuts the tip off flat.
TOwnedSegs TQSegment::BuildSharpCorner(const TPointF& Pt1, const TPointF& Pt2, const TPointF& Gr1, const TPointF& Gr2,
                                       float Alpha, float, float Offset, float MaxErr, float kradius, float Tol)
{
    const float o = GetSharpCornerOffshoot(Alpha, Offset, kradius);
    const TPointF C = Along(Pt1, Gr1, o), D = Along(Pt2, Gr2, -o);
    if (PtDistSqr(C, D) < MaxErr * MaxErr) {
        const TPointF M = Mid(C, D);
        return Run({CreateLine(Pt1, M, Tol), CreateLine(M, Pt2, Tol)});
    }
    return Run({CreateLine(Pt1, C, Tol), CreateLine(C, D, Tol), CreateLine(D, Pt2, Tol)});
}

TOwnedSegs TQSegment::BuildQuadrCorner(const TPointF& Pt1, const TPointF& Pt2, const TPointF& Gr1, const TPointF& Gr2,
                                       float Alpha, float, float Offset, float MaxErr, float kradius, float Tol)
{
    const float b = GetBluntCornerOffshoot(Alpha, Offset);
    const TPointF A = Along(Pt1, Gr1, b), B = Along(Pt2, Gr2, -b);
    // A quadratic peaks halfway between its chord and its control point. The chord from A to B
    // lies at the offset radius, so a control point 2 * kradius beyond it puts the peak kradius
    // beyond.
    float o = GetSharpCornerOffshoot(Alpha, Offset, 2 * kradius);
    TPointF C = Along(Pt1, Gr1, o), D = Along(Pt2, Gr2, -o);
    if (PtDistSqr(C, D) < MaxErr * MaxErr)
        return Run({CreateLine(Pt1, A, Tol), CreateQSpline(A, Mid(C, D), B, Tol), CreateLine(B, Pt2, Tol)});
    o = GetSharpCornerOffshoot(Alpha, Offset, kradius);
    C = Along(Pt1, Gr1, o);
    D = Along(Pt2, Gr2, -o);
    // M lies on the straight line from C to D, so the two curves meet there without a kink.
    const TPointF M = Mid(C, D);
    return Run(
        {CreateLine(Pt1, A, Tol), CreateQSpline(A, C, M, Tol), CreateQSpline(M, D, B, Tol), CreateLine(B, Pt2, Tol)});
}

TOwnedSegs TQSegment::BuildQuadrCorner1(const TPointF& Pt1, const TPointF& Pt2, const TPointF& Gr1, const TPointF& Gr2,
                                        float Alpha, float, float Offset, float MaxErr, float K1, float K2, float Tol)
{
    const float e2 = MaxErr * MaxErr;
    float o = GetSharpCornerOffshoot(Alpha, Offset, K1);
    const TPointF C = Along(Pt1, Gr1, o), D = Along(Pt2, Gr2, -o);
    if (PtDistSqr(C, D) < e2) {
        const TPointF M = Mid(C, D);
        return Run({CreateLine(Pt1, M, Tol), CreateLine(M, Pt2, Tol)});
    }
    // The same halfway rule with the chord at K1: the control point goes to 2 * K2 - K1 so that
    // the peak reaches K2. For K1 = 1 and K2 = 2 it is 3.
    o = GetSharpCornerOffshoot(Alpha, Offset, K1 + (K2 - K1) * 2);
    const TPointF C2 = Along(Pt1, Gr1, o), D2 = Along(Pt2, Gr2, -o);
    if (PtDistSqr(C2, D2) < e2)
        return Run({CreateLine(Pt1, C, Tol), CreateQSpline(C, Mid(C2, D2), D, Tol), CreateLine(D, Pt2, Tol)});
    o = GetSharpCornerOffshoot(Alpha, Offset, K2);
    const TPointF C3 = Along(Pt1, Gr1, o), D3 = Along(Pt2, Gr2, -o);
    const TPointF M = Mid(C3, D3);
    return Run(
        {CreateLine(Pt1, C, Tol), CreateQSpline(C, C3, M, Tol), CreateQSpline(M, D3, D, Tol), CreateLine(D, Pt2, Tol)});
}

TOwnedSegs TQSegment::BuildGenericCorner(const TQSegment* Seg1, const TQSegment* Seg2, float Offset)
{
    const TPointF Gr1 = Seg1->GetEntryGradient(), Gr2 = Seg2->GetExitGradient();
    const float Alpha = PtAngleBetween(Gr1, Gr2);
    if (PtDistSqr(Seg1->FEndPt, Seg2->FStartPt) < SnapDist2)
        return {};
    // With equal signs the offset edges have opened a gap on the outer side, which gets a sharp
    // corner; otherwise a plain line joins the ends.
    if (double(Alpha) * Offset >= 0)
        return BuildSharpCorner(Seg1->FEndPt, Seg2->FStartPt, Gr1, Gr2, Alpha,
                                float(std::atan2(-double(Gr1.X), double(Gr1.Y))), Offset, Offset * 0.01f, 3.0f, 1.0f);
    return Run({CreateLine(Seg1->FEndPt, Seg2->FStartPt, 1)});
}

float TQSegment::GetBluntCornerOffshoot(float Alpha, float Offset)
{
    const double h = double(Alpha) / 2, c = std::cos(h);
    if (std::fabs(c) < 0.001)
        return float((h < 0 ? -1 : (h > 0 ? 1 : 0)) * std::fabs(double(Offset)));
    if (std::fabs(c) > 0.999)
        return 0;
    // The tangent of a quarter of the turn makes the line across touch the offset circle: a right
    // angle with Offset 100 gives about 41.4.
    return float(std::fabs(double(Offset)) * std::tan(std::fabs(h / 2)));
}

float TQSegment::GetSharpCornerOffshoot(float Alpha, float Offset, float KRadius)
{
    if (std::fabs(Alpha) < 1e-10)
        return 0;
    const double h = double(Alpha) / 2, c = std::cos(h);
    // The full miter tip would lie more than KRadius offsets beyond the circle, so the edges stop
    // where they reach that distance along the bisector. With Offset 100, KRadius 3 and a 170
    // degree turn this gives about 393 instead of 1143.
    if (1 - (double(KRadius) + 1) * c > 0)
        return float(Offset * (KRadius + 1 - c) / std::cos(kOffsetPi / 2 - h));
    return float(std::fabs(double(Offset)) * std::tan(std::fabs(h)));
}

// Finds a control point for the curve once its end has moved to aNewPt3. It stays on the line
// through aPt1 and aPt2, which keeps the start tangent, and is placed so that the new curve at
// beta comes as near as possible to the old midpoint.
TPointF TQSegment::GetAdjustedCurvePt(const TPointF& aPt1, const TPointF& aPt2, const TPointF& aPt3,
                                      const TPointF& aNewPt3)
{
    const TPointF mid = P32(0.25 * aPt1.X + 0.5 * aPt2.X + 0.25 * aPt3.X, 0.25 * aPt1.Y + 0.5 * aPt2.Y + 0.25 * aPt3.Y);
    const double L = QuadBzrLength(aPt1, mid, aPt3);
    const double w = std::sqrt(double(PtDistSqr(aPt3, aNewPt3)));
    if (L + w <= 1e-20)
        return aPt2;
    // beta is the old midpoint's share of the lengthened curve: L = 30 and w = 10 give 0.375. An
    // unmoved end gives 0.5, and s then comes out as 1, which is aPt2 again.
    const double beta = L / (2 * (L + w)), ob = 1 - beta;
    const double dx = double(aPt2.X) - aPt1.X, dy = double(aPt2.Y) - aPt1.Y, d2 = dx * dx + dy * dy;
    // A control point on the start gives no direction to move along, and s would divide by zero.
    if (std::fabs(8 * beta * beta * ob * ob * d2) < 1e-10)
        return aPt2;
    const double Kx = ob * ob * aPt1.X + 2 * beta * ob * aPt1.X + beta * beta * aNewPt3.X;
    const double Ky = ob * ob * aPt1.Y + 2 * beta * ob * aPt1.Y + beta * beta * aNewPt3.Y;
    const double s = ((mid.X - Kx) * dx + (mid.Y - Ky) * dy) / (2 * beta * ob * d2);
    return P32(aPt1.X + s * dx, aPt1.Y + s * dy);
}

} // namespace curveclass
