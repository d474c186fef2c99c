// The geometry welder's offset of one self-crossing ring, region against region through Clipper:
// outwards it is the filled region (non-zero windings) grown by the distance; inwards it keeps all
// of Clipper's own offset of the ring and nothing beyond the filled region shrunk by the distance.
// The sign of the ring's area says which loops count: a figure-eight keeps the loop its area
// favours, and a ring whose area is not positive is a hole, which alone offsets to nothing.
#include "weld/job/GeoWelder.h"
#include "curves/CompoundGeo.h"
#include "curves/GeoCurveClass.h"
#include "weld/job/clipper_curve_utils.h"
#include "StarFixtures.h"
#include <clipper.hpp>
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double kSelfCrossScale = 1024; // Clipper's grid per field unit
constexpr float kSelfCrossArcTol = 0.01f;

ClipperLib::Paths SelfCrossRingPaths(const std::vector<TPointF>& p)
{
    ClipperLib::Path path;
    for (const TPointF& q : p)
        path.emplace_back(ClipperLib::cInt(std::llround(q.X * kSelfCrossScale)),
                          ClipperLib::cInt(std::llround(q.Y * kSelfCrossScale)));
    return {path};
}

ClipperLib::Paths SelfCrossGeoPaths(TGeoCurve* g)
{
    TClipperMan m;
    m.SetIntScale(kSelfCrossScale);
    m.SetFlatTolMM(0.002f);
    TMiniSegList segs;
    return m.FlattenGeoPaths(g, segs);
}

// Clipper's round offset of the paths (a positive fill of the raw offset).
ClipperLib::Paths SelfCrossClipperOffset(const ClipperLib::Paths& in, double d)
{
    ClipperLib::ClipperOffset co;
    co.ArcTolerance = kSelfCrossArcTol * kSelfCrossScale;
    co.AddPaths(in, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
    ClipperLib::Paths sol;
    co.Execute(sol, d * kSelfCrossScale);
    return sol;
}

// The filled region of a ring: its non-zero windings, as simple rings.
ClipperLib::Paths SelfCrossFilled(const ClipperLib::Paths& in)
{
    ClipperLib::Clipper c;
    c.AddPaths(in, ClipperLib::ptSubject, true);
    ClipperLib::Paths sol;
    c.Execute(ClipperLib::ctUnion, sol, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    return sol;
}

double SelfCrossArea(const ClipperLib::Paths& ps)
{
    double a = 0;
    for (const auto& p : ps)
        a += ClipperLib::Area(p);
    return a / (kSelfCrossScale * kSelfCrossScale);
}

// The area of a's region outside b's (a weld result's rings are read even-odd, Clipper's by their
// non-zero windings).
double SelfCrossAreaOutside(const ClipperLib::Paths& a, ClipperLib::PolyFillType fa, const ClipperLib::Paths& b,
                            ClipperLib::PolyFillType fb)
{
    ClipperLib::Clipper c;
    c.AddPaths(a, ClipperLib::ptSubject, true);
    c.AddPaths(b, ClipperLib::ptClip, true);
    ClipperLib::Paths sol;
    c.Execute(ClipperLib::ctDifference, sol, fa, fb);
    return SelfCrossArea(sol);
}

double SelfCrossPerimeter(const ClipperLib::Paths& ps)
{
    double s = 0;
    for (const auto& p : ps)
        for (size_t i = 0; i < p.size(); ++i) {
            const auto& a = p[i];
            const auto& b = p[(i + 1) % p.size()];
            s += std::hypot(double(b.X - a.X), double(b.Y - a.Y));
        }
    return s / kSelfCrossScale;
}

std::unique_ptr<TGeoCurve> SelfCrossOffset(const std::vector<TPointF>& p, double d)
{
    auto geos = startest::OneRingGeos(p);
    TGeoWelder w;
    return w.OffsetGeos(geos.Get(), float(d), kSelfCrossArcTol, curveclass::osRound);
}

struct TSelfCrossCase {
    const char* name;
    std::vector<TPointF> pts;
};

std::vector<TSelfCrossCase> SelfCrossCases()
{
    return {
        {"star {5/2}", startest::StarPolygonPoints(5, 2, 40, 50)},
        {"star {7/3}", startest::StarPolygonPoints(7, 3, 40, 50)},
        {"star {1250/7}", startest::StarPolygonPoints(1250, 7, 1200, 1400)},
        // a square whose path loops once more around an inner rectangle, crossing its own leg
        {"inner loop",
         {{0, 0}, {100, 0}, {100, 100}, {50, 100}, {50, 60}, {30, 60}, {30, 40}, {60, 40}, {60, 100}, {0, 100}}},
        {"crossed loop",
         {{0, 0}, {100, 0}, {100, 100}, {50, 100}, {50, 40}, {70, 40}, {70, 60}, {40, 60}, {40, 100}, {0, 100}}},
        // a square traced twice round, one unit apart
        {"square twice", {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 1}, {99, 1}, {99, 99}, {1, 99}, {1, 0}}},
        {"figure-eight, unequal loops", {{0, 0}, {120, 60}, {120, 0}, {0, 100}}},
    };
}

} // namespace

