// The colour dialog: hexadecimal entry (the sixth digit applies), R,G,B entry, the palette, the
// job colours list and its active row, the wheel, and the modal round through the scripted service.
#include "foundation/text/ColorNames.h"
#include "shell/dialogs/ColorText.h"
#include "shell/dialogs/KestoHexClrDlg.h"
#include "text/ui/DialogFixture.h"
#include "text/ui/PaintBoxWidget.h"
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

// Tests the dialog while it is shown without a modal loop, so input events can be sent to its
// controls and the result read right after. The wheel, the swatch, the palette and the entries
// must agree after each change, whichever of them caused it.
class ColorDialog : public texttest::DialogTest {
protected:
    void SetUp() override
    {
        texttest::DialogTest::SetUp();
        Dlg = std::make_unique<THexColorDlg>();
        Dlg->show();
        // Waiting until the window is exposed makes sure the controls are laid out before clicks
        // are aimed at them or a picture is taken.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Dlg.get()));
    }
    void TearDown() override
    {
        Dlg.reset();
        texttest::DialogTest::TearDown();
    }
    TPackColorWheel& Wheel() const { return *Dlg->ColorWheel; }
    // Key clicks pass through the entry's input filter as real typing does, which setText() would
    // not. The entry is emptied first, so the digits given are all it holds.
    void TypeHex(const QString& digits)
    {
        Wheel().EditHex->clear();
        Wheel().EditHex->setFocus();
        QTest::keyClicks(Wheel().EditHex, digits);
    }
    // Finds the cell by its full colour value, alpha included, so only one of the standard colours
    // can be pressed. A failed ASSERT here leaves this helper only, and the calling test goes on.
    void PressCell(uint32_t col)
    {
        const auto& all = TColorSelector::StandardColors();
        const auto it = std::find(all.begin(), all.end(), col);
        ASSERT_NE(it, all.end());
        const QRectF r = Dlg->ColorSelector->CellRect(int32_t(it - all.begin()));
        QTest::mouseClick(Dlg->ColorSelector, Qt::LeftButton, {}, r.center().toPoint());
    }
    std::unique_ptr<THexColorDlg> Dlg;
};

} // namespace

TEST_F(ColorDialog, FiveHexDigitsChangeNothingTheSixthAppliesEverywhere)
{
    const uint32_t before = Wheel().SelectedColor();
    TypeHex(QStringLiteral("00ff0"));
    EXPECT_EQ(Wheel().SelectedColor(), before);
    EXPECT_EQ(Dlg->SwatchColor(), before);
    // Typed without clearing, this completes "00ff0" to 00ff00, and the colour gets full alpha.
    QTest::keyClicks(Wheel().EditHex, QStringLiteral("0"));
    EXPECT_EQ(Wheel().SelectedColor(), 0xFF00FF00u);
    EXPECT_EQ(Dlg->SwatchColor(), 0xFF00FF00u);
    EXPECT_EQ(Dlg->ColorSelector->SelectedColor(), 0xFF00FF00u);
    EXPECT_EQ(Wheel().Wheel().GetCurrColor(), 0xFF00FF00u);
    EXPECT_EQ(Dlg->lColorName->text(), ColorNameOf(0xFF00FF00));
    EXPECT_EQ(Wheel().EditG->text(), QStringLiteral("255"));
    // Letters other than hexadecimal digits never reach the entry.
    TypeHex(QStringLiteral("zz12"));
    // The two z are dropped and "12" remains. With fewer than six digits the green from before
    // stays selected.
    EXPECT_EQ(Wheel().EditHex->text(), QStringLiteral("12"));
    EXPECT_EQ(Wheel().SelectedColor(), 0xFF00FF00u);
}

