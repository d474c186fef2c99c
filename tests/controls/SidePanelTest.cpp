/*
 * Exercises a side panel of seven cells by calling its form's mouse and mode methods directly,
 * then checks the active cell, widths, colours and reported pages. The fixture docks the form's
 * parts in a plain host window and records each page number the form asks for. A test usually
 * checks what changes at once, calls WaitIdle to let the animations finish, and then checks the
 * end state. The panel is 100 wide when open and 55 when shut, and an active cell of -1 means
 * none. The cell drawing state and the property hub are global, so they are reset to keep one test
 * from affecting the next.
 */
#include "controls/panels/CellPBClass.h"
#include "controls/kit/ControlOpacity.h"
#include "controls/kit/FloatAnimation.h"
#include "controls/panels/KestoSideBtnForm.h"
#include "controls/panels/PanelShapes.h"
#include "foundation/hub/Datalists.h"
#include "foundation/hub/PropertyHub.h"
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMouseEvent>
#include <QFontMetricsF>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// Builds a fresh form for each test with home (cell 0) as the starting cell. SetUp sizes the panel
// before SetupBtnState and DoResized, so the first layout already works with the height of 760, at
// which all seven cells fit.
struct SidePanelTest : ::testing::Test {
    void SetUp() override
    {
        Form = std::make_unique<TKestoSideBtnForm>();
        Form->OnLoadWebPageProc = [this](int i) { Pages.push_back(i); };
        Form->OnEditModeChanged = [this](QObject*) { ++ModeChanges; };
        // The main window docks the visible parts into its client area.
        Host.resize(400, 860);
        for (QWidget* w :
             {static_cast<QWidget*>(Form->pbLeft()), static_cast<QWidget*>(Form->SideTabPath()), Form->LayoutDesLib()})
            w->setParent(&Host);
        // A main window of usual height stretches the panel (anchored top and bottom).
        Form->pbLeft()->resize(Form->pbLeft()->width(), 760);
        Form->SetupBtnState(0);
        Form->DoResized();
        Host.show();
    }
    void TearDown() override
    {
        // The docked parts go back under Form before it is destroyed, so that Form and not Host
        // owns them at that moment.
        for (QWidget* w :
             {static_cast<QWidget*>(Form->pbLeft()), static_cast<QWidget*>(Form->SideTabPath()), Form->LayoutDesLib()})
            w->setParent(Form.get());
        Form.reset();
        // Design mode and the caption alpha live in this shared state and would otherwise carry
        // over into the next test.
        CellDrawState() = TCellDrawState();
    }
    // Animations here last at most 0.1 + 0.3 s; the bound is only against a hang.
    void WaitIdle()
    {
        // All four conditions must hold in the same check, because one action can do several
        // things: the design button both moves the active cell and runs the edit fade. qWaitFor
        // keeps processing events, which the animations need to advance. The hover fade is not
        // among the conditions, so tests of it must end it themselves.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return !Form->ClickInProgress() && !Form->SideAni()->Running() && !Form->CellAni()->Running() &&
                       !Form->EditAni()->Running();
            },
            30000));
    }
    QWidget Host;
    std::unique_ptr<TKestoSideBtnForm> Form;
    std::vector<int> Pages;
    int ModeChanges = 0;
};
} // namespace

TEST_F(SidePanelTest, StartsInPageModeWithTheHomeCellActiveAndHighlighted)
{
    EXPECT_FALSE(Form->EditMode());
    EXPECT_EQ(Form->ActiveCell(), 0);
    ASSERT_EQ(Form->Cells().size(), 7u);
    TCellPB* home = Form->FindCellByIndex(0);
    // Scale 1 is a fully open cell and 0 a shut one; a move between cells ends with the two values
    // exchanged.
    EXPECT_EQ(home->CellScale(), 1);
    EXPECT_EQ(home->CellColor(), 0xFF5A5B5Eu);
    EXPECT_EQ(Form->FindCellByIndex(1)->CellColor(), 0xFFFFFFFFu);
    // The highlight spans the active cell at its open height, from the column's top margin.
    EXPECT_EQ(Form->CellBgTopPos(), 10);
    EXPECT_EQ(Form->CellBgBotPos(), std::round(10 + home->Cell()->CellHeight1()));
    EXPECT_EQ(Form->pbLeft()->width(), 100);
    EXPECT_FALSE(Form->SideTabPath()->isVisibleTo(&Host));
    EXPECT_TRUE(Form->PathEditBtn()->isVisibleTo(&Host));
}

