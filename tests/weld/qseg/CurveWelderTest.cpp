// The plain-quadratic curve list and welder on the grid: weld by winding, even-odd weld, self-weld
// and contour offsets with corner styles.
#include "weld/qseg/curveclass.h"
#include "weld/qseg/StemFreeRings.h"
#include "support/Near.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>

using namespace curveclass;

namespace {
// Adds a closed polygon as one ring.
void CurveWelderAddPolygon(TCurveList& L, const std::vector<TPointF>& pts)
{
    for (size_t i = 0; i < pts.size(); ++i)
        L.AddLine(pts[i], pts[(i + 1) % pts.size()], 0);
    L.CloseCurrentContour();
}

std::vector<TPointF> Square(float x, float y, float side, bool ccw = true)
{
    std::vector<TPointF> p{{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
    if (!ccw)
        std::reverse(p.begin(), p.end());
    return p;
}

// Sum of the absolute areas of the contours with the given final winding count.
double CurveWelderAreaOfCount(TCurveList& L, int32_t wc)
{
    double a = 0;
    for (auto& c : L.FContourlist)
        if (c->GetCount() > 0 && c->GetFinalWindingCount() == wc)
            a += c->GetTotalArea();
    return a;
}

int CountOf(TCurveList& L, int32_t wc)
{
    int n = 0;
    for (auto& c : L.FContourlist)
        n += c->GetCount() > 0 && c->GetFinalWindingCount() == wc;
    return n;
}

struct RawOffsetScope {
    bool saved = RawOffsetOnly();
    explicit RawOffsetScope(bool v) { RawOffsetOnly() = v; }
    ~RawOffsetScope() { RawOffsetOnly() = saved; }
};

// Grid squares are a few hundred thousand units wide: areas compare within a relative 1e-4
// (snapping moves junctions by at most half a 128-unit cell).
constexpr double kAreaRel = 1e-4;
} // namespace

TEST(CurveWelderMulti, TwoOverlappingSquaresGiveTheirUnion)
{
    TCurveList src;
    CurveWelderAddPolygon(src, Square(0, 0, 400000));
    CurveWelderAddPolygon(src, Square(200000, 200000, 400000));
    TCurveWelder w;
    w.FDeleteEmptySegs = true;
    w.PrepareSource(&src);
    auto r = w.MultiWeld(&src);
    ASSERT_TRUE(r);
    const double expect = 2 * 1.6e11 - 4e10;
    EXPECT_EQ(CountOf(*r, 0), 1);
    EXPECT_NEAR(CurveWelderAreaOfCount(*r, 0), expect, expect * kAreaRel);
    // the source is unchanged
    EXPECT_EQ(src.Flist.size(), 8u);
}

// The union's crossing sweep looks only for pairs of pieces of different contours: a list of one
// contour has no pair to look at (the union of one shape's one ring), two contours have.
TEST(CurveWelderMulti, CrossingSweepOfOneContourLooksAtNoPair)
{
    struct TCase {
        const char* name;
        std::vector<std::vector<TPointF>> rings;
        bool pairs;
    };
    const TCase cases[] = {
        {"one square", {Square(0, 0, 400000)}, false},
        {"one ring crossing itself",
         {{{0, 0}, {400000, 400000}, {400000, 0}, {0, 400000}}},
         false},
        {"two overlapping squares", {Square(0, 0, 400000), Square(200000, 200000, 400000)}, true},
    };
    for (const TCase& t : cases) {
        TCurveList src;
        for (const auto& r : t.rings)
            CurveWelderAddPolygon(src, r);
        TCurveWelder w;
        w.FDeleteEmptySegs = true;
        w.PrepareSource(&src);
        const uint64_t before = ContourSweepCandidates();
        auto r = w.MultiWeld(&src);
        ASSERT_TRUE(r) << t.name;
        EXPECT_EQ(ContourSweepCandidates() > before, t.pairs) << t.name;
        EXPECT_GT(r->FContourlist.size(), 0u) << t.name;
    }
}

TEST(CurveWelderMulti, NestedSquareCountsTwoOrZero)
{
    for (bool sameOrientation : {true, false}) {
        TCurveList src;
        CurveWelderAddPolygon(src, Square(0, 0, 400000));
        CurveWelderAddPolygon(src, Square(100000, 100000, 100000, sameOrientation));
        TCurveWelder w;
        w.FDeleteEmptySegs = true;
        w.PrepareSource(&src);
        auto r = w.MultiWeld(&src);
        ASSERT_TRUE(r);
        EXPECT_NEAR(CurveWelderAreaOfCount(*r, 0), sameOrientation ? 1.6e11 : 1.6e11 - 1e10, 1e11 * kAreaRel);
        EXPECT_EQ(CountOf(*r, 2), sameOrientation ? 1 : 0);
    }
}

// A rectangle placed twice plus a bar on its right end, all sharing edges: relinking leaves a ring
// that runs twice along the shared edges. Its area is larger than the union's, but it lies inside
// the union's bounds, so it is the inner one and must not count as outline.
TEST(CurveWelderMulti, DoubledRingAlongSharedEdgesIsNotOutline)
{
    const float u = 100000;
    auto rect = [&](float x0, float y0, float x1, float y1) {
        return std::vector<TPointF>{{x0 * u, y0 * u}, {x1 * u, y0 * u}, {x1 * u, y1 * u}, {x0 * u, y1 * u}};
    };
    TCurveList src;
    CurveWelderAddPolygon(src, rect(6, 0, 7, 3));
    CurveWelderAddPolygon(src, rect(3, 0, 7, 2));
    CurveWelderAddPolygon(src, rect(3, 0, 7, 2));
    TCurveWelder w;
    w.FDeleteEmptySegs = true;
    w.PrepareSource(&src);
    auto r = w.MultiWeld(&src);
    ASSERT_TRUE(r);
    EXPECT_EQ(CountOf(*r, 0), 1);
    EXPECT_NEAR(CurveWelderAreaOfCount(*r, 0), 9 * double(u) * u, 1e10 * kAreaRel);
}

TEST(CurveWelderMulti, EmptyListGivesNil)
{
    TCurveList src;
    TCurveWelder w;
    EXPECT_EQ(w.MultiWeld(&src), nullptr);
    EXPECT_EQ(w.AlternateWeld(&src), nullptr);
    EXPECT_EQ(w.MultiWeld(nullptr), nullptr);
}

TEST(CurveWelderAlternate, OverlapOfTwoSquaresIsLeftOut)
{
    TCurveList src;
    CurveWelderAddPolygon(src, Square(0, 0, 400000));
    CurveWelderAddPolygon(src, Square(200000, 200000, 400000));
    TCurveWelder w;
    w.FDeleteEmptySegs = true;
    w.PrepareSource(&src);
    auto r = w.AlternateWeld(&src);
    ASSERT_TRUE(r);
    // even-odd: covered once = both areas minus twice the overlap; signed sum of the rings
    double total = 0;
    for (auto& c : r->FContourlist)
        total += c->GetTotalArea();
    const double expect = 2 * 1.6e11 - 2 * 4e10;
    EXPECT_NEAR(total, expect, expect * kAreaRel);
}

TEST(CurveWelderSelf, BowTieSplitsIntoTwoLoops)
{
    // a figure of eight: (0,0) -> (400000,400000) -> (400000,0) -> (0,400000) -> back
    TCurveList src;
    CurveWelderAddPolygon(src, {{0, 0}, {400000, 400000}, {400000, 0}, {0, 400000}});
    src.RebuildContourlist();
    TCurveWelder w;
    auto r = w.SelfWeldContour(src.Contour(0));
    ASSERT_TRUE(r);
    int rings = 0;
    double absArea = 0;
    for (auto& c : r->FContourlist)
        if (c->GetCount() >= 2) {
            ++rings;
            absArea += std::fabs(c->GetTotalArea());
        }
    EXPECT_EQ(rings, 2);
    EXPECT_NEAR(absArea, 2 * 4e10, 8e10 * kAreaRel);
}

TEST(CurveWelderOffset, SquareOutwardsWithRoundCornersHasFourQuarterArcs)
{
    TCurveList src;
    CurveWelderAddPolygon(src, Square(0, 0, 1000000));
    src.RebuildContourlist();
    TCurveWelder w;
    w.FOffsetStyle = osRound;
    // positive offsets move to the right of the direction: outwards for a counter-clockwise ring
    auto r = w.OffsetContour(src.Contour(0), 100000, 50, false);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->ContourCount(), 1);
    TCurveContour* c = r->Contour(0);
    int curves = 0;
    for (TQSegment* s : c->FList) {
        if (s->FIsLine)
            continue;
        ++curves;
        // every arc piece keeps its distance 100000 from the nearest square corner
        const TPointF m = s->Eval(0.5f);
        double best = 1e30;
        for (TPointF k : Square(0, 0, 1000000))
            best = std::min(best, std::sqrt(double(PtDistSqr(m, k))));
        EXPECT_NEAR(best, 100000, 50);
    }
    EXPECT_EQ(curves % 4, 0);
    EXPECT_GE(curves, 4);
    // area of the rounded square: side^2 + 4 side d + pi d^2
    const double expect = 1e12 + 4 * 1e6 * 1e5 + M_PI * 1e10;
    EXPECT_NEAR(c->GetTotalArea(), expect, expect * 1e-4);
}

TEST(CurveWelderOffset, SquareInwardsIsTheSmallerSquare)
{
    for (bool raw : {false, true}) {
        RawOffsetScope scope(raw);
        TCurveList src;
        CurveWelderAddPolygon(src, Square(0, 0, 1000000));
        src.RebuildContourlist();
        TCurveWelder w;
        w.FOffsetStyle = osRound;
        auto r = w.OffsetContour(src.Contour(0), -100000, 50, false);
        ASSERT_TRUE(r);
        ASSERT_EQ(r->ContourCount(), 1) << raw;
        TCurveContour* c = r->Contour(0);
        EXPECT_EQ(c->GetCount(), 4);
        EXPECT_NEAR(c->GetTotalArea(), 8e5 * 8e5, 8e5 * 8e5 * 1e-6);
        const TBounds2D b = c->GetBounds();
        EXPECT_TRUE(corvane::test::Near(b.Min, {100000, 100000}, 1));
        EXPECT_TRUE(corvane::test::Near(b.Max, {900000, 900000}, 1));
    }
}

TEST(CurveWelderOffset, MitreCornersAreBlunt)
{
    TCurveList src;
    CurveWelderAddPolygon(src, Square(0, 0, 1000000));
    src.RebuildContourlist();
    TCurveWelder w;
    w.FOffsetStyle = osMitre;
    auto r = w.OffsetContour(src.Contour(0), 100000, 50, false);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->ContourCount(), 1);
    TCurveContour* c = r->Contour(0);
    for (TQSegment* s : c->FList)
        EXPECT_TRUE(s->FIsLine);
    EXPECT_EQ(c->GetCount(), 8); // four sides and four cut corners
}

