// The preferences dialog: language codes (Dutch offered, an unlisted current language kept), mat
// sizes and the page edits, the margin warning, the dash preview, and the modal round as the main
// window runs it through the scripted dialog service.
#include "controls/kit/ValueEdit.h"
#include "document/ShapeDocEditor.h"
#include "shell/dialogs/PreferencesDlg.h"
#include "text/ui/DialogFixture.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

// Exercises TPreferencesDlg by acting on its controls as a user would and reading the result back
// through its getters or a TPreferenceData. Most tests build a fresh dialog, so no selection or
// typed text leaks from one case to the next. Preferences travel from LoadFromPrefs into the
// controls and come back through StoreToPrefs, which the caller runs after an accept. The modal
// round needs its handler queued on FService before the form is shown.
class PreferencesDialog : public texttest::DialogTest {};

// What a user does to a combo box: picks an item from the list.
void Pick(QComboBox* c, const QString& text)
{
    const int i = c->findText(text);
    // A failed ASSERT returns from this helper only. The calling test goes on with the old
    // selection, so later failures there may stem from a missing item here.
    ASSERT_GE(i, 0) << text.toStdString();
    c->setCurrentIndex(i);
}

// Types a value into a length edit and presses Enter.
void Type(TValueEdit* e, const QString& text)
{
    e->setFocus();
    // Selecting the old text first makes the keys replace it instead of adding to it. The Return
    // that follows commits the value, and an out-of-range one is then clamped.
    e->selectAll();
    QTest::keyClicks(e, text);
    QTest::keyClick(e, Qt::Key_Return);
}

} // namespace

TEST_F(PreferencesDialog, LanguageCodesSelectTheirItemsAndDutchIsOffered)
{
    // The "DE" row covers case: it must select Deutsch all the same, and the code comes back in
    // lower case as "de".
    const struct {
        const char* Code;
        const char* Item;
    } rows[] = {{"it", "Italiano"},   {"DE", "Deutsch"}, {"fr", "Fran\u00e7ais"}, {"es", "Espa\u00f1ol"},
                {"nl", "Nederlands"}, {"da", "Dansk"},   {"en", "English"}};
    for (const auto& r : rows) {
        TPreferencesDlg d;
        d.SetLngCode(QLatin1String(r.Code));
        // Item names hold letters outside ASCII, so they are read as UTF-8. The codes are plain
        // ASCII, for which Latin-1 is enough.
        EXPECT_EQ(d.cbLng_NT->currentText(), QString::fromUtf8(r.Item)) << r.Code;
        EXPECT_EQ(d.GetLngCode(), QString::fromLatin1(r.Code).toLower()) << r.Code;
    }
    TPreferencesDlg d;
    EXPECT_EQ(d.cbLng_NT->currentText(), QStringLiteral("English"));
    EXPECT_EQ(d.GetLngCode(), QStringLiteral("en"));
    Pick(d.cbLng_NT, QStringLiteral("Nederlands"));
    EXPECT_EQ(d.GetLngCode(), QStringLiteral("nl"));
}

TEST_F(PreferencesDialog, UnlistedCurrentLanguageIsKeptUnlessTheUserChooses)
{
    TPreferencesDlg d;
    d.SetLngCode(QStringLiteral("pt"));
    EXPECT_EQ(d.cbLng_NT->currentText(), QStringLiteral("English"));
    EXPECT_EQ(d.GetLngCode(), QStringLiteral("pt")) << "Accept leaves the language alone";
    Pick(d.cbLng_NT, QStringLiteral("Italiano"));
    EXPECT_EQ(d.GetLngCode(), QStringLiteral("it"));
    // English counts as chosen here because Italiano was current just before, so the index really
    // changes. At the start English was already showing for "pt", and setting the same index again
    // sends no change signal.
    Pick(d.cbLng_NT, QStringLiteral("English"));
    EXPECT_EQ(d.GetLngCode(), QStringLiteral("en")) << "English chosen on purpose";
    // No selection at all reads as English.
    TPreferencesDlg e;
    e.cbLng_NT->setCurrentIndex(-1);
    EXPECT_EQ(e.GetLngCode(), QStringLiteral("en"));
}

