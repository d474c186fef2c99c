// Dimension arrows: geometry for given label sizes (no font metrics asserted), recorded passes,
// text angles and the arrowhead builder.
#include "render/gl/GLCanvasEx.h"
#include "render/gl/GLLayerUtils.h"
#include "support/Near.h"
#include <gtest/gtest.h>
#include <cmath>

using corvane::test::Near;

namespace {

// The TGLLine primitives of a recording, in order.
std::vector<TGLLine*> Lines(const TGLPrimList& list)
{
    std::vector<TGLLine*> out;
    for (int i = 0; i < list.Count(); ++i)
        if (auto* l = dynamic_cast<TGLLine*>(list.GetItem(i)))
            out.push_back(l);
    return out;
}

} // namespace

TEST(ArrowMaker, DefaultsAfterCreation)
{
    TGLArrowMaker a;
    EXPECT_FLOAT_EQ(a.SideBarHeight(), 14);
    EXPECT_EQ(a.ArrowStyle(), asTrig);
    EXPECT_EQ(a.UnderColor(), 0x80FFFFFFu);
    EXPECT_EQ(a.TextBGCol(), 0xC0FFFFFFu);
    EXPECT_EQ(a.LineColor(), 0x80000000u);
    EXPECT_EQ(a.TextColor(), 0xFF404040u);
    EXPECT_TRUE(a.DidTextFit());
}

TEST(ArrowMaker, LabelThatFitsBreaksTheLine)
{
    TGLArrowMaker a;
    const TArrowGeometry g = a.CalcGeometry({10, 10}, {110, 10}, 30, 12, true);
    EXPECT_TRUE(g.Fits); // 30 < 100 - 16 + 4
    EXPECT_TRUE(g.HasGap);
    EXPECT_EQ(g.S, TPointF(18.5f, 10.5f));
    EXPECT_EQ(g.G1, TPointF(45.5f, 10.5f));
    EXPECT_EQ(g.G2, TPointF(75.5f, 10.5f));
    EXPECT_EQ(g.E, TPointF(102.5f, 10.5f));
    EXPECT_EQ(g.Bar1[0], TPointF(10.5f, 3.5f));
    EXPECT_EQ(g.Bar1[1], TPointF(10.5f, 17.5f));
    EXPECT_EQ(g.Bar2[0], TPointF(110.5f, 3.5f));
    EXPECT_EQ(g.Head1[0], TPointF(18.5f, 6.5f));
    EXPECT_EQ(g.Head1[1], TPointF(18.5f, 14.5f));
    EXPECT_EQ(g.Head2[0], TPointF(102.5f, 6.5f));
    EXPECT_EQ(g.TextPos, g.M);
}

TEST(ArrowMaker, LabelThatDoesNotFitMovesBesideTheLine)
{
    TGLArrowMaker a;
    const TArrowGeometry above = a.CalcGeometry({10, 10}, {110, 10}, 95, 12, true);
    EXPECT_FALSE(above.Fits);
    EXPECT_FALSE(above.HasGap);
    EXPECT_EQ(above.TextPos, TPointF(60.5f, -1.5f)); // one text height above
    const TArrowGeometry below = a.CalcGeometry({10, 10}, {110, 10}, 95, 12, false);
    EXPECT_EQ(below.TextPos, TPointF(60.5f, 22.5f));
}

TEST(ArrowMaker, ShortArrowHasInwardHeadsAndNoLine)
{
    TGLArrowMaker a;
    const TArrowGeometry g = a.CalcGeometry({0, 0}, {15, 0}, 0, 0, true);
    EXPECT_TRUE(g.IsShort);
    EXPECT_EQ(g.S, g.M);
    EXPECT_EQ(g.E, g.M);
    // Heads outside the ends, tips at the ends.
    EXPECT_EQ(g.Head1[0], TPointF(0.5f - 8, 0.5f - 4));
    EXPECT_EQ(g.Head2[1], TPointF(15.5f + 8, 0.5f + 4));
}

TEST(ArrowMaker, RecordsTwoPassesThenTheLabel)
{
    TGLCanvasEx cex;
    cex.BeginRecording(1);
    TGLArrowMaker a;
    a.AddArrowLine(&cex, {10, 10}, {110, 10}, QString(), 12, true);
    std::unique_ptr<TGLPrimList> list = cex.EndRecording();
    // Per pass: 2 bars, 2 triangles of 3 lines, 1 unbroken line (no label).
    const auto lines = Lines(*list);
    ASSERT_EQ(lines.size(), 18u);
    EXPECT_EQ(list->Count(), 18);
    EXPECT_EQ(lines[0]->PenCol(), 0x80FFFFFFu);
    EXPECT_EQ(lines[9]->PenCol(), 0x80000000u);
    EXPECT_EQ(lines[8]->Pt1, TPointF(18.5f, 10.5f));
    EXPECT_EQ(lines[8]->Pt2, TPointF(102.5f, 10.5f));

    // No under colour: one pass; a label adds one text primitive at the end.
    cex.BeginRecording(1);
    a.SetUnderColor(0);
    a.SetArrowStyle(asVShape);
    a.AddArrowLine(&cex, {10, 10}, {310, 10}, "12.5 mm", 0, false);
    list = cex.EndRecording();
    ASSERT_GT(list->Count(), 0);
    auto* text = dynamic_cast<TGLSimpleText*>(list->GetItem(list->Count() - 1));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->Text(), " 12.5 mm ");
    EXPECT_FLOAT_EQ(text->TextSize(), 12);
    // 2 bars + 2 V heads of 2 lines + the line in two pieces (assuming the label fits in 300 px).
    if (a.DidTextFit()) {
        EXPECT_EQ(Lines(*list).size(), 8u);
    }
}

TEST(ArrowMaker, TextNeverReadsUpsideDown)
{
    // The angle arrives as a single and is compared in double; tolerance 1e-6 rad for the sums.
    EXPECT_TRUE(Near(TGLArrowMaker::CalcTextAlpha(float(3 * M_PI / 4)), 7 * M_PI / 4, 1e-6));
    EXPECT_TRUE(Near(TGLArrowMaker::CalcTextAlpha(-1.565f), -M_PI / 2, 1e-6));
    EXPECT_FLOAT_EQ(TGLArrowMaker::CalcTextAlpha(1.5f), 1.5f);
    EXPECT_FLOAT_EQ(TGLArrowMaker::CalcTextAlpha(-0.5f), -0.5f);
}

TEST(ArrowMaker, ArrowHeadHasItsCentroidOnThePoint)
{
    const TPoint2DArray h = MakeArrowHead({10, 20}, float(M_PI / 2), 6, 2);
    ASSERT_EQ(h.size(), 4u);
    EXPECT_EQ(h[3], h[0]);
    // Rotated a quarter turn: the tip (8, 0) goes to (0, 8). Tolerance for float sine and cosine.
    EXPECT_TRUE(Near(h[1], TPointF(10, 28), 1e-5));
    EXPECT_TRUE(Near(h[0], TPointF(12, 16), 1e-5));
    const float cx = (h[0].X + h[1].X + h[2].X) / 3, cy = (h[0].Y + h[1].Y + h[2].Y) / 3;
    EXPECT_TRUE(Near(TPointF(cx, cy), TPointF(10, 20), 1e-5));
}
