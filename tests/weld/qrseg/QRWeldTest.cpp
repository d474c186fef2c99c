// Segment lists and the welder on the 2^24 grid: contours, winding counts, unions, self-welds and
// offsets.
#include "weld/QRSegFixtures.h"
#include "support/Near.h"
#include "weld/qrseg/QRSegUtils.h"
#include "platform/Exceptions.h"
#include <cmath>
#include <gtest/gtest.h>

using corvane::test::Near;
using namespace qrseg;
using namespace qrtest;

namespace {

TEST(SegList, BuildsRingsAndContours)
{
    TSegList L;
    L.CloseCurrentContour(); // nothing open: nothing happens
    EXPECT_EQ(L.FFirstSeg, nullptr);
    AddSquare(L, 1000, 1000, 5000);
    AddSquare(L, 10000, 1000, 2000);
    L.RebuildContourlist();
    ASSERT_EQ(L.ContourList().size(), 2u);
    EXPECT_TRUE(L.ValidateSegList());
    EXPECT_TRUE(L.ValidateSegGeo());
    EXPECT_EQ(L.ContourList()[0]->GetCount(), 4);
    EXPECT_FLOAT_EQ(L.ContourList()[0]->GetTotalArea(), 25e6f);
    // A degenerate line is refused.
    EXPECT_EQ(L.AddLine({0, 0}, {0.5f, 0}, 1), nullptr);
    L.FlagContours();
    EXPECT_EQ(L.List()[0]->FFlag, 1);
    EXPECT_EQ(L.List()[4]->FFlag, 2);
}

TEST(SegList, FlattenReturnsGridScale)
{
    TSegList L;
    AddPolygon(L, {{0, 0}, {200, 0}, {200, 100}});
    EXPECT_DOUBLE_EQ(L.Flatten(TBounds2D{{0, 0}, {0, 0}}), 0.0);
    EXPECT_EQ(L.List()[1]->Endpt(), TPointF(200, 100));
    EXPECT_DOUBLE_EQ(L.Flatten(TBounds2D{{0, 0}, {200, 100}}), 83886.08);
    EXPECT_EQ(L.List()[1]->Endpt(), TPointF(16777216, 8388608));
}

TEST(SegList, CopiesKeepRingsAndDropDegenerates)
{
    TSegList L;
    EXPECT_EQ(L.CopyCurvelist(), nullptr);
    AddSquare(L, 1000, 1000, 5000);
    L.RebuildContourlist();
    auto C = L.CopyCurvelist();
    ASSERT_TRUE(C);
    EXPECT_EQ(C->List().size(), 4u);
    EXPECT_TRUE(C->ValidateSegList());
    auto E = L.ExactCopy();
    EXPECT_EQ(E->ContourList().size(), 1u);
    EXPECT_TRUE(E->ValidateSegLinkOrder());
}

TEST(SegContour, WindingCountCountsQuarterTurns)
{
    TSegList L;
    AddSquare(L, 1000, 1000, 5000);
    AddPolygon(L, {{20000, 1000}, {20000, 6000}, {25000, 6000}, {25000, 1000}}); // clockwise
    L.RebuildContourlist();
    TSegContour* ccw = L.ContourList()[0].get();
    TSegContour* cw = L.ContourList()[1].get();
    EXPECT_EQ(ccw->GetWindingCount({3000, 3000}), 4);
    EXPECT_EQ(ccw->GetWindingCount({9000, 3000}), 0);
    EXPECT_EQ(cw->GetWindingCount({22000, 3000}), -4);
    // A curved contour: a lens of two conic pieces.
    TSegList M;
    M.AddQSpline({1000, 5000}, {5000, 1000}, {9000, 5000}, 1, 1);
    M.AddQSpline({9000, 5000}, {5000, 9000}, {1000, 5000}, 1, 1);
    M.CloseCurrentContour();
    M.RebuildContourlist();
    const int32_t w = M.ContourList()[0]->GetWindingCount({5000, 5000});
    EXPECT_EQ(std::abs(w), 4);
    EXPECT_EQ(M.ContourList()[0]->GetWindingCount({5000, 1500}), 0); // inside the bounds, outside the lens
}

TEST(SegWelder, MultiWeldOfOverlappingSquaresKeepsTheUnion)
{
    TSegList L;
    AddSquare(L, 1000, 1000, 4000);
    AddSquare(L, 3000, 3000, 4000);
    L.RebuildContourlist();
    TSegWelder W;
    auto R = W.MultiWeld(&L);
    ASSERT_TRUE(R);
    // Union area: 2 x 16e6 - 4e6; exact on the grid.
    int n = 0;
    EXPECT_DOUBLE_EQ(AreaOfCount(*R, 0, &n), 28e6);
    EXPECT_EQ(n, 1);
    // The source is untouched.
    EXPECT_EQ(L.List().size(), 8u);
    EXPECT_EQ(L.ContourList().size(), 2u);
}

TEST(SegWelder, MultiWeldOfSeparateAndNestedSquares)
{
    TSegList L;
    AddSquare(L, 1000, 1000, 4000);
    AddSquare(L, 10000, 1000, 4000);
    AddSquare(L, 2000, 2000, 1000); // inside the first
    L.RebuildContourlist();
    TSegWelder W;
    auto R = W.MultiWeld(&L);
    ASSERT_TRUE(R);
    int n = 0;
    EXPECT_DOUBLE_EQ(AreaOfCount(*R, 0, &n), 32e6);
    EXPECT_EQ(n, 2);
}

TEST(SegWelder, MultiWeldWithoutContoursGivesNil)
{
    TSegList L;
    AddSquare(L, 1000, 1000, 4000); // ring without a contour list
    TSegWelder W;
    EXPECT_EQ(W.MultiWeld(&L), nullptr);
    EXPECT_EQ(W.MultiWeld(nullptr), nullptr);
    EXPECT_EQ(L.List().size(), 4u);
}

TEST(SegWelder, SelfWeldOfFigureEightSplitsIntoTwoLoops)
{
    TSegList L;
    // Bow tie: crosses itself at (5000, 5000).
    AddPolygon(L, {{1000, 1000}, {9000, 9000}, {9000, 1000}, {1000, 9000}});
    L.RebuildContourlist();
    TSegWelder W;
    auto R = W.SelfWeldContour(L.ContourList()[0].get());
    ASSERT_TRUE(R);
    EXPECT_EQ(R->ContourList().size(), 2u);
    double total = 0;
    for (auto& c : R->ContourList())
        total += std::fabs(c->GetTotalArea());
    EXPECT_DOUBLE_EQ(total, 32e6);
}

TEST(SegWelder, OffsetOpenLineGivesClosedRingOfFourLines)
{
    auto seg = TQRSegment::CreateLine({1000, 1000}, {9000, 1000}, 1);
    TSegPtrs run{seg.get()};
    TSegWelder W;
    auto R = W.OffsetOpenSegs(run, 5, -5, 1, false);
    ASSERT_TRUE(R);
    ASSERT_EQ(R->ContourList().size(), 1u);
    TSegContour* c = R->ContourList()[0].get();
    EXPECT_EQ(c->GetCount(), 4);
    for (TQRSegment* s : c->List())
        EXPECT_TRUE(s->IsLine());
    EXPECT_GT(c->GetTotalArea(), 0);
    EXPECT_DOUBLE_EQ(c->GetTotalArea(), 8000.0 * 10);
    EXPECT_TRUE(R->ValidateSegList());
    EXPECT_EQ(W.OffsetOpenSegs({}, 5, -5, 1, false), nullptr);
}

TEST(SegWelder, OffsetWithinTheErrorReturnsAClosedCopy)
{
    TSegList L;
    AddSquare(L, 1000, 1000, 4000);
    L.RebuildContourlist();
    TSegWelder W;
    auto R = W.OffsetContour(L.ContourList()[0].get(), 2, -2, true);
    ASSERT_TRUE(R);
    ASSERT_EQ(R->ContourList().size(), 1u);
    EXPECT_EQ(R->ContourList()[0]->GetCount(), 4);
    EXPECT_TRUE(R->ValidateSegList());
    EXPECT_DOUBLE_EQ(R->ContourList()[0]->GetTotalArea(), 16e6);
}

TEST(SegWelder, OffsetContourOfSquare)
{
    TSegList L;
    AddSquare(L, 100000, 100000, 400000);
    L.RebuildContourlist();
    TSegWelder W;
    // Positive offsets lie to the right of travel (y up): outwards on this counter-clockwise square.
    auto In = W.OffsetContour(L.ContourList()[0].get(), -10000, 1, true);
    ASSERT_TRUE(In);
    ASSERT_EQ(In->ContourList().size(), 1u);
    EXPECT_TRUE(Near(In->ContourList()[0]->GetTotalArea(), 380000.0 * 380000.0, 1e5));
    W.SetOffsetStyle(osRound);
    auto Out = W.OffsetContour(L.ContourList()[0].get(), 10000, 1, true);
    ASSERT_TRUE(Out);
    ASSERT_EQ(Out->ContourList().size(), 1u);
    // Tolerance: each conic arc lies within MaxErr = 1 of the circle, far below 1e-5 of the area.
    // Square grown by 10000 with round corners: 400000^2 + 4 x 400000 x 10000 + pi 10000^2.
    const double expect = 400000.0 * 400000 + 4 * 400000.0 * 10000 + M_PI * 1e8;
    EXPECT_TRUE(Near(Out->ContourList()[0]->GetTotalArea(), expect, expect * 1e-5));
}

TEST(SegWelder, ReverseSegsAndArea)
{
    TSegRun run;
    run.Add(TQRSegment::CreateLine({0, 0}, {1000, 0}, 1).release());
    run.Add(TQRSegment::CreateLine({1000, 0}, {1000, 1000}, 1).release());
    run.Add(TQRSegment::CreateLine({1000, 1000}, {0, 0}, 1).release());
    EXPECT_FLOAT_EQ(TSegWelder::CalcSeglineArea(run.Items), 500000);
    auto r = TSegWelder::ReverseSegs(&run.Items);
    ASSERT_EQ(r->Count(), 3);
    EXPECT_EQ((*r)[0]->StartPt(), TPointF(0, 0));
    EXPECT_EQ((*r)[0]->Endpt(), TPointF(1000, 1000));
    EXPECT_EQ((*r)[0]->Next(), (*r)[1]);
    EXPECT_EQ((*r)[1]->Prev(), (*r)[0]);
    EXPECT_FLOAT_EQ(TSegWelder::CalcSeglineArea(r->Items), -500000);
    EXPECT_EQ(TSegWelder::ReverseSegs(nullptr), nullptr);
    EXPECT_EQ(TSegWelder::CalcSeglineArea({}), 0.0f);
}

TEST(SegList, CornerTypes)
{
    const float ca = 0.43633232f;
    EXPECT_EQ(TSegList::GetCornerType({}, {}, 0.005f, 10, 1, 1, ca), 0);
    EXPECT_EQ(TSegList::GetCornerType({}, {}, 0.3f, 10, 1, 1, ca), 1);
    EXPECT_EQ(TSegList::GetCornerType({}, {}, 1.0f, 10, 1, 20, ca), 1);
    EXPECT_EQ(TSegList::GetCornerType({}, {}, 1.0f, 10, 1, 1, ca), 2);
    EXPECT_EQ(TSegList::GetCornerType({}, {}, 1.0f, -10, 1, 1, ca), 3);
}

} // namespace

