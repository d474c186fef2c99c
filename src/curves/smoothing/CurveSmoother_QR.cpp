// Conic (QR) spline and spiral fitting of sampled points, smoothing of conic chains and smooth
// conic bridges between two points.
#include "curves/smoothing/CurveSmoother.h"
#include "curves/smoothing/EulerSpiral.h"
#include "curves/QR_Optimize.h"
#include "platform/Exceptions.h"
#include <algorithm>
#include <cmath>
#include <functional>

namespace {

const char* const kCurveSmootherQRUnit = "QVSrc\\Legacy\\CurveSmootherClass";
constexpr double kPi = 3.14159265358979323846;
// Samples one conic piece may give in QRSmoothRange.
constexpr double kMaxSamplesPerPiece = 100000;

// Succeeds if each point of the inclusive range is near at least one piece, no matter which. An
// empty list therefore fails for any range that holds a point.
bool AllNear(const TQRSplineList& list, const TPoint2DArray& Pts, int32_t I1, int32_t I2, float MaxErr2)
{
    for (int32_t j = I1; j <= I2; ++j) {
        bool near = false;
        for (const auto& q : list)
            if (q->IsPtNear(Pts[j], MaxErr2)) {
                near = true;
                break;
            }
        if (!near)
            return false;
    }
    return true;
}

// The recursive split shared by the conic and the spiral fitters. Fit returns the pieces of a span
// or nullopt. Assertion lines are those of the two splitters.
TQRSplineList SplitFit(const TPoint2DArray& Pts,
                       const std::function<std::optional<TQRSplineList>(int32_t, int32_t)>& Fit, int lineBase)
{
    // Curvature is computed once for the whole array, and all indices below refer to that array.
    // Fit may return an empty list, which means success without a piece; nullopt alone means
    // failure.
    TQRSplineList out;
    const int32_t n = int32_t(Pts.size());
    if (n == 0)
        return out;
    const Sarray K = TDataSmoother::BuildKarray(Pts);
    auto append = [&out](TQRSplineList& l) {
        for (auto& q : l)
            out.push_back(std::move(q));
    };
    // A span that never leaves its first point (a repeated point) fits with no piece: the chain stays
    // joined without a piece of zero length.
    auto FitSpan = [&](int32_t i1, int32_t i2) -> std::optional<TQRSplineList> {
        if (i2 > i1 &&
            std::all_of(Pts.begin() + i1 + 1, Pts.begin() + i2 + 1, [&](const TPointF& p) { return p == Pts[i1]; }))
            return TQRSplineList{};
        return Fit(i1, i2);
    };
    std::function<void(int32_t, int32_t)> Split = [&](int32_t i1, int32_t i2) {
        // SplitRangeAt may be given cuts that coincide with a range end, so an empty range has to
        // be harmless here.
        if (i1 == i2)
            return;
        Assert(i1 >= 0, kCurveSmootherQRUnit, lineBase);
        Assert(i1 < i2, kCurveSmootherQRUnit, lineBase + 1);
        Assert(i2 < n, kCurveSmootherQRUnit, lineBase + 2);
        if (auto s = FitSpan(i1, i2)) {
            append(*s);
            return;
        }
        // A single interval cannot be split further: the straight piece.
        if (i2 - i1 == 1) {
            // Weight 0 takes away the influence of the middle control point, which leaves the
            // chord. This accepts the interval whatever the tolerance and so ends the recursion.
            out.push_back(std::make_unique<TQRSpline>(Pts[i1], PtBlend(Pts[i1], Pts[i2], 0.5f), Pts[i2], 0.0f));
            return;
        }
        const int32_t mid = (i1 + i2) / 2;
        // Two-piece attempt, cut at the curvature maximum away from the ends. Short spans give
        // crossed bounds, and a result beyond i2 is replaced by the midpoint.
        int32_t m = TDataSmoother::GetIntervalMax(K, i1 + 5, i2 - 5);
        if (m > i2)
            m = mid;
        // Nothing is appended until both halves have fitted; otherwise the recursion below would
        // add the first half a second time.
        if (auto a = FitSpan(i1, m)) {
            if (auto b = FitSpan(m, i2)) {
                append(*a);
                append(*b);
                return;
            }
        }
        m = TDataSmoother::GetIntervalMax(K, i1, i2);
        int32_t l = TDataSmoother::GetLeftMin(K, i1, i2, m), r = TDataSmoother::GetRightMin(K, i1, i2, m);
        // A cut fewer than three intervals from an end is moved onto that end.
        if (l - i1 < 3)
            l = i1;
        if (i2 - r < 3)
            r = i2;
        SplitRangeAt(i1, i2, mid, l, r, Split);
    };
    Split(0, n - 1);
    return out;
}

TPointF Dir(double a) { return {float(std::cos(a)), float(std::sin(a))}; }

// Quarter-circle arc of radius |r| whose middle is O with direction a, or a straight run of
// 2 halfLen through O when r is 1000 or more in size.
TCubicBezier EntryBzr(const TPointF& O, double a, double r, double halfLen)
{
    TCubicBezier bz;
    if (std::fabs(r) < 1000) {
        // A signed radius puts the centre on one side of the direction a or the other. For O = (0,
        // 0), a = 0 and r = 1 the centre is (0, 1), and the arc runs from about (-0.707, 0.293) to
        // (0.707, 0.293) through O.
        const TPointF Z = PtAdd(O, PtScale(Dir(a + kPi / 2), float(r)));
        const TPointF P0 = PtAdd(Z, PtScale(Dir(a - 3 * kPi / 4), float(r)));
        const TPointF P3 = PtAdd(Z, PtScale(Dir(a - kPi / 4), float(r)));
        // 0.5523 is the usual handle length, relative to the radius, for a cubic that imitates a
        // quarter circle.
        const float hl = float(0.5523 * std::fabs(r));
        const TPointF h1 = PtSetLength(PtPerp(PtSub(P0, Z)), hl);
        const TPointF h2 = PtSetLength(PtScale(PtPerp(PtSub(P3, Z)), -1), hl);
        bz.Pts[0] = P0;
        bz.Pts[1] = PtAdd(P0, h1);
        bz.Pts[2] = PtAdd(P3, h2);
        bz.Pts[3] = P3;
        // With a negative radius the construction passes O against direction a; swapping ends and
        // handles together restores the direction without changing the shape.
        if (r < 0) {
            std::swap(bz.Pts[0], bz.Pts[3]);
            std::swap(bz.Pts[1], bz.Pts[2]);
        }
    } else {
        const TPointF d = PtScale(Dir(a), float(halfLen));
        bz.Pts[0] = PtSub(O, d);
        bz.Pts[3] = PtAdd(O, d);
        // Control points at the thirds give constant speed, so t = 0.5 falls on O here just as it
        // does for the arc.
        bz.Pts[1] = PtLerp(bz.Pts[0], bz.Pts[3], 1.0f / 3);
        bz.Pts[2] = PtLerp(bz.Pts[0], bz.Pts[3], 2.0f / 3);
    }
    // Must come last, once the four control points have their final order.
    BzrCalcCoeffs(bz);
    return bz;
}

// Direction of g as seen with the X axis turned to the given angle. A zero vector becomes +X,
// which is the chord direction in the normalised frame.
TPointF UnitInFrame(const TPointF& g, double angle)
{
    const TPointF r = PtRotate(g, float(-angle));
    if (r.X == 0 && r.Y == 0)
        return {1, 0};
    return PtSetLength(r, 1);
}

// B projected onto the line through P along G (B itself when G is zero).
TPointF ProjectOnLine(const TPointF& P, const TPointF& G, const TPointF& B)
{
    if (G.X == 0 && G.Y == 0)
        return B;
    const TPointF Q = PtAdd(P, G);
    return PtLerp(P, Q, PtProjectParam(P, Q, B));
}

} // namespace

