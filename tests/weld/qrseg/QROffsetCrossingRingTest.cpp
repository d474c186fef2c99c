// The rational-quadratic engine's offsets of rings that cross themselves: a ring of lines winding
// two or more times round a centre, every step one way, is offset outwards through the outline of
// the region it fills; every other ring, and every inward offset, welds its own raw offset. Either way the region must be
// Clipper's round offset of the same polygon (its positive fill) within the arc tolerance, and the
// union road must give the region the raw road gives.
#include "weld/qrseg/QRSegUtils.h"
#include "weld/StarFixtures.h"
#include <algorithm>
#include <clipper.hpp>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

using namespace qrseg;

namespace {

constexpr float kCrScale = 1024; // field units to grid units
constexpr double kCrArcTol = 0.01;

ClipperLib::Path CrToPath(const std::vector<TPointF>& p)
{
    ClipperLib::Path path;
    for (const TPointF& q : p)
        path.emplace_back(ClipperLib::cInt(std::llround(double(q.X) * kCrScale)),
                          ClipperLib::cInt(std::llround(double(q.Y) * kCrScale)));
    return path;
}

// Clipper's offset of the closed polygon, outwards for d > 0 (it turns a clockwise outline round
// first), filled by positive windings.
ClipperLib::Paths CrClipperOffset(const std::vector<TPointF>& p, double d)
{
    ClipperLib::ClipperOffset co;
    co.ArcTolerance = kCrArcTol * kCrScale;
    co.AddPath(CrToPath(p), ClipperLib::jtRound, ClipperLib::etClosedPolygon);
    ClipperLib::Paths sol;
    co.Execute(sol, d * kCrScale);
    return sol;
}

// The result's rings as polygons on the grid, each curve in 64 steps (its chords then lie far
// within the arc tolerance of the curve at these radii).
ClipperLib::Paths CrPolygons(TSegList& R)
{
    ClipperLib::Paths out;
    for (auto& c : R.ContourList()) {
        ClipperLib::Path path;
        for (TQRSegment* s : c->List()) {
            if (s->IsDegen())
                continue;
            const int steps = s->IsLine() ? 1 : 64;
            for (int k = 0; k < steps; ++k) {
                const TPointF q = s->Eval(float(k) / float(steps));
                path.emplace_back(ClipperLib::cInt(std::llround(q.X)), ClipperLib::cInt(std::llround(q.Y)));
            }
        }
        out.push_back(std::move(path));
    }
    return out;
}

double CrAreaOf(const ClipperLib::Paths& p)
{
    double a = 0;
    for (const auto& x : p)
        a += ClipperLib::Area(x);
    return std::fabs(a) / (double(kCrScale) * kCrScale);
}

// The area of the region either fills and the other does not (both sets of rings are the
// outlines of one region each, not overlapping, so even-odd fills them).
double CrXorArea(const ClipperLib::Paths& a, const ClipperLib::Paths& b)
{
    ClipperLib::Clipper c;
    c.AddPaths(a, ClipperLib::ptSubject, true);
    c.AddPaths(b, ClipperLib::ptClip, true);
    ClipperLib::Paths sol;
    c.Execute(ClipperLib::ctXor, sol, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    double s = 0;
    for (const auto& x : sol)
        s += ClipperLib::Area(x);
    return std::fabs(s) / (double(kCrScale) * kCrScale);
}

double CrPerimeter(const ClipperLib::Paths& p)
{
    double len = 0;
    for (const auto& x : p)
        for (size_t i = 0; i < x.size(); ++i) {
            const auto& a = x[i];
            const auto& b = x[(i + 1) % x.size()];
            len += std::hypot(double(b.X - a.X), double(b.Y - a.Y));
        }
    return len / kCrScale;
}

struct TCrOffsetRun {
    std::unique_ptr<TSegList> result;
    int32_t unionFirst = 0;
    uint64_t lookups = 0; // nearby-crossing asks while offsetting
};

TCrOffsetRun CrOffsetRing(const std::vector<TPointF>& pts, double d, bool raw)
{
    TSegList L;
    startest::AddScaledRing(L, pts, kCrScale);
    EXPECT_EQ(L.ContourList().size(), 1u);
    TSegWelder W;
    W.SetOffsetStyle(osRound);
    W.FRawOffsetOfCrossingRings = raw;
    TCrOffsetRun run;
    const uint64_t before = NearbyCrossingLookups();
    run.result = W.OffsetContour(L.ContourList().front().get(), float(d * kCrScale), float(kCrArcTol * kCrScale), true);
    run.lookups = NearbyCrossingLookups() - before;
    run.unionFirst = W.UnionFirstOffsets();
    return run;
}

std::vector<TPointF> CrReversed(std::vector<TPointF> p)
{
    std::reverse(p.begin(), p.end());
    return p;
}

// A figure eight of two lobes (one turning left, one right) crossing at (cx, cy).
std::vector<TPointF> CrFigureEight(double cx, double cy, double r)
{
    std::vector<TPointF> p;
    for (int i = 0; i < 96; ++i) {
        const double t = 2 * M_PI * i / 96;
        p.emplace_back(float(std::lround(cx + 2 * r * std::sin(t))), float(std::lround(cy + r * std::sin(2 * t))));
    }
    return p;
}

// A square whose bottom edge makes a small loop below it, turning the other way round (its
// winding count is -1): a reversed loop.
std::vector<TPointF> CrSquareWithReversedLoop(double x, double y, double s)
{
    const auto at = [&](double u, double v) { return TPointF(float(x + u * s), float(y + v * s)); };
    return {at(0, 0), at(0.5, 0), at(0.6, -0.15), at(0.4, -0.15), at(0.7, 0), at(1, 0), at(1, 1), at(0, 1)};
}

// Three turns round (c, c): a diamond of radius r, a square of half side 0.75 r, then an octagon
// inside whose corners lie on the rays through the crossings of the first two, so the farther
// sheet changes right on a corner's ray.
std::vector<TPointF> CrSquareDiamondOctagon(double r, double c)
{
    const double s = 0.75 * r, t = 0.25 * r;
    const double ring[][2] = {{r, 0},           {0, r},           {-r, 0},         {0, -r},
                              {s, s},           {-s, s},          {-s, -s},        {s, -s},
                              {s / 2, t / 2},   {t / 2, s / 2},   {-t / 2, s / 2}, {-s / 2, t / 2},
                              {-s / 2, -t / 2}, {-t / 2, -s / 2}, {t / 2, -s / 2}, {s / 2, -t / 2}};
    std::vector<TPointF> p;
    for (const auto& q : ring)
        p.emplace_back(float(c + q[0]), float(c + q[1]));
    return p;
}

} // namespace

TEST(QROffsetCrossingRing, WindingCountRoundTheCentreTellsTheUnionRoad)
{
    struct Case {
        const char* name;
        std::vector<TPointF> pts;
        int32_t turns;
    } cases[] = {
        {"square", {{100, 100}, {200, 100}, {200, 200}, {100, 200}}, 1},
        {"square cw", {{100, 100}, {100, 200}, {200, 200}, {200, 100}}, -1},
        {"pentagram", startest::StarPolygonPoints(5, 2, 40, 100), 2},
        {"pentagram cw", CrReversed(startest::StarPolygonPoints(5, 2, 40, 100)), -2},
        {"{200/7}", startest::StarPolygonPoints(200, 7, 300, 400), 7},
        {"figure eight", CrFigureEight(200, 200, 40), 0},
        {"reversed loop", CrSquareWithReversedLoop(100, 100, 50), 0},
    };
    for (const Case& c : cases) {
        TSegList L;
        startest::AddScaledRing(L, c.pts, kCrScale);
        EXPECT_EQ(TSegWelder::MonotoneTurns(L.ContourList().front().get()), c.turns) << c.name;
    }
}

TEST(QROffsetCrossingRing, StarOffsetWeldsTheUnionsOutlineNotEveryWinding)
{
    for (const int n : {2000, 5000}) {
        const auto pts = startest::StarPolygonPoints(n, 7, 960.0 * n / 1000, 5000);
        const TCrOffsetRun run = CrOffsetRing(pts, 5, false);
        ASSERT_TRUE(run.result);
        EXPECT_EQ(run.unionFirst, 1) << n;
        EXPECT_EQ(run.result->ContourList().size(), 1u) << n;
        // The raw offset of all seven windings asks about a dozen times per point about crossings
        // near others; the offset of the outline has no crossing to ask about.
        EXPECT_LE(run.lookups, uint64_t(n)) << n;
    }
}

TEST(QROffsetCrossingRing, RegionIsClippersOffsetAndTheRawRoads)
{
    struct Case {
        const char* name;
        std::vector<TPointF> pts;
        double d;
        bool unionFirst;
        bool clipperReads = true; // Clipper fills the polygon as the engine does
    } cases[] = {
        {"{200/7} out", startest::StarPolygonPoints(200, 7, 300, 5000), 5, true},
        {"{500/7} out", startest::StarPolygonPoints(500, 7, 960, 5000), 5, true},
        {"{900/7} out far", startest::StarPolygonPoints(900, 7, 1500, 5000), 40, true},
        {"{500/7} in", startest::StarPolygonPoints(500, 7, 960, 5000), -5, false},
        {"{500/7} cw in", CrReversed(startest::StarPolygonPoints(500, 7, 960, 5000)), 5, false},
        {"{500/7} cw out", CrReversed(startest::StarPolygonPoints(500, 7, 960, 5000)), -5, false},
        {"pentagram out", startest::StarPolygonPoints(5, 2, 400, 1000), 30, true},
        {"pentagram in", startest::StarPolygonPoints(5, 2, 400, 1000), -30, false},
        {"{7/3} out", startest::StarPolygonPoints(7, 3, 400, 1000), 25, true},
        {"figure eight out", CrFigureEight(1000, 1000, 200), 10, false, false},
        {"figure eight in", CrFigureEight(1000, 1000, 200), -10, false, false},
        {"reversed loop out", CrSquareWithReversedLoop(1000, 1000, 400), 10, false, false},
        {"reversed loop in", CrSquareWithReversedLoop(1000, 1000, 400), -10, false},
    };
    for (const Case& c : cases) {
        TCrOffsetRun run, raw;
        ASSERT_NO_THROW(run = CrOffsetRing(c.pts, c.d, false)) << c.name;
        ASSERT_NO_THROW(raw = CrOffsetRing(c.pts, c.d, true)) << c.name;
        ASSERT_TRUE(run.result) << c.name;
        ASSERT_TRUE(raw.result) << c.name;
        EXPECT_EQ(run.unionFirst, c.unionFirst ? 1 : 0) << c.name;
        EXPECT_EQ(raw.unionFirst, 0) << c.name;
        // Clipper offsets outwards for a positive distance whichever way the ring turns; the
        // engine's positive offset lies to the right of travel.
        const bool cw = !ClipperLib::Orientation(CrToPath(c.pts));
        const ClipperLib::Paths got = CrPolygons(*run.result), old = CrPolygons(*raw.result);
        const ClipperLib::Paths ref = c.clipperReads ? CrClipperOffset(c.pts, cw ? -c.d : c.d) : old;
        // Both outlines lie within the arc tolerance of the true offset, but for corners turning
        // less than the corner angle, which the engine clips (0.03 units out at a star's corner
        // and 5 units away): the regions differ by a thin band along the outline.
        const double band = 4 * kCrArcTol * CrPerimeter(ref) + 1;
        const double area = CrAreaOf(ref);
        EXPECT_LE(CrXorArea(got, ref), band) << c.name;
        EXPECT_LE(CrXorArea(got, old), band) << c.name;
        EXPECT_NEAR(CrAreaOf(got), area, band) << c.name;
        EXPECT_EQ(got.size(), ref.size()) << c.name;
        EXPECT_EQ(got.size(), old.size()) << c.name;
        if (!c.unionFirst) {
            EXPECT_EQ(CrXorArea(got, old), 0) << c.name; // the raw road, as before
        }
    }
}
TEST(QROffsetCrossingRing, OutlineIsClippersUnionOfTheRing)
{
    struct Case {
        const char* name;
        std::vector<TPointF> pts;
    } cases[] = {
        {"pentagram", startest::StarPolygonPoints(5, 2, 400, 1000)},
        {"{7/3}", startest::StarPolygonPoints(7, 3, 400, 1000)},
        {"{200/7}", startest::StarPolygonPoints(200, 7, 300, 5000)},
        {"{900/7}", startest::StarPolygonPoints(900, 7, 1500, 5000)},
        {"{5000/7}", startest::StarPolygonPoints(5000, 7, 4800, 5000)},
        {"square, diamond, inner octagon", CrSquareDiamondOctagon(1024, 5120)},
    };
    for (const Case& c : cases) {
        TSegList L;
        startest::AddScaledRing(L, c.pts, kCrScale);
        const std::vector<TPointF> outline = TSegWelder::CrossingRingOutline(L.ContourList().front().get());
        ASSERT_FALSE(outline.empty()) << c.name;
        ClipperLib::Path got;
        for (const TPointF& q : outline)
            got.emplace_back(ClipperLib::cInt(std::llround(q.X)), ClipperLib::cInt(std::llround(q.Y)));
        EXPECT_TRUE(ClipperLib::Orientation(got)) << c.name;
        ClipperLib::Clipper u;
        u.AddPath(CrToPath(c.pts), ClipperLib::ptSubject, true);
        ClipperLib::Paths ref;
        u.Execute(ClipperLib::ctUnion, ref, ClipperLib::pftPositive, ClipperLib::pftPositive);
        ASSERT_EQ(ref.size(), 1u) << c.name;
        // The outlines differ by rounding alone: corners kept in single precision on one side, on whole
        // units on the other, at most a grid unit along the outline.
        const double band = CrPerimeter(ref) / kCrScale;
        EXPECT_LE(CrXorArea(ClipperLib::Paths{got}, ref), band) << c.name;
    }
}

// Seeded rings winding 2 to 6 times round a centre, every corner at a random radius and a random
// step of angle: their sheets overtake each other anywhere, many times per turn.
TEST(QROffsetCrossingRing, RandomWindingRingsMatchClippersUnionAndOffset)
{
    std::mt19937 rng(20261214);
    int checked = 0;
    for (int trial = 0; trial < 40; ++trial) {
        const int turns = 2 + trial % 5;
        const int per = 5 + int(rng() % 40); // corners per turn
        std::uniform_real_distribution<double> radius(250, 400), jitter(0.2, 1.8);
        std::vector<double> steps;
        double sum = 0;
        for (int i = 0; i < turns * per; ++i)
            sum += steps.emplace_back(jitter(rng));
        std::vector<TPointF> pts;
        double a = 0;
        for (double st : steps) {
            const double r = radius(rng);
            pts.emplace_back(float(std::lround(1000 + r * std::cos(a))), float(std::lround(1000 + r * std::sin(a))));
            a += st / sum * 2 * M_PI * turns;
        }
        TSegList L;
        startest::AddScaledRing(L, pts, kCrScale);
        const int32_t k = TSegWelder::MonotoneTurns(L.ContourList().front().get());
        if (k != turns)
            continue; // the mean of the corners lies off the drawn centre, and a step turns back
        ++checked;
        const std::vector<TPointF> outline = TSegWelder::CrossingRingOutline(L.ContourList().front().get());
        ASSERT_FALSE(outline.empty()) << trial;
        ClipperLib::Path got;
        for (const TPointF& q : outline)
            got.emplace_back(ClipperLib::cInt(std::llround(q.X)), ClipperLib::cInt(std::llround(q.Y)));
        ClipperLib::Clipper u;
        u.AddPath(CrToPath(pts), ClipperLib::ptSubject, true);
        ClipperLib::Paths ref;
        u.Execute(ClipperLib::ctUnion, ref, ClipperLib::pftPositive, ClipperLib::pftPositive);
        ASSERT_EQ(ref.size(), 1u) << trial;
        EXPECT_LE(CrXorArea(ClipperLib::Paths{got}, ref), CrPerimeter(ref) / kCrScale) << trial;

        const TCrOffsetRun run = CrOffsetRing(pts, 7, false);
        ASSERT_TRUE(run.result) << trial;
        EXPECT_EQ(run.unionFirst, 1) << trial;
        const ClipperLib::Paths off = CrClipperOffset(pts, 7), mine = CrPolygons(*run.result);
        EXPECT_EQ(mine.size(), off.size()) << trial;
        EXPECT_LE(CrXorArea(mine, off), 4 * kCrArcTol * CrPerimeter(off) + 1) << trial;
    }
    EXPECT_GE(checked, 36); // the seeded rings wind as drawn but for a few at most
}
