/*
 * Runs TTransMan over real Qt widgets, with small language files written to a temporary directory.
 * Each test sets the base directory, then the language, then asks for a translation. TranslateForm
 * and TranslateFrame find entries by section and by widget object name, and bring the first texts
 * back when a language has no entries; RetranslateShownTexts instead starts from the text a widget
 * shows at the moment. The word list is shared by the whole process, so it is cleared before and
 * after use.
 */
#include "foundation/text/TransMan.h"
#include "foundation/text/TransText.h"
#include "foundation/text/TransWordList.h"
#include "foundation/ui/EditValueType.h"
#include "foundation/QStringPrint.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Stands in for the unit-aware edit of the controls.
class FakeUnitEdit : public QLineEdit, public IValueTypedEdit {
public:
    FakeUnitEdit(TEditValueType t, QWidget* parent) : QLineEdit(parent), FType(t) {}
    // The value type decides whether an entry may replace the text: the vtLength edit keeps its
    // 25, the vtString edit takes "Nom".
    TEditValueType ValueType() const override { return FType; }
    TEditValueType FType;
};

// Builds one form with a widget for each kind of entry. The widgets belong to FForm or to a child
// of it, so the raw pointers are never deleted here and are valid as long as the form lives.
class FormTranslation : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile f(FDir.filePath("fr.lng"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A key is the object name, a dot and a code: TC for a caption or text, TH for a hint, VI
        // for items or lines, VC for the text of an edit. The doubled backslashes are C++ escapes,
        // so the file itself holds a backslash and an n, which the translation has to decode.
        f.write("[MainForm]\n"
                "MainForm.TC=Fenêtre\n"
                "ltTitle.TC=Titre\\nsuite\\\\x\n"
                "ltTitle.TH=Astuce\\tici\n"
                "btnOk.enabled=false\n" // an unknown code means the text, never a property
                "btnOk.TC=D'accord\n"
                "cbUnits.VI=mm\\npouce\\npied\n"
                "mmNotes.VI=ligne 1\\nligne 2\n"
                "edWidth.VC=10 mm\n"
                "edName.objectName=hijacked\n"
                "edName.VC=Nom\n"
                "chkSnap.TC_NT=ignored\n"
                "chkSnap.TC=\n"
                "NoDotKey=x\n"
                "missing.TC=nobody\n"
                "pgFirst.TC=Premier\n"
                "[Other]\nOther.TC=Autre\n");
        f.close();
        // English: no form entries.
        QFile en(FDir.filePath("en.lng"));
        // The file has to exist for SetCurrLang("en") to succeed, but it has no [MainForm]
        // section, which is the case the restoring tests need.
        ASSERT_TRUE(en.open(QIODevice::WriteOnly));
        en.write("[Messages]\nR=Yes\nL=Yes\n");
        en.close();
        SetTransWordList(nullptr);
        FMan.SetBaseDir(FDir.path());

        // The section in the file is [MainForm], so the lookup has to leave off the suffix.
        FForm.setObjectName("MainForm_Windows");
        FForm.setWindowTitle("Main");
        auto add = [this](QWidget* w, const char* name) {
            w->setObjectName(name);
            return w;
        };
        // The label sits one level down, so translating it shows that nested widgets are reached
        // too.
        auto* frame = add(new QWidget(&FForm), "frame");
        FTitle = static_cast<QLabel*>(add(new QLabel("Title", frame), "ltTitle"));
        FOk = static_cast<QPushButton*>(add(new QPushButton("OK", &FForm), "btnOk"));
        FUnits = static_cast<QComboBox*>(add(new QComboBox(&FForm), "cbUnits"));
        // Four items against three in the French file: index 2 still exists after translation,
        // index 3 does not.
        FUnits->addItems({"mm", "inch", "foot", "yard"});
        FUnits->setCurrentIndex(2);
        FNotes = static_cast<QPlainTextEdit*>(add(new QPlainTextEdit(&FForm), "mmNotes"));
        FWidth = static_cast<QLineEdit*>(add(new FakeUnitEdit(vtLength, &FForm), "edWidth"));
        FWidth->setText("25");
        FName = static_cast<QLineEdit*>(add(new FakeUnitEdit(vtString, &FForm), "edName"));
        FSnap = static_cast<QCheckBox*>(add(new QCheckBox("Snap", &FForm), "chkSnap"));
        auto* tabs = static_cast<QTabWidget*>(add(new QTabWidget(&FForm), "tabs"));
        // The entry goes by the name of the page, while the text to change is held by the tab
        // widget.
        tabs->addTab(add(new QWidget, "pgFirst"), "First");
        FTabs = tabs;
    }
    void TearDown() override { SetTransWordList(nullptr); }

    QTemporaryDir FDir;
    TTransMan FMan;
    // Members are destroyed in reverse order, so the form and its widgets go before the translator
    // and the directory.
    QDialog FForm;
    QLabel* FTitle;
    QPushButton* FOk;
    QComboBox* FUnits;
    QPlainTextEdit* FNotes;
    QLineEdit* FWidth;
    QLineEdit* FName;
    QCheckBox* FSnap;
    QTabWidget* FTabs;
};

} // namespace

