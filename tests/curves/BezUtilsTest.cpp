#include "curves/BezUtils.h"
#include "curves/BezierDistance.h"
#include "curves/GLGeneral.h"
#include "support/Near.h"
#include <cmath>
#include <random>
#include <vector>

using corvane::test::Near;

namespace {
TCubicBezier Bz(TPointF a, TPointF b, TPointF c, TPointF d)
{
    TCubicBezier z;
    z.Pts[0] = a;
    z.Pts[1] = b;
    z.Pts[2] = c;
    z.Pts[3] = d;
    BzrCalcCoeffs(z);
    return z;
}
// de Casteljau reference in 64 bits
TPointF Ref(const TCubicBezier& b, double t)
{
    const TPointF* P = b.Pts;
    const double s = 1 - t;
    const double k0 = s * s * s, k1 = 3 * t * s * s, k2 = 3 * t * t * s, k3 = t * t * t;
    return TPointF(float(k0 * P[0].X + k1 * P[1].X + k2 * P[2].X + k3 * P[3].X),
                   float(k0 * P[0].Y + k1 * P[1].Y + k2 * P[2].Y + k3 * P[3].Y));
}
const TCubicBezier kS = Bz({0, 0}, {1, 1}, {2, -1}, {3, 0});
} // namespace

TEST(BezUtils, CoefficientsAndPointsRoundTrip)
{
    TCubicBezier b = Bz({1, 2}, {3, 7}, {-4, 5}, {6, -1});
    TCubicBezier c = b;
    BzrCalcPts(c);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Near(c.Pts[i], b.Pts[i], 1e-5)); // 32-bit coefficient rounding
}

TEST(BezUtils, EvalMatchesDeCasteljauAtRandomT)
{
    // Seeded property: the polynomial evaluator agrees with de Casteljau within 32-bit rounding.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(0, 1);
    const TCubicBezier b = Bz({0, 0}, {10, 30}, {40, -20}, {50, 10});
    for (int i = 0; i < 1000; ++i) {
        const float t = u(rng);
        EXPECT_TRUE(Near(BzrEval(b, t), Ref(b, t), 1e-4));
    }
}

TEST(BezUtils, SCurveHasOneInflexionAtHalf)
{
    float t1, t2;
    ASSERT_EQ(BzrInflexionTs(kS, t1, t2), 1);
    EXPECT_TRUE(Near(t1, 0.5, 1e-6));
    EXPECT_EQ(t2, -1);
    double c1, c2;
    ASSERT_TRUE(BzrChordParallelTs(kS, c1, c2));
    EXPECT_TRUE(Near(c1, (1 - std::sqrt(1.0 / 3)) / 2, 1e-6));
    EXPECT_TRUE(Near(c2, (1 + std::sqrt(1.0 / 3)) / 2, 1e-6));
    // split at its inflexion into two pieces
    TCubicBezier o[3];
    EXPECT_EQ(BzrSplitAtInflexions(kS, 0.01f, o[0], o[1], o[2]), 2);
    EXPECT_TRUE(Near(o[0].Pts[3], TPointF(1.5f, 0), 1e-6));
}

TEST(BezUtils, StraightCubicHasNoTurn)
{
    const TCubicBezier s = Bz({0, 0}, {1, 0}, {2, 0}, {3, 0});
    float t1, t2;
    EXPECT_EQ(BzrInflexionTs(s, t1, t2), 0);
    EXPECT_EQ(BzrTurnAngle(s, 0, 1), 0);
    TCubicBezier o[3];
    EXPECT_EQ(BzrSplitByTurn(s, o[0], o[1], o[2]), 1);
    EXPECT_EQ(BzrFlattenCount(s.Pts[0], s.Pts[1], s.Pts[2], s.Pts[3], 0.01f), 1);
    EXPECT_EQ(BzrFlattenCount(s.Pts[0], s.Pts[1], s.Pts[2], s.Pts[3], 0), 1); // never raises
    const TCubicBezier arch = Bz({0, 0}, {0, 4}, {4, 4}, {4, 0});
    EXPECT_EQ(BzrFlattenCount(arch.Pts[0], arch.Pts[1], arch.Pts[2], arch.Pts[3], 0.01f), 3); // (8/0.2)^(1/3)
}

TEST(BezUtils, TangentsSkipCoincidentControlPoints)
{
    const TCubicBezier b = Bz({0, 0}, {0, 0}, {1, 0}, {1, 1});
    EXPECT_EQ(BzrStartTangent(b), TPointF(1, 0));
    EXPECT_EQ(BzrEndTangent(b), TPointF(0, 1));
    const TCubicBezier c = Bz({0, 0}, {0, 1}, {1, 1}, {1, 1});
    EXPECT_EQ(BzrEndTangent(c), TPointF(1, 0)); // P3 - P1
}

