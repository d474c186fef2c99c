/*
 * Drives a unit-aware edit field and a font list box with Qt key, mouse and focus events, then
 * reads back the text, the value and the count of change events. UnitEditTest puts the global
 * workspace into a known state and shows the edit in a window, so a test only chooses a value type
 * and acts on the edit. FontListTest supplies a fixed set of font names and a clock the test moves
 * by hand, so sorting and type-ahead give the same result on any machine. Workspace and platform
 * extensions are global state, which is why each test that changes them puts them back.
 */
#include "controls/kit/ValueEdit.h"
#include "controls/kit/FontListBox.h"
#include "foundation/hub/Data.h"
#include "foundation/units/GlobalUnits.h"
#include "foundation/LocaleFixture.h"
#include "foundation/hub/MessageBus.h"
#include "foundation/ui/PlatformExtensions.h"
#include "foundation/ui/PlatformExtensionsFT.h"
#include "platform/Exceptions.h"
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Millimetres with two decimals at worksheet scale 1: job units are millimetres.
class UnitEditTest : public FixedLocaleTest {
protected:
    void SetUp() override
    {
        // The base comes first here and last in TearDown, so whatever it sets up encloses the
        // workspace reset and all that the edit does.
        FixedLocaleTest::SetUp();
        ResetGlobalWorkSpace();
        GlobalWorkSpace().SetWorksheetScale(1);
        GlobalWorkSpace().SetUnitType(utMM);
        GlobalWorkSpace().Units().SetDecimalPlaces(2);
        Win.resize(300, 200);
        // Win is the parent of both fields and deletes them. As a fixture member it is destroyed
        // only after TearDown has run, so the edit still exists while the workspace is reset
        // there.
        Edit = new TValueEdit(&Win);
        Edit->setGeometry(10, 10, 120, 24);
        Other = new QLineEdit(&Win);
        Other->setGeometry(10, 50, 120, 24);
        Win.show();
        Edit->SetOnUserDataChanged([this](TValueEdit*) { ++Changes; });
    }
    void TearDown() override
    {
        ResetGlobalWorkSpace();
        FixedLocaleTest::TearDown();
    }
    // Puts the text in without key events, then hands the edit a FocusOut directly. sendEvent
    // returns only after the event is handled, so value and text can be checked at once, and
    // nothing depends on the window system moving the focus.
    void TypeAndLeave(const QString& text)
    {
        Edit->setFocus();
        Edit->setText(text);
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(Edit, &out);
    }
    QWidget Win;
    TValueEdit* Edit = nullptr;
    QLineEdit* Other = nullptr;
    int Changes = 0;
};
} // namespace

TEST_F(UnitEditTest, ARangeClampsAndNoRangeLeavesValuesAlone)
{
    Edit->SetValueType(vtNumber);
    Edit->SetValue(150);
    EXPECT_EQ(Edit->Value(), 150); // min = max = 0: no range
    // Minimum and maximum are both still 0 after this call; the range begins when the maximum
    // becomes 100. From then on 150 is stored as 100 and -3 as 0.
    Edit->SetValueMin(0);
    Edit->SetValueMax(100);
    Edit->SetValue(150);
    EXPECT_EQ(Edit->Value(), 100);
    EXPECT_EQ(Edit->text(), "100");
    Edit->SetValue(-3);
    EXPECT_EQ(Edit->Value(), 0);
}

