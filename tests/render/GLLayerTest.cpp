// Display-list primitives and their list: bounds, offsets, groups, paint order.
#include "render/gl/GLGraphics.h"
#include "render/gl/GLLayer.h"
#include "render/PixelProbe.h"
#include <QPainter>
#include <cmath>

using corvane::test::BlankImage;
using corvane::test::PixelNear;

namespace {

// Checks display-list primitives one by one and then the list and groups that hold them. A
// primitive takes its bounds when it is created, the list merges those bounds as primitives are
// added, and offsets have to move geometry and bounds together. Geometry tests compare rectangles
// directly, while pen, paint order and visibility are judged by rendering to a small image and
// probing pixels chosen away from ambiguous edges.
constexpr uint32_t kGLLayerRed = 0xFFFF0000, kGLLayerBlue = 0xFF0000FF, kGLLayerNone = 0;

// Makes a filled rectangle without a pen, so its painted area is the rectangle itself. Group
// number -1 means that it belongs to no group.
std::unique_ptr<TGLIntRect> Box(int l, int t, int r, int b, int group = -1)
{
    auto p = std::make_unique<TGLIntRect>(TRect(l, t, r, b));
    p->SetFillCol(kGLLayerRed);
    p->SetGroupNo(group);
    return p;
}

} // namespace

// A bare primitive has neither fill nor pen, and BuildPen returns null until a pen is set. The
// dash style is stored apart from colour and width, so setting it first survives SetPen;
// ResetFillRec clears the pen and the dash style too.
TEST(GLPrim, DefaultsAndPen)
{
    TGLPrim p;
    EXPECT_TRUE(p.Visible());
    EXPECT_EQ(p.GroupNo(), -1);
    EXPECT_EQ(p.BoundsRect(), GLEmptyAccumRect);
    EXPECT_FALSE(p.HasFill());
    EXPECT_FALSE(p.HasPen());
    EXPECT_EQ(p.BuildPen(), nullptr);
    p.SetDashStyle(dsDot);
    p.SetPen(kGLLayerBlue, 3);
    EXPECT_EQ(p.DashStyle(), dsDot);
    auto pen = p.BuildPen();
    ASSERT_NE(pen, nullptr);
    EXPECT_EQ(pen->PenCol, kGLLayerBlue);
    EXPECT_EQ(pen->PenWidth, 3.0f);
    EXPECT_EQ(pen->DashStyle, dsDot);
    p.ResetFillRec();
    EXPECT_FALSE(p.HasPen());
    EXPECT_EQ(p.DashStyle(), dsSolid);
    // The empty accumulator is not moved.
    p.Offset(10, 10);
    EXPECT_EQ(p.BoundsRect(), GLEmptyAccumRect);
}

// Bounds are normalised and rounded, but the geometry keeps its own values. The line runs from
// (5,9) to (1,2) and still gets (1,2)-(5,9), and the float points keep their fractions when moved:
// 10.5 + 2 = 12.5.
TEST(GLPrim, BoundsAtCreationAndOffsetPerKind)
{
    TGLIntLine il(TPoint(5, 9), TPoint(1, 2), kGLLayerRed, 1);
    EXPECT_EQ(il.BoundsRect(), TRect(1, 2, 5, 9));
    il.Offset(3, -2);
    EXPECT_EQ(il.BoundsRect(), TRect(4, 0, 8, 7));
    EXPECT_EQ(il.Pt1, TPoint(8, 7));

    TGLLine fl(TPointF(1.4f, 2.6f), TPointF(-3.2f, 0), kGLLayerRed, 1);
    EXPECT_EQ(fl.BoundsRect(), TRect(-3, 0, 1, 3));
    fl.Offset(1, 1);
    EXPECT_EQ(fl.Pt1, TPointF(2.4f, 3.6f));

    TGLIntEllipse e(TRect(0, 0, 4, 6));
    e.Offset(-1, 1);
    EXPECT_EQ(e.Rect, TRect(-1, 1, 3, 7));
    EXPECT_EQ(e.BoundsRect(), e.Rect);

    TGLDrawPoly poly(kGLLayerRed, TGLPolygon{{0.4f, 0.6f}, {10.5f, 3}, {4, -2.5f}});
    EXPECT_EQ(poly.BoundsRect(), TRect(0, -2, 10, 3)); // halves to even
    poly.Offset(2, 0);
    EXPECT_EQ(poly.Poly()[1], TPointF(12.5f, 3));
}