TEST_F(SidePanelTest, TheActiveCellAndInvalidIndexesDoNothing)
{
    // Cell 0 is already active, so clicking it or going to it must start no animation and request
    // no page. Index -1 is rejected in the same way.
    Form->CellMouseDown(Form->FindCellByIndex(0));
    Form->GoToCellPB(-1);
    Form->GoToCellPB(0);
    EXPECT_FALSE(Form->CellAni()->Running());
    EXPECT_TRUE(Pages.empty());
}

TEST_F(SidePanelTest, AMoveOverSixCellsTakesATenthPlusThreeTenthsAndLoadsThePage)
{
    Form->GoToCellPB(6);
    ASSERT_TRUE(Form->CellAni()->Running());
    EXPECT_DOUBLE_EQ(Form->CellAni()->Delay, 0.1);
    EXPECT_DOUBLE_EQ(Form->CellAni()->Duration, 0.3);
    // The page callback gets -1 as soon as the move starts and the real index only when it ends.
    // The list {-1, 6} below therefore also shows that the ignored click on cell 2 reported
    // nothing.
    EXPECT_EQ(Pages, std::vector<int>({-1}));
    // A click meanwhile is ignored.
    Form->CellMouseDown(Form->FindCellByIndex(2));
    WaitIdle();
    EXPECT_EQ(Form->ActiveCell(), 6);
    EXPECT_EQ(Pages, std::vector<int>({-1, 6}));
    EXPECT_EQ(Form->FindCellByIndex(6)->CellScale(), 1);
    EXPECT_EQ(Form->FindCellByIndex(0)->CellScale(), 0);

    Form->GoToCellPB(5);
    // The duration grows with the distance: 0.2 s plus 0.1 s times cells crossed over 6. From 0 to
    // 6 that is 0.3 s; from 6 to 5 it is 0.2 + 0.1 / 6, about 0.217 s.
    EXPECT_NEAR(Form->CellAni()->Duration, 0.2 + 0.1 / 6, 1e-12);
    WaitIdle();
    EXPECT_EQ(Form->ActiveCell(), 5);
}

TEST_F(SidePanelTest, TheDesignButtonEntersDesignModeAndMovesToTheLibraryCell)
{
    Form->PathEditBtnMouseDown();
    // The mode, the shared flag and the visible buttons switch at once, before the animation has
    // run; the active cell and the fade are checked only after the wait.
    EXPECT_TRUE(Form->EditMode());
    EXPECT_TRUE(CellDrawState().CellDesignMode);
    EXPECT_TRUE(Form->SideTabPath()->isVisibleTo(&Host));
    EXPECT_FALSE(Form->PathEditBtn()->isVisibleTo(&Host));
    EXPECT_DOUBLE_EQ(Form->EditAni()->Delay, 0.05);
    EXPECT_DOUBLE_EQ(Form->EditAni()->Duration, 0.5);
    WaitIdle();
    EXPECT_EQ(Form->ActiveCell(), 3);
    EXPECT_EQ(Form->EditFade(), 1);
    Form->ReturnToWebBrowser();
    EXPECT_FALSE(Form->EditMode());
}