// Outwards the filled region grows by the distance (for rings whose windings are never negative);
// inwards the result holds Clipper's offset of the ring and lies within the filled region shrunk by
// the distance. The bound is the arc tolerance plus the weld's snap distance along the outline.
TEST(SelfCrossingOffset, RegionLiesBetweenClippersOffsetAndTheShrunkOrGrownFilledRegion)
{
    using ClipperLib::pftEvenOdd;
    using ClipperLib::pftNonZero;
    for (const TSelfCrossCase& c : SelfCrossCases())
        for (const double d : {5.0, 2.0, -2.0, -5.0}) {
            SCOPED_TRACE(std::string(c.name) + ", distance " + std::to_string(d));
            const auto ring = SelfCrossRingPaths(c.pts);
            const auto clipper = SelfCrossClipperOffset(ring, d);
            const auto filled = SelfCrossClipperOffset(SelfCrossFilled(ring), d);
            const double tol = 0.02 * SelfCrossPerimeter(filled);
            auto r = SelfCrossOffset(c.pts, d);
            ASSERT_TRUE(r);
            const auto got = SelfCrossGeoPaths(r.get());
            EXPECT_LE(SelfCrossAreaOutside(got, pftEvenOdd, filled, pftNonZero), tol);
            if (d < 0)
                EXPECT_LE(SelfCrossAreaOutside(clipper, pftNonZero, got, pftEvenOdd), tol);
            else if (std::string(c.name).rfind("figure-eight", 0) != 0)
                EXPECT_LE(SelfCrossAreaOutside(filled, pftNonZero, got, pftEvenOdd), tol);
            EXPECT_EQ(r->ContourCount(), 1);
        }
}

// The loops of a figure-eight turn opposite ways. With the counter-clockwise loop the larger, the
// offset is that loop's; inwards that is Clipper's offset of the ring. Reversed, or with loops of
// equal area, the ring's area is not positive and it offsets like a lone hole: to nothing.
TEST(SelfCrossingOffset, FigureEightKeepsTheLoopItsAreaFavours)
{
    using ClipperLib::pftEvenOdd;
    using ClipperLib::pftNonZero;
    struct Case {
        const char* name;
        std::vector<TPointF> pts;
        bool kept;
    } cases[] = {
        {"larger loop counter-clockwise", {{0, 0}, {120, 60}, {120, 0}, {0, 100}}, true},
        {"larger loop clockwise", {{0, 100}, {120, 0}, {120, 60}, {0, 0}}, false},
        {"equal loops", {{0, 0}, {100, 100}, {100, 0}, {0, 100}}, false},
        {"equal loops reversed", {{0, 100}, {100, 0}, {100, 100}, {0, 0}}, false},
    };
    for (const Case& c : cases)
        for (const double d : {5.0, 2.0, -2.0, -5.0}) {
            SCOPED_TRACE(std::string(c.name) + ", distance " + std::to_string(d));
            auto r = SelfCrossOffset(c.pts, d);
            if (!c.kept) {
                EXPECT_TRUE(!r || r->ContourCount() == 0);
                continue;
            }
            ASSERT_TRUE(r);
            ASSERT_EQ(r->ContourCount(), 1);
            // the larger loop: the triangle left of the crossing at (75, 37.5), counter-clockwise
            const auto ring = SelfCrossRingPaths(c.pts);
            const auto own = SelfCrossClipperOffset(SelfCrossRingPaths({{75, 37.5f}, {0, 100}, {0, 0}}), d);
            const double tol = 0.02 * SelfCrossPerimeter(own);
            const auto got = SelfCrossGeoPaths(r.get());
            EXPECT_LE(
                SelfCrossAreaOutside(got, pftEvenOdd, SelfCrossClipperOffset(SelfCrossFilled(ring), d), pftNonZero),
                tol);
            if (d < 0) {
                const auto clipper = SelfCrossClipperOffset(ring, d);
                EXPECT_LE(SelfCrossAreaOutside(clipper, pftNonZero, got, pftEvenOdd), tol);
                EXPECT_LE(SelfCrossAreaOutside(got, pftEvenOdd, clipper, pftNonZero), tol);
            }
            // the larger loop's own offset, and of the other loop no more than lies within the
            // distance of the crossing
            EXPECT_LE(SelfCrossAreaOutside(own, pftNonZero, got, pftEvenOdd), tol);
            EXPECT_LE(SelfCrossAreaOutside(got, pftEvenOdd, own, pftNonZero), tol + M_PI * d * d);
        }
}
