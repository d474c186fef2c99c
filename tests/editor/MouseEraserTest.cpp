// The brush tool on its own, over a stand-in view at one pixel per job unit: dabs, the Shift
// resize drag, Ctrl and straight-line snapping, recorded point spacing, payloads, the knife's
// cursor, and an outline welder that fails.
#include "editor/view/ViewInterfaces.h"
#include "editor/freehand/MouseEraser.h"
#include "editor/freehand/VectorEraser.h"
#include "render/gl/GLLayerManagerClass.h"
#include "../support/Near.h"

#include <gtest/gtest.h>
#include <map>
#include <stdexcept>

using corvane::test::Near;

namespace {

// Scale 1 makes screen and job coordinates the same, so the tests can compare mouse points
// directly with recorded points and payloads. Layers handed over by the tool are kept by id for
// inspection.
class TFakeView : public IGLViewLayer {
public:
    void SetCursor(TCursor) override {}
    IMatrix GetViewMatrix() override { return TMatrixObj::Create(); }
    TBounds2D GetViewBounds() override { return TBounds2D{{0, 0}, {400, 300}}; }
    TRect GetClientRect() override { return TRect(0, 0, 400, 300); }
    float GetScale() override { return 1; }
    void InvalidateArea(const TRect&) override {}
    void BeginUpdate() override { ++Depth; }
    void EndUpdate() override { --Depth; }
    // Takes ownership of the layer; a null layer removes the id, which is what lets the last check
    // on HideLayers find the map empty.
    void UpdateLayer(int32_t ID, std::unique_ptr<TGLLayer> L) override
    {
        if (L)
            Layers[ID] = std::move(L);
        else
            Layers.erase(ID);
    }
    void SetLayerVisibility(int32_t, bool) override {}
    bool SetLayerGroupVis(int32_t, int32_t, bool, bool, TRect&) override { return false; }
    bool SetLayerGroupEraseItem(int32_t, int32_t, bool, TRect&) override { return false; }
    // Primitives recorded on a vector layer, -1 when the layer is missing.
    int CursorPrims() const
    {
        auto it = Layers.find(TMouseEraser::CursorLayerID);
        if (it == Layers.end())
            return -1;
        auto* v = dynamic_cast<TVectorLayer*>(it->second.get());
        // A layer that is there but holds nothing gives 0, as does one that is no vector layer, so
        // 0 and -1 are different answers.
        return v && v->GLMetafile() ? v->GLMetafile()->Count() : 0;
    }
    std::map<int32_t, std::unique_ptr<TGLLayer>> Layers;
    int Depth = 0;
};

class MouseEraserTest : public ::testing::Test {
protected:
    void SetUp() override { ResetEraserSettings(); }
    // The brush settings and the welder are global, so a value left behind would reach the next
    // test, the throwing welder included.
    void TearDown() override
    {
        Tool.reset();
        ResetEraserSettings();
        TMouseEraser::OutlineWelder = nullptr;
    }
    // Replaces the previous tool, so a reference from an earlier call is dead after the next one.
    TMouseEraser& Make()
    {
        Tool = std::make_unique<TMouseEraser>(&View);
        return *Tool;
    }
    TFakeView View;
    std::unique_ptr<TMouseEraser> Tool;
};

// End points of the entries (cubic control points left out).
std::vector<TPointF> OnCurvePoints(const TPathData& p)
{
    std::vector<TPointF> out;
    int curve = 0;
    for (const TPathPoint& e : p.Entries()) {
        // A cubic takes three CurveTo entries, two control points and then the end: counts 1 and 2
        // are skipped and 3 is kept.
        if (e.Kind == TPathPointKind::CurveTo && ++curve % 3 != 0)
            continue;
        // Any other entry starts the count again, so the next curve is grouped from its own first
        // control point.
        if (e.Kind != TPathPointKind::CurveTo)
            curve = 0;
        out.push_back(e.Point);
    }
    return out;
}

// Needs a finished stroke: the payload pointer is used unchecked.
TRectF PayloadBounds(const TMouseEraser& t) { return t.PeekPayload()->GetBounds(); }

// Flattening and refitting in the flat welder (0.1-pixel tolerance) keep outlines within a quarter
// of a pixel of the exact circle or square.
constexpr double OutlineTol = 0.25;

} // namespace