// Returns one conic for the range, or null if any point is too far from it, which the callers take
// as a request to split. The end points are always taken from the data.
std::unique_ptr<TQRSpline> TDataSmoother::FitQRSpline(const TPoint2DArray& Pts, int32_t I1, int32_t I2, float MaxErr2)
{
    if (I2 <= I1)
        return nullptr;
    const TPointF A = Pts[I1], C = Pts[I2];
    TPointF B;
    float W;
    if (I2 - I1 > 2) {
        const TPointF G0 = GetGradient(Pts, I1), G1 = GetGradient(Pts, I2);
        // The control point is where the end tangents meet; the end tangent is reversed so that
        // both point towards it. Without such a meeting point no single conic has these end
        // directions.
        if (!TangentMeetPt(A, G0, C, PtScale(G1, -1), B))
            return nullptr;
        const double At = PtTriArea(A, B, C);
        // Starting with the closing edge from C to A turns the sum over the edges into the signed
        // area between the point chain and its chord. Its ratio to the triangle area determines
        // the weight.
        double Ap = PtSignedArea(C, A);
        for (int32_t i = I1; i < I2; ++i)
            Ap += PtSignedArea(Pts[i], Pts[i + 1]);
        W = QRWeightFromAreaRatio(Ap, At);
    } else {
        // Two or three points give no reliable tangents, so the curve is led through the middle
        // point with weight 1, a plain parabola. For two points the integer division makes M equal
        // to A.
        const TPointF M = Pts[(I1 + I2) / 2];
        const float da = std::sqrt(PtLength(PtSub(M, A))), db = std::sqrt(PtLength(PtSub(C, M)));
        // The parameter follows the square roots of the distances: 1 and 4 give 1.001 / 3.001,
        // about 0.33. The 0.001 avoids 0 / 0 when the points coincide.
        B = QuadCtrlThroughPt(M, A, C, (da + 0.001f) / (da + db + 0.001f));
        W = 1;
    }
    // Ends that coincide make a single point, which cannot stand for a range that leaves it (a
    // closed loop needs two pieces or more).
    if (PtDistSqr(A, C) <= MaxErr2)
        for (int32_t j = I1 + 1; j < I2; ++j)
            if (PtDistSqr(A, Pts[j]) > MaxErr2)
                return nullptr;
    auto s = std::make_unique<TQRSpline>(A, B, C, W);
    for (int32_t j = I1; j <= I2; ++j)
        if (!s->IsPtNear(Pts[j], MaxErr2))
            return nullptr;
    return s;
}