TEST(BezUtils, BoundsGrowOnlyForOutsideControlPoints)
{
    const TCubicBezier arch = Bz({0, 0}, {0, 4}, {4, 4}, {4, 0});
    const TBounds2D b = BzrBounds(arch, InvalidBounds);
    EXPECT_TRUE(Near(b.Max.Y, 3, 1e-5)); // apex at t = 0.5 is 3
    EXPECT_EQ(b.Min, TPointF(0, 0));
    // control points inside the passed box: only the ends are added
    const TBounds2D box = MakeBounds(TPointF(-1, -1), TPointF(5, 5));
    const TBounds2D c = BzrBounds(arch, box);
    EXPECT_EQ(c.Min, box.Min);
    EXPECT_EQ(c.Max, box.Max);
}

TEST(BezUtils, SignedAreaOfClosedContour)
{
    // half disc above the x axis, closed by the chord: cubic (4,0)..(-4,0) and line (-4,0)-(4,0)
    const TCubicBezier arc = Bz({4, 0}, {4, 4}, {-4, 4}, {-4, 0});
    const double line = (double(-4) * 0 - 4.0 * 0) / 2;
    double ref = 0;
    const int n = 20000;
    TPointF prev = Ref(arc, 0);
    for (int i = 1; i <= n; ++i) {
        const TPointF p = Ref(arc, double(i) / n);
        ref += (double(prev.X) * p.Y - double(p.X) * prev.Y) / 2;
        prev = p;
    }
    EXPECT_TRUE(Near(BzrSignedArea(arc) + line, ref, 1e-3)); // polyline reference with 20000 chords
}

TEST(BezUtils, BuildersPassThroughTheirPoints)
{
    const TPointF q0(0, 0), q1(1, 2), q2(3, 2.5f), q3(4, 0);
    const TCubicBezier b = BzrThrough4Pts(q0, q1, q2, q3);
    EXPECT_TRUE(Near(BzrEval(b, 1.0f / 3), q1, 1e-5));
    EXPECT_TRUE(Near(BzrEval(b, 2.0f / 3), q2, 1e-5));
    const TCubicBezier c = BzrThroughPtsAtT(q0, q1, q2, q3, 0.25f, 0.6f);
    EXPECT_TRUE(Near(BzrEval(c, 0.25f), q1, 1e-4));
    EXPECT_TRUE(Near(BzrEval(c, 0.6f), q2, 1e-4));
    const TCubicBezier d = BzrThroughPtsAtT(q0, q1, q2, q3, 0, 0.6f);
    EXPECT_EQ(d.Pts[1].X, 2147483648.0f);
    const TCubicBezier h = BzrFromPts({0, 0}, {3, 0}, {3, 3}, {3, -3});
    EXPECT_TRUE(Near(h.Pts[1], TPointF(1, 1), 1e-6));
    EXPECT_TRUE(Near(h.Pts[2], TPointF(2, 1), 1e-6));
    const TCubicBezier q = BzrFromQuad({0, 0}, {1, 2}, {2, 0});
    EXPECT_TRUE(Near(BzrEval(q, 0.5f), TPointF(1, 1), 1e-5));
}

TEST(BezUtils, SplitPiecesFollowTheCurve)
{
    const TCubicBezier b = Bz({0, 0}, {10, 30}, {40, -20}, {50, 10});
    TCubicBezier l, r;
    l.Flag = 7;
    BzrSplit(b, 0.3f, l, r);
    EXPECT_EQ(l.Flag, 7); // only points and coefficients are written
    for (float u : {0.f, 0.25f, 0.5f, 1.f}) {
        EXPECT_TRUE(Near(BzrEval(l, u), Ref(b, 0.3 * u), 1e-4));
        EXPECT_TRUE(Near(BzrEval(r, u), Ref(b, 0.3 + 0.7 * u), 1e-4));
    }
}

TEST(BezUtils, SplitByTurnCountsPieces)
{
    TCubicBezier o[3];
    // a loop: P0 and P3 apart, control points crossed far out, total turn well over 3.92 rad
    const TCubicBezier loop = Bz({0, 0}, {10, 10}, {-10, 10}, {1, 0});
    ASSERT_GE(std::fabs(BzrTotalTurn(loop, false)), 3.92f);
    EXPECT_EQ(BzrSplitByTurn(loop, o[0], o[1], o[2]), 3);
    // a bend of about 2.5 rad gives two pieces
    const TCubicBezier bend = Bz({0, 0}, {0, 4}, {4, 4}, {4, 0});
    const float turn = std::fabs(BzrTotalTurn(bend, false));
    ASSERT_GE(turn, 1.96f);
    ASSERT_LT(turn, 3.92f);
    EXPECT_EQ(BzrSplitByTurn(bend, o[0], o[1], o[2]), 2);
    EXPECT_TRUE(Near(o[0].Pts[3], TPointF(2, 3), 1e-5)); // split at the chord-parallel apex t = 0.5
}