TEST_F(MouseEraserTest, ClickLeavesADabOfTheBrushSize)
{
    // The reset settings give a brush 40 across, so a click at (100, 80) must reach from 80 to 120
    // and from 60 to 100.
    for (const bool round : {true, false}) {
        EraserIsRound = round;
        TMouseEraser& t = Make();
        ASSERT_TRUE(t.BeginMouseMove({100, 80}, ssLeft));
        EXPECT_EQ(View.Layers.count(TMouseEraser::StrokeLayerID), 1u);
        ASSERT_TRUE(t.EndMouseMove({100, 80}, 0));
        const TRectF r = PayloadBounds(t);
        EXPECT_TRUE(Near(r.Left, 80, OutlineTol));
        EXPECT_TRUE(Near(r.Top, 60, OutlineTol));
        EXPECT_TRUE(Near(r.Right, 120, OutlineTol));
        EXPECT_TRUE(Near(r.Bottom, 100, OutlineTol));
        // The circle's outline passes 20 from the centre along the diagonal too; the square's
        // corner lies 20 sqrt 2 away.
        float far = 0;
        // The bounds are the same for circle and square, so only the farthest outline point tells
        // them apart: 20 against about 28.28.
        for (const TPointF& p : OnCurvePoints(*t.PeekPayload()))
            far = std::max(far, float(corvane::test::Dist(p, {100, 80})));
        EXPECT_TRUE(Near(far, round ? 20 : 20 * std::sqrt(2.0), OutlineTol)) << round;
    }
}

TEST_F(MouseEraserTest, RightButtonAndNoViewTakeNoPress)
{
    TMouseEraser& t = Make();
    EXPECT_FALSE(t.BeginMouseMove({10, 10}, ssRight));
    // A tool without a view has to refuse the press and then also survive a move that had no
    // press.
    TMouseEraser none(nullptr);
    EXPECT_FALSE(none.BeginMouseMove({10, 10}, ssLeft));
    EXPECT_FALSE(none.DoMouseMove({20, 10}, ssLeft));
    EXPECT_FALSE(none.HasPayload());
}

TEST_F(MouseEraserTest, ShiftDragResizesTheBrushAroundThePressPoint)
{
    struct Case {
        float drag, size;
    };
    // The drag is the new radius, so 30 gives 60. 80 would give 160 and is held at 100; 0.05 would
    // give 0.1 and is raised to 0.25. The size left by the previous pass plays no part.
    for (const Case& k : {Case{30, 60}, Case{80, 100}, Case{0.05f, 0.25f}}) {
        TMouseEraser& t = Make();
        ASSERT_TRUE(t.BeginMouseMove({200, 150}, ssLeft | ssShift));
        EXPECT_FALSE(t.DoMouseMove({200 + k.drag, 150}, ssLeft | ssShift));
        EXPECT_FLOAT_EQ(EraserBrushSize, k.size);
        // The brush stays centred on the press point while the mouse moves away, and neither the
        // move nor the release makes a stroke.
        EXPECT_EQ(t.ScreenCP(), TPointF(200, 150));
        EXPECT_FALSE(t.EndMouseMove({200 + k.drag, 150}, 0));
        EXPECT_FALSE(t.HasPayload());
    }
}

TEST_F(MouseEraserTest, CtrlSnapsFreehandMovesWithin15Pixels)
{
    struct Case {
        TPointF to, recorded;
    };
    // The distance from the nearer axis decides: 10 pixels off snaps to the level line, 20 does
    // not, and the third case snaps upright in the same way.
    for (const Case& k : {Case{{140, 110}, {140, 100}}, Case{{140, 120}, {140, 120}}, Case{{110, 140}, {100, 140}}}) {
        TMouseEraser& t = Make();
        ASSERT_TRUE(t.BeginMouseMove({100, 100}, ssLeft | ssCtrl));
        EXPECT_TRUE(t.DoMouseMove(k.to, ssLeft | ssCtrl));
        EXPECT_EQ(t.ErasePts()->LastPoint(), k.recorded);
        EXPECT_EQ(t.ScreenLP(), k.recorded);
    }
}

TEST_F(MouseEraserTest, StraightLineSnapsOnlyWithoutCtrlAndBeyond8Pixels)
{
    EraserStraightLine = true;
    struct Case {
        TPointF to;
        TShiftState mods;
        TPointF cp;
    };
    // The line to (6, 4) is about 7.2 pixels long, under 8, so it stays as drawn. (100, 4) snaps
    // level and (3, 90) upright, while Ctrl turns the snapping off here, the reverse of its
    // freehand effect.
    for (const Case& k : {Case{{100, 4}, 0, {100, 0}}, Case{{100, 4}, ssCtrl, {100, 4}}, Case{{6, 4}, 0, {6, 4}},
                          Case{{3, 90}, 0, {0, 90}}}) {
        TMouseEraser& t = Make();
        ASSERT_TRUE(t.BeginMouseMove({0, 0}, ssLeft));
        t.DoMouseMove(k.to, ssLeft | k.mods);
        EXPECT_EQ(t.ScreenCP(), k.cp);
        EXPECT_EQ(t.ScreenLP(), TPointF(0, 0)); // the press point throughout
    }
}

