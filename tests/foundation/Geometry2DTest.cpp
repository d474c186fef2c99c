#include "foundation/geometry/Geometry2D.h"
#include "foundation/base/FloatMath.h"
#include "support/Near.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

using corvane::test::Near;

namespace {
constexpr double kPi = std::numbers::pi;
// Results are single precision: a few float ulps of values around 1..10.
constexpr double kTol = 1e-5;
} // namespace

TEST(Geometry2DConversion, BoundsToRectRoundsHalvesDown)
{
    EXPECT_EQ(BoundsToRect(InvalidBounds), TRect(0, 0, 0, 0));
    EXPECT_EQ(BoundsToRect(MakeBoundsXY(0.5f, 1.5f, 2.5f, -0.5f)), TRect(0, 1, 2, -1));
    EXPECT_EQ(BoundsToRect(MakeBoundsXY(0.6f, -1.4f, 2.49f, 7)), TRect(1, -1, 2, 7));
    EXPECT_EQ(PtToPoint(MakePt(2.5f, -2.5f)), TPoint(2, -3));
    EXPECT_EQ(PointToPt(TPoint(3, -4)), MakePt(3, -4));
    EXPECT_EQ(RectToBounds(TRect(1, 2, 3, 4)), MakeBoundsXY(1, 2, 3, 4));
    EXPECT_EQ(BoundsToRectF(MakeBoundsXY(1, 2, 3, 4)), TRectF(1, 2, 3, 4));
    EXPECT_EQ(RectFToBounds(TRectF(1, 2, 3, 4)), MakeBoundsXY(1, 2, 3, 4));
    EXPECT_EQ(MakeBoundsNorm(MakePt(5, 1), MakePt(2, 3)), MakeBoundsXY(2, 1, 5, 3));
    EXPECT_EQ(MakeBounds(MakePt(5, 1), MakePt(2, 3)), MakeBoundsXY(5, 1, 2, 3)); // as given
    EXPECT_EQ(EmptyBounds2D, InvalidBounds);
}

TEST(Geometry2DVectors, ArithmeticAndLengths)
{
    const TPointF a(1, 2), b(4, 6);
    EXPECT_EQ(PtAdd(a, b), MakePt(5, 8));
    EXPECT_EQ(PtSub(a, b), MakePt(-3, -4));
    EXPECT_EQ(PtDelta(a, b), MakePt(3, 4));
    EXPECT_EQ(PtScale(a, 2), MakePt(2, 4));
    EXPECT_EQ(PtLength(PtDelta(a, b)), 5);
    EXPECT_EQ(PtSetLength(MakePt(3, 4), 10), MakePt(6, 8));
    EXPECT_EQ(PtSetLength(MakePt(0, 0), 10), MakePt(0, 0));
    EXPECT_EQ(PtUnitDir(a, b), MakePt(0.6f, 0.8f));
    EXPECT_EQ(PtPerp(MakePt(1, 2)), MakePt(-2, 1));
    EXPECT_TRUE(Near(PtRotate(MakePt(1, 0), float(kPi / 2)), MakePt(0, 1), kTol));
    EXPECT_EQ(PtLerp(a, b, 0.5f), MakePt(2.5f, 4));
    EXPECT_EQ(PtBlend(a, b, 0.25f), MakePt(1.75f, 3));
    EXPECT_EQ(PtDot(a, b), 16);
    EXPECT_EQ(PtCross(a, b), -2);
    EXPECT_EQ(PtSignedArea(a, b), -1);
    EXPECT_EQ(PtTriArea(MakePt(0, 0), MakePt(4, 0), MakePt(0, 3)), 6);
    EXPECT_EQ(PtCosAngle(MakePt(0, 0), b), 0);
    EXPECT_EQ(PtCosAngle(MakePt(2, 0), MakePt(0, 5)), 0);
    EXPECT_TRUE(Near(PtCosAngle(MakePt(1, 1), MakePt(1, 0)), std::sqrt(0.5), kTol));
    EXPECT_EQ(PtDistSqr(a, b), 25);
    EXPECT_EQ(PtDistSqrXY(a, b), 25);
    EXPECT_EQ(DistSqrXY(1, 2, 4, 6), 25);
    EXPECT_TRUE(PtEqualTol(a, MakePt(1.1f, 1.9f), 0.11f));
    EXPECT_FALSE(PtEqualTol(a, MakePt(1.1f, 1.9f), 0.09f));
}