TEST_F(ColorDialog, RgbEntriesAndPaletteSetTheWheelAndTheSwatch)
{
    Wheel().EditR->setText(QStringLiteral("18"));
    Wheel().EditG->setText(QStringLiteral("52"));
    Wheel().EditB->setText(QStringLiteral("86"));
    // setText() does not emit editingFinished, so it is sent by hand. One signal from the blue
    // entry applies all three channels: 18, 52 and 86 are 12, 34 and 56 in hexadecimal.
    emit Wheel().EditB->editingFinished();
    EXPECT_EQ(Wheel().SelectedColor(), 0xFF123456u);
    EXPECT_EQ(Wheel().EditHex->text(), QStringLiteral("123456"));
    EXPECT_EQ(Dlg->SwatchColor(), 0xFF123456u);
    PressCell(0xFF800080);
    EXPECT_EQ(Wheel().SelectedColor(), 0xFF800080u);
    EXPECT_EQ(Dlg->SwatchColor(), 0xFF800080u);
    EXPECT_EQ(Dlg->lColorName->text(), ColorNameOf(0xFF800080));
    EXPECT_EQ(TColorSelector::StandardColors().size(), 16u);
}

TEST_F(ColorDialog, JobColourRowStaysActiveOnlyWhileTheWheelShowsIt)
{
    Dlg->SetJobColors({0xFFFF0000, 0xFF0000FF});
    // Two rows of 24 pixels. The click at 24 + 12 = 36 below therefore hits the middle of the
    // second row, index 1.
    EXPECT_EQ(Dlg->pbJobCols->height(), 48);
    EXPECT_EQ(Dlg->ActiveCol, -1);
    QTest::mouseClick(Dlg->pbJobCols, Qt::LeftButton, {}, QPoint(60, 24 + 12));
    EXPECT_EQ(Dlg->ActiveCol, 1);
    EXPECT_EQ(Wheel().SelectedColor(), 0xFF0000FFu);
    EXPECT_EQ(Dlg->SwatchColor(), 0xFF0000FFu);
    // The active row's translucent blue over the list's background, right of the name.
    const QImage shot = Dlg->pbJobCols->grab().toImage();
    // The picture is in device pixels, so the logical points are scaled. Both lie in the same
    // column, one in the active second row and one in the first, and only the highlight should set
    // them apart.
    const double s = Dlg->pbJobCols->devicePixelRatioF();
    EXPECT_NE(shot.pixelColor(int(148 * s), int(26 * s)), shot.pixelColor(int(148 * s), int(2 * s)));
    PressCell(0xFF0000FF);
    EXPECT_EQ(Dlg->ActiveCol, 1) << "the same colour from the palette";
    // Red is the first job colour, yet no row becomes active: a palette press can only end the
    // active row, not choose another.
    PressCell(0xFFFF0000);
    EXPECT_EQ(Dlg->ActiveCol, -1) << "the wheel left the job colour";
    QTest::mouseClick(Dlg->pbJobCols, Qt::LeftButton, {}, QPoint(60, 12));
    EXPECT_EQ(Dlg->ActiveCol, 0);
    // 60 lies past the list's height of 48, where no row is left to choose.
    Dlg->pbJobColsMouseDown(60);
    EXPECT_EQ(Dlg->ActiveCol, -1) << "a press below the last row";
    Dlg->SetJobColors({});
    EXPECT_EQ(Dlg->pbJobCols->height(), 0);
}

TEST_F(ColorDialog, WheelDragChangesTheColourAndItsName)
{
    // Starting from a known colour puts the hue marker at a definite point on the ring, where the
    // drag has to begin.
    Wheel().SetSelectedColor(0xFFFF0000);
    TColorWheelDrawerSR& w = Wheel().Wheel();
    const double s = Wheel().WheelBox->devicePixelRatioF();
    // The wheel reckons in device pixels while mouse events use logical ones, hence the division
    // by the pixel ratio here and for the target point.
    const TPointF hue = w.GetCurrScreenHuePoint();
    const QPoint from(int(std::lround(hue.X / s)), int(std::lround(hue.Y / s)));
    // The ring's bottom (90 degrees on screen) is a hue of a quarter turn.
    const double c = w.Size() * 0.5 / s, r = (w.HueRad1() + w.HueRad2()) * 0.5 / s;
    const QPoint to(int(std::lround(c)), int(std::lround(c + r)));
    QTest::mousePress(Wheel().WheelBox, Qt::LeftButton, {}, from);
    // The event is built by hand so that it carries the left button as held, which makes the move
    // a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), Wheel().WheelBox->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Wheel().WheelBox, &move);
    QTest::mouseRelease(Wheel().WheelBox, Qt::LeftButton, {}, to);
    // A logical pixel of rounding turns the hue by under a degree.
    EXPECT_NEAR(w.CurrHue(), 0.25, 1.0 / 360);
    EXPECT_EQ(Wheel().SelectedColor(), w.GetCurrColor());
    EXPECT_EQ(Dlg->lColorName->text(), ColorNameOf(w.GetCurrColor()));
    EXPECT_EQ(Wheel().EditHex->text().size(), 6);
}

