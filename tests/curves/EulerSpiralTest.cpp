#include "curves/smoothing/EulerSpiral.h"
#include "platform/Exceptions.h"
#include "support/Near.h"
#include <gtest/gtest.h>
#include <cmath>
#include <random>

using corvane::test::Near;

namespace {

constexpr double kEulerSpiralPi = 3.14159265358979323846;

// Difference of two angles brought into (-pi, pi].
double AngleGap(double a, double b)
{
    double d = std::fmod(a - b, 2 * kEulerSpiralPi);
    if (d > kEulerSpiralPi)
        d -= 2 * kEulerSpiralPi;
    if (d <= -kEulerSpiralPi)
        d += 2 * kEulerSpiralPi;
    return d;
}

using corvane::test::Dist;

} // namespace

TEST(EulerAngles, NormaliseAndMeasureCounterClockwise)
{
    EXPECT_TRUE(Near(AngleFromTo(3 * kEulerSpiralPi / 2, kEulerSpiralPi / 2), kEulerSpiralPi, 1e-12));
    EXPECT_TRUE(Near(AngleFromTo(1.25, 1.25), 0, 1e-15));
    EXPECT_TRUE(Near(AngleFromTo(0.1, 6.2), 6.1, 1e-12));
    EXPECT_TRUE(Near(NormAngle2Pi(-kEulerSpiralPi / 2), 3 * kEulerSpiralPi / 2, 1e-12));
    EXPECT_TRUE(Near(NormAngle2Pi(7 * kEulerSpiralPi), kEulerSpiralPi, 1e-9));
    EXPECT_GE(NormAngle2Pi(2 * kEulerSpiralPi), 0.0);
    EXPECT_LT(NormAngle2Pi(2 * kEulerSpiralPi), 2 * kEulerSpiralPi);
    EXPECT_TRUE(Near(FracMod(7, 3), 1, 1e-12));
    EXPECT_TRUE(Near(FracMod(-7, 3), -1, 1e-12));
}

TEST(EulerComplex, DivisionInvertsMultiplicationOnBothBranches)
{
    const TComplexPair a{1.5, -2}, b1{3, 1}, b2{0.5, 4};
    for (const TComplexPair& b : {b1, b2}) {
        const TComplexPair q = ComplexDiv(ComplexMul(a, b), b);
        EXPECT_TRUE(Near(q.re, a.re, 1e-12));
        EXPECT_TRUE(Near(q.im, a.im, 1e-12));
    }
}

TEST(EulerFresnel, KnownValuesSymmetryAndLimit)
{
    // Reference values of C(x), S(x) to 7 digits (Abramowitz and Stegun, table 7.7).
    struct TCase {
        double x, C, S;
    };
    const TCase cases[] = {
        {0.5, 0.4923442, 0.0647324}, {1.0, 0.7798934, 0.4382591}, {1.5, 0.4452612, 0.6975050},
        {2.0, 0.4882534, 0.3434157}, {3.0, 0.6057208, 0.4963130},
    };
    for (const TCase& c : cases) {
        double C, S, Cn, Sn;
        Fresnel(c.x, C, S);
        EXPECT_TRUE(Near(C, c.C, 2e-7)) << c.x;
        EXPECT_TRUE(Near(S, c.S, 2e-7)) << c.x;
        Fresnel(-c.x, Cn, Sn);
        EXPECT_EQ(Cn, -C);
        EXPECT_EQ(Sn, -S);
    }
    double C, S;
    Fresnel(0, C, S);
    EXPECT_EQ(C, 0);
    EXPECT_EQ(S, 0);
    Fresnel(200, C, S);
    EXPECT_TRUE(Near(C, 0.5, 2e-3));
    EXPECT_TRUE(Near(S, 0.5, 2e-3));
}

TEST(EulerSpiralEnd, StraightLineAndCircularArcWithoutCurvatureChange)
{
    const TEulerSpiral es({0, 0}, {1, 0}, 0, 0, true);
    // Line: start (0, 0), angle 0.
    EXPECT_TRUE(Near(es.compute_end_pt(0, 0, 2.5, false), TPointF{2.5f, 0}, 1e-6));
    // Arc of radius 2: a quarter turn ends at (2, 2).
    EXPECT_TRUE(Near(es.compute_end_pt(0.5, 0, kEulerSpiralPi, false), TPointF{2, 2}, 1e-6));
    EXPECT_TRUE(Near(es.compute_end_pt(0.5, 0, 0, false), TPointF{0, 0}, 0));
}

