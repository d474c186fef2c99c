// Job notes and statistics: the measured areas and lengths, the report's lines, the notes dialog
// (Update only after an edit, Cancel keeps the stored notes) and the notes badge on the canvas.
#include "EditingFrameFixtures.h"
#include "document/BezierShape.h"
#include "document/ShapeDoc.h"
#include "editor/dialogs/JobNotesDlg.h"
#include "editor/job/JobNotes.h"
#include "foundation/hub/Datalists.h"
#include "foundation/text/UserLocale.h"
#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

namespace {

// Tests the measured job figures, the report text made from them and the dialog that shows the
// report beside the notes. Shapes go into the frame's list and are either measured directly or
// read back as lines from the dialog. The dialog is answered by a handler that has to be queued
// before it opens; the handler inspects the widgets and returns the modal result. Units, file name
// and notes are therefore set first. The last test builds the dialog itself, to type into it with
// real keys.
int32_t JobNotesId(const char* name) { return PropNameToID(QString::fromLatin1(name)); }

// Areas and lengths of straight outlines are sums of a few exact products; 1e-3 covers the
// single-precision rounding of the contour sums.
constexpr float JobNotesTol = 1e-3f;

// A 10 x 10 square at the origin with a 4 x 4 hole wound the other way.
TRefPtr<TShape> SquareWithHole()
{
    // By the shoelace sum the outer contour gives +100 and the hole, running the other way, gives
    // -16, so the area is 84. With equal winding the two would add up to 116.
    TBezierCurvePtr c = NewBezierCurve();
    c->BeginUpdate();
    c->MoveTo({0, 0});
    c->Lineto(TPointF{10, 0});
    c->Lineto(TPointF{10, 10});
    c->Lineto(TPointF{0, 10});
    c->CloseCurrent(true);
    c->MoveTo({3, 3});
    c->Lineto(TPointF{3, 7});
    c->Lineto(TPointF{7, 7});
    c->Lineto(TPointF{7, 3});
    c->CloseCurrent(true);
    c->EndUpdate();
    c->SetIsSolid(true);
    // The curve is moved into the shape, so c must not be used afterwards.
    return TRefPtr<TShape>(MakeRef<TBezierShape>(std::move(c)));
}

class JobNotesTest : public EditingFrameTest {
protected:
    void TearDown() override
    {
        // One test sets a fixed locale for its number formats; it must not reach the tests that
        // follow.
        ResetUserLocale();
        EditingFrameTest::TearDown();
    }
    // Opens the notes and hands the dialog to Answer, which returns the modal result.
    void ShowNotes(std::function<TModalResult(TJobNotesDlg&)> Answer)
    {
        // Queued before the call below, which opens the dialog. The cast to a reference throws
        // std::bad_cast if some other dialog comes up, so a wrong form cannot go unnoticed.
        Dialogs->PushFormHandler([Answer](QDialog& d) { return Answer(dynamic_cast<TJobNotesDlg&>(d)); });
        Frame->JobNotes().ShowJobNotes(nullptr);
    }
    QStringList StatsLines()
    {
        QStringList lines;
        // Capturing by reference works because the handler runs before ShowNotes returns. If it
        // never ran, the list would stay empty, which is why callers check its size or content.
        // Cancel leaves the stored notes alone.
        ShowNotes([&](TJobNotesDlg& f) {
            lines = f.MemoStats->toPlainText().split(QLatin1Char('\n'));
            return mrCancel;
        });
        return lines;
    }
};

} // namespace

TEST_F(JobNotesTest, HolesWoundTheOtherWayReduceTheAreaAndAddTheirPerimeter)
{
    AddShape(SquareWithHole(), true);
    const auto st = Frame->JobNotes().MeasureJob();
    EXPECT_EQ(st.Items, 1);
    EXPECT_EQ(st.SelItems, 1);
    // The sign of the sum depends on the winding, so only its size is compared.
    EXPECT_NEAR(std::fabs(st.Area), 84, JobNotesTol);
    // The outer square adds 40 and the hole 16: a hole lowers the area but lengthens the
    // perimeter.
    EXPECT_NEAR(st.Perimeter, 56, JobNotesTol);
    EXPECT_NEAR(std::fabs(st.SelArea), 84, JobNotesTol);
    EXPECT_NEAR(BoundsWidth(st.AllBounds), 10, JobNotesTol);
}