TEST(CurveWelderOffset, TooSmallOffsetGivesNil)
{
    TCurveList src;
    CurveWelderAddPolygon(src, Square(0, 0, 1000000));
    src.RebuildContourlist();
    TCurveWelder w;
    EXPECT_EQ(w.OffsetContour(src.Contour(0), 10, 50, false), nullptr);
}

TEST(CurveWelderOffset, NegativeContourKeepsCountMinusTwo)
{
    TCurveList src;
    CurveWelderAddPolygon(src, Square(0, 0, 1000000, false));
    src.RebuildContourlist();
    TCurveWelder w;
    w.FOffsetStyle = osRound;
    // clockwise: a positive offset moves inwards
    auto r = w.OffsetContour(src.Contour(0), 100000, 50, false);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->ContourCount(), 1);
    EXPECT_EQ(r->Contour(0)->GetFinalWindingCount(), -2);
    EXPECT_NEAR(r->Contour(0)->GetTotalArea(), -6.4e11, 6.4e11 * 1e-6);
}

TEST(CurveListRings, FlagContoursNumbersTheRings)
{
    TCurveList L;
    CurveWelderAddPolygon(L, Square(0, 0, 1000));
    CurveWelderAddPolygon(L, Square(5000, 0, 1000));
    L.FlagContours();
    EXPECT_EQ(L.Flist[0]->FFlag, 1);
    EXPECT_EQ(L.Flist[3]->FFlag, 1);
    EXPECT_EQ(L.Flist[4]->FFlag, 2);
    // flipping the successors of two segments joins the two rings into one
    TCurveList::FlipCrossingPair(L.Flist[0], L.Flist[4]);
    L.FlagContours();
    for (TQSegment* s : L.Flist)
        EXPECT_EQ(s->FFlag, 1);
}

