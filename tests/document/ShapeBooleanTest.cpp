// Boolean shape operations: clipping against an outline (intersect,
// punch-out, exclusive or, slice), punch-out in place, the knife, welding, colour welding,
// splitting compound paths, and the warps of the warp commands.
#include "CurrentDocFixture.h"
#include "document/ShapeBooleans.h"
#include "document/ShapeDocEditor.h"
#include "document/warp/WarpCircle.h"
#include "document/warp/WarpCoons.h"
#include "document/warp/WarpPresets.h"
#include "document/warp/WarpShape.h"
#include "document/WarpedShape.h"
#include "weld/clipper/ClipperFlatBezierUtils.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// A closed curve of rectangles, each its own contour (pure = job coordinates).
TBezierCurvePtr MakeRectsCurve(std::initializer_list<TBounds2D> rects)
{
    // The rectangles run the same way round, so a nested one is a hole under even-odd and filled
    // under non-zero; the rule is left at the curve's default here.
    TBezierCurvePtr c = NewBezierCurve();
    c->BeginUpdate();
    for (const TBounds2D& r : rects) {
        c->MoveTo(r.Min);
        c->Lineto({r.Max.X, r.Min.Y});
        c->Lineto(r.Max);
        c->Lineto({r.Min.X, r.Max.Y});
        c->CloseCurrent(true);
    }
    c->EndUpdate();
    c->SetIsSolid(true);
    return c;
}

TRefPtr<TShape> ShapeBooleanRect(float x0, float y0, float x1, float y1, uint32_t col = 0xFF0000FF)
{
    return TRefPtr<TShape>(MakeRectShape(x0, y0, x1, y1, col));
}

TRefPtr<TShape> ShapeBooleanLine(float x0, float y0, float x1, float y1)
{
    return TRefPtr<TShape>(MakeLineShape(x0, y0, x1, y1));
}

// Inside a filled outline (hit code 1), with a hit tolerance far below every feature here.
bool Inside(TShape* s, float x, float y) { return s->HitTest(x, y, 0.01f) == 1; }

// Job bounds compared within 0.05 mm: the welder works on a 1/1000 mm grid and refits curves within
// its 0.1 mm flattening tolerance, but the corners of straight rectangles come back exactly.
void ExpectBounds(const TBounds2D& b, float x0, float y0, float x1, float y1)
{
    EXPECT_NEAR(b.Min.X, x0, 0.05f);
    EXPECT_NEAR(b.Min.Y, y0, 0.05f);
    EXPECT_NEAR(b.Max.X, x1, 0.05f);
    EXPECT_NEAR(b.Max.Y, y1, 0.05f);
}

TRefPtr<TRefList> NewList() { return MakeRef<TRefList>(); }

// Fixture of the tests that work on a document's list through Ed; the tests of the plain functions
// need no document and use TEST.
class ShapeBooleanTest : public TCurrentDocTest {};

} // namespace

// --- Clipping against an outline ---------------------------------------------------------------------

TEST(ShapeClip, AClipThatTouchesNothingDropsEveryShapeOnIntersectAndKeepsThemOnPunchOut)
{
    auto src = NewList();
    src->Add(ShapeBooleanRect(0, 0, 10, 10).Detach());
    src->Add(ShapeBooleanRect(20, 0, 30, 10).Detach());
    TBezierCurvePtr clip = MakeRectCurve(100, 100, 110, 110);

    auto dst = NewList();
    // True reports that the operation ran, not that something is left of the shapes.
    EXPECT_TRUE(TShapeBooleans::Clip(clip.get(), woIntersect, src.Get(), dst.Get()));
    EXPECT_EQ(dst->Count(), 0);

    // dst can be reused because the intersect added nothing to it.
    EXPECT_TRUE(TShapeBooleans::Clip(clip.get(), woPunchOut, src.Get(), dst.Get()));
    ASSERT_EQ(dst->Count(), 2);
    EXPECT_EQ(ShapeAt(*dst, 0), ShapeAt(*src, 0)); // the shapes themselves, borrowed
    EXPECT_EQ(ShapeAt(*dst, 1), ShapeAt(*src, 1));
}