TEST_F(FormTranslation, SetsCaptionTextsHintsAndItems)
{
    ASSERT_TRUE(FMan.SetCurrLang("fr"));
    int changes = 0;
    // Emptying and refilling a combo box normally emits this signal, so the count shows whether
    // the exchange of items was kept silent.
    QObject::connect(FUnits, &QComboBox::currentIndexChanged, [&changes] { ++changes; });
    FMan.TranslateForm(&FForm);
    EXPECT_EQ(FForm.windowTitle(), QStringLiteral("Fenêtre")) << "section without _Windows, caption by form name";
    // The label gets a carriage return and line feed for the escaped n, while the doubled
    // backslash stays doubled.
    EXPECT_EQ(FTitle->text(), "Titre\r\nsuite\\\\x") << "only n and t escapes in component texts";
    EXPECT_EQ(FTitle->toolTip(), "Astuce\tici");
    EXPECT_EQ(FOk->text(), "D'accord");
    EXPECT_EQ(FUnits->count(), 3);
    EXPECT_EQ(FUnits->itemText(1), "pouce");
    EXPECT_EQ(FUnits->currentIndex(), 2) << "selection kept";
    EXPECT_EQ(changes, 0) << "no change notification";
    // The edit splits its text into lines and reports a plain line feed between them, whichever
    // line ending was set.
    EXPECT_EQ(FNotes->toPlainText(), "ligne 1\nligne 2");
    EXPECT_EQ(FTabs->tabText(0), "Premier");
}

TEST_F(FormTranslation, LeavesNumberEditsIgnoredKeysAndOtherPropertiesAlone)
{
    ASSERT_TRUE(FMan.SetCurrLang("fr"));
    FMan.TranslateForm(&FForm);
    EXPECT_EQ(FWidth->text(), "25") << "a length edit keeps its value";
    EXPECT_EQ(FName->text(), "Nom") << "a string edit is translated";
    // The code in that key is the name of a real Qt property. Setting properties by name would
    // rename the widget, and its own entries would no longer be found.
    EXPECT_EQ(FName->objectName(), "edName") << "no arbitrary property";
    EXPECT_TRUE(FOk->isEnabled());
    EXPECT_EQ(FSnap->text(), "Snap") << "_NT keys and empty values are skipped";
}

TEST_F(FormTranslation, ComboSelectionBeyondNewItemsIsCleared)
{
    // "yard" has no counterpart among the three French items, so nothing is selected rather than
    // some other unit.
    FUnits->setCurrentIndex(3);
    ASSERT_TRUE(FMan.SetCurrLang("fr"));
    FMan.TranslateForm(&FForm);
    EXPECT_EQ(FUnits->currentIndex(), -1);
}