namespace {

// Area of the union of two circles of radius r whose centres lie d apart.
double CircleUnionArea(double r, double d)
{
    const double lens = 2 * r * r * std::acos(d / (2 * r)) - d / 2 * std::sqrt(4 * r * r - d * d);
    return 2 * M_PI * r * r - lens;
}

TEST(SegWelder, MultiWeldOfOverlappingCircles)
{
    TSegList L;
    AddCircle(L, 3000000, 3000000, 1000000);
    AddCircle(L, 4200000, 3300000, 1000000);
    L.RebuildContourlist();
    TSegWelder W;
    auto R = W.MultiWeld(&L);
    ASSERT_TRUE(R);
    int n = 0;
    const double d = std::hypot(1200000.0, 300000.0);
    // The conic circles are exact; the split pieces and snapped junctions move points by a few
    // grid units, far below 1e-5 of the area.
    const double expect = CircleUnionArea(1e6, d);
    EXPECT_TRUE(Near(AreaOfCount(*R, 0, &n), expect, expect * 1e-5));
    EXPECT_EQ(n, 1);
}

TEST(SegWelder, OffsetContourOfCircleInwardsAndOutwards)
{
    TSegList L;
    AddCircle(L, 3000000, 3000000, 1000000);
    L.RebuildContourlist();
    TSegWelder W;
    for (float off : {-400000.f, 250000.f}) {
        auto R = W.OffsetContour(L.ContourList()[0].get(), off, 10, true);
        ASSERT_TRUE(R) << off;
        ASSERT_EQ(R->ContourList().size(), 1u) << off;
        const double r = 1e6 + off;
        // MaxErr 10 grid units on a radius of about 1e6: area within 1e-4 relative.
        EXPECT_TRUE(Near(R->ContourList()[0]->GetTotalArea(), M_PI * r * r, M_PI * r * r * 1e-4)) << off;
        for (TQRSegment* s : R->ContourList()[0]->List())
            for (float t : {0.f, 0.5f}) {
                const TPointF p = s->Eval(t);
                EXPECT_TRUE(Near(std::hypot(p.X - 3e6, p.Y - 3e6), r, 12)) << off;
            }
    }
    // An inset larger than the radius leaves nothing.
    auto Gone = W.OffsetContour(L.ContourList()[0].get(), -1100000, 10, true);
    ASSERT_TRUE(Gone);
    EXPECT_TRUE(Gone->ContourList().empty());
}

TEST(SegWelder, OpenPolylineOutlineHasPositiveAreaAndClosedRing)
{
    // A zig-zag run: convex and concave joints on each side.
    TSegRun run;
    const TPointF p[4] = {{1000000, 1000000}, {2000000, 1500000}, {3000000, 1000000}, {4000000, 1600000}};
    for (int i = 0; i < 3; ++i)
        run.Add(TQRSegment::CreateLine(p[i], p[i + 1], 1).release());
    for (TOutlineStyle st : {osNormal, osMitre, osRound, osClipped, osSmooth}) {
        TSegWelder W;
        W.SetOffsetStyle(st);
        auto R = W.OffsetOpenSegs(run.Items, 50000, -50000, 5, true);
        ASSERT_TRUE(R) << int(st);
        ASSERT_GE(R->ContourList().size(), 1u) << int(st);
        EXPECT_TRUE(R->ValidateSegList());
        EXPECT_TRUE(R->ValidateSegGeo());
        // Roughly the run's length times the width, corners adding or trimming a little.
        double a = 0;
        for (auto& c : R->ContourList())
            if (c->GetFinalWindingCount() == 0)
                a += c->GetTotalArea();
        const double len = 2 * std::hypot(1e6, 5e5) + std::hypot(1e6, 6e5);
        EXPECT_TRUE(Near(a, len * 1e5, len * 1e5 * 0.05)) << int(st);
    }
}

TEST(SegWelder, QuickOffsetOfSquareWithRoundCorners)
{
    TSegRun sq;
    const TPointF p[4] = {{100000, 100000}, {500000, 100000}, {500000, 500000}, {100000, 500000}};
    for (int i = 0; i < 4; ++i)
        sq.Add(TQRSegment::CreateLine(p[i], p[(i + 1) % 4], 1).release());
    TSegWelder W;
    W.SetOffsetStyle(osRound);
    EXPECT_EQ(W.OffsetSegLineQuick(sq.Items, 0.5f, 1, true), nullptr);
    auto R = W.OffsetSegLineQuick(sq.Items, 10000, 1, true);
    ASSERT_TRUE(R);
    // Four lines, each followed by its corner arc; every entry starts where the one before ends.
    ASSERT_GE(R->Count(), 8);
    EXPECT_TRUE((*R)[0]->IsLine());
    EXPECT_FALSE((*R)[1]->IsLine());
    for (int32_t i = 0; i < R->Count(); ++i)
        EXPECT_EQ((*R)[(i + R->Count() - 1) % R->Count()]->Endpt(), (*R)[i]->StartPt()) << i;
    // OffsetSegLine within the error copies exactly.
    auto C = W.OffsetSegLine(sq.Items, 0.5f, 1, true);
    ASSERT_EQ(C->Count(), 4);
    EXPECT_EQ((*C)[2]->StartPt(), p[2]);
}

} // namespace

