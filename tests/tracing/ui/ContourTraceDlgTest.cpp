// The trace wizard driven offscreen: steps, results, failures, progress, the re-smooth delay and the
// mask tools, on bitmaps made here. Mouse positions are paint-box pixels (scale 1: device pixels).
#include "tracing/ui/ContourTraceDlg.h"

#include "controls/kit/NativePaintboxWrapper.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include "foundation/ui/ModalWrappers.h"
#include "platform/gui/PathDataQt.h"
#include "render/gl/GLGraphics.h"
#include "tracing/ContourTraceModel.h"
#include "tracing/TraceFixtures.h"
#include "support/DevicePixels.h"
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <cmath>
#include <stdexcept>
#include <tuple>

namespace {

using tracefix::DiscImage;

// Bounds of the outline a path draws (curve extrema, not control points).
TRectF PathBounds(const TPathData& p)
{
    const QRectF r = PathDataToPainterPath(p).boundingRect();
    return TRectF(float(r.left()), float(r.top()), float(r.right()), float(r.bottom()));
}

// Fixture that installs a scripted dialog service for each test, so that message boxes and the
// colour dialog are answered by the test and recorded. Tests name places as source points: ViewPt
// maps them to view pixels, Dev maps those to logical widget positions, and Send, Drag and ClickAt
// deliver them as mouse events.
class TraceWizard : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The raw pointer has to be read before the move, because s is empty afterwards. The
        // service goes away with SetDialogService, so FService is a borrowed pointer for use
        // between SetUp and TearDown.
        auto s = std::make_unique<TScriptedDialogService>();
        FService = s.get();
        SetDialogService(std::move(s));
    }
    // Wizards are locals of the test body and are destroyed before this runs, so none of them
    // outlives the scripted service.
    void TearDown() override { SetDialogService(nullptr); }

    // A wizard shown offscreen with the picture connected.
    std::unique_ptr<TContourTraceDlg> Open(const QImage& im)
    {
        // The dialog is shown before the picture is connected, so the layout has already given the
        // paint box its size. Tests read the view scale and origin (VS, VSX, VSY) straight after
        // Open, and these depend on that size.
        auto dlg = std::make_unique<TContourTraceDlg>();
        dlg->show();
        dlg->Connect(im);
        return dlg;
    }
    // The click is delivered synchronously. Whatever the button starts, a whole trace included,
    // has ended when this returns, so tests can check the new state on the next line.
    static void Click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton); }

    // Mouse events with the buttons held (QTest's move carries no buttons for widgets), at logical
    // positions that may fall between logical pixels.
    static void Send(QWidget* w, QEvent::Type t, QPointF p, Qt::MouseButton b, Qt::MouseButtons bs,
                     Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        // sendEvent delivers before it returns and does not take ownership, so the event may live
        // on the stack. The button b is the one that caused the event and bs are those held after
        // it: a move has no causing button, and a release no longer lists its own.
        QMouseEvent e(t, p, w->mapToGlobal(p), b, bs, m);
        QApplication::sendEvent(w, &e);
    }
    static void Drag(QWidget* w, QPointF a, QPointF b, Qt::KeyboardModifiers m = Qt::NoModifier,
                     Qt::MouseButton btn = Qt::LeftButton)
    {
        Send(w, QEvent::MouseButtonPress, a, btn, btn, m);
        // The last of the eight moves (i == steps) lands exactly on b, so the release adds no
        // further distance. A drag of 30 pixels arrives in moves of 3.75 pixels, which passes
        // through the small distances a click threshold looks at.
        const int steps = 8;
        for (int i = 1; i <= steps; ++i)
            Send(w, QEvent::MouseMove, a + (b - a) * i / steps, Qt::NoButton, btn, m);
        Send(w, QEvent::MouseButtonRelease, b, btn, Qt::NoButton, m);
    }
    static void ClickAt(QWidget* w, QPointF p, Qt::MouseButton btn = Qt::LeftButton)
    {
        // A move without buttons comes first, as with a real pointer, so the wizard has seen the
        // position before the press arrives.
        Send(w, QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton);
        Send(w, QEvent::MouseButtonPress, p, btn, btn);
        Send(w, QEvent::MouseButtonRelease, p, btn, Qt::NoButton);
    }
    // The logical position of device pixel (x, y) of the paint box (a quarter pixel in, so that the
    // truncation to device pixels lands on it at any scale).
    static QPointF Dev(TContourTraceDlg& d, float x, float y)
    {
        // At scale 1.5 device pixel 100 becomes 100.25 / 1.5 = 66.83 logical. Multiplied back it
        // gives 100.25, which truncates to 100. Without the quarter pixel, rounding in the
        // division could land on 99.
        const double s = d.PaintBox->devicePixelRatioF();
        return QPointF((x + 0.25) / s, (y + 0.25) / s);
    }
    // The paint-box position of a source point, plus a shift in device pixels.
    static QPointF ViewPt(TContourTraceDlg& d, float x, float y, float dx = 0, float dy = 0)
    {
        // A source point x lies at VSX + VS * x in the view. Rounding to a whole device pixel
        // moves it by up to half a view pixel, or 0.5 / VS source pixels, which the tolerances of
        // the mask tests have to cover. The shift is added after rounding and so stays an exact
        // count of device pixels.
        const TContourTraceModel* M = d.Model();
        return Dev(d, std::round(M->VSX + M->VS * x) + dx, std::round(M->VSY + M->VS * y) + dy);
    }
    static void Shot(QWidget& w, const char* name)
    {
        // The picture is grabbed and checked on each call, so the step is painted even when the
        // variable is unset. Only the saving depends on the variable, which names a folder that
        // has to exist already, since nothing here creates it.
        const QByteArray dir = qgetenv("CORVANE_WIZARD_SHOTS");
        const QImage im = w.grab().toImage();
        EXPECT_FALSE(im.isNull());
        if (!dir.isEmpty())
            im.save(QDir(QString::fromLocal8Bit(dir)).filePath(QLatin1String(name) + QStringLiteral(".png")));
    }

    TScriptedDialogService* FService = nullptr;
};

} // namespace

// --- Derived values -------------------------------------------------------------------------------

TEST(TraceWizardValues, MaskToleranceIsTheSquaredFractionOf255AtLeastOne)
{
    // The tolerance is (v / 100) squared times 255, rounded: 25 gives 0.0625 * 255 = 15.94, so 16,
    // and 50 gives 63.75, so 64. At 0 the formula would give 0 and at 5 it gives 0.64; both end up
    // at 1.
    const std::pair<int, int> cases[] = {{0, 1}, {5, 1}, {25, 16}, {50, 64}, {100, 255}};
    for (auto [v, t] : cases)
        EXPECT_EQ(TContourTraceDlg::MaskTolerance255(v), t) << v;
}

// The control's full scale of 100 stands for 2.5 % of the picture's diagonal. For 300 x 400 the
// diagonal is 500 and full scale 12.5 pixels, so 40 gives 0.4 * 12.5 = 5. Inset turns the sign and
// leaves the size alone.
TEST(TraceWizardValues, ContourOffsetIsAShareOfTheDiagonal)
{
    // Exact in float for these: d = 500.
    EXPECT_FLOAT_EQ(TContourTraceDlg::OffsetInPixels(40, 300, 400, false), 5.0f);
    EXPECT_FLOAT_EQ(TContourTraceDlg::OffsetInPixels(40, 300, 400, true), -5.0f);
    EXPECT_FLOAT_EQ(TContourTraceDlg::OffsetInPixels(100, 300, 400, false), 12.5f) << "2.5 % of the diagonal";
    // An inset of zero may come out as minus zero; the float comparison treats both zeros as
    // equal.
    EXPECT_FLOAT_EQ(TContourTraceDlg::OffsetInPixels(0, 300, 400, true), 0.0f);
}

// --- Opening and cancelling -----------------------------------------------------------------------

TEST_F(TraceWizard, OpaqueAndTransparentSourcesSetTheMaskControls)
{
    auto opaque = Open(DiscImage(120, 80, 60, 40, 20));
    // isHidden() reports the widget's own hide state, whereas isVisible() would also be false for
    // a control whose parent page is not showing. The checks here therefore hold whichever tab is
    // in front.
    EXPECT_TRUE(opaque->swUseArtMask->isHidden());
    EXPECT_FALSE(opaque->swUseArtMask->isChecked());
    EXPECT_EQ(opaque->tbMaskTol->value(), 25);
    EXPECT_EQ(opaque->sbMaskTol->value(), 25);
    EXPECT_TRUE(opaque->cbClip->isChecked());
    EXPECT_EQ(opaque->windowTitle(), QStringLiteral("Create Cut Contours  (120 x 80 pixels)"));

    // A picture with transparency starts from its alpha: the artwork mask switch is offered and
    // on, clipping is off, and the tolerance starts at 50 in place of 25. By the squared scale 50
    // is 64 of 255.
    auto alpha = Open(DiscImage(120, 80, 60, 40, 20, true));
    EXPECT_FALSE(alpha->swUseArtMask->isHidden());
    EXPECT_TRUE(alpha->swUseArtMask->isChecked());
    EXPECT_EQ(alpha->sbMaskTol->value(), 50);
    EXPECT_FALSE(alpha->cbClip->isChecked());
    EXPECT_TRUE(alpha->Model()->UseSrcAlpha);
    EXPECT_EQ(alpha->CurrTol255(), 64);
}

