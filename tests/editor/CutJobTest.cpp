// The editing frame's cut job: the job list made from the document's list, placement, mirroring,
// the cut cells and the job paths handed to the cut maker.
#include "EditingFrameFixtures.h"
#include "document/GroupShape.h"
#include "cutting/KestoCutMaker.h"
#include "editor/job/CutJob.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include "foundation/text/TransText.h"
#include "render/canvas/PageSizeDrawer.h"
#include <QCheckBox>
#include <algorithm>

namespace {

// Shapes are built from float corners, so bounds compare to a thousandth of a millimetre.
constexpr float CutJobTol = 1e-3f;

// Grows a box from the inverted InvalidBounds over the point of each entry, whatever kind of entry
// it is. A path without entries gives InvalidBounds back, so the tests check that there are paths
// before they measure one.
TBounds2D PathBounds(const TGPGraphicsPath& p)
{
    TBounds2D b = InvalidBounds;
    for (const TPathPoint& e : p.Entries())
        b = BoundsAddPt(b, e.Point);
    return b;
}

} // namespace

// Fixture for tests that swap the frame's shape list for a job list. Shapes and editor settings
// have to be in place before EnterCutMode, because the backup copies the shapes at that moment and
// the placement reads the result.
class CutJobTest : public EditingFrameTest {
protected:
    TShapeDocEditor& Ed() { return *GlobalDocEditor(); }
    TBounds2D Inner() const { return Frame->GetInnerArea(); }
    // Reads whichever list the frame holds now: the document's own shapes before BackupShapes and
    // after RestoreShapes, the job's clones in between. The same index can therefore mean another
    // object after either call.
    TShape* JobShape(int32_t i) const { return ShapeAt(*Frame->ShapeList(), i); }
    // The backup must come before the placement: MoveToMatOrigin works on the frame's current
    // list, which would otherwise still be the document's own. The false asks for a plain cut job;
    // the registration mark test makes the same calls with true.
    void EnterCutMode()
    {
        Ed().SetIsCutMode(true);
        Frame->CutJob().BackupShapes();
        Frame->CutJob().MoveToMatOrigin(false);
    }
    // Puts the document's list back before the base fixture tears the frame down. Tests that never
    // made a backup pass through here too, which works because RestoreShapes then leaves the list
    // alone.
    void TearDown() override
    {
        Frame->CutJob().RestoreShapes();
        Ed().SetIsCutMode(false);
        EditingFrameTest::TearDown();
    }
};

TEST_F(CutJobTest, BackupCopiesOnlyShapesInsideTheInnerAreaAndRestoreGivesTheDocumentBack)
{
    ASSERT_TRUE(BoundsValid(Inner()));
    TShape* inside = AddShape(MakeRectShape(10, 10, 20, 20));
    AddShape(MakeRectShape(Inner().Max.X - 5, 10, Inner().Max.X + 5, 20)); // partly outside
    TRefList* docList = Frame->ShapeList();
    // Taken before the backup, since the undo list is swapped along with the shapes. The count
    // must return after the restore.
    const int32_t undoSteps = Doc()->UndoList()->Count();

    Frame->CutJob().BackupShapes();
    ASSERT_EQ(Frame->ShapeList()->Count(), 1);
    EXPECT_NE(JobShape(0), inside); // a clone
    EXPECT_TRUE(JobShape(0)->Selected);
    EXPECT_EQ(Frame->CutJob().SavedShapes(), docList);
    EXPECT_EQ(Ed().CurrShapeList(), Frame->ShapeList());
    EXPECT_EQ(Doc()->UndoList()->Count(), 0); // fresh undo lists while cutting

    // The restore hands back the same list object, not a copy, so the shape that was left out of
    // the job is there again as well.
    Frame->CutJob().RestoreShapes();
    EXPECT_EQ(Frame->ShapeList(), docList);
    EXPECT_EQ(Frame->CutJob().SavedShapes(), nullptr);
    EXPECT_EQ(Ed().CurrShapeList(), docList);
    EXPECT_EQ(docList->Count(), 2);
    EXPECT_EQ(Doc()->UndoList()->Count(), undoSteps);
}