TEST(CurveListRings, CrossingTestsAtASharedPoint)
{
    // two rings through the point (1000, 1000): one crosses the other there
    TCurveList L;
    CurveWelderAddPolygon(L, {{0, 0}, {1000, 1000}, {2000, 0}});       // enters J going up-right, leaves down-right
    CurveWelderAddPolygon(L, {{0, 2000}, {1000, 1000}, {2000, 2000}}); // enters going down-right, leaves up-right
    TQSegment* a = L.Flist[0];                              // ends at J
    TQSegment* b = L.Flist[3];                              // ends at J
    ASSERT_EQ(a->FEndPt, b->FEndPt);
    EXPECT_TRUE(a->SimpleCrossover(b));
    // both paths bounce off each other at J without crossing
    EXPECT_FALSE(a->SimpleCrossoverTest(b));
    TCurveList M;
    CurveWelderAddPolygon(M, {{0, 0}, {1000, 1000}, {2000, 2000}, {2000, 0}});
    CurveWelderAddPolygon(M, {{0, 2000}, {1000, 1000}, {2000, 0}, {0, 0}});
    EXPECT_TRUE(M.Flist[0]->SimpleCrossoverTest(M.Flist[4]));
}

TEST(CurveListOffsetCorners, CornerPiecesJoinTheOffsetSides)
{
    // the four sides of a square, each moved outwards by 100000, not yet joined
    TCurveList L;
    const float d = 100000, s = 1000000;
    L.AddSegment(TQSegment::CreateLine({0, -d}, {s, -d}, 1).release());
    L.AddSegment(TQSegment::CreateLine({s + d, 0}, {s + d, s}, 1).release());
    L.AddSegment(TQSegment::CreateLine({s, s + d}, {0, s + d}, 1).release());
    L.AddSegment(TQSegment::CreateLine({-d, s}, {-d, 0}, 1).release());
    L.CloseCurrentContour();
    L.AddOffsetCorners(d, 50, osRound, 50, 0.5f, 0.4363323f, 2, 3);
    L.RebuildContourlist();
    ASSERT_EQ(L.ContourCount(), 1);
    const double expect = 1e12 + 4 * 1e6 * 1e5 + M_PI * 1e10;
    EXPECT_NEAR(L.Contour(0)->GetTotalArea(), expect, expect * 1e-4);
}

