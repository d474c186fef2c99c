// Unit-aware edit round trips: a value shown, then typed back (left or committed with Enter), under
// the C-like and the German locale, in the metric, inch and feet-inch units at several precisions.
#include "controls/kit/ValueEdit.h"
#include "foundation/units/GlobalUnits.h"
#include "foundation/text/UserLocale.h"
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <cmath>
#include <gtest/gtest.h>

namespace {

struct TRoundTripCase {
    TUnitType Unit;
    int Decimals;
    const char* Locale;
};

class EditRoundTrip : public ::testing::TestWithParam<TRoundTripCase> {
protected:
    void SetUp() override
    {
        FSaved = UserLocale();
        SetUserLocale(QLocale(QString::fromLatin1(GetParam().Locale)));
        ResetGlobalWorkSpace();
        GlobalWorkSpace().SetWorksheetScale(1);
        GlobalWorkSpace().SetUnitType(GetParam().Unit);
        GlobalWorkSpace().Units().SetDecimalPlaces(GetParam().Decimals);
        Edit = new TValueEdit(&Win);
        Edit->SetValueType(vtLength);
        Win.show();
    }
    void TearDown() override
    {
        ResetGlobalWorkSpace();
        SetUserLocale(FSaved);
    }
    void Leave()
    {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(Edit, &out);
    }
    void Enter()
    {
        QKeyEvent k(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(Edit, &k);
    }
    QWidget Win;
    TValueEdit* Edit = nullptr;
    QLocale FSaved;
};

} // namespace

TEST_P(EditRoundTrip, ShownTextTypedBackKeepsOrRoundsTheValue)
{
    QRandomGenerator rng(1234 + GetParam().Decimals * 7 + int(GetParam().Unit));
    for (int i = 0; i < 300; ++i) {
        // Lengths from a hundredth of a millimetre to 6 m, and a few large ones.
        const double x = i < 290 ? rng.bounded(6000.0) : 10000.0 + rng.bounded(1.0e6);
        Edit->SetValue(-12345.0); // a text no sample shows, so the next value is taken whole
        Edit->SetValue(x);
        const QString shown = Edit->text();
        ASSERT_EQ(Edit->Value(), x) << shown.toStdString();
        // Leaving without a change keeps the full value.
        Edit->setText(shown);
        Leave();
        ASSERT_EQ(Edit->Value(), x) << "left " << shown.toStdString() << " now " << Edit->text().toStdString();
        ASSERT_EQ(Edit->text(), shown);
        // Enter stores the value the text shows, shown as it formats (feet and inches drop a zero
        // inch part: 2' 0" becomes 2'), within half a shown step of the value; leaving then keeps it.
        Enter();
        const double y = Edit->Value();
        const QString entered = Edit->text();
        ASSERT_EQ(entered, GlobalWorkSpace().LenToStr(y, udoUnits | udoEditable)) << "after Enter, value " << y;
        if (GetParam().Unit != utFtIn) {
            ASSERT_EQ(entered, shown);
        }
        Leave();
        ASSERT_EQ(Edit->Value(), y);
        ASSERT_EQ(Edit->text(), entered);
        // Tolerance: half a shown step, plus the rounding to 8 significant digits that comes before
        // the rounding to the shown decimals (a value can round twice), plus 1e-9 mm of double noise.
        const double unitMM = GlobalWorkSpace().ToJobFromUser(1.0);
        const double user = std::abs(GlobalWorkSpace().ToUser(x));
        const double sig8 = user > 0 ? std::pow(10.0, std::floor(std::log10(user)) + 1 - 8) : 0;
        ASSERT_LE(std::abs(y - x), (0.5 * std::pow(10.0, -GetParam().Decimals) + sig8) * unitMM + 1e-9)
            << shown.toStdString() << " x=" << x << " y=" << y;
    }
}

INSTANTIATE_TEST_SUITE_P(UnitsPrecisionsLocales, EditRoundTrip,
                         ::testing::Values(TRoundTripCase{utMM, 0, "C"}, TRoundTripCase{utMM, 2, "C"},
                                           TRoundTripCase{utMM, 3, "de_DE"}, TRoundTripCase{utMM, 2, "de_DE"},
                                           TRoundTripCase{utCm, 1, "C"}, TRoundTripCase{utCm, 3, "de_DE"},
                                           TRoundTripCase{utIn, 2, "C"}, TRoundTripCase{utIn, 4, "de_DE"},
                                           TRoundTripCase{utIn, 0, "de_DE"}, TRoundTripCase{utFtIn, 2, "C"},
                                           TRoundTripCase{utFtIn, 3, "de_DE"}, TRoundTripCase{utFtIn, 0, "C"}));

TEST(EditNumberRoundTrip, NumbersShownAndTypedBackKeepTheirValueInBothLocales)
{
    const QLocale saved = UserLocale();
    for (const char* loc : {"C", "de_DE", "en_US"}) {
        SetUserLocale(QLocale(QString::fromLatin1(loc)));
        QWidget win;
        auto* edit = new TValueEdit(&win);
        edit->SetValueType(vtNumber);
        win.show();
        QRandomGenerator rng(55);
        for (int i = 0; i < 400; ++i) {
            const double mag = std::pow(10.0, int(rng.bounded(24)) - 8);
            const double x = (rng.generateDouble() - 0.3) * mag;
            edit->SetValue(-777.25);
            edit->SetValue(x);
            const QString shown = edit->text();
            // Typed back through the text (not the kept value): the text reads as the value to 15
            // significant digits, and shows the same again.
            bool ok = false;
            const double read = UserLocale().toDouble(shown, &ok);
            ASSERT_TRUE(ok) << loc << " " << shown.toStdString();
            ASSERT_LE(std::abs(read - x), std::abs(x) * 1e-14) << loc << " " << shown.toStdString();
            edit->setText(shown);
            QKeyEvent k(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(edit, &k);
            ASSERT_EQ(edit->text(), shown) << loc;
            ASSERT_EQ(edit->Value(), read) << loc << " " << shown.toStdString();
        }
    }
    SetUserLocale(saved);
}