TEST_F(UnitEditTest, LengthsShowRoundedAndKeepFullPrecisionUnlessEnterForcesIt)
{
    Edit->SetValueType(vtLength);
    Edit->SetValue(1.234);
    EXPECT_EQ(Edit->text(), "1.23 mm");
    EXPECT_EQ(Edit->Value(), 1.234);
    TypeAndLeave("1.23 mm"); // same text: the stored value keeps its precision, no event
    EXPECT_EQ(Edit->Value(), 1.234);
    EXPECT_EQ(Changes, 0);

    // Enter reads the text even when nobody changed it. The value goes from 1.234 to the shown
    // 1.23, and because it moved, one change is counted.
    Edit->setFocus();
    QTest::keyClick(Edit, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(Edit->Value(), 1.23);
    EXPECT_EQ(Changes, 1);

    TypeAndLeave("2 + 3"); // typed expressions are read by the workspace
    EXPECT_DOUBLE_EQ(Edit->Value(), 5);
    EXPECT_EQ(Changes, 2);
}

// Typed as a person types it: click into the field, select its text, type, Enter.
TEST_F(UnitEditTest, ALengthTakesEitherDecimalMarkUnderAnyLocale)
{
    // A lone mark is taken as the decimal mark even where the locale uses it for grouping: "1.23"
    // is 1.23 under German and "1,5" is 1.5 under English. With both marks present, "1.234,5"
    // reads the dot as grouping and gives 1234.5.
    const struct {
        QLocale::Language Language;
        QLocale::Country Country;
        const char* Typed;
        double Expected;
    } cases[] = {
        {QLocale::German, QLocale::Germany, "1.23 mm", 1.23},
        {QLocale::German, QLocale::Germany, "1,23 mm", 1.23},
        {QLocale::German, QLocale::Germany, "1.234,5 mm", 1234.5},
        {QLocale::English, QLocale::UnitedStates, "1,5 mm", 1.5},
        {QLocale::English, QLocale::UnitedStates, "1.5 mm", 1.5},
    };
    Edit->SetValueType(vtLength);
    // The mouse click below gives the edit real focus only in an active window, and activation may
    // take some time, so the test waits for it.
    Win.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Win));
    for (const auto& c : cases) {
        SetUserLocale(QLocale(c.Language, c.Country));
        // Starting each case from 7 makes a rejected text show up. The first two cases expect the
        // same 1.23, so a value left over from the first could otherwise hide a failure in the
        // second.
        Edit->SetValue(7);
        QTest::mouseClick(Edit, Qt::LeftButton, {}, QPoint(10, Edit->height() / 2));
        ASSERT_TRUE(Edit->hasFocus());
        // Selecting everything makes the typed keys replace the shown length instead of being
        // inserted into it.
        QTest::keyClick(Edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(Edit, QString::fromLatin1(c.Typed));
        QTest::keyClick(Edit, Qt::Key_Return);
        EXPECT_NEAR(Edit->Value(), c.Expected, 1e-9) << c.Typed << " under " << QLocale().name().toStdString();
    }
}

TEST_F(UnitEditTest, TextThatDoesNotParseShowsTheOldValueAndRaisesNothing)
{
    // The rows cover plain words, empty text, a number beyond the range of double, an open bracket
    // and a division by zero. The last literal is split because a hex escape takes in every hex
    // digit that follows, so the 1 and 2 would otherwise become part of it.
    const struct {
        TEditValueType Type;
        const char* Text;
    } cases[] = {{vtNumber, "abc"},
                 {vtNumber, ""},
                 {vtNumber, "1e999"},
                 {vtLength, "abc mm"},
                 {vtLength, "((("},
                 {vtLength, "1/0"},
                 {vtNumber, "\xe2\x80\xae"
                            "12"}};
    for (const auto& c : cases) {
        Edit->SetValueType(c.Type);
        Edit->SetValue(7);
        const QString shown = Edit->text();
        // Cleared for each case, so that the zero expected below speaks for this text alone.
        Changes = 0;
        TypeAndLeave(QString::fromUtf8(c.Text));
        EXPECT_EQ(Edit->text(), shown) << c.Text;
        EXPECT_EQ(Edit->Value(), 7) << c.Text;
        EXPECT_EQ(Changes, 0) << c.Text;
        // Leaving has restored the old text, so the bad one is put back to try the other way of
        // committing. Enter has to refuse it too, without an exception.
        Edit->setText(QString::fromUtf8(c.Text));
        EXPECT_NO_THROW(QTest::keyClick(Edit, Qt::Key_Return)) << c.Text;
        EXPECT_EQ(Edit->Value(), 7) << c.Text;
    }
    // A string edit has no number to hold, so setting one is an error and not a silent conversion.
    Edit->SetValueType(vtString);
    EXPECT_THROW(Edit->SetValue(1), Exception);
}