TEST(EulerSpiralEnd, FresnelBranchAgreesWithNumericIntegration)
{
    const TEulerSpiral es({0, 0}, {1, 0}, 0, 0, true);
    for (double gamma : {0.8, -1.3}) {
        const double k0 = 0.4, L = 2.0;
        // Midpoint rule along theta(s) = k0 s + gamma s^2 / 2.
        const int n = 200000;
        double x = 0, y = 0;
        for (int i = 0; i < n; ++i) {
            const double s = (i + 0.5) * L / n, th = k0 * s + gamma * s * s / 2;
            x += std::cos(th) * L / n;
            y += std::sin(th) * L / n;
        }
        // Fresnel accuracy and 32-bit results: 1e-6.
        EXPECT_TRUE(Near(es.compute_end_pt(k0, gamma, L, false), TPointF{float(x), float(y)}, 1e-6)) << gamma;
    }
}

TEST(EulerSpiralSolve, StraightChordNeedsNoCurvature)
{
    for (bool lut : {true, false}) {
        const TEulerSpiral es({0, 0}, {1, 0}, 0, 0, lut);
        EXPECT_TRUE(Near(es.Params().K0, 0, 1e-9));
        EXPECT_TRUE(Near(es.Params().gamma, 0, 1e-9));
        EXPECT_TRUE(Near(es.Params().L, 1, 1e-9));
        EXPECT_LT(es.Params().error, 1e-5);
    }
}

TEST(EulerSpiralSolve, JoinsTwoPointsWithTheirTangents)
{
    struct TCase {
        TPointF P0, P1;
        double a0, a1;
    };
    const TCase cases[] = {
        {{0, 0}, {10, 0}, 0.3, -0.5},
        {{5, 5}, {-20, 13}, 2.0, 3.5},
        {{0, 0}, {3, 4}, -1.0, 2.4},
        {{-2, 1}, {1, -3}, 4.0, 5.0},
    };
    for (const TCase& c : cases) {
        for (bool lut : {true, false}) {
            const TEulerSpiral es(c.P0, c.P1, c.a0, c.a1, lut);
            const TEulerSpiralParams& P = es.Params();
            const double chord = Dist(c.P0, c.P1);
            // Tangents: theta(0) and theta(L) hit the given angles (the turn is built in exactly).
            EXPECT_LT(std::fabs(AngleGap(es.Theta(0), c.a0)), 1e-6) << c.a0;
            EXPECT_LT(std::fabs(AngleGap(es.Theta(P.L), c.a1)), 1e-6) << c.a1;
            EXPECT_LT(std::fabs(AngleGap(P.K2, P.K0 + P.gamma * P.L)), 1e-12);
            // The search stops below 1e-5 of the chord; 32-bit end points add a little.
            EXPECT_LT(P.error, 1e-5);
            EXPECT_LT(Dist(es.compute_end_pt(P.L, false), c.P1), 2e-5 * chord + 1e-5) << c.a0;
        }
    }
}

TEST(EulerSpiralSolve, CoincidentEndsLeaveAnEmptySpiral)
{
    const TEulerSpiral es({2, 2}, {2, 2}, 0.5, 1.0, true);
    EXPECT_EQ(es.Params().L, 0);
    EXPECT_EQ(es.Params().K0, 0);
    EXPECT_EQ(es.Params().gamma, 0);
}

TEST(EulerSpiralSolve, RebuildsASpiralGivenByItsCurvatures)
{
    const TEulerSpiral es({1, 2}, 0.3, 0.2, 0.15, 3.0, true);
    const TEulerSpiralParams& P = es.Params();
    // The search is accurate to 1e-5 of the chord; the parameters follow to about 1e-3.
    EXPECT_TRUE(Near(P.K0, 0.2, 2e-3));
    EXPECT_TRUE(Near(P.gamma, 0.15, 2e-3));
    EXPECT_TRUE(Near(P.L, 3.0, 2e-3));
}

TEST(EulerSpiralPoints, DefaultSamplingGivesHundredPoints)
{
    const TEulerSpiral es({0, 0}, {4, 1}, 0.2, 0.9, true);
    TPoint2DArray pts;
    es.ComputeSpiral(pts, 0, 0);
    ASSERT_EQ(pts.size(), 100u);
    EXPECT_TRUE(Near(pts[0], TPointF{0, 0}, 0));
    EXPECT_TRUE(Near(pts[99], es.compute_end_pt(0.99 * es.Params().L, false), 1e-6));
    es.ComputeSpiral(pts, 0, 10);
    EXPECT_EQ(pts.size(), 10u);
}