TEST(Geometry2DAngles, SignedAnglesAndWrapping)
{
    EXPECT_TRUE(Near(PtAngleBetween(MakePt(1, 0), MakePt(0, 1)), kPi / 2, kTol));
    EXPECT_TRUE(Near(PtAngleBetween(MakePt(0, 1), MakePt(1, 0)), -kPi / 2, kTol));
    // From 170 degrees to -170 degrees is +20 degrees after one wrap.
    const double a1 = 170 * kPi / 180, a2 = -170 * kPi / 180;
    EXPECT_TRUE(Near(AngleBetweenXY(float(std::cos(a1)), float(std::sin(a1)), float(std::cos(a2)), float(std::sin(a2))),
                     20 * kPi / 180, 1e-5));
    EXPECT_TRUE(Near(AngleDiff(0.1f, float(2 * kPi - 0.1)), 0.2, 1e-5));
    EXPECT_TRUE(Near(AngleDiff(-0.1f, 0.1f), -0.2, 1e-6));
    EXPECT_TRUE(VecsAlignedDeg(MakePt(1, 0), MakePt(1, 0.1f), 10));
    EXPECT_FALSE(VecsAlignedDeg(MakePt(1, 0), MakePt(1, 0.5f), 10));
    EXPECT_FALSE(VecsAlignedDeg(MakePt(1, 0), MakePt(-1, 0), 10)); // opposite is not aligned
    EXPECT_TRUE(VecsParallelCos(MakePt(1, 0), MakePt(-1, 0.001f), 0.999f));
    EXPECT_FALSE(VecsParallelCos(MakePt(1, 0), MakePt(1, 1), 0.999f));
}

// The angle between two vectors is atan2's (of their cross and dot products) rounded to a float,
// to the bit, wherever they point: nearly parallel pairs (the common case, taken without atan2 where
// that cannot change the float), exactly parallel ones (signed zeros), near the edge of that road,
// across, against each other, and at extreme magnitudes.
TEST(Geometry2DAngles, AngleBetweenIsTheFloatOfAtan2)
{
    auto definition = [](const TPointF& a, const TPointF& b) {
        return float(std::atan2(double(a.X) * b.Y - double(b.X) * a.Y, double(a.X) * b.X + double(a.Y) * b.Y));
    };
    auto bits = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        return u;
    };
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        TPointF a, b;
    };
    std::vector<Case> cases = {
        {MakePt(1, 0), MakePt(1, 0)},       {MakePt(1, 0), MakePt(2, 0)},        {MakePt(-1, 0), MakePt(-3, 0)},
        {MakePt(0, -1), MakePt(0, -2)},     {MakePt(1, 1), MakePt(2, 2)},        {MakePt(1, 0), MakePt(1, 1e-30f)},
        {MakePt(1, 0), MakePt(1, -1e-30f)}, {MakePt(1, 0), MakePt(1, 1e-44f)},   {MakePt(1e-20f, 0), MakePt(1e-20f, 1e-25f)},
        {MakePt(1e30f, 0), MakePt(1e30f, 1e25f)}, {MakePt(3e38f, 1), MakePt(3e38f, 2)}, {MakePt(1, 0), MakePt(8, 1)},
        {MakePt(1, 0), MakePt(8, -1)},      {MakePt(1, 0), MakePt(7.99f, 1)},    {MakePt(1, 0), MakePt(8.01f, 1)},
        {MakePt(1, 0), MakePt(-1, 1e-6f)},  {MakePt(1, 0), MakePt(-1, 0)},       {MakePt(1, 0), MakePt(0, 1)},
        {MakePt(0, 0), MakePt(1, 1)},       {MakePt(0, 0), MakePt(0, 0)},        {MakePt(1, 0), MakePt(inf, 1)},
        {MakePt(1, 0), MakePt(1, inf)},     {MakePt(1, 0), MakePt(nan, 1)},      {MakePt(1, 0), MakePt(1, nan)},
    };
    std::mt19937 rng(41);
    std::uniform_real_distribution<double> dir(-std::numbers::pi, std::numbers::pi), len(-6, 6);
    std::uniform_real_distribution<double> turn(-0.14, 0.14);
    for (int i = 0; i < 200000; ++i) {
        // Nearly parallel pairs of all sizes and directions (a pixel-step piece and the next).
        const double d = dir(rng), t = i % 4 == 0 ? turn(rng) * 1e-3 : turn(rng);
        const double la = std::pow(10.0, len(rng)), lb = i % 3 ? la : std::pow(10.0, len(rng));
        cases.push_back({MakePt(float(la * std::cos(d)), float(la * std::sin(d))),
                         MakePt(float(lb * std::cos(d + t)), float(lb * std::sin(d + t)))});
        // Any pair.
        if (i % 8 == 0)
            cases.push_back({MakePt(float(len(rng)), float(len(rng))), MakePt(float(len(rng)), float(len(rng)))});
    }
    int failures = 0;
    for (const Case& c : cases) {
        const float got = PtAngleBetween(c.a, c.b), want = definition(c.a, c.b);
        if (bits(got) != bits(want) && !(std::isnan(got) && std::isnan(want)) && ++failures <= 5)
            ADD_FAILURE() << c.a.X << "," << c.a.Y << " " << c.b.X << "," << c.b.Y << ": " << got << " vs " << want;
    }
    EXPECT_EQ(failures, 0);
}