// Entering cut mode copies each path once: the placement keeps the job's own paths (a dense
// design's points are many), while a group still gives way to copies of its members.
TEST_F(CutJobTest, PlacementKeepsTheJobsOwnPathsAndFlattensGroups)
{
    // Two plain paths and one group of two give three job shapes after the backup. The placement
    // turns them into 2 + 2 = 4.
    AddShape(MakeRectShape(10, 10, 20, 20));
    AddShape(MakeZigzagShape(30, 10, 40, 5, 200));
    auto group = MakeRef<TGroupShape>();
    group->AddChild(TRefPtr<TShape>(MakeRectShape(10, 40, 20, 50)));
    group->AddChild(TRefPtr<TShape>(MakeRectShape(30, 40, 40, 50)));
    group->RecalcBounds();
    TShape* const grouped = AddShape(std::move(group));
    Frame->CutJob().BackupShapes();
    ASSERT_EQ(Frame->ShapeList()->Count(), 3);
    // Held here, so that no later shape can take a dropped one's address.
    std::vector<TRefPtr<TShape>> paths;
    for (int32_t i = 0; i < Frame->ShapeList()->Count(); ++i)
        if (JobShape(i)->ClassID() == cidBezierShape)
            paths.emplace_back(JobShape(i));
    ASSERT_EQ(paths.size(), size_t(2));
    // The job must hold its own clone of the group. Flattening the document's group itself would
    // change the document.
    const TShape* jobGroup = nullptr;
    for (int32_t i = 0; i < Frame->ShapeList()->Count(); ++i)
        if (JobShape(i)->IsGroup())
            jobGroup = JobShape(i);
    ASSERT_NE(jobGroup, nullptr);
    ASSERT_NE(jobGroup, grouped);

    Frame->CutJob().MoveToMatOrigin(false);
    ASSERT_EQ(Frame->ShapeList()->Count(), 4);
    // Counts by address, so a path replaced by an equal copy does not count. Two of the four
    // shapes must be the held paths, which leaves two for the group's members.
    int kept = 0;
    for (int32_t i = 0; i < Frame->ShapeList()->Count(); ++i) {
        EXPECT_FALSE(JobShape(i)->IsGroup());
        for (const TRefPtr<TShape>& p : paths)
            kept += int(p.Get() == JobShape(i));
    }
    EXPECT_EQ(kept, 2);
}

// Five shapes are added and two may pass. Of the other three, each breaks just one condition: not
// selected, hidden itself, or on a hidden layer.
TEST_F(CutJobTest, WithSendAllOffOnlySelectedVisibleShapesOnVisibleLayersAreCopied)
{
    Ed().SetpSendAllShapesToCut(false);
    // First in the list, so the emptied layer cache (layer -1) must not answer for it.
    TShape* noLayer = AddShape(MakeRectShape(90, 10, 100, 20, 0xFF00FF00), true);
    noLayer->SetLayerID(-1);
    TShape* chosen = AddShape(MakeRectShape(10, 10, 20, 20, 0xFFFF0000), true);
    AddShape(MakeRectShape(30, 10, 40, 20, 0xFF00FF00), false); // not selected
    TShape* hidden = AddShape(MakeRectShape(50, 10, 60, 20, 0xFF0000FF), true);
    hidden->SetIsHidden(true);
    TShape* onHiddenLayer = AddShape(MakeRectShape(70, 10, 80, 20, 0xFF00FFFF), true);
    // A free ID keeps the hidden layer apart from the layers the document already has, so that
    // hiding it affects this one shape only.
    const int32_t lid = Doc()->NextFreeLayerID();
    auto layer = MakeRef<TLayer>();
    layer->LayerID = lid;
    layer->IsHidden = true;
    Doc()->LayerList()->Add(TRefObj::Borrow(layer.Get()));
    onHiddenLayer->SetLayerID(lid);

    Frame->CutJob().BackupShapes();
    ASSERT_EQ(Frame->ShapeList()->Count(), 2);
    // Clones have other addresses than their originals, so they are compared by colour.
    EXPECT_EQ(JobShape(0)->Col(), noLayer->Col());
    EXPECT_EQ(JobShape(1)->Col(), chosen->Col());
}