TEST(EulerBiArc, SingleArcAndTrueBiArcMeetTheEnds)
{
    // Circle case: tangents symmetric to the chord give one arc of radius 1/sqrt(2).
    const TBiArc one({0, 0}, {1, 0}, -3 * kEulerSpiralPi / 4, 3 * kEulerSpiralPi / 4);
    EXPECT_EQ(one.Params().flag, 0);
    EXPECT_TRUE(Near(one.Params().K1, std::sqrt(2.0), 1e-9));
    EXPECT_TRUE(Near(one.L(), 3 * kEulerSpiralPi / 4 * std::sqrt(2.0), 1e-9));
    EXPECT_TRUE(Near(one.Params().Mid_pt, TPointF{1, 0}, 1e-5));

    // S-shaped data: two arcs; their joint lies on both circles.
    const TBiArc two({0, 0}, {4, 0}, 0.6, 0.6);
    const TBiArcParams& P = two.Params();
    EXPECT_EQ(P.flag, 1);
    EXPECT_GT(P.L1, 0);
    EXPECT_GT(P.L2, 0);
    EXPECT_TRUE(Near(Dist(P.Mid_pt, P.center1), P.R1, 1e-4));
    EXPECT_TRUE(Near(Dist(P.Mid_pt, P.center2), P.R2, 1e-4));
    EXPECT_TRUE(Near(Dist(TPointF{4, 0}, P.center2), P.R2, 1e-4));
}

TEST(EulerQRSpiral, ConicChainFollowsTheSpiralWithinTolerance)
{
    const TPointF P0{0, 0}, P1{50, 20};
    const TPointF G0{1, 1}, G1{1, -0.5f};
    const double tol = 0.05;
    TQRSpiral qs;
    const TQRSplineList list = qs.BuildSpiral(P0, P1, G0, G1, tol);
    ASSERT_FALSE(list.empty());
    // Chain ends at the two points, starting along G0 and arriving along G1 (32-bit pieces: 1e-4).
    EXPECT_TRUE(Near(list.front()->Pta(), P0, 1e-3));
    EXPECT_TRUE(Near(list.back()->Ptc(), P1, 1e-3));
    EXPECT_LT(std::fabs(PtAngleBetween(list.front()->StartGr(), G0)), 1e-4);
    // EndGr points back from the end into the piece.
    EXPECT_LT(std::fabs(PtAngleBetween(PtScale(list.back()->EndGr(), -1), G1)), 1e-4);
    // Every sampled point of the spiral lies near one of the pieces.
    const TEulerSpiral es(P0, P1, std::atan2(1.0, 1.0), std::atan2(-0.5, 1.0), true);
    TPoint2DArray pts;
    es.ComputeSpiral(pts, 0, 200);
    for (const TPointF& p : pts) {
        bool near = false;
        for (const auto& q : list)
            near = near || q->IsPtNear(p, (tol * 1.5) * (tol * 1.5));
        EXPECT_TRUE(near) << p.X << "," << p.Y;
    }
}

// Pieces shorter than the tolerance (near an inflexion, at the ends, or a chord below it) must not
// leave holes: the chain runs joined from the start point to the end point.
TEST(EulerQRSpiral, ConicChainIsJoinedFromStartToEnd)
{
    std::mt19937 rng(29);
    std::uniform_real_distribution<double> u(-1, 1);
    TQRSpiral qs;
    for (int trial = 0; trial < 200; ++trial) {
        const TPointF P0{float(50 * u(rng)), float(50 * u(rng))};
        const double len = 0.5 + 20 * std::fabs(u(rng)), dir = kEulerSpiralPi * u(rng);
        const TPointF P1{float(P0.X + len * std::cos(dir)), float(P0.Y + len * std::sin(dir))};
        const double a = dir + 2 * u(rng), b = dir + 2 * u(rng);
        const TQRSplineList list = qs.BuildSpiral(P0, P1, {float(std::cos(a)), float(std::sin(a))},
                                                  {float(std::cos(b)), float(std::sin(b))}, 1.0);
        ASSERT_FALSE(list.empty()) << trial;
        // 1e-3: 32-bit pieces of coordinates up to 70; the spiral's own end error is 1e-5 of the chord.
        EXPECT_TRUE(Near(list.front()->Pta(), P0, 1e-3)) << trial;
        EXPECT_TRUE(Near(list.back()->Ptc(), P1, 1e-3)) << trial;
        for (size_t k = 1; k < list.size(); ++k)
            EXPECT_TRUE(Near(list[k - 1]->Ptc(), list[k]->Pta(), 1e-3)) << trial << " " << k;
    }
}