TEST_F(UnitEditTest, ArrowKeysStepAndShiftStepsByFive)
{
    Edit->SetValueType(vtNumber);
    Edit->SetValue(10);
    Edit->setFocus();
    QTest::keyClick(Edit, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(Edit->Value(), 15);
    EXPECT_EQ(Changes, 1);
    QTest::keyClick(Edit, Qt::Key_Down);
    EXPECT_EQ(Edit->Value(), 14);
    // The stored value is 14 here. Stepping that would give 15; the expected 21 shows that the
    // typed 20 was read first and then raised by 1.
    Edit->setText("20");
    QTest::keyClick(Edit, Qt::Key_Up); // the typed text is committed before the step
    EXPECT_EQ(Edit->Value(), 21);
    // Escape drops the uncommitted 99 and shows the stored 21 again.
    Edit->setText("99");
    QTest::keyClick(Edit, Qt::Key_Escape);
    EXPECT_EQ(Edit->text(), "21");
}

TEST_F(UnitEditTest, SpinButtonsExistOnlyInNumericModes)
{
    Edit->SetValueType(vtNumber);
    Edit->SetSpinButtonsVisible(true);
    ASSERT_NE(Edit->SpinButtons(), nullptr);
    Edit->SetValue(3);
    Edit->SpinButtons()->UpButton()->click();
    EXPECT_EQ(Edit->Value(), 4);
    // Changing to a string type takes the buttons away, so a pointer from SpinButtons() must not
    // be kept across a type change. Asking for them again in this mode has no effect.
    Edit->SetValueType(vtString);
    EXPECT_EQ(Edit->SpinButtons(), nullptr);
    Edit->SetSpinButtonsVisible(true);
    EXPECT_FALSE(Edit->SpinButtonsVisible());
}

TEST_F(UnitEditTest, AUnitChangeReShowsLengthEditsOnly)
{
    Edit->SetValueType(vtLength);
    Edit->SetValue(25.4);
    TValueEdit number(&Win);
    number.SetValueType(vtNumber);
    number.SetValue(25.4);
    TValueEdit plain(&Win);
    plain.setText("hello");
    // The unit is changed before the message is posted, because the edit formats with the
    // workspace's current unit. 25.4 mm is exactly one inch, so the text starts with 1 while the
    // stored value stays 25.4.
    GlobalWorkSpace().SetUnitType(utIn);
    TMessageBus::Global().Post(MSG_SizeUnitsChanged, "in");
    EXPECT_TRUE(Edit->text().endsWith("in")) << Edit->text().toStdString();
    EXPECT_TRUE(Edit->text().startsWith("1")) << Edit->text().toStdString();
    EXPECT_EQ(Edit->Value(), 25.4);
    EXPECT_EQ(number.text(), "25.4");
    EXPECT_EQ(plain.text(), "hello");
}

TEST_F(UnitEditTest, FormTranslationSeesTheValueType)
{
    QObject* asObject = Edit;
    // A cast from QObject to an unrelated interface works only at run time, and only because the
    // edit derives from both. The first check also shows that a new edit starts as a string edit.
    auto* typed = dynamic_cast<IValueTypedEdit*>(asObject);
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->ValueType(), vtString);
    Edit->SetValueType(vtLength);
    EXPECT_EQ(typed->ValueType(), vtLength);
}

TEST_F(UnitEditTest, HubValuesCarryTheBoundIdAndANullValueDisables)
{
    Edit->SetValueType(vtLength);
    Edit->SetPID_Value(359518319);
    Edit->SetValue(12.5);
    auto d = Edit->GetDataValue();
    // The value travels as a float. 12.5 and 3.0 are exact in binary, so plain equality is good
    // enough here.
    float f = 0;
    ASSERT_TRUE(d->Get(f));
    EXPECT_EQ(d->ID(), 359518319);
    EXPECT_EQ(f, 12.5f);

    // A separate counter for OnChange; the fixture's Changes counts OnUserDataChanged instead.
    int changes = 0;
    Edit->SetOnChange([&](TValueEdit*) { ++changes; });
    TDataFloat in(359518319, 3.0f);
    Edit->SetDataValue(&in);
    EXPECT_EQ(Edit->Value(), 3.0);
    EXPECT_EQ(changes, 0); // a value from the hub is no user change
    Edit->SetDataValue(nullptr);
    EXPECT_FALSE(Edit->isEnabled());

    TValueEdit text(&Win);
    text.setText("Arial");
    text.SetPID_Value(5);
    QString s;
    ASSERT_TRUE(text.GetDataValue()->Get(s));
    EXPECT_EQ(s, "Arial");
}

namespace {
class TFakeFonts : public TPlatformExtensionsFT {
public:
    void GetSystemFonts(QStringList& l) override
    {
        // Out of order on purpose, with "arial" and "Arial" differing only in case: six names have
        // to become five rows.
        l << "Courier"
          << "arial"
          << "Arial Black"
          << "Arial"
          << "Zapf"
          << "Bitter";
    }
};

struct FontListTest : ::testing::Test {
    void SetUp() override
    {
        // The tests find the rows without any further call, so the font names must be in place
        // before the list is built. TearDown goes the other way and removes the list before the
        // extensions.
        SetPlatformExtensions(std::make_unique<TFakeFonts>());
        List = std::make_unique<TFontListBox>();
        // Type-ahead measures its pause with this clock, so a test lets time pass by adding to Now
        // and never has to sleep.
        List->SetClock([this] { return Now; });
    }
    void TearDown() override
    {
        List.reset();
        SetPlatformExtensions(nullptr);
    }
    void Type(const char* keys)
    {
        for (const char* k = keys; *k; ++k)
            QTest::keyClick(List.get(), *k);
    }
    QString Current() const { return List->currentItem() ? List->currentItem()->text() : QString(); }
    std::unique_ptr<TFontListBox> List;
    qint64 Now = 100000;
};
} // namespace