TEST_F(PreferencesDialog, TranslatedLanguageListStillGivesCodes)
{
    TPreferencesDlg d;
    d.cbLng_NT->clear();
    d.cbLng_NT->addItems({"Engels", "Italiaans", "Duits", "Frans", "Spaans", "Nederlands", "Deens"});
    // Codes go by position, not by wording: index 5 gives "nl" whatever its text says. A
    // translated list must therefore keep the order of the original items.
    d.cbLng_NT->setCurrentIndex(5);
    EXPECT_EQ(d.GetLngCode(), QStringLiteral("nl"));
}

TEST_F(PreferencesDialog, MatSizesSetThePageEditsWhileUseMatIsChecked)
{
    TPreferencesDlg d;
    ASSERT_TRUE(d.cUseMat->isChecked());
    EXPECT_FALSE(d.csDefPageWidth->isEnabled());
    EXPECT_FALSE(d.csDefPageHeight->isEnabled());
    EXPECT_TRUE(d.cbMatSize->isEnabled());
    // The table turns inches into millimetres at 25.4 each: 4.5 * 25.4 = 114.3 wide and 6 * 25.4 =
    // 152.4 high.
    Pick(d.cbMatSize, QStringLiteral("4.5in x 6in"));
    // The edits hold the table's single-precision millimetres.
    EXPECT_FLOAT_EQ(float(d.csDefPageWidth->Value()), 114.3f);
    EXPECT_FLOAT_EQ(float(d.csDefPageHeight->Value()), 152.4f);
    // The click lands near the left edge, on the check mark. The default spot is the widget's
    // centre, which can lie past the label when the box is wide, and a click there toggles
    // nothing.
    QTest::mouseClick(d.cUseMat, Qt::LeftButton, {}, QPoint(5, d.cUseMat->height() / 2));
    ASSERT_FALSE(d.cUseMat->isChecked());
    EXPECT_TRUE(d.csDefPageWidth->isEnabled());
    EXPECT_TRUE(d.csDefPageHeight->isEnabled());
    EXPECT_TRUE(d.lbDefPageWidth->isEnabled());
    EXPECT_FALSE(d.cbMatSize->isEnabled());
    EXPECT_FALSE(d.lbMatSize->isEnabled());
    // The page edits keep to their ranges.
    Type(d.csDefPageWidth, QStringLiteral("2000"));
    // A value past the limit is clamped, not refused: 2000 becomes the greatest width, 630, and
    // below 50 becomes the smallest height, 100.
    EXPECT_EQ(d.csDefPageWidth->Value(), 630);
    Type(d.csDefPageHeight, QStringLiteral("50"));
    EXPECT_EQ(d.csDefPageHeight->Value(), 100);
}

TEST_F(PreferencesDialog, MatSizeNamesAndMillimetres)
{
    const struct {
        const char* Name;
        float W, H;
    } rows[] = {{"12in x 12in", 304.8f, 304.8f},
                {"12in x 24in", 304.8f, 609.6f},
                {"4.5in x 6in", 114.3f, 152.4f},
                {"12in x 15in", 304.8f, 381.0f},
                {"24in x 24in", 609.6f, 609.6f}};
    TPreferencesDlg d;
    for (const auto& r : rows) {
        d.SetMatSize(QLatin1String(r.Name));
        EXPECT_EQ(d.GetMatSizeStr(), QLatin1String(r.Name));
        // Exact comparison, unlike the EXPECT_FLOAT_EQ checks on the edits: the getter must return
        // the very same float as the literal in the row.
        EXPECT_EQ(d.GetMatSizePt().X, r.W) << r.Name;
        EXPECT_EQ(d.GetMatSizePt().Y, r.H) << r.Name;
    }
    d.SetMatSize(QStringLiteral("12IN X 24IN"));
    EXPECT_EQ(d.cbMatSize->currentIndex(), -1) << "only the exact text selects";
    // With no item selected, the name and the size both fall back to 12in x 12in, so the two
    // getters still agree with each other.
    EXPECT_EQ(d.GetMatSizeStr(), QStringLiteral("12in x 12in"));
    EXPECT_EQ(d.GetMatSizePt().X, 304.8f);
    EXPECT_EQ(d.GetMatSizePt().Y, 304.8f);
}

