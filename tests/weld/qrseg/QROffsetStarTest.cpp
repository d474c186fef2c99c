// The rational-quadratic engine's round offset of self-crossing stars {n/7}: their neighbouring
// edges are nearly parallel, so crossings are found only up to the snap distance along the edges
// and two pieces of one edge can meet at junctions further apart than snapping reaches. The
// offset must complete and agree with Clipper's offset of the same polygon.
#include "weld/qrseg/QRSegUtils.h"
#include "weld/StarFixtures.h"
#include <clipper.hpp>
#include <cmath>
#include <gtest/gtest.h>

using namespace qrseg;

namespace {

constexpr float kScale = 1024; // field units to grid units

std::vector<TPointF> StarPoints(int n, double r) { return startest::StarPolygonPoints(n, 7, r, 5000); }

double QROffsetStarClipperOffsetArea(const std::vector<TPointF>& p, double d, double arcTol)
{
    ClipperLib::Path path;
    for (const TPointF& q : p)
        path.emplace_back(ClipperLib::cInt(std::llround(q.X * kScale)), ClipperLib::cInt(std::llround(q.Y * kScale)));
    ClipperLib::ClipperOffset co;
    co.ArcTolerance = arcTol * kScale;
    co.AddPath(path, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
    ClipperLib::Paths sol;
    co.Execute(sol, d * kScale);
    double a = 0;
    for (const auto& x : sol)
        a += ClipperLib::Area(x);
    return a / (double(kScale) * kScale);
}

} // namespace

TEST(QROffsetStar, NearlyParallelCrossingsCompleteWithClippersArea)
{
    struct Case {
        int n;
        double r, d;
    } cases[] = {{200, 300, 5}, {500, 960, 5}, {900, 1500, 5}, {400, 300, 2}};
    for (const Case& c : cases) {
        const auto pts = StarPoints(c.n, c.r);
        TSegList L;
        startest::AddScaledRing(L, pts, kScale);
        ASSERT_EQ(L.ContourList().size(), 1u);
        TSegWelder W;
        W.SetOffsetStyle(osRound);
        std::unique_ptr<TSegList> R;
        ASSERT_NO_THROW(R = W.OffsetContour(L.ContourList().front().get(), float(c.d * kScale), 0.01f * kScale, true))
            << "{" << c.n << "/7}";
        ASSERT_TRUE(R);
        double a = 0;
        for (auto& rc : R->ContourList())
            a += rc->GetTotalArea();
        a /= double(kScale) * kScale;
        // Both offsets lie within 0.01 field units of the true one along a boundary of roughly
        // 2 pi r: far less than the 0.1 % asked of the area.
        const double expect = QROffsetStarClipperOffsetArea(pts, c.d, 0.01);
        EXPECT_NEAR(std::fabs(a), expect, expect * 1e-3) << "{" << c.n << "/7}";
    }
}
