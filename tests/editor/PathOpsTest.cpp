// The frame's path operations through the hub: weld, self weld, combine, break apart, the clip
// operations, colour weld, flatten, warps and the weed box; each checked before, after one undo and
// after redo.
#include "EditingFrameFixtures.h"
#include "document/warp/WarpPresets.h"
#include "editor/commands/PathCommands.h"
#include "curves/BezierCurve.h"
#include "document/BezierShape.h"
#include "document/GroupShape.h"
#include "document/ShapeDoc.h"
#include "document/WarpedShape.h"
#include "editor/job/CutJob.h"
#include "foundation/hub/Datalists.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include <QPainterPath>

namespace {

int32_t PathOpsId(const char* name) { return PropNameToID(QString::fromLatin1(name)); }

// Bounds of straight-edged results compare within 0.01 mm: the welders work on an integer grid of
// 2^24 steps over the job and refit curves, which moves corners by far less than that.
constexpr float PathOpsTol = 0.01f;

TRefPtr<TShape> Rect(float x0, float y0, float x1, float y1, uint32_t col = 0xFF0000FF)
{
    return TRefPtr<TShape>(MakeRectShape(x0, y0, x1, y1, col));
}

TRefPtr<TShape> Circles(std::initializer_list<TRectF> boxes)
{
    TPathData p;
    for (const TRectF& r : boxes)
        p.AddEllipse(r);
    return TRefPtr<TShape>(PathDataToBezierShape(&p));
}

// The shape's job outline as an even-odd painter path.
QPainterPath Outline(TShape* s)
{
    QPainterPath out;
    out.setFillRule(Qt::OddEvenFill);
    std::unique_ptr<TGPGraphicsPath> p = s->BuildJobGraphicsPath(nullptr);
    if (!p)
        return out;
    for (int i = 0; i < p->Count(); ++i) {
        const TPathPoint& e = p->Points(i);
        switch (e.Kind) {
        case TPathPointKind::MoveTo: out.moveTo(e.Point.X, e.Point.Y); break;
        case TPathPointKind::LineTo: out.lineTo(e.Point.X, e.Point.Y); break;
        case TPathPointKind::CurveTo:
            out.cubicTo(e.Point.X, e.Point.Y, p->Points(i + 1).Point.X, p->Points(i + 1).Point.Y,
                        p->Points(i + 2).Point.X, p->Points(i + 2).Point.Y);
            i += 2;
            break;
        case TPathPointKind::Close: out.closeSubpath(); break;
        }
    }
    return out;
}

class PathOpsTest : public EditingFrameTest {
protected:
    bool Run(const char* name)
    {
        TActionDatalist actions;
        Frame->Publish_Actions(&actions, false);
        TActionProc p = actions.GetAction(PathOpsId(name));
        if (!p)
            return false;
        p(nullptr);
        return true;
    }
    int32_t Steps() const { return Doc()->UndoList()->Count(); }
    TShape* At(int32_t i) const { return ShapeAt(*Frame->ShapeList(), i); }
    int32_t Count() const { return Frame->ShapeList()->Count(); }
    void Undo() { ASSERT_TRUE(Run("AID_Undo")); }
    void Redo() { ASSERT_TRUE(Run("AID_Redo")); }
    // The list as rounded bounds, child and point counts: enough to tell the states apart.
    std::string State() const
    {
        std::string s;
        for (int32_t i = 0; i < Count(); ++i) {
            const TBounds2D b = At(i)->JobBounds();
            const TBezierCurve* bz = At(i)->GetBzr();
            s += QStringLiteral("[%1 %2 %3 %4 c%5 p%6]")
                     .arg(qRound(b.Min.X * 10))
                     .arg(qRound(b.Min.Y * 10))
                     .arg(qRound(b.Max.X * 10))
                     .arg(qRound(b.Max.Y * 10))
                     .arg(At(i)->GetCount())
                     .arg(bz ? bz->PtCount() : -1)
                     .toStdString();
        }
        return s;
    }
    void SelectAll()
    {
        for (int32_t i = 0; i < Count(); ++i)
            At(i)->Selected = true;
        Frame->DoSelectionChanged();
    }
    // Runs the command: one more step; undo gives back the state before, redo the state after.
    void RunWithUndo(const char* name)
    {
        const std::string before = State();
        const int32_t steps = Steps();
        ASSERT_TRUE(Run(name)) << name << " not offered";
        ASSERT_EQ(Steps(), steps + 1) << name;
        const std::string after = State();
        EXPECT_NE(after, before) << name;
        Undo();
        EXPECT_EQ(State(), before) << name << " after undo";
        Redo();
        EXPECT_EQ(State(), after) << name << " after redo";
    }
};

void PathOpsExpectBounds(const TShape* s, float x0, float y0, float x1, float y1)
{
    EXPECT_NEAR(s->JobBounds().Min.X, x0, PathOpsTol);
    EXPECT_NEAR(s->JobBounds().Min.Y, y0, PathOpsTol);
    EXPECT_NEAR(s->JobBounds().Max.X, x1, PathOpsTol);
    EXPECT_NEAR(s->JobBounds().Max.Y, y1, PathOpsTol);
}

} // namespace