TEST(ShapeClip, PunchOutAndIntersectKeepTheSourceAttributes)
{
    TRefPtr<TShape> src = ShapeBooleanRect(0, 0, 10, 10, 0xFF112233);
    src->SetLayerID(4);
    src->SetToolNo(2);
    TBezierCurvePtr clip = MakeRectCurve(5, -5, 15, 15);
    // x1 is the expected right edge; leftIn and rightIn tell whether the points (2, 5) and (8, 5)
    // lie in the result.
    struct TCase {
        TWeldOp op;
        float x1;
        bool leftIn, rightIn;
    };
    // The clip covers x from 5 to 15 over the full height, so punch-out leaves 0..5 and intersect
    // 5..10 of the source.
    for (const TCase& c : {TCase{woPunchOut, 5, true, false}, TCase{woIntersect, 10, false, true}}) {
        SCOPED_TRACE(int(c.op));
        auto dst = NewList();
        ASSERT_TRUE(TShapeBooleans::ClipShape(clip.get(), c.op, src.Get(), dst.Get()));
        ASSERT_EQ(dst->Count(), 1);
        TShape* r = ShapeAt(*dst, 0);
        // A cut source is replaced by a new shape, so the attributes checked below must have been
        // carried over to it.
        EXPECT_NE(r, src.Get());
        ExpectBounds(r->JobBounds(), c.op == woPunchOut ? 0 : 5, 0, c.x1, 10);
        EXPECT_EQ(Inside(r, 2, 5), c.leftIn);
        EXPECT_EQ(Inside(r, 8, 5), c.rightIn);
        EXPECT_EQ(r->Col(), 0xFF112233u);
        EXPECT_EQ(r->LayerID(), 4);
        EXPECT_EQ(r->ToolNo(), 2);
    }
}

TEST(ShapeClip, APunchedPictureKeepsItsPictureAndFrame)
{
    const ISharedBM bm = MakePicture(10, 10, 5);
    TRefPtr<TShape> logo(MakeLogo(bm, false));
    const TPosVector frame = MakePosVector(2, 2, 50, 60); // 10 px become 20 mm at (50, 60)
    logo->Transform(frame);
    // The logo spans x 50..70, so the clip from x = 60 takes its right half, which is (70 - 60) /
    // 2 = 5 of its 10 pixels.
    TBezierCurvePtr clip = MakeRectCurve(60, 0, 100, 100);
    auto dst = NewList();
    ASSERT_TRUE(TShapeBooleans::ClipShape(clip.get(), woPunchOut, logo.Get(), dst.Get()));
    ASSERT_EQ(dst->Count(), 1);
    auto* r = dynamic_cast<TLogoShape*>(ShapeAt(*dst, 0));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Image(), bm);
    // Cutting leaves the frame alone and changes the outline in the picture's own pixels, so what
    // remains of the picture neither moves nor scales.
    EXPECT_TRUE(PosVecEqual(r->JTM(), logo->JTM()));
    ExpectBounds(r->BaseCurve()->PureBounds(), 0, 0, 5, 10); // pixels
    ExpectBounds(r->JobBounds(), 50, 60, 60, 80);
}

TEST(ShapeClip, SliceGivesTheInsideAndTheOutsidePart)
{
    TRefPtr<TShape> src = ShapeBooleanRect(0, 0, 10, 10);
    TBezierCurvePtr clip = MakeRectCurve(5, -5, 15, 15);
    auto dst = NewList();
    ASSERT_TRUE(TShapeBooleans::ClipShape(clip.get(), woSlice, src.Get(), dst.Get()));
    ASSERT_EQ(dst->Count(), 2);
    // The order of the two parts is left open; their joint bounds must be those of the source.
    const TBounds2D all = TShapeDocEditor::CalcTLShapeBounds(dst.Get());
    ExpectBounds(all, 0, 0, 10, 10);
}

TEST(ShapeClip, OpenPathsAreCutByPunchOutButPassExclusiveOrAndSlice)
{
    // Slanted: a path's geometry needs bounds with area to be welded.
    TRefPtr<TShape> path = ShapeBooleanLine(0, 4, 20, 6);
    // The path rises 0.1 mm per mm, so it enters the clip at (8, 4.8) and leaves it at (12, 5.2),
    // crossing from side to side.
    TBezierCurvePtr clip = MakeRectCurve(8, 0, 12, 10);
    for (TWeldOp op : {woXOR, woSlice}) {
        auto dst = NewList();
        EXPECT_TRUE(TShapeBooleans::ClipShape(clip.get(), op, path.Get(), dst.Get()));
        ASSERT_EQ(dst->Count(), 1);
        EXPECT_EQ(ShapeAt(*dst, 0), path.Get());
    }
    auto dst = NewList();
    ASSERT_TRUE(TShapeBooleans::ClipShape(clip.get(), woPunchOut, path.Get(), dst.Get()));
    // The two remaining ends may come as one shape with two contours or as separate shapes, so the
    // count is a lower bound.
    ASSERT_GE(dst->Count(), 1);
    const TBounds2D all = TShapeDocEditor::CalcTLShapeBounds(dst.Get());
    ExpectBounds(all, 0, 4, 20, 6);
    // Nothing of the path is left inside the clip.
    for (int32_t i = 0; i < dst->Count(); ++i) {
        TBezierCurve* c = ShapeAt(*dst, i)->GetBzrGeo();
        for (int32_t k = 0; k < c->PtCount(); ++k) {
            TPointF p;
            int32_t f = 0;
            c->GetJobPt(k, p, f);
            // The margin of 0.05 mm keeps the cut points at x = 8 and x = 12 from counting as
            // inside.
            EXPECT_FALSE(p.X > 8.05f && p.X < 11.95f) << p.X;
        }
    }
}