TEST(Geometry2DLines, Intersections)
{
    float t, u;
    ASSERT_TRUE(LineIntersectParams(MakePt(0, 0), MakePt(2, 0), MakePt(1, -1), MakePt(1, 3), t, u));
    EXPECT_EQ(t, 0.5f);
    EXPECT_EQ(u, 0.25f);
    TPointF p;
    ASSERT_TRUE(SegIntersectPt(MakePt(0, 0), MakePt(2, 0), MakePt(1, -1), MakePt(1, 3), p));
    EXPECT_EQ(p, MakePt(1, 0));
    EXPECT_FALSE(SegIntersectPt(MakePt(0, 0), MakePt(2, 0), MakePt(3, -1), MakePt(3, 3), p)); // t = 1.5

    double td, ud;
    EXPECT_FALSE(SegIntersectParamsD(MakePt(0, 0), MakePt(1, 0), MakePt(0, 1), MakePt(1, 1), td, ud));
    EXPECT_EQ(td, -1);
    EXPECT_EQ(ud, -1);
    EXPECT_FALSE(SegIntersectParamsD(MakePt(0, 0), MakePt(2, 0), MakePt(3, -1), MakePt(3, 3), td, ud));
    EXPECT_EQ(td, 1.5); // stored, though out of range
    EXPECT_TRUE(LineIntersectParamsD(MakePt(0, 0), MakePt(2, 0), MakePt(3, -1), MakePt(3, 3), td, ud));
    EXPECT_EQ(td, 1.5);
    EXPECT_EQ(ud, 0.25);
}

