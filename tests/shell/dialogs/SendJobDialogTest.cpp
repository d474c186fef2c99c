// The send-job dialog on its own: the preview asks its event what would be sent and Send follows the
// answer; the artwork choice repaints at once; the caption tells print and cut from cut only; only
// Send gives OK; the preview's picture is kept until what it shows changes.
#include "foundation/ui/ModalWrappers.h"
#include "shell/dialogs/SendShapesToCutDlg.h"
#include "text/ui/PaintBoxWidget.h"
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include "support/DevicePixels.h"

namespace {

struct TPreviewCall {
    float W, H;
    bool All, WireFrame;
};

} // namespace

class SendJobDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only the whole artwork lies on the page; the selection does not.
        Dlg.OnRenderCutPreview = [this](QPainter& C, float vw, float vh, bool All, bool WF) {
            Calls.push_back({vw, vh, All, WF});
            if (All)
                C.fillRect(QRectF(vw / 4, vh / 4, vw / 2, vh / 2), Qt::red);
            return All;
        };
        Dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Dlg));
    }
    TSendJobDlg Dlg;
    std::vector<TPreviewCall> Calls;
};

TEST_F(SendJobDialogTest, SendFollowsWhatThePreviewReportsForTheArtworkChoice)
{
    EXPECT_TRUE(Dlg.rSelOnly->isChecked()); // the form's own default
    Dlg.Preview->repaint();
    ASSERT_FALSE(Calls.empty());
    EXPECT_EQ(Calls.back().W, float(Dlg.Preview->width()));
    EXPECT_EQ(Calls.back().H, float(Dlg.Preview->height()));
    EXPECT_FALSE(Calls.back().All);
    EXPECT_FALSE(Dlg.dSend->isEnabled()); // nothing of the selection would be sent

    // Choosing all artwork paints at once, and Send follows before the change returns.
    Calls.clear();
    Dlg.rSelectAll->setChecked(true);
    ASSERT_FALSE(Calls.empty());
    EXPECT_TRUE(Calls.back().All);
    EXPECT_TRUE(Dlg.dSend->isEnabled());

    // The box is grey around what the event drew.
    const QImage img = Dlg.Preview->grab().toImage();
    EXPECT_EQ(img.pixel(1, 1), 0xFF808080u);
    EXPECT_EQ(img.pixel(img.width() / 2, img.height() / 2), 0xFFFF0000u);

    Calls.clear();
    Dlg.cWireFramePrev->setChecked(true);
    Dlg.Preview->repaint();
    ASSERT_FALSE(Calls.empty());
    EXPECT_TRUE(Calls.back().WireFrame);
}

// Repaints lay the kept picture; only a change of what it shows (the artwork or wireframe choice,
// the box's size) draws it again, once, and the picture laid is what the event draws.
TEST_F(SendJobDialogTest, ThePreviewIsDrawnOncePerChangeAndRepaintsLayTheKeptPicture)
{
    Dlg.Preview->repaint();
    struct Step {
        const char* Name;
        std::function<void()> Change;
        size_t Drawings;
    };
    const std::vector<Step> steps = {
        {"repaints", [] {}, 0},
        {"all artwork", [this] { Dlg.rSelectAll->setChecked(true); }, 1},
        {"wireframe", [this] { Dlg.cWireFramePrev->setChecked(true); }, 1},
        {"wireframe again", [this] { Dlg.cWireFramePrev->setChecked(true); }, 0},
        {"smaller box", [this] { Dlg.Preview->resize(300, 280); }, 1},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.Name);
        Calls.clear();
        st.Change();
        for (int i = 0; i < 5; ++i) {
            Dlg.Preview->update();
            Dlg.Preview->repaint();
            QApplication::processEvents();
        }
        EXPECT_EQ(Calls.size(), st.Drawings);
    }
    EXPECT_TRUE(Dlg.dSend->isEnabled()); // kept with the picture
    // What is laid is what the event draws straight onto a grey box of the same pixels.
    const QImage shown = Dlg.Preview->grab().toImage();
    QImage straight(shown.size(), QImage::Format_ARGB32_Premultiplied);
    straight.setDevicePixelRatio(shown.devicePixelRatio());
    {
        QPainter p(&straight);
        p.fillRect(QRectF(0, 0, Dlg.Preview->width(), Dlg.Preview->height()), QColor::fromRgba(0xFF808080));
        Dlg.OnRenderCutPreview(p, float(Dlg.Preview->width()), float(Dlg.Preview->height()), true, true);
    }
    EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32), straight.convertToFormat(QImage::Format_ARGB32));
}