TEST_F(CutJobTest, SecondBackupStartsAgainFromTheDocumentsList)
{
    AddShape(MakeRectShape(10, 10, 20, 20));
    TRefList* docList = Frame->ShapeList();
    Frame->CutJob().BackupShapes();
    Frame->CutJob().BackupShapes();
    // A second backup that simply saved the current list would save the first backup's clones and
    // lose the document's list. The saved list must still be the document's, and a single restore
    // must be enough to get it back.
    EXPECT_EQ(Frame->CutJob().SavedShapes(), docList);
    EXPECT_EQ(Frame->ShapeList()->Count(), 1);
    Frame->CutJob().RestoreShapes();
    EXPECT_EQ(Frame->ShapeList(), docList);
}

TEST_F(CutJobTest, PartlyOutsideShapeIsNeitherCopiedNorSent)
{
    AddShape(MakeRectShape(10, 10, 20, 20, 0xFFFF0000));
    // Crosses the left edge, with x from -5 to 5. It has the same colour as the shape inside, so a
    // different active colour cannot be the reason why it is missing from the paths.
    AddShape(MakeRectShape(-5, 30, 5, 40, 0xFFFF0000));
    EnterCutMode();
    auto paths = Frame->CutJob().BuildGPPathListCutLayer(false);
    ASSERT_NE(paths, nullptr);
    EXPECT_EQ(paths->size(), 1u);
}

TEST_F(CutJobTest, ColoursAreSentToTheOriginTogetherOrWhereTheyAre)
{
    struct Case {
        TSendToOriginMethod Method;
        const char* Name;
    };
    for (const Case& c :
         {Case{sendToOrigin, "origin"}, Case{sendTogether, "together"}, Case{sendAbsolutePos, "absolute"}}) {
        SCOPED_TRACE(c.Name);
        // Each method starts from an empty document. The restore has to come first, or FreeRefs
        // would empty the job list of the previous round and leave the document's shapes in place.
        Frame->CutJob().RestoreShapes();
        Frame->ShapeList()->FreeRefs();
        Ed().SetpSendToOriginMethod(c.Method);
        AddShape(MakeRectShape(100, 50, 120, 60, 0xFF0000FF));
        AddShape(MakeRectShape(40, 80, 50, 100, 0xFF00FF00));
        AddShape(MakeRectShape(60, 20, 90, 30, 0xFFFF0000));
        EnterCutMode();
        const TBounds2D inner = Inner();
        ASSERT_EQ(Frame->ShapeList()->Count(), 3);
        TBounds2D all = InvalidBounds;
        for (int32_t i = 0; i < 3; ++i)
            all = BoundsUnion(all, JobShape(i)->JobBounds());
        // The list is sorted by colour: blue, green, red.
        const TBounds2D blue = JobShape(0)->JobBounds(), green = JobShape(1)->JobBounds(),
                        red = JobShape(2)->JobBounds();
        switch (c.Method) {
        case sendToOrigin:
            // Each colour is placed on its own, 5 mm from the left edge and 5 mm from the bottom
            // one. Y grows downwards here, so the bottom is Max.Y. The colours may lie over each
            // other.
            for (const TBounds2D& b : {blue, green, red}) {
                EXPECT_NEAR(b.Min.X, 5, CutJobTol);
                EXPECT_NEAR(b.Max.Y, inner.Max.Y - 5, CutJobTol);
            }
            break;
        case sendTogether:
            // The three colours move as one block, so only their common bounds touch the 5 mm
            // margins. The distances stay as drawn: 100 - 40 = 60 from green to blue in x, and 20
            // - 80 = -60 from green to red in y.
            EXPECT_NEAR(all.Min.X, 5, CutJobTol);
            EXPECT_NEAR(all.Max.Y, inner.Max.Y - 5, CutJobTol);
            EXPECT_NEAR(blue.Min.X - green.Min.X, 60, CutJobTol);
            EXPECT_NEAR(red.Min.Y - green.Min.Y, -60, CutJobTol);
            break;
        case sendAbsolutePos:
            EXPECT_NEAR(blue.Min.X, 100, CutJobTol);
            EXPECT_NEAR(green.Min.Y, 80, CutJobTol);
            EXPECT_NEAR(red.Min.X, 60, CutJobTol);
            break;
        }
    }
}

