// The geometry welder's offset of one self-crossing ring, region against region through Clipper:
// outwards it is the filled region (non-zero windings) grown by the distance; inwards it keeps all
// of Clipper's own offset of the ring and nothing beyond the filled region shrunk by the distance.
// The sign of the ring's area says which loops count: a figure-eight keeps the loop its area
// favours, and a ring whose area is not positive is a hole, which alone offsets to nothing.
// Outwards, a ring of crossing straight pieces goes by Clipper's union of its raw outline instead
// of the self-weld: the same region, without the self-weld's crossing records.
#include "weld/job/GeoWelder.h"
#include "curves/CompoundGeo.h"
#include "curves/GeoCurveClass.h"
#include "weld/common/SerialBucketSort.h"
#include "weld/job/clipper_curve_utils.h"
#include "weld/StarFixtures.h"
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

std::unique_ptr<TGeoCurve> SelfCrossOffset(const std::vector<TPointF>& p, double d, bool byClipper = true)
{
    auto geos = startest::OneRingGeos(p);
    const bool saved = TGeoWelder::OffsetCrossingRingsByClipper();
    TGeoWelder::OffsetCrossingRingsByClipper() = byClipper;
    TGeoWelder w;
    auto r = w.OffsetGeos(geos.Get(), float(d), kSelfCrossArcTol, curveclass::osRound);
    TGeoWelder::OffsetCrossingRingsByClipper() = saved;
    return r;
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
            if (d < 0) {
                EXPECT_LE(SelfCrossAreaOutside(clipper, pftNonZero, got, pftEvenOdd), tol);
            } else if (std::string(c.name).rfind("figure-eight", 0) != 0) {
                EXPECT_LE(SelfCrossAreaOutside(filled, pftNonZero, got, pftEvenOdd), tol);
            }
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

// Outwards, the union of the raw outline gives the self-weld's region (within the arc tolerance and
// the snap distance along the outline) and as many rings. On the star {5000/7}, whose rim pieces
// run within the snap distance of each other, it comes nearer Clipper's offset than the self-weld.
TEST(SelfCrossingOffset, OutwardsTheRawOutlinesUnionGivesTheSelfWeldsRegion)
{
    using ClipperLib::pftEvenOdd;
    using ClipperLib::pftNonZero;
    for (const TSelfCrossCase& c : SelfCrossCases())
        for (const double d : {5.0, 2.0}) {
            SCOPED_TRACE(std::string(c.name) + ", distance " + std::to_string(d));
            auto fast = SelfCrossOffset(c.pts, d, true);
            auto ref = SelfCrossOffset(c.pts, d, false);
            ASSERT_TRUE(fast);
            ASSERT_TRUE(ref);
            EXPECT_EQ(fast->ContourCount(), ref->ContourCount());
            const auto a = SelfCrossGeoPaths(fast.get());
            const auto b = SelfCrossGeoPaths(ref.get());
            const double tol = 0.02 * SelfCrossPerimeter(b);
            EXPECT_LE(SelfCrossAreaOutside(a, pftEvenOdd, b, pftEvenOdd), tol);
            EXPECT_LE(SelfCrossAreaOutside(b, pftEvenOdd, a, pftEvenOdd), tol);
        }
    // a star {5/2} with one side a conic arc bulging outwards: the rebuilt curve keeps its place
    {
        const auto p = startest::StarPolygonPoints(5, 2, 40, 50);
        auto grown = [&](bool byClipper) {
            auto geos = MakeRef<TCompoundGeo>();
            auto g = std::make_unique<TGeoCurve>(nullptr);
            g->BeginUpdate(1e-4f);
            for (size_t i = 0; i + 1 < p.size(); ++i) {
                g->RawLineto(p[i]);
                g->RawLineto(p[i + 1]);
            }
            const TPointF a = p.back(), b = p.front();
            const TPointF m{(a.X + b.X) / 2, (a.Y + b.Y) / 2};
            const TPointF ctrl{float(50 + 2.0 * (m.X - 50)), float(50 + 2.0 * (m.Y - 50))};
            g->RawCurveto(a, ctrl, b, 0.8f);
            g->CloseCurrentContour(true);
            g->EndUpdate();
            geos->AddCurve(std::move(g));
            const bool saved = TGeoWelder::OffsetCrossingRingsByClipper();
            TGeoWelder::OffsetCrossingRingsByClipper() = byClipper;
            TGeoWelder w;
            auto r = w.OffsetGeos(geos.Get(), 3, kSelfCrossArcTol, curveclass::osRound);
            TGeoWelder::OffsetCrossingRingsByClipper() = saved;
            return r;
        };
        const uint64_t e0 = SerialSortWork().Entries.load();
        auto fast = grown(true);
        const uint64_t e1 = SerialSortWork().Entries.load();
        auto ref = grown(false);
        // the union of the raw outline took it, not the self-weld
        EXPECT_LT(e1 - e0, SerialSortWork().Entries.load() - e1);
        ASSERT_TRUE(fast);
        ASSERT_TRUE(ref);
        EXPECT_EQ(fast->ContourCount(), ref->ContourCount());
        const auto a = SelfCrossGeoPaths(fast.get());
        const auto b = SelfCrossGeoPaths(ref.get());
        const double tol = 0.02 * SelfCrossPerimeter(b);
        // more than the straight star's filled region (the arc and the distance add to it)
        EXPECT_GT(SelfCrossArea(SelfCrossFilled(b)), SelfCrossArea(SelfCrossFilled(SelfCrossRingPaths(p))));
        EXPECT_LE(SelfCrossAreaOutside(a, pftEvenOdd, b, pftEvenOdd), tol);
        EXPECT_LE(SelfCrossAreaOutside(b, pftEvenOdd, a, pftEvenOdd), tol);
    }
    const auto star = startest::StarPolygonPoints(5000, 7, 4800, 5000);
    const auto clipper = SelfCrossClipperOffset(SelfCrossRingPaths(star), 5);
    auto fast = SelfCrossOffset(star, 5, true);
    auto ref = SelfCrossOffset(star, 5, false);
    ASSERT_TRUE(fast);
    ASSERT_TRUE(ref);
    EXPECT_EQ(fast->ContourCount(), 1);
    EXPECT_EQ(ref->ContourCount(), 1);
    const auto a = SelfCrossGeoPaths(fast.get());
    const auto b = SelfCrossGeoPaths(ref.get());
    const double apart = SelfCrossAreaOutside(a, pftEvenOdd, clipper, pftNonZero) +
                         SelfCrossAreaOutside(clipper, pftNonZero, a, pftEvenOdd);
    const double refApart = SelfCrossAreaOutside(b, pftEvenOdd, clipper, pftNonZero) +
                            SelfCrossAreaOutside(clipper, pftNonZero, b, pftEvenOdd);
    EXPECT_LE(apart, 0.01 * SelfCrossPerimeter(clipper));
    EXPECT_LE(apart, refApart);
}

// The star {5000/7} grown outwards: its self-weld would put about 20 crossing records per point in
// order; the union of its raw outline leaves the weld only the grown ring, which crosses nothing.
TEST(SelfCrossingOffset, StarGrownOutwardsSortsNoCrossingRecordsOfItsRim)
{
    const int n = 5000;
    const auto pts = startest::StarPolygonPoints(n, 7, 4800, 5000);
    auto geos = startest::OneRingGeos(pts);
    const uint64_t before = SerialSortWork().Entries.load();
    TGeoWelder w;
    auto r = w.OffsetGeos(geos.Get(), 5, kSelfCrossArcTol, curveclass::osRound);
    const uint64_t entries = SerialSortWork().Entries.load() - before;
    ASSERT_TRUE(r);
    EXPECT_EQ(r->ContourCount(), 1);
    EXPECT_LT(entries, uint64_t(n));
}