// The bounds are a snapshot: a segment added later extends the path to (100,100) but leaves the
// rectangle at (1,2)-(9,5). Whoever extends a path after creation cannot rely on BoundsRect to
// cover it. Offset moves both.
TEST(GLPrim, PathBoundsAreTakenAtCreation)
{
    auto path = std::make_unique<TGLPath>();
    path->AddLine(TPointF(1.2f, 2), TPointF(8.7f, 5));
    // Passing true hands the path over to the primitive, hence release instead of get.
    TGLDrawPath dp(path.release(), true);
    EXPECT_EQ(dp.BoundsRect(), TRect(1, 2, 9, 5));
    dp.pdLineTo(TPointF(100, 100), false);
    EXPECT_EQ(dp.BoundsRect(), TRect(1, 2, 9, 5));
    EXPECT_EQ(dp.Path()->PathData()->LastPoint(), TPointF(100, 100));
    dp.Offset(1, 1);
    EXPECT_EQ(dp.BoundsRect(), TRect(2, 3, 10, 6));
    EXPECT_EQ(dp.Path()->PathData()->LastPoint(), TPointF(101, 101));

    TGLPath empty;
    TGLDrawPath none(&empty, false); // not owned: the test frees it
    EXPECT_EQ(none.BoundsRect(), GLEmptyAccumRect);
    none.pdLineTo(TPointF(1, 1), true); // no path data: nothing
    EXPECT_EQ(empty.PathData(), nullptr);
}

// An under pen counts as present if it has both a width and a nonzero colour; lacking either, the
// object is still created with its main pen, 1 wide. The polygon variant uses the colour for its
// pen and leaves the fill empty.
TEST(GLPrim, UnderPenNeedsWidthAndColour)
{
    struct Case {
        uint32_t col;
        float w;
        bool has;
    } cases[] = {{kGLLayerBlue, 3, true}, {kGLLayerBlue, 0, false}, {0, 3, false}};
    for (const auto& k : cases) {
        auto dp = TGLDrawPath::createWithUnderPen(new TGLPath, kGLLayerRed, k.col, k.w, true);
        EXPECT_EQ(dp->HasUnderPen(), k.has);
        EXPECT_EQ(dp->PenCol(), kGLLayerRed);
        EXPECT_EQ(dp->PenWidth(), 1.0f);
        auto poly = TGLDrawPoly::createWithUnderPen(TGLPolygon{{0, 0}, {5, 5}}, kGLLayerRed, k.col, k.w);
        EXPECT_EQ(poly->HasUnderPen(), k.has);
        EXPECT_EQ(poly->FillCol(), 0u);
    }
}

// A band 9 wide around y = 20.5 reaches from 16 to 25, so row 23 shows the under pen and row 27
// nothing. The main stroke, 1 wide, covers row 20 exactly.
TEST(GLPrim, UnderPenPaintsABandUnderTheStroke)
{
    QImage img = BlankImage(40, 40);
    {
        QPainter p(&img);
        TGLGraphics gr(&p, false);
        auto path = new TGLPath;
        path->AddLine(TPointF(0, 20.5f), TPointF(40, 20.5f)); // through pixel centres
        auto dp = TGLDrawPath::createWithUnderPen(path, kGLLayerRed, kGLLayerBlue, 9, true);
        dp->Render(&gr);
    }
    EXPECT_TRUE(PixelNear(img, 20, 20, kGLLayerRed, 2)); // the 1-pixel stroke on top
    EXPECT_TRUE(PixelNear(img, 20, 23, kGLLayerBlue, 2));
    EXPECT_TRUE(PixelNear(img, 20, 27, kGLLayerNone, 0));
}