TEST(BezUtils, TurnPieceCountIsThatOfTheTotalTurn)
{
    // The plain definition: one piece per 1.96 rad of the total turn, at most three.
    auto plain = [](const TCubicBezier& b) {
        const double k = std::fabs(double(BzrTotalTurn(b, false))) / 1.96;
        return k >= 2 ? 3 : (k >= 1 ? 2 : 1);
    };
    std::vector<TCubicBezier> cases = {
        Bz({0, 0}, {1, 0}, {2, 0}, {3, 0}),            // no turn, no area
        Bz({0, 0}, {1, 0}, {2, 0}, {1, 0}),            // turns back on itself
        Bz({0, 0}, {0, 4}, {4, 4}, {4, 0}),            // a right-angle-plus bend
        Bz({0, 0}, {10, 10}, {-10, 10}, {1, 0}),       // a loop
        Bz({0, 0}, {1, 1}, {2, -1}, {3, 0}),           // an S: the polygon turns both ways
        Bz({0, 0}, {1, 0}, {1, 1}, {0, 1}),            // ends half a turn apart
        Bz({0, 0}, {1, 0}, {1, 0}, {1, 1}),            // ends a right angle apart
        Bz({0, 0}, {0, 0}, {0, 0}, {0, 0}),            // no tangents
        Bz({0, 0}, {0, 0}, {1, 1}, {1, 1}),            // no end tangents
        Bz({0, 0}, {NAN, 0}, {2, 0}, {3, 1}),
        Bz({0, 0}, {INFINITY, 0}, {2, 0}, {3, 1}),
        Bz({0, 0}, {3e37f, 0}, {6e37f, 1}, {9e37f, 1}),
        Bz({0, 0}, {-1, 2}, {3, 2}, {2, 0}),           // the control polygon crosses itself
    };
    // End tangents a tiny angle apart, down to float's underflow, turning either way, with the
    // control polygon turning the same or the other way.
    for (int e = -160; e <= 10; e += 2)
        for (float sy : {1.f, -1.f})
            for (float side : {1.f, -1.f}) {
                const float eps = std::ldexp(1.0f, e) * sy;
                cases.push_back(Bz({0, 0}, {1e20f, 0}, {2e20f, side * 5e19f}, {3e20f, side * 5e19f + 1e20f * eps}));
                cases.push_back(Bz({0, 0}, {1, 0}, {2, side * std::ldexp(1.0f, e / 2)}, {3, side * std::ldexp(1.0f, e / 2) + eps}));
            }
    // S shapes whose end tangents are a tiny angle apart, the angle's float under and over its
    // smallest size, turning either way; the control polygon's larger turn is the last one's.
    for (float X : {1.f, 0x1p20f, 0x1p40f, 0x1p60f})
        for (float y1 : {0x1p-100f, 0x1p-60f, 0x1p-20f, 1.f})
            for (int e = -149; e <= 0; ++e)
                for (float sd : {1.f, -1.f})
                    cases.push_back(Bz({0, 0}, {X, y1}, {2 * X, -y1}, {5 * X, 2 * y1 + sd * std::ldexp(1.0f, e)}));
    cases.push_back(Bz({0, 0}, {INFINITY, 0}, {1, 1}, {2, 0}));
    cases.push_back(Bz({0, 0}, {1, 0}, {2, 1}, {INFINITY, -1}));
    std::mt19937 rng(20261215);
    std::uniform_real_distribution<float> u(-10, 10);
    std::uniform_int_distribution<int> scale(-40, 40);
    for (int i = 0; i < 20000; ++i) {
        const float k = std::ldexp(1.0f, scale(rng));
        TPointF p[4];
        for (TPointF& q : p)
            q = TPointF(u(rng) * k, u(rng) * k);
        if (i % 4 == 1) // nearly straight runs, as a smoothed chain gives
            for (int j = 1; j < 4; ++j)
                p[j] = TPointF(p[0].X + j * k, p[0].Y + u(rng) * k * 0.01f);
        if (i % 4 == 2) // the second control point on the first: one end tangent from the other points
            p[1] = p[0];
        cases.push_back(Bz(p[0], p[1], p[2], p[3]));
    }
    int counts[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < cases.size(); ++i) {
        const int want = plain(cases[i]);
        ++counts[want];
        ASSERT_EQ(BzrTurnPieceCount(cases[i]), want) << "case " << i;
    }
    // The table reaches every count.
    EXPECT_GT(counts[1], 0);
    EXPECT_GT(counts[2], 0);
    EXPECT_GT(counts[3], 0);
}