// --- Weld ------------------------------------------------------------------------------------------------

TEST_F(PathOpsTest, WeldTakesTheTopShapesColourLayerAndDepth)
{
    const struct {
        int32_t ToolLower, ToolUpper, Expected;
    } cases[] = {{2, 2, 2}, {2, 1, 0}};
    for (const auto& c : cases) {
        Frame->ShapeList()->FreeRefs();
        AddShape(Rect(0, 0, 20, 20, 0xFFFF0000), true)->SetToolNo(c.ToolLower);
        TShape* upper = AddShape(Rect(10, 10, 30, 30, 0xFF0000FF), true);
        upper->SetToolNo(c.ToolUpper);
        upper->SetLayerID(3);
        AddShape(Rect(50, 0, 60, 10));
        Frame->DoSelectionChanged();
        RunWithUndo("AID_Weld");
        ASSERT_EQ(Count(), 2);
        TShape* w = At(0); // at the upper shape's depth, below the unselected shape
        EXPECT_TRUE(w->Selected);
        EXPECT_EQ(w->Col(), 0xFF0000FFu);
        EXPECT_EQ(w->LayerID(), 3);
        EXPECT_EQ(w->ToolNo(), c.Expected);
        PathOpsExpectBounds(w, 0, 0, 30, 30);
        PathOpsExpectBounds(At(1), 50, 0, 60, 10);
    }
}

TEST_F(PathOpsTest, ToolNumbersReachThePathCommands)
{
    for (int32_t tool : {6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 23, 24, 25})
        EXPECT_TRUE(Frame->CommandTables().HasToolHandler(tool)) << tool;
    AddShape(Rect(0, 0, 20, 20, 0xFFFF0000), true);
    AddShape(Rect(10, 10, 30, 30, 0xFFFF0000), true);
    Frame->DoSelectionChanged();
    EXPECT_TRUE(Frame->CommandTables().PerformTool(12)); // weld
    ASSERT_EQ(Count(), 1);
    PathOpsExpectBounds(At(0), 0, 0, 30, 30);
}

