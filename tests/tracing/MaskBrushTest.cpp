// Scan conversion of painted mask shapes, the shapes built from mouse points, undo and redo.
#include "tracing/ContourTraceBrush.h"
#include "tracing/ByteMap.h"
#include "tracing/PolyScanConvertUtils.h"
#include "render/canvas/RenderCanvas.h"
#include <QImage>
#include <gtest/gtest.h>
#include <cmath>
#include <random>

namespace {
// Builds small paths by hand, turns them into mask blobs and renders them into byte maps, where
// single pixels are compared with expected values. Rect and the identity matrix kId serve the
// render tests; each test makes its own map or stack, so no state carries over. The stack tests
// follow a drawing session: begin, add points, end, then undo or redo. The last test checks
// rendering against a separate winding-number calculation on random polygons.
TRefPtr<TMaskBlob> Rect(float l, float t, float r, float b, uint8_t v)
{
    auto p = std::make_unique<TGPGraphicsPath>();
    p->MoveTo({l, t});
    p->LineTo({r, t});
    p->LineTo({r, b});
    p->LineTo({l, b});
    p->ClosePath();
    return MakeRef<TMaskBlob>(std::move(p), v);
}
const IMatrix kId = TMatrixObj::Create();
} // namespace

TEST(EdgeList, EdgesCoverTheRowsWhoseSampleLineTheyCross)
{
    TActiveEdgeList ael(10);
    // Row y is sampled at y + 127/256, so an edge from 0 to 1 crosses only the line at about
    // 0.496; the next, at 1.496, lies beyond its end. Both limits are therefore row 0.
    ael.AddLine({0, 0}, {0, 1});
    EXPECT_EQ(ael.FMinY, 0);
    EXPECT_EQ(ael.FMaxY, 0);
    TActiveEdgeList flat(10);
    flat.AddLine({0, 3}, {5, 3});
    EXPECT_GT(flat.FMinY, flat.FMaxY); // horizontal: no row
    TActiveEdgeList below(10);
    below.AddLine({0, 12}, {0, 20});
    EXPECT_GT(below.FMinY, below.FMaxY);
}

TEST(EdgeList, SlopedEdgeStepsWithTheFractionCarry)
{
    TActiveEdgeList ael(400);
    // Over 399 rows the edge moves 0.3 * 399 / 256, about 0.47 pixel, or 119.7 steps of 1/256.
    // Rounding the slope to whole steps per row would give no movement at all, so the remainder
    // has to be carried from row to row.
    ael.AddLine({10, 0}, {10 + 0.3f * 399 / 256, 399}); // 0.3/256 pixel per row to the right
    int moves = 0;
    int32_t last = 0;
    for (int y = ael.FMinY; y <= std::min(ael.FMaxY, ael.FHeight); ++y) {
        ael.AdvanceCurrentRow(y);
        ASSERT_EQ(ael.FActiveRow().size(), 1u);
        const int32_t cx = ael.FActiveRow()[0]->Cx;
        // Row 0 has no row before it: last is still 0 while the edge starts near column 10, and
        // without this test that jump would count as a move.
        if (y > 0 && cx != last)
            ++moves;
        EXPECT_GE(cx, last);
        last = cx;
    }
    EXPECT_NEAR(moves, 399 * 0.3, 2); // one unit about every 3.3 rows
}

TEST(MaskBrush, RenderedValuesFollowTheOverrideRules)
{
    TByteMap m(3, 3);
    m.Clear(0);
    m.SetValue(1, 0, 254);
    m.SetValue(2, 0, 255);
    // The rectangle covers the whole 3 by 3 map, so a cell that keeps its old value does so
    // because of the override or last-row rule, not because the shape misses it.
    TMaskBlobStack::RenderBlob(Rect(-1, -1, 10, 10, 100).Get(), kId, &m);
    EXPECT_EQ(m.Value(0, 0), 100);
    EXPECT_EQ(m.Value(1, 0), 254);
    EXPECT_EQ(m.Value(2, 0), 255);
    EXPECT_EQ(m.Value(0, 2), 0); // the last row is left untouched
    TMaskBlobStack::RenderBlob(Rect(-1, -1, 10, 10, 0).Get(), kId, &m);
    EXPECT_EQ(m.Value(1, 0), 0);
    EXPECT_EQ(m.Value(2, 1), 0);
}

