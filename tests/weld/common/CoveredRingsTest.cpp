// Rings inside other rings: which rings the test finds covered and which rings wind once round their
// unions that leave covered rings out before the weld against unions that weld every ring.
#include "weld/common/CoveredRings.h"
#include "weld/job/GeoWelder.h"
#include "weld/qrseg/QRSegUtils.h"
#include "curves/CompoundGeo.h"
#include "curves/GeoCurveClass.h"
#include "weld/GeoCurveFixtures.h"
#include "weld/QRSegFixtures.h"
#include "weld/UnionBothWays.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

// A bare segment: a line, or a quadratic through a control point.
struct TSeg {
    TPointF A, C, B;
    bool Line = true;
    TBounds2D Box{};
    const TPointF& StartPt() const { return A; }
    const TPointF& CurvePt() const { return C; }
    const TPointF& Endpt() const { return B; }
    bool IsLine() const { return Line; }
    const TBounds2D& Bounds() const { return Box; }
};

using TRing = std::vector<TSeg>;

TRing Polygon(std::vector<TPointF> p)
{
    TRing r;
    for (size_t i = 0; i < p.size(); ++i) {
        TSeg s{p[i], p[i], p[(i + 1) % p.size()]};
        s.Box = BoundsAddPt(BoundsAddPt(EmptyBounds2D, s.A), s.B);
        r.push_back(s);
    }
    return r;
}

TRing CoveredRingsSquare(float x, float y, float size, bool clockwise = false)
{
    std::vector<TPointF> p{{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}};
    if (clockwise)
        std::reverse(p.begin(), p.end());
    return Polygon(p);
}

// Side b -> c of a square-ish ring bowed out through control point k (its box holds the curve).
TRing Bowed(std::vector<TPointF> p, size_t side, TPointF k)
{
    TRing r = Polygon(p);
    TSeg& s = r[side];
    s.Line = false;
    s.C = k;
    const TPointF top{0.25f * s.A.X + 0.5f * k.X + 0.25f * s.B.X, 0.25f * s.A.Y + 0.5f * k.Y + 0.25f * s.B.Y};
    s.Box = BoundsAddPt(s.Box, top);
    return r;
}

// turn 0: the way the first ring turns.
std::vector<char> Inside(std::vector<TRing>& rings, float margin, int turn = 0, TCoverGridStats* stats = nullptr)
{
    std::vector<std::vector<TSeg*>> ptrs(rings.size());
    std::vector<std::span<TSeg* const>> spans;
    for (size_t i = 0; i < rings.size(); ++i) {
        for (TSeg& s : rings[i])
            ptrs[i].push_back(&s);
        spans.emplace_back(ptrs[i].data(), ptrs[i].size());
    }
    if (turn == 0)
        turn = PlainRingArea<TSeg>(spans.front()) > 0 ? 1 : -1;
    return RingsInsideOthers<TSeg>(spans, margin, margin / 16, turn, stats);
}

// The ring's segments, as the tests take them.
std::vector<TSeg*> SegPtrs(TRing& r)
{
    std::vector<TSeg*> p;
    for (TSeg& s : r)
        p.push_back(&s);
    return p;
}

int Turn(TRing r)
{
    const std::vector<TSeg*> p = SegPtrs(r);
    return StarTurn<TSeg>(std::span<TSeg* const>(p.data(), p.size()));
}

// Which rings of each case the test finds inside others, margin given.
struct TInsideCase {
    const char* name;
    std::vector<TRing> rings;
    std::vector<char> inside;
};
void ExpectInside(std::vector<TInsideCase> cases, float margin)
{
    for (auto& c : cases)
        EXPECT_EQ(Inside(c.rings, margin), c.inside) << c.name;
}

} // namespace