TEST_F(JobNotesTest, OpenLinesCountButAddOnlyTheirLength)
{
    // A 3-4-5 triangle's long side: exactly 50 mm long. The rectangle adds an area of 50 and a
    // perimeter of 30.
    AddShape(MakeLineShape(0, 0, 30, 40), false);
    AddShape(MakeRectShape(0, 0, 10, 5), true);
    const auto st = Frame->JobNotes().MeasureJob();
    EXPECT_EQ(st.Items, 2);
    EXPECT_EQ(st.SelItems, 1);
    EXPECT_NEAR(std::fabs(st.Area), 50, JobNotesTol);
    EXPECT_NEAR(st.Perimeter, 50 + 30, JobNotesTol);
    // The line is not selected, so the selected perimeter is the rectangle's alone.
    EXPECT_NEAR(st.SelPerimeter, 30, JobNotesTol);
}

// An open line encloses nothing wherever it lies: its area term does not depend on its place on the
// page (a leader line of an imported drawing at y = 130 mm took 91 mm2 off the total).
TEST_F(JobNotesTest, AnOpenLineAddsNoAreaWhereverItLies)
{
    // The first line passes through the origin, where its shoelace term is zero in any case. The
    // others would show a stray term: half of (155.5 - 156.9) * 129.5 is about -91, and the
    // vertical one would give 9000.
    const struct {
        float X0, Y0, X1, Y1;
    } lines[] = {{0, 0, 30, 40}, {155.5f, 129.5f, 156.9f, 129.5f}, {100, 20, 100, 200}, {-40, 250, 80, 10}};
    for (const auto& l : lines) {
        SCOPED_TRACE(testing::Message() << l.X0 << "," << l.Y0 << " - " << l.X1 << "," << l.Y1);
        // Empties the list between the passes, so that each line is measured with one rectangle
        // only.
        Frame->ShapeListUndo().BeginChange(false);
        Frame->ShapeList()->FreeRefs();
        Frame->ShapeListUndo().EndChange(true);
        AddShape(MakeRectShape(0, 0, 10, 5), true);
        AddShape(MakeLineShape(l.X0, l.Y0, l.X1, l.Y1), false);
        const auto st = Frame->JobNotes().MeasureJob();
        EXPECT_NEAR(std::fabs(st.Area), 50, JobNotesTol);
        EXPECT_NEAR(std::fabs(st.SelArea), 50, JobNotesTol);
        // The tolerance is wider here because the lengths reach about 268 mm and are rounded in
        // single precision on both sides.
        EXPECT_NEAR(st.Perimeter, 30 + std::hypot(l.X1 - l.X0, l.Y1 - l.Y0), 1e-2f);
    }
}

TEST_F(JobNotesTest, AreasAreShownInTheUsersUnitSystem)
{
    // Pins the decimal point, so the expected texts hold whatever the machine's locale is.
    SetUserLocale(QLocale::c());
    // Worked by hand: 150 mm2 / 100 is 1.50 cm2, 150 / 645.16 is 0.233 in2 and 2e6 / 1e6 is 2.000
    // m2. Feet and inches also give square inches, and a negative area from reversed winding is
    // shown without its sign.
    const struct {
        TUnitType Unit;
        double Area;
        const char* Text;
    } cases[] = {
        {utMM, 150, "150 mm\u00B2"},     {utCm, 150, "1.50 cm\u00B2"}, {utIn, 150, "0.233 in\u00B2"},
        {utFtIn, 150, "0.233 in\u00B2"}, {utM, 2e6, "2.000 m\u00B2"},  {utMM, -150, "150 mm\u00B2"},
        {utPixels, 2, "2.000\u00B2"},
    };
    for (const auto& c : cases) {
        GlobalWorkSpace().SetUnitType(c.Unit);
        EXPECT_EQ(TJobNotes::FormatArea(c.Area), QString::fromUtf8(c.Text)) << int(c.Unit) << " " << c.Area;
    }
}

TEST_F(JobNotesTest, ASavedDocumentShowsItsNameAfterATabAndItsPathBelow)
{
    AddShape(MakeRectShape(0, 0, 10, 10), false);
    const QString file = Path(QStringLiteral("Window Sign.kvr"));
    Doc()->SetDocFilename(file);
    const QStringList lines = StatsLines();
    // Guards the indexed reads below, up to lines[4].
    ASSERT_GE(lines.size(), 5);
    // The name appears without its extension, while the path line further down keeps it.
    EXPECT_EQ(lines[0], QStringLiteral("Statistics:\tWindow Sign"));
    EXPECT_EQ(lines[1], QString());
    EXPECT_EQ(lines[2], QStringLiteral("File Path:"));
    EXPECT_EQ(lines[3], file);
    EXPECT_EQ(lines[4], QString());
}

