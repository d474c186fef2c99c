// The recorder: one primitive per call, groups, handle radii and node handles.
#include "render/gl/GLCanvasEx.h"
#include "foundation/geometry/GLPathObject.h"
#include <gtest/gtest.h>

namespace {
constexpr uint32_t kRed = 0xFFFF0000, kWhite = 0xFFFFFFFF;
}

TEST(GLCanvasEx, ScaleAndRecordingFrame)
{
    TGLCanvasEx c;
    EXPECT_EQ(c.Scale(), 1.0f);
    // A scale of 0 is not taken over; the canvas works with 1 instead.
    c.BeginRecording(0);
    EXPECT_EQ(c.Scale(), 1.0f);
    c.DrawBox(TPoint(10, 10), kRed, 2);
    c.BeginRecording(2); // the list being recorded is kept
    EXPECT_EQ(c.Scale(), 2.0f);
    c.DrawBox(TPoint(10, 10), kRed, 2);
    auto list = c.EndRecording();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Count(), 2);
    // EndRecording hands the list to the caller, so a second call has nothing to return.
    EXPECT_EQ(c.EndRecording(), nullptr);
}

TEST(GLCanvasEx, RecordingWithoutBeginIsIgnored)
{
    // No list is open here: calls that return a primitive give null, the others do nothing, and
    // nothing is kept for EndRecording at the end.
    TGLCanvasEx c;
    EXPECT_EQ(c.DrawBox(TPoint(0, 0), kRed, 3), nullptr);
    EXPECT_EQ(c.AddPath(nullptr), nullptr);
    EXPECT_EQ(c.SimpleText("x", TPointF(0, 0), kRed, 0, 0, 0, 0, 10), nullptr);
    c.BlackNode(TPoint(0, 0), false, 3, kRed);
    c.RotBox2D(TPointF(0, 0), 0, 3, 1, kRed);
    c.BeginGroup(1);
    c.DrawBox(TPoint(0, 0), kRed, 3);
    EXPECT_EQ(c.EndRecording(), nullptr);
}

TEST(GLCanvasEx, HandleRadiusScaling)
{
    TGLCanvasEx c;
    c.BeginRecording(1.5f);
    EXPECT_EQ(c.ScaleRad(3), 5);   // ceiling of 4.5
    EXPECT_EQ(c.ScaleRad(-3), -4); // Round(4.5) = 4
    EXPECT_EQ(c.ScaleRad(0), 0);
    auto* box = c.DrawBox(TPoint(100, 50), kRed, 3);
    EXPECT_EQ(box->Rect, TRect(95, 45, 105, 55));
    EXPECT_EQ(box->PenCol(), kRed);
    EXPECT_EQ(box->PenWidth(), 1.0f);
    EXPECT_FALSE(box->HasFill());
    auto* neg = c.SolidBox(TPoint(100, 50), kRed, -3);
    // A negative radius gives 4 here and makes the right and bottom sides one wider: 100 - 4 = 96,
    // but 100 + 4 + 1 = 105.
    EXPECT_EQ(neg->Rect, TRect(96, 46, 105, 55));
    EXPECT_EQ(neg->FillCol(), kRed);
    EXPECT_FALSE(neg->HasPen());
    auto* dot = c.DrawDot(TPoint(0, 0), kRed, 2);
    EXPECT_EQ(dot->Rect, TRect(-3, -3, 3, 3));
    EXPECT_TRUE(dot->HasPen());
    EXPECT_TRUE(c.SolidDot(TPoint(0, 0), kRed, 2)->HasFill());
}