TQRSplineList TDataSmoother::FitQRSplines(const TPoint2DArray& Pts, float MaxErr2)
{
    if (!(MaxErr2 > kMinFitTol2))
        MaxErr2 = kMinFitTol2;
    return SplitFit(
        Pts,
        [&](int32_t i1, int32_t i2) -> std::optional<TQRSplineList> {
            auto s = FitQRSpline(Pts, i1, i2, MaxErr2);
            if (!s)
                return std::nullopt;
            TQRSplineList l;
            l.push_back(std::move(s));
            return l;
        },
        1869);
}

std::optional<TQRSplineList> TDataSmoother::FitQRSpirals(const TPoint2DArray& Pts, int32_t I1, int32_t I2,
                                                         float MaxErr2)
{
    const TPointF P0 = Pts[I1], P1 = Pts[I2];
    const TPointF G0 = GetGradient(Pts, I1), G1 = GetGradient(Pts, I2);
    TQRSplineList list;
    // An Exception during construction counts as a failed fit, so SplitFit goes on with shorter
    // ranges instead of losing the whole result.
    try {
        TQRSpiral spiral;
        list = spiral.BuildSpiral(P0, P1, G0, G1, 1.0);
    } catch (const Exception&) {
        return std::nullopt;
    }
    // BuildSpiral gets a fixed tolerance of 1.0, so meeting the caller's MaxErr2 is decided here,
    // against the original points.
    if (!AllNear(list, Pts, I1, I2, MaxErr2))
        return std::nullopt;
    return list;
}