TEST(CoveredRings, RingsInsideAnotherWithRoomToSpare)
{
    const float m = 2; // margin
    ExpectInside(
        {
            {"small square in a big one", {CoveredRingsSquare(0, 0, 100), CoveredRingsSquare(40, 40, 10)}, {0, 1}},
            {"three deep",
             {CoveredRingsSquare(20, 20, 60), CoveredRingsSquare(0, 0, 100), CoveredRingsSquare(45, 45, 10)},
             {1, 0, 1}},
            {"within the margin of a side", {CoveredRingsSquare(0, 0, 100), CoveredRingsSquare(1, 40, 10)}, {0, 0}},
            {"just past the margin", {CoveredRingsSquare(0, 0, 100), CoveredRingsSquare(5, 40, 10)}, {0, 1}},
            {"crossing", {CoveredRingsSquare(0, 0, 100), CoveredRingsSquare(90, 40, 20)}, {0, 0}},
            {"apart", {CoveredRingsSquare(0, 0, 10), CoveredRingsSquare(50, 50, 10)}, {0, 0}},
            {"equal", {CoveredRingsSquare(0, 0, 10), CoveredRingsSquare(0, 0, 10)}, {0, 0}},
            {"in the notch of an L, inside its box",
             {Polygon({{0, 0}, {100, 0}, {100, 30}, {30, 30}, {30, 100}, {0, 100}}), CoveredRingsSquare(50, 50, 20)},
             {0, 0}},
            {"in the arm of an L",
             {Polygon({{0, 0}, {100, 0}, {100, 30}, {30, 30}, {30, 100}, {0, 100}}), CoveredRingsSquare(50, 5, 20)},
             {0, 1}},
            {"clockwise around clockwise",
             {CoveredRingsSquare(0, 0, 100, true), CoveredRingsSquare(40, 40, 10, true)},
             {0, 1}},
            // between a bowed-in side and its control point: inside the ring, and inside the curve's
            // control triangle, where the chord does not settle its side; the curve's halves do
            {"in a curve's control triangle",
             {Bowed({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 1, {60, 50}), CoveredRingsSquare(65, 47, 4)},
             {0, 1}},
            {"beyond the bowed-in side",
             {Bowed({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 1, {60, 50}), CoveredRingsSquare(90, 47, 4)},
             {0, 0}},
            // the curve's box covers the small ring, the curve itself keeps well away from it
            {"in the box of a bowed-out side",
             {Bowed({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 1, {200, 50}), CoveredRingsSquare(102, 10, 4)},
             {0, 1}},
        },
        m);
}

namespace {
TRing CoveredRingsRect(float x0, float y0, float x1, float y1)
{
    return Polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}
} // namespace

TEST(CoveredRings, RingsInsideSeveralTogether)
{
    ExpectInside(
        {
            {"across two overlapping rings",
             {CoveredRingsRect(0, 0, 60, 100), CoveredRingsRect(40, 0, 100, 100), CoveredRingsRect(30, 40, 70, 60)},
             {0, 0, 1}},
            // the overlap is narrower than an eighth of the ring and off its middle: only pieces a
            // sixteenth across fit into one of the two
            {"across a thin overlap off the middle",
             {CoveredRingsRect(-100, -100, 320, 1100), CoveredRingsRect(300, -100, 1100, 1100),
              CoveredRingsRect(0, 0, 1000, 1000)},
             {0, 0, 1}},
            {"over the hole of a frame of four",
             {CoveredRingsRect(0, 0, 100, 30), CoveredRingsRect(0, 70, 100, 100), CoveredRingsRect(0, 0, 30, 100),
              CoveredRingsRect(70, 0, 100, 100), CoveredRingsRect(20, 20, 80, 80)},
             {0, 0, 0, 0, 0}},
            // a and b overlap, and only they cover their overlap: a lies inside b and c1, b inside a
            // and the strips, but once a is left out, b is not held any more
            {"two rings holding each other",
             {CoveredRingsRect(0, 0, 100, 100), CoveredRingsRect(48, -4, 148, 104), CoveredRingsRect(-4, -4, 52, 104),
              CoveredRingsRect(90, -8, 152, 108), CoveredRingsRect(40, -8, 110, 30),
              CoveredRingsRect(40, 70, 110, 108)},
             {1, 0, 0, 0, 0, 0}},
        },
        1);
}

TEST(CoveredRings, InsideTheRingAPieceNeedsNoRoomToSpare)
{
    // The two halves overlap by 4, less than twice the margin of 3. Where the ring's outline
    // crosses that overlap, two more rings hold it with room to spare; inside, clear of its own
    // outline, a piece of the ring needs no more than to lie inside one of the halves.
    const auto rings = [](bool outlineHeld) {
        std::vector<TRing> r{CoveredRingsRect(-10, -10, 52, 110), CoveredRingsRect(48, -10, 110, 110)};
        if (outlineHeld) {
            r.push_back(CoveredRingsRect(40, -10, 60, 20));
            r.push_back(CoveredRingsRect(40, 80, 60, 110));
        }
        r.push_back(CoveredRingsRect(0, 0, 100, 100));
        return r;
    };
    ExpectInside({{"outline held where it crosses the overlap", rings(true), {0, 0, 0, 0, 1}},
                  {"outline across the overlap", rings(false), {0, 0, 0}}},
                 3);
}

TEST(CoveredRings, ManyRingsFindTheirHoldersThroughTheGrid)
{
    // a row of big squares, each holding a small one, and small ones in the gaps between them
    std::vector<TRing> rings;
    std::vector<char> want;
    for (int i = 0; i < 50; ++i) {
        rings.push_back(CoveredRingsSquare(100.0f * i, 0, 90));
        want.push_back(0);
        rings.push_back(CoveredRingsSquare(100.0f * i + 40, 40, 10));
        want.push_back(1);
        rings.push_back(CoveredRingsSquare(100.0f * i + 91, 40, 8));
        want.push_back(0);
    }
    EXPECT_EQ(Inside(rings, 0.25f), want);
    // one ring spanning all of them holds every other ring
    rings.push_back(CoveredRingsSquare(-10, -10, 5100));
    for (char& w : want)
        w = 1;
    want.push_back(0);
    EXPECT_EQ(Inside(rings, 0.25f), want);
}

TEST(CoveredRings, RingsSpanningManyCellsStillFindTheirHolders)
{
    // A staircase of large overlapping squares, each a step up and right of the one before (its
    // lower right corner outside all others), a small square in the middle of each, and small
    // squares beside the staircase: every large square spans a few hundred cells of a grid cut
    // for this many rings.
    for (const int m : {300, 1000, 3000}) {
        const float step = 1, size = 0.4f * float(m);
        std::vector<TRing> rings;
        std::vector<char> want;
        for (int i = 0; i < m; ++i) {
            rings.push_back(CoveredRingsSquare(step * float(i), step * float(i), size));
            want.push_back(0);
            rings.push_back(CoveredRingsSquare(step * float(i) + size / 2, step * float(i) + size / 2, 2));
            want.push_back(1);
        }
        for (int i = 0; i < 10; ++i) {
            rings.push_back(CoveredRingsSquare(step * float(m) + 10.0f * float(i), 1, 2));
            want.push_back(0);
        }
        TCoverGridStats stats;
        EXPECT_EQ(Inside(rings, 0.25f, 0, &stats), want) << m;
        // the lists stay within 32 entries a ring, and the grid still has more than one cell
        EXPECT_LE(stats.entries, 32 * rings.size() + 1024) << m;
        EXPECT_GT(stats.cells, 1u) << m;
    }
}

TEST(CoveredRings, AHolderMustWindTheWayTheRingsTurn)
{
    // a ring inside a clockwise ring, asked for rings turning left: the holder winds the other way
    std::vector<TRing> rings{CoveredRingsSquare(0, 0, 100, true), CoveredRingsSquare(40, 40, 10)};
    EXPECT_EQ(Inside(rings, 2, 1), (std::vector<char>{0, 0}));
    EXPECT_EQ(Inside(rings, 2, -1), (std::vector<char>{0, 1}));
}

// Points round a side bowed out to x = 130 (at y = 50; x = 110.8 at y = 10): next to the curve,
// where its halves decide, and beyond its box, where it is passed over.
TEST(CoveredRings, WindingRoundABowedSide)
{
    TRing r = Bowed({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 1, {160, 50});
    const std::vector<TSeg*> p = SegPtrs(r);
    const std::span<TSeg* const> ring(p.data(), p.size());
    const std::vector<std::pair<TPointF, int>> cases{
        {{129, 50}, 1}, {{131, 50}, 0}, {{200, 50}, 0}, {{110, 10}, 1}, {{112, 10}, 0},
        {{50, 50}, 1},  {{50, -1}, 0},  {{50, 101}, 0}, {{-1, 50}, 0},  {{115, 99}, 0},
    };
    for (const auto& [pt, want] : cases) {
        bool ok = false;
        EXPECT_EQ(covered_detail::WindingAround<TSeg>(ring, pt, ok), want) << pt.X << ", " << pt.Y;
        EXPECT_TRUE(ok);
    }
}

namespace {
// A conic arc from a to b with control point c and weight w, as the tests below take it.
struct TConic {
    TPointF A, C, B;
    double W;
    TPointF At(double t) const
    {
        const double b0 = (1 - t) * (1 - t), b1 = 2 * t * (1 - t) * W, b2 = t * t, d = b0 + b1 + b2;
        return {float((b0 * A.X + b1 * C.X + b2 * B.X) / d), float((b0 * A.Y + b1 * C.Y + b2 * B.Y) / d)};
    }
    covered_detail::TArc Arc() const { return {{A.X, C.X * W, B.X}, {A.Y, C.Y * W, B.Y}, {1, W, 1}}; }
};

// Random arcs on a 1000-unit field, weights from flat to sharp, with the polyline of 4096 chords
// that stands for each.
std::vector<TConic> RandomConics(uint32_t seed, int count)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> coord(0, 1000);
    const double weights[] = {0.2, 0.5, std::sqrt(0.5), 1, 2, 5};
    std::vector<TConic> v;
    for (int k = 0; k < count; ++k)
        v.push_back({{std::round(coord(rng)), std::round(coord(rng))},
                     {std::round(coord(rng)), std::round(coord(rng))},
                     {std::round(coord(rng)), std::round(coord(rng))},
                     weights[size_t(k) % std::size(weights)]});
    return v;
}

std::vector<TPointF> Polyline(const TConic& c)
{
    std::vector<TPointF> p;
    for (int k = 0; k <= 4096; ++k)
        p.push_back(c.At(k / 4096.0));
    return p;
}

double DistToBox(const TPointF& p, const TBounds2D& b)
{
    const double dx = std::max({double(b.Min.X) - p.X, 0.0, double(p.X) - b.Max.X});
    const double dy = std::max({double(b.Min.Y) - p.Y, 0.0, double(p.Y) - b.Max.Y});
    return std::max(dx, dy);
}
} // namespace

// The arc and box test against the arc's polyline: an arc that enters the box meets it, one that
// keeps more than the slack (and the polyline's sag) away does not.
TEST(CoveredRings, ArcMeetsABoxWhereItsPolylineDoes)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coord(0, 1000), size(1, 120);
    int met = 0, apart = 0;
    for (const TConic& c : RandomConics(11, 300)) {
        const std::vector<TPointF> line = Polyline(c);
        for (int k = 0; k < 20; ++k) {
            const float x = coord(rng), y = coord(rng);
            const TBounds2D box{{x, y}, {x + size(rng), y + size(rng)}};
            double d = 1e300;
            for (const TPointF& p : line)
                d = std::min(d, DistToBox(p, box));
            const bool meets = covered_detail::ArcMeetsBox(c.Arc(), box);
            if (d == 0) {
                EXPECT_TRUE(meets) << "arc enters the box";
                ++met;
            } else if (d > covered_detail::kArcSlack + 1) {
                EXPECT_FALSE(meets) << "arc " << d << " from the box";
                ++apart;
            }
        }
    }
    // the table holds both kinds in numbers
    EXPECT_GT(met, 300);
    EXPECT_GT(apart, 3000);
}

// The winding share of an arc against that of its polyline, at points off the arc: inside and
// outside its control triangle, between the chord and the arc, and beyond.
TEST(CoveredRings, CurveWindingIsItsPolylines)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> coord(0, 1000);
    int inLens = 0;
    for (const TConic& c : RandomConics(3, 300)) {
        const std::vector<TPointF> line = Polyline(c);
        for (int k = 0; k < 40; ++k) {
            // half the points near the arc's middle, where the lens between chord and arc is
            const TPointF m = c.At(0.5);
            TPointF p{std::round(coord(rng)), std::round(coord(rng))};
            if (k % 2)
                p = {std::round(0.5f * (m.X + p.X)), std::round(0.5f * (m.Y + p.Y))};
            double d = 1e300;
            int want = 0;
            for (size_t j = 0; j + 1 < line.size(); ++j) {
                want += covered_detail::ChordWinding(line[j], line[j + 1], p);
                d = std::min(d, double(std::hypot(line[j].X - p.X, line[j].Y - p.Y)));
            }
            if (d < 2)
                continue; // too near the arc for the polyline to stand for it
            bool ok = true;
            EXPECT_EQ(covered_detail::CurveWinding(c.A, c.C, c.B, c.W, p, ok), want)
                << "weight " << c.W << " at " << p.X << ", " << p.Y;
            EXPECT_TRUE(ok);
            inLens += want != covered_detail::ChordWinding(c.A, c.B, p);
        }
    }
    EXPECT_GT(inLens, 500);
}

TEST(CoveredRings, PlainRingAreaKeepsItsSignFarFromTheOrigin)
{
    auto area = [](TRing r) {
        const std::vector<TSeg*> p = SegPtrs(r);
        return PlainRingArea<TSeg>(std::span<TSeg* const>(p.data(), p.size()));
    };
    EXPECT_DOUBLE_EQ(area(CoveredRingsSquare(0, 0, 10)), 100);
    EXPECT_DOUBLE_EQ(area(CoveredRingsSquare(0, 0, 10, true)), -100);
    // a side bowed out by a control point 60 beyond it adds two thirds of its triangle (3000)
    EXPECT_DOUBLE_EQ(area(Bowed({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 1, {160, 50})), 10000 + 2000);
    EXPECT_DOUBLE_EQ(area(Bowed({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 1, {60, 50})), 10000 - 1333.3333333333333);
    // a ring a few units across at the far corner of the grid, where the terms about the origin
    // are near 1e14 and a float sum of them loses the ring
    EXPECT_DOUBLE_EQ(area(CoveredRingsSquare(16777000, 16777000, 4)), 16);
    EXPECT_DOUBLE_EQ(area(CoveredRingsSquare(16777000, 16777000, 4, true)), -16);
}

TEST(CoveredRings, StarTurnNamesRingsThatWindOnceRoundTheirCentre)
{
    struct Case {
        const char* name;
        TRing ring;
        int turn;
    };
    const std::vector<Case> cases{
        {"square", CoveredRingsSquare(0, 0, 10), 1},
        {"clockwise square", CoveredRingsSquare(0, 0, 10, true), -1},
        {"square with a point on a side", Polygon({{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}), 1},
        {"dented, seen whole from the centre", Polygon({{0, 0}, {10, 0}, {10, 10}, {5, 8}, {0, 10}}), 1},
        {"clockwise and dented", Polygon({{0, 10}, {5, 8}, {10, 10}, {10, 0}, {0, 0}}), -1},
        {"L shape (centre in the notch)", Polygon({{0, 0}, {10, 0}, {10, 3}, {3, 3}, {3, 10}, {0, 10}}), 0},
        {"pentagram (wound twice)",
         Polygon({{10, 0}, {-8.09f, 5.878f}, {3.09f, -9.511f}, {3.09f, 9.511f}, {-8.09f, -5.878f}}), 0},
        {"bow tie", Polygon({{0, 0}, {10, 10}, {10, 0}, {0, 10}}), 0},
        {"there and back", Polygon({{0, 0}, {10, 0}, {5, 0}}), 0},
        {"bowed out", Bowed({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 1, {160, 50}), 1},
        {"bowed in (a ray may meet the curve twice)", Bowed({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 1, {60, 50}), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Turn(c.ring), c.turn) << c.name;
}

namespace {

using namespace geotest;

std::unique_ptr<TGeoCurve> PolygonGeo(double cx, double cy, double r, int n, bool clockwise)
{
    return Geo([&](TGeoCurve& g) {
        for (int i = 0; i < n; ++i) {
            const double a = (clockwise ? -1 : 1) * 2 * M_PI * i / n;
            g.RawLineto({float(std::round(cx + r * std::cos(a))), float(std::round(cy + r * std::sin(a)))});
        }
        g.CloseCurrentContour(true);
    });
}

std::unique_ptr<TGeoCurve> CircleGeo(float x, float y, float r)
{
    const float w = float(M_SQRT1_2);
    return Geo([&](TGeoCurve& g) {
        const TPointF p[4] = {{x + r, y}, {x, y + r}, {x - r, y}, {x, y - r}};
        const TPointF q[4] = {{x + r, y + r}, {x - r, y + r}, {x - r, y - r}, {x + r, y - r}};
        for (int i = 0; i < 4; ++i)
            g.RawCurveto(p[i], q[i], p[(i + 1) % 4], w);
        g.CloseCurrentContour(true);
    });
}

// The union's rings as sets of nodes, sorted: equal when the rings are the same up to their order
// and start points.
std::vector<std::vector<std::vector<float>>> RingSet(TGeoCurve* g) { return geotest::RingNodeSets(g); }

void ExpectSameUnion(TCompoundGeo* geos, const std::string& what)
{
    const auto [fast, full] = UnionBothWays(geos, TGeoWelder::DropCoveredRings());
    ASSERT_TRUE(full) << what;
    ASSERT_TRUE(fast) << what;
    EXPECT_EQ(fast->ContourCount(), full->ContourCount()) << what;
    EXPECT_TRUE(RingSet(fast.get()) == RingSet(full.get())) << what;
}

} // namespace

// Crowded fields of polygons and circles, most of them inside others, both ways round.
TEST(CoveredRings, UnionOfShapesIsTheSameWithCoveredRingsLeftOut)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> pos(0, 300), rad(2, 60);
    std::uniform_int_distribution<int> corners(3, 40), kind(0, 3);
    for (int round = 0; round < 8; ++round) {
        auto geos = MakeRef<TCompoundGeo>();
        const bool clockwise = round % 4 == 3;
        for (int i = 0; i < 40 + 20 * round; ++i) {
            const double x = pos(rng), y = pos(rng), r = rad(rng);
            if (kind(rng) == 0 && !clockwise)
                geos->AddCurve(CircleGeo(float(x), float(y), float(r)));
            else
                geos->AddCurve(PolygonGeo(x, y, r, corners(rng), clockwise));
        }
        ExpectSameUnion(geos.Get(), "round " + std::to_string(round));
    }
}

// A shape with a hole turns both ways, so nothing is left out: an island in the hole stays.
TEST(CoveredRings, UnionKeepsAnIslandInAHole)
{
    auto geos = MakeRef<TCompoundGeo>();
    geos->AddCurve(Geo([](TGeoCurve& g) {
        AddSquare(g, 0, 0, 100, false);
        AddSquare(g, 20, 20, 60, true);
    }));
    geos->AddCurve(Geo([](TGeoCurve& g) { AddSquare(g, 40, 40, 20, false); }));
    geos->AddCurve(Geo([](TGeoCurve& g) { AddSquare(g, 5, 5, 10, false); }));
    ExpectSameUnion(geos.Get(), "island in a hole");
    TGeoWelder w;
    auto u = w.SimpleWeldGeos(geos.Get(), 0);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->ContourCount(), 3); // outline, hole, island
}

namespace {

// The contours of final winding count 0 as sets of pieces, sorted.
std::vector<std::vector<std::vector<float>>> Outline(qrseg::TSegList* L, size_t* others = nullptr)
{
    std::vector<std::vector<std::vector<float>>> rings;
    if (others)
        *others = 0;
    if (!L)
        return rings;
    for (auto& c : L->ContourList()) {
        if (c->GetFinalWindingCount() != 0) {
            if (others)
                ++*others;
            continue;
        }
        std::vector<std::vector<float>> ring;
        for (int32_t i = 0; i < c->GetCount(); ++i) {
            const qrseg::TQRSegment* s = c->GetItem(i);
            ring.push_back({s->StartPt().X, s->StartPt().Y, s->CurvePt().X, s->CurvePt().Y, s->Endpt().X, s->Endpt().Y,
                            s->Weight()});
        }
        std::sort(ring.begin(), ring.end());
        rings.push_back(std::move(ring));
    }
    std::sort(rings.begin(), rings.end());
    return rings;
}

// UnionWeld's outline against MultiWeld's; answers how many contours of other counts each kept.
std::pair<size_t, size_t> ExpectSameOutline(qrseg::TSegList& L, const std::string& what)
{
    qrseg::TSegWelder w;
    auto fast = w.UnionWeld(&L);
    auto full = w.MultiWeld(&L);
    size_t a = 0, b = 0;
    EXPECT_TRUE(Outline(fast.get(), &a) == Outline(full.get(), &b)) << what;
    EXPECT_FALSE(Outline(full.get()).empty()) << what;
    return {a, b};
}

} // namespace

TEST(CoveredRings, RationalUnionOutlineIsTheFullWelds)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> pos(0, 3e6), rad(5e4, 6e5);
    std::uniform_int_distribution<int> corners(3, 48), kind(0, 2);
    size_t dropped = 0;
    for (int round = 0; round < 6; ++round) {
        qrseg::TSegList L;
        for (int i = 0; i < 30 + 15 * round; ++i) {
            const double x = pos(rng), y = pos(rng), r = rad(rng);
            if (kind(rng) == 0)
                qrtest::AddCircle(L, x, y, r);
            else
                qrtest::AddRegularPolygon(L, std::round(x), std::round(y), r, corners(rng));
        }
        L.RebuildContourlist();
        const auto [fastOthers, fullOthers] = ExpectSameOutline(L, "round " + std::to_string(round));
        EXPECT_LE(fastOthers, fullOthers);
        dropped += fullOthers - fastOthers;
    }
    EXPECT_GT(dropped, 0u); // rings were left out, not just compared with themselves
}

// Where a ring does not wind once round its centre or the rings turn both ways, every ring is welded.
TEST(CoveredRings, RationalUnionWeldsEveryRingUnlessAllWindOnceOneWay)
{
    auto nested = [](qrseg::TSegList& L) {
        qrtest::AddSquare(L, 0, 0, 1e6);
        qrtest::AddSquare(L, 4e5, 4e5, 1e5);
    };
    {
        qrseg::TSegList L;
        nested(L);
        L.RebuildContourlist();
        const auto [fast, full] = ExpectSameOutline(L, "squares, one way");
        EXPECT_LT(fast, full);
    }
    {
        qrseg::TSegList L;
        nested(L);
        qrtest::AddPolygon(L, {{2e6, 0}, {3e6, 0}, {3e6, 3e5}, {2.3e6, 3e5}, {2.3e6, 1e6}, {2e6, 1e6}});
        L.RebuildContourlist();
        const auto [fast, full] = ExpectSameOutline(L, "an L among them");
        EXPECT_EQ(fast, full);
    }
    {
        qrseg::TSegList L;
        nested(L);
        qrtest::AddPolygon(L, {{2e6, 0}, {2e6, 1e6}, {3e6, 1e6}, {3e6, 0}}); // clockwise
        L.RebuildContourlist();
        const auto [fast, full] = ExpectSameOutline(L, "one clockwise");
        EXPECT_EQ(fast, full);
    }
}

namespace {

// Regular 64-gons with whole-millimetre corners in a fixed field, as the contours of one shape.
std::unique_ptr<TGeoCurve> OneShapeOf64gons(int n, uint32_t seed, double field, double rMin, double rMax)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> pos(rMax, field - rMax), rad(rMin, rMax);
    return Geo([&](TGeoCurve& g) {
        for (int k = 0; k < n; ++k) {
            const double x = pos(rng), y = pos(rng), r = rad(rng);
            for (int i = 0; i < 64; ++i) {
                const double a = 2 * M_PI * i / 64;
                g.RawLineto({float(std::round(x + r * std::cos(a))), float(std::round(y + r * std::sin(a)))});
            }
            g.CloseCurrentContour(true);
        }
    });
}

// The offset of one shape's many contours, with the welder's covered-ring switch as given (put
// back after), and the segment pairs its sweeps solved.
std::pair<std::unique_ptr<TGeoCurve>, uint64_t> OneShapeOffset(TGeoCurve* g, float d, bool drop)
{
    const bool saved = TGeoWelder::DropCoveredRings();
    TGeoWelder::DropCoveredRings() = drop;
    auto geos = MakeRef<TCompoundGeo>();
    geos->AddCurve(g->Clone());
    const uint64_t pairs0 = curveclass::SweepPairsSolved();
    TGeoWelder w;
    auto r = w.OffsetGeos(geos.Get(), d, 0.01f, curveclass::osRound);
    const uint64_t pairs = curveclass::SweepPairsSolved() - pairs0;
    TGeoWelder::DropCoveredRings() = saved;
    return {std::move(r), pairs};
}

} // namespace

// The offset of one shape of many contours welds the offset rings into one outline: a ring inside
// others is left out before that weld as before the union's, with the same rings as a result.
TEST(CoveredRings, OneShapeOffsetIsTheSameWithCoveredRingsLeftOut)
{
    struct TCase {
        const char* Name;
        int N;
        uint32_t Seed;
        double Field, RMin, RMax;
        float D;
    };
    const TCase cases[] = {
        {"crowded, grown", 150, 5, 400, 5, 50, 2},
        {"sparse, grown", 60, 6, 1000, 5, 40, 1},
        {"crowded, shrunk", 150, 7, 400, 10, 50, -1},
        {"crowded, grown far", 100, 8, 400, 5, 40, 12},
    };
    for (const TCase& c : cases) {
        auto g = OneShapeOf64gons(c.N, c.Seed, c.Field, c.RMin, c.RMax);
        auto [fast, fastPairs] = OneShapeOffset(g.get(), c.D, true);
        auto [full, fullPairs] = OneShapeOffset(g.get(), c.D, false);
        ASSERT_TRUE(full) << c.Name;
        ASSERT_TRUE(fast) << c.Name;
        EXPECT_EQ(fast->ContourCount(), full->ContourCount()) << c.Name;
        EXPECT_TRUE(RingSet(fast.get()) == RingSet(full.get())) << c.Name;
        EXPECT_LE(fastPairs, fullPairs) << c.Name;
    }
}

// In a fixed field that fills up, four times the contours overlap about sixteen times as often;
// with the covered rings left out, the segment pairs the sweeps solve grow about as the outline.
TEST(CoveredRings, OneShapeOffsetSolvesPairsAsTheOutlineGrows)
{
    auto pairs = [](int n) {
        auto g = OneShapeOf64gons(n, 20261214, 1000, 10, 60);
        return OneShapeOffset(g.get(), 3, TGeoWelder::DropCoveredRings()).second;
    };
    const uint64_t small = pairs(200), large = pairs(800);
    ASSERT_GT(small, 0u);
    // growth at most n^1.3 from 300 to 1,200 contours (every ring welded: about n^1.7)
    EXPECT_LE(double(large), double(small) * std::pow(4.0, 1.3)) << small << " -> " << large;
}