TEST_F(TraceWizard, CancelInTheFirstStepReturnsOneAndNoResult)
{
    auto dlg = Open(DiscImage(300, 400, 150, 200, 80));
    Click(dlg->btnCancel);
    // Cancelling ends the dialog with mrOk, not with a cancel code. A caller has to compare with
    // mrYes to learn whether there is a result; testing for a non-zero or an OK result would take
    // a cancelled wizard for a finished one.
    EXPECT_EQ(dlg->result(), mrOk);
    EXPECT_NE(dlg->result(), mrYes);
    EXPECT_EQ(dlg->ContourResult(), nullptr);
    EXPECT_FALSE(dlg->isVisible());
}

// Enter in a wizard just opened goes on to the next step: the keyboard focus does not start on
// Cancel, which would throw the picture away.
TEST_F(TraceWizard, EnterInTheFirstStepGoesOnToSmoothing)
{
    auto dlg = Open(DiscImage(300, 400, 150, 200, 80));
    // QApplication::focusWidget() is null until one of the application's windows is active, so the
    // test waits for activation before it asks where the focus is.
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    QWidget* focus = QApplication::focusWidget();
    EXPECT_NE(focus, dlg->btnCancel);
    // If no widget holds the focus the key goes to the dialog itself, which is where an unclaimed
    // Enter would end up.
    QTest::keyClick(focus ? focus : dlg.get(), Qt::Key_Return);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->ViewMode(), TContourTraceDlg::vmSmooth);
}

// --- The three steps ------------------------------------------------------------------------------

TEST_F(TraceWizard, StepsRunTraceSmoothOffsetAndHandBackTheResult)
{
    const QImage src = DiscImage(300, 400, 150, 200, 80);
    // The whole run is done twice, with the cutting contour outside and then inside the traced
    // outline. Each round opens its own wizard, so no setting carries over.
    for (const bool inset : {false, true}) {
        auto dlg = Open(src);
        Shot(*dlg, "step1_mask");
        // One click covers both tracing and the first smoothing: when it returns, the smoothing
        // step is showing and its curves are ready, which is why the re-smooth button is disabled
        // below.
        Click(dlg->btnNext);
        ASSERT_EQ(dlg->ViewMode(), TContourTraceDlg::vmSmooth);
        EXPECT_EQ(dlg->MyTabs->currentIndex(), 1);
        EXPECT_EQ(dlg->btnCancel->text(), QStringLiteral("Back"));
        EXPECT_FALSE(dlg->btnResmooth->isEnabled()) << "smoothing succeeded";
        EXPECT_TRUE(dlg->btnUndo->isHidden());
        EXPECT_TRUE(dlg->ProgressBar->isHidden());
        EXPECT_TRUE(dlg->MyTabs->isEnabled());
        Shot(*dlg, "step3_smooth");

        // Entering the offset step already builds a cutting contour at the current offset, so
        // GeoRes is set before any control of this step is touched.
        Click(dlg->btnNext);
        ASSERT_EQ(dlg->ViewMode(), TContourTraceDlg::vmOffset);
        EXPECT_EQ(dlg->MyTabs->currentIndex(), 2);
        EXPECT_EQ(dlg->btnNext->text(), QStringLiteral("Finished"));
        EXPECT_FALSE(dlg->btnWireframe->isHidden());
        EXPECT_NE(dlg->Model()->GeoRes(), nullptr);
        // The disc's border colour is estimated: black, within the antialiased rim's share.
        for (const int shift : {0, 8, 16})
            EXPECT_LE((dlg->BleedColor() >> shift) & 0xFF, 16u);
        // The picture's diagonal is 500 pixels, so 40 on this control is an offset of 5 pixels.
        dlg->sbOffset->setValue(40);
        EXPECT_EQ(dlg->tbOffset->value(), 40) << "track bar and spin box show one value";
        dlg->cbInset->setChecked(inset);
        // Changing the offset leaves the cutting contour to the next idle pass. The test calls
        // that pass itself and does not wait for the application to become idle.
        bool done = true;
        dlg->IdleHandler(nullptr, done); // recomputes the cutting contour
        dlg->cbBleed->setChecked(true);
        Shot(*dlg, inset ? "step4_offset_inset" : "step4_offset");

        Click(dlg->btnNext);
        EXPECT_EQ(dlg->result(), mrYes);
        // The test holds its own reference before the dialog is destroyed two lines further down.
        // All checks after that also show that the result, its bitmap and its paths do not depend
        // on the wizard being alive.
        TRefPtr<TContourResult> r(TRefObj::Borrow(dlg->ContourResult()));
        ASSERT_TRUE(r);
        dlg.reset();
        EXPECT_FLOAT_EQ(r->OffetVal, inset ? -5.0f : 5.0f);
        // No control for the bleed size is touched in this test, so 4 is what the wizard hands on
        // by default. WantBleed follows the box checked above, and WantClip the clip box that
        // starts checked for an opaque picture.
        EXPECT_FLOAT_EQ(r->BleedOS, 4.0f);
        EXPECT_TRUE(r->WantBleed);
        EXPECT_TRUE(r->WantClip);
        EXPECT_TRUE(r->InnerBleed);
        ASSERT_TRUE(r->ABitmap && r->ABitmap->BM() && r->ABitmap->BM()->BM());
        EXPECT_EQ(*r->ABitmap->BM()->BM(), src) << "a copy of the source";
        // Disc of radius 80 about (150, 200): traced edges lie within 1.5 px (antialiased edge and
        // smoothing); the cutting contour lies the offset further out (or in) within 1.5 px.
        ASSERT_TRUE(r->ABasePath);
        const TRectF b = PathBounds(*r->ABasePath);
        EXPECT_NEAR(b.Left, 70, 1.5);
        EXPECT_NEAR(b.Top, 120, 1.5);
        EXPECT_NEAR(b.Right, 230, 1.5);
        EXPECT_NEAR(b.Bottom, 280, 1.5);
        ASSERT_TRUE(r->ACutPath);
        const TRectF c = PathBounds(*r->ACutPath);
        // The offset moves all four sides away from the centre, or towards it when negative: the
        // left side of the disc at 70 goes to 65 outwards or to 75 for an inset, the right side at
        // 230 to 235 or 225.
        const float o = inset ? -5 : 5;
        EXPECT_NEAR(c.Left, 70 - o, 1.5);
        EXPECT_NEAR(c.Right, 230 + o, 1.5);
        EXPECT_NEAR(c.Top, 120 - o, 1.5);
        EXPECT_NEAR(c.Bottom, 280 + o, 1.5);
    }
}

TEST_F(TraceWizard, BackGoesFromOffsetToSmoothingToMaskAndCancelThenReturnsOne)
{
    auto dlg = Open(DiscImage(160, 120, 80, 60, 30));
    Click(dlg->btnNext);
    Click(dlg->btnNext);
    ASSERT_EQ(dlg->ViewMode(), TContourTraceDlg::vmOffset);
    // In the later steps the cancel button carries the text "Back" and goes one step back. Only in
    // the mask step does it end the dialog.
    Click(dlg->btnCancel);
    EXPECT_EQ(dlg->ViewMode(), TContourTraceDlg::vmSmooth);
    EXPECT_EQ(dlg->MyTabs->currentIndex(), 1);
    EXPECT_EQ(dlg->btnNext->text(), QStringLiteral("Next"));
    // Going back throws the cutting contour away. It is built again on the next entry to the
    // offset step, so it cannot be left over from older curves.
    EXPECT_EQ(dlg->Model()->GeoRes(), nullptr);
    EXPECT_TRUE(dlg->btnWireframe->isHidden());
    Click(dlg->btnCancel);
    EXPECT_EQ(dlg->ViewMode(), TContourTraceDlg::vmMask);
    EXPECT_EQ(dlg->MyTabs->currentIndex(), 0);
    EXPECT_EQ(dlg->btnCancel->text(), QStringLiteral("Cancel"));
    // Undo belongs to the mask tools: it is hidden in the smoothing step and comes back with the
    // mask step.
    EXPECT_FALSE(dlg->btnUndo->isHidden());
    EXPECT_TRUE(dlg->isVisible());
    Click(dlg->btnCancel);
    EXPECT_EQ(dlg->result(), mrOk);
    EXPECT_EQ(dlg->ContourResult(), nullptr);
}