TEST(CurveWelderAlternate, NestingDecidesSolidAndHole)
{
    // a square inside a square inside a square, all the same way round: hole, then solid again
    TCurveList src;
    CurveWelderAddPolygon(src, Square(0, 0, 900000));
    CurveWelderAddPolygon(src, Square(100000, 100000, 700000));
    CurveWelderAddPolygon(src, Square(300000, 300000, 300000));
    TCurveWelder w;
    w.FDeleteEmptySegs = true;
    w.PrepareSource(&src);
    auto r = w.AlternateWeld(&src);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->ContourCount(), 3);
    int holes = 0;
    double total = 0;
    for (auto& c : r->FContourlist) {
        holes += c->GetTotalArea() < 0;
        total += c->GetTotalArea();
    }
    EXPECT_EQ(holes, 1);
    EXPECT_NEAR(total, 8.1e11 - 4.9e11 + 9e10, 1e6);
}

TEST(CurveWelderAlternate, IdenticalRingsCancel)
{
    TCurveList src;
    CurveWelderAddPolygon(src, Square(0, 0, 400000));
    CurveWelderAddPolygon(src, Square(0, 0, 400000));
    TCurveWelder w;
    w.FDeleteEmptySegs = true;
    w.PrepareSource(&src);
    auto r = w.AlternateWeld(&src);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->ContourCount(), 0);
    EXPECT_TRUE(r->Flist.empty());
}