TEST_F(PathOpsTest, SelfWeldOfOverlappingCirclesGivesOneOutlineAndTheAlternateRuleAHole)
{
    // Two separate circle shapes: one outline.
    AddShape(Circles({TRectF(20, 20, 40, 40)}), true);
    AddShape(Circles({TRectF(32, 20, 52, 40)}), true);
    const int32_t steps = Steps();
    Frame->PathOps().SelfWeldSelection(false);
    ASSERT_EQ(Steps(), steps + 1);
    ASSERT_EQ(Count(), 1);
    ASSERT_NE(At(0)->GetBzr(), nullptr);
    EXPECT_EQ(At(0)->GetBzr()->ContourCount(), 1);
    // Shape bounds of a refitted circle: within 0.5 mm (the quadratic approximation tolerance).
    EXPECT_NEAR(At(0)->JobBounds().Min.X, 20, 0.5f);
    EXPECT_NEAR(At(0)->JobBounds().Max.X, 52, 0.5f);
    EXPECT_EQ(At(0)->LayerID(), 0);
    EXPECT_TRUE(At(0)->Selected);
    Undo();
    EXPECT_EQ(Count(), 2);
    Redo();
    EXPECT_EQ(Count(), 1);

    // One shape of two overlapping circles: the overlap is filled by the simple rule, a hole by the
    // alternate one. Test points lie 4 mm or more from every edge.
    const struct {
        bool Alternate, OverlapFilled;
    } cases[] = {{false, true}, {true, false}};
    for (const auto& c : cases) {
        Frame->ShapeList()->FreeRefs();
        AddShape(Circles({TRectF(20, 20, 40, 40), TRectF(32, 20, 52, 40)}), true);
        const std::string before = State();
        const int32_t n = Steps();
        Frame->PathOps().SelfWeldSelection(c.Alternate);
        ASSERT_EQ(Steps(), n + 1);
        ASSERT_EQ(Count(), 1);
        const QPainterPath o = Outline(At(0));
        EXPECT_TRUE(o.contains(QPointF(24, 30)));
        EXPECT_TRUE(o.contains(QPointF(48, 30)));
        EXPECT_EQ(o.contains(QPointF(36, 30)), c.OverlapFilled) << "alternate " << c.Alternate;
        EXPECT_FALSE(o.contains(QPointF(60, 30)));
        const std::string after = State();
        Undo();
        EXPECT_EQ(State(), before);
        Redo();
        EXPECT_EQ(State(), after);
    }
}

// The welder takes each shape by the fill rule it is drawn with, which the PATHS menu sets on the
// shape: an overlap that shows filled stays filled, one that shows as a hole stays a hole. The shape
// is never clicked, so nothing but the shape's own rule can tell the welder.
TEST_F(PathOpsTest, WeldAndClipsKeepTheFillRuleTheShapeIsDrawnWith)
{
    const struct {
        const char* Op;
        bool NonZero;
    } cases[] = {{"AID_Weld", true},       {"AID_Weld", false},     {"AID_LayerWeld", true},
                 {"AID_LayerWeld", false}, {"AID_PunchOut", true},  {"AID_PunchOut", false},
                 {"AID_Trim", true},       {"AID_IntersectWeld", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Op) + (c.NonZero ? " non-zero" : " alternating"));
        Frame->ShapeList()->FreeRefs();
        // One shape of two overlapping circles; the overlap lies around (36, 30).
        AddShape(Circles({TRectF(20, 20, 40, 40), TRectF(32, 20, 52, 40)}), true);
        Frame->DoSelectionChanged();
        TDataBool rule(PathOpsId(c.NonZero ? "PID_bWindingFillOn" : "PID_bWindingFillOff"), true);
        ASSERT_TRUE(Frame->SetProperty(&rule));
        ASSERT_EQ(At(0)->IsWindingFill(), c.NonZero);
        const bool clip = std::string(c.Op) != "AID_Weld" && std::string(c.Op) != "AID_LayerWeld";
        if (clip) {
            // A cutter over the right circle's far side, or (intersect) over both circles' middle.
            const bool intersect = std::string(c.Op) == "AID_IntersectWeld";
            AddShape(intersect ? Rect(22, 24, 46, 36) : Rect(46, 26, 60, 34), true);
            Frame->DoSelectionChanged();
        }
        ASSERT_TRUE(Run(c.Op));
        TShape* result = nullptr;
        for (int32_t i = 0; i < Count() && !result; ++i)
            if (At(i)->JobBounds().Min.X < 30)
                result = At(i);
        ASSERT_NE(result, nullptr);
        const QPainterPath o = Outline(result);
        EXPECT_TRUE(o.contains(QPointF(24, 30)));
        EXPECT_EQ(o.contains(QPointF(36, 30)), c.NonZero);
        EXPECT_EQ(o.contains(QPointF(48, 30)), !clip);
        Undo();
    }
}

// --- Combine and break apart -----------------------------------------------------------------------------