TEST_F(TraceWizard, ClosingFromTheOffsetStepWithoutFinishedGivesNoResult)
{
    auto dlg = Open(DiscImage(160, 120, 80, 60, 30));
    Click(dlg->btnNext);
    Click(dlg->btnNext);
    // A cutting contour exists by now, but a result is made only by "Finished". Closing the window
    // has to leave mrYes unset and ContourResult() null.
    dlg->close();
    EXPECT_NE(dlg->result(), mrYes);
    EXPECT_EQ(dlg->ContourResult(), nullptr);
}

TEST_F(TraceWizard, FinishedWithEverythingFilteredOutClosesWithoutAResult)
{
    // A disc of radius 3 is below a minimum contour side of 100 (area 10000).
    auto dlg = Open(DiscImage(160, 120, 80, 60, 3));
    Click(dlg->btnNext);
    // The disc's area is about 28 square pixels against a minimum of 100 * 100. The filter leaves
    // no contour, yet "Next" still leads on to the offset step; the user is told only at
    // "Finished".
    dlg->sbMinArea->setValue(100);
    Click(dlg->btnNext);
    // The answer is queued before the click, because the message comes up while Click is still
    // running.
    FService->PushMessageResult(mrOk);
    Click(dlg->btnNext);
    EXPECT_NE(dlg->result(), mrYes);
    EXPECT_EQ(dlg->ContourResult(), nullptr);
    // Not silently: the user is told why nothing is placed.
    ASSERT_EQ(FService->Messages.size(), 1u);
    EXPECT_TRUE(FService->Messages[0].Msg.contains(QStringLiteral("nothing is placed")));
    EXPECT_EQ(FService->Messages[0].DlgType, mtInformation);
}

// A picture the tracer does not take (one pixel high or wide) is not passed over in silence: "Next"
// says so and the wizard stays in the mask step, where "Cancel" closes it. A picture two pixels high
// goes on to smoothing without a word.
TEST_F(TraceWizard, APictureOnePixelHighOrWideIsRefusedWithAMessageInTheMaskStep)
{
    // The third picture is the counter-check: with two rows the same click has to go through,
    // which pins the limit at exactly one pixel.
    const std::tuple<int, int, bool> cases[] = {{770, 1, false}, {1, 150, false}, {770, 2, true}};
    for (const auto& [w, h, traced] : cases) {
        QImage im = tracefix::WhiteImage(w, h);
        im.fill(Qt::black);
        auto dlg = Open(im);
        // The service lives for the whole test, so messages of the previous case are cleared
        // before this one is counted. In the traced case no message comes and the queued answer
        // stays unused.
        FService->Messages.clear();
        FService->PushMessageResult(mrOk);
        Click(dlg->btnNext);
        if (traced) {
            EXPECT_EQ(dlg->ViewMode(), TContourTraceDlg::vmSmooth) << w << " x " << h;
            EXPECT_TRUE(FService->Messages.empty()) << w << " x " << h;
            continue;
        }
        EXPECT_EQ(dlg->ViewMode(), TContourTraceDlg::vmMask) << w << " x " << h;
        EXPECT_EQ(dlg->MyTabs->currentIndex(), 0);
        EXPECT_EQ(dlg->btnCancel->text(), QStringLiteral("Cancel"));
        EXPECT_TRUE(dlg->btnNext->isEnabled());
        ASSERT_EQ(FService->Messages.size(), 1u) << w << " x " << h;
        EXPECT_TRUE(FService->Messages[0].Msg.contains(QStringLiteral("cannot be traced")));
        EXPECT_TRUE(dlg->isVisible());
    }
}

// --- Failures -------------------------------------------------------------------------------------

TEST_F(TraceWizard, ATraceThatRaisesLeavesTheWizardAndTheSourceAsTheyWere)
{
    const QImage src = DiscImage(200, 200, 100, 100, 50);
    // copy() duplicates the pixels. Plain assignment would share them with src, and the comparison
    // further down would then hold even if they had been overwritten in place.
    const QImage before = src.copy();
    // Fails at the first clock reading (in the wizard, before the model runs) and at the fifth
    // (inside the tracer's progress callback, where the model catches it).
    for (const int failAt : {1, 5}) {
        auto dlg = Open(src);
        // A painted remove rectangle must survive.
        dlg->cbDrawTools->setChecked(true);
        Click(dlg->btnRect);
        Drag(dlg->PaintBox, ViewPt(*dlg, 10, 10), ViewPt(*dlg, 40, 40));
        ASSERT_EQ(dlg->Model()->MaskStack()->BlobList().Count(), 1);
        int calls = 0;
        // Readings are counted and one of them throws. Readings before it return small rising
        // times, so the run gets exactly as far as the chosen reading, on any machine.
        dlg->SetClock([&] {
            if (++calls == failAt)
                throw std::runtime_error("clock failed");
            return int64_t(calls);
        });
        FService->PushMessageResult(mrOk);
        Click(dlg->btnNext);
        // After a failure the wizard has to be back as before the click: mask step and first tab,
        // panels and buttons enabled, progress bar hidden, not busy. A missed part would leave the
        // user in a dialog that no longer reacts.
        EXPECT_EQ(dlg->ViewMode(), TContourTraceDlg::vmMask) << failAt;
        EXPECT_EQ(dlg->MyTabs->currentIndex(), 0);
        EXPECT_TRUE(dlg->MyTabs->isEnabled());
        EXPECT_TRUE(dlg->ToolBar->isEnabled());
        EXPECT_TRUE(dlg->btnNext->isEnabled());
        EXPECT_TRUE(dlg->btnCancel->isEnabled());
        EXPECT_EQ(dlg->btnCancel->text(), QStringLiteral("Cancel"));
        EXPECT_TRUE(dlg->ProgressBar->isHidden());
        EXPECT_FALSE(dlg->Busy());
        EXPECT_EQ(dlg->Model()->MaskStack()->BlobList().Count(), 1);
        // Exactly one message, wherever the exception was caught: the user sees the error once,
        // with the text of the exception.
        ASSERT_EQ(FService->Messages.size(), 1u);
        EXPECT_TRUE(FService->Messages[0].Msg.contains(QStringLiteral("clock failed")));
        EXPECT_EQ(FService->Messages[0].DlgType, mtError);
        FService->Messages.clear();
        EXPECT_EQ(src, before) << "the caller's bitmap is untouched";
        EXPECT_EQ(dlg->ContourResult(), nullptr);
        // Still usable: the next try runs through.
        dlg->SetClock(nullptr);
        Click(dlg->btnNext);
        EXPECT_EQ(dlg->ViewMode(), TContourTraceDlg::vmSmooth);
        EXPECT_TRUE(FService->Messages.empty());
    }
}

// --- Progress -------------------------------------------------------------------------------------

TEST_F(TraceWizard, ProgressRepaintsAtMostEvery30msAndShowsTheBusyIndicatorAfter400ms)
{
    auto dlg = Open(DiscImage(200, 600, 100, 300, 80));
    // Time moves only by being read, so elapsed time counts clock readings and does not depend on
    // the speed of the machine.
    int64_t t = 0;
    dlg->SetClock([&] { return t += 3; }); // 3 ms per reading
    bool busySeen = false;
    int64_t busyAt = -1;
    // A timer of interval 0 fires whenever events are processed. It can fire during the click
    // below only because the wizard processes events while it traces, and that lets the test look
    // at the dialog in the middle of a run.
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        // This is the first time the indicator is seen, which may be a little later than when it
        // was shown. The check for more than 400 ms is therefore a lower bound and says nothing
        // about how promptly it appears.
        if (!dlg->BusyIndicator->isHidden() && busyAt < 0)
            busyAt = t;
        // The shot is taken before busySeen is set, so it is made once, on the first firing that
        // finds the indicator.
        if (!busySeen && !dlg->BusyIndicator->isHidden())
            Shot(*dlg, "step2_tracing");
        busySeen = busySeen || !dlg->BusyIndicator->isHidden();
    });
    probe.start();
    const int before = dlg->PaintBox->PaintCount;
    Click(dlg->btnNext);
    probe.stop();
    // t is read directly, not through the clock, so the measurement does not itself move the time.
    // With 900 ms elapsed the limit below is 900 / 30 + 6 = 36 repaints.
    const int64_t elapsed = t;
    const int paints = dlg->PaintBox->PaintCount - before;
    ASSERT_EQ(dlg->ViewMode(), TContourTraceDlg::vmSmooth);
    // Repaints from the callbacks are at least 30 ms apart; a few more come from the step changes.
    EXPECT_LE(paints, elapsed / 30 + 6) << "elapsed " << elapsed;
    EXPECT_GE(paints, 2);
    EXPECT_TRUE(busySeen);
    EXPECT_GT(busyAt, 400);
    EXPECT_TRUE(dlg->BusyIndicator->isHidden()) << "hidden again at the end";
}