TEST_F(CutJobTest, JobToolIdsFollowTheToolTableAndPathsAreFlipped)
{
    // Each tool number is paired with the ID below it. 42 lies outside the table and gets 2, the
    // same as tool 0.
    const int32_t tools[] = {0, 1, 2, 3, 4, 5, 6, 42};
    const int32_t ids[] = {2, 1, 2, 1, 2, 3, 3, 2};
    for (size_t i = 0; i < std::size(tools); ++i)
        EXPECT_EQ(TCutJob::JobToolID(tools[i]), ids[i]) << tools[i];

    // Keeps the shapes where they were drawn, so the expected coordinates follow directly from the
    // rectangles below.
    Ed().SetpSendToOriginMethod(sendAbsolutePos);
    auto fold = MakeRectShape(10, 10, 20, 30);
    fold->SetToolNo(3);
    AddShape(std::move(fold));
    auto perf = MakeRectShape(30, 10, 40, 20);
    perf->SetToolNo(6);
    AddShape(std::move(perf));
    EnterCutMode();
    auto paths = Frame->CutJob().BuildGPPathListCutLayer(false);
    ASSERT_NE(paths, nullptr);
    ASSERT_EQ(paths->size(), 2u);
    EXPECT_EQ((*paths)[0]->FToolID, 1);
    EXPECT_EQ((*paths)[1]->FToolID, 3);
    const float h = GetCurrPaperSize().PageHeightMM;
    // Paths have y running up from the bottom of the page, so y becomes h - y. The first
    // rectangle's 10 to 30 turns into h - 30 to h - 10, with the two edges changing places.
    const TBounds2D b = PathBounds(*(*paths)[0]);
    EXPECT_NEAR(b.Min.Y, h - 30, CutJobTol);
    EXPECT_NEAR(b.Max.Y, h - 10, CutJobTol);
}

TEST_F(CutJobTest, WeedBoxIsABladePathAroundTheActiveColour)
{
    Ed().SetpSendToOriginMethod(sendAbsolutePos);
    Ed().SetAutoweedBox(true);
    AddShape(MakeRectShape(10, 10, 20, 20));
    EnterCutMode();
    auto paths = Frame->CutJob().BuildGPPathListCutLayer(false);
    ASSERT_NE(paths, nullptr);
    ASSERT_EQ(paths->size(), 2u);
    // The box comes after the colour's own paths, so it is the last entry. Its margin is 5 mm: x
    // runs from 10 - 5 = 5 to 20 + 5 = 25, and the lower edge at y = 25 flips to h - 25.
    EXPECT_EQ(paths->back()->FToolID, 2);
    const float h = GetCurrPaperSize().PageHeightMM;
    const TBounds2D b = PathBounds(*paths->back());
    EXPECT_NEAR(b.Min.X, 5, CutJobTol);
    EXPECT_NEAR(b.Max.X, 25, CutJobTol);
    EXPECT_NEAR(b.Min.Y, h - 25, CutJobTol);
}

// The test pattern needs neither shapes nor cut mode, and no backup is made for it. Its tool ID of
// 0 is none of the IDs that JobToolID gives in the table test.
TEST_F(CutJobTest, ForceTestIsOnePath15mmWideStandingOnZero)
{
    auto paths = Frame->CutJob().BuildGPPathListForceTest();
    ASSERT_NE(paths, nullptr);
    ASSERT_EQ(paths->size(), 1u);
    const TBounds2D b = PathBounds(*paths->front());
    EXPECT_NEAR(BoundsWidth(b), 15, CutJobTol);
    EXPECT_NEAR(b.Min.Y, 0, CutJobTol);
    EXPECT_NEAR(b.Min.X, 0, CutJobTol);
    EXPECT_EQ(paths->front()->FToolID, 0);
}