TEST(ShapeClip, AnOpenClipAddsNothing)
{
    TRefPtr<TShape> src = ShapeBooleanRect(0, 0, 10, 10);
    // Three points without a closing edge enclose no area to clip against.
    TBezierCurvePtr open = MakePolyline({{5, -5}, {15, -5}, {15, 15}});
    auto dst = NewList();
    // One list serves the five operations, so the count at the end covers them together.
    for (TWeldOp op : {woIntersect, woPunchOut, woXOR, woSlice, woHolePunch})
        EXPECT_FALSE(TShapeBooleans::ClipShape(open.get(), op, src.Get(), dst.Get()));
    EXPECT_EQ(dst->Count(), 0);
}

TEST(ShapeClip, KindsWithoutWeldingAreDroppedWhenTouchedAndKeptOtherwise)
{
    auto group = MakeRef<TGroupShape>();
    group->AddChild(ShapeBooleanRect(0, 0, 10, 10));
    // Recalculated after the child is added, so that the group's bounds cover it before the clips
    // are laid against it.
    group->RecalcBounds();
    TBezierCurvePtr near = MakeRectCurve(5, 5, 15, 15);
    TBezierCurvePtr far = MakeRectCurve(50, 50, 60, 60);
    auto dst = NewList();
    // False goes with the touched group being left out of the list; with the distant clip the
    // group is kept and the result is true.
    EXPECT_FALSE(TShapeBooleans::ClipShape(near.get(), woPunchOut, group.Get(), dst.Get()));
    EXPECT_EQ(dst->Count(), 0);
    EXPECT_TRUE(TShapeBooleans::ClipShape(far.get(), woPunchOut, group.Get(), dst.Get()));
    EXPECT_EQ(dst->Count(), 1);
}

// --- Punch-out in place ---------------------------------------------------------------------------

TEST_F(ShapeBooleanTest, PunchOutReplacesTouchedShapesAndRemovesTheClipShape)
{
    TShape* hit = Add(ShapeBooleanRect(0, 0, 10, 10));
    TShape* far = Add(ShapeBooleanRect(40, 0, 50, 10));
    // The false leaves this one unselected. It lies under the clip just like hit, so its survival
    // shows that the selection decides.
    TShape* unselected = Add(ShapeBooleanRect(0, 0, 10, 10), false);
    TShape* clipShape = Add(ShapeBooleanRect(5, -5, 15, 15));
    // clipVar holds a reference of its own. ClipListByShape takes both clipVar and clip by
    // reference and leaves them null, so neither can be used after the call.
    TShape* clipVar = TRefObj::Borrow(clipShape);
    TBezierCurvePtr clip = MakeRectCurve(5, -5, 15, 15);
    TShapeBooleans::ClipListByShape(Ed, &List(), clipVar, clip, woPunchOut, false, false);
    EXPECT_EQ(clipVar, nullptr);
    EXPECT_EQ(clip, nullptr);
    // Four shapes less the one hit and the clip shape, plus one result, which goes to the end of
    // the list instead of to hit's place.
    ASSERT_EQ(List().Count(), 3);
    EXPECT_EQ(ShapeAt(List(), 0), far);
    EXPECT_EQ(ShapeAt(List(), 1), unselected);
    TShape* result = ShapeAt(List(), 2);
    EXPECT_NE(result, hit);
    ExpectBounds(result->JobBounds(), 0, 0, 5, 10);
}