namespace {

TEST(SegList, OlderCornerPassJoinsRawOffsetPieces)
{
    // Raw offset pieces of a counter-clockwise square offset outwards by 1000 (a ring with gaps).
    TSegList L;
    const float d = 1000;
    const TPointF p[4] = {{100000, 100000}, {200000, 100000}, {200000, 200000}, {100000, 200000}};
    const TPointF n[4] = {{0, -d}, {d, 0}, {0, d}, {-d, 0}};
    for (int i = 0; i < 4; ++i) {
        const TPointF a = p[i], b = p[(i + 1) % 4];
        L.AddLine({a.X + n[i].X, a.Y + n[i].Y}, {b.X + n[i].X, b.Y + n[i].Y}, 1);
    }
    L.CloseCurrentContour();
    L.AddOffsetCorners(d, 1, osRound, 1, 0.5f, 0.43633232f, 2, 3);
    EXPECT_TRUE(L.ValidateSegList());
    EXPECT_TRUE(L.ValidateSegGeo());
    L.RebuildContourlist();
    ASSERT_EQ(L.ContourList().size(), 1u);
    const double expect = 1e10 + 4 * 1e5 * d + M_PI * d * d;
    // Arcs within MaxErr 1 of the circle around each corner.
    EXPECT_TRUE(Near(L.ContourList()[0]->GetTotalArea(), expect, 2e3));
}

TEST(SegWelder, EngineFailuresReachTheCallerAndLeaveTheSource)
{
    // Geometry on the grid's x = 0 line fails the welder's bounds check.
    TSegList L;
    AddSquare(L, 0, 1000, 4000);
    L.RebuildContourlist();
    TSegWelder W;
    EXPECT_THROW(W.SelfWeldContour(L.ContourList()[0].get()), EAssertionFailed);
    EXPECT_THROW(W.OffsetContour(L.ContourList()[0].get(), -500, 1, true), EAssertionFailed);
    EXPECT_EQ(L.List().size(), 4u);
    EXPECT_TRUE(L.ValidateSegList());
}

TEST(SegWelder, InsetOfConcaveShapeWeldsAwayTheLoops)
{
    // An L shape: its inset by 3000 overlaps itself at the inner corner before welding.
    TSegList L;
    AddPolygon(L, {{10000, 10000}, {50000, 10000}, {50000, 20000}, {20000, 20000}, {20000, 50000}, {10000, 50000}});
    L.RebuildContourlist();
    TSegWelder W;
    auto R = W.OffsetContour(L.ContourList()[0].get(), -3000, 1, true);
    ASSERT_TRUE(R);
    ASSERT_EQ(R->ContourList().size(), 1u);
    // Inset L: arms 4000 wide and 34000 long, sharing a 4000 x 4000 corner.
    EXPECT_DOUBLE_EQ(R->ContourList()[0]->GetTotalArea(), 2 * 34000.0 * 4000 - 4000.0 * 4000);
}

TEST(SegWelder, InsetDropsATailThinnerThanTwiceTheOffset)
{
    // A square with a 4000-thick tail; inset by 3000 the tail's sides cross into a reversed loop.
    TSegList L;
    AddPolygon(L, {{10000, 10000},
                   {30000, 10000},
                   {30000, 18000},
                   {60000, 18000},
                   {60000, 22000},
                   {30000, 22000},
                   {30000, 30000},
                   {10000, 30000}});
    L.RebuildContourlist();
    TSegWelder W;
    auto R = W.OffsetContour(L.ContourList()[0].get(), -3000, 1, true);
    ASSERT_TRUE(R);
    ASSERT_EQ(R->ContourList().size(), 1u);
    EXPECT_DOUBLE_EQ(R->ContourList()[0]->GetTotalArea(), 14000.0 * 14000);
}

} // namespace
