/*
 * Checks the free functions on an arc given by end points A and C, a middle point B and a weight
 * w, where w = 1 is a plain quadratic and w = 0 runs along the chord. Expected values come from
 * closed forms on simple arcs, from a 64-bit evaluation, and from an out-of-line writing of the
 * formulas that must match bit for bit. Functions that cut an arc write points and weights through
 * output arguments, and the tests feed these back into the 64-bit evaluation to see that the
 * pieces stay on the arc.
 */
#include "curves/QRUtils.h"
#include "support/Near.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

using corvane::test::Near;

namespace {
const TPointF kArcA(1, 0), kArcB(1, 1), kArcC(0, 1); // quarter of the unit circle
// sqrt(2)/2 is the weight that makes this arc circular: at t = 0.5 both coordinates are (0.25 +
// 0.5w) / (0.5 + 0.5w) = 0.7071, a point at distance 1 from the origin.
const float kArcW = 0.70710677f;

// 64-bit reference of the rational form
TPointF QRUtilsRef(const TPointF& A, const TPointF& B, const TPointF& C, double t, double w)
{
    // Only B carries w and the ends weigh 1, so d is the sum of the three factors and the result
    // is a weighted mean of A, B and C. For w >= 0 and t in [0, 1], d is at least 0.5 and the
    // division cannot hit zero.
    const double s = 1 - t, d = s * s + 2 * t * s * w + t * t;
    return TPointF(float((s * s * A.X + 2 * t * s * w * B.X + t * t * C.X) / d),
                   float((s * s * A.Y + 2 * t * s * w * B.Y + t * t * C.Y) / d));
}
} // namespace

TEST(QRUtils, QuarterCircleLengthAndCurvature)
{
    // 10-point Gauss rule on a smooth integrand: far below 1e-6
    EXPECT_TRUE(Near(QRLengthBetween(kArcA, kArcB, kArcC, 0, 1, kArcW), M_PI / 2, 1e-6));
    EXPECT_TRUE(Near(QRLength(kArcA, kArcB, kArcC, 1, kArcW), M_PI / 2, 1e-3)); // 3-point rule
    for (float t : {0.f, 0.3f, 0.5f, 1.f}) {
        EXPECT_TRUE(Near(QRCurvature(kArcA, kArcB, kArcC, t, kArcW), 1, 1e-5)); // counter-clockwise: +1/r
        EXPECT_TRUE(Near(QRRadius(kArcA, kArcB, kArcC, t, kArcW), 1, 1e-5));
        const TPointF p = QREval(kArcA, kArcB, kArcC, t, kArcW);
        EXPECT_TRUE(Near(std::hypot(p.X, p.Y), 1, 1e-6));
    }
}

TEST(QRUtils, EvalFormsAgree)
{
    const TPointF A(0, 0), B(2, 3), C(5, 1);
    for (float t : {0.1f, 0.5f, 0.77f}) {
        // 1.0000001f is the next float or so above 1, so it misses the w == 1 case and takes the
        // rational form; the two forms must meet without a jump.
        EXPECT_TRUE(Near(QREval(A, B, C, t, 1), QREval(A, B, C, t, 1.0000001f), 1e-5));
        EXPECT_TRUE(Near(QREval(A, B, C, t, 0.4f), QRUtilsRef(A, B, C, t, 0.4), 1e-5));
        // w = 0 runs along the chord
        const TPointF p = QREval(A, B, C, t, 0);
        // The chord from (0, 0) to (5, 1) is the line x - 5y = 0.
        EXPECT_TRUE(Near(p.X * 1.0 - 5.0 * p.Y, 0, 1e-5));
    }
}