TEST_F(CutJobTest, SingleCutRecoloursEveryCloneAndMakesOneAllColoursCell)
{
    // Has to be set before EnterCutMode, because the clones are recoloured and the cells made
    // there. With one colour left there is one cell, and it is the active one from the start.
    Ed().SetpSendAllSingleCut(true);
    AddShape(MakeRectShape(10, 10, 20, 20, 0xFFFF0000));
    AddShape(MakeRectShape(30, 10, 40, 20, 0xFF00FF00));
    EnterCutMode();
    for (int32_t i = 0; i < Frame->ShapeList()->Count(); ++i)
        EXPECT_EQ(JobShape(i)->Col(), 0xFF404040u);
    ASSERT_EQ(Frame->CutJob().Cells().size(), 1u);
    EXPECT_EQ(Frame->CutJob().Cells()[0].LayerText, TransStr(QStringLiteral("(__All Colors__)")));
    EXPECT_EQ(Frame->CutJob().GetCurrCutCellDesc(), Frame->CutJob().Cells()[0].LayerText);
}

TEST_F(CutJobTest, CellsFollowTheColoursAndTheActiveCellSelectsItsShapes)
{
    AddShape(MakeRectShape(10, 10, 20, 20, 0xFFFF0000));
    // One step below pure red: a colour of its own and therefore a cell of its own. It sorts
    // before 0xFFFF0000, so it takes cell 1 and the plain name, while pure red in cell 2 gets the
    // suffix.
    AddShape(MakeRectShape(30, 10, 40, 20, 0xFFFE0000)); // the same name: gets the suffix 2
    AddShape(MakeRectShape(50, 10, 60, 20, 0xFF0000FF));
    EnterCutMode();
    const auto& cells = Frame->CutJob().Cells();
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0].Col, 0xFF0000FFu);
    EXPECT_EQ(cells[2].LayerText, cells[1].LayerText + QStringLiteral("2"));
    for (size_t i = 0; i < cells.size(); ++i) {
        // Cells are stacked 176 apart from a first top of 15, giving 15, 191 and 367. The panel
        // height of 3 * 176 = 528 follows from the same step.
        EXPECT_FLOAT_EQ(cells[i].CellBounds.Top, 15 + 176 * float(i));
        EXPECT_FLOAT_EQ(cells[i].PicBounds.Left, 9.5f);
        EXPECT_TRUE(cells[i].IsVinylLayer);
    }
    EXPECT_EQ(Frame->CutJob().ActiveCellIndex(), 0);
    EXPECT_EQ(Ed().ActiveCol(), 0xFF0000FFu);
    EXPECT_EQ(Frame->CutJob().ThumbsPanel()->height(), 3 * 176);

    Frame->CutJob().SetActiveCell(2);
    EXPECT_EQ(Ed().ActiveCol(), 0xFFFF0000u);
    // Activating a cell sets the selection anew: shapes of its colour become selected and the
    // others lose their selection.
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(JobShape(i)->Selected, JobShape(i)->Col() == 0xFFFF0000u);
    Frame->CutJob().SetHasCutCurrCol();
    EXPECT_TRUE(Frame->CutJob().Cells()[2].HasCut);
    EXPECT_FALSE(Frame->CutJob().Cells()[0].HasCut);

    // The index is accepted without falling back to another cell. The description is then empty
    // and the path list is null, so callers must be ready for a null list.
    Frame->CutJob().SetActiveCell(7); // outside the list: no active cell
    EXPECT_EQ(Frame->CutJob().GetCurrCutCellDesc(), QString());
    EXPECT_EQ(Frame->CutJob().BuildGPPathListCutLayer(false), nullptr);
}

