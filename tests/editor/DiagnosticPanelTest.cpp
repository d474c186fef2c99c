// The developer panel and the shape-list reset: hidden in normal use, buttons that start whatever
// the frame has installed at the moment, test shapes, text dumps, and files written only into the
// user-only developer folder with their failures reported.
#include "EditingFrameFixtures.h"
#include "editor/DeveloperPanel.h"
#include "document/BezierShape.h"
#include "document/GroupShape.h"
#include "document/LogoShape.h"
#include "document/WarpedShape.h"
#include "render/canvas/SharedBitmapClass.h"
#include "document/ShapeDoc.h"
#include "editor/dialogs/JobNotesDlg.h"
#include "editor/dialogs/StepRepDlg.h"
#include "editor/nodes/NodeEditing.h"
#include "foundation/hub/MessageBus.h"
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

namespace {

// Handlers are installed by numeric id, so tests name an action by its string and convert it here.
// QString::fromLatin1 limits the names to Latin-1 text.
int32_t DiagnosticPanelId(const char* name) { return PropNameToID(QString::fromLatin1(name)); }

// An action handler that counts its calls.
struct TProbe {
    // Tests bind a TActionProc to a local probe's address and then read this count from the same
    // object. A value of 1 therefore means the command ran exactly once, not just that it ran.
    int32_t Hits = 0;
    void Hit(QObject*) { ++Hits; }
};

// The fixture points XDG_DATA_HOME at a test path, so that dumps and exports written by the panel
// land there instead of in the user's real data folder. The helpers look up buttons by object name
// and read shapes straight from the frame's list.
class DiagnosticPanelTest : public EditingFrameTest {
protected:
    void SetUp() override
    {
        EditingFrameTest::SetUp();
        FOldXdg = qgetenv("XDG_DATA_HOME");
        // qgetenv gives an empty array both for an unset variable and for one set to nothing. This
        // flag keeps the two apart, so that TearDown can unset the variable instead of leaving it
        // defined but empty.
        FHadXdg = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", Path(QStringLiteral("xdg")).toUtf8());
    }
    void TearDown() override
    {
        // The value restored is the one saved in SetUp, so a test may point the variable somewhere
        // else in its body without cleaning up. The environment belongs to the whole process, and
        // a changed value would carry over into later tests.
        if (FHadXdg)
            qputenv("XDG_DATA_HOME", FOldXdg);
        else
            qunsetenv("XDG_DATA_HOME");
        EditingFrameTest::TearDown();
    }
    // findChild searches the panel's whole widget tree and returns null when no button has that
    // name. The tool button test uses null to prove absence; callers that click the result
    // directly depend on the name existing.
    QPushButton* Button(const char* name) const
    {
        return Frame->DeveloperPanel().DebugPanel()->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    // Indices follow the order of the shape list, and a command may shift them. Tests that add or
    // remove shapes therefore check Count() first and fetch each shape again afterwards.
    TShape* At(int32_t i) const { return ShapeAt(*Frame->ShapeList(), i); }
    int32_t Count() const { return Frame->ShapeList()->Count(); }

private:
    QByteArray FOldXdg;
    bool FHadXdg = false;
};

} // namespace

TEST_F(DiagnosticPanelTest, ThePanelAndTheCanvasControlsStayHiddenInNormalUse)
{
    ASSERT_NE(Frame->DeveloperPanel().DebugPanel(), nullptr);
    EXPECT_FALSE(Frame->DeveloperPanel().DebugPanel()->isVisible());
    // window() returns the top-level ancestor, so a different result shows that the panel sits in
    // a window of its own and is not embedded in the main one.
    EXPECT_NE(Frame->DeveloperPanel().DebugPanel()->window(), Window.get());
    // The log is shown on purpose first, so that SetDebugvis(false) has a state to undo.
    Frame->DeveloperPanel().DiagnosticLog()->show();
    Frame->DeveloperPanel().SetDebugvis(false);
    // children() returns plain QObjects, which may include layouts or other helpers that have no
    // visibility. The cast filters those out, and just the direct children of the canvas are
    // checked.
    for (QObject* o : Frame->Canvas()->children()) {
        if (auto* w = qobject_cast<QWidget*>(o)) {
            EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
        }
    }
    Frame->DeveloperPanel().ShowDebugPanel();
    EXPECT_FALSE(Frame->DeveloperPanel().DebugPanel()->isHidden());
    // Button39 closes the panel. The check uses isHidden(), which reports the widget's own hidden
    // state, whereas isVisible() would also depend on its ancestors being shown.
    Button("Button39")->click();
    EXPECT_TRUE(Frame->DeveloperPanel().DebugPanel()->isHidden());
}

TEST_F(DiagnosticPanelTest, ButtonsStartWhatTheFrameHasInstalledAtTheTime)
{
    // An action id: disabled without a handler, started once one is installed.
    Frame->CommandTables().SetActionHandler(DiagnosticPanelId("AID_ConeWarp"), TActionProc());
    Frame->DeveloperPanel().RefreshDebugPanel();
    EXPECT_FALSE(Button("Button60")->isEnabled());
    // The return value tells whether a command was started: false here, because the action has no
    // handler.
    EXPECT_FALSE(Frame->DeveloperPanel().RunDebugButton(QStringLiteral("Button60")));
    TProbe probe;
    Frame->CommandTables().SetActionHandler(DiagnosticPanelId("AID_ConeWarp"), TActionProc(&probe, &TProbe::Hit));
    TActionDatalist actions;
    Frame->Publish_Actions(&actions, false); // publishing refreshes the panel
    EXPECT_TRUE(Button("Button60")->isEnabled());
    // click() does nothing on a disabled button, so the single hit proves both that the button was
    // enabled and that it reached the newly installed handler.
    Button("Button60")->click();
    EXPECT_EQ(probe.Hits, 1);

    // A tool number, the same way.
    Frame->CommandTables().SetToolHandler(4, nullptr);
    Frame->DeveloperPanel().RefreshDebugPanel();
    EXPECT_FALSE(Button("ButtonTool4")->isEnabled());
    int32_t ran = 0;
    Frame->CommandTables().SetToolHandler(4, [&] { ++ran; });
    // No refresh happens between installing the handler and this call. The button was last seen
    // disabled, so the run has to look up the current handler instead of trusting the displayed
    // state, and the button must end up enabled.
    EXPECT_TRUE(Frame->DeveloperPanel().RunDebugButton(QStringLiteral("ButtonTool4")));
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(Button("ButtonTool4")->isEnabled());
}

// The loop tries 1 to 34 and builds each object name from its number. The temporary byte array
// behind constData() lives until the end of the full expression, long enough for the lookup.
TEST_F(DiagnosticPanelTest, ItHasAToolButtonForEveryNumberUpToTheHighestTheRoomsDeclare)
{
    // Numbers without a tool (4, 30) have their button too; none past the highest.
    for (int32_t no = 1; no <= 34; ++no)
        EXPECT_NE(Button(QStringLiteral("ButtonTool%1").arg(no).toLatin1().constData()), nullptr) << no;
    // The numbers just outside the range, 35 and 0, catch an off-by-one at either end of the
    // button row.
    EXPECT_EQ(Button("ButtonTool35"), nullptr);
    EXPECT_EQ(Button("ButtonTool0"), nullptr);
}

TEST_F(DiagnosticPanelTest, TheWarpButtonFollowsTheChosenPreset)
{
    TProbe tube;
    Frame->CommandTables().SetActionHandler(DiagnosticPanelId("AID_WarpTube"), TActionProc(&tube, &TProbe::Hit));
    auto* combo = Frame->DeveloperPanel().DebugPanel()->findChild<QComboBox*>(QStringLiteral("ComboBoxWarp"));
    ASSERT_NE(combo, nullptr);
    // The combo starts on entry 2, while the probe is bound to the action behind entry 3. The hit
    // therefore requires Button57 to read the combo when it runs; a preset remembered from
    // construction would leave the count at 0.
    EXPECT_EQ(combo->currentIndex(), 2);
    combo->setCurrentIndex(3);
    ASSERT_TRUE(Frame->DeveloperPanel().RunDebugButton(QStringLiteral("Button57")));
    EXPECT_EQ(tube.Hits, 1);
}

TEST_F(DiagnosticPanelTest, StepRepeatAndJobInfoOpenTheirDialogs)
{
    AddShape(MakeRectShape(0, 0, 10, 10), true);
    bool sawStep = false, sawNotes = false;
    // Each pushed handler answers one dialog, and they are matched by order, so the pushes and the
    // clicks below must stay in step. The pointer form of dynamic_cast yields null for a wrong
    // dialog, which is recorded as false instead of throwing.
    Dialogs->PushFormHandler([&](QDialog& d) {
        sawStep = dynamic_cast<TStepRepDlg*>(&d) != nullptr;
        return mrCancel;
    });
    Dialogs->PushFormHandler([&](QDialog& d) {
        sawNotes = dynamic_cast<TJobNotesDlg*>(&d) != nullptr;
        return mrCancel;
    });
    Button("Button54")->click();
    Button("Button8")->click();
    EXPECT_TRUE(sawStep);
    EXPECT_TRUE(sawNotes);
    // Both dialogs were answered with Cancel, so the job must still hold just the one rectangle.
    EXPECT_EQ(Count(), 1);
}

TEST_F(DiagnosticPanelTest, TheResetBuildsTheTestShapesOnlyWhenAsked)
{
    AddShape(MakeRectShape(0, 0, 10, 10), true);
    // The page is switched on first so that the reset has something to turn off; otherwise the
    // check below could pass without the reset touching it.
    UserPaperSize().Enabled = true;
    Frame->DeveloperPanel().dBuildShapesClick();
    EXPECT_EQ(Count(), 0);
    EXPECT_FALSE(UserPaperSize().Enabled);

    Frame->SetDontCreateTestShapes(false);
    Frame->DeveloperPanel().dBuildShapesClick();
    // The flag goes back before the first ASSERT, because a failed ASSERT leaves the test body at
    // once and would skip a later restore.
    Frame->SetDontCreateTestShapes(true);
    ASSERT_EQ(Count(), 6);
    EXPECT_TRUE(At(0)->Selected);
    EXPECT_EQ(Frame->SelCount(), 1);
    EXPECT_EQ(At(0)->Col(), 0xFFFF0000u);
    // The turned ellipse is 80 x 40 around (160, 120); turned by 15 degrees its bounds grow.
    const TBounds2D e = At(0)->JobBounds();
    EXPECT_NEAR((e.Min.X + e.Max.X) / 2, 160, 0.5);
    // With half axes 40 and 20, the exact width after the turn is 2 * sqrt((40 cos 15)^2 + (20 sin
    // 15)^2), about 78, slightly under the unturned 80. Bounds taken from the corners of the
    // turned box would be about 87.6 wide and break the upper limit.
    EXPECT_GT(BoundsWidth(e), 70);
    EXPECT_LT(BoundsWidth(e), 80);
    EXPECT_FLOAT_EQ(At(1)->JobBounds().Min.X, 160);
    EXPECT_FLOAT_EQ(At(2)->JobBounds().Max.Y, 288);
}

TEST_F(DiagnosticPanelTest, TheShapeTreeMarksEmptyGroups)
{
    AddShape(MakeRectShape(0, 0, 10, 10));
    AddShape(TRefPtr<TShape>(MakeRef<TGroupShape>()));
    // Button17 writes the shape tree into the log, one line per shape here. The group has no
    // children, which is what earns its line the "!Gr " mark in front; the rectangle's line is its
    // bare class name.
    ASSERT_TRUE(Frame->DeveloperPanel().RunDebugButton(QStringLiteral("Button17")));
    const QStringList lines = Frame->DeveloperPanel().DiagnosticLog()->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("TBezierShape"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("!Gr "))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("TGroupShape")));
}