TEST_F(ShapeBooleanTest, PunchOutWithWeldAllDoesNothingButStillFreesTheClip)
{
    Add(ShapeBooleanRect(0, 0, 10, 10));
    TShape* clipShape = Add(ShapeBooleanRect(5, -5, 15, 15));
    TShape* clipVar = TRefObj::Borrow(clipShape);
    // Counted with the borrowed reference included, so shares - 1 below means that this one was
    // released while the list kept its own.
    const int32_t shares = clipShape->RefCount();
    TBezierCurvePtr clip = MakeRectCurve(5, -5, 15, 15);
    TShapeBooleans::ClipListByShape(Ed, &List(), clipVar, clip, woWeldAll, false, false);
    EXPECT_EQ(clip, nullptr);
    EXPECT_EQ(clipVar, nullptr);
    EXPECT_EQ(clipShape->RefCount(), shares - 1);
    EXPECT_EQ(List().Count(), 2);
}

TEST_F(ShapeBooleanTest, AWelderRaisingMidPunchOutChangesNothing)
{
    // Stands before huge in the list, so its replacement may already be made when the welder
    // raises; the list must still hold the old shape afterwards.
    TShape* a = Add(ShapeBooleanRect(0, 0, 10, 10));
    // Beyond the clipper's coordinate range once scaled to the welder's grid: the welder raises.
    TShape* huge = Add(ShapeBooleanRect(0, 0, 5e15f, 10));
    TShape* clipShape = Add(ShapeBooleanRect(5, -5, 15, 15));
    TShape* clipVar = TRefObj::Borrow(clipShape);
    const int32_t shares = clipShape->RefCount();
    TBezierCurvePtr clip = MakeRectCurve(5, -5, 15, 15);
    // On the 1/1000 mm grid, 5e15 mm become 5e18 units. The exception reaches the caller, yet clip
    // and clipVar must be released as in a normal run.
    EXPECT_THROW(TShapeBooleans::ClipListByShape(Ed, &List(), clipVar, clip, woPunchOut, false, false), EClipper2LibException);
    ASSERT_EQ(List().Count(), 3);
    EXPECT_EQ(ShapeAt(List(), 0), a);
    EXPECT_EQ(ShapeAt(List(), 1), huge);
    EXPECT_EQ(ShapeAt(List(), 2), clipShape);
    EXPECT_EQ(clip, nullptr);
    EXPECT_EQ(clipVar, nullptr);
    EXPECT_EQ(clipShape->RefCount(), shares - 1);
}

TEST_F(ShapeBooleanTest, ClipShapeIsTheTopVisibleShapeWithItsWeldedOutline)
{
    Add(ShapeBooleanRect(0, 0, 10, 10));
    TShape* top = Add(ShapeBooleanRect(5, 5, 15, 15));
    // Added last and so on top, but hidden, which makes the call pass over it to the shape below.
    Add(ShapeBooleanRect(20, 20, 30, 30))->SetIsHidden(true);
    TBezierCurvePtr clip;
    // Returns the list's own shape and hands its outline back through clip.
    EXPECT_EQ(TShapeBooleans::TopShapeAsClip(Ed, &List(), false, clip), top);
    ASSERT_TRUE(clip);
    ExpectBounds(clip->JobBounds(), 5, 5, 15, 15);
}

// --- Knife ----------------------------------------------------------------------------------------

TEST(ShapeKnife, ShortLinesAndMissedShapesChangeNothing)
{
    // The two ways to leave a shape uncut differ: a line that is too short returns false and adds
    // nothing, while a line that misses returns true and adds the source itself.
    TRefPtr<TShape> src = ShapeBooleanRect(0, 0, 10, 10);
    auto dst = NewList();
    // 0.9 mm: below the 1 mm a cut needs.
    EXPECT_FALSE(TShapeBooleans::Slice({5, -0.45f}, {5, 0.45f}, src.Get(), dst.Get()));
    EXPECT_EQ(dst->Count(), 0);
    // 0.3 mm beside the shape's bounds (the test's margin is 0.2 mm).
    EXPECT_TRUE(TShapeBooleans::Slice({10.3f, -5}, {10.3f, 15}, src.Get(), dst.Get()));
    ASSERT_EQ(dst->Count(), 1);
    EXPECT_EQ(ShapeAt(*dst, 0), src.Get());
}