// Four parabolas round a centre, turned by 45 degrees inside a square: their control points lie
// outside the square's box although the curves do not. The even-odd weld still makes them a hole.
TEST(CurveWelderAlternate, HoleWhoseControlPointsLeaveTheOuterBox)
{
    TCurveList src;
    CurveWelderAddPolygon(src, Square(2e6f, 2e6f, 8e6f));
    const double c = 6e6, r = 3.5e6;
    auto on = [&](double a, double rr) {
        return TPointF(float(std::round(c + rr * std::cos(a))), float(std::round(c + rr * std::sin(a))));
    };
    for (int i = 0; i < 4; ++i) {
        const double a = M_PI / 4 + i * M_PI / 2;
        src.AddQSpline(on(a, r), on(a + M_PI / 4, r * M_SQRT2), on(a + M_PI / 2, r), 0);
    }
    src.CloseCurrentContour();
    TCurveWelder w;
    w.FDeleteEmptySegs = true;
    w.PrepareSource(&src);
    auto res = w.AlternateWeld(&src);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->ContourCount(), 2);
    int holes = 0;
    double total = 0;
    for (auto& k : res->FContourlist) {
        holes += k->GetTotalArea() < 0;
        total += k->GetTotalArea();
    }
    EXPECT_EQ(holes, 1);
    // The parabolas enclose the inscribed square (2 r^2) and four segments of r^2 / 3 each.
    const double expect = 64e12 - 10.0 / 3 * r * r;
    EXPECT_NEAR(total, expect, expect * kAreaRel);
}

namespace {
// Each contour's points in ring order, from its first segment.
std::vector<std::vector<TPointF>> ContourPoints(const TCurveList& L)
{
    std::vector<std::vector<TPointF>> r;
    for (const auto& c : L.FContourlist) {
        auto& p = r.emplace_back();
        for (const TQSegment* s : c->FList)
            p.push_back(s->FStartPt);
    }
    return r;
}

// Squares apart from one another, then a ring with a stem: a way down from its top side and back up
// along it, ending a little past the top side (so the first round cuts the stem out and a second
// round finds nothing more).
std::vector<TPointF> StemRing()
{
    return {{0, 0}, {40000, 0}, {40000, 40000}, {20000, 40000}, {20000, 16000}, {20000, 28000}, {20000, 40020}, {0, 40000}};
}

void AddSquaresAndStemRing(TCurveList& L, int squares)
{
    for (int i = 0; i < squares; ++i)
        CurveWelderAddPolygon(L, Square(100000.0f + 20000.0f * float(i), 0, 10000));
    CurveWelderAddPolygon(L, StemRing());
    L.RebuildContourlist();
}
} // namespace

// The stem cut searches every ring once, then only the rings its cuts made: a ring without a stem
// comes out of a search as it went in. The rings are those of rounds that each search every ring.
TEST(CurveListStems, LaterRoundsSearchOnlyTheRingsCut)
{
    const int squares = 20;
    const float tol = SnapDist / 4;
    TCurveList L, every;
    AddSquaresAndStemRing(L, squares);
    AddSquaresAndStemRing(every, squares);
    const uint64_t before = StemRingsSearched();
    const size_t cuts = L.CutStems(tol);
    const uint64_t searched = StemRingsSearched() - before;
    size_t everyCuts = 0;
    for (int round = 0; round < 8; ++round) {
        const size_t n = every.CutStemsOnce(tol);
        everyCuts += n;
        if (n == 0)
            break;
    }
    EXPECT_GE(cuts, 1u);
    EXPECT_EQ(cuts, everyCuts);
    // the first round all squares + 1 rings, the second the one ring the cuts made
    EXPECT_EQ(searched, uint64_t(squares + 2));
    EXPECT_EQ(ContourPoints(L), ContourPoints(every));
    ASSERT_EQ(L.FContourlist.size(), size_t(squares + 1));
    for (int i = 0; i < squares; ++i)
        EXPECT_EQ(L.FContourlist[size_t(i)]->FList.size(), 4u);
}