TEST_F(DiagnosticPanelTest, BoundsRecordsDumpOneLinePerField)
{
    const QString text = TDeveloperPanel::RecordToText(MakeBoundsXY(1, 2, 3.5f, 4));
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // Two fields give three pieces, because each line, including the last, ends in CRLF and the
    // split leaves an empty string behind it.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Min = "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Max = "))) << lines[1].toStdString();
    // 3.5 has an exact binary form, so its text cannot pick up rounding digits.
    EXPECT_TRUE(lines[1].contains(QStringLiteral("3.5")));
    EXPECT_EQ(lines[2], QString());
    EXPECT_EQ(TDeveloperPanel::RecordFieldNames(), (QStringList{QStringLiteral("Min"), QStringLiteral("Max")}));
}

TEST_F(DiagnosticPanelTest, DumpsGoIntoAUserOnlyDeveloperFolder)
{
    AddShape(MakeRectShape(0, 0, 10, 5), true);
    ASSERT_TRUE(Frame->DeveloperPanel().RunDebugButton(QStringLiteral("Button33")));
    EXPECT_TRUE(Dialogs->Messages.empty());
    const QString dir = TDeveloperPanel::DeveloperFolder();
    // This confirms that the redirected variable took effect before any permissions or files in
    // the folder are looked at.
    ASSERT_TRUE(dir.startsWith(Path(QStringLiteral("xdg")))) << dir.toStdString();
    // Masking with the group and other read and write bits must leave nothing. Execute bits are
    // not part of this check.
    EXPECT_EQ(QFileInfo(dir).permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    QFile f(dir + QStringLiteral("/test.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // SkipEmptyParts drops the empty piece after a final CRLF, so the count covers lines with
    // content. Each line is a tab-separated record, and the first must have four columns.
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0].split(QLatin1Char('\t')).size(), 4);
}

TEST_F(DiagnosticPanelTest, AFolderThatCannotBeMadeIsReportedNotRaised)
{
    // An ordinary file is put where the data folder should be. No directory can be created beneath
    // a file, so the failure does not depend on permissions and also happens for a privileged
    // user.
    QFile blocker(Path(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("XDG_DATA_HOME", Path(QStringLiteral("blocker")).toUtf8()); // a file, not a folder
    AddShape(MakeRectShape(0, 0, 10, 5), true);
    EXPECT_TRUE(TDeveloperPanel::DeveloperFolder().isEmpty());
    // The run still returns true: the command was started, and its failure travels separately as a
    // single error message. DeveloperFolder() signals the same failure with an empty string.
    ASSERT_TRUE(Frame->DeveloperPanel().RunDebugButton(QStringLiteral("Button33")));
    ASSERT_EQ(Dialogs->Messages.size(), 1u);
    EXPECT_EQ(Dialogs->Messages[0].DlgType, mtError);
}

TEST_F(DiagnosticPanelTest, LogosOrTheOtherShapesGoInOneStep)
{
    AddShape(MakeRectShape(0, 0, 10, 10));
    AddShape(MakeRectShape(20, 0, 30, 10));
    // Taken before the first call, so that it serves both checks: a deletion that finds nothing
    // must leave the undo count alone, and removing both rectangles must add one step, not one per
    // shape.
    const int32_t steps = Doc()->UndoList()->Count();
    Frame->DeveloperPanel().DeleteArmsLogos(); // no logos: nothing changes, no step
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(Doc()->UndoList()->Count(), steps);
    Frame->DeveloperPanel().DeleteNonLogos();
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(Doc()->UndoList()->Count(), steps + 1);
}

TEST_F(DiagnosticPanelTest, GroupedCurvesComeOutAsSelectedClonesInDepthOrder)
{
    auto g = MakeRef<TGroupShape>();
    g->AddChild(TRefPtr<TShape>(MakeRectShape(0, 0, 10, 10)));
    g->AddChild(TRefPtr<TShape>(MakeRectShape(20, 0, 30, 10)));
    // Called once both children are in, so that the group's bounds take in the pair, from 0 to 30
    // in X.
    g->RecalcBounds();
    AddShape(TRefPtr<TShape>(g), true);
    AddShape(MakeRectShape(50, 0, 60, 10), false);
    const int32_t steps = Doc()->UndoList()->Count();
    ASSERT_TRUE(Frame->DeveloperPanel().RunDebugButton(QStringLiteral("Button35")));
    // Three shapes are the untouched rectangle plus one clone for each of the two grouped curves;
    // the group itself is gone. The rectangle moves from index 1 to 0, and the clones follow it in
    // their order within the group, left edges at 0 and 20.
    ASSERT_EQ(Count(), 3);
    EXPECT_FALSE(At(0)->Selected); // the unselected shape stays first
    EXPECT_FLOAT_EQ(At(1)->JobBounds().Min.X, 0);
    EXPECT_FLOAT_EQ(At(2)->JobBounds().Min.X, 20);
    EXPECT_TRUE(At(1)->Selected && At(2)->Selected);
    EXPECT_EQ(Doc()->UndoList()->Count(), steps + 1);
}

TEST_F(DiagnosticPanelTest, SliceCutsWhatTheDiagonalCrossesAndLeavesTheRest)
{
    AddShape(MakeRectShape(50, 0, 150, 100), false);
    AddShape(MakeRectShape(200, 0, 250, 20), false); // below the diagonal, missed
    ASSERT_TRUE(Frame->DeveloperPanel().RunDebugButton(QStringLiteral("Button63")));
    // The square becomes two pieces and the missed rectangle stays whole, which makes three. The
    // pieces take the square's place in the list, so the rectangle moves from index 1 to 2.
    ASSERT_EQ(Count(), 3);
    EXPECT_FLOAT_EQ(At(2)->JobBounds().Min.X, 200);
    // The two pieces together cover the square.
    const TBounds2D u = BoundsUnion(At(0)->JobBounds(), At(1)->JobBounds());
    EXPECT_NEAR(u.Min.X, 50, 0.01);
    EXPECT_NEAR(u.Max.X, 150, 0.01);
}

TEST_F(DiagnosticPanelTest, CanvasControlsDriveTheViewModesAndAlignment)
{
    // Scale and offsets start away from their defaults so that the reset by Button1 shows. The
    // later view checks carry on from that reset state, so the order of these runs matters.
    Frame->View().SetViewTransform(3, 10, 10);
    ASSERT_TRUE(Frame->DeveloperPanel().RunDebugButton(QStringLiteral("Button1")));
    EXPECT_FLOAT_EQ(Frame->View().ViewScale(), 1);
    EXPECT_FLOAT_EQ(Frame->View().ViewX(), 0);
    ASSERT_TRUE(Frame->DeveloperPanel().RunDebugButton(QStringLiteral("Button2")));
    EXPECT_FLOAT_EQ(Frame->View().ViewScale(), 1.1f);
    ASSERT_TRUE(Frame->DeveloperPanel().RunDebugButton(QStringLiteral("Button14")));
    EXPECT_FLOAT_EQ(Frame->View().ViewX(), -16);
    ASSERT_TRUE(Frame->DeveloperPanel().RunDebugButton(QStringLiteral("Button12")));
    EXPECT_EQ(Frame->EditMode(), TEditMode::Zoom);
    // Leaves zoom mode again, so the alignment below runs in object mode.
    ASSERT_TRUE(Frame->DeveloperPanel().RunDebugButton(QStringLiteral("Button11")));
    EXPECT_EQ(Frame->EditMode(), TEditMode::Object);

    AddShape(MakeRectShape(0, 0, 10, 10), true);
    AddShape(MakeRectShape(20, 5, 30, 15), true);
    Frame->DeveloperPanel().DebugPanel()->findChild<QSpinBox*>(QStringLiteral("SpinBox1"))->setValue(2); // align right
    ASSERT_TRUE(Frame->DeveloperPanel().RunDebugButton(QStringLiteral("Button25")));
    // The right edges start at 10 and 30. Aligning right uses the outermost edge of the selection,
    // so the first rectangle moves by 20 and the second stays where it is.
    EXPECT_FLOAT_EQ(At(0)->JobBounds().Max.X, 30);
    EXPECT_FLOAT_EQ(At(1)->JobBounds().Max.X, 30);
}

TEST_F(DiagnosticPanelTest, TheMetafileTestWritesPdfAndSvgAndCopiesItsPicture)
{
    Frame->View().SetViewTransform(1, 0, 0);
    AddShape(MakeRectShape(10, 10, 60, 40, 0xFF0000FF), false);
    // The caller owns the returned image, and null means that no picture was made. The rectangle
    // is left unselected, so the test covers the shapes of the job and not a selection.
    const std::unique_ptr<QImage> bm = Frame->DeveloperPanel().RunMetafileTest();
    ASSERT_NE(bm, nullptr);
    EXPECT_TRUE(Dialogs->Messages.empty());
    // The metafile starts at the shapes' corner: the page is the rectangle's size, filled blue.
    EXPECT_EQ(bm->pixelColor(25, 15), QColor(0, 0, 255));
    // The rectangle measures 50 by 30, so the pixel at (25, 15) checked above is its centre. The
    // last pixel shows the grey background, which means the bitmap reaches beyond the drawn page.
    EXPECT_EQ(bm->pixelColor(bm->width() - 1, bm->height() - 1), QColor::fromRgba(0xFFB0B0B0));
    const QString dir = TDeveloperPanel::DeveloperFolder();
    QFile pdf(dir + QStringLiteral("/gmf.pdf")), svg(dir + QStringLiteral("/gmf.svg"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.readAll().startsWith("%PDF-"));
    EXPECT_TRUE(svg.readAll().contains("<svg"));
}

TEST_F(DiagnosticPanelTest, TheMetafileTestNeedsSomethingToDraw)
{
    // With an empty job the test run must stop before it writes anything, hence both the null
    // result and the check for a file.
    EXPECT_EQ(Frame->DeveloperPanel().RunMetafileTest(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(TDeveloperPanel::DeveloperFolder() + QStringLiteral("/gmf.pdf")));
}

TEST_F(DiagnosticPanelTest, ALogoLosesItsCutOutlineAndTakesItsPictureFrame)
{
    TShape* logo = AddShape(TRefPtr<TShape>(MakeLogo(MakePicture(8, 6, 1), true)), true);
    // Makes sure that the logo starts with a cut outline; without one, the null check after the
    // command would prove nothing.
    ASSERT_NE(static_cast<TLogoShape*>(logo)->CutCurve(), nullptr);
    ASSERT_TRUE(Frame->DeveloperPanel().RunDebugButton(QStringLiteral("Button42")));
    // The shape is fetched from the list again instead of reusing the earlier pointer, so the
    // checks look at what the job holds after the command.
    auto* l = static_cast<TLogoShape*>(At(0));
    EXPECT_EQ(l->CutCurve(), nullptr);
    ASSERT_NE(l->BaseCurve(), nullptr);
    EXPECT_TRUE(l->BaseCurve()->IsSolid());
    const TBounds2D b = l->BaseCurve()->PureBounds();
    // The new base curve is the picture's own rectangle: 8 by 6, the size passed to MakePicture.
    EXPECT_FLOAT_EQ(BoundsWidth(b), 8);
    EXPECT_FLOAT_EQ(BoundsHeight(b), 6);
}

TEST_F(DiagnosticPanelTest, ClosedCurvesGetOneRoundedOutlineFiveMillimetresOut)
{
    AddShape(MakeRectShape(0, 0, 10, 10, 0xFF112233), true);
    AddShape(MakeRectShape(8, 0, 18, 10, 0xFF445566), true);
    AddShape(MakeLineShape(0, 50, 10, 50), true); // open: stays, unselected
    ASSERT_TRUE(Frame->DeveloperPanel().RunDebugButton(QStringLiteral("Button36")));
    // The three originals stay and the outline is added behind them at index 3. It becomes the
    // whole selection and takes the colour of the second square, not that of the first.
    ASSERT_EQ(Count(), 4);
    TShape* outline = At(3);
    EXPECT_TRUE(outline->Selected);
    EXPECT_EQ(Frame->SelCount(), 1);
    EXPECT_EQ(outline->Col(), 0xFF445566u);
    // The offset of the united squares: 5 mm all round (curves rebuilt at 0.25 mm tolerance).
    const TBounds2D b = outline->JobBounds();
    // The squares span 0 to 18 in X and 0 to 10 in Y together, so 5 on each side gives -5 to 23
    // and -5 to 15. Had the open line at Y 50 been included, the upper bound would lie far above
    // 15.
    EXPECT_NEAR(b.Min.X, -5, 0.3);
    EXPECT_NEAR(b.Max.X, 23, 0.3);
    EXPECT_NEAR(b.Min.Y, -5, 0.3);
    EXPECT_NEAR(b.Max.Y, 15, 0.3);
    ASSERT_NE(outline->GetBzr(), nullptr);
    // A single contour shows that the overlapping squares were united before the offset; outlining
    // them one by one would give two.
    EXPECT_EQ(outline->GetBzr()->ContourCount(), 1);
}

TEST_F(DiagnosticPanelTest, TheTestWarpAddsOneSelectedWarpGroupAndItsPicture)
{
    // The image store is shared between documents, so its size at the start depends on earlier
    // work. The later check therefore compares with this count: an already stored picture leaves
    // it unchanged, and an empty store must grow to at least 1.
    const int32_t images = SharedImages().Count();
    const int32_t steps = Doc()->UndoList()->Count();
    ASSERT_TRUE(Frame->DeveloperPanel().RunDebugButton(QStringLiteral("Button58")));
    ASSERT_EQ(Count(), 1);
    EXPECT_NE(dynamic_cast<TWarpedGroup*>(At(0)), nullptr);
    EXPECT_TRUE(At(0)->Selected);
    EXPECT_EQ(Doc()->UndoList()->Count(), steps + 1);
    // The picture is stored once (an identical one from an earlier run is shared).
    EXPECT_GE(SharedImages().Count(), std::max(images, 1));
    // The warp covers the 200 x 160 mm rectangle placed at (40, 50).
    const TBounds2D b = At(0)->JobBounds();
    // The limits are loose because the warp bends the edges of the rectangle, so its bounds need
    // not match 200 by 160 placed at 40.
    EXPECT_GT(BoundsWidth(b), 150);
    EXPECT_LT(b.Min.X, 60);
}

TEST_F(DiagnosticPanelTest, PageMarksTurnThePageOnAndReplaceAnyEarlierMarks)
{
    AddShape(MakeRectShape(20, 20, 30, 30), true);
    UserPaperSize().Enabled = false;
    int32_t posted = 0;
    // The bus is global and the handler writes to a local by reference, so the subscription has to
    // be removed before the test body ends. The fixture's address serves as the key for both
    // calls.
    TMessageBus::Global().Subscribe(this, MSG_PageSizeChanged, [&](const QString&) { ++posted; });
    const int32_t steps = Doc()->UndoList()->Count();
    ASSERT_TRUE(Frame->DeveloperPanel().RunDebugButton(QStringLiteral("Button38")));
    ASSERT_TRUE(Frame->DeveloperPanel().RunDebugButton(QStringLiteral("Button38")));
    TMessageBus::Global().Unsubscribe(this);
    EXPECT_TRUE(UserPaperSize().Enabled);
    // Two presses give two messages and two undo steps, although the page was already on at the
    // second press.
    EXPECT_EQ(posted, 2);
    EXPECT_EQ(Doc()->UndoList()->Count(), steps + 2);
    const TBounds2D inner = Frame->GetInnerArea();
    // The inner area comes from the frame, not from this test. The page, message and undo checks
    // come before the skip, so they still run when the area is too small for marks.
    if (BoundsWidth(inner) < 50 || BoundsHeight(inner) < 50)
        GTEST_SKIP() << "the inner area is too small for marks";
    // After two presses there is still one marks group next to the rectangle, so the second press
    // replaced the first group. The group sits at index 0, ahead of the job's own shape, and takes
    // the selection from it.
    ASSERT_EQ(Count(), 2);
    TShape* marks = At(0);
    EXPECT_TRUE(marks->IsPageMarksGroup());
    EXPECT_TRUE(marks->Selected);
    EXPECT_FALSE(At(1)->Selected);
    EXPECT_EQ(marks->GetCount(), 2);
    EXPECT_TRUE(marks->GetChild(0)->IsLogo());
    // The frame lies 5 mm inside the inner area.
    const TBounds2D f = marks->GetChild(1)->JobBounds();
    EXPECT_NEAR(f.Min.X, inner.Min.X + 5, 0.1);
    EXPECT_NEAR(f.Max.Y, inner.Max.Y - 5, 0.1);
}

TEST_F(DiagnosticPanelTest, WithCheckBox4TheTestShapesAreTwoSizedOutlines)
{
    Frame->DeveloperPanel().DebugPanel()->findChild<QCheckBox*>(QStringLiteral("CheckBox4"))->setChecked(true);
    Frame->SetDontCreateTestShapes(false);
    Frame->DeveloperPanel().dBuildShapesClick();
    Frame->SetDontCreateTestShapes(true);
    // The check box swaps the whole set: two outlines here, against six shapes in the plain reset.
    // Test shapes must be allowed through the frame's flag in both cases.
    ASSERT_EQ(Count(), 2);
    // Curves rebuilt from path data keep their end points: 0.01 mm covers float rounding.
    const TBounds2D a = At(0)->JobBounds(), b = At(1)->JobBounds();
    EXPECT_NEAR(a.Min.X, 177.8, 0.01);
    EXPECT_NEAR(BoundsWidth(a), 114.3, 0.01);
    EXPECT_NEAR(BoundsHeight(a), 46.863, 0.01);
    EXPECT_EQ(At(0)->Col(), 0xFFE00000u);
    EXPECT_NEAR(b.Min.Y, 12.7, 0.01);
    EXPECT_NEAR(BoundsHeight(b), 254, 0.01);
    EXPECT_EQ(At(1)->Col(), 0xFF61B0DFu);
    EXPECT_TRUE(At(0)->Selected);
}

TEST_F(DiagnosticPanelTest, NodeEditorUnitAndQuickTextControlsReachTheFrame)
{
    AddShape(MakeRectShape(0, 0, 10, 10), true);
    ASSERT_TRUE(Frame->DeveloperPanel().RunDebugButton(QStringLiteral("dBEZ")));
    EXPECT_NE(Frame->NodeEditing().NodeEditor(), nullptr);
    ASSERT_TRUE(Frame->DeveloperPanel().RunDebugButton(QStringLiteral("dDisconnectBEZ")));
    EXPECT_EQ(Frame->NodeEditing().NodeEditor(), nullptr);

    // setChecked() emits the state-change signals but not clicked(), so the unit has to follow the
    // former. Those signals fire just on a real change, so CheckBox5 must be off by the time it is
    // set. The unit is global, and this order leaves it on millimetres.
    Frame->DeveloperPanel().DebugPanel()->findChild<QCheckBox*>(QStringLiteral("CheckBox6"))->setChecked(true);
    EXPECT_EQ(GlobalWorkSpace().UnitType(), utCm);
    Frame->DeveloperPanel().DebugPanel()->findChild<QCheckBox*>(QStringLiteral("CheckBox5"))->setChecked(true);
    EXPECT_EQ(GlobalWorkSpace().UnitType(), utMM);

    ASSERT_TRUE(Frame->DeveloperPanel().RunDebugButton(QStringLiteral("Button19"))); // unscripted: answered Cancel
    EXPECT_EQ(Dialogs->FormsShown, 1);
    EXPECT_EQ(Count(), 1);
}

TEST_F(DiagnosticPanelTest, ExportAndCutPreviewButtonsStartTheFramesCommands)
{
    AddShape(MakeRectShape(0, 0, 10, 10), true);
    Frame->DeveloperPanel().RefreshDebugPanel();
    // The button is compared with the command table instead of a fixed value, so the test holds
    // whether or not an export handler is installed.
    EXPECT_EQ(Button("Button53")->isEnabled(), Frame->CommandTables().HasActionHandler(DiagnosticPanelId("AID_Export")));
    // The cut preview of a job without registration marks has nothing to show.
    ASSERT_TRUE(Frame->DeveloperPanel().RunDebugButton(QStringLiteral("Button50")));
    EXPECT_EQ(Dialogs->FormsShown, 0);
    EXPECT_EQ(Count(), 1);
}

TEST_F(DiagnosticPanelTest, EachEditingButtonIsOneStepWhoseUndoAndRedoAreExact)
{
    // The job type is brought up to date before each save, so that every snapshot is taken from
    // the same kind of state and a byte comparison shows just what the command, undo or redo
    // changed.
    auto saved = [&] {
        Frame->UpdateDocJobType();
        return SaveBody(Doc());
    };
    const struct {
        const char* Button;
        // Says whether the two loose rectangles are selected too. The group is selected in each
        // row, so false gives a mixed selection.
        bool SelectAll;
    } rows[] = {{"Button35", false}, {"Button63", false}, {"Button36", true}, {"Button58", true}, {"Button38", false}};
    for (const auto& r : rows) {
        // Each row starts from an emptied list and the same three shapes. The undo list is not
        // cleared, which is why its count is read again for each row.
        Frame->ShapeList()->FreeRefs();
        auto g = MakeRef<TGroupShape>();
        g->AddChild(TRefPtr<TShape>(MakeRectShape(0, 0, 10, 10)));
        g->AddChild(TRefPtr<TShape>(MakeRectShape(20, 0, 30, 10)));
        g->RecalcBounds();
        AddShape(TRefPtr<TShape>(g), true);
        AddShape(MakeRectShape(50, 0, 150, 100), r.SelectAll);
        AddShape(MakeRectShape(200, 0, 250, 20), r.SelectAll);
        // The frame is told about the new selection before the first snapshot, so the command and
        // the saved state both start from it.
        Frame->DoSelectionChanged();
        const QByteArray before = saved();
        const int32_t steps = Doc()->UndoList()->Count();
        ASSERT_TRUE(Frame->DeveloperPanel().RunDebugButton(QString::fromLatin1(r.Button))) << r.Button;
        const QByteArray after = saved();
        // Guards the undo check: a button that changed nothing would give equal snapshots and pass
        // it without proving anything.
        ASSERT_NE(after, before) << r.Button;
        // Exactly one new step is needed here, because the single undo below must lead all the way
        // back to the first snapshot, and the single redo all the way forward.
        ASSERT_EQ(Doc()->UndoList()->Count(), steps + 1) << r.Button;
        Frame->dUndoClick();
        EXPECT_EQ(saved(), before) << r.Button;
        Frame->dRedoClick();
        EXPECT_EQ(saved(), after) << r.Button;
    }
}