namespace {
// The plain writing of the evaluation and its derivative (the definitions' expressions, called out
// of line with run-time parameters).
[[gnu::noinline]] TPointF PlainEval(const TPointF& A, const TPointF& B, const TPointF& C, float t, float w)
{
    // With w = 1 the denominator (1 - t)^2 + 2t(1 - t) + t^2 is 1, so the division drops out and a
    // polynomial in t remains.
    if (w == 1) {
        const double td = t;
        return TPointF(float(A.X + 2 * td * (double(B.X) - A.X) + td * td * (double(A.X) - 2.0 * B.X + C.X)),
                       float(A.Y + 2 * td * (double(B.Y) - A.Y) + td * td * (double(A.Y) - 2.0 * B.Y + C.Y)));
    }
    const double s = 1 - double(t);
    // Rounding u, v and k to 32 bits is part of the expected result. Keeping them in 64 bits would
    // change last bits of some points and break the bitwise comparison.
    const double u = float(2 * double(t) * s * w);
    const double v = float(double(t) * t);
    const double k = float(1 / (s * s + double(t) * t + 2 * s * t * w));
    return TPointF(float(A.X + ((double(B.X) - A.X) * u + (double(C.X) - A.X) * v) * k),
                   float(A.Y + ((double(B.Y) - A.Y) * u + (double(C.Y) - A.Y) * v) * k));
}
[[gnu::noinline]] TPointF PlainEvalGrad(const TPointF& A, const TPointF& B, const TPointF& C, float t, float w)
{
    const double td = t;
    if (w == 1)
        return TPointF(float(2 * (td * (double(A.X) - 2.0 * B.X + C.X) + (double(B.X) - A.X))),
                       float(2 * (td * (double(A.Y) - 2.0 * B.Y + C.Y) + (double(B.Y) - A.Y))));
    // The same denominator as in PlainEval, rearranged: t = 0.5 and w = 0.5 give 0.75 both ways.
    const double D = 1 - 2 * td * (td - 1) * (double(w) - 1);
    // Derivatives of the factors of B - A and C - A. At t = 0.5 kb is 0, so the tangent there is
    // parallel to the chord; at t = 0 kc is 0 and the gradient is 2w(B - A).
    const double kb = -2 * double(w) * (2 * td - 1) / (D * D);
    const double kc = 2 * td * (td * (double(w) - 1) + 1) / (D * D);
    return TPointF(float((double(B.X) - A.X) * kb + (double(C.X) - A.X) * kc),
                   float((double(B.Y) - A.Y) * kb + (double(C.Y) - A.Y) * kc));
}
// Compares bytes, not values: +0 and -0 differ here, although float == calls them equal.
bool SameBits(const TPointF& a, const TPointF& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
} // namespace

TEST(QRUtils, InlineEvaluationKeepsThePlainBits)
{
    // Fixed parameters (as the reducer asks them, which the compiler folds) and random ones, on
    // random arcs of every size, weight 1 and others, and on pieces that are lines.
    std::mt19937 rng(1215);
    std::uniform_real_distribution<float> u(-1, 1), wd(0, 3), td(0, 1);
    std::uniform_int_distribution<int> scale(-20, 20);
    const float ws[] = {1.0f, 0.0f, 0.005f, 0.5f, 0.70710677f, 2.0f};
    for (int i = 0; i < 4000; ++i) {
        // A power of two from 2^-20 to 2^20 changes the size of the arc without rounding the
        // random coordinates further.
        const float k = std::ldexp(1.0f, scale(rng));
        const TPointF A(u(rng) * k, u(rng) * k), B(u(rng) * k, u(rng) * k), C(u(rng) * k, u(rng) * k);
        // Every third round takes the next fixed weight: i = 0 gives 1, i = 3 gives 0, i = 6 gives
        // 0.005, and i = 18 starts again at 1. The other rounds draw from 0 to 3.
        const float w = i % 3 == 0 ? ws[size_t(i / 3) % 6] : wd(rng);
        const TQRSpline q(A, B, C, w);
        const float r = td(rng);
        // A failed ASSERT returns from this lambda only, so the loop goes on with the remaining
        // parameters and arcs.
        auto check = [&](float t) {
            ASSERT_TRUE(SameBits(QREval(A, B, C, t, w), PlainEval(A, B, C, t, w))) << i << " t " << t;
            ASSERT_TRUE(SameBits(QREvalGrad(A, B, C, t, w), PlainEvalGrad(A, B, C, t, w))) << i << " t " << t;
            // The spline may hold other points and another weight than it was given, since a line
            // gets w = 0 and the chord's midpoint as B. The expected values therefore start from
            // what q holds, and a line is expected to run evenly from end to end, not by the
            // rational form with w = 0.
            const TPointF e = q.IsLine() ? PtLerp(q.Pta(), q.Ptc(), t) : PlainEval(q.Pta(), q.Ptb(), q.Ptc(), t, q.w());
            // Along a line the gradient is the chord vector, the same for every t.
            const TPointF g = q.IsLine() ? TPointF(float(double(q.Ptc().X) - q.Pta().X), float(double(q.Ptc().Y) - q.Pta().Y))
                                         : PlainEvalGrad(q.Pta(), q.Ptb(), q.Ptc(), t, q.w());
            ASSERT_TRUE(SameBits(q.Eval(t), e)) << i << " t " << t;
            ASSERT_TRUE(SameBits(q.EvalGrad(t), g)) << i << " t " << t;
        };
        check(0.0f);
        check(0.25f);
        check(0.5f);
        check(0.75f);
        check(1.0f);
        check(r);
    }
}

TEST(QRUtils, DerivativesAreExact)
{
    const TPointF A(0, 0), B(2, 3), C(5, 1);
    const double h = 1e-4;
    for (float w : {0.5f, 1.0f, 2.5f})
        for (double t : {0.2, 0.5, 0.8}) {
            // The samples are rounded to 32 bits before they are subtracted. Near 5 that is up to
            // 2.4e-7 each, and dividing by 2h = 2e-4 magnifies it to about 2.4e-3, which a smaller
            // h would make worse.
            const TPointF p1 = QRUtilsRef(A, B, C, t + h, w), p0 = QRUtilsRef(A, B, C, t - h, w),
                          pm = QRUtilsRef(A, B, C, t, w);
            const TPointF g = QREvalGrad(A, B, C, float(t), w), g2 = QREvalGr2(A, B, C, float(t), w);
            // central differences of 32-bit samples: tolerance of a few 1e-3
            EXPECT_TRUE(Near(g.X, (p1.X - p0.X) / (2 * h), 5e-3));
            EXPECT_TRUE(Near(g.Y, (p1.Y - p0.Y) / (2 * h), 5e-3));
            // Here t + h and t - h are rounded to 32 bits as well, so the real step is not quite
            // 2h; the tolerance below is ten times wider than for the first derivative.
            const TPointF q1 = QREvalGrad(A, B, C, float(t + h), w), q0 = QREvalGrad(A, B, C, float(t - h), w);
            EXPECT_TRUE(Near(g2.X, (q1.X - q0.X) / (2 * h), 5e-2));
            EXPECT_TRUE(Near(g2.Y, (q1.Y - q0.Y) / (2 * h), 5e-2));
            (void)pm;
        }
}

namespace {
// Distance from p to the arc by dense sampling: 20000 samples are at most ~2e-4 apart here.
double ArcDist(const TPointF& A, const TPointF& B, const TPointF& C, double w, const TPointF& p)
{
    double best = 1e30;
    // The bound is inclusive so that t = 1, the end point C, is sampled too.
    for (int i = 0; i <= 20000; ++i) {
        const TPointF q = QRUtilsRef(A, B, C, i / 20000.0, w);
        best = std::min(best, std::hypot(double(q.X) - p.X, double(q.Y) - p.Y));
    }
    return best;
}
} // namespace

TEST(QRUtils, SplitPiecesLieOnTheArc)
{
    const TPointF A(0, 0), B(2, 3), C(5, 1);
    for (float w : {0.3f, 1.0f, 1.8f}) {
        TPointF L1, M, R1;
        float wh;
        // The halves are (A, L1, M) and (M, R1, C), and they share the one weight wh.
        QRSplitHalf(A, B, C, w, L1, M, R1, wh);
        EXPECT_TRUE(Near(M, QRUtilsRef(A, B, C, 0.5, w), 1e-5));
        TPointF l0, l1, l2, r0, r1, r2;
        float wl, wr;
        QRSplitAt(A, B, C, 0.3f, w, l0, l1, l2, r0, r1, r2, wl, wr);
        EXPECT_TRUE(Near(l2, QRUtilsRef(A, B, C, 0.3, w), 1e-5));
        TPointF s0, s1, s2;
        float ws;
        QRSubSpline(A, B, C, 0.2f, 0.7f, w, s0, s1, s2, ws);
        EXPECT_TRUE(Near(s0, QRUtilsRef(A, B, C, 0.2, w), 1e-5));
        EXPECT_TRUE(Near(s2, QRUtilsRef(A, B, C, 0.7, w), 1e-5));
        // A piece's own parameter need not advance evenly with the parameter of the whole arc, so
        // its points are tested by distance to the arc and not against a matching t.
        for (double u : {0.25, 0.5, 0.75}) {
            EXPECT_LT(ArcDist(A, B, C, w, QRUtilsRef(A, L1, M, u, wh)), 1e-3) << w;
            EXPECT_LT(ArcDist(A, B, C, w, QRUtilsRef(M, R1, C, u, wh)), 1e-3) << w;
            EXPECT_LT(ArcDist(A, B, C, w, QRUtilsRef(l0, l1, l2, u, wl)), 1e-3) << w;
            EXPECT_LT(ArcDist(A, B, C, w, QRUtilsRef(r0, r1, r2, u, wr)), 1e-3) << w;
            EXPECT_LT(ArcDist(A, B, C, w, QRUtilsRef(s0, s1, s2, u, ws)), 1e-3) << w;
        }
    }
}

TEST(QRUtils, SplitAtEndsGivesDegeneratePiece)
{
    TPointF l0, l1, l2, r0, r1, r2;
    float wl, wr;
    // At t = 0 the left piece shrinks to the point A with weight 0 and the right one keeps the
    // full weight; t = 1 mirrors this. The comparisons are exact, so the cut at an end may not
    // round.
    QRSplitAt(kArcA, kArcB, kArcC, 0, kArcW, l0, l1, l2, r0, r1, r2, wl, wr);
    EXPECT_EQ(l0, kArcA);
    EXPECT_EQ(l2, kArcA);
    EXPECT_EQ(wl, 0);
    EXPECT_EQ(wr, kArcW);
    QRSplitAt(kArcA, kArcB, kArcC, 1, kArcW, l0, l1, l2, r0, r1, r2, wl, wr);
    EXPECT_EQ(r1, kArcC);
    EXPECT_EQ(wr, 0);
}

TEST(QRUtils, SubSplineWithParallelTangentsIsALine)
{
    // a piece held with weight 0 has all its tangents along the chord
    const TPointF A(0, 0), B(1, 1), C(4, 0);
    TPointF s0, s1, s2;
    float ws;
    // With w = 0 the rational form puts t = 0.25 at x = 4 * 0.0625 / 0.625 = 0.4 and t = 0.5 at x
    // = 2. Parallel end tangents have no single crossing point to serve as the middle point, so it
    // is the midpoint of the ends, here (1.2, 0).
    QRSubSpline(A, B, C, 0.25f, 0.5f, 0, s0, s1, s2, ws);
    EXPECT_EQ(ws, 0);
    EXPECT_TRUE(Near(s1, TPointF((s0.X + s2.X) / 2, (s0.Y + s2.Y) / 2), 1e-6));
    EXPECT_EQ(s0.Y, 0);
}

TEST(QRUtils, AreaRatioTables)
{
    // The ratio is the area between arc and chord over the area of the triangle ABC; a parabola, w
    // = 1, fills 2/3 of it.
    EXPECT_TRUE(Near(QRAreaRatioFromWeight(1), 2.0 / 3, 2e-3)); // table precision
    EXPECT_TRUE(Near(QRWeightFromAreaRatio(2, 3), 1, 5e-3));
    EXPECT_EQ(QRAreaRatioFromWeight(-1), 0);
    EXPECT_EQ(QRAreaRatioFromWeight(10), 0.9567696f);
    // A triangle of area 0 yields weight 0, a line, instead of a division by zero.
    EXPECT_EQ(QRWeightFromAreaRatio(1, 0), 0);
    // each table meets its knot values exactly
    EXPECT_EQ(FAEval(FAWeightToAreaRatio, 0.79f), 0.602038f);
}

TEST(QRUtils, SignedAreaOfClosedContours)
{
    // Counter-clockwise, so the area is positive. Measured from the origin, the edges contribute
    // 0, 8, 8 and 0.
    const TPointF sq[4] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    double area = 0;
    for (int i = 0; i < 4; ++i) {
        const TPointF a = sq[i], c = sq[(i + 1) % 4];
        // A straight edge is passed as its midpoint with weight 0.
        area += QRSignedArea(a, TPointF((a.X + c.X) / 2, (a.Y + c.Y) / 2), c, 0);
    }
    EXPECT_TRUE(Near(area, 16, 1e-5));
    // quarter disc: arc plus the two radii
    const double q = QRSignedArea(kArcA, kArcB, kArcC, kArcW) + 0 /* (0,1)->(0,0) */ + 0 /* (0,0)->(1,0) */;
    // The triangle from the origin to both ends gives 0.5; the part between chord and arc adds the
    // other 0.285.
    EXPECT_TRUE(Near(q, M_PI / 4, 2e-3)); // area ratio table precision
}

TEST(QRUtils, BezierConversions)
{
    // degree-elevated quadratic: the conic is the quadratic itself with weight 1
    const TCubicBezier b = BzrFromQuad({0, 0}, {2, 4}, {4, 0});
    TPointF A, B, C;
    float w;
    // A, B, C and w are read below, so a failed conversion has to end the test here.
    ASSERT_TRUE(BzrToQR(b, A, B, C, w));
    EXPECT_TRUE(Near(B, TPointF(2, 4), 1e-4));
    EXPECT_TRUE(Near(w, 1, 1e-2));
    EXPECT_TRUE(Near(QRBzrFitError(A, B, C, w, b), 0, 1e-4));
    const TCubicBezier q = QRToBzr(kArcA, kArcB, kArcC, kArcW);
    EXPECT_TRUE(Near(std::hypot(BzrEval(q, 0.5f).X, BzrEval(q, 0.5f).Y), 1, 1e-3));
}

TEST(QRUtils, ExtremeAndTangentParameters)
{
    const TPointF A(0, 0), B(1, 2), C(2, 0);
    // y = 4t(1 - t) peaks at t = 0.5 with the value 1, while x = 2t rises throughout and has no
    // extreme, which is reported as -1.
    EXPECT_TRUE(Near(QRYExtremeParam(A, B, C, 1), 0.5, 1e-6));
    EXPECT_EQ(QRXExtremeParam(A, B, C, 1), -1);
    EXPECT_TRUE(Near(QRTangentParam(A, B, C, TPointF(1, 0), 1), 0.5, 1e-6));
    // The bounds follow the arc, whose top is at 1, and not the middle point at y = 2.
    const TBounds2D bb = QRBounds(A, B, C, 1);
    EXPECT_TRUE(Near(bb.Max.Y, 1, 1e-6));
}

TEST(QRUtils, WeightsFromPoints)
{
    // The shoulder is the arc's point at t = 0.5; QRWeightThroughPt accepts a point elsewhere on
    // the arc, here t = 0.3.
    const TPointF M = QREval(kArcA, kArcB, kArcC, 0.5f, kArcW);
    EXPECT_TRUE(Near(QRWeightFromShoulder(kArcA, kArcB, kArcC, M), kArcW, 1e-5));
    EXPECT_TRUE(Near(QRWeightThroughPt(kArcA, kArcB, kArcC, QREval(kArcA, kArcB, kArcC, 0.3f, kArcW)), kArcW, 1e-5));
    // B lies on the chord, so no weight can bend the arc to (1, 1), and -1 reports it.
    EXPECT_EQ(QRWeightThroughPt({0, 0}, {1, 0}, {2, 0}, {1, 1}), -1);
}

TEST(QRUtils, FieldIsPositiveBetweenChordAndArc)
{
    double a, b, c, d, e;
    QRFieldCoeffs(kArcA, kArcB, kArcC, kArcW, a, b, c, d, e);
    auto F = [&](TPointF p) {
        // The coefficients hold for coordinates relative to A. As A lies on the curve, the
        // polynomial has no constant term.
        const double x = p.X - kArcA.X, y = p.Y - kArcA.Y;
        return a * x * x + b * x * y + c * y * y + d * x + e * y;
    };
    // (0.6, 0.6) is 0.85 from the origin, beyond the chord but inside the arc; (0.9, 0.9) is 1.27
    // away, outside it.
    EXPECT_GT(F({0.6f, 0.6f}), 0);
    EXPECT_LT(F({0.9f, 0.9f}), 0);
    EXPECT_TRUE(Near(F(QREval(kArcA, kArcB, kArcC, 0.4f, kArcW)), 0, 1e-5));
}

TEST(QRUtils, RayCrossingCounts)
{
    // arch from (0,0) over (1,2) to (2,0), weight 1; horizontal rays at y = 0.5
    const TPointF A(0, 0), B(1, 2), C(2, 0);
    // The last argument picks the direction: 0 is towards -x, 1 towards +x, 3 towards +y. At y =
    // 0.5 the arch stands at x = 0.29 and x = 1.71.
    EXPECT_EQ(QRRayCrossingCount(A, B, C, {3, 0.5f}, 1, 0.01f, 0), 2); // towards -x: both sides
    EXPECT_EQ(QRRayCrossingCount(A, B, C, {1, 0.5f}, 1, 0.01f, 0), 1); // only the left side
    EXPECT_EQ(QRRayCrossingCount(A, B, C, {1, 0.5f}, 1, 0.01f, 1), 1); // only the right side
    EXPECT_EQ(QRRayCrossingCount(A, B, C, {3, 0.5f}, 1, 0.01f, 1), 0); // nothing to the right
    // 1.5 lies above the arch's top at 1 but below B at 2, so a box around the three points would
    // not rule the crossing out.
    EXPECT_EQ(QRRayCrossingCount(A, B, C, {3, 1.5f}, 1, 0.01f, 0), 0); // above the apex
    // vertical ray from below the arch upwards meets it once
    EXPECT_EQ(QRRayCrossingCount(A, B, C, {1, -1}, 1, 0.01f, 3), 1);
    // ends on opposite sides, all on the ray side: 1 without solving
    EXPECT_EQ(QRRayCrossingCount({0, 0}, {0.5f, 1}, {0, 2}, {3, 1}, 1, 0.01f, 0), 1);
}

TEST(QRUtils, SplitAtLine)
{
    // A quadratic arc meets a line at most twice, so three records hold every result.
    TQRSplitRec r[3];
    const TPointF A(0, 0), B(1, 2), C(2, 0);
    // The result is the number of pieces, written in order along the arc: 0 means no contact and 1
    // contact without a cut. The flag selects a line y = const when true and x = const when false.
    ASSERT_EQ(QRSplitAtLine(A, B, C, 1, 0.5f, 0.001f, true, r), 3);
    EXPECT_TRUE(Near(r[0].C.Y, 0.5, 1e-5));
    EXPECT_TRUE(Near(r[2].A.Y, 0.5, 1e-5));
    EXPECT_EQ(QRSplitAtLine(A, B, C, 1, 5, 0.001f, true, r), 0);
    // touching the line only within the band (both ends on it): not cut
    EXPECT_EQ(QRSplitAtLine(A, B, C, 1, 0, 0.001f, true, r), 1);
    // passing just below the line: no contact
    EXPECT_EQ(QRSplitAtLine(A, B, C, 1, 1.0005f, 0.001f, true, r), 0);
    // a rising arc cut once by a vertical line
    ASSERT_EQ(QRSplitAtLine({0, 0}, {1, 1}, {2, 3}, 1, 1, 0.001f, false, r), 2);
    // Here x = 2t, so the cut falls at t = 0.5, the point (1, 1.25).
    EXPECT_TRUE(Near(r[0].C.X, 1, 1e-5));
}