TEST_F(TraceWizard, WhileTracingNoCommandStartsAndStopOrEscapeAbortsBackToTheMaskStep)
{
    // Two ways to abort are tried, the stop button and Escape. Both have to lead back to the mask
    // step with the dialog still open, although Escape closes a QDialog by default.
    for (const bool escape : {false, true}) {
        auto dlg = Open(DiscImage(200, 600, 100, 300, 80));
        int64_t t = 0;
        dlg->SetClock([&] { return t += 5; });
        int probes = 0;
        int modeDuring = 0;
        QTimer probe;
        probe.setInterval(0);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            // Firings before the run do not count, because Busy() is tested first. Of those during
            // the run only the first acts, so the batch of input is sent once.
            if (!dlg->Busy() || ++probes > 1)
                return;
            modeDuring = dlg->ViewMode();
            // Real input during the run: none of it may start a command.
            QTest::mouseClick(dlg->btnNext, Qt::LeftButton);
            QTest::mouseClick(dlg->btnCancel, Qt::LeftButton);
            QTest::mouseClick(dlg->btnZoomIn, Qt::LeftButton);
            QTest::keyClick(dlg->PaintBox, Qt::Key_Return);
            // Closing the window is attempted too, before the abort is requested. The wizard has
            // to refuse it while the trace is still on the stack, or the dialog would be gone when
            // the trace returns.
            dlg->close();
            if (escape)
                QTest::keyClick(dlg->PaintBox, Qt::Key_Escape);
            else
                QTest::mouseClick(dlg->btnStop, Qt::LeftButton);
        });
        probe.start();
        // The scale is kept to show that the click on the zoom button during the run had no
        // effect.
        const float vs = dlg->Model()->VS;
        Click(dlg->btnNext);
        probe.stop();
        EXPECT_EQ(modeDuring, TContourTraceDlg::vmTracing);
        EXPECT_TRUE(dlg->isVisible()) << "closing was refused while tracing";
        // Zero is the result a QDialog starts with, so neither the cancel click nor the close has
        // ended the dialog.
        EXPECT_EQ(dlg->result(), 0);
        EXPECT_FLOAT_EQ(dlg->Model()->VS, vs) << "no zoom while tracing";
        EXPECT_EQ(dlg->ViewMode(), TContourTraceDlg::vmMask) << "aborted, escape " << escape;
        EXPECT_EQ(dlg->MyTabs->currentIndex(), 0);
        EXPECT_FALSE(dlg->Busy());
        EXPECT_TRUE(FService->Messages.empty()) << "an abort is no error";
        // Input reaches the wizard again.
        dlg->SetClock(nullptr);
        Click(dlg->btnNext);
        EXPECT_EQ(dlg->ViewMode(), TContourTraceDlg::vmSmooth);
    }
}

TEST_F(TraceWizard, ASmoothingThatRaisesStaysInTheSmoothingStepWithReSmoothEnabled)
{
    auto dlg = Open(DiscImage(160, 120, 80, 60, 30));
    // The clock throws only once the wizard has reached the smoothing step. The trace itself runs
    // through, with time standing still at 0, and the failure falls into the smoothing.
    dlg->SetClock([&]() -> int64_t {
        if (dlg->ViewMode() == TContourTraceDlg::vmSmooth)
            throw std::runtime_error("smoothing failed");
        return 0;
    });
    FService->PushMessageResult(mrOk);
    Click(dlg->btnNext);
    // Unlike a failed trace, a failed smoothing does not go back to the mask step. The trace is
    // still there, so the step stays open and the enabled re-smooth button offers another try.
    EXPECT_EQ(dlg->ViewMode(), TContourTraceDlg::vmSmooth);
    EXPECT_TRUE(dlg->btnResmooth->isEnabled());
    EXPECT_TRUE(dlg->MyTabs->isEnabled());
    EXPECT_TRUE(dlg->ProgressBar->isHidden());
    EXPECT_TRUE(dlg->btnNext->isEnabled());
    EXPECT_FALSE(dlg->Busy());
    ASSERT_EQ(FService->Messages.size(), 1u);
    EXPECT_TRUE(FService->Messages[0].Msg.contains(QStringLiteral("smoothing failed")));
    dlg->SetClock(nullptr);
    // With the clock restored the same button smooths the kept trace without tracing again. It is
    // disabled afterwards because the curves now match the level shown.
    Click(dlg->btnResmooth);
    EXPECT_FALSE(dlg->btnResmooth->isEnabled());
    EXPECT_NE(dlg->Model()->AutoGeos(), nullptr);
}

// --- Re-smoothing ---------------------------------------------------------------------------------

TEST_F(TraceWizard, SmoothingLevelMovesSmoothOnceAfterTheQuietTimeAndOnlyOnTheSmoothingTab)
{
    auto dlg = Open(DiscImage(160, 120, 80, 60, 30));
    int64_t t = 0;
    // Time stands still unless the test moves it, so the quiet time can be measured to the
    // millisecond.
    dlg->SetClock([&] { return t; });
    Click(dlg->btnNext);
    ASSERT_EQ(dlg->ViewMode(), TContourTraceDlg::vmSmooth);
    // The address serves as the sign of a smoothing run: each run replaces the curves with a new
    // object, so an unchanged pointer means that nothing was smoothed.
    TCompoundGeo* first = dlg->Model()->AutoGeos();
    ASSERT_NE(first, nullptr);
    bool done = true;
    // The level moves at 0, 150 and 300 ms, each time followed by an idle pass 150 ms later. Every
    // move restarts the quiet time, so at 450 ms only 150 ms have passed since the last one.
    for (const int v : {40, 30, 20}) {
        dlg->tbSmooth->setValue(v);
        t += 150;
        dlg->IdleHandler(nullptr, done);
    }
    EXPECT_EQ(dlg->sbSmooth->value(), 20);
    EXPECT_TRUE(dlg->btnResmooth->isEnabled());
    EXPECT_EQ(dlg->Model()->AutoGeos(), first) << "not smoothed within the quiet time";
    // The clock now stands at 790 ms: well past 500 ms from the first move but only 490 ms from
    // the last. Smoothing here would mean that the delay is counted from the wrong move.
    t += 340; // 490 ms after the last move
    dlg->IdleHandler(nullptr, done);
    EXPECT_EQ(dlg->Model()->AutoGeos(), first);
    t += 20; // 510 ms
    dlg->IdleHandler(nullptr, done);
    EXPECT_NE(dlg->Model()->AutoGeos(), first) << "smoothed once";
    // The level of the last move counts: 20 on the control is 0.2 in the model, and the levels 40
    // and 30 passed on the way are not smoothed.
    EXPECT_FLOAT_EQ(dlg->Model()->SmoothValue, 0.2f);
    EXPECT_FALSE(dlg->btnResmooth->isEnabled());
    TCompoundGeo* second = dlg->Model()->AutoGeos();
    // A long wait without a new change has to do nothing. A pending mark that is not cleared after
    // the run would smooth again on every idle pass.
    t += 1000;
    dlg->IdleHandler(nullptr, done);
    EXPECT_EQ(dlg->Model()->AutoGeos(), second) << "only once";

    // Off the smoothing tab a change is dropped.
    Click(dlg->btnNext);
    ASSERT_EQ(dlg->ViewMode(), TContourTraceDlg::vmOffset);
    dlg->tbSmooth->setValue(70);
    t += 1000;
    // The pointer is taken in the offset step after the level was changed there, so it shows
    // whether an idle pass acts on that change, first in this step and then after going back.
    TCompoundGeo* third = dlg->Model()->AutoGeos();
    dlg->IdleHandler(nullptr, done);
    EXPECT_EQ(dlg->Model()->AutoGeos(), third);
    Click(dlg->btnCancel);
    t += 1000;
    dlg->IdleHandler(nullptr, done);
    EXPECT_EQ(dlg->Model()->AutoGeos(), third) << "the dropped change does not come back";
}