TEST_F(FontListTest, FamiliesAreSortedWithoutCaseAndListedOnce)
{
    QStringList rows;
    for (int i = 0; i < List->count(); ++i)
        rows << List->item(i)->text();
    EXPECT_EQ(rows.size(), 5);
    // Either spelling of the duplicate may be the one kept, so the first row is compared in lower
    // case.
    EXPECT_EQ(rows[0].toLower(), "arial");
    EXPECT_EQ(rows.mid(1), QStringList({"Arial Black", "Bitter", "Courier", "Zapf"}));
}

TEST_F(FontListTest, TypeAheadKeepsAMatchingPrefixAndRestartsAfterAPause)
{
    Type("ar");
    EXPECT_EQ(List->KeySearch(), "ar");
    EXPECT_EQ(Current().toLower(), "arial");
    Type("q"); // matches nothing: dropped
    EXPECT_EQ(List->KeySearch(), "ar");
    Type("ial b");
    EXPECT_EQ(Current(), "Arial Black");
    Now += 1400;
    Type("x"); // "arial bx" matches nothing
    EXPECT_EQ(List->KeySearch(), "arial b");
    Now += 2000;
    // After the longer pause c stands alone and finds Courier. Added to the old prefix it would
    // make "arial bc", which matches nothing and would leave "arial b" in place.
    Type("c");
    EXPECT_EQ(List->KeySearch(), "c");
    EXPECT_EQ(Current(), "Courier");
    QTest::keyClick(List.get(), Qt::Key_Backspace);
    QTest::keyClick(List.get(), Qt::Key_Backspace); // on an empty prefix: stays empty, first row
    EXPECT_EQ(List->KeySearch(), "");
    EXPECT_EQ(List->currentRow(), 0);
}

TEST_F(UnitEditTest, AStringEditHandsUpAndDownToItsFontListPopup)
{
    SetPlatformExtensions(std::make_unique<TFakeFonts>());
    auto* list = new TFontListBox;
    list->resize(100, 120);
    Edit->SetPopupControl(list);
    ASSERT_NE(Edit->DropDownEditButton(), nullptr);
    EXPECT_EQ(Edit->DropDownEditButton()->PopupWidth(), 118);
    Edit->setFocus();
    list->setCurrentRow(0);
    // Down alone moves the row in the list from 0 to 1; together with Alt it opens the popup
    // instead.
    QTest::keyClick(Edit, Qt::Key_Down);
    EXPECT_EQ(list->currentRow(), 1);
    QTest::keyClick(Edit, Qt::Key_Down, Qt::AltModifier);
    EXPECT_TRUE(Edit->DropDownEditButton()->PopupIsOpen());
    // Two units right of the edit's left edge at 10 and directly under it, at top 10 plus height
    // 24. The width is the edit's 120 less 2, and the height is the list's own.
    EXPECT_EQ(list->geometry(), QRect(10 + 2, 10 + 24, 118, 120));
    Edit->SetPopupControl(nullptr);
    SetPlatformExtensions(nullptr);
}

TEST_F(FontListTest, RowsShowTheSampleTextOfTheListAtOnce)
{
    List->resize(220, 120);
    List->show();
    List->SetItemSampleText("Qq");
    List->SetItemHeight(30);
    EXPECT_EQ(List->ItemSampleText(), "Qq");
    // Lets pending layout and paint events run, so the row rectangle is measured with the new
    // height.
    QApplication::processEvents();
    EXPECT_EQ(List->visualItemRect(List->item(1)).height(), 30);
}

TEST_F(UnitEditTest, AFailingUserChangeHandlerDoesNotEscapeTheEdit)
{
    Edit->SetValueType(vtNumber);
    // Takes the place of the fixture's counting handler. Qt does not support exceptions that pass
    // out of an event handler, so the edit has to stop this one. The new value must survive it:
    // Enter leaves 4, and Up then steps from there to 5.
    Edit->SetOnUserDataChanged([](TValueEdit*) { throw Exception("handler failed"); });
    Edit->setFocus();
    Edit->setText("4");
    EXPECT_NO_THROW(QTest::keyClick(Edit, Qt::Key_Return));
    EXPECT_EQ(Edit->Value(), 4);
    EXPECT_NO_THROW(QTest::keyClick(Edit, Qt::Key_Up));
    EXPECT_EQ(Edit->Value(), 5);
}