TEST_F(MouseEraserTest, ShortStraightStrokeIsADabAndTheKnifeCutsNothing)
{
    EraserStraightLine = true;
    struct Case {
        TPointF release;
        int pts;
    };
    // An offset of (3, 3) is about 4.2 pixels long and keeps both points; (2, 2) is about 2.8 and
    // shrinks to the press point. Either way the release leaves a dab.
    for (const Case& k : {Case{{3, 3}, 2}, Case{{2, 2}, 1}}) {
        TMouseEraser& t = Make();
        ASSERT_TRUE(t.BeginMouseMove({50, 50}, ssLeft));
        const TPointF p{50 + k.release.X, 50 + k.release.Y};
        t.DoMouseMove(p, ssLeft);
        ASSERT_TRUE(t.EndMouseMove(p, 0));
        EXPECT_EQ(t.ErasePts()->Count(), k.pts);
    }
    // The same (2, 2) drag with the knife has no line to cut along, so the release gives false and
    // no payload.
    EraserKnifeMode = true;
    TMouseEraser& knife = Make();
    ASSERT_TRUE(knife.BeginMouseMove({50, 50}, ssLeft));
    knife.DoMouseMove({52, 52}, ssLeft);
    EXPECT_FALSE(knife.EndMouseMove({52, 52}, 0));
    EXPECT_FALSE(knife.HasPayload());
}

TEST_F(MouseEraserTest, KnifePayloadIsTheLineItself)
{
    EraserStraightLine = EraserKnifeMode = true;
    TMouseEraser& t = Make();
    ASSERT_TRUE(t.BeginMouseMove({10, 20}, ssLeft));
    // Only 3 pixels off level over 190, so the end lands on y = 20. The payload is then the bare
    // two-point line, without a brush outline around it.
    t.DoMouseMove({200, 23}, ssLeft); // snaps level
    ASSERT_TRUE(t.EndMouseMove({200, 23}, 0));
    const TPathData* p = t.PeekPayload();
    ASSERT_EQ(p->Count(), 2);
    EXPECT_EQ(p->Points(0).Point, TPointF(10, 20));
    EXPECT_EQ(p->Points(1).Point, TPointF(200, 20));
}

TEST_F(MouseEraserTest, FreehandMovesAreRecordedAtMost7AndAHalfPixelsApart)
{
    TMouseEraser& t = Make();
    ASSERT_TRUE(t.BeginMouseMove({100, 100}, ssLeft));
    EXPECT_FALSE(t.DoMouseMove({104, 100}, ssLeft)); // within the 5-pixel step: nothing recorded
    EXPECT_EQ(t.ErasePts()->Count(), 1);
    // Measured from the last recorded point at 100, not from 104. 20 pixels need three pieces of
    // 6.67, as two of 10 would exceed 7.5; with the press point that makes four.
    EXPECT_TRUE(t.DoMouseMove({120, 100}, ssLeft));
    ASSERT_EQ(t.ErasePts()->Count(), 4);
    EXPECT_TRUE(Near(t.ErasePts()->Points(1).Point, TPointF(100 + 20.0f / 3, 100), 1e-4));
    EXPECT_TRUE(Near(t.ErasePts()->Points(2).Point, TPointF(100 + 40.0f / 3, 100), 1e-4));
    EXPECT_EQ(t.ErasePts()->Points(3).Point, TPointF(120, 100));
}

TEST_F(MouseEraserTest, RoundStrokePayloadCoversTheSweptBand)
{
    EraserBrushSize = 20;
    TMouseEraser& t = Make();
    ASSERT_TRUE(t.BeginMouseMove({50, 100}, ssLeft));
    for (float x = 60; x <= 250; x += 10)
        t.DoMouseMove({x, 100}, ssLeft);
    ASSERT_TRUE(t.EndMouseMove({250, 100}, 0));
    const TRectF r = PayloadBounds(t);
    // A band 20 wide from 50 to 250 with round caps of radius 10.
    EXPECT_TRUE(Near(r.Left, 40, 0.5));
    EXPECT_TRUE(Near(r.Right, 260, 0.5));
    EXPECT_TRUE(Near(r.Top, 90, 0.5));
    EXPECT_TRUE(Near(r.Bottom, 110, 0.5));
    // Each separate outline begins with a MoveTo, so the count of moves is the count of outlines.
    int moves = 0;
    for (const TPathPoint& e : t.PeekPayload()->Entries())
        moves += e.Kind == TPathPointKind::MoveTo;
    EXPECT_EQ(moves, 1); // the caps are welded into the band
}