// "Next" straight after a change of the smoothing level (by the button, or by Enter in the spin box
// where the value was typed) smooths at the level shown before it builds the cutting contour: the
// curves are those the idle pass gives at that level, not those of the level before.
TEST_F(TraceWizard, ASmoothingLevelChangedJustBeforeNextIsAppliedFirst)
{
    const QImage src = DiscImage(160, 120, 80, 60, 30);
    // The curves at level 0 by the quiet-time road.
    auto ref = Open(src);
    // All wizards of this test share this time. It stays at 1000 once the reference has been
    // smoothed, so in the later ones no quiet time can run out and only "Next" can apply the new
    // level.
    int64_t t = 0;
    ref->SetClock([&] { return t; });
    Click(ref->btnNext);
    ref->tbSmooth->setValue(0);
    t += 1000;
    bool done = true;
    ref->IdleHandler(nullptr, done);
    ASSERT_FLOAT_EQ(ref->Model()->SmoothValue, 0.0f);
    ASSERT_TRUE(ref->Model()->AutoGeos());
    // The path is turned into a QPainterPath because that type can be compared with ==. The
    // picture holds a single disc, so the first curve is the whole outline.
    const auto expected = PathDataToPainterPath(*ref->Model()->AutoGeos()->GetGeoCurve(0)->BuildPath(0.25f, nullptr));
    for (const bool byEnter : {false, true}) {
        auto dlg = Open(src);
        dlg->SetClock([&] { return t; }); // no time passes: the idle pass would not smooth yet
        Click(dlg->btnNext);
        ASSERT_EQ(dlg->ViewMode(), TContourTraceDlg::vmSmooth);
        TCompoundGeo* before = dlg->Model()->AutoGeos();
        if (byEnter) {
            dlg->sbSmooth->setFocus();
            // Selecting everything first makes the typed digit replace the shown value; otherwise
            // it would be inserted into it.
            dlg->sbSmooth->selectAll();
            QTest::keyClicks(dlg->sbSmooth, QStringLiteral("0"));
            // Return in the spin box both takes over the typed value and presses "Next", so this
            // branch needs no click.
            QTest::keyClick(dlg->sbSmooth, Qt::Key_Return);
        } else {
            dlg->tbSmooth->setValue(0);
            Click(dlg->btnNext);
        }
        ASSERT_EQ(dlg->ViewMode(), TContourTraceDlg::vmOffset) << "by Enter " << byEnter;
        EXPECT_FLOAT_EQ(dlg->Model()->SmoothValue, 0.0f) << "by Enter " << byEnter;
        // The curves have been replaced although no idle pass was called, so the smoothing was
        // done by "Next" itself.
        EXPECT_NE(dlg->Model()->AutoGeos(), before);
        EXPECT_FALSE(dlg->btnResmooth->isEnabled());
        ASSERT_TRUE(dlg->Model()->AutoGeos());
        EXPECT_EQ(PathDataToPainterPath(*dlg->Model()->AutoGeos()->GetGeoCurve(0)->BuildPath(0.25f, nullptr)), expected)
            << "by Enter " << byEnter;
        EXPECT_NE(dlg->Model()->GeoRes(), nullptr);
    }
}

// "Finished" straight after a change of the offset or the inset, before the idle pass has rebuilt the
// cutting contour (by the button, or by Enter in the spin box): the contour handed back lies at the
// offset the controls show, the offset the result names.
TEST_F(TraceWizard, AnOffsetChangedJustBeforeFinishedShapesTheCuttingContour)
{
    const QImage src = DiscImage(300, 400, 150, 200, 80); // diagonal 500: offset 40 is 5 pixels
    // Four runs, outward and inward, each by button and by Enter. None of them calls the idle
    // handler, so the pending change has to be applied by "Finished" itself.
    for (const bool inset : {false, true})
        for (const bool byEnter : {false, true}) {
            auto dlg = Open(src);
            Click(dlg->btnNext);
            Click(dlg->btnNext);
            ASSERT_EQ(dlg->ViewMode(), TContourTraceDlg::vmOffset);
            dlg->cbInset->setChecked(inset);
            if (byEnter) {
                dlg->sbOffset->setFocus();
                dlg->sbOffset->selectAll();
                QTest::keyClicks(dlg->sbOffset, QStringLiteral("40"));
                // This Return takes over the typed 40 and finishes the wizard in one go, so the
                // new offset has to reach the contour before the result is made.
                QTest::keyClick(dlg->sbOffset, Qt::Key_Return);
            } else {
                dlg->sbOffset->setValue(40);
                Click(dlg->btnNext);
            }
            ASSERT_EQ(dlg->result(), mrYes) << "inset " << inset << ", by Enter " << byEnter;
            TRefPtr<TContourResult> r(TRefObj::Borrow(dlg->ContourResult()));
            ASSERT_TRUE(r && r->ACutPath);
            const float o = inset ? -5 : 5;
            EXPECT_FLOAT_EQ(r->OffetVal, o);
            // OffetVal alone would not show a stale contour, because it may follow the control
            // while the path still lies at the old offset. The bounds of the path are therefore
            // measured too.
            const TRectF c = PathBounds(*r->ACutPath);
            EXPECT_NEAR(c.Left, 70 - o, 1.5) << "inset " << inset << ", by Enter " << byEnter;
            EXPECT_NEAR(c.Right, 230 + o, 1.5) << "inset " << inset << ", by Enter " << byEnter;
            EXPECT_NEAR(c.Top, 120 - o, 1.5) << "inset " << inset << ", by Enter " << byEnter;
            EXPECT_NEAR(c.Bottom, 280 + o, 1.5) << "inset " << inset << ", by Enter " << byEnter;
        }
}

TEST_F(TraceWizard, TheResmoothDelayIsInjectable)
{
    auto dlg = Open(DiscImage(160, 120, 80, 60, 30));
    int64_t t = 0;
    dlg->SetClock([&] { return t; });
    dlg->ResmoothDelayMS = 50;
    Click(dlg->btnNext);
    TCompoundGeo* first = dlg->Model()->AutoGeos();
    dlg->tbSmooth->setValue(10);
    // 51 ms is just past the delay of 50 set above and far short of the default, which lies
    // between 490 and 510 ms, so the curves change only if the new delay is used.
    t += 51;
    bool done = true;
    dlg->IdleHandler(nullptr, done);
    EXPECT_NE(dlg->Model()->AutoGeos(), first);
}

// --- Mask tools -----------------------------------------------------------------------------------

TEST_F(TraceWizard, ShiftDragWithSketchSetsTheBrushRadiusWithinOneTo100)
{
    auto dlg = Open(DiscImage(200, 200, 100, 100, 50));
    dlg->cbDrawTools->setChecked(true);
    Click(dlg->btnSketch);
    ASSERT_EQ(dlg->SketchTool(), TContourTraceDlg::stSketch);
    // The radius changes by the horizontal distance of the drag from x = 100 and carries on from
    // case to case. 50 to the right gives 60, so it starts at 10; 60 to the left would give 0 and
    // stops at 1; 200 to the right stops at 100.
    const std::pair<int, float> cases[] = {{150, 60}, {40, 1}, {300, 100}};
    for (auto [x, r] : cases) {
        Drag(dlg->PaintBox, Dev(*dlg, 100, 100), Dev(*dlg, float(x), 100), Qt::ShiftModifier);
        EXPECT_FLOAT_EQ(dlg->Model()->MaskStack()->ScreenRadius, r) << x;
    }
    EXPECT_EQ(dlg->Model()->MaskStack()->BlobList().Count(), 0) << "a size drag draws nothing";
}

TEST_F(TraceWizard, RightClickSwapsTheBrushesAndDrawsNothing)
{
    auto dlg = Open(DiscImage(200, 200, 100, 100, 50));
    dlg->cbDrawTools->setChecked(true);
    Click(dlg->btnSketch);
    EXPECT_TRUE(dlg->rbRemove->isChecked());
    ClickAt(dlg->PaintBox, Dev(*dlg, 200, 200), Qt::RightButton);
    // Draw mode 1 is the remove brush and 2 the include brush. The radio buttons have to follow
    // the mode, since the swap comes from the mouse and not from them.
    EXPECT_EQ(dlg->SketchDrawMode(), 2);
    EXPECT_TRUE(dlg->rbInclude->isChecked());
    ClickAt(dlg->PaintBox, Dev(*dlg, 200, 200), Qt::RightButton);
    EXPECT_EQ(dlg->SketchDrawMode(), 1);
    EXPECT_TRUE(dlg->rbRemove->isChecked());
    EXPECT_EQ(dlg->Model()->MaskStack()->BlobList().Count(), 0);
}