TEST(Geometry2DLines, SidesDistancesProjections)
{
    const TPointF a(0, 0), b(4, 0);
    EXPECT_EQ(PtSideOfLine(a, b, MakePt(1, 2)), 8);
    EXPECT_TRUE(PtLeftOfLine(a, b, MakePt(1, 2)));
    EXPECT_TRUE(PtLeftOfLine(a, b, MakePt(7, 0))); // on the line counts as left
    EXPECT_FALSE(PtLeftOfLine(a, b, MakePt(1, -2)));
    EXPECT_EQ(PtLineDistSqr(a, b, MakePt(9, 3)), 9);
    EXPECT_EQ(PtLineDist(a, b, MakePt(9, -3)), 3);
    EXPECT_EQ(PtLineDistSqr(a, a, MakePt(3, 4)), 25); // degenerate line: distance to A
    EXPECT_EQ(PtProjectParam(a, b, MakePt(1, 5)), 0.25f);
    EXPECT_EQ(PtProjectParam(a, a, MakePt(1, 5)), 2147483648.0f);
    EXPECT_EQ(PtClosestOnSeg(a, a, MakePt(1, 5)), a);
    EXPECT_EQ(PtClosestOnSeg(a, b, MakePt(-3, 5)), a);
    EXPECT_EQ(PtClosestOnSeg(a, b, MakePt(9, 5)), b);
    EXPECT_EQ(PtClosestOnSeg(a, b, MakePt(1, 5)), MakePt(1, 0));
    EXPECT_EQ(PtSegDistSqr(a, b, MakePt(7, 4)), 25);
    EXPECT_EQ(PtSegDist(a, b, MakePt(2, -3)), 3);
    EXPECT_TRUE(PtNearLine(a, b, MakePt(100, 0.5f), 0.6f));
    EXPECT_FALSE(PtNearLine(a, b, MakePt(1, 0.7f), 0.6f));
    EXPECT_TRUE(PtOnSegTol(a, b, MakePt(2, 0.01f), 0.01f));
    EXPECT_FALSE(PtOnSegTol(a, b, MakePt(5, 0), 0.01f));
    EXPECT_FALSE(PtOnSegTol(a, b, MakePt(2, 0.1f), 0.01f));
    EXPECT_EQ(PtOffsetNormal(MakePt(1, 1), MakePt(2, 0), 0.5f), MakePt(1, 0.5f));
    EXPECT_EQ(PtOffsetNormal(MakePt(1, 1), MakePt(0, 0), 0.5f), MakePt(1, 1));
}

TEST(Geometry2DLines, NearestSegmentSearchSkipsSegmentsWithNonFiniteEnds)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    const TPointF p = MakePt(1, 1);
    const TPointF ends[][2] = {{MakePt(inf, 0), MakePt(0, 0)},
                               {MakePt(0, 0), MakePt(-inf, 3)},
                               {MakePt(nan, 0), MakePt(0, 0)},
                               {MakePt(0, inf), MakePt(0, -inf)},
                               {MakePt(inf, inf), MakePt(2, 2)}};
    for (const auto& e : ends) {
        double best = 1e77; // a search radius of 3.4e38, squared
        float t = 0.5f, x = 7, y = 7;
        EXPECT_FALSE(SegNearestUpdate(e[0], e[1], p, best, t, x, y)) << e[0].X << "," << e[1].X;
        EXPECT_EQ(best, 1e77);
        EXPECT_EQ(t, 0.5f);
    }
}

TEST(Geometry2DLines, NearestSegmentSearch)
{
    double best = 100;
    float t = -1, x = 0, y = 0;
    EXPECT_TRUE(SegNearestUpdate(MakePt(0, 0), MakePt(10, 0), MakePt(3, 2), best, t, x, y));
    EXPECT_EQ(best, 4);
    EXPECT_EQ(t, 0.3f);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 0);
    // A farther segment does not replace it, and a segment outside the box of radius 2 is skipped.
    EXPECT_FALSE(SegNearestUpdate(MakePt(0, 5), MakePt(10, 5), MakePt(3, 2), best, t, x, y));
    EXPECT_FALSE(SegNearestUpdate(MakePt(6, -5), MakePt(6, 5), MakePt(3, 2), best, t, x, y));
    EXPECT_TRUE(SegNearestUpdate(MakePt(4, -5), MakePt(4, 5), MakePt(3, 2), best, t, x, y));
    EXPECT_EQ(best, 1);
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 2);

    best = 100;
    EXPECT_TRUE(SegNearestUpdateXY(0, 0, 10, 0, 3, 2, best, x, y));
    EXPECT_EQ(best, 4);
    EXPECT_EQ(x, 3);
    EXPECT_TRUE(SegNearestUpdateXY(0, 1, 0, 5, -1, 0, best, x, y)); // before the start: end point A
    EXPECT_EQ(best, 2);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 1);
    EXPECT_FALSE(SegNearestUpdateXY(0, 10, 0, 20, -1, 0, best, x, y));
    EXPECT_TRUE(SegNearestUpdateXY(-1, 1, -1, 1, -1, 0, best, x, y)); // a point segment
    EXPECT_EQ(best, 1);
}