// A translated mat list (items worded unlike the program's own, "12 po \u00d7 24 po") still shows the
// stored mat and gives back the program's own name and size of the one chosen.
TEST_F(PreferencesDialog, TranslatedMatListShowsTheStoredMatAndGivesItsOwnName)
{
    TPreferencesDlg d;
    d.cbMatSize->clear();
    d.cbMatSize->addItems({QStringLiteral("12 po \u00d7 12 po"), QStringLiteral("12 po \u00d7 24 po"),
                           QStringLiteral("4,5 po \u00d7 6 po"), QStringLiteral("12 po \u00d7 15 po"),
                           QStringLiteral("24 po \u00d7 24 po")});
    struct Row {
        const char* Name;
        int Item;
        float W, H;
    };
    for (const Row& r : {Row{"12in x 12in", 0, 304.8f, 304.8f}, Row{"12in x 24in", 1, 304.8f, 609.6f},
                         Row{"4.5in x 6in", 2, 114.3f, 152.4f}, Row{"12in x 15in", 3, 304.8f, 381.0f},
                         Row{"24in x 24in", 4, 609.6f, 609.6f}}) {
        SCOPED_TRACE(r.Name);
        d.SetMatSize(QLatin1String(r.Name));
        EXPECT_EQ(d.cbMatSize->currentIndex(), r.Item);
        // SetMatSize has already selected this item, so picking it again would be no change.
        // Clearing the selection first makes the next line a real pick that runs the change
        // handling.
        d.cbMatSize->setCurrentIndex(-1);
        d.cbMatSize->setCurrentIndex(r.Item); // the user's pick
        EXPECT_EQ(d.GetMatSizeStr(), QLatin1String(r.Name));
        EXPECT_EQ(d.GetMatSizePt().X, r.W);
        EXPECT_EQ(d.GetMatSizePt().Y, r.H);
    }
}

TEST_F(PreferencesDialog, FillingWithIgnoreCountKeepsTheStoredPageSize)
{
    TPreferencesDlg d;
    TPreferenceData p;
    p.DefUseMat = true;
    p.DefMatSize = QStringLiteral("24in x 24in");
    p.DefPageWidth = 200;
    p.DefPageHeight = 250;
    // While the count is above zero, a mat change must not write the page edits. Without it the
    // width would jump from 304.8 to 609.6 here.
    d.IgnoreCount++;
    d.SetMatSize(p.DefMatSize);
    EXPECT_FLOAT_EQ(float(d.csDefPageWidth->Value()), 304.8f) << "a mat change while filling leaves the edits";
    d.IgnoreCount--;
    d.LoadFromPrefs(p);
    // LoadFromPrefs must leave the count balanced, or later mat picks would no longer reach the
    // page edits. The stored 200 x 250 wins although the 24in mat alone would give 609.6 x 609.6.
    EXPECT_EQ(d.IgnoreCount, 0);
    EXPECT_EQ(d.csDefPageWidth->Value(), 200);
    EXPECT_EQ(d.csDefPageHeight->Value(), 250);
}

TEST_F(PreferencesDialog, MarginWarningShowsExactlyWhileSmallMarginsIsChecked)
{
    TPreferencesDlg d;
    // isHidden is used because the dialog is never shown in this test: isVisible would stay false
    // for the label even after the warning is turned on.
    EXPECT_TRUE(d.lbmarginwarn->isHidden());
    d.cSmallMargins->click();
    EXPECT_FALSE(d.lbmarginwarn->isHidden());
    EXPECT_FALSE(d.lbmarginwarn->toolTip().isEmpty());
    d.cSmallMargins->click();
    EXPECT_TRUE(d.lbmarginwarn->isHidden());
}