TEST_F(PathOpsTest, CombineJoinsTheOutlinesOnTheLowerLayerAtTheUpperShapesDepth)
{
    auto g = MakeRef<TGroupShape>();
    g->AddChild(Rect(100, 0, 110, 10));
    g->AddChild(Rect(120, 0, 130, 10));
    g->RecalcBounds();
    AddShape(TRefPtr<TShape>(g));
    AddShape(Rect(0, 0, 10, 10), true)->SetLayerID(1);
    AddShape(Rect(20, 0, 30, 10), true)->SetLayerID(2);
    AddShape(Rect(200, 0, 210, 10));
    Frame->DoSelectionChanged();
    GlobalDocEditor()->RecalcZOrder();
    const int32_t upperZ = At(2)->Zorder;
    ASSERT_GT(upperZ, 2); // the group's children are numbered too
    RunWithUndo("AID_CombinePaths");
    ASSERT_EQ(Count(), 3);
    TShape* c = At(1);
    ASSERT_NE(c->GetBzr(), nullptr);
    EXPECT_EQ(c->GetBzr()->ContourCount(), 2);
    EXPECT_TRUE(c->GetBzr()->IsSolid());
    EXPECT_EQ(c->LayerID(), 1);
    EXPECT_EQ(c->Zorder, upperZ);
    EXPECT_TRUE(c->Selected);
    PathOpsExpectBounds(c, 0, 0, 30, 10);
    EXPECT_EQ(At(0)->GetCount(), 2); // the group stays below
    PathOpsExpectBounds(At(2), 200, 0, 210, 10);
}