TEST(Geometry2DTriangles, CornersAndTriangles)
{
    // Left turn at B: inside means left of both edges.
    const TPointF a(0, 0), b(4, 0), c(4, 4);
    EXPECT_TRUE(PtInCorner(a, b, c, MakePt(3, 1)));
    EXPECT_FALSE(PtInCorner(a, b, c, MakePt(5, 1)));
    // Right turn: either side suffices.
    EXPECT_TRUE(PtInCorner(a, b, MakePt(4, -4), MakePt(5, 1)));
    EXPECT_TRUE(PtInCorner(a, b, MakePt(4, -4), MakePt(5, -1)));
    EXPECT_FALSE(PtInCorner(a, b, MakePt(4, -4), MakePt(3, -1)));

    EXPECT_TRUE(PtsSameSide(MakePt(1, 1), MakePt(2, 5), a, b));
    EXPECT_TRUE(PtsSameSide(MakePt(1, 0), MakePt(2, -5), a, b)); // on the line counts
    EXPECT_FALSE(PtsSameSide(MakePt(1, 1), MakePt(2, -5), a, b));
    EXPECT_TRUE(PtInTriangle(a, b, c, MakePt(3, 1)));
    EXPECT_TRUE(PtInTriangle(a, b, c, MakePt(2, 0))); // boundary
    EXPECT_FALSE(PtInTriangle(a, b, c, MakePt(1, 2)));
}

TEST(Geometry2DTriangles, OrientedTriangleLooksAtCornerC)
{
    const TPointF a(0, 0), b(4, 0), c(2, 3);
    const TPointF beyondAB(2, -5); // inside the angle at C, beyond edge A-B
    EXPECT_TRUE(PtInTriangleOriented(a, b, c, beyondAB));
    EXPECT_TRUE(PtInTriangleOriented(b, a, c, beyondAB));
    EXPECT_TRUE(PtInTriangleOriented(a, b, c, MakePt(2, 1)));
    EXPECT_FALSE(PtInTriangleOriented(a, b, c, MakePt(-3, 0)));
    EXPECT_FALSE(PtInTriangleOriented(b, a, c, MakePt(7, 0)));
}

TEST(Geometry2DTriangles, SegmentMayCrossTriangle)
{
    const TPointF a(0, 0), b(4, 0), c(2, 3);
    // Behind C along C->B while A lies ahead: rejected early.
    EXPECT_FALSE(SegMayCrossTriangle(a, b, c, MakePt(0, 6), MakePt(-1, 7)));
    // Control points inside the triangle.
    EXPECT_TRUE(SegMayCrossTriangle(a, b, c, MakePt(2, 1), MakePt(2.5f, 1)));
    // P and Q both outside edge B-C: the piece cannot reach the triangle.
    EXPECT_FALSE(SegMayCrossTriangle(a, b, c, MakePt(4, 3), MakePt(3.5f, 3.2f)));
    // P outside B-C, Q outside C-A: the piece may pass through.
    EXPECT_TRUE(SegMayCrossTriangle(a, b, c, MakePt(4, 3), MakePt(0, 3)));
}

TEST(Geometry2DTriangles, MiterChordAndTangents)
{
    // A right-angle left turn at (10, 0), offset 1 to the left: the corner (9, 1).
    EXPECT_TRUE(Near(PtMiterPt(MakePt(0, 0), MakePt(10, 0), MakePt(10, 10), 1), MakePt(9, 1), kTol));
    // A full reversal is clamped at 0.9 pi: a long but finite miter.
    const TPointF m = PtMiterPt(MakePt(0, 0), MakePt(10, 0), MakePt(0, 1e-7f), 1);
    EXPECT_TRUE(std::isfinite(m.X));
    EXPECT_TRUE(Near(m.X, 10 - std::tan(0.45 * kPi), 1e-4));
    EXPECT_TRUE(Near(ChordNormalPt(MakePt(0, 0), MakePt(2, 0), 0, 1), MakePt(1, 1), kTol));

    TPointF r;
    EXPECT_TRUE(TangentMeetPt(MakePt(0, 0), MakePt(1, 0), MakePt(2, 2), MakePt(0, -1), r));
    EXPECT_EQ(r, MakePt(2, 0));
    EXPECT_TRUE(TangentMeetPt(MakePt(0, 0), MakePt(1, 0), MakePt(4, 0), MakePt(0, 1), r)); // along the chord
    EXPECT_EQ(r, MakePt(2, 0));
    EXPECT_FALSE(TangentMeetPt(MakePt(0, 0), MakePt(-1, 0), MakePt(2, 2), MakePt(0, -1), r)); // s < 0
    EXPECT_FALSE(TangentMeetPt(MakePt(0, 0), MakePt(0, 1), MakePt(2, 0), MakePt(0, 2), r));   // parallel rays
}