// The pen is 5 wide and centred on the edge at y = 10, so it spans 7.5 to 12.5. Row 11 lies in
// both the stroke and the fill, which makes its colour tell which of them was painted last.
TEST(GLPrim, PenAfterDecidesWhatLiesOnTop)
{
    for (bool after : {false, true}) {
        QImage img = BlankImage(40, 40);
        {
            QPainter p(&img);
            TGLGraphics gr(&p, false);
            TGLIntRect r(TRect(10, 10, 30, 30));
            r.SetFillCol(kGLLayerRed);
            r.SetPen(kGLLayerBlue, 5);
            r.SetPenAfter(after);
            r.Render(&gr);
        }
        // Just inside the edge: the fill covers the inner half of the stroke unless the pen is last.
        EXPECT_TRUE(PixelNear(img, 20, 11, after ? kGLLayerBlue : kGLLayerRed, 2)) << after;
        EXPECT_TRUE(PixelNear(img, 20, 20, kGLLayerRed, 0));
    }
}

// A text size of 0 falls back to 12. Alignment 2 puts the right edge on the given x and alignment
// 1 centres the text on y, so the expected box is computed from the measured width and height,
// which vary with the font.
TEST(GLPrim, TextSizeDefaultsAndAlignedBounds)
{
    TGLSimpleText zero("Ab", TPointF(0, 0), kGLLayerRed, 0, 0, 0, 0, 0);
    EXPECT_EQ(zero.TextSize(), 12.0f);
    TGLSimpleText t("Ab", TPointF(100, 50), kGLLayerRed, 0, 0, 2, 1, 20);
    const float w = t.TextWidth(), h = t.TextHeight();
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);
    EXPECT_EQ(t.BoundsRect(), GLRectRound(100 - w, 50 - h / 2, 100, 50 + h / 2));
    t.Offset(5, 5);
    EXPECT_EQ(t.Pos(), TPointF(105, 55));
    // A quarter turn swaps the box's extents.
    TGLSimpleText r("Ab", TPointF(0, 0), kGLLayerRed, 0, float(M_PI / 2), 0, 0, 20);
    // Rounding the corners to whole pixels can shift the extents a little, hence the tolerance of
    // 1.
    EXPECT_NEAR(r.BoundsRect().Width(), h, 1.0);
    EXPECT_NEAR(r.BoundsRect().Height(), w, 1.0);
}

// Null is refused and not counted. A primitive without bounds takes a place in the list, so the
// first box has index 1, but it must not disturb the merged rectangle. An index outside the list
// gives null.
TEST(GLPrimList, BoundsOffsetAndEmptyList)
{
    TGLPrimList list;
    EXPECT_EQ(list.Bounds(), GLEmptyAccumRect);
    list.Offset(5, 5); // the empty accumulator stays (no overflow)
    EXPECT_EQ(list.Bounds(), GLEmptyAccumRect);
    EXPECT_EQ(list.AddPrim(nullptr), nullptr);
    list.AddPrim(std::make_unique<TGLPrim>()); // no bounds: not added to Bounds
    list.AddPrim(Box(0, 0, 10, 10));
    list.AddPrim(Box(20, 5, 30, 8));
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Bounds(), TRect(0, 0, 30, 10));
    list.Offset(-1, 2);
    EXPECT_EQ(list.Bounds(), TRect(-1, 2, 29, 12));
    EXPECT_EQ(list.GetItem(1)->BoundsRect(), TRect(-1, 2, 9, 12));
    EXPECT_EQ(list.GetItem(3), nullptr);
    EXPECT_EQ(list.GetItem(-1), nullptr);
    list.ClearAll();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Bounds(), GLEmptyAccumRect);
}