TEST(GLCanvasEx, LinesRectanglesAndPaths)
{
    TGLCanvasEx c;
    c.BeginRecording(1);
    auto* h = c.HLine(1, 5, 9, kRed, dsDot);
    EXPECT_EQ(h->Pt1, TPoint(1, 5));
    EXPECT_EQ(h->Pt2, TPoint(9, 5));
    EXPECT_EQ(h->DashStyle(), dsDot);
    auto* v = c.VLine(3, 2, 8, kRed, dsSolid);
    EXPECT_EQ(v->Pt2, TPoint(3, 8));
    auto* fat = c.FatLine(TPoint(0, 0), TPoint(4, 4), kRed, 3);
    EXPECT_EQ(fat->PenWidth(), 3.0f);
    EXPECT_EQ(fat->DashStyle(), dsSolid);
    auto* r = c.DrawRect(TRect(1, 2, 3, 4), kRed, dsDash);
    EXPECT_EQ(r->DashStyle(), dsDash);
    EXPECT_EQ(c.DrawFatRect(TRect(1, 2, 3, 4), kRed, 4)->PenWidth(), 4.0f);
    auto* l2 = c.DrawLine2D(TPointF(0.5f, 0.5f), TPointF(3, 3), kRed, 2, dsLongDash);
    EXPECT_EQ(l2->DashStyle(), dsLongDash);

    auto path = std::make_unique<TGLPath>();
    path->AddRectangle(TRectF(0, 0, 10, 10));
    TGLFillRec fr{kRed, kWhite, 2, dsDot};
    // The canvas takes ownership of the path; the returned pointer refers to the recorded
    // primitive, which belongs to the open list.
    auto* fp = c.DrawFillPath(std::move(path), fr, true);
    EXPECT_EQ(fp->FillRec().PenWidth, 2.0f);
    EXPECT_EQ(fp->FillRec().DashStyle, dsDot);
    EXPECT_TRUE(fp->PenAfter());
    auto path2 = std::make_unique<TGLPath>();
    path2->AddLine(TPointF(0, 0), TPointF(5, 5));
    auto* up = c.DrawUnderPath(std::move(path2), kRed, 3, kWhite, 5);
    EXPECT_EQ(up->PenWidth(), 3.0f);
    EXPECT_TRUE(up->HasUnderPen());

    // The width follows the second colour: 0 there gives a width of 0, and a colour there gives 1.
    const TGLFillRec b = TGLCanvasEx::BuildFillRec(kRed, 0);
    EXPECT_EQ(b.PenWidth, 0.0f);
    EXPECT_EQ(TGLCanvasEx::BuildFillRec(0, kRed).PenWidth, 1.0f);
}

TEST(GLCanvasEx, GroupsCloseAndEmptyGroupsVanish)
{
    TGLCanvasEx c;
    c.BeginRecording(1);
    c.BeginGroup(3);
    // A group with no primitive is dropped when it closes, so the list stays empty.
    c.EndGroup();
    EXPECT_EQ(c.EndRecording()->Count(), 0);

    c.BeginRecording(1);
    c.BeginGroup(3);
    c.DrawBox(TPoint(0, 0), kRed, 1);
    // Opening a group closes the one before it, so groups stand side by side in the list and do
    // not nest.
    c.BeginGroup(4);
    c.DrawBox(TPoint(10, 0), kRed, 1);
    c.BeginGroup(-1); // closes 4, opens none
    c.DrawBox(TPoint(20, 0), kRed, 1);
    c.BeginGroup(5);
    c.DrawBox(TPoint(30, 0), kRed, 1);
    auto list = c.EndRecording(); // closes 5
    ASSERT_EQ(list->Count(), 4);
    EXPECT_EQ(list->GetItem(0)->GroupNo(), 3);
    EXPECT_EQ(list->GetItem(1)->GroupNo(), 4);
    EXPECT_EQ(list->GetItem(2)->GroupNo(), -1);
    EXPECT_EQ(list->GetItem(3)->GroupNo(), 5);
    // Boxes of radius 1 centred from x = 0 to x = 30 span -1 to 31; the boxes inside groups count
    // as well as the loose one.
    EXPECT_EQ(list->Bounds(), TRect(-1, -1, 31, 1));
}

TEST(GLCanvasEx, AddPathStaysOutsideTheOpenGroup)
{
    TGLCanvasEx c;
    c.BeginRecording(1);
    c.BeginGroup(3);
    c.DrawBox(TPoint(0, 0), kRed, 1);
    TPathData pd;
    pd.MoveTo({1, 1});
    pd.LineTo({5, 5});
    // A path goes straight into the list, while the open group is added when it closes. That is
    // why the path is item 0 and group 3, opened earlier, comes last as item 2.
    auto* p = c.AddPath(&pd);
    p->SetPen(kRed, 1);
    p->pdLineTo(TPointF(9, 1), false);
    EXPECT_EQ(pd.Count(), 2); // a copy
    // While recording, a null source gives a primitive with an empty path, not a null result.
    auto* empty = c.AddPath(nullptr);
    ASSERT_NE(empty->Path()->PathData(), nullptr);
    EXPECT_TRUE(empty->Path()->PathData()->IsEmpty());
    auto list = c.EndRecording();
    ASSERT_EQ(list->Count(), 3);
    EXPECT_EQ(list->GetItem(0), p);
    EXPECT_EQ(list->GetItem(2)->GroupNo(), 3);
    TRect r;
    // Hiding group 3 leaves p visible, which shows that p is not a member of it.
    EXPECT_TRUE(list->SetGroupVis(3, false, r));
    EXPECT_TRUE(p->Visible());
}