namespace {
// The plain writing of the tangents' meeting point from the exported helpers.
bool PlainTangentMeetPt(const TPointF& a, const TPointF& dA, const TPointF& b, const TPointF& dB, TPointF& r)
{
    if (VecsParallelCos(PtSub(b, a), dA, 0.999975f) || VecsParallelCos(PtSub(a, b), dB, 0.999975f)) {
        r = PtBlend(a, b, 0.5f);
        return true;
    }
    const double det = double(dB.X) * dA.Y - double(dA.X) * dB.Y;
    if (std::fabs(det) < 1e-10)
        return false;
    const double ex = double(a.X) - b.X, ey = double(b.Y) - a.Y;
    const double s = (dB.Y * ex + dB.X * ey) / det;
    const double t = (dA.Y * ex + dA.X * ey) / det;
    if (s < 0 || t < 0)
        return false;
    r = TPointF(float(((a.X + s * dA.X) + (b.X + t * dB.X)) / 2), float(((a.Y + s * dA.Y) + (b.Y + t * dB.Y)) / 2));
    return true;
}
} // namespace

TEST(Geometry2DLines, TangentMeetPointKeepsThePlainBits)
{
    // Random ends and directions of every size, directions along the chord (within and just outside
    // the parallel test), opposite and parallel rays, zero directions.
    std::mt19937 rng(445);
    std::uniform_real_distribution<float> u(-1, 1);
    std::uniform_int_distribution<int> scale(-30, 30);
    for (int i = 0; i < 40000; ++i) {
        const float k = std::ldexp(1.0f, scale(rng));
        const TPointF a(u(rng) * k, u(rng) * k), b(u(rng) * k, u(rng) * k);
        TPointF dA(u(rng), u(rng)), dB(u(rng), u(rng));
        const TPointF chord = PtSub(b, a);
        const float tilt = std::ldexp(u(rng), -scale(rng) / 3 - 8);
        switch (i % 6) {
        case 1: dA = TPointF(chord.X - tilt * chord.Y, chord.Y + tilt * chord.X); break;
        case 2: dB = TPointF(-chord.X + tilt * chord.Y, -chord.Y - tilt * chord.X); break;
        case 3: dB = dA; break;
        case 4: dB = TPointF(-dA.X, -dA.Y); break;
        case 5: dA = TPointF(0, 0); break;
        default: break;
        }
        TPointF got(7, 7), want(7, 7);
        const bool g = TangentMeetPt(a, dA, b, dB, got), w = PlainTangentMeetPt(a, dA, b, dB, want);
        ASSERT_EQ(g, w) << i;
        ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << i;
        const float c = 0.999975f;
        const double dot = double(chord.X) * dA.X + double(chord.Y) * dA.Y;
        const double l2 = (double(chord.X) * chord.X + double(chord.Y) * chord.Y) * (double(dA.X) * dA.X + double(dA.Y) * dA.Y);
        ASSERT_EQ(VecsParallelCos(chord, dA, c), dot * dot > std::fabs(l2 * c) * c) << i;
    }
}