TEST_F(FormTranslation, WithoutLanguageOnlyEscapesAreDecoded)
{
    // No language is set in this test. The widgets hold a literal backslash and letter, as a
    // form's texts may before any translation.
    FTitle->setText("a\\nb");
    FTitle->setToolTip("c\\td");
    FMan.TranslateForm(&FForm);
    EXPECT_EQ(FTitle->text(), "a\r\nb");
    EXPECT_EQ(FTitle->toolTip(), "c\td");
    EXPECT_EQ(FForm.windowTitle(), "Main");
    // A null form is accepted and nothing happens.
    FMan.TranslateForm(nullptr);
}

TEST_F(FormTranslation, FrameUsesGivenSectionAndHasNoCaption)
{
    ASSERT_TRUE(FMan.SetCurrLang("fr"));
    QWidget frame;
    frame.setObjectName("SomeFrame");
    frame.setWindowTitle("Frame");
    auto* btn = new QPushButton("OK", &frame);
    btn->setObjectName("btnOk");
    // The section comes from the argument, not from the name "SomeFrame". MainForm.TC exists in
    // that section, yet the frame's title is left alone.
    FMan.TranslateFrame(&frame, "MainForm");
    EXPECT_EQ(btn->text(), "D'accord");
    EXPECT_EQ(frame.windowTitle(), "Frame");
}

// A language without entries for the form (English) shows the texts the form had before its first
// translation: captions, texts, hints, items and tab texts, the selection kept.
TEST_F(FormTranslation, ALanguageWithoutEntriesShowsTheOriginalTextsAgain)
{
    // These values must be set before the first TranslateForm, because that call decides which
    // texts count as the original ones.
    FTitle->setToolTip("Tip");
    FUnits->setCurrentIndex(1);
    FNotes->setPlainText("notes");
    ASSERT_TRUE(FMan.SetCurrLang("fr"));
    FMan.TranslateForm(&FForm);
    ASSERT_EQ(FOk->text(), "D'accord");
    ASSERT_TRUE(FMan.SetCurrLang("en"));
    for (int round = 0; round < 2; ++round) { // and again after a second switch
        FMan.TranslateForm(&FForm);
        EXPECT_EQ(FForm.windowTitle(), "Main");
        EXPECT_EQ(FTitle->text(), "Title");
        EXPECT_EQ(FTitle->toolTip(), "Tip");
        EXPECT_EQ(FOk->text(), "OK");
        ASSERT_EQ(FUnits->count(), 4);
        EXPECT_EQ(FUnits->itemText(3), "yard");
        EXPECT_EQ(FUnits->currentIndex(), 1);
        EXPECT_EQ(FNotes->toPlainText(), "notes");
        // The edit was empty at the start, so the empty text has to replace "Nom" again.
        EXPECT_EQ(FName->text(), "");
        EXPECT_EQ(FTabs->tabText(0), "First");
        // The first round goes to French and back, so the second round checks a restore after
        // another real translation. In the second round the language stays English and the form is
        // simply translated again.
        ASSERT_TRUE(FMan.SetCurrLang(round == 0 ? "fr" : "en"));
        FMan.TranslateForm(&FForm);
        ASSERT_TRUE(FMan.SetCurrLang("en"));
    }
}

// The kept texts belong to the section that translated them: a frame translated under its own section
// is left alone when the window around it is translated.
TEST_F(FormTranslation, KeptTextsAreRestoredOnlyForTheirOwnSection)
{
    ASSERT_TRUE(FMan.SetCurrLang("fr"));
    QWidget frame(&FForm);
    frame.setObjectName("Panel");
    auto* btn = new QPushButton("OK", &frame);
    btn->setObjectName("btnOk");
    FMan.TranslateFrame(&frame, "MainForm");
    ASSERT_EQ(btn->text(), "D'accord");
    // With the new name the form looks under another section than the one the button was
    // translated from. Under the old name both would share MainForm, and the button would be
    // restored here.
    FForm.setObjectName("OtherForm");
    ASSERT_TRUE(FMan.SetCurrLang("en"));
    FMan.TranslateForm(&FForm);
    EXPECT_EQ(btn->text(), "D'accord");
    FMan.TranslateFrame(&frame, "MainForm");
    EXPECT_EQ(btn->text(), "OK");
}