TEST_F(PathOpsTest, BreakApartOfABOutlineGivesThreeSolidShapes)
{
    // A "B": the outer outline and two counters.
    TBezierCurvePtr b = NewBezierCurve();
    b->BeginUpdate();
    const TBounds2D boxes[] = {{{0, 0}, {20, 30}}, {{5, 5}, {15, 12}}, {{5, 17}, {15, 25}}};
    for (const TBounds2D& r : boxes) {
        b->MoveTo(r.Min);
        b->Lineto(TPointF{r.Max.X, r.Min.Y});
        b->Lineto(r.Max);
        b->Lineto(TPointF{r.Min.X, r.Max.Y});
        b->CloseCurrent(true);
    }
    b->EndUpdate();
    b->SetIsSolid(true);
    ASSERT_EQ(b->ContourCount(), 3);
    auto shape = MakeRef<TBezierShape>(std::move(b));
    shape->SetCol(0xFF00FF00);
    shape->SetLayerID(2);
    AddShape(TRefPtr<TShape>(shape), true);
    RunWithUndo("AID_BreakPaths");
    ASSERT_EQ(Count(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        ASSERT_NE(At(i)->GetBzr(), nullptr);
        EXPECT_TRUE(At(i)->GetBzr()->IsSolid());
        EXPECT_EQ(At(i)->GetBzr()->ContourCount(), 1);
        EXPECT_EQ(At(i)->Col(), 0xFF00FF00u);
        EXPECT_EQ(At(i)->LayerID(), 2);
        EXPECT_TRUE(At(i)->Selected);
        PathOpsExpectBounds(At(i), boxes[i].Min.X, boxes[i].Min.Y, boxes[i].Max.X, boxes[i].Max.Y);
    }
}

// --- Clip operations -----------------------------------------------------------------------------------

TEST_F(PathOpsTest, PunchOutCutsTheOverlappedShapesAndStampKeepsTheCutter)
{
    for (const char* cmd : {"AID_PunchOut", "AID_Trim"}) {
        Frame->ShapeList()->FreeRefs();
        AddShape(Rect(0, 0, 20, 20), true);
        AddShape(Rect(30, 0, 50, 20), true);
        AddShape(Rect(100, 0, 120, 20), true);
        AddShape(Rect(15, 5, 35, 15, 0xFFFF0000), true); // the cutter
        Frame->DoSelectionChanged();
        RunWithUndo(cmd);
        const bool keep = QByteArray(cmd) == "AID_Trim";
        ASSERT_EQ(Count(), keep ? 4 : 3) << cmd;
        float minX = 1e9f;
        int32_t red = 0;
        for (int32_t i = 0; i < Count(); ++i) {
            if (At(i)->Col() == 0xFFFF0000u) {
                ++red;
                PathOpsExpectBounds(At(i), 15, 5, 35, 15);
                continue;
            }
            const QPainterPath o = Outline(At(i));
            EXPECT_FALSE(o.contains(QPointF(18, 10)) || o.contains(QPointF(32, 10))) << cmd;
            minX = std::min(minX, At(i)->JobBounds().Min.X);
        }
        EXPECT_EQ(red, keep ? 1 : 0) << cmd;
        // The third shape is untouched.
        bool third = false;
        for (int32_t i = 0; i < Count(); ++i)
            if (At(i)->JobBounds().Min.X == 100)
                third = true;
        EXPECT_TRUE(third) << cmd;
    }
}

TEST_F(PathOpsTest, IntersectDropsFarShapesAndSliceKeepsBothParts)
{
    // Intersect: the far square goes, the near one keeps only the part inside the cutter.
    AddShape(Rect(0, 0, 20, 20), true);
    AddShape(Rect(100, 0, 120, 20), true);
    AddShape(Rect(10, 0, 30, 20, 0xFFFF0000), true);
    Frame->DoSelectionChanged();
    RunWithUndo("AID_IntersectWeld");
    ASSERT_EQ(Count(), 1);
    PathOpsExpectBounds(At(0), 10, 0, 20, 20);

    // Slice intersect: the square is cut into the half inside the cutter and the rest.
    Frame->ShapeList()->FreeRefs();
    AddShape(Rect(0, 0, 20, 20), true);
    AddShape(Rect(10, -5, 30, 25, 0xFFFF0000), true);
    Frame->DoSelectionChanged();
    RunWithUndo("AID_SliceWeld");
    ASSERT_EQ(Count(), 2);
    std::vector<float> minXs{At(0)->JobBounds().Min.X, At(1)->JobBounds().Min.X};
    std::sort(minXs.begin(), minXs.end());
    EXPECT_NEAR(minXs[0], 0, PathOpsTol);
    EXPECT_NEAR(minXs[1], 10, PathOpsTol);
}

// An open line, straight across or at a slant, is clipped like any other path: a horizontal or
// vertical one has bounds without area but is still there to cut.
TEST_F(PathOpsTest, ClipsCutOpenLinesOfEveryDirection)
{
    const struct {
        const char* Name;
        TPointF A, B;
    } lines[] = {{"horizontal", {0, 10}, {40, 10}}, {"vertical", {20, -10}, {20, 30}}, {"slanted", {0, -10}, {40, 30}}};
    for (const char* cmd : {"AID_PunchOut", "AID_IntersectWeld"}) {
        for (const auto& l : lines) {
            SCOPED_TRACE(std::string(cmd) + " " + l.Name);
            Frame->ShapeList()->FreeRefs();
            TBezierCurvePtr c = NewBezierCurve();
            c->BeginUpdate();
            c->MoveTo(l.A);
            c->Lineto(l.B);
            c->EndUpdate();
            c->SetIsSolid(false);
            AddShape(TRefPtr<TShape>(MakeRef<TBezierShape>(std::move(c))), true);
            AddShape(Rect(15, 0, 25, 20, 0xFFFF0000), true); // the cutter
            Frame->DoSelectionChanged();
            ASSERT_TRUE(Run(cmd));
            // Punch out leaves the line's two ends outside the cutter; intersect its middle inside.
            const bool inside = std::string(cmd) == "AID_IntersectWeld";
            int32_t pieces = 0;
            for (int32_t i = 0; i < Count(); ++i) {
                if (At(i)->Col() == 0xFFFF0000u)
                    continue;
                const TBezierCurve* geo = At(i)->GetBzrGeo();
                ASSERT_NE(geo, nullptr);
                pieces += geo->ContourCount();
                const TBounds2D b = At(i)->JobBounds();
                const bool inCutter = b.Min.X >= 15 - PathOpsTol && b.Max.X <= 25 + PathOpsTol &&
                                      b.Min.Y >= 0 - PathOpsTol && b.Max.Y <= 20 + PathOpsTol;
                EXPECT_EQ(inCutter, inside) << i;
            }
            EXPECT_EQ(pieces, inside ? 1 : 2);
            Undo();
            EXPECT_EQ(Count(), 2);
        }
    }
}

TEST_F(PathOpsTest, OneSelectedShapeClipsWithTheTopmostShapeAgainstAllOthers)
{
    AddShape(Rect(0, 0, 20, 20), true);
    AddShape(Rect(30, 0, 50, 20));
    AddShape(Rect(15, 5, 35, 15, 0xFFFF0000)); // topmost: the cutter
    Frame->DoSelectionChanged();
    RunWithUndo("AID_PunchOut");
    ASSERT_EQ(Count(), 2);
    for (int32_t i = 0; i < Count(); ++i)
        EXPECT_NE(At(i)->Col(), 0xFFFF0000u);
}

// In a large list, breaking apart moves each list entry a few times at most (taking the sources out
// one at a time moved every entry behind each of them).
TEST_F(PathOpsTest, BreakApartMovesEachListEntryAFewTimes)
{
    constexpr int kPairs = 300;
    // Every other shape selected, so the selection lies all through the list.
    for (int i = 0; i < kPairs; ++i) {
        const float x = float(i % 20) * 15, y = float(i / 20) * 15;
        AddShape(Circles({{x, y, x + 2, y + 2}, {x + 3, y, x + 5, y + 2}}), true);
        AddShape(Rect(x + 6, y, x + 11, y + 5));
    }
    Frame->DoSelectionChanged();
    const int64_t shifted = Frame->ShapeList()->EntriesShifted();
    ASSERT_TRUE(Run("AID_UngroupPaths"));
    EXPECT_EQ(Count(), 3 * kPairs);
    EXPECT_LE(Frame->ShapeList()->EntriesShifted() - shifted, 4 * kPairs);
}

// --- Colour weld, flatten and warps -----------------------------------------------------------------------

TEST_F(PathOpsTest, LayerWeldGivesOneShapePerColourWithTheUpperCuttingTheLower)
{
    AddShape(Rect(0, 0, 20, 20, 0xFFFF0000), true);
    AddShape(Rect(10, 0, 30, 20, 0xFF0000FF), true);
    Frame->DoSelectionChanged();
    RunWithUndo("AID_LayerWeld");
    ASSERT_EQ(Count(), 2);
    for (int32_t i = 0; i < Count(); ++i)
        if (At(i)->Col() == 0xFFFF0000u)
            PathOpsExpectBounds(At(i), 0, 0, 10, 20);
        else
            PathOpsExpectBounds(At(i), 10, 0, 30, 20);
}

TEST_F(PathOpsTest, BaseColourWeldMakesTheBaseShapeTheUnionOfAllColours)
{
    const uint32_t red = 0xFFFF0000, blue = 0xFF0000FF;
    AddShape(Rect(0, 0, 20, 20, red), true);
    AddShape(Rect(10, 0, 30, 20, blue), true);
    const std::string before = State();
    const int32_t steps = Steps();
    Frame->PathOps().ColorWeldSelection(true, red);
    ASSERT_EQ(Steps(), steps + 1);
    ASSERT_EQ(Count(), 2);
    EXPECT_EQ(At(0)->Col(), red); // the base shape first
    PathOpsExpectBounds(At(0), 0, 0, 30, 20);
    PathOpsExpectBounds(At(1), 10, 0, 30, 20);
    const std::string after = State();
    Undo();
    EXPECT_EQ(State(), before);
    Redo();
    EXPECT_EQ(State(), after);
}

TEST_F(PathOpsTest, FlattenOpensAGroupIntoItsPieces)
{
    auto g = MakeRef<TGroupShape>();
    g->AddChild(Rect(0, 0, 10, 10));
    g->AddChild(Rect(20, 0, 30, 10));
    g->RecalcBounds();
    AddShape(TRefPtr<TShape>(g), true);
    AddShape(Rect(50, 0, 60, 10));
    RunWithUndo("AID_Flatten");
    ASSERT_EQ(Count(), 3);
    for (int32_t i = 0; i < Count(); ++i)
        EXPECT_EQ(At(i)->GetCount(), 0);
}

TEST_F(PathOpsTest, AWarpReplacesTheSelectionByAWarpGroupInWarpEditMode)
{
    for (const char* cmd :
         {"AID_WarpMesh", "AID_WarpGlobe", "AID_WarpFlag", "AID_WarpTube", "AID_WarpCircle", "AID_Warp3D"}) {
        Frame->SetEditMode(TEditMode::Object);
        Frame->ShapeList()->FreeRefs();
        AddShape(Rect(0, 0, 20, 10), true);
        AddShape(Rect(30, 0, 50, 10), true);
        AddShape(Rect(100, 0, 110, 10));
        Frame->DoSelectionChanged();
        RunWithUndo(cmd);
        ASSERT_EQ(Count(), 2) << cmd;
        EXPECT_NE(dynamic_cast<TWarpedGroup*>(At(1)), nullptr) << cmd;
        EXPECT_TRUE(At(1)->Selected);
    }
}

// --- Weed box and unusable input ------------------------------------------------------------------------

namespace {
class WeedBoxTest : public PathOpsTest {
protected:
    void TearDown() override
    {
        Frame->CutJob().RestoreShapes();
        GlobalDocEditor()->SetIsCutMode(false);
        PathOpsTest::TearDown();
    }
};
} // namespace

TEST_F(WeedBoxTest, TheWeedBoxFramesTheSelectionFiveMillimetresOut)
{
    AddShape(Rect(10, 10, 30, 20));
    AddShape(Rect(40, 25, 50, 30));
    // Outside cut mode the command is not offered.
    SelectAll();
    EXPECT_FALSE(Run("AID_AddWeedbox"));
    GlobalDocEditor()->SetIsCutMode(true);
    Frame->CutJob().BackupShapes();
    ASSERT_TRUE(Frame->IsCutMode());
    SelectAll();
    const TBounds2D b = Frame->GetSelectedJobBounds();
    const int32_t n = Count();
    RunWithUndo("AID_AddWeedbox");
    ASSERT_EQ(Count(), n + 1);
    TShape* box = At(n);
    PathOpsExpectBounds(box, b.Min.X - 5, b.Min.Y - 5, b.Max.X + 5, b.Max.Y + 5);
    EXPECT_EQ(Frame->SelCount(), 1);
    EXPECT_TRUE(box->Selected);
}

TEST_F(PathOpsTest, CommandsOnAnEmptySelectionChangeNothing)
{
    AddShape(Rect(0, 0, 20, 20));
    AddShape(Rect(10, 10, 30, 30));
    const std::string before = State();
    const int32_t steps = Steps();
    for (const char* cmd : {"AID_Weld", "AID_WeldAlt", "AID_CombinePaths", "AID_BreakPaths", "AID_PunchOut", "AID_Trim",
                            "AID_XorWeld", "AID_SliceWeld", "AID_IntersectWeld", "AID_LayerWeld", "AID_BaseWeld",
                            "AID_Flatten", "AID_WarpMesh", "AID_AddWeedbox"}) {
        Run(cmd);
        EXPECT_EQ(Steps(), steps) << cmd;
        EXPECT_EQ(State(), before) << cmd;
    }
    // Called directly, too.
    Frame->PathOps().WeldSelection();
    Frame->PathOps().SelfWeldSelection(true);
    Frame->PathOps().CombineSelection();
    Frame->PathOps().BreakApartSelection();
    for (int32_t k = 1; k <= 5; ++k)
        Frame->PathOps().ClipSelection(static_cast<TClipKind>(k));
    Frame->PathOps().ColorWeldSelection(false, 0);
    Frame->PathOps().FlattenSelection();
    Frame->PathOps().WarpSelection(TWarpPreset::Mesh);
    EXPECT_EQ(Steps(), steps);
    EXPECT_EQ(State(), before);
}

TEST_F(PathOpsTest, PicturesSurviveCombineAndBreakApart)
{
    for (const char* cmd : {"AID_CombinePaths", "AID_BreakPaths"}) {
        Frame->ShapeList()->FreeRefs();
        auto g = MakeRef<TGroupShape>();
        g->AddChild(Rect(0, 0, 10, 10));
        g->AddChild(TRefPtr<TShape>(MakeLogo(MakePicture(5, 4, 3), false)));
        g->RecalcBounds();
        AddShape(TRefPtr<TShape>(g), true);
        RunWithUndo(cmd);
        bool picture = false;
        for (int32_t i = 0; i < Count(); ++i)
            if (!At(i)->GetBzr()) {
                picture = true;
                EXPECT_FALSE(At(i)->Selected) << cmd;
            }
        EXPECT_TRUE(picture) << cmd;
    }
}