// A stem cut that notes the rings it finds nothing in lets a later cut pass over rings of the same
// pieces in the same cyclic order, from whatever start; a ring one piece of which differs by one
// bit, or with a stem, is searched. The rings come out as a cut without notes leaves them.
TEST(CurveListStems, NotedRingsAreNotSearchedAgain)
{
    const int squares = 6;
    const float tol = SnapDist / 4;
    TStemFreeRings notes(tol);
    TCurveList first;
    AddSquaresAndStemRing(first, squares);
    first.FStemFree = &notes;
    first.FNoteStemFree = true;
    EXPECT_GE(first.CutStems(tol), 1u);
    // every square, and the ring the stem cut made (found clean in the second round)
    EXPECT_EQ(notes.Count(), size_t(squares + 1));

    auto build = [&](TCurveList& L) {
        for (int i = 0; i < squares; ++i) {
            std::vector<TPointF> p = Square(100000.0f + 20000.0f * float(i), 0, 10000);
            if (i == 1)
                std::rotate(p.begin(), p.begin() + 2, p.end()); // another start
            if (i == 2)
                p[1].X = std::nextafter(p[1].X, 1e9f); // one bit off
            CurveWelderAddPolygon(L, p);
        }
        CurveWelderAddPolygon(L, StemRing());
        L.RebuildContourlist();
    };
    TCurveList again, plain;
    build(again);
    build(plain);
    again.FStemFree = &notes;
    const uint64_t before = StemRingsSearched();
    const size_t cuts = again.CutStems(tol);
    const uint64_t searched = StemRingsSearched() - before;
    EXPECT_EQ(cuts, plain.CutStems(tol));
    // the square one bit off and the ring with the stem; the ring its cut makes was noted
    EXPECT_EQ(searched, 2u);
    EXPECT_EQ(ContourPoints(again), ContourPoints(plain));
    EXPECT_EQ(notes.Count(), size_t(squares + 1)); // without FNoteStemFree nothing is noted
}

// Two offset sides meeting at an inner corner, nearly parallel: p starts 119 units (within the snap
// distance) from q and crosses it 2,760 units further on. Both are trimmed at the crossing; a trim at
// p's start would drop the part of p before the crossing and turn the ring back over a sliver. The
// same pair run the other way round has q's end near p.
TEST(CurveListOffsetCorners, NearlyParallelSidesAreTrimmedWhereTheyCross)
{
    const TPointF a{1436, 32323}, b{11853, 1074}, c{-5992, 58753}, d{7896, 10144};
    const TPointF X{2298.47f, 29735.74f}; // the crossing
    struct Row {
        const char* name;
        TPointF p0, p1, q0, q1;
    };
    for (const Row& r : {Row{"p starts near q", a, b, c, d}, Row{"q ends near p", d, c, b, a}}) {
        SCOPED_TRACE(r.name);
        TSegPtr p = TQSegment::CreateLine(r.p0, r.p1, 1), q = TQSegment::CreateLine(r.q0, r.q1, 1);
        ASSERT_TRUE(TCurveList::TrimAtIntersection(p.get(), q.get(), 50));
        EXPECT_FALSE(p->FIsDegen);
        EXPECT_FALSE(q->FIsDegen);
        EXPECT_EQ(p->FStartPt, r.p0);
        EXPECT_EQ(q->FEndPt, r.q1);
        EXPECT_EQ(p->FEndPt, q->FStartPt);
        EXPECT_LT(std::sqrt(double(PtDistSqr(p->FEndPt, X))), 2.0);
    }
}
