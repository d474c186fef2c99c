// The image import dialog: the preview and the size text, the two choices and their frames, and the
// resolution remembered across dialogs, also after a cancel.
#include "shell/dialogs/LoadImgDlg.h"
#include "text/ui/DialogFixture.h"
#include "text/ui/PaintBoxWidget.h"
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest/QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

class ImageImportDialog : public texttest::DialogTest {
protected:
    void SetUp() override
    {
        texttest::DialogTest::SetUp();
        ResetImageInState();
    }
    void TearDown() override
    {
        ResetImageInState();
        texttest::DialogTest::TearDown();
    }
};

} // namespace

TEST_F(ImageImportDialog, NoPictureLeavesTheTextAndNoPreview)
{
    TImageImportDlg d;
    d.Connect(nullptr);
    EXPECT_EQ(d.lbImgInf->text(), QStringLiteral("(no image loaded)"));
    EXPECT_EQ(d.Preview(), nullptr);
    EXPECT_TRUE(d.OptionsPages->tabBar()->isHidden());
    EXPECT_EQ(d.size(), QSize(850, 561));
}

TEST_F(ImageImportDialog, PreviewFitsThePictureIntoTheBoxLessSixtyAndCentresIt)
{
    QImage src(200, 100, QImage::Format_ARGB32);
    src.fill(QColor::fromRgba(0xFF2050A0));
    TImageImportDlg d;
    d.Connect(&src);
    EXPECT_EQ(d.lbImgInf->text(), QStringLiteral("(200 x 100 pixels)"));
    const QImage* prev = d.Preview();
    ASSERT_NE(prev, nullptr);
    ASSERT_EQ(prev->size(), d.PreviewBox->size());
    // 520 x 500 less 60 each way: 460 x 440; the picture scales by 2.3 to 460 x 230 and is centred
    // at (30, 135). Pixels a few units inside and outside its edges avoid the smoothed border.
    EXPECT_EQ(prev->pixel(2, 2), 0xFFE0E0E0u);
    EXPECT_EQ(prev->pixel(260, 250), 0xFF2050A0u);
    EXPECT_EQ(prev->pixel(33, 138), 0xFF2050A0u);
    EXPECT_EQ(prev->pixel(26, 250), 0xFFE0E0E0u);
    EXPECT_EQ(prev->pixel(260, 131), 0xFFE0E0E0u);
    EXPECT_EQ(prev->pixel(260, 362), 0xFF2050A0u);
    EXPECT_EQ(prev->pixel(260, 369), 0xFFE0E0E0u);
    // The box paints it unscaled at its top-left corner.
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    const QImage shot = d.PreviewBox->grab().toImage();
    const double s = d.PreviewBox->devicePixelRatioF();
    EXPECT_EQ(shot.pixel(int(260 * s), int(250 * s)), 0xFF2050A0u);
    EXPECT_EQ(shot.pixel(int(5 * s), int(5 * s)), 0xFFE0E0E0u);
}

TEST_F(ImageImportDialog, PressesOnAChoiceAreaOrItsTextChooseItAndMoveTheFrame)
{
    TImageImportDlg d;
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    EXPECT_TRUE(d.rPrintAndCut->isChecked());
    EXPECT_FALSE(d.rPrintCut->isHidden());
    EXPECT_TRUE(d.rCutBox->isHidden());
    QTest::mouseClick(d.CutOnlyInfo, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(d.rCutOnly->isChecked());
    EXPECT_FALSE(d.rPrintAndCut->isChecked());
    EXPECT_TRUE(d.rPrintCut->isHidden());
    EXPECT_FALSE(d.rCutBox->isHidden());
    EXPECT_FALSE(d.IsPrintAndCut());
    QTest::mouseClick(d.AreaPrintCut, Qt::LeftButton, {},
                      QPoint(d.AreaPrintCut->width() - 4, d.AreaPrintCut->height() - 4));
    EXPECT_TRUE(d.IsPrintAndCut());
    EXPECT_FALSE(d.rPrintCut->isHidden());
    EXPECT_TRUE(d.rCutBox->isHidden());
}

TEST_F(ImageImportDialog, ResolutionIsRememberedAfterNextAndAfterCancel)
{
    const float expected[] = {0, 72, 96, 150, 200, 300};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(ImageInDPIOfItem(i), expected[i]);
    {
        TImageImportDlg d;
        EXPECT_EQ(d.cbDPI->currentText(), QStringLiteral("Auto (Default)"));
        FService->PushFormHandler([](QDialog& form) {
            auto& f = static_cast<TImageImportDlg&>(form);
            f.cbDPI->setCurrentIndex(f.cbDPI->findText(QStringLiteral("150 DPI")));
            QTest::mouseClick(f.dBack, Qt::LeftButton);
            return TModalResult(f.result());
        });
        EXPECT_NE(ShowFormModal(&d), mrOk);
    }
    EXPECT_EQ(ImageInLastDPIIndex(), 3);
    EXPECT_EQ(ImageInDPI(), 150);
    {
        TImageImportDlg d;
        EXPECT_EQ(d.cbDPI->currentText(), QStringLiteral("150 DPI"));
        FService->PushFormHandler([](QDialog& form) {
            auto& f = static_cast<TImageImportDlg&>(form);
            f.cbDPI->setCurrentIndex(5);
            f.rCutOnly->setChecked(true);
            QTest::mouseClick(f.dNext, Qt::LeftButton);
            return TModalResult(f.result());
        });
        EXPECT_EQ(ShowFormModal(&d), mrOk);
        EXPECT_EQ(ImageInDPI(), 300) << "Next stores at once";
        EXPECT_FALSE(d.IsPrintAndCut());
    }
    // A remembered item the list cannot select falls back to the first.
    SetImageInResolution(9, 600);
    TImageImportDlg d;
    EXPECT_EQ(d.cbDPI->currentIndex(), 0);
}

// Keyboard only: the tab control whose tabs are hidden holds no focus, so Tab walks the choice,
// the resolution and the buttons, and the keys reach them.
TEST_F(ImageImportDialog, TabReachesTheChoiceTheResolutionAndTheButtons)
{
    TImageImportDlg d;
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    std::vector<QWidget*> seen;
    for (int i = 0; i < 12; ++i) {
        QWidget* f = QApplication::focusWidget();
        ASSERT_NE(f, nullptr) << "no focus after " << i << " Tab presses";
        seen.push_back(f);
        QTest::keyClick(f, Qt::Key_Tab);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{d.rPrintAndCut, d.cbDPI, d.dBack, d.dNext})
        EXPECT_NE(std::find(seen.begin(), seen.end(), w), seen.end()) << w->objectName().toStdString();
}