TEST_F(PreferencesDialog, DashPreviewFollowsTheEditsAndAZeroGapIsSolid)
{
    TPreferencesDlg d;
    d.show();
    // The isVisible check further down holds only while the dialog is shown and the sample's page
    // is the current one.
    d.PageTabs->setCurrentIndex(1);
    // 5 mm at 96 per inch in strokes of 2: 5 * 96 / 25.4 / 2.
    ASSERT_EQ(d.DashSample->Dash().size(), 2u);
    // The first entry is the dash and the second the gap. The initial 5 mm gives 5 * 96 / 25.4 /
    // 2, about 9.45; the 2.54 mm gap typed later gives 4.8.
    EXPECT_FLOAT_EQ(d.DashSample->Dash()[0], float(5 * 96 / 25.4 / 2));
    Type(d.csCustomDashWhite, QStringLiteral("0"));
    EXPECT_EQ(d.csCustomDashWhite->Value(), 0);
    EXPECT_TRUE(d.DashSample->Dash().empty()) << "a gap of 0 draws a solid line";
    EXPECT_TRUE(d.DashSample->isVisible());
    Type(d.csCustomDashWhite, QStringLiteral("2.54"));
    ASSERT_EQ(d.DashSample->Dash().size(), 2u);
    EXPECT_FLOAT_EQ(d.DashSample->Dash()[1], float(2.54 * 96 / 25.4 / 2));
    Type(d.csCustomDashBlack, QStringLiteral("60"));
    EXPECT_DOUBLE_EQ(d.csCustomDashBlack->Value(), 50.8) << "the dash length stops at 2 inches";
    d.csCustomDashBlack->SetValue(0);
    // The value was set from code, not typed, so the preview is refreshed by hand. A dash length
    // of 0 empties the pattern just as a gap of 0 does.
    d.UpdateDashLine();
    EXPECT_TRUE(d.DashSample->Dash().empty());
}