TEST_F(TraceWizard, SketchLassoAndRectangleAddMaskShapesWithThePaintValue)
{
    auto dlg = Open(DiscImage(200, 200, 100, 100, 50));
    // The stack belongs to the dialog's model, so this pointer is good only as long as dlg lives.
    TMaskBlobStack* S = dlg->Model()->MaskStack();
    dlg->cbDrawTools->setChecked(true);
    EXPECT_FALSE(dlg->cbShowGrid->isChecked()) << "drawing tools switch the grid off";
    Click(dlg->btnSketch);
    Drag(dlg->PaintBox, ViewPt(*dlg, 20, 20), ViewPt(*dlg, 60, 30));
    ASSERT_EQ(S->BlobList().Count(), 1);
    // A remove shape carries the value 254 and an include shape 255. The value is fixed when the
    // shape is drawn, so the brush chosen next affects only later shapes.
    EXPECT_EQ(S->BlobList().ItemAs<TMaskBlob>(0)->Value(), 254);
    EXPECT_TRUE(dlg->btnUndo->isEnabled());
    EXPECT_TRUE(dlg->btnResetAll->isEnabled());
    EXPECT_TRUE(dlg->btnInvert->isEnabled());

    Click(dlg->rbInclude);
    Click(dlg->btnLasso);
    Drag(dlg->PaintBox, ViewPt(*dlg, 120, 120), ViewPt(*dlg, 180, 130));
    Drag(dlg->PaintBox, ViewPt(*dlg, 180, 130), ViewPt(*dlg, 150, 180));
    ASSERT_EQ(S->BlobList().Count(), 3) << "each lasso drag without Shift ends its polygon";
    EXPECT_EQ(S->BlobList().ItemAs<TMaskBlob>(2)->Value(), 255);

    Click(dlg->btnRect);
    Drag(dlg->PaintBox, ViewPt(*dlg, 10, 150), ViewPt(*dlg, 10, 150, 3, -3));
    EXPECT_EQ(S->BlobList().Count(), 3) << "a drag of 3 pixels or less is a click";
    Drag(dlg->PaintBox, ViewPt(*dlg, 10, 150), ViewPt(*dlg, 40, 190));
    ASSERT_EQ(S->BlobList().Count(), 4);
    // The bounds of a shape are in source pixels, not view pixels, so they can be compared with
    // the source points the drag was given.
    const TBounds2D& b = S->BlobList().ItemAs<TMaskBlob>(3)->Bounds();
    // Mouse positions are whole view pixels: one view pixel (200 source px in about 510) apart.
    EXPECT_NEAR(b.Min.X, 10, 0.6);
    EXPECT_NEAR(b.Max.Y, 190, 0.6);
    Shot(*dlg, "step1_mask_tools");
}

TEST_F(TraceWizard, CurveEndsWithEnterAndEscapeAbandonsIt)
{
    auto dlg = Open(DiscImage(200, 200, 100, 100, 50));
    TMaskBlobStack* S = dlg->Model()->MaskStack();
    dlg->cbDrawTools->setChecked(true);
    Click(dlg->btnCurve);
    for (auto p : {ViewPt(*dlg, 20, 20), ViewPt(*dlg, 80, 30), ViewPt(*dlg, 60, 90)})
        ClickAt(dlg->PaintBox, p);
    EXPECT_TRUE(S->HasPolyPts());
    // The first Escape is used up by the unfinished curve: its points go and no shape is added.
    // Were it passed on, the dialog would close and the other shapes would be lost with it.
    QTest::keyClick(dlg->PaintBox, Qt::Key_Escape);
    EXPECT_FALSE(S->HasPolyPts());
    EXPECT_EQ(S->BlobList().Count(), 0);
    EXPECT_TRUE(dlg->isVisible()) << "Escape belongs to the curve here";
    for (auto p : {ViewPt(*dlg, 20, 20), ViewPt(*dlg, 80, 30), ViewPt(*dlg, 60, 90)})
        ClickAt(dlg->PaintBox, p);
    // Return likewise belongs to the open curve and ends it as one shape.
    QTest::keyClick(dlg->PaintBox, Qt::Key_Return);
    EXPECT_EQ(S->BlobList().Count(), 1);
    EXPECT_FALSE(S->HasPolyPts());
}

TEST_F(TraceWizard, InvertTurnsARemoveShapeIntoAnIncludeShapeAndChecksIncludeBrush)
{
    auto dlg = Open(DiscImage(200, 200, 100, 100, 50));
    TMaskBlobStack* S = dlg->Model()->MaskStack();
    dlg->cbDrawTools->setChecked(true);
    Click(dlg->btnRect);
    Drag(dlg->PaintBox, ViewPt(*dlg, 10, 10), ViewPt(*dlg, 50, 50));
    ASSERT_EQ(S->BlobList().Count(), 1);
    // The bounds are copied, not referenced, because inverting may change the shape they come
    // from. The shape is also fetched again from the list after each inversion.
    const TBounds2D before = S->BlobList().ItemAs<TMaskBlob>(0)->Bounds();
    Click(dlg->btnInvert);
    ASSERT_EQ(S->BlobList().Count(), 1);
    EXPECT_EQ(S->BlobList().ItemAs<TMaskBlob>(0)->Value(), 255);
    EXPECT_EQ(S->BlobList().ItemAs<TMaskBlob>(0)->Bounds().Min.X, before.Min.X);
    EXPECT_TRUE(dlg->rbInclude->isChecked());
    EXPECT_EQ(dlg->SketchDrawMode(), 2);
    Click(dlg->btnInvert);
    EXPECT_EQ(S->BlobList().ItemAs<TMaskBlob>(0)->Value(), 254);
    EXPECT_TRUE(dlg->rbRemove->isChecked());
}

TEST_F(TraceWizard, UndoThenANewShapeThenRedoPutsTheUndoneShapeOnTop)
{
    auto dlg = Open(DiscImage(200, 200, 100, 100, 50));
    TMaskBlobStack* S = dlg->Model()->MaskStack();
    dlg->cbDrawTools->setChecked(true);
    Click(dlg->btnRect);
    Drag(dlg->PaintBox, ViewPt(*dlg, 10, 10), ViewPt(*dlg, 50, 50));
    // Addresses tell the shapes apart. The undone shape has to stay alive outside the list,
    // because redo puts back that same object and not a copy.
    const TMaskBlob* a = S->BlobList().ItemAs<TMaskBlob>(0);
    Click(dlg->btnUndo);
    EXPECT_EQ(S->BlobList().Count(), 0);
    EXPECT_TRUE(dlg->btnRedo->isEnabled());
    Drag(dlg->PaintBox, ViewPt(*dlg, 100, 100), ViewPt(*dlg, 150, 150));
    const TMaskBlob* b = S->BlobList().ItemAs<TMaskBlob>(0);
    // Drawing a new shape after an undo does not empty the redo list here, unlike in many editors.
    // The undone shape returns above the newer one, so the order becomes b, a.
    Click(dlg->btnRedo);
    ASSERT_EQ(S->BlobList().Count(), 2);
    EXPECT_EQ(S->BlobList().ItemAs<TMaskBlob>(0), b);
    EXPECT_EQ(S->BlobList().ItemAs<TMaskBlob>(1), a);
    EXPECT_FALSE(dlg->btnRedo->isEnabled());

    // Reset clears the undo history as well, so the removed shapes cannot be brought back.
    Click(dlg->btnResetAll);
    EXPECT_EQ(S->BlobList().Count(), 0);
    EXPECT_FALSE(dlg->btnResetAll->isEnabled());
    EXPECT_FALSE(dlg->btnUndo->isEnabled());
}

TEST_F(TraceWizard, ARemoveRectangleKeepsItsPartOutOfTheTrace)
{
    // The right half of the disc is painted away: the base contour ends at the rectangle's edge.
    auto dlg = Open(DiscImage(200, 200, 100, 100, 50));
    dlg->cbDrawTools->setChecked(true);
    Click(dlg->btnRect);
    // The disc spans 50 to 150, so a rectangle from 120 to 190 cuts off its right part. The right
    // bound has to move from 150 to 120 while the left stays at 50.
    Drag(dlg->PaintBox, ViewPt(*dlg, 120, 20), ViewPt(*dlg, 190, 190));
    Click(dlg->btnNext);
    Click(dlg->btnNext);
    Click(dlg->btnNext);
    ASSERT_EQ(dlg->result(), mrYes);
    // The base path is measured and not the cutting path, whose edges would be shifted by the
    // offset.
    const TRectF b = PathBounds(*dlg->ContourResult()->ABasePath);
    // Mouse positions snap to view pixels (0.4 source px) and the cut edge is smoothed: 2 px.
    EXPECT_NEAR(b.Left, 50, 1.5);
    EXPECT_NEAR(b.Right, 120, 2.0);
}