TEST_F(MouseEraserTest, FailingWelderLeavesNoPayloadAndRaises)
{
    // Stands in for the welder that turns the stroke into an outline, so the failure comes during
    // the release.
    TMouseEraser::OutlineWelder = [](const TPathData*, bool) -> std::unique_ptr<TPathData> {
        throw std::runtime_error("weld failed");
    };
    TMouseEraser& t = Make();
    ASSERT_TRUE(t.BeginMouseMove({100, 100}, ssLeft));
    t.DoMouseMove({150, 100}, ssLeft);
    // The exception reaches the caller, but the tool must be out of the stroke by then, or it
    // would still count as stroking with the button up.
    EXPECT_THROW(t.EndMouseMove({150, 100}, 0), std::runtime_error);
    EXPECT_FALSE(t.HasPayload());
    EXPECT_FALSE(t.IsStroking());
}

TEST_F(MouseEraserTest, KnifeCursorIsACrossHairOnlyBeforeThePress)
{
    EraserStraightLine = EraserKnifeMode = true;
    TMouseEraser& t = Make();
    t.DoMouseHover({30, 40}, 0);
    EXPECT_EQ(View.CursorPrims(), 4); // two lines, each solid then dashed
    ASSERT_TRUE(t.BeginMouseMove({30, 40}, ssLeft));
    t.DoMouseMove({90, 40}, ssLeft);
    // 0 rather than -1: the cursor layer stays in place during the stroke but draws nothing.
    EXPECT_EQ(View.CursorPrims(), 0);
    t.HideLayers();
    EXPECT_TRUE(View.Layers.empty());
    // No release has happened and the layers are already gone; leaving must cope with both.
    t.DoMouseLeave();
}

TEST(VecEraserMan, SmoothingRunsBreakAtCornersAndStartWithAMove)
{
    TPathData one;
    // One point makes no curve, so the result is null, the same as for a null path.
    one.MoveTo({0, 0});
    EXPECT_EQ(TVectorEraser::SmoothSketchPoints(&one, 7, 66), nullptr);
    EXPECT_EQ(TVectorEraser::SmoothSketchPoints(nullptr, 7, 66), nullptr);

    TPathData ell;
    // Ten steps of 7 to the right and ten down, with a right angle at (70, 0). Smoothing across it
    // would round the corner off.
    ell.MoveTo({0, 0});
    for (int i = 1; i <= 10; ++i)
        ell.LineTo({float(7 * i), 0});
    for (int i = 1; i <= 10; ++i)
        ell.LineTo({70, float(7 * i)});
    auto s = TVectorEraser::SmoothSketchPoints(&ell, 7, 66);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Points(0).Kind, TPathPointKind::MoveTo);
    EXPECT_EQ(s->Points(0).Point, TPointF(0, 0));
    bool cornerIsAnEnd = false;
    for (int i = 1; i < s->Count(); ++i) {
        EXPECT_EQ(s->Points(i).Kind, TPathPointKind::CurveTo);
        // Every third entry ends a cubic; one of them is the corner itself.
        if (i % 3 == 0 && s->Points(i).Point == TPointF(70, 0))
            cornerIsAnEnd = true;
    }
    EXPECT_TRUE(cornerIsAnEnd);
    EXPECT_EQ(s->LastPoint(), TPointF(70, 70));
}

TEST(VecEraserMan, RealtimeBoxOfNearlyOnePointIsTheSquareAroundIt)
{
    // Points 0.05 apart count as one, so the box is 10 - 3 to 10 + 3 and the small offset does not
    // show in it.
    auto p = TVectorEraser::BuildRealtimeBoxLine({10, 10}, {10.05f, 10}, 3);
    ASSERT_NE(p, nullptr);
    const TRectF r = p->GetBounds();
    EXPECT_EQ(r, TRectF(7, 7, 13, 13));
    // A real line is extended by the half width at both ends as well as sideways: 0 to 10 becomes
    // -1 to 11.
    auto q = TVectorEraser::BuildRealtimeBoxLine({0, 0}, {10, 0}, 1);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->GetBounds(), TRectF(-1, -1, 11, 1));
    EXPECT_EQ(q->Entries().back().Kind, TPathPointKind::Close);
}