TEST(ShapeKnife, ALineAcrossARectangleGivesTwoPiecesInItsColour)
{
    TRefPtr<TShape> src = ShapeBooleanRect(0, 0, 10, 10, 0xFF445566);
    auto dst = NewList();
    ASSERT_TRUE(TShapeBooleans::Slice({4, -5}, {4, 15}, src.Get(), dst.Get()));
    ASSERT_EQ(dst->Count(), 2);
    for (int32_t i = 0; i < 2; ++i)
        EXPECT_EQ(ShapeAt(*dst, i)->Col(), 0xFF445566u);
    // The pieces can come in either order, so the narrower and the wider one are compared: the cut
    // at x = 4 leaves 4 and 6 of the 10 mm.
    const float w0 = BoundsWidth(ShapeAt(*dst, 0)->JobBounds()), w1 = BoundsWidth(ShapeAt(*dst, 1)->JobBounds());
    EXPECT_NEAR(std::min(w0, w1), 4, 0.05f);
    EXPECT_NEAR(std::max(w0, w1), 6, 0.05f);
}

// --- Welding --------------------------------------------------------------------------------------

TEST(ShapeWeld, WeldingAllGivesOneBlackUnionWithoutSourceAttributes)
{
    auto src = NewList();
    TRefPtr<TShape> a = ShapeBooleanRect(0, 0, 10, 10, 0xFF00FF00);
    a->SetLayerID(3);
    src->Add(a.Detach());
    src->Add(ShapeBooleanRect(5, 5, 15, 15, 0xFF00FF00).Detach());
    const TRefPtr<TRefList> out = TShapeBooleans::Weld(src.Get());
    ASSERT_TRUE(out);
    ASSERT_EQ(out->Count(), 1);
    TShape* u = ShapeAt(*out, 0);
    // The union takes black and layer 0, though both sources share another colour and one of them
    // had layer 3.
    EXPECT_EQ(u->Col(), 0xFF000000u);
    EXPECT_EQ(u->LayerID(), 0);
    ExpectBounds(u->JobBounds(), 0, 0, 15, 15);
    EXPECT_TRUE(Inside(u, 12, 12));
    // (12, 2) lies within the bounds of the union but in neither rectangle, so this tells a real
    // union from a filled box. (12, 12) lies in the second rectangle alone.
    EXPECT_FALSE(Inside(u, 12, 2));
}

TEST(ShapeWeld, SelfWeldKeepsEachShapesColourAndTransformation)
{
    TRefPtr<TShape> s = ShapeBooleanRect(0, 0, 10, 10, 0xFFAA0000);
    // The rectangle lands at x 100 to 100 + 2 * 10 = 120 and y 50 to 60.
    const TPosVector moved = MakePosVector(2, 1, 100, 50); // twice as wide, then moved
    s->Transform(moved);
    auto src = NewList();
    // Borrowed rather than detached, so s stays available for comparing the frames below.
    src->Add(TRefObj::Borrow(s.Get()));
    const TRefPtr<TRefList> out = TShapeBooleans::WeldEachWithItself(src.Get());
    ASSERT_TRUE(out);
    ASSERT_EQ(out->Count(), 1);
    TShape* r = ShapeAt(*out, 0);
    EXPECT_EQ(r->Col(), 0xFFAA0000u);
    // The welded outline goes back into the shape's own frame: the stretch stays in JTM and isn't
    // worked into the points, or the job bounds below would come out twice as wide.
    EXPECT_TRUE(PosVecEqual(r->JTM(), s->JTM()));
    ExpectBounds(r->JobBounds(), 100, 50, 120, 60);
}

TEST(ShapeWeld, ColourWeldGivesOneShapePerColourInThatColour)
{
    auto src = NewList();
    src->Add(ShapeBooleanRect(0, 0, 10, 10, 0xFFFF0000).Detach());
    src->Add(ShapeBooleanRect(5, 0, 15, 10, 0xFFFF0000).Detach());
    src->Add(ShapeBooleanRect(30, 0, 40, 10, 0xFF0000FF).Detach());
    const TRefPtr<TRefList> out = TShapeBooleans::ColorWeld(src.Get(), 0);
    ASSERT_TRUE(out);
    // The two overlapping shapes of one colour merge and the third stays alone, which makes two
    // results from three shapes.
    ASSERT_EQ(out->Count(), 2);
    // Sorted because the order in which the colours come back isn't part of the check.
    std::vector<uint32_t> cols{ShapeAt(*out, 0)->Col(), ShapeAt(*out, 1)->Col()};
    std::sort(cols.begin(), cols.end());
    EXPECT_EQ(cols, (std::vector<uint32_t>{0xFF0000FF, 0xFFFF0000}));
    // A null list gives a null result, not an empty list.
    EXPECT_FALSE(TShapeBooleans::ColorWeld(nullptr, 0));
}

