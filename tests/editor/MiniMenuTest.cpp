// The node editor's self-drawn popup: separator tidying, layout with injected text metrics, hits.
#include "editor/view/ContextMiniMenu.h"
#include "render/gl/GLGraphics.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

// Every caption 40 x 16.2 pixels, whatever the font.
bool FixedMetrics(const QString&, int32_t, float& w, float& h)
{
    w = 40;
    h = 16.2f;
    return true;
}

} // namespace

TEST(MiniMenu, SeparatorsAreTidied)
{
    TContextMiniMenu m;
    m.SetMeasurer(&FixedMetrics);
    m.BeginUpdate();
    m.AddSeperator();
    m.AddItem(1, "A", false, true);
    m.AddSeperator();
    m.AddSeperator();
    m.AddItem(2, "B", false, true);
    m.AddSeperator();
    m.EndUpdate();
    ASSERT_EQ(m.ItemCount(), 3);
    EXPECT_EQ(m.Items(0)->Text, "A");
    EXPECT_TRUE(m.Items(1)->IsSep);
    EXPECT_EQ(m.Items(2)->Text, "B");
    EXPECT_EQ(m.Items(3), nullptr);

    TContextMiniMenu seps;
    seps.AddSeperator();
    seps.AddSeperator();
    seps.EndUpdate(); // without a BeginUpdate: lays out all the same
    EXPECT_EQ(seps.Width(), 0);
    EXPECT_EQ(seps.Height(), 0);
    EXPECT_EQ(seps.RenderBM(), nullptr);
}

TEST(MiniMenu, OneRowLayout)
{
    TContextMiniMenu m;
    m.SetMeasurer(&FixedMetrics);
    m.BeginUpdate();
    m.AddItem(7, "Row", true, true);
    m.EndUpdate();
    EXPECT_EQ(m.Items(0)->TextHeight, 19);
    EXPECT_EQ(m.Width(), 74);
    EXPECT_EQ(m.Height(), 29);
    EXPECT_EQ(m.BMWidth(), 82);
    EXPECT_EQ(m.BMHeight(), 37);
    const TRect b = m.Items(0)->Bounds;
    EXPECT_EQ(b.Left, 2);
    EXPECT_EQ(b.Top, 4);
    EXPECT_EQ(b.Right, 72);
    EXPECT_EQ(b.Bottom, 23);
    auto bm = m.RenderBM();
    ASSERT_TRUE(bm);
    EXPECT_EQ(bm->GetWidth(), 82);
    EXPECT_EQ(qAlpha(bm->BM()->pixel(78, 33)), 0); // the margin stays transparent
    EXPECT_NE(qAlpha(bm->BM()->pixel(30, 10)), 0);
}

TEST(MiniMenu, HitsSkipSeparatorsAndDisabledRows)
{
    TContextMiniMenu m;
    m.SetMeasurer(&FixedMetrics);
    m.BeginUpdate();
    m.AddItem(10, "On", false, true);
    m.AddSeperator();
    m.AddItem(11, "Off", false, false);
    m.EndUpdate();
    m.SetPopupPos({100.5f, 200.5f}); // ties to even: (100, 200)
    EXPECT_EQ(m.PopupX(), 100);
    EXPECT_EQ(m.PopupY(), 200);
    EXPECT_EQ(m.HitAction({110, 210}), 10);
    EXPECT_EQ(m.HitAction({110, 227}), -1); // separator
    EXPECT_EQ(m.HitAction({110, 240}), -1); // disabled
    EXPECT_EQ(m.HitAction({99, 210}), -1);  // outside
    int32_t lx, ly;
    EXPECT_TRUE(m.GetLocalPos({float(100 + m.Width()), float(200 + m.Height())}, lx, ly)); // the border is inside
    // The line two rows share belongs to the upper row.
    EXPECT_EQ(m.HitTest(20, m.Items(0)->Bounds.Bottom), 0);
    m.SetHotItem(0);
    EXPECT_TRUE(m.Items(0)->IsHot);
    m.SetHotItem(-1);
    EXPECT_FALSE(m.Items(0)->IsHot);
}