TEST(Geometry2DQuadratic, ControlPointSplitArea)
{
    const TPointF a(0, 0), b(4, 0), ctrl(2, 4);
    // The quadratic through ctrl has its midpoint at (2, 2).
    EXPECT_EQ(QuadCtrlThroughPt(MakePt(2, 2), a, b, 0.5f), ctrl);
    EXPECT_EQ(QuadCtrlThroughPt(MakePt(9, 9), a, b, 0), MakePt(2, 0));
    std::array<TPointF, 3> first, last;
    QuadSplit(0.5f, a, ctrl, b, first, last);
    EXPECT_EQ(first[0], a);
    EXPECT_EQ(first[1], MakePt(1, 2));
    EXPECT_EQ(first[2], MakePt(2, 2));
    EXPECT_EQ(last[0], MakePt(2, 2));
    EXPECT_EQ(last[1], MakePt(3, 2));
    EXPECT_EQ(last[2], b);
    // Quadratic arch from A to B plus the straight closing piece B->A (control at its midpoint):
    // the enclosed area is 2/3 of the control triangle, 2/3 * 8; negative for this winding.
    const float area = QuadSegArea(a, ctrl, b) + QuadSegArea(b, MakePt(2, 0), a);
    EXPECT_TRUE(Near(area, -16.0 / 3, kTol));
}

TEST(Geometry2DBounds, AccumulationAndTests)
{
    const TBounds2D b = MakeBoundsXY(1, 2, 5, 4);
    EXPECT_EQ(BoundsUnion(InvalidBounds, b), b);
    EXPECT_EQ(BoundsAddPt(InvalidBounds, MakePt(3, -1)), MakeBoundsXY(3, -1, 3, -1));
    EXPECT_EQ(BoundsAddPt(b, MakePt(7, 0)), MakeBoundsXY(1, 0, 7, 4));
    EXPECT_EQ(BoundsWidth(b), 4);
    EXPECT_EQ(BoundsHeight(b), 2);
    EXPECT_EQ(BoundsDiagonal(MakeBoundsXY(0, 0, 3, 4)), 5);
    EXPECT_EQ(BoundsNormalize(MakeBoundsXY(5, 4, 1, 2)), b);
    EXPECT_TRUE(BoundsNotEmpty(MakeBoundsXY(0, 0, 5, 0)));
    EXPECT_FALSE(BoundsNotEmpty(MakeBoundsXY(0, 0, 0, 0)));
    EXPECT_FALSE(BoundsNotEmpty(InvalidBounds));
    EXPECT_FALSE(BoundsValid(MakeBoundsXY(0, 0, 5, 0)));
    EXPECT_TRUE(BoundsValid(b));
    EXPECT_EQ(BoundsIntersection(b, MakeBoundsXY(4, 3, 9, 9)), MakeBoundsXY(4, 3, 5, 4));
    EXPECT_EQ(BoundsInflate(b, 1), MakeBoundsXY(0, 1, 6, 5));
    EXPECT_EQ(BoundsOffset(b, 1, -1), MakeBoundsXY(2, 1, 6, 3));
    EXPECT_TRUE(BoundsEqualTol(b, MakeBoundsXY(1.05f, 2, 5, 3.95f), 0.1f));
    EXPECT_TRUE(BoundsOverlapTol(b, MakeBoundsXY(5.5f, 0, 9, 9), 0.5f));
    EXPECT_FALSE(BoundsOverlapTol(b, MakeBoundsXY(5.6f, 0, 9, 9), 0.5f));
    EXPECT_TRUE(BoundsOverlapTol(b, MakeBoundsXY(9, 9, 5.5f, 0), 0.5f)); // normalised first
    EXPECT_TRUE(BoundsInsideTol(MakeBoundsXY(2, 3, 4, 3.5f), b, 0.5f));
    EXPECT_FALSE(BoundsInsideTol(MakeBoundsXY(2, 3, 4, 3.6f), b, 0.5f));
    EXPECT_TRUE(PtInBoundsTol(MakePt(5.1f, 2), b, 0.1f));
    EXPECT_FALSE(PtInBoundsTol(MakePt(5.2f, 2), b, 0.1f));
}