TEST_F(SidePanelTest, AShortHoverDoesNotOpenTheShutStripButAFullOneDoes)
{
    // Enters design mode with no active cell and shuts the panel to its 55-wide strip, which is
    // the starting point for the hover and click tests.
    Form->RightTabRevealEditMode();
    EXPECT_TRUE(Form->EditMode());
    EXPECT_EQ(Form->ActiveCell(), -1);
    WaitIdle();
    ASSERT_EQ(Form->pbLeft()->width(), 55);
    // At slide 0 the idle caption is invisible and the column transparent.
    EXPECT_EQ(CellDrawState().CellTextAlphaIdle, 0);
    EXPECT_EQ(ControlOpacity(Form->CellColumn()), 0);

    TCellPB* cell = Form->FindCellByIndex(2);
    Form->CellMouseEnter(cell);
    EXPECT_FALSE(Form->TimerHoverExpandSide()->isActive()) << "the rest starts with the pointer's first move";
    Form->CellMouseMove(cell);
    ASSERT_TRUE(Form->TimerHoverExpandSide()->isActive());
    EXPECT_EQ(Form->TimerHoverExpandSide()->interval(), 500);
    Form->CellMouseLeave(cell); // left before 500 ms: the timer is cancelled
    EXPECT_FALSE(Form->TimerHoverExpandSide()->isActive());
    QTest::qWait(450);
    EXPECT_EQ(Form->pbLeft()->width(), 55);

    Form->CellMouseEnter(cell);
    Form->CellMouseMove(cell);
    // During the 500 ms hover delay no animation runs yet, so WaitIdle alone could return before
    // the strip begins to open. This first waits for the opening to start, or for the width to
    // show that it has.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return bool(Form->SideAni()->Running() || Form->pbLeft()->width() > 55); }, 30000));
    WaitIdle();
    EXPECT_EQ(Form->pbLeft()->width(), 100);
    // Opening by hover is not sticky, unlike opening by the handle in the next test, and this flag
    // decides whether entering the bottom tool bar shuts the panel again.
    EXPECT_FALSE(Form->StickyExpand());
    Form->OnPopupOnBottomToolEnter(nullptr); // not sticky: the bottom tool bar shuts it
    WaitIdle();
    EXPECT_EQ(Form->pbLeft()->width(), 55);
}

TEST_F(SidePanelTest, OpenedByItsHandleThePanelStaysOpenOverTheBottomToolBar)
{
    Form->RightTabRevealEditMode();
    WaitIdle();
    Form->SideTabPathMouseDown();
    EXPECT_TRUE(Form->StickyExpand());
    WaitIdle();
    EXPECT_EQ(Form->pbLeft()->width(), 100);
    Form->OnPopupOnBottomToolEnter(nullptr);
    // No slide may start here: a running side animation would mean the panel had begun to shut
    // despite being sticky.
    EXPECT_FALSE(Form->SideAni()->Running());
    Form->SetEditMode(true);
    EXPECT_FALSE(Form->StickyExpand());
}

TEST_F(SidePanelTest, ClickingACellOnTheShutStripOpensItAndLeavesDesignMode)
{
    Form->RightTabRevealEditMode();
    WaitIdle();
    ASSERT_EQ(Form->pbLeft()->width(), 55);
    // Drops the page numbers reported so far, so that the last entry checked below can only come
    // from this click.
    Pages.clear();
    Form->CellMouseDown(Form->FindCellByIndex(4));
    // Checked before WaitIdle on purpose: the click sets the full width immediately, while the
    // cell change still takes its time.
    EXPECT_EQ(Form->pbLeft()->width(), 100);
    WaitIdle();
    EXPECT_FALSE(Form->EditMode());
    EXPECT_EQ(Form->ActiveCell(), 4);
    ASSERT_FALSE(Pages.empty());
    EXPECT_EQ(Pages.back(), 4);
    EXPECT_EQ(Form->EditFade(), 1);
}

TEST_F(SidePanelTest, CellsThatReachTheFooterAreHidden)
{
    for (TCellPB* c : Form->Cells())
        EXPECT_TRUE(c->isVisibleTo(&Host)) << c->CellIndex();
    // Changing the height is not enough for the test; DoResized is called by hand to lay the cells
    // out again. The last cell then reaches the footer and is hidden, while the first stays.
    Form->pbLeft()->resize(Form->pbLeft()->width(), 451); // the form's own height
    Form->DoResized();
    EXPECT_FALSE(Form->FindCellByIndex(6)->isVisibleTo(&Host));
    EXPECT_TRUE(Form->FindCellByIndex(0)->isVisibleTo(&Host));
}