TEST(MaskBrush, NonZeroFillOfOverlappingFigures)
{
    // Squares from 1 to 11 and from 6 to 16 share the area from 6 to 11. Drawn the same way round,
    // the shared pixels have winding 2 and are filled; with the second reversed, 1 - 1 gives 0 and
    // they stay empty. An even-odd fill would leave both empty.
    auto twoFigures = [](bool reverseSecond) {
        auto p = std::make_unique<TGPGraphicsPath>();
        p->MoveTo({1, 1});
        p->LineTo({11, 1});
        p->LineTo({11, 11});
        p->LineTo({1, 11});
        p->ClosePath();
        if (!reverseSecond) {
            p->MoveTo({6, 6});
            p->LineTo({16, 6});
            p->LineTo({16, 16});
            p->LineTo({6, 16});
        } else {
            p->MoveTo({6, 6});
            p->LineTo({6, 16});
            p->LineTo({16, 16});
            p->LineTo({16, 6});
        }
        p->ClosePath();
        return MakeRef<TMaskBlob>(std::move(p), 255);
    };
    TByteMap same(20, 20), opp(20, 20);
    same.Clear(0);
    opp.Clear(0);
    TMaskBlobStack::RenderBlob(twoFigures(false).Get(), kId, &same);
    TMaskBlobStack::RenderBlob(twoFigures(true).Get(), kId, &opp);
    EXPECT_EQ(same.Value(8, 8), 255);
    EXPECT_EQ(opp.Value(8, 8), 0);
    EXPECT_EQ(opp.Value(3, 3), 255);
    EXPECT_EQ(opp.Value(13, 13), 255);
}

TEST(MaskBrush, ShapeOutsideTheMapLeavesItAlone)
{
    TByteMap m(5, 5);
    m.Clear(3);
    TMaskBlobStack::RenderBlob(Rect(20, 20, 30, 30, 255).Get(), kId, &m);
    TMaskBlobStack::RenderBlob(nullptr, kId, &m);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(m.Value(x, y), 3);
}

TEST(MaskBrush, SketchPointsRespectTheMinimumStepAndShiftReplaces)
{
    auto st = MakeRef<TMaskBlobStack>();
    st->BeginSketch(nullptr, 255);
    EXPECT_TRUE(st->AddSketchPt(10, 10, false));
    EXPECT_FALSE(st->AddSketchPt(12, 10, false)); // 2 device pixels: refused
    EXPECT_TRUE(st->AddSketchPt(20, 10, true));   // second point with Shift: appended
    EXPECT_EQ(st->SketchPts().size(), 2u);
    EXPECT_TRUE(st->AddSketchPt(30, 10, true)); // third with Shift: replaces the second
    ASSERT_EQ(st->SketchPts().size(), 2u);
    EXPECT_EQ(st->SketchPts()[1], TPointF(30, 10));
}

TEST(MaskBrush, ClickCommitsADiscOfTheBrushDiameterInSourcePixels)
{
    auto st = MakeRef<TMaskBlobStack>();
    const IMatrix vm = TMatrixObj::Create(TViewMatrix(2, 0, 0, 2, 0, 0)); // two device pixels per source pixel
    st->BeginSketch(vm, 254);
    st->AddSketchPt(100, 100, false);
    TMaskBlob* b = st->EndSketch();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Value(), 254);
    // Radius 10 device pixels = 5 source pixels; the polygon of the disc is within 0.1 of it.
    EXPECT_NEAR(BoundsWidth(b->Bounds()), 10, 0.1);
    // The click at 100 maps to 50 in source pixels, and 50 - 5 puts the left side at 45.
    EXPECT_NEAR(b->Bounds().Min.X, 45, 0.1);
    EXPECT_EQ(st->BlobList().Count(), 1);
    EXPECT_EQ(st->CurrBlob(), nullptr);
}