// The fill rule set on a shape (as the PATHS menu and the SVG import set it), also after the shape
// went through a design body, is the rule the welder unites its overlapping outlines by: non-zero
// gives one outline, alternating keeps the overlap as a hole. No hit test runs on the shape first.
TEST(ShapeWeld, WeldingTakesTheFillRuleSetOnTheShape)
{
    for (const bool nonZero : {true, false})
        for (const bool reloaded : {false, true}) {
            SCOPED_TRACE(std::string(nonZero ? "non-zero" : "alternating") + (reloaded ? ", reloaded" : ""));
            // Both squares run the same way and share 10..20 in x and y. There the winding is 2,
            // which non-zero fills and alternating leaves open.
            auto s = MakeRef<TBezierShape>(MakeRectsCurve({MakeBoundsXY(0, 0, 20, 20), MakeBoundsXY(10, 10, 30, 30)}));
            s->RecalcBounds();
            ASSERT_TRUE(s->SetWindingFillRecurs(nonZero));
            TRefPtr<TShape> src(s);
            if (reloaded) {
                // Takes the shape through save and load. Detach empties src, which is then
                // refilled from the loaded document, so the weld below runs the same way in both
                // cases.
                auto doc = MakeRef<TShapeDoc>();
                doc->ShapeList()->Add(src.Detach());
                const TRefPtr<TShapeDoc> back = LoadBody(SaveBody(doc.Get()));
                ASSERT_TRUE(back);
                ASSERT_EQ(back->ShapeList()->Count(), 1);
                src = TRefPtr<TShape>(ShapeAt(*back->ShapeList(), 0));
                ASSERT_EQ(src->IsWindingFill(), nonZero);
            }
            auto flat = NewList();
            src->FlattenTo(*flat);
            const TRefPtr<TRefList> out = TShapeBooleans::Weld(flat.Get());
            ASSERT_TRUE(out);
            ASSERT_EQ(out->Count(), 1);
            ASSERT_NE(ShapeAt(*out, 0)->GetBzr(), nullptr);
            // Non-zero: the L-shaped union; alternating: the union's outline and the overlap's.
            EXPECT_EQ(ShapeAt(*out, 0)->GetBzr()->ContourCount(), nonZero ? 1 : 2);
            ExpectBounds(ShapeAt(*out, 0)->JobBounds(), 0, 0, 30, 30);
        }
}

// --- Ungroup Paths --------------------------------------------------------------------------------

TEST_F(ShapeBooleanTest, UngroupPathsGivesOneShapePerOutlineWithItsHole)
{
    // Two outlines, each with a nested contour 3 mm in from its edges: the split must pair a hole
    // with the outline around it instead of giving four shapes.
    auto src = MakeRef<TBezierShape>(MakeRectsCurve({MakeBoundsXY(0, 0, 10, 10), MakeBoundsXY(3, 3, 7, 7),
                                                         MakeBoundsXY(20, 0, 30, 10), MakeBoundsXY(23, 3, 27, 7)}));
    src->SetCol(0xFF778899);
    src->SetLayerID(2);
    // before and after stand around the compound path unselected, to show that its parts take its
    // place in the list.
    TShape* before = Add(ShapeBooleanRect(100, 0, 110, 10), false);
    Add(TRefPtr<TShape>(src));
    TShape* after = Add(ShapeBooleanRect(200, 0, 210, 10), false);
    Ed.DoUngroupPathsAndFlatten(&List());
    ASSERT_EQ(List().Count(), 4);
    EXPECT_EQ(ShapeAt(List(), 0), before);
    EXPECT_EQ(ShapeAt(List(), 3), after);
    for (int32_t i = 1; i <= 2; ++i) {
        TShape* s = ShapeAt(List(), i);
        SCOPED_TRACE(i);
        EXPECT_EQ(s->Col(), 0xFF778899u);
        EXPECT_EQ(s->LayerID(), 2);
        TBezierCurve* c = s->GetBzrGeo();
        ASSERT_EQ(c->ContourCount(), 2); // the outline and its hole
        // The parts may come in either order, so the expected places are taken from the part's own
        // left edge, 0 or 20.
        const float x = s->JobBounds().Min.X;
        ExpectBounds(s->JobBounds(), x, 0, x + 10, 10);
        // Contour 0 is the outline and contour 1 its hole, in that order.
        ExpectBounds(c->GetContour(1)->JobBounds(), x + 3, 3, x + 7, 7);
    }
    // Keeps the loop above from passing on the same part given twice.
    EXPECT_NE(ShapeAt(List(), 1)->JobBounds().Min.X, ShapeAt(List(), 2)->JobBounds().Min.X);
}