TEST_F(SidePanelTest, TheHoverCrossFadeMovesBetweenCells)
{
    TCellPB* a = Form->FindCellByIndex(1);
    TCellPB* b = Form->FindCellByIndex(2);
    Form->CellMouseEnter(a);
    EXPECT_TRUE(Form->AniHover()->Running());
    Form->CellMouseEnter(b); // queued while the first fade runs
    EXPECT_EQ(b->HoverLevel(), 0);
    // Stop() counts as the end of the fade, so the test need not wait for it: a jumps to level 1
    // and the queued fade for b starts. Stopping that one takes b to 1 and a back to 0.
    Form->AniHover()->Stop(); // a's fade ends: b's starts
    EXPECT_EQ(a->HoverLevel(), 1);
    EXPECT_TRUE(Form->AniHover()->Running());
    Form->AniHover()->Stop();
    EXPECT_EQ(b->HoverLevel(), 1);
    EXPECT_EQ(a->HoverLevel(), 0);
}

TEST_F(SidePanelTest, RenderedPanelShowsTheHighlightTab)
{
    Form->GoToCellPB(2);
    WaitIdle();
    const QImage img = Host.grab().toImage();
    img.save(QDir::temp().filePath("corvane_sidepanel.png"));
    // Samples the highlight 3 pixels from the panel's right edge, halfway between its top and
    // bottom. The second sample at y 5 lies above the column's top margin of 10, so it shows the
    // panel's own background.
    const QPoint p = Form->pbLeft()->mapTo(
        &Host, QPoint(Form->pbLeft()->width() - 3, int((Form->CellBgTopPos() + Form->CellBgBotPos()) / 2)));
    EXPECT_EQ(QColor(img.pixel(p)), QColor::fromRgba(0xFFECEEEE));
    const QPoint q = Form->pbLeft()->mapTo(&Host, QPoint(2, 5));
    EXPECT_EQ(QColor(img.pixel(q)), QColor::fromRgba(0xFF595B5D));
}

TEST_F(SidePanelTest, LegalLinksRunTheirHubActionsOnlyWhenPublished)
{
    ResetGlobalPropertyHub();
    struct TRuns {
        int Privacy = 0;
        void Run(QObject*) { ++Privacy; }
    } runs;
    Form->PrivacyLinkMouseDown(); // nothing published: nothing happens
    auto actions = std::make_unique<TActionDatalist>();
    // Only the privacy action is published, so the click on the terms link finds nothing to run
    // and the count stays at 1.
    actions->PublishAction(PropNameToID("AID_DoUrlPrivacyPolicy"), TActionProc(&runs, &TRuns::Run));
    GlobalPropertyHub().ActionPub().Update(std::move(actions), nullptr);
    Form->PrivacyLinkMouseDown();
    Form->TermsLinkMouseDown();
    EXPECT_EQ(runs.Privacy, 1);
    // The published action points to the local runs object, so the hub must let go of it before
    // the test returns.
    ResetGlobalPropertyHub();
}

TEST_F(SidePanelTest, TheDebugPanelDumpsTheStateOnlyWhileShown)
{
    Form->DumpDebugState();
    EXPECT_TRUE(Form->DebugDump()->toPlainText().isEmpty()); // hidden: nothing written
    Form->LayoutDebug()->setParent(&Host);
    Form->LayoutDebug()->show();
    Form->LayoutDebug()->findChild<QPushButton*>("Button1")->click();
    const QString dump = Form->DebugDump()->toPlainText();
    EXPECT_TRUE(dump.contains("ActiveCell\t0")) << dump.toStdString();
    EXPECT_TRUE(dump.contains("EditMode\tFalse")) << dump.toStdString();
    Form->LayoutDebug()->findChild<QPushButton*>("Button7")->click();
    EXPECT_TRUE(Form->DebugDump()->toPlainText().contains("ci : 3"));
    // TearDown hands back only the three docked parts, so the debug panel has to be returned to
    // Form here.
    Form->LayoutDebug()->setParent(Form.get());
}