TEST_F(TraceWizard, ZoomDragOfFivePixelsZoomsOneStepAndOfTwentyFitsTheRectangle)
{
    auto dlg = Open(DiscImage(200, 200, 100, 100, 50));
    TContourTraceModel* M = dlg->Model();
    const float vs0 = M->VS;
    const float W = float(dlg->PaintWrapper()->NativeWidth());
    Click(dlg->btnZoom);
    ASSERT_EQ(dlg->ZoomPanMode(), TContourTraceDlg::zpZoom);
    // A drag this short counts as a click and zooms one step, by the factor (W + 140) / W. In a
    // view 700 pixels wide that is 1.2.
    Drag(dlg->PaintBox, Dev(*dlg, 300, 300), Dev(*dlg, 305, 300));
    EXPECT_FLOAT_EQ(M->VS, vs0 * (W + 140) / W);
    EXPECT_EQ(dlg->ZoomPanMode(), TContourTraceDlg::zpNone) << "the zoom tool switches itself off";

    Click(dlg->btnViewAll);
    EXPECT_FLOAT_EQ(M->VS, vs0);
    Click(dlg->btnZoom);
    const QPointF a = ViewPt(*dlg, 50, 50), b = ViewPt(*dlg, 90, 70);
    // The rectangle has to be more than 20 device pixels wide, or the drag could be taken for a
    // click and the fit would not be tested. The positions are logical, hence the factor.
    ASSERT_GT((b.x() - a.x()) * dlg->PaintBox->devicePixelRatioF(), 20);
    Drag(dlg->PaintBox, a, b);
    // The dragged 40 x 20 source rectangle fits the view less 40 pixels.
    const float H = float(dlg->PaintWrapper()->NativeHeight());
    // The smaller ratio wins so that the whole rectangle fits. In a view of 700 x 500 the width
    // gives 660 / 40 = 16.5 and the height 460 / 20 = 23, so the scale is 16.5.
    const float ex = std::min((W - 40) / 40.0f, (H - 40) / 20.0f);
    EXPECT_NEAR(M->VS, ex, ex * 0.05) << "corners are whole view pixels";
}

TEST_F(TraceWizard, PanMovesTheViewAndTheScrollBarsFollow)
{
    auto dlg = Open(DiscImage(200, 200, 100, 100, 50));
    TContourTraceModel* M = dlg->Model();
    const float x0 = M->VSX, y0 = M->VSY;
    const int h0 = dlg->sbHorz->value();
    Click(dlg->btnPan);
    Drag(dlg->PaintBox, Dev(*dlg, 100, 100), Dev(*dlg, 130, 90));
    EXPECT_FLOAT_EQ(M->VSX, x0 + 30);
    EXPECT_FLOAT_EQ(M->VSY, y0 - 10);
    // The scroll position runs against the picture: moving the picture 30 pixels to the right
    // lowers the position by 30.
    EXPECT_EQ(dlg->sbHorz->value(), h0 - 30);
    EXPECT_EQ(dlg->ZoomPanMode(), TContourTraceDlg::zpPan) << "pan stays on";
    Click(dlg->btnPan);
    EXPECT_EQ(dlg->ZoomPanMode(), TContourTraceDlg::zpNone);
    dlg->sbHorz->setValue(h0);
    EXPECT_FLOAT_EQ(M->VSX, std::nearbyint(x0)) << "scroll positions are whole device pixels";
}

TEST_F(TraceWizard, ColourPickOnATransparentPixelWithoutArtworkMaskIsBlendedOverWhite)
{
    QImage im = tracefix::WhiteImage(100, 100, true);
    im.setPixel(50, 50, qRgba(0, 0, 255, 128));
    auto dlg = Open(im);
    // With the artwork mask off, alpha no longer decides what is traced. Picks then work on the
    // colour as seen over white, so a half transparent pixel is matched by its blended colour.
    dlg->swUseArtMask->setChecked(false);
    EXPECT_TRUE(dlg->cbClip->isChecked()) << "clipping follows the switch's opposite";
    dlg->cbColorRange->setChecked(true);
    EXPECT_EQ(dlg->SketchTool(), TContourTraceDlg::stPickRemove);
    EXPECT_TRUE(dlg->Model()->UseColorList);
    ClickAt(dlg->PaintBox, ViewPt(*dlg, 50, 50));
    ASSERT_EQ(dlg->Model()->ColorMatchList.size(), 1u);
    const TColorMatchObj& pick = *dlg->Model()->ColorMatchList[0];
    // 0 * 128/255 + 255 * 127/255 rounded = 127; blue 255 stays.
    EXPECT_EQ(pick.RefColor & 0xFFFFFFu, 0x7F7FFFu);
    // 40 is the range a new pick gets without any control being touched. It is no foreground pick
    // because the colour range starts with the remove picker.
    EXPECT_EQ(pick.MatchRange, 40);
    EXPECT_FALSE(pick.IsFG);
    EXPECT_FALSE(dlg->PickSwatch->isHidden());

    // A pick outside the source is ignored; delete removes the last pick.
    ClickAt(dlg->PaintBox, Dev(*dlg, 2, 2));
    EXPECT_EQ(dlg->Model()->ColorMatchList.size(), 1u);
    Click(dlg->btnDelPick);
    EXPECT_TRUE(dlg->Model()->ColorMatchList.empty());
    EXPECT_TRUE(dlg->PickSwatch->isHidden());
}

TEST_F(TraceWizard, BleedPickerTakesTheColourUnderTheMouse)
{
    QImage im = DiscImage(200, 200, 100, 100, 60, false, QColor(200, 30, 40));
    auto dlg = Open(im);
    Click(dlg->btnNext);
    Click(dlg->btnNext);
    ASSERT_EQ(dlg->ViewMode(), TContourTraceDlg::vmOffset);
    dlg->cbBleed->setChecked(true);
    // White is set first because the colour estimated from the disc's border is already close to
    // the disc's own. The match below then has to come from the pick.
    dlg->SetBleedColor(0xFFFFFFFFu);
    Click(dlg->btnBleedPick);
    ASSERT_EQ(dlg->ZoomPanMode(), TContourTraceDlg::zpBleedPick);
    Send(dlg->PaintBox, QEvent::MouseMove, ViewPt(*dlg, 100, 100), Qt::NoButton, Qt::NoButton);
    Shot(*dlg, "step4_bleed_picker");
    ClickAt(dlg->PaintBox, ViewPt(*dlg, 100, 100));
    // The value is opaque ARGB: 200, 30, 40 are C8, 1E, 28 in hexadecimal.
    EXPECT_EQ(dlg->BleedColor(), 0xFFC81E28u);
    EXPECT_EQ(dlg->ZoomPanMode(), TContourTraceDlg::zpNone);
    EXPECT_FALSE(dlg->btnBleedPick->isChecked());
}

TEST_F(TraceWizard, IncludeHolesOfTheOffsetStepDecidesTheHolesOfBothPaths)
{
    // Each MoveTo starts a new closed figure, so their number is the number of outlines: a ring
    // has two, the outer circle and its hole.
    auto figures = [](const TPathData* p) {
        int n = 0;
        for (const TPathPoint& q : p->Entries())
            n += q.Kind == TPathPointKind::MoveTo;
        return n;
    };
    for (const bool holes : {true, false}) {
        auto dlg = Open(tracefix::RingImage(200, 200, 100, 100, 70, 35));
        Click(dlg->btnNext);
        Click(dlg->btnNext);
        ASSERT_EQ(dlg->ViewMode(), TContourTraceDlg::vmOffset);
        EXPECT_TRUE(dlg->cbOSHoles->isChecked()) << "taken from the smoothing step";
        dlg->cbOSHoles->setChecked(holes);
        bool done = true;
        dlg->IdleHandler(nullptr, done);
        Click(dlg->btnNext);
        ASSERT_EQ(dlg->result(), mrYes) << holes;
        // This is the wizard's own pointer without a reference of the test's, which is enough
        // because dlg lives until the end of the round.
        const TContourResult* r = dlg->ContourResult();
        ASSERT_TRUE(r->ABasePath && r->ACutPath);
        EXPECT_EQ(figures(r->ABasePath.get()), holes ? 2 : 1) << holes;
        EXPECT_EQ(figures(r->ACutPath.get()), holes ? 2 : 1) << holes;
    }
}