TQRSplineList TDataSmoother::FitQRSpiralSplines(const TPoint2DArray& Pts, float MaxErr2)
{
    if (!(MaxErr2 > kMinFitTol2))
        MaxErr2 = kMinFitTol2;
    return SplitFit(
        Pts, [&](int32_t i1, int32_t i2) { return FitQRSpirals(Pts, i1, i2, MaxErr2); }, 1723);
}

// One reducer and one list serve all the curves, so the reduction receives the whole chain and not
// one curve at a time.
TQRSplineList TDataSmoother::BzrsToQRSplines(const TCubicBezierArray& Bza)
{
    TQRSplineList tmp;
    TQRReducer reducer;
    for (const TCubicBezier& bz : Bza)
        reducer.AppendBzr(bz, tmp, 1e-6f, 0.01f);
    return reducer.ReduceFast(tmp, 2.0f);
}

std::optional<TQRSplineList> TDataSmoother::QRSmoothRange(const TQRSplineList& TL, float SampleLength, float Smoothing)
{
    if (TL.empty())
        return std::nullopt;
    TPoint2DArray samples;
    for (const auto& s : TL) {
        const double ratio = double(s->EstimateLength(1)) / SampleLength;
        // A zero SampleLength makes the ratio infinite or NaN and selects the upper limit.
        // Clamping is done in double, before the cast, because an oversized value would not fit
        // the integer.
        double m = std::isfinite(ratio) ? std::nearbyint(ratio) : kMaxSamplesPerPiece;
        m = std::clamp(m, 1.0, kMaxSamplesPerPiece);
        const int32_t mi = int32_t(m);
        // The end of each piece is left out, since the next piece begins there, and the last end
        // is added after the loop. A length of 25 with SampleLength 10 rounds to 2 samples, at t =
        // 0 and 0.5.
        for (int32_t c = 0; c < mi; ++c)
            samples.push_back(s->Eval(float(c) / float(mi)));
    }
    samples.push_back(TL.back()->Ptc());
    const TCubicBezierArray Bza = SmoothBzrInterpolateWithinTol(samples, Smoothing, 2);
    return BzrsToQRSplines(Bza);
}

// Moves the problem into a frame where the start is the origin and the end lies on +X at
// ChordLength, so the constants used for smoothing do not depend on the real size. Returns false
// for coinciding points and then leaves the outputs untouched.
bool TDataSmoother::BuildNormalizedEntryBzrs(const TPointF& StartPt, const TPointF& StartGr, const TPointF& EndPt,
                                             const TPointF& EndGr, float K0, float K1, float ChordLength, TCubicBezier& Bza,
                                             TCubicBezier& Bzb, float& Scale, float& Angle)
{
    const TPointF D = PtSub(EndPt, StartPt);
    const float d = PtLength(D);
    if (IsZeroUlps(d))
        return false;
    Scale = ChordLength / d;
    Angle = float(std::atan2(double(D.Y), double(D.X)));
    const TPointF g0 = UnitInFrame(StartGr, Angle), g1 = UnitInFrame(EndGr, Angle);
    const double a0 = std::atan2(double(g0.Y), double(g0.X)), a1 = std::atan2(double(g1.Y), double(g1.X));
    // Lengths grow by Scale in this frame, so a curvature K becomes K / Scale.
    auto radius = [&](float K) {
        const double sk = double(K) / Scale;
        // A chord of 100 brought to 400 gives Scale 4, so K = 0.02 becomes 0.005 and the radius
        // 200. Curvatures below 0.001 return 1000, the value at which EntryBzr switches to a
        // straight run; this also avoids dividing by zero.
        return std::fabs(sk) >= 0.001 ? 1 / sk : 1000.0;
    };
    Bza = EntryBzr({0, 0}, a0, radius(K0), 100);
    Bzb = EntryBzr({ChordLength, 0}, a1, radius(K1), 300);
    return true;
}