TEST(Geometry2DSimplify, DouglasPeuckerKeepsCorners)
{
    TPoint2DArray collinear;
    for (int i = 0; i <= 10; ++i)
        collinear.push_back(MakePt(float(i), float(2 * i)));
    TIntArray keep(collinear.size(), 0);
    keep.front() = keep.back() = 1;
    SimplifyPtsDP(0.01, collinear, keep, 0, int32_t(collinear.size()) - 1);
    for (size_t i = 1; i + 1 < keep.size(); ++i)
        EXPECT_EQ(keep[i], 0) << i;

    // An L: the corner stays, the points along each leg go.
    TPoint2DArray ell{{0, 0}, {5, 0}, {10, 0}, {10, 5}, {10, 10}};
    TIntArray k2{1, 0, 0, 0, 1};
    SimplifyPtsDP(1, ell, k2, 0, 4);
    EXPECT_EQ(k2, (TIntArray{1, 0, 1, 0, 1}));

    // A zigzag keeps every vertex (each is 10 away from any chord skipping it).
    TPoint2DArray zig;
    for (int i = 0; i < 3000; ++i)
        zig.push_back(MakePt(float(i), float((i % 2) * 10)));
    TIntArray kz(zig.size(), 0);
    kz.front() = kz.back() = 1;
    SimplifyPtsDP(1, zig, kz, 0, int32_t(zig.size()) - 1);
    EXPECT_EQ(std::count(kz.begin(), kz.end(), 1), long(kz.size()));
}

// The per-line form of PtLineDistSqr gives its bits for every point: lines of every length down to
// one point (and nearly one), points on, near and far from them, coordinates small and large.
TEST(Geometry2DLines, LineDistSqrHasPtLineDistSqrsBits)
{
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> coord(-50, 50), unit(-1, 1);
    auto bits = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        return u;
    };
    for (int line = 0; line < 400; ++line) {
        const float scale = std::pow(10.0f, float(line % 9) - 3);
        const TPointF a{coord(rng) * scale, coord(rng) * scale};
        TPointF b{coord(rng) * scale, coord(rng) * scale};
        if (line % 5 == 1)
            b = a;
        else if (line % 5 == 2)
            b = {std::nextafter(a.X, 1e30f), a.Y};
        else if (line % 5 == 3)
            b = {a.X + 1, a.Y};
        const TLineDistSqr dist(a, b);
        for (int k = 0; k < 40; ++k) {
            const float t = unit(rng) * 2;
            TPointF p{a.X + t * (b.X - a.X), a.Y + t * (b.Y - a.Y)};
            if (k % 2)
                p = {p.X + unit(rng) * scale, p.Y + unit(rng) * scale};
            if (k % 7 == 0)
                p = {coord(rng) * 1000, coord(rng)};
            EXPECT_EQ(bits(dist(p)), bits(PtLineDistSqr(a, b, p))) << line << " " << k;
        }
    }
}

// The projection parameter, bit for bit that of its definition through PtDistSqrXY: random lines
// and points at grid scale and small scale, lines a few ulps long and of zero length.
TEST(Geometry2DLines, ProjectParamIsItsDefinitionBitForBit)
{
    auto plain = [](const TPointF& a, const TPointF& b, const TPointF& p) {
        const float l2 = PtDistSqrXY(a, b);
        if (IsZeroUlps(l2))
            return 2147483648.0f;
        const double dot = (double(p.X) - a.X) * (double(b.X) - a.X) + (double(p.Y) - a.Y) * (double(b.Y) - a.Y);
        return float(dot / l2);
    };
    std::mt19937 rng(20261215);
    for (const float scale : {1.0f, 1000.0f, 16777216.0f}) {
        std::uniform_real_distribution<float> u(-scale, scale);
        for (int i = 0; i < 20000; ++i) {
            const TPointF a{u(rng), u(rng)};
            TPointF b{u(rng), u(rng)};
            if (i % 4 == 1)
                b = {std::nextafter(a.X, 2 * scale), a.Y}; // an ulp long
            else if (i % 4 == 2)
                b = a;
            const TPointF p{u(rng), u(rng)};
            const float want = plain(a, b, p), got = PtProjectParam(a, b, p);
            ASSERT_EQ(std::memcmp(&want, &got, sizeof want), 0) << scale << " " << i;
        }
    }
}