TEST(MaskBrush, SmoothCurveKeepsSquareCornersAndRoundsACircle)
{
    const TPoint2DArray sq{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    for (const TPointF& p : TMaskBlobStack::SmoothClosedCurvePts(sq)) {
        const bool onEdge = std::fabs(p.X) < 1e-3f || std::fabs(p.X - 100) < 1e-3f || std::fabs(p.Y) < 1e-3f ||
                            std::fabs(p.Y - 100) < 1e-3f;
        EXPECT_TRUE(onEdge) << p.X << "," << p.Y;
    }
    TPoint2DArray oct;
    for (int i = 0; i < 8; ++i)
        oct.push_back({float(100 + 50 * std::cos(i * M_PI / 4)), float(100 + 50 * std::sin(i * M_PI / 4))});
    const TPoint2DArray c = TMaskBlobStack::SmoothClosedCurvePts(oct);
    EXPECT_GT(c.size(), 16u); // rounded pieces are split
    // Points between the first two corners bulge beyond the chord towards the circle.
    float maxR = 0;
    for (const TPointF& p : c)
        maxR = std::max(maxR, std::hypot(p.X - 100, p.Y - 100));
    EXPECT_LE(maxR, 50.5f);
}

TEST(MaskBrush, UndoAndRedoMoveShapesBetweenTheLists)
{
    auto st = MakeRef<TMaskBlobStack>();
    EXPECT_FALSE(st->Undo());
    EXPECT_FALSE(st->Redo());
    st->BeginPoly(nullptr, 255, false);
    st->AddPolyPt(0, 0, false);
    st->AddPolyPt(50, 0, false);
    st->AddPolyPt(50, 50, false);
    EXPECT_TRUE(st->HasPolyPts());
    TMaskBlob* b = st->EndPoly();
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(st->Undo());
    EXPECT_EQ(st->BlobList().Count(), 0);
    EXPECT_EQ(st->UndoList().Count(), 1);
    EXPECT_TRUE(st->Redo());
    EXPECT_EQ(st->BlobList().Count(), 1);
    // Redo brings back the same object, not a copy, so the pointer from EndPoly is still the one
    // in the list.
    EXPECT_EQ(st->BlobList().ItemAs<TMaskBlob>(0), b);
}

TEST(MaskBrush, ScreenFeedbackDrawsTheBrushAndThePolygon)
{
    QImage im(100, 100, QImage::Format_ARGB32);
    im.fill(Qt::transparent);
    auto st = MakeRef<TMaskBlobStack>();
    {
        TRenderCanvas cv(&im);
        st->DrawSketchLayer(50, 50, &cv);
    }
    EXPECT_EQ(st->GetSketchLayerScreenRect(50, 50), TRectF(40, 40, 60, 60));
    EXPECT_GT(qAlpha(im.pixel(40, 50)), 0); // the brush circle's left edge
    // Only the outline is drawn, so the centre, 10 pixels from it, stays transparent.
    EXPECT_EQ(qAlpha(im.pixel(50, 50)), 0);
    im.fill(Qt::transparent);
    st->BeginPoly(nullptr, 255, false);
    st->AddPolyPt(10, 10, false);
    st->AddPolyPt(90, 10, false);
    st->AddPolyPt(90, 90, false);
    {
        TRenderCanvas cv(&im);
        st->DrawPolyLayer(0, 0, &cv);
    }
    // The closing edge (last to first point) is drawn too: green over white (antialiased, so
    // only "greener than red" is asserted).
    for (QPoint q : {QPoint(50, 50), QPoint(50, 10)}) {
        // (50, 50) lies on the closing diagonal from (90, 90) to (10, 10), and (50, 10) on the
        // first edge, so both kinds of edge are tested.
        EXPECT_GT(qAlpha(im.pixel(q)), 0);
        EXPECT_GT(qGreen(im.pixel(q)), qRed(im.pixel(q)) + 30);
    }
}

// Random self-crossing polygons of one or two figures rendered at odd positions and scales: every
// pixel whose sample point (column centre, row + 127/256) lies more than one pixel from every edge
// is filled exactly when the point's winding number is not zero; the last row is never touched.
TEST(MaskBrush, RandomPolygonsFillByNonZeroWindingAtPixelCentres)
{
    std::mt19937 rng(11);
    auto U = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    for (int round = 0; round < 60; ++round) {
        const int W = 40 + int(U(0, 40)), H = 30 + int(U(0, 40));
        std::vector<std::vector<TPointF>> figs(round % 2 ? 2 : 1);
        auto p = std::make_unique<TGPGraphicsPath>();
        for (auto& f : figs) {
            const int n = 3 + int(U(0, 7));
            // Points from -10 to 50, scaled and shifted below, can fall outside the map, so
            // clipping at its borders is tested too. figs keeps the points because the path itself
            // is moved into the blob.
            for (int i = 0; i < n; ++i)
                f.push_back({U(-10, 50), U(-10, 50)});
            p->MoveTo(f[0]);
            for (int i = 1; i < n; ++i)
                p->LineTo(f[i]);
            p->ClosePath();
        }
        const float sc = U(0.7f, 1.6f), ox = U(-5, 5), oy = U(-5, 5);
        const IMatrix M = TMatrixObj::Create(TViewMatrix(sc, 0, 0, sc, ox, oy));
        auto blob = MakeRef<TMaskBlob>(std::move(p), uint8_t(200));
        TByteMap map;
        map.SetSize(W, H);
        map.Clear(0);
        TMaskBlobStack::RenderBlob(blob.Get(), M, &map);
        auto dev = [&](TPointF q) { return TPointF{q.X * sc + ox, q.Y * sc + oy}; };
        int bad = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const double px = x + 0.5, py = y + 127.0 / 256;
                int wn = 0;
                double near = 1e9;
                for (const auto& f : figs)
                    for (size_t i = 0; i < f.size(); ++i) {
                        const TPointF a = dev(f[i]), b = dev(f[(i + 1) % f.size()]);
                        const double ex = b.X - a.X, ey = b.Y - a.Y, l2 = ex * ex + ey * ey;
                        // t marks the nearest place on the edge, held between its ends. When both
                        // ends coincide l2 is 0 and the start point is used, which avoids a
                        // division by zero.
                        const double t = l2 > 0 ? std::clamp(((px - a.X) * ex + (py - a.Y) * ey) / l2, 0.0, 1.0) : 0;
                        near = std::min(near, std::hypot(a.X + t * ex - px, a.Y + t * ey - py));
                        // An end exactly on the sample line counts as above it, so an outline
                        // passing through a corner there is counted once, not twice. Horizontal
                        // edges fail the test, so ey is not 0 in the division.
                        if ((a.Y <= py) != (b.Y <= py)) {
                            const double xc = a.X + (py - a.Y) / ey * ex;
                            // Only crossings right of the sample count. For an edge from (30, 5)
                            // down to (30, 20) and a sample at (10.5, 8.496), xc is 30 and wn
                            // rises by 1.
                            if (xc > px)
                                wn += b.Y > a.Y ? 1 : -1;
                        }
                    }
                const uint8_t v = *map.GetValPtr(x, y);
                // The last row comes first because it must stay 0 even where the winding number is
                // not zero. Elsewhere, pixels within one pixel of an edge are skipped, as rounding
                // may decide them either way.
                if (y == H - 1)
                    EXPECT_EQ(v, 0) << "last row, round " << round;
                else if (near > 1 && (v == 200) != (wn != 0))
                    ++bad;
            }
        EXPECT_EQ(bad, 0) << "round " << round;
    }
}