TEST(BezUtils, QuadBzrLength)
{
    EXPECT_TRUE(Near(QuadBzrLength({0, 0}, {1, 1}, {2, 2}), std::sqrt(8.0), 1e-5));
    // parabola y = x^2 through (-1,1), (0,0), (1,1): length sqrt(5) + asinh(2)/2
    EXPECT_TRUE(Near(QuadBzrLength({-1, 1}, {0, 0}, {1, 1}), std::sqrt(5.0) + std::asinh(2.0) / 2, 1e-5));
}

TEST(BezUtils, RayCrossingsOfASquare)
{
    const TPointF sq[5] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    auto sum = [&](TPointF p) {
        int n = 0;
        for (int i = 0; i < 4; ++i)
            n += BzrRayCrossings(sq[i], sq[i], sq[i], sq[i + 1], p, 1.0f, 0.1f);
        return n;
    };
    EXPECT_EQ(sum({5, 5}) % 2, 1);
    EXPECT_EQ(sum({5, 0.0f}) % 2, 1); // on the snapped row of a vertex: the 2/3 shift keeps it odd
    EXPECT_EQ(sum({15, 5}) % 2, 0);
    EXPECT_EQ(sum({-5, 5}) % 2, 0);
}

TEST(BezUtils, QuadRayCrossingsCountsRootsLeftOfThePoint)
{
    // arch from (0,0) up to (1,2) down to (2,0); ray at y = 0.5 from x = 3 towards -x crosses twice
    EXPECT_EQ(QuadRayCrossings({0, 0}, {1, 2}, {2, 0}, 3, 0.5), 2);
    EXPECT_EQ(QuadRayCrossings({0, 0}, {1, 2}, {2, 0}, 1, 0.5), 1);
    EXPECT_EQ(QuadRayCrossings({0, 0}, {1, 2}, {2, 0}, 3, 1.5), 0);
}

TEST(BezUtils, SplitLineAtLevel)
{
    TPointF s1[2], s2[2];
    EXPECT_EQ(SplitLineAtLevel({0, 0}, {0, 4}, 2, 0.01f, true, s1, s2), 2);
    EXPECT_EQ(s1[1], TPointF(0, 2));
    EXPECT_EQ(SplitLineAtLevel({0, 0}, {0, 4}, 5, 0.01f, true, s1, s2), 0);
    EXPECT_EQ(SplitLineAtLevel({0, 0}, {0, 4}, 4, 0.01f, true, s1, s2), 1);
}

TEST(BezUtils, NearestPointOnTheCurve)
{
    const TCubicBezier arch = Bz({0, 0}, {0, 4}, {4, 4}, {4, 0});
    TPointF n;
    float d2;
    const float t = BzrNearestT(arch, {2, 5}, n, d2);
    EXPECT_TRUE(Near(t, 0.5, 1e-3));
    EXPECT_TRUE(Near(d2, 4, 1e-3)); // apex (2, 3)
    EXPECT_EQ(BzrNearestT(arch, {-1, -1}, n, d2), 0.0f);
    EXPECT_EQ(n, TPointF(0, 0));
}

TEST(GLGeneral, SameAndZeroTolerances)
{
    EXPECT_TRUE(IsSameSingle(1000, 1000.09f));
    EXPECT_FALSE(IsSameSingle(1000, 1000.2f));
    EXPECT_TRUE(IsSameSingle(0, 0.0001f));
    EXPECT_TRUE(IsZeroSingle(-0.0001f));
    EXPECT_FALSE(IsZeroSingle(0.00011f));
    EXPECT_EQ(SafeDivide(1, 0), 2147483648.0f);
    EXPECT_EQ(CeilPos(2.0), 2);
    EXPECT_EQ(CeilPos(2.1), 3);
}

TEST(BezUtils, TurnFractionOfASymmetricArch)
{
    const TCubicBezier arch = Bz({0, 0}, {0, 4}, {4, 4}, {4, 0});
    EXPECT_TRUE(Near(BzrTAtTurnFraction(arch, 0.5f), 0.5, 1e-4)); // the horizontal tangent
    TPointF apex;
    EXPECT_FALSE(BzrTangentApex(arch, apex)); // both end tangents point up: the rays never meet
    ASSERT_TRUE(BzrTangentApex(Bz({0, 0}, {1, 1}, {3, 1}, {4, 0}), apex));
    EXPECT_TRUE(Near(apex, TPointF(2, 2), 1e-6));
    EXPECT_TRUE(Near(BzrCurvature(arch, 0.5f), -144.0 / 216, 1e-6)); // v = (6, 0), a = (0, -24)
}