// The list owns the group, and the raw pointer from AddPrim stays usable as long as the list keeps
// it. Looking up -1 must fail even though the plain boxes carry that number.
TEST(GLPrimList, GroupVisibilityAndErase)
{
    TGLPrimList list;
    auto group = std::make_unique<TGLGroup>(5);
    group->AddPrim(Box(0, 0, 10, 10));
    group->AddPrim(Box(5, 5, 20, 20));
    EXPECT_EQ(group->BoundsRect(), TRect(0, 0, 20, 20));
    list.AddPrim(Box(50, 50, 60, 60));
    TGLPrim* g = list.AddPrim(std::move(group));
    list.AddPrim(Box(70, 70, 80, 80));
    list.AddPrim(Box(90, 90, 95, 95));
    EXPECT_EQ(list.GetGroup(5), g);
    EXPECT_EQ(list.GetGroup(-1), nullptr);
    EXPECT_EQ(list.GetGroup(6), nullptr);

    TRect r;
    EXPECT_TRUE(list.SetGroupEraseItem(5, r));
    EXPECT_EQ(r, TRect(0, 0, 20, 20));
    EXPECT_FALSE(g->Visible());
    EXPECT_TRUE(list.GetItem(0)->Visible());
    EXPECT_TRUE(list.SetGroupEraseItem(7, r)); // shows group 5 again
    EXPECT_EQ(r, TRect(0, 0, 20, 20));
    EXPECT_TRUE(g->Visible());
    // Nothing is hidden any more and group 7 does not exist, so nothing changes. The result is
    // then the empty accumulator, whereas SetGroupVis reports failure with (0,0,-1,-1); callers
    // should go by the return value.
    EXPECT_FALSE(list.SetGroupEraseItem(7, r));
    EXPECT_EQ(r, GLEmptyAccumRect);

    EXPECT_FALSE(list.SetGroupVis(5, true, r)); // already visible
    EXPECT_EQ(r, TRect(0, 0, -1, -1));
    EXPECT_FALSE(list.SetGroupVis(-1, false, r));
    EXPECT_FALSE(list.SetGroupVis(9, false, r));
    EXPECT_TRUE(list.SetGroupVis(5, false, r));
    EXPECT_EQ(r, TRect(0, 0, 20, 20));
}

// Later entries paint over earlier ones, so (15,15), where the two boxes overlap, must be blue. A
// hidden child stays out even though its group is visible, and rendering to null is accepted and
// does nothing.
TEST(GLPrimList, RendersVisibleInOrderAndGroupsWithChildren)
{
    QImage img = BlankImage(40, 40);
    {
        QPainter p(&img);
        TGLGraphics gr(&p, false);
        TGLPrimList list;
        list.AddPrim(Box(0, 0, 20, 20));
        auto blue = std::make_unique<TGLIntRect>(TRect(10, 10, 30, 30));
        blue->SetFillCol(kGLLayerBlue);
        list.AddPrim(std::move(blue)); // later: on top
        auto hidden = Box(30, 30, 40, 40);
        hidden->SetVisible(false);
        list.AddPrim(std::move(hidden));
        auto group = std::make_unique<TGLGroup>(1);
        auto child = Box(0, 30, 5, 35);
        group->AddPrim(std::move(child));
        auto hiddenChild = Box(10, 32, 15, 37);
        hiddenChild->SetVisible(false);
        group->AddPrim(std::move(hiddenChild));
        list.AddPrim(std::move(group));
        list.RenderTo(&gr);
        list.RenderTo(nullptr);
    }
    EXPECT_TRUE(PixelNear(img, 5, 5, kGLLayerRed, 0));
    EXPECT_TRUE(PixelNear(img, 15, 15, kGLLayerBlue, 0));
    EXPECT_TRUE(PixelNear(img, 35, 35, kGLLayerNone, 0));
    EXPECT_TRUE(PixelNear(img, 2, 32, kGLLayerRed, 0));
    EXPECT_TRUE(PixelNear(img, 12, 34, kGLLayerNone, 0));
}

// Moving a group must shift its children exactly once and keep three rectangles in step: that of
// the group, that of the child and that of the child list.
TEST(GLPrimList, GroupOffsetMovesChildren)
{
    TGLGroup g(2);
    g.AddPrim(Box(0, 0, 10, 10));
    g.Offset(5, 6);
    EXPECT_EQ(g.BoundsRect(), TRect(5, 6, 15, 16));
    EXPECT_EQ(g.ChildPrims().GetItem(0)->BoundsRect(), TRect(5, 6, 15, 16));
    EXPECT_EQ(g.ChildPrims().Bounds(), TRect(5, 6, 15, 16));
}