TEST_F(CutJobTest, MirrorOfAColourThatSticksOutUsesTheClampedBounds)
{
    AddShape(MakeRectShape(10, 10, 20, 20, 0xFFFF0000));
    Ed().SetIsCutMode(true);
    Frame->CutJob().BackupShapes();
    Frame->CutJob().MoveToMatOrigin(false);
    // Push the colour partly out of the inner area after placement.
    const TBounds2D inner = Inner();
    // The shift has to follow the placement, because BackupShapes would not have copied a shape
    // that already stuck out.
    TPosVector shift = IdentityPosVector;
    shift.OriginPt = {-10, 0};
    JobShape(0)->Transform(shift); // now x from -5 to 5
    ASSERT_NEAR(JobShape(0)->JobBounds().Min.X, -5, CutJobTol);
    // Mirroring about the unclamped bounds would give x' = -5 + 5 - x, which maps -5..5 onto
    // itself and leaves the shape sticking out.
    Frame->CutJob().MirrorAllShapes();
    // Clamped bounds run from 0 to 5: x' = 5 - x, so -5..5 becomes 0..10.
    EXPECT_NEAR(JobShape(0)->JobBounds().Min.X, 0, CutJobTol);
    EXPECT_NEAR(JobShape(0)->JobBounds().Max.X, 10, CutJobTol);
    EXPECT_GE(inner.Max.X, 10);
}

TEST_F(CutJobTest, PageMarksGroupIsRemovedEvenAboveAGroupWithChildren)
{
    auto g = MakeRef<TGroupShape>();
    g->AddChild(MakeRectShape(10, 10, 20, 20, 0xFFFF0000));
    g->AddChild(MakeRectShape(30, 10, 40, 20, 0xFFFF0000));
    g->RecalcBounds();
    AddShape(TRefPtr<TShape>(std::move(g)));
    auto marks = MakeRef<TGroupShape>();
    marks->SetGroupType(GroupTypePageMarks);
    // Black is used by no other shape here. If the marks were flattened like an ordinary group
    // instead of removed, their rectangle would show up in the job as a black path, which the
    // colour check below catches.
    marks->AddChild(MakeRectShape(50, 50, 60, 60, 0xFF000000));
    marks->RecalcBounds();
    AddShape(TRefPtr<TShape>(std::move(marks)));
    EnterCutMode();
    for (int32_t i = 0; i < Frame->ShapeList()->Count(); ++i) {
        EXPECT_FALSE(JobShape(i)->IsPageMarksGroup());
        EXPECT_NE(JobShape(i)->Col(), 0xFF000000u);
    }
    EXPECT_EQ(Frame->ShapeList()->Count(), 2); // the group's children, flattened
}

TEST_F(CutJobTest, RegistrationMarkJobHasAPrintAndAContourCell)
{
    UserPaperSize().Enabled = true;
    auto s = MakeRectShape(30, 30, 60, 60);
    s->SetToolNo(4);
    AddShape(std::move(s));
    QStringList printMode;
    // The handler writes to the local printMode, so it must be unsubscribed before the test can
    // return. That is why Unsubscribe stands ahead of the first ASSERT, which would leave the
    // function on failure.
    TMessageBus::Global().Subscribe(this, MSG_PRINTMODE, [&](const QString& t) { printMode << t; });
    Ed().SetIsCutMode(true);
    Frame->CutJob().BackupShapes();
    Frame->CutJob().MoveToMatOrigin(true);
    TMessageBus::Global().Unsubscribe(this);
    ASSERT_TRUE(Frame->IsArmsJob());
    const auto& cells = Frame->CutJob().Cells();
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0].LayerText, QStringLiteral("Print Artwork"));
    EXPECT_TRUE(cells[0].IsPrintLayer);
    // The page size is shown in inches: 210 / 25.4 and 297 / 25.4 give "8.27 x 11.69 in".
    EXPECT_EQ(cells[0].SizeText, QString::asprintf("%.2f x %.2f in", 210 / 25.4, 297 / 25.4));
    EXPECT_EQ(cells[1].LayerText, QStringLiteral("Cutting Contours"));
    EXPECT_TRUE(cells[1].IsContourLayer);
    ASSERT_FALSE(printMode.isEmpty());
    EXPECT_EQ(printMode.first(), QStringLiteral("1"));
    EXPECT_TRUE(JobShape(0)->Selected);

    // Both are filled in by the call, with the width and height of the job's first shape.
    float w = 0, h = 0;
    auto paths = Frame->CutJob().BuildGPPathListsArms(w, h);
    ASSERT_NE(paths, nullptr);
    EXPECT_FALSE(paths->empty());
    EXPECT_NEAR(w, BoundsWidth(JobShape(0)->JobBounds()), CutJobTol);
    EXPECT_NEAR(h, BoundsHeight(JobShape(0)->JobBounds()), CutJobTol);

    Frame->CutJob().SetActiveCell(1); // the contour cell checks "Cut contours"
    EXPECT_TRUE(Frame->CutJob().CutModeCheck()->isChecked());
    EXPECT_TRUE(Frame->CutJob().DrawCutStage);
}