TEST_F(SendJobDialogTest, WithoutAPreviewEventSendKeepsItsState)
{
    Dlg.OnRenderCutPreview = nullptr;
    Dlg.dSend->setEnabled(true);
    Dlg.Preview->repaint();
    EXPECT_TRUE(Dlg.dSend->isEnabled());
    EXPECT_EQ(Dlg.Preview->grab().toImage().pixel(5, 5), 0xFF808080u);
}

TEST_F(SendJobDialogTest, CaptionTellsPrintAndCutFromCutOnly)
{
    EXPECT_EQ(Dlg.windowTitle(), QStringLiteral("Send Artwork to Cutter"));
    Dlg.SetIsPrintAndCut(true);
    EXPECT_EQ(Dlg.windowTitle(), QStringLiteral("Send Print and Cut artwork"));
    Dlg.SetIsPrintAndCut(false);
    EXPECT_EQ(Dlg.windowTitle(), QStringLiteral("Send Cut Only artwork"));
}

TEST_F(SendJobDialogTest, OnlySendGivesOk)
{
    Dlg.hide();
    struct Case {
        const char* Name;
        std::function<void(TSendJobDlg&)> Act;
        int Result;
    };
    const std::vector<Case> cases = {
        {"Send", [](TSendJobDlg& d) { QTest::mouseClick(d.dSend, Qt::LeftButton); }, mrOk},
        {"Cancel", [](TSendJobDlg& d) { QTest::mouseClick(d.dCancel, Qt::LeftButton); }, mrCancel},
        {"window closed", [](TSendJobDlg& d) { d.close(); }, QDialog::Rejected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TSendJobDlg d;
        d.dSend->setEnabled(true);
        QTimer::singleShot(0, &d, [&] { c.Act(d); });
        QTimer::singleShot(5000, &d, [&] { d.done(99); }); // a hang ends the case, not the run
        EXPECT_EQ(d.exec(), c.Result);
    }
}

// Keyboard only: Tab walks from the choices to the buttons and back, and the arrows move a choice
// within its group.
TEST_F(SendJobDialogTest, TabReachesTheChoicesAndTheButtonsAndArrowsMoveAChoice)
{
    Dlg.rSelectAll->setChecked(true); // Send is enabled
    Dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Dlg));
    std::vector<QWidget*> seen;
    for (int i = 0; i < 16; ++i) {
        QWidget* f = QApplication::focusWidget();
        ASSERT_NE(f, nullptr) << "no focus after " << i << " Tab presses";
        seen.push_back(f);
        QTest::keyClick(f, Qt::Key_Tab);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{Dlg.rSelectAll, Dlg.rOrigin, Dlg.cSendAsSameCol,
                                                      Dlg.cWireFramePrev, Dlg.dSend, Dlg.dCancel})
        EXPECT_NE(std::find(seen.begin(), seen.end(), w), seen.end()) << w->objectName().toStdString();
    Dlg.rOrigin->setFocus();
    QTest::keyClick(Dlg.rOrigin, Qt::Key_Down);
    EXPECT_TRUE(Dlg.rKeepTogether->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), Dlg.rKeepTogether);
}

// The options' pane shows its frame on all four sides at the outermost device pixels of its place,
// also at a fractional screen scale where its logical edges fall between device pixels.
TEST_F(SendJobDialogTest, TheOptionsFrameIsDrawnOnItsOuterDevicePixels)
{
    const QWidget* pane = Dlg.OptionsPages;
    const qreal dpr = pane->devicePixelRatioF();
    if (dpr > 1 && dpr == std::floor(dpr))
        GTEST_SKIP() << "at a whole screen scale above 1 the style's own frame is kept";
    EXPECT_EQ(corvane::test::ChildFrameSidesMissing(Dlg, *pane), "") << "scale " << dpr;
}