TEST_F(ShapeBooleanTest, UngroupPathsLeavesOpenAndUnselectedPathsAlone)
{
    // Two separate lines in one curve, neither closed, so there is no outline to split off.
    TBezierCurvePtr c = NewBezierCurve();
    c->BeginUpdate();
    c->MoveTo({0, 0});
    c->Lineto({10, 0});
    c->MoveTo({0, 5});
    c->Lineto({10, 5});
    c->EndUpdate();
    TShape* open = Add(TRefPtr<TShape>(MakeRef<TBezierShape>(std::move(c))));
    // Could be split into two squares, but isn't selected.
    auto compound = MakeRef<TBezierShape>(MakeRectsCurve({MakeBoundsXY(0, 0, 1, 1), MakeBoundsXY(5, 0, 6, 1)}));
    TShape* unselected = Add(TRefPtr<TShape>(compound), false);
    Ed.DoUngroupPathsAndFlatten(&List());
    ASSERT_EQ(List().Count(), 2);
    EXPECT_EQ(ShapeAt(List(), 1), unselected);
    EXPECT_EQ(ShapeAt(List(), 0)->GetBzrGeo()->ContourCount(), 2);
    EXPECT_EQ(ShapeAt(List(), 0)->JobBounds().Max.X, open->JobBounds().Max.X);
}

// --- Warps ----------------------------------------------------------------------------------------

TEST(ShapeWarps, EachIndexMakesItsKindOverTheBounds)
{
    const TBounds2D sb = MakeBoundsXY(10, 20, 110, 70);
    // The preset values run from 0 to 5, and WarpType gives the same number back.
    for (int32_t i = 0; i <= 5; ++i) {
        SCOPED_TRACE(i);
        const TRefPtr<TWarpShape> w = MakePresetWarp(static_cast<TWarpPreset>(i), sb);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->WarpType(), i);
        EXPECT_TRUE(BoundsEqualTol(w->SrcBounds(), sb, 0));
    }
    // The warp made here is a temporary that goes away after the check, so the cast serves as a
    // yes or no and its pointer must not be kept.
    EXPECT_TRUE(dynamic_cast<TWarpShapeCoon*>(MakePresetWarp(TWarpPreset::Flag, sb).Get()));
    EXPECT_TRUE(dynamic_cast<TWarpShapeCircle*>(MakePresetWarp(TWarpPreset::Arc, sb).Get()));
    // The mesh warp's job frame undoes its source frame: the plain square maps back onto the bounds.
    const TRefPtr<TWarpShape> mesh = MakePresetWarp(TWarpPreset::Mesh, sb);
    // (110, 70) is the far corner of the bounds. An unbent mesh must map it to itself; if the two
    // frames didn't cancel out, it would move.
    const TPointF corner = mesh->JobWarpDestPtFunc({110, 70});
    EXPECT_NEAR(corner.X, 110, 0.01f);
    EXPECT_NEAR(corner.Y, 70, 0.01f);
}

TEST(ShapeWarps, NoWarpForAnUnknownIndexOrFlatBounds)
{
    // 6 and -1 lie just beyond both ends of the valid 0..5.
    EXPECT_FALSE(MakePresetWarp(static_cast<TWarpPreset>(6), MakeBoundsXY(0, 0, 10, 10)));
    EXPECT_FALSE(MakePresetWarp(static_cast<TWarpPreset>(-1), MakeBoundsXY(0, 0, 10, 10)));
    EXPECT_FALSE(MakePresetWarp(TWarpPreset::Mesh, MakeBoundsXY(0, 0, 0, 10)));
}

