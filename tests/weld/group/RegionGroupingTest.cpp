// Region labelling of integer maps and the grouping of shifted copies and touching contours.
#include "weld/group/GeoGroupUtils.h"
#include "weld/GeoCurveFixtures.h"
#include "weld/group/RegionUtils.h"
#include "curves/GeoCurveClass.h"
#include "support/Near.h"
#include <gtest/gtest.h>

using corvane::test::Near;

using geotest::Geo;

namespace {
// Draws a map from text: '#' becomes 0, a cell still to be labelled, and anything else -1, the
// background. There must be at least one row, and each row at least as long as the first, which
// sets the width.
TIntImage FromRows(const std::vector<std::string>& rows)
{
    TIntImage img(int32_t(rows[0].size()), int32_t(rows.size()), -1);
    for (int32_t y = 0; y < img.Height(); ++y)
        for (int32_t x = 0; x < img.Width(); ++x)
            img.At(x, y) = rows[size_t(y)][size_t(x)] == '#' ? 0 : -1;
    return img;
}

} // namespace

TEST(RegionMap, SeparateAndDiagonalBlobs)
{
    TIntImage a = FromRows({".......", ".##..#.", ".##..#.", ".......", "......."});
    // Labels are written over the zeros in the map itself, counting from 1, and the return value
    // is the number of regions. Background cells stay -1.
    EXPECT_EQ(TRegionMaker::BuildRegionMap(&a), 2);
    EXPECT_EQ(a.At(1, 1), 1);
    EXPECT_EQ(a.At(5, 2), 2);
    EXPECT_EQ(a.At(0, 0), -1);
    // a one-pixel diagonal chain is one region (8-connected)
    TIntImage d = FromRows({"......", ".#....", "..#...", "...#..", "....#.", "......"});
    EXPECT_EQ(TRegionMaker::BuildRegionMap(&d), 1);
    // a U shape whose arms meet only at the bottom joins its two early labels
    TIntImage u = FromRows({".......", ".#...#.", ".#...#.", ".#####.", "......."});
    EXPECT_EQ(TRegionMaker::BuildRegionMap(&u), 1);
    // The count alone would not show that the cells were rewritten, so the tops of both arms are
    // compared as well.
    EXPECT_EQ(u.At(1, 1), u.At(5, 1));
    EXPECT_EQ(TRegionMaker::BuildRegionMap(nullptr), 0);
}

TEST(RegionMap, ShrinkJoinsNeighbours)
{
    TIntImage m(4, 1, -1);
    m.At(0, 0) = 1;
    m.At(1, 0) = 2;
    // Each label starts out standing for itself.
    std::vector<int32_t> EL{0, 1, 2};
    std::unique_ptr<TIntImage> out;
    EXPECT_TRUE(TRegionMaker::ShrinkRegionMapX(&m, &EL, out));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->Width(), 2);
    // The first cell of the halved map covers source cells 0 and 1, with labels 1 and 2. It keeps
    // 2, and the join is recorded in EL by pointing 2 at 1, so the map has to be read together
    // with EL.
    EXPECT_EQ(out->At(0, 0), 2);
    EXPECT_EQ(EL[2], 1);
    EXPECT_FALSE(TRegionMaker::ShrinkRegionMapY(&m, nullptr, out));
    // out still held the map from the X pass, so null here shows that a refused shrink clears it.
    EXPECT_EQ(out, nullptr);
}

TEST(GeoGrouping, IdenticalCirclesAreOneSourceWithACopy)
{
    auto a = Geo([](TGeoCurve& g) { g.RawAddCircle({10, 10}, 5); });
    auto b = Geo([](TGeoCurve& g) { g.RawAddCircle({60, 10}, 5); });
    TGeoSrcListVec src = TGeoGrouper::ExtractGeoSrcList({a.get(), b.get()});
    ASSERT_EQ(src.size(), 1u);
    ASSERT_EQ(src[0]->ProxyList.size(), 1u);
    // The shift runs from the source to its copy: 60 - 10 = 50 in x.
    EXPECT_TRUE(Near(src[0]->ProxyList[0]->ShiftPos, {50, 0}, 1e-4));
    TGeoContourGrouper gr;
    // src is moved away here, so the checks on it have to come first.
    gr.BuildContourGroups(std::move(src));
    // The circles lie 40 apart and count as two groups, though they share one unique geometry with
    // the second kept as a shifted copy.
    EXPECT_EQ(gr.MaxGroup(), 2);
    ASSERT_EQ(gr.UniqueGeoList().size(), 1u);
    ASSERT_EQ(gr.UniqueGeoList()[0]->CopyList.size(), 1u);
    EXPECT_TRUE(Near(gr.UniqueGeoList()[0]->CopyList[0]->ShiftPos, {50, 0}, 1e-4));
}

TEST(GeoGrouping, TouchingRectanglesAreOneGroup)
{
    auto a = Geo([](TGeoCurve& g) { g.RawAddBox(MakeBoundsXY(0, 0, 20, 10)); });
    // The boxes share the edge x = 20 from y 0 to 10 without overlapping, and that contact is
    // enough to join them.
    auto b = Geo([](TGeoCurve& g) { g.RawAddBox(MakeBoundsXY(20, 0, 30, 30)); });
    TGeoContourGrouper gr;
    gr.BuildContourGroups(TGeoGrouper::ExtractGeoSrcList({a.get(), b.get()}));
    EXPECT_EQ(gr.MaxGroup(), 1);
    ASSERT_EQ(gr.UniqueGeoList().size(), 1u);
    EXPECT_EQ(gr.UniqueGeoList()[0]->ContourList.size(), 2u);
}

TEST(GeoGrouping, MovedNodeMakesADifferentGeometry)
{
    auto b = Geo([](TGeoCurve& g) {
        g.RawLineto({50, 0});
        g.RawLineto({60, 0});
        // The only node that differs from the square below, by 0.2 in y, which is already too much
        // for the two to be treated as copies.
        g.RawLineto({60, 10.2f});
        g.RawLineto({50, 10});
        g.CloseCurrentContour(true);
    });
    auto c = Geo([](TGeoCurve& g) {
        g.RawLineto({50, 0});
        g.RawLineto({60, 0});
        g.RawLineto({60, 10});
        g.RawLineto({50, 10});
        g.CloseCurrentContour(true);
    });
    EXPECT_FALSE(TGeoGrouper::SameGeometry(c.get(), b.get()));
    EXPECT_EQ(TGeoGrouper::ExtractGeoSrcList({c.get(), b.get()}).size(), 2u);
}

TEST(GeoGrouping, TinyCurvesGiveNothing)
{
    auto t = Geo([](TGeoCurve& g) { g.RawAddBox(MakeBoundsXY(0, 0, 0.1f, 0.1f)); });
    // The 0.1 box and the null entry are both skipped, leaving no sources.
    EXPECT_TRUE(TGeoGrouper::ExtractGeoSrcList({t.get(), nullptr}).empty());
    TGeoContourGrouper gr;
    gr.BuildContourGroups({});
    EXPECT_TRUE(gr.UniqueGeoList().empty());
    EXPECT_EQ(gr.MaxGroup(), 0);
}
