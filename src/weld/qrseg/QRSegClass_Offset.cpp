// Offset copies of TQRSegment, the split of curves until their offsets are accurate, cusp ranges
// replaced by bridge lines, and the corner builders.
#include "curves/QRUtils.h"
#include "curves/QR_Optimize.h"
#include "foundation/base/FloatMath.h"
#include "foundation/geometry/PtMath.h"
#include "platform/Exceptions.h"
#include "weld/qrseg/QRSegClass.h"
#include <cmath>

namespace qrseg {

namespace {
// Builds parallel copies of line and curve segments at a signed distance, and the runs of segments
// that fill the gap at a corner. BuildOffsetSegList drives the first half: FindOffsetRanges picks
// the parameter ranges whose radius is large enough, AddOffsetPieces fits and halves copies inside
// them, and flagged lines span the rest, all added in the order of the source's parameter. The
// corner half turns an angle and an offset into an offshoot, a distance along the two end
// gradients, and strings lines or curves between the points found there. Finished runs belong to
// the caller.
const char* const QRSegClassOffsetUnit = "QRSegClass";
constexpr double QRSegClassOffsetPi = 3.14159265358979323846;
// 157.5 degrees of turn. Beyond it a single fitted copy is not accepted and the curve is split
// first.
constexpr float WideAngle = float(7 * QRSegClassOffsetPi / 8);
// Splits deeper than this give up on a fitted copy and bridge the piece with a line (a guard
// against endless halving of pieces that never turn into lines).
constexpr int MaxOffsetDepth = 40;

using ptmath::Mid;
// The point at distance s from p along dir; a negative s walks backwards. dir must not be zero
// because it is divided by its length, which is why the corner builders assert NonZero first.
TPointF Along(const TPointF& p, const TPointF& dir, double s)
{
    const double len = std::sqrt(double(dir.X) * dir.X + double(dir.Y) * dir.Y);
    return {float(p.X + dir.X / len * s), float(p.Y + dir.Y / len * s)};
}
void AddLine(TSegRun& L, const TPointF& a, const TPointF& b, float Tol)
{
    L.Add(TQRSegment::CreateLine(a, b, Tol).release());
}
// Weight 1 makes the curve a plain parabola, with its end tangents pointing at b.
void AddCurve(TSegRun& L, const TPointF& a, const TPointF& b, const TPointF& c, float Tol)
{
    L.Add(TQRSegment::CreateQSpline(a, b, c, Tol, 1).release());
}
bool NonZero(const TPointF& v) { return v.X != 0 || v.Y != 0; }

struct TRange {
    double s, e;
};

void AddPiecesDepth(TSegRun& List, std::unique_ptr<TQRSegment> Src, std::unique_ptr<TQRSegment> aCopy, float Offset,
                    float MaxErr, float Tol, int depth, bool (*good)(TQRSegment*, TQRSegment*, float, float));
} // namespace

// The ends move along their normals and the control point to the mitre of the two offset legs; the
// weight is then solved so that the copy passes through the true offset point at the suggested
// split. Returns false with NewSeg nil when no such weight exists. MidVal is set either way.
bool TQRSegment::BuildOffsetCopy(float Offset, float Tol, std::unique_ptr<TQRSegment>& NewSeg, float& MidVal)
{
    MidVal = 0.5f;
    NewSeg.reset();
    const TPointF A = PtOffsetNormal(FStartPt, GetExitGradient(), Offset);
    const TPointF B = PtOffsetNormal(FEndPt, GetEntryGradient(), Offset);
    if (FIsLine) {
        NewSeg = CreateLine(A, B, Tol);
        return true;
    }
    const TPointF C = PtMiterPt(FStartPt, FCurvePt, FEndPt, -Offset);
    const float s = GetSuggestedSplitPt();
    MidVal = s;
    const TPointF P = EvalOffset(s, Offset);
    const float w = QRWeightThroughPt(A, C, B, P);
    if (w < 0)
        return false;
    NewSeg = CreateQSpline(A, C, B, Tol, w);
    return true;
}

// Nil when no weight fits. FLastOffsetSplitVal changes only on success, so after a failure it
// still holds the value of an earlier copy.
std::unique_ptr<TQRSegment> TQRSegment::OffsetCopy(float Offset, float Tol)
{
    std::unique_ptr<TQRSegment> r;
    float mid;
    if (!BuildOffsetCopy(Offset, Tol, r, mid))
        return nullptr;
    FLastOffsetSplitVal = mid;
    return r;
}

bool TQRSegment::IsGoodOffsetCopy(TQRSegment* aCopy, float Offset, float MaxErr)
{
    if (!aCopy || std::fabs(GetAngle()) > WideAngle)
        return false;
    // Squared lengths, so 9 means one control leg more than three times the other: legs of 4 and 1
    // give 16 > 9 and the curve is split.
    const double a = PtDistSqr(FStartPt, FCurvePt), b = PtDistSqr(FCurvePt, FEndPt);
    if (a > 9 * b || b > 9 * a)
        return false;
    // The fit already forces the copy through the offset point at s, so the error is measured
    // between that point and the ends: for s = 0.5, at 0.25 and 0.75.
    const float s = GetSuggestedSplitPt();
    return aCopy->IsPtNear(EvalOffset(s / 2, Offset), MaxErr) &&
           aCopy->IsPtNear(EvalOffset((s + 1) / 2, Offset), MaxErr);
}

namespace {
// Takes over Src and its copy. An accepted copy goes into the list, otherwise both halves are
// tried with copies of their own, left before right so that the list keeps the direction of the
// source. A degenerate piece adds nothing.
void AddPiecesDepth(TSegRun& List, std::unique_ptr<TQRSegment> Src, std::unique_ptr<TQRSegment> aCopy, float Offset,
                    float MaxErr, float Tol, int depth, bool (*good)(TQRSegment*, TQRSegment*, float, float))
{
    if (Src->FIsDegen)
        return;
    // Lines are tested first, so the accuracy test is not run on them; a line without a copy is
    // dropped.
    if (Src->FIsLine || good(Src.get(), aCopy.get(), Offset, MaxErr)) {
        if (aCopy)
            List.Add(aCopy.release());
        return;
    }
    if (depth >= MaxOffsetDepth) {
        // The line runs between the true offset ends of the piece, so it still meets its
        // neighbours.
        AddLine(List, Src->EvalOffset(0, Offset), Src->EvalOffset(1, Offset), Tol);
        return;
    }
    std::unique_ptr<TQRSegment> L, R;
    Src->SplitinTwo(Src->GetSuggestedSplitPt(), L, R, Tol);
    auto cl = L->FIsDegen ? nullptr : L->OffsetCopy(Offset, Tol);
    auto cr = R->FIsDegen ? nullptr : R->OffsetCopy(Offset, Tol);
    AddPiecesDepth(List, std::move(L), std::move(cl), Offset, MaxErr, Tol, depth + 1, good);
    AddPiecesDepth(List, std::move(R), std::move(cr), Offset, MaxErr, Tol, depth + 1, good);
}
} // namespace

void TQRSegment::AddOffsetPieces(TSegRun& List, std::unique_ptr<TQRSegment> Src, std::unique_ptr<TQRSegment> aCopy,
                                 float Offset, float MaxErr, float Tol)
{
    AddPiecesDepth(List, std::move(Src), std::move(aCopy), Offset, MaxErr, Tol, 0,
                   [](TQRSegment* s, TQRSegment* c, float o, float e) { return s->IsGoodOffsetCopy(c, o, e); });
}

// Parameters of the vertices of the conic, where its curvature peaks or bottoms out. The curve is
// turned until the conic's axes lie along x and y; a vertex is then where one coordinate stops
// changing. Returns how many were found, in rising order, with -1 in the unused outputs.
int32_t TQRSegment::GetTurningPts(double& T1, double& T2)
{
    Validate();
    T1 = -1;
    T2 = -1;
    const TField f = Field();
    // The usual rotation that removes the cross term of a conic, taken from its implicit
    // coefficients.
    const double phi = -std::atan2(f.b, f.a - f.c) / 2;
    const double cs = std::cos(phi), sn = std::sin(phi);
    const double bx = double(FCurvePt.X) - FStartPt.X, by = double(FCurvePt.Y) - FStartPt.Y;
    const double cx = double(FEndPt.X) - FStartPt.X, cy = double(FEndPt.Y) - FStartPt.Y;
    const double w = FWeight;
    double found[2];
    int n = 0;
    for (int axis = 0; axis < 2; ++axis) {
        const double m = axis == 0 ? bx * cs - by * sn : bx * sn + by * cs;
        const double o = axis == 0 ? cx * cs - cy * sn : cx * sn + cy * cs;
        sfloat4 k{};
        // Numerator of the coordinate's derivative, constant term first, with the start point as
        // origin. A parabola from (0,0) by (1,1) to (2,0) has m = 1, o = 0, w = 1 across its axis,
        // giving 2 - 4t and the vertex at 0.5.
        k[0] = 2 * w * m;
        k[1] = -4 * w * m + 2 * o;
        k[2] = 2 * (w - 1) * o;
        double r1, r2;
        if (QuadRootsInRange(k, r1, r2, 0))
            found[n++] = r1;
    }
    if (n == 2 && found[1] < found[0])
        std::swap(found[0], found[1]);
    if (n >= 1)
        T1 = found[0];
    if (n == 2)
        T2 = found[1];
    return n;
}

// Radius carries the sign of the turn. An exception from the solver becomes -1, which
// FindOffsetRanges reads as no crossing found.
double TQRSegment::FindCurvatureRadiusParam(double T0, double T1, double Radius) const
{
    try {
        TQRCurvatureSolver solver;
        return solver.FindRadiusParam(FStartPt, FCurvePt, FEndPt, FWeight, float(T0), float(T1), Radius);
    } catch (const std::exception&) {
        return -1;
    }
}

// Finds where the curve's radius is at least the offset distance; elsewhere the copy would fold
// back on itself. False means no bridges are needed: the offset lies on the outer side of the
// turn, or the whole curve qualifies. True with all outputs at 1 means that nothing qualifies, and
// the caller then draws one bridge from 0 to 1.
bool TQRSegment::FindOffsetRanges(float Offset, float& R0s, float& R0e, float& R1s, float& R1e)
{
    R0s = R0e = R1s = R1e = 1;
    const float ang = GetAngle();
    if (double(ang) * Offset >= 0)
        return false;
    CV_ASSERT(!FIsLine, QRSegClassOffsetUnit);
    const double R = std::fabs(double(Offset));
    const double Rt = ang < 0 ? -R : R;
    auto rad = [&](double t) { return std::fabs(QRRadius(FStartPt, FCurvePt, FEndPt, float(t), FWeight)); };
    // Cutting at the vertices leaves intervals on which the radius only rises or falls, so
    // comparing its two end values with R settles each interval.
    std::vector<double> ts{0};
    double v1, v2;
    const int nv = GetTurningPts(v1, v2);
    if (nv >= 1 && v1 > 0 && v1 < 1)
        ts.push_back(v1);
    // Needs the rising order from GetTurningPts; the strict test also drops a second vertex equal
    // to the first, which would make an empty interval.
    if (nv == 2 && v2 > ts.back() && v2 < 1)
        ts.push_back(v2);
    ts.push_back(1);
    std::vector<TRange> parts;
    for (size_t i = 0; i + 1 < ts.size(); ++i) {
        const double ta = ts[i], tb = ts[i + 1], ra = rad(ta), rb = rad(tb);
        if (ra <= R && rb <= R)
            continue;
        if (ra >= R && rb >= R) {
            parts.push_back({ta, tb});
            continue;
        }
        const double t = FindCurvatureRadiusParam(ta, tb, Rt);
        // Without a crossing the interval is left out, so it gets bridged rather than offset.
        if (t < 0)
            continue;
        // Keeps the side with the larger radius. With radii 5, 1, 5 at 0, 0.5, 1 and R = 2, the
        // first interval keeps its beginning and the second its end, leaving a gap around 0.5.
        parts.push_back(ra >= R ? TRange{ta, t} : TRange{t, tb});
    }
    if (parts.empty())
        return true;
    std::vector<TRange> merged{parts[0]};
    for (size_t i = 1; i < parts.size(); ++i) {
        // Exact comparison works because neighbouring intervals copy their common end from the
        // same entry of ts.
        if (merged.back().e == parts[i].s)
            merged.back().e = parts[i].e;
        else
            merged.push_back(parts[i]);
    }
    R0s = float(merged[0].s);
    R0e = float(merged[0].e);
    if (merged.size() > 1) {
        R1s = float(merged[1].s);
        R1e = float(merged[1].e);
    }
    return !(merged[0].s == 0 && merged[0].e == 1);
}

// The returned run may be empty but is not nil. ForceSplit matters only for curves that need no
// bridges.
TSegRunPtr TQRSegment::BuildOffsetSegList(float Offset, float MaxErr, float Tol, bool ForceSplit)
{
    auto list = std::make_unique<TSegRun>();
    if (FIsLine) {
        if (auto c = OffsetCopy(Offset, Tol))
            list->Add(c.release());
        return list;
    }
    float R0s, R0e, R1s, R1e;
    if (!FindOffsetRanges(Offset, R0s, R0e, R1s, R1e)) {
        if (ForceSplit || std::fabs(GetAngle()) > WideAngle) {
            std::unique_ptr<TQRSegment> L, R;
            SplitinTwo(GetSuggestedSplitPt(), L, R, Tol);
            // The copy is made in its own statement because L is moved away in the next call,
            // where the order of evaluating the arguments is not fixed.
            auto cl = L->FIsDegen ? nullptr : L->OffsetCopy(Offset, Tol);
            AddOffsetPieces(*list, std::move(L), std::move(cl), Offset, MaxErr, Tol);
            auto cr = R->FIsDegen ? nullptr : R->OffsetCopy(Offset, Tol);
            AddOffsetPieces(*list, std::move(R), std::move(cr), Offset, MaxErr, Tol);
        } else {
            // AddOffsetPieces consumes its source, so it gets a copy and this segment stays
            // intact.
            auto c = Copy(Tol);
            auto oc = c->FIsDegen ? nullptr : c->OffsetCopy(Offset, Tol);
            AddOffsetPieces(*list, std::move(c), std::move(oc), Offset, MaxErr, Tol);
        }
        return list;
    }
    auto bridge = [&](float ta, float tb) {
        auto l = CreateLine(EvalOffset(ta, Offset), EvalOffset(tb, Offset), Tol);
        // Marks the line as a bridge, as opposed to a true offset piece.
        l->FFlag = -1;
        list->Add(l.release());
    };
    auto piece = [&](float ta, float tb) {
        auto p = SplitSeg(ta, tb, Tol);
        auto oc = p->FIsDegen ? nullptr : p->OffsetCopy(Offset, Tol);
        AddOffsetPieces(*list, std::move(p), std::move(oc), Offset, MaxErr, Tol);
    };
    // The tests rely on 1 standing for an unused bound. With one range 0 to 0.6, this is skipped,
    // the piece 0 to 0.6 is added, R1s = 1 > 0.6 bridges the remainder, and the last two tests
    // fail.
    if (R0s > 0)
        bridge(0, R0s);
    if (R0s < 1 && R0s < R0e)
        piece(R0s, R0e);
    if (R1s > R0e)
        bridge(R0e, R1s);
    if (R1s < 1)
        piece(R1s, R1e);
    if (R1e < 1)
        bridge(R1e, 1);
    return list;
}

// How far to run on along the gradients before turning. The mitre tip lies at Offset / cos(h) from
// the corner; within KRadius + 1 offsets it is kept, and beyond that it is cut square to the
// bisector at that distance. For Offset 10 and KRadius 3, a quarter turn gives 10 * tan(45
// degrees) = 10, a half turn 10 * 4 = 40.
float TQRSegment::GetSharpCornerOffshoot(float Alpha, float Offset, float KRadius)
{
    if (std::fabs(Alpha) < 1e-10f)
        return 0;
    const double h = double(Alpha) / 2;
    if (1 - (double(KRadius) + 1) * std::cos(h) > 0)
        return float(Offset * (KRadius + 1 - std::cos(h)) / std::sin(h));
    CV_ASSERT(std::fabs(h) > 1e-22, QRSegClassOffsetUnit);
    return float(std::fabs(double(Offset)) * std::tan(std::fabs(h)));
}

// Offshoot of a bevel that touches the arc of radius Offset at its middle: a quarter turn at
// Offset 10 gives 10 * tan(22.5 degrees), about 4.14.
float TQRSegment::GetBluntCornerOffshoot(float Alpha, float Offset)
{
    const double h = double(Alpha) / 2;
    const double c = std::fabs(std::cos(h));
    // Near a half turn the bevel touches the arc a full offset ahead, whichever way the corner
    // turns (a signed value would cut the corner backwards for negative turns).
    if (c < 0.001)
        return std::fabs(Offset);
    // Turns below about 5 degrees get no offshoot, so the bevel simply joins the two end points.
    if (c > 0.999)
        return 0;
    return float(std::fabs(double(Offset)) * std::tan(std::fabs(h) / 2));
}

TSegRunPtr TQRSegment::BuildSharpCorner(const TPointF& Pt1, const TPointF& Pt2, const TPointF& Gr1, const TPointF& Gr2,
                                        double Alpha, double, double Offset, double MaxErr, double kradius, float Tol)
{
    CV_ASSERT(NonZero(Gr1) && NonZero(Gr2), QRSegClassOffsetUnit);
    auto L = std::make_unique<TSegRun>();
    const double s = GetSharpCornerOffshoot(float(Alpha), float(Offset), float(kradius));
    const TPointF A = Along(Pt1, Gr1, s), B = Along(Pt2, Gr2, -s);
    // Where the offshoots nearly meet, one tip replaces a tiny closing line. MaxErr is squared, so
    // its sign does not matter; BuildGenericCorner can pass a negative one.
    if (MaxErr * MaxErr > PtDistSqr(A, B)) {
        const TPointF M = Mid(A, B);
        AddLine(*L, Pt1, M, Tol);
        AddLine(*L, M, Pt2, Tol);
    } else {
        AddLine(*L, Pt1, A, Tol);
        AddLine(*L, A, B, Tol);
        AddLine(*L, B, Pt2, Tol);
    }
    return L;
}

TSegRunPtr TQRSegment::BuildBluntCorner(const TPointF& Pt1, const TPointF& Pt2, const TPointF& Gr1, const TPointF& Gr2,
                                        double Alpha, double, double Offset, double, float Tol)
{
    CV_ASSERT(NonZero(Gr1) && NonZero(Gr2), QRSegClassOffsetUnit);
    auto L = std::make_unique<TSegRun>();
    const double s = GetBluntCornerOffshoot(float(Alpha), float(Offset));
    const TPointF A = Along(Pt1, Gr1, s), B = Along(Pt2, Gr2, -s);
    AddLine(*L, Pt1, A, Tol);
    AddLine(*L, A, B, Tol);
    AddLine(*L, B, Pt2, Tol);
    return L;
}

namespace {
// A corner from Pt1 along Gr1 to Pt2 along Gr2: lines from Pt1 to A and from B to Pt2 around one
// curve where the offshoots at FarK meet within MaxErr, else around two through the offshoots at
// MidK.
void AddCornerCurves(TSegRun& L, const TPointF& Pt1, const TPointF& Pt2, const TPointF& Gr1, const TPointF& Gr2,
                     const TPointF& A, const TPointF& B, float Alpha, float Offset, double MaxErr, float FarK,
                     float MidK, float Tol)
{
    const double s2 = TQRSegment::GetSharpCornerOffshoot(Alpha, Offset, FarK);
    const TPointF C = Along(Pt1, Gr1, s2), D = Along(Pt2, Gr2, -s2);
    AddLine(L, Pt1, A, Tol);
    if (MaxErr * MaxErr > PtDistSqr(C, D)) {
        AddCurve(L, A, Mid(C, D), B, Tol);
    } else {
        const double s1 = TQRSegment::GetSharpCornerOffshoot(Alpha, Offset, MidK);
        // M1 halves the line from C1 to D1, so both curves have the same tangent there and join
        // smoothly.
        const TPointF C1 = Along(Pt1, Gr1, s1), D1 = Along(Pt2, Gr2, -s1), M1 = Mid(C1, D1);
        AddCurve(L, A, C1, M1, Tol);
        AddCurve(L, M1, D1, B, Tol);
    }
    AddLine(L, B, Pt2, Tol);
}
} // namespace

TSegRunPtr TQRSegment::BuildQuadrCorner(const TPointF& Pt1, const TPointF& Pt2, const TPointF& Gr1, const TPointF& Gr2,
                                        double Alpha, double, double Offset, double MaxErr, double kradius, float Tol)
{
    CV_ASSERT(NonZero(Gr1) && NonZero(Gr2), QRSegClassOffsetUnit);
    auto L = std::make_unique<TSegRun>();
    const double sb = GetBluntCornerOffshoot(float(Alpha), float(Offset));
    const TPointF A = Along(Pt1, Gr1, sb), B = Along(Pt2, Gr2, -sb);
    // The curve leaves the gradients at the bevel points, and kradius sets how far it bulges
    // towards the tip.
    AddCornerCurves(*L, Pt1, Pt2, Gr1, Gr2, A, B, float(Alpha), float(Offset), MaxErr, float(2 * kradius),
                    float(kradius), Tol);
    return L;
}

TSegRunPtr TQRSegment::BuildQuadrCorner1(const TPointF& Pt1, const TPointF& Pt2, const TPointF& Gr1, const TPointF& Gr2,
                                         double Alpha, double, double Offset, double MaxErr, double K1, double K2,
                                         float Tol)
{
    CV_ASSERT(NonZero(Gr1) && NonZero(Gr2), QRSegClassOffsetUnit);
    auto L = std::make_unique<TSegRun>();
    const double s = GetSharpCornerOffshoot(float(Alpha), float(Offset), float(K1));
    const TPointF A = Along(Pt1, Gr1, s), B = Along(Pt2, Gr2, -s);
    // No room is left for a curve once the offshoots at K1 meet, so the corner ends in a plain
    // tip.
    if (MaxErr * MaxErr > PtDistSqr(A, B)) {
        const TPointF M = Mid(A, B);
        AddLine(*L, Pt1, M, Tol);
        AddLine(*L, M, Pt2, Tol);
        return L;
    }
    // The far limit lies as far past K2 as K2 lies past K1: K1 = 1 and K2 = 3 give 5.
    AddCornerCurves(*L, Pt1, Pt2, Gr1, Gr2, A, B, float(Alpha), float(Offset), MaxErr, float(K1 + 2 * (K2 - K1)),
                    float(K2), Tol);
    return L;
}

TSegRunPtr TQRSegment::BuildRoundCorner(const TPointF& Pt0, double Alpha, double Theta, double Offset, double MaxErr,
                                        float Tol)
{
    return ApproximateArc(Pt0, Alpha, Theta, Offset, MaxErr, Tol);
}

// An arc around Pt0 from angle Theta through the signed turn Alpha, with Offset as radius; a
// negative Offset starts on the opposite side. The number of pieces follows from the turn alone,
// not from the error bound.
TSegRunPtr TQRSegment::ApproximateArc(const TPointF& Pt0, double Alpha, double Theta, double Offset, double, float Tol)
{
    auto L = std::make_unique<TSegRun>();
    if (!(std::fabs(Alpha) >= 1e-10)) // also a turn that is not a number
        return L;
    // One piece per 3/4 pi of turn; a turn of many circles (far-out input) still gets a few.
    const double k = std::fabs(Alpha) / (3 * QRSegClassOffsetPi / 4);
    // k is compared before the cast, so a huge turn cannot overflow int. A full turn has k = 2.67,
    // hence 3 pieces of 120 degrees.
    const int n = k < 16 ? int(k) + 1 : 16;
    const double step = Alpha / n;
    const double c = 1 / std::cos(step / 2);
    auto on = [&](double g, double r) {
        return TPointF(float(Pt0.X + r * std::cos(g)), float(Pt0.Y + r * std::sin(g)));
    };
    TPointF start = on(Theta, Offset);
    for (int k = 0; k < n; ++k) {
        const double g = Theta + k * step;
        const TPointF ctrl = on(g + step / 2, Offset * c);
        const TPointF end = on(g + step, Offset);
        const double hsq = PtDistSqr(start, end);
        double w = 1;
        // The weight is the height of the arc over its chord divided by the distance from the arc
        // to the control point, which makes the piece a true circular arc. Radius 10 and a step of
        // 90 degrees give 2.929 / 4.142 = 0.707. The tests keep the divisor away from zero and the
        // root real; a nearly flat piece keeps weight 1.
        if (std::fabs(Offset * c - Offset) > 1e-6 && hsq < 4 * Offset * Offset)
            w = (std::fabs(Offset) - std::sqrt(Offset * Offset - hsq / 4)) /
                (std::fabs(Offset * c) - std::fabs(Offset));
        L->Add(CreateQSpline(start, ctrl, end, Tol, float(w)).release());
        start = end;
    }
    return L;
}

// Joins the end of Seg1 to the start of Seg2. Returns nil when the two points are already within
// snapping distance, so callers must check. On the outer side of the turn it builds a sharp corner
// cut at four offsets, on the inner side a single line.
TSegRunPtr TQRSegment::BuildGenericCorner(TQRSegment* Seg1, TQRSegment* Seg2, float Offset)
{
    const TPointF Gr1 = Seg1->GetEntryGradient(), Gr2 = Seg2->GetExitGradient();
    const float Alpha = PtAngleBetween(Gr1, Gr2);
    const TPointF Pt1 = Seg1->FEndPt, Pt2 = Seg2->FStartPt;
    if (PtDistSqr(Pt1, Pt2) < SnapDist2)
        return nullptr;
    if (double(Alpha) * Offset >= 0)
        return BuildSharpCorner(Pt1, Pt2, Gr1, Gr2, Alpha, std::atan2(-Gr1.X, Gr1.Y), Offset, 0.01 * Offset, 3, 1);
    auto L = std::make_unique<TSegRun>();
    AddLine(*L, Pt1, Pt2, 1);
    return L;
}

} // namespace qrseg