TEST_F(TraceWizard, ShowGridAndDrawingToolsSwitchTheirControlsAndNotes)
{
    auto dlg = Open(DiscImage(120, 80, 60, 40, 20));
    EXPECT_TRUE(dlg->cbShowGrid->isChecked());
    EXPECT_TRUE(dlg->tbOpacity->isHidden());
    EXPECT_FALSE(dlg->lbGridNote->isHidden());
    EXPECT_TRUE(dlg->DrawToolsPanel->isHidden());
    EXPECT_FALSE(dlg->lbDrawNote->isHidden());
    // The grid and the drawing tools exclude each other: switching the tools on clears the grid
    // box, and that in turn brings up the opacity slider in place of its note.
    dlg->cbDrawTools->setChecked(true);
    EXPECT_FALSE(dlg->DrawToolsPanel->isHidden());
    EXPECT_TRUE(dlg->lbDrawNote->isHidden());
    EXPECT_FALSE(dlg->cbShowGrid->isChecked());
    EXPECT_FALSE(dlg->tbOpacity->isHidden());
    EXPECT_TRUE(dlg->lbGridNote->isHidden());
    dlg->cbColorRange->setChecked(true);
    EXPECT_FALSE(dlg->ColorRangePanel->isHidden());
    EXPECT_TRUE(dlg->lbColorNote->isHidden());
    // Switching the colour range off has to put the picker away too, and the model must stop using
    // the list, or picks no longer shown would still shape the trace.
    dlg->cbColorRange->setChecked(false);
    EXPECT_EQ(dlg->SketchTool(), TContourTraceDlg::stNone);
    EXPECT_FALSE(dlg->Model()->UseColorList);
}

TEST_F(TraceWizard, DoubleClickFinishesACurve)
{
    auto dlg = Open(DiscImage(200, 200, 100, 100, 50));
    TMaskBlobStack* S = dlg->Model()->MaskStack();
    dlg->cbDrawTools->setChecked(true);
    Click(dlg->btnCurve);
    // Two points come from plain clicks. The third comes with the double click, which has to both
    // place it and end the curve, leaving one shape and no pending points.
    for (auto p : {ViewPt(*dlg, 20, 20), ViewPt(*dlg, 80, 30)})
        ClickAt(dlg->PaintBox, p);
    // Qt's order: press, double click, release.
    const QPointF p = ViewPt(*dlg, 60, 90);
    Send(dlg->PaintBox, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    Send(dlg->PaintBox, QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
    Send(dlg->PaintBox, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(S->BlobList().Count(), 1);
    EXPECT_FALSE(S->HasPolyPts());
}

TEST_F(TraceWizard, BleedColourBoxOpensTheColourDialogThroughTheDialogService)
{
    auto dlg = Open(DiscImage(160, 120, 80, 60, 30));
    Click(dlg->btnNext);
    Click(dlg->btnNext);
    dlg->cbBleed->setChecked(true);
    // The handler stands in for showing the dialog. It sets the colour through the Qt property, so
    // the test need not know the dialog's class, and the value it returns is taken as the dialog's
    // result.
    FService->PushFormHandler([](QDialog& d) {
        d.setProperty("currentColor", QColor(10, 200, 30));
        return mrOk;
    });
    Click(dlg->BleedColorBox);
    EXPECT_EQ(FService->FormsShown, 1);
    // Opaque ARGB again: 10, 200, 30 are 0A, C8, 1E.
    EXPECT_EQ(dlg->BleedColor(), 0xFF0AC81Eu);
    // This handler changes the colour before it cancels, so the unchanged bleed colour shows that
    // the dialog's result decides, not the colour left in it.
    FService->PushFormHandler([](QDialog& d) {
        d.setProperty("currentColor", QColor(1, 2, 3));
        return mrCancel;
    });
    Click(dlg->BleedColorBox);
    EXPECT_EQ(dlg->BleedColor(), 0xFF0AC81Eu) << "a cancelled dialog changes nothing";
}

// At a fractional screen scale the preview's place in the dialog decides its native size, which can
// fall a device row or column short of the pixels the dialog gives the preview. Every device pixel of
// the preview is still painted: none keeps the marker colour under it.
TEST_F(TraceWizard, EveryDevicePixelOfThePreviewIsPainted)
{
    auto dlg = Open(DiscImage(200, 200, 100, 100, 50));
    // Pending layout work is finished first, so that the preview's position and size read below
    // are final.
    QApplication::processEvents();
    QWidget* pb = dlg->PaintBox;
    const qreal dpr = pb->devicePixelRatioF();
    // The marker is magenta, which does not occur in the black and white picture, so a marker
    // pixel left over is one that nothing was painted on.
    const QRgb marker = qRgb(255, 0, 255);
    const QPoint org = pb->mapTo(dlg.get(), QPoint(0, 0));
    const QImage img = corvane::test::RenderOverMarker(*dlg, marker);
    // The preview's logical place is converted to the device pixels that the dialog gives it, and
    // all of these have to be covered, including a last row or column that is only partly inside.
    const QRect dev = corvane::test::DeviceRect(org, pb->size(), dpr);
    const int unpainted = corvane::test::PixelsLeft(img, dev, marker);
    EXPECT_EQ(unpainted, 0) << "preview at " << org.x() << "," << org.y() << " size " << pb->width() << "x"
                            << pb->height() << " scale " << dpr;
}

// The colour pick's cross stands on the device pixel under the pointer, wherever the preview sits in
// the dialog and at any screen scale (the window reports a device pixel's corner in logical units).
TEST_F(TraceWizard, ThePickCrossStandsOnTheDevicePixelUnderThePointer)
{
    auto dlg = Open(tracefix::WhiteImage(100, 100, false));
    dlg->cbColorRange->setChecked(true);
    ASSERT_EQ(dlg->SketchTool(), TContourTraceDlg::stPickRemove);
    QApplication::processEvents();
    QWidget* pb = dlg->PaintBox;
    const qreal dpr = pb->devicePixelRatioF();
    const QPoint org = pb->mapTo(dlg.get(), QPoint(0, 0));
    const QRect dev = corvane::test::DeviceRect(org, pb->size(), dpr);
    const QRgb green = qRgb(0, 255, 0);
    // Steps of 7 and 5 device pixels fall on different fractions of a logical pixel at a
    // fractional scale, so a rounding error that happens to vanish at one position shows at
    // another.
    for (int i = 0; i < 6; ++i) {
        // A device pixel of the dialog inside the preview; the pointer on it in logical units.
        const QPoint device = dev.center() + QPoint(i * 7, i * 5);
        // The pixel is divided by the scale to get a logical position in the dialog, then made
        // relative to the preview. At scale 1.5 with the preview at 10, device pixel 301 is 200.67
        // in the dialog and 190.67 in the preview.
        const QPointF local = QPointF(device) / dpr - QPointF(org);
        Send(pb, QEvent::MouseMove, local, Qt::NoButton, Qt::NoButton);
        // The image has one pixel for each device pixel of the dialog. Setting its ratio lets the
        // dialog paint in logical units as on the screen, so image coordinates are device
        // coordinates in the scans below.
        QImage img(dlg->size() * dpr, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(dpr);
        img.fill(Qt::black);
        dlg->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        // The cross's arms run four pixels either side of its centre.
        int column = -1, row = -1;
        // The vertical arm is found three pixels above and below the pointer's row, inside its
        // reach of four and clear of the horizontal arm. If there is no cross within eight pixels,
        // column stays -1 and the check fails.
        for (int x = device.x() - 8; x <= device.x() + 8; ++x)
            if (img.pixel(x, device.y() - 3) == green && img.pixel(x, device.y() + 3) == green)
                column = x;
        // The same search turned by 90 degrees finds the row of the horizontal arm.
        for (int y = device.y() - 8; y <= device.y() + 8; ++y)
            if (img.pixel(device.x() - 3, y) == green && img.pixel(device.x() + 3, y) == green)
                row = y;
        EXPECT_EQ(column, device.x()) << "pointer on " << device.x() << "," << device.y() << " preview at "
                                      << org.x() << "," << org.y() << " scale " << dpr;
        EXPECT_EQ(row, device.y()) << "pointer on " << device.x() << "," << device.y() << " preview at "
                                   << org.x() << "," << org.y() << " scale " << dpr;
    }
}

// The steps' frame shows on all four sides at the outermost device pixels of its place in the dialog,
// also at a fractional screen scale where its logical edges fall between device pixels.
TEST_F(TraceWizard, TheStepsFrameIsDrawnOnItsOuterDevicePixels)
{
    auto dlg = Open(DiscImage(200, 200, 100, 100, 50));
    QApplication::processEvents();
    const QWidget* steps = dlg->MyTabs;
    const qreal dpr = steps->devicePixelRatioF();
    // Scale 1 and fractional scales such as 1.25 or 1.5 are tested; 2 and 3 are skipped.
    if (dpr > 1 && dpr == std::floor(dpr))
        GTEST_SKIP() << "at a whole screen scale above 1 the style's own frame is kept";
    // The helper returns the missing sides as text, so an empty string means that all four were
    // found, and a failure names the side.
    EXPECT_EQ(corvane::test::ChildFrameSidesMissing(*dlg, *steps), "") << "scale " << dpr;
}