// A straight run never turns parallel to its chord; it is still a straight piece, not a chain of
// pieces halved down to the tolerance.
TEST(EulerQRSpiral, StraightRunGivesStraightPieces)
{
    TQRSpiral qs;
    for (double dir : {0.0, 0.4, 2.0, -2.5})
        for (float len : {3.0f, 50.0f, 400.0f}) {
            const TPointF P0{10, -5}, G{float(std::cos(dir)), float(std::sin(dir))};
            const TPointF P1{float(P0.X + len * G.X), float(P0.Y + len * G.Y)};
            const TQRSplineList list = qs.BuildSpiral(P0, P1, G, G, 0.5);
            // 32-bit rounding of a sloped run leaves a curvature of order 1e-8 that changes sign in
            // the middle: the inflexion split may then give two straight pieces.
            ASSERT_GE(list.size(), 1u) << dir << " " << len;
            EXPECT_LE(list.size(), 2u) << dir << " " << len;
            for (const auto& q : list)
                EXPECT_TRUE(q->IsLine());
            // 1e-3: 32-bit coordinates up to 400.
            EXPECT_TRUE(Near(list.front()->Pta(), P0, 1e-3));
            EXPECT_TRUE(Near(list.back()->Ptc(), P1, 1e-3));
        }
}

TEST(EulerQRSpiral, InflexionSplitGivesPiecesOnBothSides)
{
    // K0 = -1, gamma = 2 / L: the curvature changes sign at L / 2.
    const double L = 4;
    const TEulerSpiral es({0, 0}, 0, -1, 2 / L * 1.0, L, true);
    const TEulerSpiralParams& P = es.Params();
    ASSERT_LT(P.K0 * P.K2, 0);
    const double si = -P.K0 / P.gamma;
    TQRSpiral qs;
    const TQRSplineList list = qs.ApproxEulerSpiral(es, 0.01, 1);
    const TPointF inflexion = es.compute_end_pt(si, false);
    int before = 0, after = 0;
    bool joint = false;
    for (const auto& q : list) {
        joint = joint || Dist(q->Ptc(), inflexion) < 1e-4;
        if (Dist(q->Ptc(), inflexion) < 1e-4)
            ++before;
        else if (before > 0)
            ++after;
    }
    EXPECT_TRUE(joint);
    EXPECT_GE(before, 1);
    EXPECT_GE(after, 1);
}

TEST(EulerQRSpiral, DegenerateInputsGiveEmptyListsAndTerminate)
{
    TQRSpiral qs;
    EXPECT_TRUE(qs.BuildSpiral({3, 3}, {3, 3}, {1, 0}, {0, 1}, 0.1).empty());
    // A zero tolerance is raised to the minimum, so the approximation still ends.
    const TQRSplineList list = qs.BuildSpiral({0, 0}, {10, 0}, {1, 1}, {1, -1}, 0);
    EXPECT_FALSE(list.empty());
    EXPECT_TRUE(Near(list.back()->Ptc(), TPointF{10, 0}, 1e-3));
}

TEST(EulerNewton, StepStaysInRangeAndMovesTowardsTheNearestPoint)
{
    TCubicBezier bz = BzrFromQuad({0, 0}, {5, 0}, {10, 0});
    BzrCalcCoeffs(bz);
    // On a straight, evenly parametrised line one step lands on the foot point.
    EXPECT_TRUE(Near(BzrNewtonNearestT(bz, {3, 2}, 0.5f), 0.3, 1e-6));
    EXPECT_EQ(BzrNewtonNearestT(bz, {-50, 0}, 0.1f), 0.0f);
    EXPECT_EQ(BzrNewtonNearestT(bz, {60, 0}, 0.9f), 1.0f);
    // A single-point curve has a zero denominator: t comes back clamped.
    TCubicBezier pt = BzrFromQuad({1, 1}, {1, 1}, {1, 1});
    BzrCalcCoeffs(pt);
    EXPECT_EQ(BzrNewtonNearestT(pt, {4, 4}, 0.25f), 0.25f);
    EXPECT_EQ(BzrNewtonNearestT(pt, {4, 4}, 1.5f), 1.0f);
}