TEST(ShapeWarps, AWarpGroupHoldsTheWarpedClonesUnderItsWarp)
{
    auto flat = NewList();
    // The rectangles meet at (60, 45) and together span 10..110 by 20..70, which becomes the
    // warp's source bounds.
    flat->Add(ShapeBooleanRect(10, 20, 60, 45, 0xFFFF0000).Detach());
    flat->Add(ShapeBooleanRect(60, 45, 110, 70, 0xFF0000FF).Detach());
    const TBounds2D sb = TShapeDocEditor::CalcTLShapeBounds(flat.Get());
    const TRefPtr<TWarpShape> mesh = MakePresetWarp(TWarpPreset::Mesh, sb);
    // Taken before the group exists, for the check that the group gives back what it borrowed.
    const int32_t shares = mesh->RefCount();
    TRefPtr<TWarpedGroup> g = TWarpedGroup::FromFlatShapes(mesh.Get(), flat.Get());
    ASSERT_TRUE(g);
    EXPECT_EQ(g->Warp(), mesh.Get());
    EXPECT_GT(mesh->RefCount(), shares); // borrowed, never taken over
    ASSERT_EQ(g->Shapes().Count(), 2);
    EXPECT_EQ(ShapeAt(g->Shapes(), 0)->ClassID(), uint32_t(cidWarpShape));
    EXPECT_EQ(ShapeAt(g->Shapes(), 0)->Col(), 0xFFFF0000u);
    EXPECT_EQ(ShapeAt(g->Shapes(), 1)->Col(), 0xFF0000FFu);
    // The plain square bends nothing: the group covers the source bounds (within the 0.25 mm the
    // warped outlines are fitted to).
    EXPECT_TRUE(BoundsEqualTol(g->JobBounds(), sb, 0.25f));
    // Releases the group. The count must return to shares, or the group would have kept the warp
    // alive for good.
    g.Reset();
    EXPECT_EQ(mesh->RefCount(), shares);

    // A missing warp, a missing list and an empty list give no group at all, so callers have to
    // test the result before using it.
    EXPECT_FALSE(TWarpedGroup::FromFlatShapes(nullptr, flat.Get()));
    EXPECT_FALSE(TWarpedGroup::FromFlatShapes(mesh.Get(), nullptr));
    auto empty = NewList();
    EXPECT_FALSE(TWarpedGroup::FromFlatShapes(mesh.Get(), empty.Get()));
}

// --- Conversions ----------------------------------------------------------------------------------

TEST(ShapeConversions, WelderShapeRoundTripKeepsContoursAndFlags)
{
    // The second rectangle lies inside the first, so the round trip has two contours to carry.
    TBezierCurvePtr c = MakeRectsCurve({MakeBoundsXY(0, 0, 10, 10), MakeBoundsXY(3, 3, 7, 7)});
    c->SetIsWindingFill(true);
    auto bz = TShapeBooleans::CurveToWelderShape(c.get());
    ASSERT_TRUE(bz);
    // SrcRef is the address of the source curve, not a copy of it.
    EXPECT_EQ(bz->SrcRef, c.get());
    EXPECT_FALSE(bz->IsOpen);
    EXPECT_TRUE(bz->FillWinding);
    TBezierCurvePtr back = TShapeBooleans::WelderShapeToCurve(bz.get(), true);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ContourCount(), 2);
    EXPECT_TRUE(back->IsSolid());
    EXPECT_TRUE(back->IsClosed());
    EXPECT_EQ(back->Color(), 0xFF000000u);
    ExpectBounds(back->JobBounds(), 0, 0, 10, 10);
    EXPECT_FALSE(TShapeBooleans::CurveToWelderShape(nullptr));
    EXPECT_FALSE(TShapeBooleans::WelderShapeToShape(nullptr));
}

TEST(ShapeConversions, FlippingMirrorsIntoTheMediaHeight)
{
    // FlipPathY turns y into height - y and leaves x: 100 - 2 = 98 and 100 - 10 = 90. These small
    // whole numbers are exact in float, so plain equality works.
    TGPGraphicsPath p;
    p.MoveTo({1, 2});
    p.LineTo({3, 10});
    TShapeBooleans::FlipPathY(&p, 100);
    EXPECT_EQ(p.Points(0).Point.Y, 98.0f);
    EXPECT_EQ(p.Points(1).Point.Y, 90.0f);
    EXPECT_EQ(p.Points(1).Point.X, 3.0f);
    // A null path is accepted; the call must simply return.
    TShapeBooleans::FlipPathY(nullptr, 100);
}

TEST(ShapeKnife, ALineThroughTheBoundsThatMissesTheOutlineKeepsTheShape)
{
    // An L: the line x + y = 16 crosses its bounds' empty corner only.
    TRefPtr<TShape> src(
        MakeRef<TBezierShape>(MakePolyline({{0, 0}, {10, 0}, {10, 2}, {2, 2}, {2, 10}, {0, 10}}, true)));
    auto dst = NewList();
    // The largest x + y on the L is 12, at (10, 2) and (2, 10), while the line has 16 throughout.
    // It runs through the bounds at points such as (8, 8) without touching the outline, so a test
    // of the bounds alone would not rule it out.
    TShapeBooleans::Slice({4, 12}, {12, 4}, src.Get(), dst.Get());
    // One shape with the old bounds is enough; whether it is the source itself or a rebuilt copy
    // is left open.
    ASSERT_EQ(dst->Count(), 1);
    ExpectBounds(ShapeAt(*dst, 0)->JobBounds(), 0, 0, 10, 10);
}