// A dialog kept from one showing to the next, its texts put there by code in the language of its
// making: after a switch they read in the new language, what the user typed stays.
TEST(ShownTextRetranslation, CodeTextsOfAKeptWindowFollowALanguageSwitch)
{
    QTemporaryDir dir;
    auto write = [&](const char* name, const char* text) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    // Cancel and Abort share one German word, so "Abbrechen" cannot be traced back to a single
    // entry.
    write("de.lng", "[Messages]\nR=Direction\nL=Richtung\nR=Grid Lines\nL=Rasterlinien\nR=Copies\nL=Kopien\n"
                    "R=Cancel\nL=Abbrechen\nR=Abort\nL=Abbrechen\nR=Close\nL=Schließen\n");
    write("fr.lng", "[Messages]\nR=Direction\nL=Sens\nR=Grid Lines\nL=Lignes de grille\nR=Copies\nL=Copies\n"
                    "R=Cancel\nL=Annuler\nR=Abort\nL=Annuler\nR=Close\nL=Fermer\n");
    // English needs no entries for these words, as the R= side is already the English text.
    write("en.lng", "[Messages]\nR=Yes\nL=Yes\n");
    SetTransWordList(nullptr);
    TTransMan man;
    man.SetBaseDir(dir.path());
    ASSERT_TRUE(man.SetCurrLang("de"));

    QDialog d;
    // The language is set before this point, so the widgets start out with German texts such as
    // "Kopien" and "Richtung".
    d.setWindowTitle(TransStr("(__Copies__)"));
    auto* label = new QLabel(TransStr("(__Direction__)"), &d);
    auto* button = new QPushButton(TransStr("(__Close__)"), &d);
    button->setToolTip(TransStr("(__Grid Lines__)"));
    auto* twoWords = new QPushButton(TransStr("(__Cancel__)"), &d); // "Abbrechen" stands for two words
    auto* tabs = new QTabWidget(&d);
    tabs->addTab(new QWidget, TransStr("(__Grid Lines__)"));
    // The same text as the label's, so only the kind of widget tells that it must not be changed.
    auto* typed = new QLineEdit(QStringLiteral("Richtung"), &d);
    // A word of the list inside a longer text is no match; only whole texts are looked up.
    auto* name = new QLabel(QStringLiteral("Kopien.kvr"), &d);

    struct Step {
        const char* Lang;
        const char* Title;
        const char* Label;
        const char* Button;
        const char* Hint;
        const char* Tab;
        const char* TwoWords;
    };
    const Step steps[] = {
        {"en", "Copies", "Direction", "Close", "Grid Lines", "Grid Lines", "Abbrechen"},
        {"fr", "Copies", "Sens", "Fermer", "Lignes de grille", "Lignes de grille", "Abbrechen"},
        {"de", "Kopien", "Richtung", "Schließen", "Rasterlinien", "Rasterlinien", "Abbrechen"},
    };
    // Each step starts from what the last one left: the label goes from "Richtung" to "Direction",
    // "Sens" and back to "Richtung". French has one word for Cancel and Abort, but "Abbrechen" was
    // already left standing in the English step and stays.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.Lang);
        ASSERT_TRUE(man.SetCurrLang(s.Lang));
        man.RetranslateShownTexts(&d);
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8(s.Title));
        EXPECT_EQ(label->text(), QString::fromUtf8(s.Label));
        EXPECT_EQ(button->text(), QString::fromUtf8(s.Button));
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(s.Hint));
        EXPECT_EQ(tabs->tabText(0), QString::fromUtf8(s.Tab));
        EXPECT_EQ(twoWords->text(), QString::fromUtf8(s.TwoWords)) << "a text standing for words that now differ stays";
        EXPECT_EQ(typed->text(), QStringLiteral("Richtung")) << "what the user typed stays";
        EXPECT_EQ(name->text(), QStringLiteral("Kopien.kvr"));
    }
    SetTransWordList(nullptr);
}