TEST_F(PreferencesDialog, UnitItemsMapToUnitTypes)
{
    EXPECT_EQ(TPreferencesDlg::UnitItemOf(utIn), 0);
    EXPECT_EQ(TPreferencesDlg::UnitItemOf(utMM), 1);
    EXPECT_EQ(TPreferencesDlg::UnitItemOf(utCm), 2);
    // A unit type the combo box does not offer gives -1, which QComboBox takes as no selection.
    EXPECT_EQ(TPreferencesDlg::UnitItemOf(utFtIn), -1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(TPreferencesDlg::UnitItemOf(TPreferencesDlg::UnitOfItem(i)), i);
    TPreferencesDlg d;
    EXPECT_EQ(d.cbUnits->count(), 3);
    EXPECT_EQ(d.cbUnits->itemText(1), QStringLiteral("Metric (mm)"));
}

TEST_F(PreferencesDialog, CancelLeavesEveryPreferenceAndAcceptStoresTheControls)
{
    TPreferenceData prefs;
    prefs.DefUseMat = true;
    prefs.KeepDrawKnife = true;
    prefs.ShowHints = false;
    prefs.CustDashLen = 3;
    prefs.CustDashGap = 1;
    // The saved text form serves as a snapshot, so one comparison after Cancel covers each value
    // that SaveToSL writes.
    const QStringList before = prefs.SaveToSL();
    // The clicks toggle, so the expected results are the opposite of what was loaded:
    // KeepDrawKnife goes from true to false, ShowHints from false to true.
    const auto changeEverything = [](TPreferencesDlg& f) {
        Pick(f.cbMatSize, QStringLiteral("12in x 24in"));
        f.cSmallMargins->click();
        f.cKeepDrawKnife->click();
        f.cKeepDrawZoom->click();
        f.cShowMouseHints->click();
        Type(f.csNudge, QStringLiteral("2"));
        Type(f.csCustomDashBlack, QStringLiteral("7"));
    };
    // Cancel has to run first: both rounds share prefs, and an accepted round would change it and
    // spoil the comparison with the snapshot.
    for (const bool accept : {false, true}) {
        TPreferencesDlg d;
        d.LoadFromPrefs(prefs);
        EXPECT_FLOAT_EQ(float(d.csCustomDashBlack->Value()), 3);
        EXPECT_TRUE(d.cKeepDrawKnife->isChecked());
        // Queued before ShowFormModal, which hands the form to it. The cast holds because the form
        // shown is the TPreferencesDlg declared above.
        FService->PushFormHandler([&](QDialog& form) {
            auto& f = static_cast<TPreferencesDlg&>(form);
            changeEverything(f);
            QTest::mouseClick(accept ? f.dAccept : f.dCancel, Qt::LeftButton);
            return TModalResult(f.result());
        });
        if (ShowFormModal(&d) == mrOk)
            d.StoreToPrefs(prefs);
        if (!accept) {
            EXPECT_EQ(prefs.SaveToSL(), before);
            continue;
        }
        EXPECT_EQ(prefs.DefMatSize, QStringLiteral("12in x 24in"));
        // Nobody typed a page size: these are the 12in x 24in mat's millimetres, carried into the
        // edits by the pick and stored from there.
        EXPECT_FLOAT_EQ(prefs.DefPageWidth, 304.8f);
        EXPECT_FLOAT_EQ(prefs.DefPageHeight, 609.6f);
        EXPECT_TRUE(prefs.UseTightMargins);
        EXPECT_FALSE(prefs.KeepDrawKnife);
        EXPECT_TRUE(prefs.KeepDrawZoom);
        EXPECT_TRUE(prefs.ShowHints);
        EXPECT_FLOAT_EQ(prefs.DefNudge, 2);
        EXPECT_FLOAT_EQ(prefs.CustDashLen, 7);
        EXPECT_FLOAT_EQ(prefs.CustDashGap, 1);
    }
    EXPECT_EQ(FService->FormsShown, 2);
}

TEST_F(PreferencesDialog, TypedButNotEnteredValueCountsOnAccept)
{
    TPreferencesDlg d;
    TPreferenceData prefs;
    d.LoadFromPrefs(prefs);
    d.csNudge->setText(QStringLiteral("12"));
    // No Enter was pressed after setText, so accepting must itself commit the pending text before
    // StoreToPrefs reads the value.
    d.dAcceptClick();
    EXPECT_EQ(d.result(), mrOk);
    d.StoreToPrefs(prefs);
    EXPECT_FLOAT_EQ(prefs.DefNudge, 12);
}

TEST_F(PreferencesDialog, UndoMemoryTypedOutsideItsRangeTakesTheNearestLimit)
{
    // The spin box refuses keys that would pass the maximum, so only the low side can be typed past.
    const struct {
        const char* Typed;
        int32_t Megabytes;
    } rows[] = {{"5", TPreferenceData::MinUndoMemoryMB},
                {"0", TPreferenceData::MinUndoMemoryMB},
                {"16", 16},
                {"100", 100},
                {"6553", 6553}};
    for (const auto& r : rows) {
        TPreferencesDlg d;
        TPreferenceData prefs;
        d.LoadFromPrefs(prefs);
        d.seUndoMemory->setFocus();
        d.seUndoMemory->selectAll();
        // The digits are left uncommitted, so accepting has to settle them. A Qt spin box by
        // default goes back to its previous value when the text is out of range; here "5" must
        // give the minimum instead.
        QTest::keyClicks(d.seUndoMemory, QLatin1String(r.Typed));
        d.dAcceptClick();
        d.StoreToPrefs(prefs);
        EXPECT_EQ(prefs.UndoMemoryMB, r.Megabytes) << r.Typed;
    }
}

// The English the translations are made from: each heading says what its controls decide.
TEST_F(PreferencesDialog, HeadingExplanationsReadAsEnglish)
{
    const struct {
        const char* Name;
        const char* Text;
    } rows[] = {
        {"lbMouseEditingSub", "Specify whether a tool stays active after an action."},
        {"lbDashLinesSub", "Select a custom dash size to use (fold/die cutting)"},
    };
    TPreferencesDlg d;
    for (const auto& r : rows) {
        // Labels are found by object name, so renaming one in the form fails here. The assertion
        // below stops before a null label is read.
        const auto* l = d.findChild<QLabel*>(QLatin1String(r.Name));
        ASSERT_NE(l, nullptr) << r.Name;
        EXPECT_EQ(l->text().toStdString(), r.Text) << r.Name;
    }
}

TEST_F(PreferencesDialog, EnterInTheDashGapCommitsItAndMovesOn)
{
    TPreferencesDlg d;
    d.show();
    d.activateWindow();
    // A widget has focus only in the active window. Without this wait the later check that the
    // edit lost focus could pass without Enter having moved anything.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    d.PageTabs->setCurrentIndex(1);
    Type(d.csCustomDashWhite, QStringLiteral("3"));
    EXPECT_EQ(d.csCustomDashWhite->Value(), 3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !d.csCustomDashWhite->hasFocus(); }, 30000));
    // An Enter that an edit does not consume reaches the QDialog and presses its default button,
    // so the edit has to keep the key to itself.
    EXPECT_EQ(d.result(), 0) << "Enter in the edit does not accept the dialog";
}
