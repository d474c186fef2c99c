/*
 * Shapes lines and weighted quadratic pieces and links them into chains. Creation, snapping,
 * splitting and the mapping to and from the integer grid go through MakeLine or MakeCurve, which
 * store the points, turn nearly straight curves into lines and refresh the box and the degenerate
 * flag. Tol is in the units of the points: 1 on the grid, the size of one grid step after
 * UnFlatten. Chains run through raw FNext and FPrev pointers, open or closed, and do not own their
 * segments. Split children sit between the parent's neighbours until they replace the parent or
 * ReleaseSubSegs restores it.
 */
#include "weld/qrseg/QRSegClass.h"
#include "curves/QRUtils.h"
#include "foundation/base/FloatMath.h"
#include "foundation/geometry/PtMath.h"
#include "platform/Exceptions.h"
#include <cmath>

namespace qrseg {

namespace {
const char* const Unit = "QRSegClass";

using ptmath::Mid;
using ptmath::f32::Sub;
// Tests each axis separately, so the accepted area is a square around b, edge included. With tol 0
// the points must be equal.
bool AgreeTol(const TPointF& a, const TPointF& b, double tol)
{
    return std::fabs(double(a.X) - b.X) <= tol && std::fabs(double(a.Y) - b.Y) <= tol;
}
// A float holds whole numbers exactly up to 2^24, so rounded grid coordinates carry no error. In
// the default rounding mode a half goes to the even neighbour: 2.5 gives 2.
float RoundGrid(double v) { return float(std::nearbyint(v)); }
} // namespace

TSegRun::~TSegRun()
{
    for (TQRSegment* s : Items)
        delete s;
}

TSegPtrs TSegRun::Release()
{
    TSegPtrs r;
    // After the swap the destructor finds nothing to delete, so freeing the segments falls to the
    // caller.
    r.swap(Items);
    return r;
}

TQRSegment::TQRSegment() = default;

std::unique_ptr<TQRSegment> TQRSegment::CreateLine(const TPointF& aPt1, const TPointF& aPt2, float Tol)
{
    auto s = std::make_unique<TQRSegment>();
    s->MakeLine(aPt1, aPt2, Tol);
    return s;
}

std::unique_ptr<TQRSegment> TQRSegment::CreateQSpline(const TPointF& aPt1, const TPointF& aPt2, const TPointF& aPt3,
                                                      float Tol, float aW)
{
    auto s = std::make_unique<TQRSegment>();
    s->MakeCurve(aPt1, aPt2, aPt3, Tol, aW);
    return s;
}

void TQRSegment::MakeLine(const TPointF& aPt1, const TPointF& aPt2, float Tol)
{
    FIsLine = true;
    FValid = false;
    FAngle = 0;
    FStartPt = aPt1;
    FEndPt = aPt2;
    // A line's control point is a mere filler at the midpoint; code that needs a direction must
    // test FIsLine first.
    FCurvePt = Mid(aPt1, aPt2);
    FWeight = 0;
    Validate();
    // Both sides of the box must be strictly below Tol. With Tol 1 on the grid only a line whose
    // ends coincide is degenerate, and with Tol 0 not even that one is.
    FIsDegen = Tol > BoundsWidth(FBounds) && Tol > BoundsHeight(FBounds);
}

// Stores the curve, then looks for reasons to treat it as a line: zero weight, a control point at
// one of the ends, or too little bulge. Tol picks the bulge test: 1 means grid units, other
// nonzero values mean world units, and 0 skips it.
void TQRSegment::MakeCurve(const TPointF& A, const TPointF& B, const TPointF& C, float Tol, float W)
{
    FIsLine = false;
    FValid = false;
    FAngle = 0;
    FStartPt = A;
    FCurvePt = B;
    FEndPt = C;
    FWeight = W;
    bool line = W == 0;
    if (!line) {
        // With Tol 1 a control point 8 units from an end in x and 3 in y counts as lying on it,
        // since both stay within 10. Such a curve has no dependable tangent at that end.
        const double agree = Tol == 0 ? 0.0 : 10.0 * Tol;
        line = AgreeTol(B, A, agree) || AgreeTol(B, C, agree);
    }
    if (!line && Tol == 1) {
        line = PtNearLine(A, C, B, SnapDist);
    } else if (!line && Tol != 0) {
        TPointF M;
        // M is the curve's point at T = 0.5, (A + 2W B + C) / (2W + 2). With y values 0, 100, 0 it
        // is 50 for weight 1 and 75 for weight 3.
        if (W == 1) {
            M = {float(A.X / 4.0 + B.X / 2.0 + C.X / 4.0), float(A.Y / 4.0 + B.Y / 2.0 + C.Y / 4.0)};
        } else {
            const double k = 2.0 * W + 2.0;
            M = {float((A.X + 2.0 * W * B.X + C.X) / k), float((A.Y + 2.0 * W * B.Y + C.Y) / k)};
        }
        // The cosine limit is an angle of about 0.4 degrees between the chord and the direction to
        // M, so this test scales with the size of the curve, while the second one is a fixed
        // distance in Tol units.
        line = VecsAlignedCos(Sub(C, A), Sub(M, A), 0.999975f) || PtNearLine(A, C, B, 10 * Tol);
    }
    // The change is one way: MakeLine replaces the control point with the midpoint and sets the
    // weight to 0.
    if (line) {
        MakeLine(A, C, Tol);
        return;
    }
    Validate();
    FIsDegen = Tol != 0 && Tol > BoundsWidth(FBounds) && Tol > BoundsHeight(FBounds);
}

void TQRSegment::UpdateWeight(float NewWeight)
{
    if (NewWeight != FWeight) {
        FWeight = NewWeight;
        FValid = false;
        FAngle = 0;
    }
}

void TQRSegment::ShrinkToDegenPt(const TPointF& aPt) { MakeLine(aPt, aPt, 1); }

void TQRSegment::Validate()
{
    // FBounds is rebuilt only while FValid is false. Bounds and BoundsIntersect read the box as it
    // stands, so call this after the point setters.
    if (FValid)
        return;
    TBounds2D b{FStartPt, FStartPt};
    // The control point goes into the box in place of the curve's true extremes, so the box can be
    // larger than the curve.
    if (!FIsLine)
        b = BoundsAddPt(b, FCurvePt);
    FBounds = BoundsAddPt(b, FEndPt);
    FValid = true;
}

TQRSegment::TField TQRSegment::Field() const
{
    TField f;
    if (FIsLine) {
        f.d = double(FEndPt.X) - FStartPt.X;
        f.e = double(FEndPt.Y) - FStartPt.Y;
    } else {
        QRFieldCoeffs(FStartPt, FCurvePt, FEndPt, FWeight, f.a, f.b, f.c, f.d, f.e);
    }
    return f;
}

// Offsets are taken from the start point, as in Field, so f must come from this segment with its
// present points. At the start point the result is 0.
double TQRSegment::FieldAt(const TField& f, const TPointF& P) const
{
    const double dx = double(P.X) - FStartPt.X, dy = double(P.Y) - FStartPt.Y;
    return dx * (f.a * dx + f.b * dy + f.d) + dy * (f.c * dy + f.e);
}

// The float shares its storage with the integer FJ0: setting one overwrites the other, and the
// reader must know which was stored last. FJ1 works the same way.
float TQRSegment::JT0() const { return IntAsSingle(FJ0); }
float TQRSegment::JT1() const { return IntAsSingle(FJ1); }
void TQRSegment::SetJT0(float v) { FJ0 = SingleAsInt(v); }
void TQRSegment::SetJT1(float v) { FJ1 = SingleAsInt(v); }

TPointF TQRSegment::Eval(float T) const
{
    if (FIsLine)
        return {float(FStartPt.X + double(T) * (double(FEndPt.X) - FStartPt.X)),
                float(FStartPt.Y + double(T) * (double(FEndPt.Y) - FStartPt.Y))};
    return QREval(FStartPt, FCurvePt, FEndPt, T, FWeight);
}

TPointF TQRSegment::EvalGrad(float T) const
{
    if (FIsLine)
        return Sub(FEndPt, FStartPt);
    return QREvalGrad(FStartPt, FCurvePt, FEndPt, T, FWeight);
}

float TQRSegment::EvalCurvature(float T) const
{
    if (FIsLine)
        return 0;
    return float(QRCurvature(FStartPt, FCurvePt, FEndPt, T, FWeight));
}

TPointF TQRSegment::EvalOffset(float T, float Offset) const
{
    const TPointF p = Eval(T);
    const TPointF g = EvalGrad(T);
    const double len = std::sqrt(double(g.X) * g.X + double(g.Y) * g.Y);
    // Without a gradient there is no normal to move along, so the point comes back unshifted.
    if (len == 0)
        return p;
    // The shift follows the gradient turned to (y, -x). At point (0, 0) with gradient (10, 0), an
    // Offset of 5 gives (0, -5).
    return {float(p.X + Offset * g.Y / len), float(p.Y - Offset * g.X / len)};
}

float TQRSegment::CalcLength(float T0, float T1) const
{
    // The result is signed for a line: with length 10, going from 0.25 to 0.75 gives 5 and going
    // back gives -5.
    if (FIsLine)
        return float((double(T1) - T0) * std::sqrt(PtDistSqr(FStartPt, FEndPt)));
    return QRLengthBetween(FStartPt, FCurvePt, FEndPt, T0, T1, FWeight);
}

float TQRSegment::SignedArea() const
{
    // This is the area of the triangle with the origin, so a single value depends on where the
    // origin lies; the sum around a closed loop does not. For the square (0,0), (10,0), (10,10),
    // (0,10) the sides give 0, 50, 50 and 0, in total 100.
    if (FIsLine)
        return float((double(FStartPt.X) * FEndPt.Y - double(FEndPt.X) * FStartPt.Y) / 2);
    return QRSignedArea(FStartPt, FCurvePt, FEndPt, FWeight);
}

float TQRSegment::GetAngle()
{
    if (FIsLine)
        return 0;
    // 0 marks an angle not worked out yet, so a true angle of 0 is simply computed again at each
    // call.
    if (FAngle == 0)
        FAngle = PtAngleBetween(Sub(FCurvePt, FStartPt), Sub(FEndPt, FCurvePt));
    return FAngle;
}

float TQRSegment::GetSuggestedSplitPt() const
{
    const double l1 = std::sqrt(PtDistSqr(FStartPt, FCurvePt)), l2 = std::sqrt(PtDistSqr(FCurvePt, FEndPt));
    // The split follows the square roots of the two legs. Legs of 100 and 400 with weight 1 give
    // about 14.14 and 28.28, so T is 1/3. The weight cancels out of the ratio, but a weight of 0
    // makes both terms vanish and leads to 0.5.
    const float f = float(std::sqrt(2.0 * FWeight * l1)), g = float(std::sqrt(2.0 * FWeight * l2));
    if (std::fabs(double(f) + g) < 1e-10)
        return 0.5f;
    // The limits keep the split away from the ends, where one half would be a sliver.
    return ClampS(float(double(f) / (double(f) + g)), 0.03f, 0.97f);
}

float TQRSegment::GetTangentPt(const TPointF& Gr) const
{
    if (FIsLine)
        return -1;
    return QRTangentParam(FStartPt, FCurvePt, FEndPt, Gr, FWeight);
}

TPointF TQRSegment::GetExitGradient() const
{
    if (FIsLine)
        return Sub(FEndPt, FStartPt);
    // A control point within one unit of the start gives no usable direction, so callers must not
    // ask for it on such a curve.
    CV_ASSERT(PtDistSqr(FCurvePt, FStartPt) > 1, Unit);
    return Sub(FCurvePt, FStartPt);
}

TPointF TQRSegment::GetEntryGradient() const
{
    if (FIsLine)
        return Sub(FEndPt, FStartPt);
    CV_ASSERT(PtDistSqr(FEndPt, FCurvePt) > 1, Unit);
    return Sub(FEndPt, FCurvePt);
}

TPointF TQRSegment::GetExitPt() const
{
    // Gives the first defining point after the start that can show a direction: the control point,
    // unless it coincides with the start or is a line's filler.
    if (FIsLine || FCurvePt == FStartPt)
        return FEndPt;
    return FCurvePt;
}

TPointF TQRSegment::GetEntryPt() const
{
    if (FIsLine || FCurvePt == FEndPt)
        return FStartPt;
    return FCurvePt;
}

TPointF TQRSegment::GetExitPt1() const
{
    const TQRSegment* s = this;
    // Degenerate segments have no direction, so the walk passes over them. It ends at the chain's
    // end or after one round of a ring, and then the last segment reached answers even if
    // degenerate.
    while (s->FIsDegen && s->FNext && s->FNext != this)
        s = s->FNext;
    return s->GetExitPt();
}

TPointF TQRSegment::GetEntryPt1() const
{
    const TQRSegment* s = this;
    while (s->FIsDegen && s->FPrev && s->FPrev != this)
        s = s->FPrev;
    return s->GetEntryPt();
}

double TQRSegment::Flatten(const TBounds2D& W)
{
    // The longer side sets one scale for both axes, which keeps angles. A box 100 wide starting at
    // x = 10 gives 167772.16, so x = 60 lands on 8388608. At least one side of W must be above 0.
    const double s = GridSize / std::max(double(BoundsHeight(W)), double(BoundsWidth(W)));
    auto map = [&](const TPointF& p) {
        return TPointF(RoundGrid((double(p.X) - W.Min.X) * s), RoundGrid((double(p.Y) - W.Min.Y) * s));
    };
    const TPointF a = map(FStartPt), b = map(FCurvePt), c = map(FEndPt);
    if (FIsLine)
        MakeLine(a, c, 1);
    else
        MakeCurve(a, b, c, 1, FWeight);
    return s;
}

void TQRSegment::UnFlatten(const TBounds2D& W)
{
    const double u = std::max(double(BoundsHeight(W)), double(BoundsWidth(W))) / GridSize;
    auto map = [&](const TPointF& p) { return TPointF(float(W.Min.X + u * p.X), float(W.Min.Y + u * p.Y)); };
    const TPointF a = map(FStartPt), b = map(FCurvePt), c = map(FEndPt);
    // u is the size of one grid step in world units, which keeps the degenerate test at the same
    // scale as on the grid. W must be the box given to Flatten; the rounding done there stays.
    if (FIsLine)
        MakeLine(a, c, float(u));
    else
        MakeCurve(a, b, c, float(u), FWeight);
}

void TQRSegment::SnapStartPtTo(float x, float y, float TolRatio)
{
    const TPointF P{x, y};
    if (FIsLine) {
        MakeLine(P, FEndPt, 1);
        return;
    }
    const float leg = std::fabs(FStartPt.X - FCurvePt.X) + std::fabs(FStartPt.Y - FCurvePt.Y);
    const float move = std::fabs(FStartPt.X - x) + std::fabs(FStartPt.Y - y);
    // A move that is large against the first leg would bend the curve out of shape, so it becomes
    // a line. With TolRatio 4 and a move of 30, a leg of 100 is too short, as 120 > 100. Both
    // lengths are sums of the x and y distances.
    if (TolRatio * move > leg)
        MakeLine(P, FEndPt, 1);
    else
        MakeCurve(P, FCurvePt, FEndPt, 1, FWeight);
}

void TQRSegment::SnapEndPtTo(float x, float y, float TolRatio)
{
    const TPointF P{x, y};
    if (FIsLine) {
        MakeLine(FStartPt, P, 1);
        return;
    }
    const float leg = std::fabs(FEndPt.X - FCurvePt.X) + std::fabs(FEndPt.Y - FCurvePt.Y);
    const float move = std::fabs(FEndPt.X - x) + std::fabs(FEndPt.Y - y);
    if (TolRatio * move > leg)
        MakeLine(FStartPt, P, 1);
    else
        MakeCurve(FStartPt, FCurvePt, P, 1, FWeight);
}

// Stretches the curve a, b, c over the line from c to d, giving one curve from a to d. The new
// control point stays on the line through a and b to keep the start tangent, and w is updated to
// suit the enclosed area. On an early return b and w are unchanged.
TPointF TQRSegment::GetAdjustedCurvePt(const TPointF& a, const TPointF& b, const TPointF& c, const TPointF& d, float& w)
{
    const double L = QRLength(a, b, c, 1, w);
    const double m = std::sqrt(PtDistSqr(c, d));
    if (L + m <= 1e-20)
        return b;
    // B estimates where the middle of the old curve falls on the longer one: lengths 300 and 100
    // give 0.375. It never exceeds 0.5.
    const double B = 0.5 * L / (L + m);
    const double ux = double(b.X) - a.X, uy = double(b.Y) - a.Y;
    const double uu = ux * ux + uy * uy;
    const double den = 8 * B * (1 - B) * uu;
    if (std::fabs(8 * B * B * (1 - B) * (1 - B) * uu) < 1e-10)
        return b;
    const double uca = ux * (double(c.X) - a.X) + uy * (double(c.Y) - a.Y);
    const double uda = ux * (double(d.X) - a.X) + uy * (double(d.Y) - a.Y);
    // R is solved so that the weight 1 curve through a, nb, d matches the middle (a + 2b + c) / 4
    // of the old one at B, measured along a to b. With d equal to c, B is 0.5 and R is 1, which
    // leaves b in place.
    const double R = (uca + 2 * uu - 4 * B * B * uda) / den;
    const TPointF nb{float(a.X + R * ux), float(a.Y + R * uy)};
    // Adds the line from c to d and the closing line from d to a, so the origin drops out and the
    // area between the path and its chord remains.
    const double area = double(QRSignedArea(a, b, c, w)) + (double(c.X) * d.Y - double(d.X) * c.Y) / 2 +
                        (double(d.X) * a.Y - double(a.X) * d.Y) / 2;
    const double tri = PtTriArea(a, nb, d);
    w = QRWeightFromAreaRatio(area, tri);
    return nb;
}

// Looks for a control point on the line through a and b for a curve from a to d that keeps Q, the
// point where the old curve runs parallel to the chord. If none is found it returns b with w
// unchanged, but splitval is written in any case.
TPointF TQRSegment::GetOptimalAdjustedMidPt(const TPointF& a, const TPointF& b, const TPointF& c, const TPointF& d,
                                            float& w, float& splitval)
{
    splitval = QRTangentParam(a, b, c, Sub(d, a), w);
    if (splitval <= 0)
        return b;
    const TPointF M = Mid(a, d);
    const TPointF Q = QREval(a, b, c, splitval, w);
    float t, s;
    // At T = 0.5 a conic lies on the line from the chord's middle M to its control point, so r
    // must be where the line M to Q meets the start tangent. The limits of 0.1 reject a crossing
    // behind or almost on a or M.
    if (LineIntersectParams(a, b, M, Q, t, s) && t >= 0.1f && s > 0.1f) {
        const TPointF r{float(M.X + double(s) * (double(Q.X) - M.X)), float(M.Y + double(s) * (double(Q.Y) - M.Y))};
        w = QRWeightFromShoulder(a, r, d, Q);
        return r;
    }
    return b;
}

std::unique_ptr<TQRSegment> TQRSegment::SplitSeg(float T1, float T2, float Tol) const
{
    if (FIsLine)
        return CreateLine(Eval(T1), Eval(T2), Tol);
    TPointF A, Ctrl, C;
    float w = 1;
    if (FWeight == 1) {
        A = Eval(T1);
        C = Eval(T2);
        const TPointF M = Eval((T1 + T2) / 2);
        // Solves M = (A + 2 Ctrl + C) / 4 for the control point. With x values A = 0, C = 10 and M
        // = 6 it is 12 - 5 = 7.
        Ctrl = {float(2.0 * M.X - (double(A.X) + C.X) / 2), float(2.0 * M.Y - (double(A.Y) + C.Y) / 2)};
    } else {
        QRSubSpline(FStartPt, FCurvePt, FEndPt, T1, T2, FWeight, A, Ctrl, C, w);
    }
    return CreateQSpline(A, Ctrl, C, Tol, w);
}

void TQRSegment::SplitinTwo(float T, std::unique_ptr<TQRSegment>& SL, std::unique_ptr<TQRSegment>& SR, float Tol) const
{
    if (FIsLine) {
        const TPointF M = Eval(T);
        SL = CreateLine(FStartPt, M, Tol);
        SR = CreateLine(M, FEndPt, Tol);
        return;
    }
    if (FWeight == 1) {
        // Two rounds of interpolation give both halves at once. They share the same M, so no gap
        // opens between them.
        const TPointF P = PtLerp(FStartPt, FCurvePt, T), Q = PtLerp(FCurvePt, FEndPt, T);
        const TPointF M = PtLerp(P, Q, T);
        SL = CreateQSpline(FStartPt, P, M, Tol, 1);
        SR = CreateQSpline(M, Q, FEndPt, Tol, 1);
        return;
    }
    TPointF L0, L1, L2, R0, R1, R2;
    float wL, wR;
    QRSplitAt(FStartPt, FCurvePt, FEndPt, T, FWeight, L0, L1, L2, R0, R1, R2, wL, wR);
    SL = CreateQSpline(L0, L1, L2, Tol, wL);
    SR = CreateQSpline(R0, R1, R2, Tol, wR);
}

// Cuts off the piece from the last split to SplitT and returns the segment that ends there. Call
// it with rising values: 0.3, 0.7 and 1 yield the pieces 0 to 0.3, 0.3 to 0.7 and 0.7 to 1. At 0
// that segment is FPrev, which may be null, and at 1 without earlier splits it is this segment
// itself.
TQRSegment* TQRSegment::AddSplitChild(float SplitT, const TPointF& SplitPt)
{
    if (SplitT == 0)
        return FPrev;
    if (SplitT == 1 && !FFirstSub)
        return this;
    float T1 = 0;
    TPointF start = FStartPt;
    if (FLastSub) {
        T1 = FLastSub->FSplitVal;
        // A repeated value reuses the last child, which avoids a piece of zero length.
        if (SplitT == T1)
            return FLastSub;
        start = FLastSub->FEndPt;
    }
    std::unique_ptr<TQRSegment> piece;
    bool line = FIsLine;
    if (!line) {
        const TPointF m = Eval((T1 + SplitT) / 2);
        // The limit is 32768 squared, about 181 units: a middle 150 units off the straight piece
        // still makes a line, 200 does not.
        line = PtSegDistSqr(start, SplitPt, m) < 2 * SnapDist2;
    }
    // A piece of a curve ends on the curve, line or not: SplitPt may have been found on the other
    // curve of the crossing, and a short piece (after a crossing close before) would then end
    // apart from a long one.
    if (line)
        piece = CreateLine(start, FIsLine ? SplitPt : Eval(SplitT), 1);
    else
        piece = SplitSeg(T1, SplitT, 1);
    TQRSegment* c = piece.release();
    c->FSplitVal = SplitT;
    c->FParentSeg = this;
    c->FContourIndex = FContourIndex;
    c->FFlag = FFlag;
    // The children point to the parent's neighbours, but the neighbours still point to the parent.
    // Whoever replaces the parent must turn those links.
    if (!FFirstSub) {
        c->FPrev = FPrev;
        FFirstSub = c;
    } else {
        c->FPrev = FLastSub;
        FLastSub->FNext = c;
    }
    c->FNext = FNext;
    FLastSub = c;
    return c;
}

// Links a ready segment as the last child. Unlike AddSplitChild it leaves FSplitVal and FFlag as
// the caller set them.
void TQRSegment::AddSubSeg(TQRSegment* aSeg)
{
    aSeg->FParentSeg = this;
    aSeg->FContourIndex = FContourIndex;
    if (!FFirstSub) {
        aSeg->FPrev = FPrev;
        FFirstSub = aSeg;
    } else {
        aSeg->FPrev = FLastSub;
        FLastSub->FNext = aSeg;
    }
    aSeg->FNext = FNext;
    FLastSub = aSeg;
}

void TQRSegment::ReleaseSubSegs(bool DestroySegs)
{
    if (!FFirstSub)
        return;
    if (DestroySegs) {
        TSegPtrs subs;
        // The children are listed before any is deleted, because the walk reads FNext. It must
        // stop at FLastSub, whose FNext leads out to the parent's neighbour.
        for (TQRSegment* s = FFirstSub; s; s = s->FNext) {
            subs.push_back(s);
            if (s == FLastSub)
                break;
        }
        for (TQRSegment* s : subs)
            delete s;
    }
    FFirstSub = nullptr;
    FLastSub = nullptr;
    // The neighbours may have been linked to the children by now, so they are pointed back at this
    // segment.
    if (FPrev)
        FPrev->FNext = this;
    if (FNext)
        FNext->FPrev = this;
}

// Rebuilds the shape, so with a nonzero Tol a flat curve may come back as a line. Of the
// bookkeeping only FFlag goes along.
std::unique_ptr<TQRSegment> TQRSegment::Copy(float Tol) const
{
    auto r = FIsLine ? CreateLine(FStartPt, FEndPt, Tol) : CreateQSpline(FStartPt, FCurvePt, FEndPt, Tol, FWeight);
    r->FFlag = FFlag;
    return r;
}

// Copies the fields directly, so no straightness test can change the shape. Links, parent and
// children stay at their defaults, which leaves the copy outside the chain.
std::unique_ptr<TQRSegment> TQRSegment::ExactCopy() const
{
    auto r = std::make_unique<TQRSegment>();
    r->FIsLine = FIsLine;
    r->FStartPt = FStartPt;
    r->FCurvePt = FCurvePt;
    r->FEndPt = FEndPt;
    r->FWeight = FWeight;
    r->Validate();
    r->FBounds = FBounds;
    r->FIsDegen = FIsDegen;
    r->FIndexNo = FIndexNo;
    r->FFlag = FFlag;
    r->FSplitVal = FSplitVal;
    r->FJ1 = FJ1;
    r->FJ0 = FJ0;
    r->FWindingCount = FWindingCount;
    r->FWindingDelta = FWindingDelta;
    r->FContourIndex = FContourIndex;
    r->FOverlapCount = FOverlapCount;
    return r;
}

std::unique_ptr<TQRSegment> TQRSegment::ShiftedCopy(float Dx, float Dy) const
{
    const TPointF d{Dx, Dy};
    if (FIsLine)
        return CreateLine(PtAdd(FStartPt, d), PtAdd(FEndPt, d), 1);
    return CreateQSpline(PtAdd(FStartPt, d), PtAdd(FCurvePt, d), PtAdd(FEndPt, d), 1, FWeight);
}

// Tol 0 keeps even tiny shapes from being marked degenerate.
std::unique_ptr<TQRSegment> TQRSegment::ReverseCopy() const
{
    if (FIsLine)
        return CreateLine(FEndPt, FStartPt, 0);
    return CreateQSpline(FEndPt, FCurvePt, FStartPt, 0, FWeight);
}

void TQRSegment::Reverse()
{
    if (FIsLine)
        MakeLine(FEndPt, FStartPt, 1);
    else
        MakeCurve(FEndPt, FCurvePt, FStartPt, 0, FWeight);
    std::swap(FPrev, FNext);
}

void TQRSegment::UnLink()
{
    if (FPrev)
        FPrev->FNext = FNext;
    if (FNext)
        FNext->FPrev = FPrev;
    FNext = nullptr;
    FPrev = nullptr;
}

// Splices the whole chain around aNextSeg in after this segment. Its ends are found before any
// link changes. The chain must be open, since for a ring both ends come back as aNextSeg itself. A
// null argument cuts the chain here.
void TQRSegment::InsertNext(TQRSegment* aNextSeg)
{
    TQRSegment* L = GetLeftMost(aNextSeg);
    TQRSegment* R = GetRightMost(aNextSeg);
    TQRSegment* old = FNext;
    if (old)
        old->FPrev = R;
    if (L)
        L->FPrev = this;
    if (R)
        R->FNext = old;
    FNext = L;
}

void TQRSegment::InsertPrev(TQRSegment* aPrevSeg)
{
    TQRSegment* L = GetLeftMost(aPrevSeg);
    TQRSegment* R = GetRightMost(aPrevSeg);
    TQRSegment* old = FPrev;
    if (old)
        old->FNext = L;
    if (R)
        R->FNext = this;
    if (L)
        L->FPrev = old;
    FPrev = R;
}

bool TQRSegment::ValidLinks(const TQRSegment* Seg1, const TQRSegment* Seg2)
{
    return Seg1 && Seg2 && Seg1->FNext == Seg2 && Seg2->FPrev == Seg1;
}

// Swaps the followers: a1 to a2 and b1 to b2 become a1 to b2 and b1 to a2. Two rings are joined
// into one this way, and one ring falls into two.
void TQRSegment::RelinkSegments(TQRSegment* Seg1, TQRSegment* Seg2)
{
    CV_ASSERT(Seg1 && Seg2 && Seg1->FNext && Seg2->FNext, Unit);
    TQRSegment* n1 = Seg1->FNext;
    TQRSegment* n2 = Seg2->FNext;
    Seg1->FNext = n2;
    n2->FPrev = Seg1;
    Seg2->FNext = n1;
    n1->FPrev = Seg2;
}

TQRSegment* TQRSegment::GetLeftMost(TQRSegment* Seg)
{
    if (!Seg)
        return nullptr;
    TQRSegment* s = Seg;
    while (s->FPrev && s->FPrev != Seg)
        s = s->FPrev;
    // An open chain gives its first segment. A ring has none, so Seg itself serves as the start.
    return s->FPrev == Seg ? Seg : s;
}

TQRSegment* TQRSegment::GetRightMost(TQRSegment* Seg)
{
    if (!Seg)
        return nullptr;
    TQRSegment* s = Seg;
    while (s->FNext && s->FNext != Seg)
        s = s->FNext;
    return s->FNext == Seg ? Seg : s;
}

TSegPtrs TQRSegment::DumpLinkedSegsToList(TQRSegment* Seg)
{
    TSegPtrs r;
    TQRSegment* first = GetLeftMost(Seg);
    for (TQRSegment* s = first; s;) {
        r.push_back(s);
        s = s->FNext;
        if (s == first)
            break;
    }
    return r;
}

void TQRSegment::FreeLinkedSegs(TQRSegment* Seg)
{
    // The list is complete before the first delete, so no link of a freed segment is read.
    // Pointers to the chain, Seg included, are invalid afterwards.
    for (TQRSegment* s : DumpLinkedSegsToList(Seg))
        delete s;
}

void TQRSegment::ReverseLinkedSegs(TQRSegment* Seg)
{
    for (TQRSegment* s : DumpLinkedSegsToList(Seg))
        s->Reverse();
}

// Returns a segment by which the chain can still be reached: Seg if it survives, otherwise the
// first one left in list order, or null when none is. Callers must go on with the result, as Seg
// may be deleted.
TQRSegment* TQRSegment::DeleteDegenSegs(TQRSegment* Seg)
{
    TSegPtrs L = DumpLinkedSegsToList(Seg);
    bool segGone = false;
    for (size_t i = L.size(); i-- > 0;) {
        if (L[i]->FIsDegen) {
            if (L[i] == Seg)
                segGone = true;
            L[i]->UnLink();
            delete L[i];
            L[i] = nullptr;
        }
    }
    if (!segGone)
        return Seg;
    for (TQRSegment* s : L)
        if (s)
            return s;
    return nullptr;
}

bool TQRSegment::IsClosedLoop(TQRSegment* Seg)
{
    if (!Seg)
        return false;
    for (TQRSegment* s = Seg->FNext; s; s = s->FNext)
        if (s == Seg)
            return true;
    return false;
}

TQRSegment* TQRSegment::GetActiveSeg(TQRSegment* RootSeg, float TVal, float& T)
{
    for (TQRSegment* s : DumpLinkedSegsToList(RootSeg)) {
        // TVal is the segment's number plus its parameter: 2.25 finds FIndexNo 2 with T 0.25. A
        // whole value such as 3 fits both the end of 2 and the start of 3, and the one earlier in
        // the list wins. FIndexNo must be set beforehand.
        const float d = TVal - float(s->FIndexNo);
        if (d >= 0 && d <= 1) {
            T = d;
            return s;
        }
    }
    T = -1;
    return nullptr;
}

TQRSegment* TQRSegment::GetNonDegen()
{
    TQRSegment* s = this;
    // The test comes before the step, so this segment is checked too, and a ring of degenerate
    // segments ends in null after one round.
    do {
        if (!s->FIsDegen)
            return s;
        s = s->FNext;
    } while (s && s != this);
    return nullptr;
}

TQRSegment* TQRSegment::GetValidLeft()
{
    TQRSegment* s = this;
    do {
        if (!s->FIsDegen)
            return s;
        s = s->FPrev;
    } while (s && s != this);
    return nullptr;
}

TQRSegment* TQRSegment::GetValidRight()
{
    TQRSegment* s = this;
    do {
        if (!s->FIsDegen)
            return s;
        // Checks that the link holds in both directions before following it, which GetNonDegen
        // does not do on the same walk.
        CV_ASSERT(!s->FNext || ValidLinks(s, s->FNext), Unit);
        s = s->FNext;
    } while (s && s != this);
    return nullptr;
}

bool TQRSegment::BoundsIntersect(const TQRSegment* Seg2, float Tol) const
{
    return BoundsMeet(FBounds, Seg2->FBounds, Tol);
}

bool TQRSegment::BoundsMeet(const TBounds2D& a, const TBounds2D& b, float Tol)
{
    // Both boxes grow, so a gap of up to twice Tol still meets. With Tol 1, a box ending at 10
    // meets one starting at 12, as 11 > 11 is false, but not one starting at 13.
    if (a.Min.X - Tol > b.Max.X + Tol || b.Min.X - Tol > a.Max.X + Tol)
        return false;
    if (a.Min.Y - Tol > b.Max.Y + Tol || b.Min.Y - Tol > a.Max.Y + Tol)
        return false;
    return true;
}

} // namespace qrseg