TEST_F(JobNotesTest, AnEmptyDocumentReportsZerosAndNoBounds)
{
    GlobalWorkSpace().SetUnitType(utMM);
    const QStringList lines = StatsLines();
    ASSERT_GE(lines.size(), 3);
    // Without a file name there is neither tab nor name, and the path block is left out, so the
    // page size moves up to index 2.
    EXPECT_EQ(lines[0], QStringLiteral("Statistics:"));
    EXPECT_EQ(lines[2], QStringLiteral("Page Size:"));
    // contains() on a string list compares whole lines, so the rule must be exactly 58 dashes.
    EXPECT_TRUE(lines.contains(QString(58, QLatin1Char('-'))));
    EXPECT_TRUE(lines.contains(QStringLiteral("All items: (0)")));
    EXPECT_TRUE(lines.contains(TJobNotes::FormatArea(0)));
    EXPECT_FALSE(lines.contains(QStringLiteral("Bounds:")));
    // filter() matches parts of lines, so this also rules out a heading with any count after it.
    EXPECT_EQ(lines.filter(QStringLiteral("Selected Items")).size(), 0);
    EXPECT_EQ(lines.last(), GlobalWorkSpace().LenToStr(0, udoUnits));
}

TEST_F(JobNotesTest, TheSelectedSectionFollowsWithItsBoundsHeadingTrailingABlank)
{
    GlobalWorkSpace().SetUnitType(utMM);
    AddShape(MakeRectShape(0, 0, 10, 10), false);
    AddShape(MakeRectShape(20, 0, 30, 15), true);
    const QStringList lines = StatsLines();
    EXPECT_TRUE(lines.contains(QStringLiteral("All items: (2)")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Selected Items: (1)")));
    // The two headings differ only by the trailing blank. indexOf() compares whole strings, so
    // each search finds its own section.
    const int32_t first = int32_t(lines.indexOf(QStringLiteral("Bounds:")));
    const int32_t second = int32_t(lines.indexOf(QStringLiteral("Bounds: ")));
    ASSERT_GE(first, 0);
    ASSERT_GT(second, first);
    // This is the area of the surrounding box, not the sum of the shapes: from 0 to 30 wide and 15
    // high makes 450, while the shapes cover 250. The selected box is 10 x 15.
    EXPECT_TRUE(lines[first + 1].endsWith(QStringLiteral(", (") + TJobNotes::FormatArea(30 * 15) + ')'));
    EXPECT_TRUE(lines[second + 1].endsWith(QStringLiteral(", (") + TJobNotes::FormatArea(10 * 15) + ')'));
}

TEST_F(JobNotesTest, UpdateStaysDisabledUntilTheNotesChangeAndThenStoresThem)
{
    Doc()->SetJobNotes(QStringLiteral("old notes"));
    // Cleared after setting the notes, so that the flag tested at the end can only come from the
    // dialog's Update.
    Doc()->SetChanged(false);
    ShowNotes([](TJobNotesDlg& f) {
        EXPECT_EQ(f.MemoNotes->toPlainText(), QStringLiteral("old notes"));
        EXPECT_FALSE(f.NotesPlaceholder->isVisible());
        // Filling in the stored notes must not count as an edit.
        EXPECT_FALSE(f.dAccept->isEnabled());
        // The cursor goes to the end first, so the inserted text follows the old notes.
        f.MemoNotes->moveCursor(QTextCursor::End);
        f.MemoNotes->insertPlainText(QStringLiteral("\tand more"));
        EXPECT_TRUE(f.dAccept->isEnabled());
        f.dAccept->click();
        // Passes back the result the button itself set, so the test also covers what the button
        // does.
        return TModalResult(f.result());
    });
    EXPECT_EQ(Doc()->JobNotes(), QStringLiteral("old notes\tand more"));
    EXPECT_TRUE(Doc()->GetChanged());
}

TEST_F(JobNotesTest, CancelKeepsTheStoredNotesWhateverWasTyped)
{
    Doc()->SetJobNotes(QStringLiteral("kept"));
    Doc()->SetChanged(false);
    ShowNotes([](TJobNotesDlg& f) {
        // Really changes the text, so Cancel has something to discard.
        f.MemoNotes->setPlainText(QStringLiteral("typed"));
        f.dCancel->click();
        return TModalResult(f.result());
    });
    EXPECT_EQ(Doc()->JobNotes(), QStringLiteral("kept"));
    EXPECT_FALSE(Doc()->GetChanged());
}

TEST_F(JobNotesTest, TheCutHistoryTabShowsOnlyWithAHistory)
{
    ShowNotes([](TJobNotesDlg& f) {
        // Tab 2 holds the cut history and tab 1 the statistics; the latter shows in any case.
        EXPECT_FALSE(f.PageTabs->isTabVisible(2));
        EXPECT_TRUE(f.PageTabs->isTabVisible(1));
        EXPECT_FALSE(f.dAccept->isEnabled());
        return mrCancel;
    });
    // Set between two openings: the second dialog has to pick up the new history.
    Doc()->SetCutLog(QStringLiteral("2026-12-12 sent 3 paths"));
    ShowNotes([](TJobNotesDlg& f) {
        EXPECT_TRUE(f.PageTabs->isTabVisible(2));
        EXPECT_EQ(f.MemoCutLog->toPlainText(), QStringLiteral("2026-12-12 sent 3 paths"));
        return mrCancel;
    });
    // Confirms that both dialogs opened. Without it, a handler that never ran would skip its
    // checks silently.
    EXPECT_EQ(Dialogs->FormsShown, 2);
}

TEST_F(JobNotesTest, TheCommandIsPublishedAndTheBadgeFollowsTheNotes)
{
    TActionDatalist actions;
    Frame->Publish_Actions(&actions, false);
    ASSERT_TRUE(actions.Has(JobNotesId("AID_JobNotes")));
    ASSERT_NE(Frame->JobNotes().NotesBadge(), nullptr);
    EXPECT_FALSE(Frame->JobNotes().NotesBadge()->isVisible());

    Doc()->SetJobNotes(QStringLiteral("call the client"));
    TActionDatalist again;
    // The badge is looked at after publishing again, which is when this test expects it to follow
    // the notes.
    Frame->Publish_Actions(&again, false);
    QWidget* badge = Frame->JobNotes().NotesBadge();
    EXPECT_TRUE(badge->isVisible());
    EXPECT_EQ(badge->toolTip(), QStringLiteral("call the client"));
    EXPECT_EQ(badge->x(), 42);
    // Measured from the bottom of the canvas: 25 pixels stay free below the badge, whatever its
    // height.
    EXPECT_EQ(badge->y(), Frame->Canvas()->height() - badge->height() - 25);
    // Must be queued before the click, which opens the dialog at once.
    Dialogs->PushFormHandler([](QDialog&) { return mrCancel; });
    QTest::mouseClick(badge, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(Dialogs->FormsShown, 1);

    again.GetAction(JobNotesId("AID_JobNotes"))(nullptr); // unscripted: answered Cancel
    EXPECT_EQ(Dialogs->FormsShown, 2);
    EXPECT_EQ(Doc()->JobNotes(), QStringLiteral("call the client"));
}

TEST_F(JobNotesTest, TabIsTypedIntoTheNotesAndCopyTakesTheCurrentTab)
{
    TJobNotesDlg dlg;
    dlg.MemoStats->setPlainText(QStringLiteral("stats text"));
    dlg.Connect(QString(), QString());
    dlg.show();
    // The visibility and focus checks need the window to be on screen, since isVisible() is false
    // in a dialog that is not shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_TRUE(dlg.NotesPlaceholder->isVisible()); // the placeholder while the notes are empty
    dlg.MemoNotes->setFocus();
    QTest::keyClicks(dlg.MemoNotes, QStringLiteral("a"));
    // In a dialog, Tab could just as well move the focus to the next control; the text and the
    // focus check below show that it does not.
    QTest::keyClick(dlg.MemoNotes, Qt::Key_Tab);
    QTest::keyClicks(dlg.MemoNotes, QStringLiteral("b"));
    EXPECT_EQ(dlg.MemoNotes->toPlainText(), QStringLiteral("a\tb"));
    EXPECT_TRUE(dlg.MemoNotes->hasFocus());
    EXPECT_FALSE(dlg.NotesPlaceholder->isVisible());
    EXPECT_TRUE(dlg.dAccept->isEnabled());

    // Copy follows the tab that is current, so the clipboard must hold the statistics and not the
    // typed notes.
    dlg.PageTabs->setCurrentIndex(1);
    dlg.CopyButton->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("stats text"));
    dlg.MemoNotes->clear();
    // Called directly, because the notes lost the focus earlier and clearing them does not make
    // them lose it again.
    dlg.MemoNotesExit();
    // isVisible() would be false here in any case, as the parent tab is hidden. isHidden() tells
    // whether the label itself was hidden.
    EXPECT_FALSE(dlg.NotesPlaceholder->isHidden()); // shown again on its (now hidden) tab
}