// Joins the two ends in the normalised frame: a row of 100 points is relaxed by repeated spline
// smoothing, turned into conics and mapped back. The entry curves extend beyond the two ends to
// give the smoothing a direction and curvature to follow.
std::optional<TQRSplineList> TDataSmoother::QRSmoothConnect(const TPointF& StartPt, const TPointF& EndPt,
                                                            const TPointF& StartGr, const TPointF& EndGr, float K0,
                                                            float K1)
{
    TCubicBezier Bza, Bzb;
    float Scale, Angle;
    if (!BuildNormalizedEntryBzrs(StartPt, StartGr, EndPt, EndGr, K0, K1, 400, Bza, Bzb, Scale, Angle))
        return std::nullopt;
    TPoint2DArray Q(100);
    // Slots 0 to 9 cover the first half of Bza, so Q[9] is the start point at t = 0.5. Slots 90 to
    // 99 cover the second half of Bzb, with the end point at Q[90].
    for (int i = 0; i <= 9; ++i)
        Q[i] = BzrEval(Bza, float(i) / 18);
    const TPointF qa = BzrEval(Bza, 0.5f), qb = BzrEval(Bzb, 0.5f);
    // The bridge starts as a straight line in slots 10 to 90; only 10 to 89 are moved later.
    for (int k = 1; k <= 81; ++k)
        Q[9 + k] = PtLerp(qa, qb, float(k) / 81);
    for (int k = 0; k <= 9; ++k)
        Q[90 + k] = BzrEval(Bzb, float(9 + k) / 18);

    // Knots are rebuilt for every pass because t is the running chord length and changes when the
    // points move. The range with non-zero Sig must match the slots the loop below writes back.
    auto build = [&Q]() {
        TSplinePtArray S(Q.size());
        for (size_t i = 0; i < Q.size(); ++i) {
            S[i].x = Q[i].X;
            S[i].y = Q[i].Y;
            S[i].t = i == 0 ? 0 : S[i - 1].t + std::hypot(S[i].x - S[i - 1].x, S[i].y - S[i - 1].y);
            S[i].Sig = (i >= 10 && i <= 89) ? 1410065408.0 : 0.0;
        }
        return S;
    };
    for (int pass = 0; pass < 5; ++pass) {
        TSplinePtArray S = build();
        CalcSmoothSpline(S, 0.01f);
        for (int32_t i = 10; i <= 89; ++i)
            Q[i] = {float(KnotValueX(S, i)), float(KnotValueY(S, i))};
    }
    TSplinePtArray S = build();
    const TCubicBezierArray bzs = SplineToBzrs(S);
    TQRSplineList tmp;
    TQRReducer reducer;
    // Spans 9 to 89 reach from Q[9] to Q[90], the two requested ends. The outer parts were needed
    // for the smoothing alone and are dropped.
    for (int i = 9; i <= 89 && i < int(bzs.size()); ++i)
        reducer.AppendBzr(bzs[i], tmp, 1e-6f, 0.01f);
    TQRSplineList result = reducer.ReduceFast(tmp, 2.08f);

    // Undoes the normalisation: turn, shrink by 1 / Scale, then move to StartPt.
    const IMatrix M = TMatrixObj::Create();
    M->Rotate(Angle);
    M->Scale(1 / Scale, 1 / Scale);
    M->TranslateTo(StartPt.X, StartPt.Y);
    for (auto& q : result)
        q->Transform(M);

    // Smoothing, reduction and the float transform leave the ends slightly off. Both end pieces
    // are rebuilt on the exact points, with the control point projected onto the given tangent
    // line. If there is one piece, the second block works on the result of the first.
    if (!result.empty()) {
        {
            const TQRSpline& F = *result.front();
            const TPointF B = ProjectOnLine(StartPt, StartGr, F.Ptb());
            // The new piece is built completely before the assignment releases the one F refers
            // to.
            result.front() = std::make_unique<TQRSpline>(StartPt, B, F.Ptc(), F.IsLine() ? 1.0f : F.w());
        }
        {
            const TQRSpline& L = *result.back();
            const TPointF B = ProjectOnLine(EndPt, PtScale(EndGr, -1), L.Ptb());
            result.back() = std::make_unique<TQRSpline>(L.Pta(), B, EndPt, L.IsLine() ? 1.0f : L.w());
        }
    }
    return result;
}