TEST_F(ColorDialog, ApplyGivesTheColourCancelAndEscapeDoNot)
{
    // The shared dialog is put out of the way, since each row opens a dialog of its own.
    Dlg->hide();
    const struct {
        const char* How;
        std::function<void(THexColorDlg&)> Close;
        bool Ok;
    } rows[] = {
        {"Apply", [](THexColorDlg& f) { QTest::mouseClick(f.dApply, Qt::LeftButton); }, true},
        {"Cancel", [](THexColorDlg& f) { QTest::mouseClick(f.dCancel, Qt::LeftButton); }, false},
        {"Escape", [](THexColorDlg& f) { QTest::keyClick(&f, Qt::Key_Escape); }, false},
    };
    for (const auto& row : rows) {
        THexColorDlg f;
        f.ColorWheel->SetSelectedColor(0xFF00FF00);
        f.SetJobColors({0xFF00FF00});
        FService->PushFormHandler([&](QDialog& d) {
            auto& form = static_cast<THexColorDlg&>(d);
            // Six digits apply at once, before the dialog is closed, so every row has a changed
            // colour to accept or discard.
            form.ColorWheel->EditHex->setText(QStringLiteral("ABCDEF"));
            row.Close(form);
            return TModalResult(form.result());
        });
        const bool ok = ShowFormModal(&f) == mrOk;
        EXPECT_EQ(ok, row.Ok) << row.How;
        // The form keeps the entered colour even after Cancel or Escape. A caller must therefore
        // check for mrOk before taking it.
        EXPECT_EQ(f.ColorWheel->SelectedColor(), 0xFFABCDEFu) << row.How;
    }
}

TEST(ColorText, OnlySixHexDigitsAndChannelsUpTo255Read)
{
    const struct {
        const char* Text;
        bool Ok;
        uint32_t Col;
    } hex[] = {{"FF8000", true, 0xFFFF8000}, {"abcdef", true, 0xFFABCDEF}, {"000000", true, 0xFF000000},
               {"FF800", false, 0},          {"FF80000", false, 0},        {"0xFF80", false, 0},
               {" FF800", false, 0},         {"GG0000", false, 0},         {"+FFFFF", false, 0}};
    for (const auto& h : hex) {
        // 7 is a marker: a rejected text must leave the output untouched. "0xFF80", " FF800" and
        // "+FFFFF" are six characters long, so a check of the length alone would let them through.
        uint32_t c = 7;
        EXPECT_EQ(HexTextToColor(QLatin1String(h.Text), c), h.Ok) << h.Text;
        EXPECT_EQ(c, h.Ok ? h.Col : 7u) << h.Text;
    }
    // The alpha of 80 is dropped, and in the next line the leading zeros are kept so that the text
    // always has six digits.
    EXPECT_EQ(ColorToHexText(0x80ABCDEF), QStringLiteral("ABCDEF"));
    EXPECT_EQ(ColorToHexText(0xFF000A0B), QStringLiteral("000A0B"));
    const struct {
        const char* Text;
        bool Ok;
        uint32_t V;
    } ch[] = {{"0", true, 0}, {"255", true, 255}, {"007", true, 7}, {"256", false, 0},
              {"", false, 0}, {"-1", false, 0},   {"1 ", false, 0}, {"1000", false, 0}};
    for (const auto& c : ch) {
        // As above, 9 must survive a rejected text. Leading zeros are accepted, so "007" reads as
        // 7, while a trailing blank or a sign is not.
        uint32_t v = 9;
        EXPECT_EQ(ChannelTextToValue(QLatin1String(c.Text), v), c.Ok) << c.Text;
        EXPECT_EQ(v, c.Ok ? c.V : 9u) << c.Text;
    }
}