// TearDown and the loop over the placement methods both call RestoreShapes without knowing whether
// a backup exists, so this case must leave the list and its shapes untouched.
TEST_F(CutJobTest, RestoreWithoutBackupOnlyDropsTheCells)
{
    AddShape(MakeRectShape(10, 10, 20, 20));
    TRefList* list = Frame->ShapeList();
    Frame->CutJob().RestoreShapes();
    EXPECT_EQ(Frame->ShapeList(), list);
    EXPECT_TRUE(Frame->CutJob().Cells().empty());
    EXPECT_EQ(list->Count(), 1);
}

TEST_F(CutJobTest, JobPathsReachTheCutMakerInCutterUnitsWithTheToolsSettings)
{
    Ed().SetpSendToOriginMethod(sendAbsolutePos);
    auto fold = MakeRectShape(10, 10, 20, 20);
    fold->SetToolNo(3); // fold + print: the fold force
    AddShape(std::move(fold));
    EnterCutMode();
    auto paths = Frame->CutJob().BuildGPPathListCutLayer(false);
    ASSERT_NE(paths, nullptr);
    // The cut maker takes plain pointers. The paths still belong to `paths`, which has to stay
    // alive while the geometry is built.
    std::vector<const TGPGraphicsPath*> list;
    for (const auto& p : *paths)
        list.push_back(p.get());
    TKestoCutMaker m;
    // The two pairs of force and speed differ in both values, so the text shows which pair was
    // used. Tool 3 has job tool ID 1 and must take 33 and 2, not 80 and 5.
    m.SetForce(80);
    m.SetSpeed(5);
    m.SetForce1(33);
    m.SetSpeed1(2);
    // Without blade offset and overcut the corners are written at their plain coordinates, which
    // the search below relies on.
    m.SetBladeOffsetMM(0);
    m.SetOverCut(0);
    m.SetCuttingOrder(0);
    m.SetAdvance(false);
    TCutfileGeoRef g = m.BuildSimpleCutFileGeo(&list);
    const QByteArray text = m.BuildPltFile(g.Get());
    // The contour is cut with the fold settings.
    const qsizetype fold1 = text.indexOf("FS33;VS2;");
    ASSERT_GE(fold1, 0) << text.constData();
    // Corners in 1/40 mm, the mat's length first, with y up from the bottom of the mat:
    // (10, H - 20) and (20, H - 10).
    const float h = GetCurrPaperSize().PageHeightMM;
    // The position along the mat comes first, then x: 10 mm is 400 and 20 mm is 800. On a page 297
    // mm high, for example, the two corners would be 11080,400 and 11480,800.
    const QByteArray lowLeft = QByteArray::number(qRound((h - 20) * 40)) + ',' + QByteArray::number(400);
    const QByteArray upRight = QByteArray::number(qRound((h - 10) * 40)) + ',' + QByteArray::number(800);
    // The search starts at the fold settings, so a matching corner written before them does not
    // count. A missing corner gives -1 and fails the comparison too.
    EXPECT_GT(text.indexOf("D" + lowLeft, fold1), fold1) << text.constData();
    EXPECT_GT(text.indexOf("D" + upRight, fold1), fold1) << text.constData();
}