TEST(GLCanvasEx, NodeHandles)
{
    TGLCanvasEx c;
    c.BeginRecording(1);
    c.BlackNode(TPoint(10, 10), false, 4, kRed);
    c.WhiteNode(TPoint(10, 10), false, -4, kRed);
    c.BlackNode(TPoint(10, 10), true, 3, kRed);
    c.WhiteNode(TPoint(10, 10), true, 3, kRed);
    auto list = c.EndRecording();
    // Each node records two primitives, a larger square below a smaller one, or a fill and an
    // outline for round nodes, so four calls give eight items.
    ASSERT_EQ(list->Count(), 8);
    // The cast is valid for items 0 to 3, which come from the square nodes; the round ones start
    // at 4.
    const auto rectOf = [&](int i) { return static_cast<TGLIntRect*>(list->GetItem(i))->Rect; };
    EXPECT_EQ(rectOf(0), TRect(6, 6, 14, 14)); // white 8 x 8
    EXPECT_EQ(list->GetItem(0)->FillCol(), kWhite);
    EXPECT_EQ(rectOf(1), TRect(7, 7, 13, 13)); // red 6 x 6 on top
    EXPECT_EQ(list->GetItem(1)->FillCol(), kRed);
    EXPECT_EQ(rectOf(2), TRect(6, 6, 15, 15)); // negative radius: one wider
    EXPECT_EQ(list->GetItem(2)->FillCol(), kRed);
    EXPECT_EQ(rectOf(3), TRect(7, 7, 14, 14));
    EXPECT_EQ(list->GetItem(3)->FillCol(), kWhite);
    auto* dot = dynamic_cast<TGLIntEllipse*>(list->GetItem(4));
    ASSERT_NE(dot, nullptr);
    EXPECT_EQ(dot->FillCol(), kRed);
    EXPECT_EQ(list->GetItem(5)->PenCol(), kWhite);
    EXPECT_EQ(list->GetItem(6)->FillCol(), kWhite);
    EXPECT_EQ(list->GetItem(7)->PenCol(), kRed);
}

TEST(GLCanvasEx, RotatedBoxes)
{
    TGLCanvasEx c;
    c.BeginRecording(1);
    c.RotBox2D(TPointF(5, 5), 0, 0, 1, kRed);
    EXPECT_EQ(c.EndRecording()->Count(), 0);

    c.BeginRecording(1);
    c.RotBox2D(TPointF(10.4f, 20.6f), 0.01f, 3, 2, kRed);
    auto list = c.EndRecording();
    ASSERT_EQ(list->Count(), 2);
    auto* outer = dynamic_cast<TGLDrawPoly*>(list->GetItem(0));
    auto* inner = dynamic_cast<TGLDrawPoly*>(list->GetItem(1));
    ASSERT_TRUE(outer && inner);
    EXPECT_EQ(outer->FillCol(), kWhite);
    EXPECT_EQ(inner->FillCol(), kRed);
    EXPECT_FALSE(inner->HasPen());
    // Four corners plus the first one repeated, so the outline is closed.
    ASSERT_EQ(inner->Poly().size(), 5u);
    EXPECT_EQ(inner->Poly().front(), inner->Poly().back());
    // Centred on the rounded point (10, 21): corners at -s and s - 1 turned by 0.01 rad. Tolerance
    // 1e-4: single-precision sine and cosine.
    const double a = 0.01, s = 3;
    // Corner (-s, -s) turned by a and moved to the centre: about -2.99985 + 0.03 + 10 = 7.03015
    // for x and -0.03 - 2.99985 + 21 = 17.97015 for y.
    const double x = -s * std::cos(a) + s * std::sin(a) + 10, y = -s * std::sin(a) - s * std::cos(a) + 21;
    EXPECT_NEAR(inner->Poly()[0].X, x, 1e-4);
    EXPECT_NEAR(inner->Poly()[0].Y, y, 1e-4);
    const double so = 5; // r + Pad
    // Index 2 is the opposite corner (4, 4), since the far sides sit at so - 1: 3.9998 - 0.04 + 10
    // = 13.9598.
    EXPECT_NEAR(outer->Poly()[2].X, (so - 1) * std::cos(a) - (so - 1) * std::sin(a) + 10, 1e-4);
}