// Passing over the DESIGN button must not hand the keyboard to the hidden debug panel's edit: it would
// swallow the window's shortcuts (Ctrl+Z, Delete) and write the key codes over the privacy link.
TEST_F(SidePanelTest, HoveringTheDesignButtonLeavesTheKeysWithTheWindow)
{
    Form->LayoutDebug()->setParent(&Host);
    Form->LayoutDebug()->hide();
    int undos = 0;
    auto* undo = new QAction(&Host);
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    QObject::connect(undo, &QAction::triggered, [&] { ++undos; });
    Host.addAction(undo);
    Host.activateWindow();
    // A window shortcut fires only in the active window; without this wait the undo count could
    // stay 0 for the wrong reason.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Host));
    auto* privacy = Form->pbLeft()->findChild<TTextLabel*>(QStringLiteral("Label1"));
    ASSERT_NE(privacy, nullptr);
    const QString caption = privacy->Text();

    const QPointF at(5, 5);
    QMouseEvent move(QEvent::MouseMove, at, Form->PathEditBtn()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // Delivers the move straight to the button and returns once it is handled, so the real pointer
    // position does not matter.
    QApplication::sendEvent(Form->PathEditBtn(), &move);

    auto* echo = Form->LayoutDebug()->findChild<QLineEdit*>(QStringLiteral("Edit1"));
    ASSERT_NE(echo, nullptr);
    EXPECT_FALSE(echo->hasFocus());
    // The key goes wherever the focus is now, as a real key press would, and to the host window if
    // no widget has it.
    QWidget* keysTo = QApplication::focusWidget() ? QApplication::focusWidget() : &Host;
    QTest::keyClick(keysTo, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(undos, 1);
    EXPECT_EQ(privacy->Text(), caption);
    Form->LayoutDebug()->setParent(Form.get());
}

// "TERMS AND CONDITIONS" must show whole on its one-line label whatever font stands in for the
// design's narrow one: it shrinks rather than wrapping its second word out of sight.
TEST_F(SidePanelTest, LegalLinksShowTheirWholeTextOnOneLine)
{
    for (const char* name : {"Label1", "Label2"}) {
        SCOPED_TRACE(name);
        auto* label = Form->pbLeft()->findChild<TTextLabel*>(QLatin1String(name));
        ASSERT_NE(label, nullptr);
        QImage img(label->size(), QImage::Format_ARGB32);
        img.fill(Qt::black);
        // Leaves out the window background, so the black fill stays behind the text and any pixel
        // with a grey value above 100 counts as caption.
        label->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        // These start values are an empty span: if no bright pixel is found, right stays -1 and
        // the check after the loop stops the test.
        int left = img.width(), right = -1;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qGray(img.pixel(x, y)) > 100) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_GE(right, 0) << "nothing drawn";
        // The whole caption is wider than two thirds of the label; one of its words alone is not.
        const QFontMetricsF fm(label->font());
        const qreal whole = fm.horizontalAdvance(label->Text());
        const qreal shown = right - left + 1;
        // Takes the smaller of label width and full text width, since a shrunk caption cannot
        // reach its unshrunk width. With a label of 90 and a text of 120, the drawn span must
        // exceed 67.5.
        EXPECT_GT(shown, std::min<qreal>(label->width(), whole) * 0.75) << shown << " of " << whole;
        EXPECT_LE(right, label->width() - 1);
    }
}

// Cells laid out for a one-line caption keep it on one line (shrunk when the font at hand is wider
// than the design's), so "HOME PAGE" is not cut off by the cell below; the library cells keep two.
TEST_F(SidePanelTest, OneLineCaptionsStayOnOneLine)
{
    // Measures the height of the caption's cached outline, which grows with each added line. A
    // cell without an outline gives 0, which the check on the reference cell catches.
    auto captionHeight = [this](int i) {
        const TPathData* p = Form->FindCellByIndex(i)->Cell()->CachedTextPath();
        return p ? p->GetBounds().Height() : 0.0f;
    };
    const float oneLine = captionHeight(1); // "TUTORIALS"
    ASSERT_GT(oneLine, 0);
    for (int i : {0, 2, 6}) {
        SCOPED_TRACE(i);
        // The factor 1.3 leaves room for differing letter shapes but not for a second line; a real
        // two-line caption must exceed 1.6 times the reference height.
        EXPECT_LT(captionHeight(i), oneLine * 1.3f);
        const TCellPB* c = Form->FindCellByIndex(i);
        EXPECT_LE(c->Cell()->TextArea().Right, c->Cell()->CellWidth() + 0.5f);
    }
    EXPECT_GT(captionHeight(3), oneLine * 1.6f); // "DESIGN LIBRARY" over two lines
}
