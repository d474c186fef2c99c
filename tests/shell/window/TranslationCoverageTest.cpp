// Every text a person can read is translated in every shipped language: the main window with its
// docked panels, and each form, frame and dialog built offscreen and translated as the program
// translates it; the captions of the menu definition; the marked texts of the code. A text shown
// unchanged from English counts as missing unless it is on the short list of texts that are the
// same in every language. In German no label, button, check box or tab is narrower than its text.
//
// With CORVANE_LNG_REPORT set to a folder, the tests also write there, per language, the missing
// texts as a language-file fragment ("<code>.missing.lng": the keys with the English text, ready to
// translate) and a list of the texts no key can reach (components without a name);
// scripts/lng-check.sh runs them so.
#include "MainWindowFixture.h"
#include <QCheckBox>
#include "ShownTexts.h"

#include "controls/kit/IconToolBtnClass.h"
#include "controls/panels/KestoPopupToolForm.h"
#include "controls/panels/KestoSideBtnForm.h"
#include "cutting/ui/KestoSendCutdataDlg.h"
#include "cutting/ui/WifiUsbDlg.h"
#include "editor/commands/TextCommands.h"
#include "editor/dialogs/ColorPickDlg.h"
#include "editor/dialogs/ConeWarpDlg.h"
#include "editor/dialogs/CustomNewShapes.h"
#include "editor/dialogs/ExportImgDlg.h"
#include "editor/dialogs/JobNotesDlg.h"
#include "editor/dialogs/OffsetContourDlg.h"
#include "editor/dialogs/StepRepDlg.h"
#include "editor/commands/CommandTables.h"
#include "editor/dialogs/ToolPaletteDlg.h"
#include "editor/freehand/FreehandDrawing.h"
#include "foundation/text/TransText.h"
#include "foundation/text/TransWordList.h"
#include "foundation/units/UserUnit.h"
#include "shell/cutter/AddKestoCutterDlg.h"
#include "shell/cutter/CutterTests.h"
#include "shell/cutter/SelKestoCutterDlg.h"
#include "shell/dialogs/KestoHexClrDlg.h"
#include "shell/dialogs/LayerFrame.h"
#include "shell/dialogs/LoadImgDlg.h"
#include "shell/dialogs/PreferencesDlg.h"
#include "shell/dialogs/SendShapesToCutDlg.h"
#include "shell/services/Startup.h"
#include "shell/toolbox/ToolBox.h"
#include "text/ui/QuickFontDlg.h"
#include "text/ui/SVGLoadDlg.h"
#include "text/ui/TextArcPathDlg.h"
#include "tracing/ui/ContourTraceDlg.h"
#include "document/GroupShape.h"
#include "document/LayerTreeProxy.h"
#include "editor/view/SelectionInfoLayer.h"
#include "editor/view/OverlayLayers.h"
#include "render/gl/GLLayer.h"
#include "render/gl/GLLayerManagerClass.h"
#include "foundation/text/TransText.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QRegularExpression>
#include <QDirIterator>
#include <QStackedWidget>
#include <QTextStream>

#include <functional>
#include <map>
#include <set>

namespace {

// Texts that read the same in every shipped language.
const std::map<QString, const char*> kSameEverywhere = {
    {QStringLiteral("OK"), "the button's word in every one of these languages"},
    {QStringLiteral("mm"), "unit symbol"},
    {QStringLiteral("cm"), "unit symbol"},
    {QStringLiteral("in"), "unit symbol"},
    {QStringLiteral("px"), "unit symbol"},
    {QStringLiteral("dpi"), "unit symbol"},
    {QStringLiteral("DPI"), "unit symbol"},
    {QStringLiteral("RGB"), "colour model"},
    {QStringLiteral("Hex"), "colour code kind"},
    {QStringLiteral("USB"), "connection kind"},
    {QStringLiteral("WiFi"), "connection kind, a trade name"},
    {QStringLiteral("Wi-Fi"), "connection kind, a trade name"},
    {QStringLiteral("IP"), "network address kind"},
    {QStringLiteral("PDF"), "file kind"},
    {QStringLiteral("SVG"), "file kind"},
    {QStringLiteral("PNG"), "file kind"},
    {QStringLiteral("JPG"), "file kind"},
    {QStringLiteral("Corvane"), "product name"},
    {QStringLiteral("Corvane\u2122"), "product name"},
    {QStringLiteral("Talvo"), "machine name"},
    {QStringLiteral("Merixa"), "machine name"},
    {QStringLiteral("Pellicar"), "product name"},
    {QStringLiteral("English"), "a language's own name, in the language lists"},
    {QStringLiteral("Italiano"), "a language's own name, in the language lists"},
    {QStringLiteral("Deutsch"), "a language's own name, in the language lists"},
    {QStringLiteral("Fran\u00e7ais"), "a language's own name, in the language lists"},
    {QStringLiteral("Espa\u00f1ol"), "a language's own name, in the language lists"},
    {QStringLiteral("Nederlands"), "a language's own name, in the language lists"},
    {QStringLiteral("Dansk"), "a language's own name, in the language lists"},
};

bool SameEverywhere(const QString& t)
{
    if (kSameEverywhere.count(t))
        return true;
    // Machine models: a machine name and a model number.
    static const QRegularExpression model(QStringLiteral("^(Talvo|Merixa)[ A-Za-z0-9\\-]*$"));
    // A colour code; the placeholder of an IP address; an ISO paper size with its millimetres.
    static const QRegularExpression code(
        QStringLiteral("^(#[0-9A-Fa-f]{6}|xxx\\.xxx\\.xxx\\.xxx|A[0-9] \\([0-9]+ x [0-9]+\\))$"));
    return model.match(t).hasMatch() || code.match(t).hasMatch();
}

struct TFormMaker {
    const char* Name;
    std::function<std::unique_ptr<QWidget>()> Make;
};

template <class T>
std::function<std::unique_ptr<QWidget>()> Maker()
{
    return [] { return std::unique_ptr<QWidget>(std::make_unique<T>()); };
}

// The forms, frames and dialogs the program creates on demand, each as it is created and
// translated there (the tool palette with the buttons of Frame's commands).
std::vector<TFormMaker> OnDemandForms(TEditingFrame& Frame)
{
    return {
        {"CutWarpFrm", Maker<TConeWarpDlg>()},
        {"FormColPic", Maker<TColorPickDlg>()},
        {"FormStepRep", Maker<TStepRepDlg>()},
        {"FormVOD",
         [&Frame] {
             return std::unique_ptr<QWidget>(std::make_unique<TToolPaletteDlg>(Frame.CommandTables().PaletteTools()));
         }},
        {"JobNotesFrm", Maker<TJobNotesDlg>()},
        {"CustNewShapesFrm", Maker<TCustomNewShapesDlg>()},
        {"ExportImgFrm", Maker<TExportImgDlg>()},
        {"FrmOffset", Maker<TOffsetContourDlg>()},
        {"TextFitForm", Maker<TTextFitDlg>()},
        {"SVGLoadFrm", Maker<TSVGLoadDlg>()},
        {"QuickTextFrm", Maker<TQuickTextDlg>()},
        {"FrmCntTrace", Maker<TContourTraceDlg>()},
        {"FormKestoSplash", Maker<TFormKestoSplash>()},
        {"BladeTestResultDlg", Maker<TBladeTestResultDlg>()},
        {"FrmAddKestoModel", Maker<TAddKestoModelDlg>()},
        {"SelCutterFrm", Maker<TSelectCutterDlg>()},
        {"ImageInFrm", Maker<TImageImportDlg>()},
        {"FrameLayers", Maker<TFrameLayers>()},
        {"PreferencesFrm", Maker<TPreferencesDlg>()},
        {"HexClrFrm", Maker<THexColorDlg>()},
        {"FormSendJob", Maker<TSendJobDlg>()},
        {"FormSendCutfile", Maker<TSendCutfileDlg>()},
        {"UsbWifiDlg", Maker<TUsbWifiDlg>()},
    };
}

// The marked texts of the code: the English keys between "(__" and "__)" in string literals.
std::set<QString> MarkedTexts()
{
    std::set<QString> keys;
    // A string literal, or several written one after the other (joined by the compiler).
    static const QRegularExpression literals(
        QStringLiteral("\"(?:[^\"\\\\\\n]|\\\\.)*\"(?:\\s*\"(?:[^\"\\\\\\n]|\\\\.)*\")*"));
    static const QRegularExpression piece(QStringLiteral("\"((?:[^\"\\\\\\n]|\\\\.)*)\""));
    QDirIterator it(QStringLiteral(CORVANE_SOURCE_DIR "/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString src = QString::fromUtf8(f.readAll());
        for (auto m = literals.globalMatch(src); m.hasNext();) {
            QString lit;
            for (auto p = piece.globalMatch(m.next().captured(0)); p.hasNext();)
                lit += p.next().captured(1);
            const qsizetype open = lit.indexOf(QStringLiteral("(__"));
            const qsizetype close = lit.indexOf(QStringLiteral("__)"));
            if (open < 0 || close < open + 3)
                continue;
            // The key the running code sees: the literal's own escapes undone.
            QString key = lit.mid(open + 3, close - open - 3);
            key.replace(QStringLiteral("\\\\"), QStringLiteral("\x01"));
            key.replace(QStringLiteral("\\\""), QStringLiteral("\""));
            key.replace(QStringLiteral("\\u2122"), QStringLiteral("\u2122"));
            key.replace(QStringLiteral("\x01"), QStringLiteral("\\"));
            if (shown_texts::HasWords(key))
                keys.insert(key);
        }
    }
    return keys;
}

struct TMenuCaption {
    QString MID, Caption;
};

// The captions of the shipped menu definition that a person reads.
std::vector<TMenuCaption> MenuCaptions()
{
    std::vector<TMenuCaption> out;
    QFile f(QStringLiteral(CORVANE_SOURCE_DIR "/resources/System/MenuTree.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        const QStringList cols = QString(line).remove(QLatin1Char('\r')).split(QLatin1Char('\t'));
        if (cols.size() < 4 || cols[1].isEmpty())
            continue;
        const QString cap = cols[3];
        if (cap.startsWith(QStringLiteral("<$")) || !shown_texts::HasWords(cap))
            continue;
        out.push_back({cols[1], cap});
    }
    return out;
}

QStringList Languages()
{
    QStringList langs = TransMan().InstalledLanguages();
    langs.removeAll(QStringLiteral("en"));
    return langs;
}

// English first, then every other shipped language.
QStringList EnglishAndLanguages() { return QStringList{QStringLiteral("en")} + Languages(); }

QString ReportDir() { return qEnvironmentVariable("CORVANE_LNG_REPORT"); }

// One language's findings, written as a fragment of its language file.
struct TReport {
    std::map<QString, std::vector<std::pair<QString, QString>>> Sections; // section -> key, English
    std::set<QString> Messages;
    QStringList Unreachable;

    // The marked texts are listed by the word-list test, which sees all of them.
    void Write(const QString& lang, const QString& dir, bool withMessages) const
    {
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        QFile f(dir + QLatin1Char('/') + lang + QStringLiteral(".missing.lng"));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        QTextStream s(&f);
        s.setEncoding(QStringConverter::Utf8);
        if (withMessages && !Messages.empty()) {
            s << "[Messages]\n";
            for (const QString& m : Messages)
                s << "R=" << m << "\nL=\n";
            s << "\n";
        }
        for (const auto& [section, keys] : Sections) {
            s << "[" << section << "]\n";
            for (const auto& [key, english] : keys)
                s << key << "=" << english << "\n";
            s << "\n";
        }
        for (const QString& u : Unreachable)
            s << "; no key reaches: " << u << "\n";
    }
};

// The shown texts of the form, or of the main window with its docked panels, as they are now.
using TTexts = std::vector<TShownText>;

// The texts of `now` left as they were in `english`, each once.
TTexts LeftInEnglish(const TTexts& english, const TTexts& now)
{
    std::map<QString, QString> byPlace;
    std::set<QString> englishTexts;
    for (const TShownText& t : english) {
        byPlace[t.Code + QLatin1Char(' ') + t.Path] = t.Text;
        englishTexts.insert(t.Text);
    }
    TTexts out;
    std::set<QString> seen;
    for (const TShownText& t : now) {
        if (SameEverywhere(t.Text) ||
            !seen.insert(t.Name + QLatin1Char('.') + t.Code + QLatin1Char(' ') + t.Text).second)
            continue;
        const auto at = byPlace.find(t.Code + QLatin1Char(' ') + t.Path);
        if (at != byPlace.end() ? at->second == t.Text : englishTexts.count(t.Text) > 0)
            out.push_back(t);
    }
    return out;
}

QString Describe(const TShownText& t)
{
    return t.Form + QLatin1Char(' ') + (t.Name.isEmpty() ? t.Path : t.Name) + QLatin1Char('.') + t.Code +
           QStringLiteral(" \"") + t.Text + QLatin1Char('"');
}

// True when the current language file translates the text where it sits into the same words (April,
// Ellipse): the word list for a marked text, the form's section for a named component (its text,
// hint, items or the form's caption).
bool HasEntry(const TShownText& t, const QString& section, const std::set<QString>& marked,
              const std::set<QString>& menuCaptions)
{
    if (t.Code == QLatin1String("TC") && t.Path.contains(QStringLiteral("QMenu")) && menuCaptions.count(t.Text))
        return true;
    // The translation reads as the English text: the text is translated, only the same.
    if (marked.count(t.Text)) {
        const TTransWord* w = GetTransWordList() ? GetTransWordList()->FindWord(t.Text) : nullptr;
        if (w && DecodeEscapes(w->LngVal) == t.Text)
            return true;
    }
    const TMemIniFile* ini = TransMan().Translations();
    if (!ini)
        return false;
    const QString comp = t.Code == QLatin1String("CAP") ? section : t.Name;
    if (comp.isEmpty())
        return false;
    for (const QString& line : ini->ReadSectionValues(section)) {
        const QString key = line.section(QLatin1Char('='), 0, 0);
        const QString value = line.section(QLatin1Char('='), 1);
        if (value.isEmpty() || key.section(QLatin1Char('.'), 0, 0).compare(comp, Qt::CaseInsensitive) != 0)
            continue;
        if (t.Code != QLatin1String("VI") &&
            shown_texts::PlainText(TTransMan::ReplaceLineEscapes(value)).trimmed() != t.Text)
            continue;
        if (t.Code == QLatin1String("CAP"))
            return true;
        const QString code = key.section(QLatin1Char('.'), 1);
        const bool isHint = code == QLatin1String("TH") || code == QLatin1String("THF");
        const bool isItems = code == QLatin1String("VI");
        if (t.Code == QLatin1String("TH") ? isHint : t.Code == QLatin1String("VI") ? isItems : !isHint && !isItems)
            return true;
    }
    return false;
}

// The items of the combo box or list where t sits, in English, one "\n" apart.
QString EnglishItems(const TShownText& t, const TTexts& english)
{
    QStringList items;
    const QString at = t.Path.left(t.Path.lastIndexOf(QLatin1Char('[')));
    for (const TShownText& e : english)
        if (e.Code == QLatin1String("VI") && e.Path.left(e.Path.lastIndexOf(QLatin1Char('['))) == at)
            items << e.Text;
    return items.join(QStringLiteral("\\n"));
}

// Files a text under the key that reaches it: the form's section when its component has a name the
// form can find, the word list when the code marks it, otherwise nowhere.
void CoverageFile(TReport& r, const TShownText& t, const QString& section, const std::set<QString>& marked,
                  const TTexts& english)
{
    if (marked.count(t.Text) && t.Name.isEmpty() && t.Code != QLatin1String("CAP")) {
        r.Messages.insert(t.Text);
        return;
    }
    if (t.Code == QLatin1String("CAP")) {
        r.Sections[section].push_back({section + QStringLiteral(".TC"), t.Text});
        return;
    }
    if (t.Name.isEmpty() || t.Code == QLatin1String("PH")) {
        r.Unreachable << Describe(t);
        return;
    }
    const QString key = t.Name + QLatin1Char('.') + t.Code;
    auto& keys = r.Sections[section];
    for (const auto& k : keys)
        if (k.first == key)
            return;
    keys.push_back({key, t.Code == QLatin1String("VI") ? EnglishItems(t, english) : t.Text});
}

class TranslationCoverage : public MainWindowTest {
protected:
    // The window in the language, with what the switch posted handled.
    void SwitchTo(const QString& lang)
    {
        Win->SetCurrLanguage(lang, false);
        Idle();
    }

    // The labels, buttons, check boxes, tabs and closed combo boxes (each of their items) of every form
    // (each page of its tabs and steps) and of the open main window, in edit and in cut mode, whose
    // caption is wider than its control in the language.
    QStringList ClippedCaptions(const QString& lang)
    {
        Win->SetCurrLanguage(lang, false);
        Idle();
        EXPECT_EQ(TransMan().CurrentLang(), lang);
        QStringList clipped;
        auto check = [&](const TTexts& texts) {
            for (const TShownText& t : texts)
                if (t.Visible && t.Width > 0 && t.Need > t.Width) {
                    const QString line = Describe(t) + QStringLiteral(" needs %1 of %2").arg(t.Need).arg(t.Width);
                    if (!clipped.contains(line))
                        clipped << line;
                }
        };
        for (const TFormMaker& m : OnDemandForms(*Win->EditFrame())) {
            std::unique_ptr<QWidget> w = Build(m);
            // The trace wizard's colour range, drawing tool and bleed rows show with their boxes ticked.
            if (auto* trace = dynamic_cast<TContourTraceDlg*>(w.get())) {
                for (QCheckBox* box : {trace->cbColorRange, trace->cbDrawTools, trace->cbBleed})
                    box->setChecked(true);
                QCoreApplication::processEvents();
            }
            check(ShownTexts(w.get()));
            for (QStackedWidget* pages : w->findChildren<QStackedWidget*>())
                for (int i = 0; i < pages->count(); ++i) {
                    pages->setCurrentIndex(i);
                    QCoreApplication::processEvents();
                    check(ShownTexts(w.get()));
                }
        }
        check(ShownTexts(Win.get()));
        // The brush tool bar over the canvas, with the caption of each brush.
        if (TEditingFrame* frame = Win->EditFrame()) {
            for (int32_t kind = 0; TFreehandDrawing::HasBrushKind(kind); ++kind) {
                frame->Freehand().SelectBrushTool(kind);
                Idle();
                EXPECT_EQ(frame->EditMode(), TEditMode::Brush) << kind;
                check(ShownTexts(Win.get()));
            }
            frame->doObjectmode();
            Idle();
        }
        // The art board's print-and-cut rows show only with the box ticked; the printer lists say
        // so when the machine has no printer.
        if (QCheckBox* printAndCut = Win->ToolBox() ? Win->ToolBox()->cIsPrintAndCut : nullptr) {
            printAndCut->click();
            Idle();
            check(ShownTexts(Win.get()));
            Win->ToolBox()->cbPrinter->clear();
            Win->ToolBox()->cbPrinters1->clear();
            Win->ToolBox()->ShowPrinterPlaceholders(true);
            Idle();
            check(ShownTexts(Win.get()));
            Win->ToolBox()->FillPrinterList();
            printAndCut->click();
            Idle();
        }
        // The cut tools show in cut mode; the tool choice and the force and speed rows only
        // without the cutter's own settings.
        if (TToolBox* box = Win->ToolBox()) {
            const bool own = box->cNoFS->isChecked();
            // A fade of the editing face below 1 keeps cut mode off.
            (void)QTest::qWaitFor([&] { return Win->SidePanel()->EditFade() >= 1; }, 30000);
            Win->SetCutMode(true);
            EXPECT_TRUE(Win->CutMode());
            box->cNoFS->setChecked(false);
            Idle();
            check(ShownTexts(Win.get()));
            box->cNoFS->setChecked(own);
            Win->SetCutMode(false);
            Idle();
        }
        return clipped;
    }

    // The form made, translated as the program does and laid out at its default size.
    std::unique_ptr<QWidget> Build(const TFormMaker& m)
    {
        std::unique_ptr<QWidget> w = m.Make();
        TransMan().TranslateForm(w.get());
        w->setAttribute(Qt::WA_DontShowOnScreen, true);
        w->show();
        QCoreApplication::processEvents();
        return w;
    }
};

} // namespace

TEST_F(TranslationCoverage, EveryShownTextHasATranslationInEveryLanguage)
{
    const std::set<QString> marked = MarkedTexts();
    ASSERT_GT(marked.size(), 100u) << "the marked texts of the code were not found";
    Open();
    Win->ShowEditor();
    Idle();
    const QStringList langs = Languages();
    ASSERT_GE(langs.size(), 6);

    // English first: where each text sits.
    const TTexts mainEnglish = ShownTexts(Win.get());
    const TTexts boxEnglish = ShownTexts(Win->ToolBox());
    std::map<QString, TTexts> english;
    for (const TFormMaker& m : OnDemandForms(*Win->EditFrame()))
        english[QLatin1String(m.Name)] = ShownTexts(Build(m).get());

    for (const QString& lang : langs) {
        SCOPED_TRACE(lang.toStdString());
        Win->SetCurrLanguage(lang, false);
        Idle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // tabs rebuilt
        ASSERT_EQ(TransMan().CurrentLang(), lang);
        TReport report;
        QStringList missing;
        // The menu captions the language file gives (some read as in English).
        std::set<QString> menuCaptions;
        for (const TMenuCaption& c : MenuCaptions())
            menuCaptions.insert(TransMan().TranslateMenu(c.MID));
        auto check = [&](const TTexts& en, const TTexts& now, const QString& section) {
            for (const TShownText& t : LeftInEnglish(en, now)) {
                if (HasEntry(t, section, marked, menuCaptions))
                    continue;
                missing << Describe(t);
                CoverageFile(report, t, section, marked, en);
            }
        };
        check(mainEnglish, ShownTexts(Win.get()), QStringLiteral("KestoProtoMainFrm"));
        check(boxEnglish, ShownTexts(Win->ToolBox()), QStringLiteral("FormKestoToolboxes"));
        for (const TFormMaker& m : OnDemandForms(*Win->EditFrame())) {
            std::unique_ptr<QWidget> w = Build(m);
            check(english[QLatin1String(m.Name)], ShownTexts(w.get()), w->objectName());
        }
        report.Write(lang, ReportDir(), false);
        EXPECT_TRUE(missing.isEmpty()) << missing.size() << " texts left in English:\n"
                                       << missing.join(QLatin1Char('\n')).toStdString();
    }
    Win->SetCurrLanguage(QStringLiteral("en"), false);
}

TEST_F(TranslationCoverage, EveryMarkedTextAndMenuCaptionHasATranslation)
{
    const std::set<QString> marked = MarkedTexts();
    ASSERT_GT(marked.size(), 100u);
    const std::vector<TMenuCaption> captions = MenuCaptions();
    ASSERT_GT(captions.size(), 50u);
    for (const QString& lang : Languages()) {
        SCOPED_TRACE(lang.toStdString());
        ASSERT_TRUE(TransMan().SetCurrLang(lang));
        TReport report;
        for (const QString& key : marked) {
            const TTransWord* w = GetTransWordList() ? GetTransWordList()->FindWord(key) : nullptr;
            if ((!w || w->LngVal.isEmpty()) && !SameEverywhere(key))
                report.Messages.insert(key);
        }
        for (const TMenuCaption& c : captions)
            if (TransMan().TranslateMenu(c.MID).isEmpty() && !SameEverywhere(c.Caption))
                report.Sections[QStringLiteral("Menu")].push_back({c.MID + QStringLiteral(".TC"), c.Caption});
        report.Write(lang, ReportDir(), true);
        QStringList missing(report.Messages.begin(), report.Messages.end());
        for (const auto& [key, english] : report.Sections[QStringLiteral("Menu")])
            missing << key + QLatin1Char('=') + english;
        EXPECT_TRUE(missing.isEmpty()) << missing.size() << " without a translation:\n"
                                       << missing.join(QLatin1Char('\n')).toStdString();
    }
    TransMan().SetCurrLang(QStringLiteral("en"));
}

// A size in inches reads, in every language, with the symbol the length fields show after inch values
// (and read back when typed), so that a mat or paper named in a list reads as its size in a field.
TEST_F(TranslationCoverage, InchSizesUseTheSymbolOfTheLengthFields)
{
    TUserUnit inch;
    inch.SetInchDefaults();
    const QString symbol = inch.UnitSymbol().trimmed();
    ASSERT_FALSE(symbol.isEmpty());
    static const QRegularExpression inchSize(QStringLiteral("\\d ?in\\b"));
    // A number and the word written right after it.
    static const QRegularExpression sized(QStringLiteral("\\d+(?:[.,]\\d+)? ?([^\\W\\d_]+)"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    QStringList english;
    for (const QString& key : MarkedTexts())
        if (inchSize.match(key).hasMatch())
            english << key;
    ASSERT_GE(english.size(), 5) << "the marked mat and paper sizes were not found";
    for (const QString& lang : Languages()) {
        SCOPED_TRACE(lang.toStdString());
        ASSERT_TRUE(TransMan().SetCurrLang(lang));
        QStringList shown;
        for (const QString& key : english)
            shown << TransStr(QStringLiteral("(__") + key + QStringLiteral("__)"));
        TPreferencesDlg prefs;
        TransMan().TranslateForm(&prefs);
        const auto* mats = prefs.findChild<QComboBox*>(QStringLiteral("cbMatSize"));
        ASSERT_NE(mats, nullptr);
        for (int i = 0; i < mats->count(); ++i)
            shown << mats->itemText(i);
        QStringList wrong;
        for (const QString& text : shown)
            for (auto m = sized.globalMatch(text); m.hasNext();)
                if (m.next().captured(1) != symbol)
                    wrong << text;
        wrong.removeDuplicates();
        EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QLatin1Char('\n')).toStdString();
    }
    TransMan().SetCurrLang(QStringLiteral("en"));
}

TEST_F(TranslationCoverage, NoGermanCaptionIsWiderThanItsControl)
{
    Open();
    Win->ShowEditor();
    const QStringList clipped = ClippedCaptions(QStringLiteral("de"));
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join(QLatin1Char('\n')).toStdString();
    Win->SetCurrLanguage(QStringLiteral("en"), false);
}

// The same in every other shipped language; with CORVANE_LNG_REPORT set the captions too wide are
// also written there as "<code>.clipped.txt".
TEST_F(TranslationCoverage, ClippedCaptionsOfEveryLanguageAreListed)
{
    Open();
    Win->ShowEditor();
    const QStringList langs = Languages() << QStringLiteral("en");
    for (const QString& lang : langs) {
        const QStringList clipped = ClippedCaptions(lang);
        EXPECT_TRUE(clipped.isEmpty()) << lang.toStdString() << ":\n" << clipped.join(QLatin1Char('\n')).toStdString();
        QFile f(ReportDir() + QLatin1Char('/') + lang + QStringLiteral(".clipped.txt"));
        if (!ReportDir().isEmpty() && !clipped.isEmpty() && f.open(QIODevice::WriteOnly))
            f.write((clipped.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    }
    Win->SetCurrLanguage(QStringLiteral("en"), false);
}

// Dialogs the program keeps once made (Add Text, Text on Arc and Path) and that are open or made
// before a switch show their English texts again after a switch back to English.
TEST_F(TranslationCoverage, KeptDialogsShowEnglishAgainAfterASwitchBack)
{
    Open();
    Win->ShowEditor();
    Idle();
    TEditingFrame* f = Win->EditFrame();
    const std::vector<QWidget*> dialogs = {f->Text().QuickTextDialog(), f->Text().TextFitDialog()};
    std::vector<TTexts> english;
    for (QWidget* d : dialogs)
        english.push_back(ShownTexts(d));
    for (const QString& lang : {QStringLiteral("de"), QStringLiteral("fr")}) {
        SCOPED_TRACE(lang.toStdString());
        Win->SetCurrLanguage(lang, false);
        Idle();
        ASSERT_NE(ShownTexts(dialogs[1]).front().Text, english[1].front().Text) << "the dialog was translated";
        Win->SetCurrLanguage(QStringLiteral("en"), false);
        Idle();
        for (size_t i = 0; i < dialogs.size(); ++i) {
            QStringList changed;
            const TTexts now = ShownTexts(dialogs[i]);
            ASSERT_EQ(now.size(), english[i].size());
            for (size_t k = 0; k < now.size(); ++k)
                if (now[k].Text != english[i][k].Text)
                    changed << Describe(now[k]) + QStringLiteral(" was \"") + english[i][k].Text + QLatin1Char('"');
            EXPECT_TRUE(changed.isEmpty()) << changed.join(QLatin1Char('\n')).toStdString();
        }
    }
}

// Dialogs the frame keeps, made while another language was on: after a switch to English their texts
// are those of the same dialogs made in English.
TEST_F(TranslationCoverage, KeptDialogsMadeInAnotherLanguageShowEnglishAfterASwitch)
{
    Open();
    Win->ShowEditor();
    Idle();
    Win->SetCurrLanguage(QStringLiteral("de"), false);
    Idle();
    TEditingFrame* f = Win->EditFrame();
    const std::vector<QWidget*> kept = {f->Text().QuickTextDialog(), f->Text().TextFitDialog()};
    ASSERT_NE(kept[1]->windowTitle(), QStringLiteral("Text on Arc")) << "made in German";
    Win->SetCurrLanguage(QStringLiteral("en"), false);
    Idle();
    for (QWidget* d : kept) { // shown again, as the next command shows it
        d->show();
        d->hide();
    }
    TQuickTextDlg quick;
    TransMan().TranslateForm(&quick);
    TTextFitDlg fit;
    TransMan().TranslateForm(&fit);
    const std::vector<QWidget*> fresh = {&quick, &fit};
    for (size_t i = 0; i < kept.size(); ++i) {
        const TTexts now = ShownTexts(kept[i]);
        const TTexts english = ShownTexts(fresh[i]);
        ASSERT_EQ(now.size(), english.size());
        QStringList differ;
        for (size_t k = 0; k < now.size(); ++k)
            if (now[k].Text != english[k].Text)
                differ << Describe(now[k]) + QStringLiteral(" and not \"") + english[k].Text + QLatin1Char('"');
        EXPECT_TRUE(differ.isEmpty()) << differ.join(QLatin1Char('\n')).toStdString();
    }
}

// In every language the side panel's captions stay readable (a word too wide for its cell is drawn
// smaller, never below 60 % of its size), and the tool box's view tabs show their caption on one line.
TEST_F(TranslationCoverage, SidePanelAndToolBoxTabCaptionsFitInEveryLanguage)
{
    Open();
    Win->ShowEditor();
    Idle();
    if (Win->SidePanel()->Cells().empty())
        Win->SidePanel()->SetupBtnState(0); // the cells as the web face builds them
    for (const QString& lang : EnglishAndLanguages()) {
        SCOPED_TRACE(lang.toStdString());
        SwitchTo(lang);
        int cells = 0;
        for (TCellPB* cell : Win->SidePanel()->Cells()) {
            if (cell->Text().isEmpty())
                continue;
            ++cells;
            cell->BuildCaptionPath(cell->Text());
            EXPECT_GE(cell->CaptionFit(), 0.6) << "\"" << cell->Text().toStdString() << "\" drawn smaller";
            EXPECT_LE(cell->CaptionLines(), 2) << "\"" << cell->Text().toStdString() << "\" has a line out of sight";
        }
        EXPECT_GT(cells, 0);
        for (const char* name : {"lbColorPicker", "lbLayers"}) {
            QWidget* w = Win->findChild<QWidget*>(QLatin1String(name));
            auto* l = dynamic_cast<TTextLabel*>(w ? w : Win->ToolBox()->findChild<QWidget*>(QLatin1String(name)));
            ASSERT_NE(l, nullptr) << name;
            EXPECT_LE(QFontMetrics(l->font()).horizontalAdvance(l->Text()), l->width())
                << name << " \"" << l->Text().toStdString() << "\" wraps";
        }
    }
    Win->SetCurrLanguage(QStringLiteral("en"), false);
}

// In every language the hint line under the bottom tool bar shows the hint of each button it is
// pointed at whole on its one line (a hint too wide is drawn smaller, never below 60 % of its size).
TEST_F(TranslationCoverage, BottomToolBarHintsShowWholeInEveryLanguage)
{
    Open();
    Win->ShowEditor();
    Idle();
    TKestoPopupToolForm* bar = Win->PopupTools();
    ASSERT_NE(bar, nullptr);
    std::vector<TIconBtnPB*> buttons = bar->TopButtons();
    buttons.insert(buttons.end(), bar->PopupButtons().begin(), bar->PopupButtons().end());
    ASSERT_FALSE(buttons.empty());
    for (const QString& lang : EnglishAndLanguages()) {
        SCOPED_TRACE(lang.toStdString());
        SwitchTo(lang);
        int hints = 0;
        for (TIconBtnPB* b : buttons) {
            bar->ToolButtonMouseEnter(b);
            for (TTextLabel* l : {bar->lbToolHint(), bar->lbToolHint1()}) {
                if (l->Text().isEmpty())
                    continue;
                ++hints;
                const QFont shown = l->ShownFont();
                EXPECT_LE(QFontMetrics(shown).horizontalAdvance(l->Text()), l->width())
                    << "\"" << l->Text().toStdString() << "\" wraps";
                EXPECT_GE(QFontInfo(shown).pixelSize(), 0.6 * QFontInfo(l->font()).pixelSize())
                    << "\"" << l->Text().toStdString() << "\" drawn too small";
            }
            bar->ToolButtonMouseLeave(b);
        }
        EXPECT_GT(hints, 0);
    }
    Win->SetCurrLanguage(QStringLiteral("en"), false);
}

// In every language the colour dialog's instruction names the red, green and blue boxes by the
// letters shown beside them.
TEST_F(TranslationCoverage, ColourDialogNamesItsChannelBoxesAsTheyAreLabelled)
{
    Open();
    for (const QString& lang : EnglishAndLanguages()) {
        SCOPED_TRACE(lang.toStdString());
        SwitchTo(lang);
        THexColorDlg dlg;
        TransMan().TranslateForm(&dlg);
        auto* instruction = dlg.findChild<QLabel*>(QStringLiteral("Label1"));
        ASSERT_NE(instruction, nullptr);
        QStringList letters;
        for (QWidget* box : {static_cast<QWidget*>(dlg.ColorWheel->EditR), static_cast<QWidget*>(dlg.ColorWheel->EditG),
                             static_cast<QWidget*>(dlg.ColorWheel->EditB)})
            for (QLabel* l : dlg.ColorWheel->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
                if (l->geometry().top() == box->geometry().top())
                    letters << l->text();
        ASSERT_EQ(letters.size(), 3);
        EXPECT_TRUE(instruction->text().contains(letters.join(QLatin1Char(','))))
            << instruction->text().toStdString() << " (boxes " << letters.join(QLatin1Char(',')).toStdString() << ")";
    }
    Win->SetCurrLanguage(QStringLiteral("en"), false);
}

// In every language the mouse hint box shows the title of each tool's hint on its one line (a title
// too wide is drawn smaller, never below 60 % of its size) and the whole explanation below it.
TEST_F(TranslationCoverage, MouseHintTitlesFitTheirLineInEveryLanguage)
{
    const std::set<QString> marked = MarkedTexts();
    QStringList hints;
    for (const QString& key : marked)
        if (key.contains(QLatin1Char('|')) && !key.contains(QStringLiteral("  |  "))) // not a heading
            hints << QStringLiteral("(__") + key + QStringLiteral("__)");
    ASSERT_GT(hints.size(), 5);
    Open();
    Win->ShowEditor();
    Idle();
    TToolBox* box = Win->ToolBox();
    ASSERT_NE(box, nullptr);
    for (const QString& lang : EnglishAndLanguages()) {
        SCOPED_TRACE(lang.toStdString());
        SwitchTo(lang);
        for (const QString& hint : hints) {
            box->DoMSG_MOUSEINFOHINT(TransStr(hint));
            const TTextLabel* title = box->lbHintTitle;
            EXPECT_LE(QFontMetrics(title->ShownFont()).horizontalAdvance(title->Text()), title->width())
                << "\"" << title->Text().toStdString() << "\" wraps";
            EXPECT_GE(QFontInfo(title->ShownFont()).pixelSize(), 0.6 * QFontInfo(title->font()).pixelSize())
                << "\"" << title->Text().toStdString() << "\" drawn too small";
            const TTextLabel* body = box->lbHintBody;
            const QRect br =
                QFontMetrics(body->font())
                    .boundingRect(QRect(0, 0, body->width(), 10000), Qt::TextWordWrap | Qt::AlignLeft, body->Text());
            EXPECT_LE(body->y() + br.height(), box->rHint->height()) << body->Text().toStdString();
        }
        box->DoMSG_MOUSEINFOHINT(QString());
    }
    Win->SetCurrLanguage(QStringLiteral("en"), false);
}

// The first layer's default name is shown in the language of the moment, and the language menu marks
// only the language chosen: the one chosen before shows no empty box.
TEST_F(TranslationCoverage, DefaultLayerNameAndLanguageMenuFollowTheLanguage)
{
    Open();
    Win->ShowEditor();
    Idle();
    TMenuDataTree* tree = Win->MenuModel();
    ASSERT_NE(tree, nullptr);
    const std::map<QString, const char*> menuOf = {
        {QStringLiteral("en"), "MID_LngEN"}, {QStringLiteral("de"), "MID_LngDE"}, {QStringLiteral("fr"), "MID_LngFR"},
        {QStringLiteral("es"), "MID_LngES"}, {QStringLiteral("it"), "MID_LngIT"}, {QStringLiteral("nl"), "MID_LngNL"},
        {QStringLiteral("da"), "MID_LngDA"}};
    QStringList order = Languages();
    order << QStringLiteral("en");
    for (const QString& lang : order) {
        SCOPED_TRACE(lang.toStdString());
        Win->SetCurrLanguage(lang, false);
        Idle();
        Win->EditFrame()->RefreshSelectionLayers(true);
        Idle();
        ASSERT_FALSE(GlobalLayerTree().Layers.empty());
        const QString expected = TransStrSubst(QStringLiteral("(__Layer [n]__)"), {QStringLiteral("1")});
        EXPECT_EQ(GlobalLayerTree().Layers[0]->Name, expected);
        if (lang != QLatin1String("en")) {
            EXPECT_NE(expected, QStringLiteral("Layer 1"));
        }
        for (const auto& [code, mid] : menuOf) {
            TMenuItemData* md = tree->FindMenuData(PropNameToID(QString::fromLatin1(mid)));
            ASSERT_NE(md, nullptr) << mid;
            QAction* a = md->MenuCtrl();
            ASSERT_NE(a, nullptr) << mid;
            EXPECT_EQ(a->isChecked(), code == lang) << mid;
            EXPECT_EQ(a->isCheckable(), code == lang) << mid << " shows a box";
        }
    }
}

// "Group" is a noun and a command. In German the Group command reads "Gruppieren" while a group is
// called "Gruppe", in the selection's description and in the layers panel. A name that is only the
// default (none, or "Group" as designs have stored it) shows as the default and stays as stored
// through a panel edit; a name of its own is shown beneath.
TEST_F(TranslationCoverage, AGroupIsCalledByTheNounAndMadeByTheCommand)
{
    Open();
    Win->ShowEditor();
    Idle();
    Win->SetCurrLanguage(QStringLiteral("de"), false);
    Idle();
    TEditingFrame* F = Win->EditFrame();
    F->ShapeListUndo().BeginChange(false);
    for (int i = 0; i < 4; ++i)
        AddShapeOwned(*F->ShapeList(), MakeRectShape(20.0f * i, 0, 20.0f * i + 10, 10));
    F->ShapeListUndo().EndChange(true);
    for (int i = 0; i < 4; ++i)
        ShapeAt(*F->ShapeList(), i)->Selected = true;
    F->DoSelectionChanged();
    Idle();
    GlobalPropertyHub().TriggerAction(PropID("AID_Group"), nullptr);
    Idle();
    ASSERT_EQ(F->ShapeList()->Count(), 1);
    auto* g = dynamic_cast<TGroupShape*>(ShapeAt(*F->ShapeList(), 0));
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(g->Selected);

    // The command: the menu item and the tool bar button's hint.
    TMenuItemData* md = Win->MenuModel()->FindMenuData(PropNameToID(QStringLiteral("MID_Group")));
    ASSERT_NE(md, nullptr);
    ASSERT_NE(md->MenuCtrl(), nullptr);
    EXPECT_EQ(md->MenuCtrl()->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0).toStdString(),
              "Gruppieren");
    const TIconBtnPB* button = nullptr;
    for (const TIconBtnPB* b : Win->PopupTools()->PopupButtons())
        if (b->ToolName() == QLatin1String("group"))
            button = b;
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->ToolHint().toStdString(), "Gruppieren");

    struct TCase {
        QString Stored, Description, Row;
    };
    const QString shown = QStringLiteral("Gruppe (4 Elemente)");
    const TCase cases[] = {
        {QString(), shown, QStringLiteral("Gruppe")},
        {QStringLiteral("Group"), shown, QStringLiteral("Gruppe")},
        {QStringLiteral("(__Group__)"), shown, QStringLiteral("Gruppe")},
        {QStringLiteral("Gruppieren"), shown, QStringLiteral("Gruppe")},
        {QStringLiteral("Gruppe"), shown, QStringLiteral("Gruppe")},
        {QStringLiteral("Buchstaben"), QStringLiteral("\r\n") + shown + QStringLiteral("\r\nBuchstaben"),
         QStringLiteral("Buchstaben")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Stored.toStdString());
        g->SetName(c.Stored);
        F->DoSelectionChanged();
        Idle();
        EXPECT_EQ(F->SelectionInfo().SelectionInfoText().toStdString(), c.Description.toStdString());
        GlobalDocEditor()->RefreshProxyLayers();
        TLayerTree& tree = GlobalLayerTree();
        ASSERT_EQ(tree.Shapes.size(), 1u);
        EXPECT_EQ(tree.Shapes[0]->Name.toStdString(), c.Row.toStdString());
        // A panel edit that leaves the row's text alone keeps the name as stored.
        tree.Shapes[0]->Locked = true;
        GlobalDocEditor()->RebuildShapeListZOrderFromProxy();
        EXPECT_TRUE(g->IsLocked());
        EXPECT_EQ(g->Name().toStdString(), c.Stored.toStdString());
        g->SetIsLocked(false);
    }
    // A print-and-cut group: the language puts the words in its own order around the group's caption.
    g->SetName(QString());
    g->SetIsArms(true);
    F->DoSelectionChanged();
    Idle();
    EXPECT_EQ(F->SelectionInfo().SelectionInfoText().toStdString(), "Gruppe (4 Elemente) zum Drucken und Schneiden");
    Win->SetCurrLanguage(QStringLiteral("en"), false);
    Idle();
    EXPECT_EQ(F->SelectionInfo().SelectionInfoText().toStdString(), "Print and Cut Group (4 items)");
}

// The caption under the selection on the canvas follows a language switch at once, without a new
// selection.
TEST_F(TranslationCoverage, TheSelectionsCaptionOnTheCanvasFollowsALanguageSwitch)
{
    Open();
    Win->ShowEditor();
    Idle();
    TEditingFrame* F = Win->EditFrame();
    F->ShapeListUndo().BeginChange(false);
    AddShapeOwned(*F->ShapeList(), MakeRectShape(20, 20, 60, 50));
    F->ShapeListUndo().EndChange(true);
    ShapeAt(*F->ShapeList(), 0)->Selected = true;
    F->DoSelectionChanged();
    Idle();
    auto caption = [&] {
        auto* layer = dynamic_cast<TVectorLayer*>(F->LayerMan()->Findlayer(OverlaySelectionInfo));
        if (!layer || !layer->GLMetafile())
            return std::string("(no layer)");
        std::string last = "(no text)"; // after the size's dimension texts
        for (int i = 0; i < layer->GLMetafile()->Count(); ++i)
            if (auto* t = dynamic_cast<const TGLSimpleText*>(layer->GLMetafile()->GetItem(i)))
                last = t->Text().toStdString();
        return last;
    };
    EXPECT_EQ(caption(), "Curve");
    Win->SetCurrLanguage(QStringLiteral("de"), false);
    EXPECT_EQ(caption(), "Kurve");
    Win->SetCurrLanguage(QStringLiteral("en"), false);
    EXPECT_EQ(caption(), "Curve");
    // Without a selection no caption comes back.
    ShapeAt(*F->ShapeList(), 0)->Selected = false;
    F->DoSelectionChanged();
    Win->SetCurrLanguage(QStringLiteral("de"), false);
    EXPECT_EQ(F->LayerMan()->Findlayer(OverlaySelectionInfo), nullptr);
    Win->SetCurrLanguage(QStringLiteral("en"), false);
}

// With CORVANE_SHOTS set to a folder: pictures of the main window (editing face, tool box docked) in
// every language, and of every form with each of its pages in German, French, Dutch, Spanish and
// Italian, to look at (run under Xvfb).
TEST_F(TranslationCoverage, PicturesForAPersonToLookAt)
{
    const QString dir = qEnvironmentVariable("CORVANE_SHOTS");
    if (dir.isEmpty())
        GTEST_SKIP() << "CORVANE_SHOTS names no folder";
    QDir().mkpath(dir);
    Open();
    Win->resize(1600, 1000);
    Win->ShowEditor();
    Idle();
    QStringList langs = Languages();
    langs << QStringLiteral("en");
    for (const QString& lang : langs) {
        Win->SetCurrLanguage(lang, false);
        Idle();
        QTest::qWait(300);
        Win->grab().save(dir + QStringLiteral("/main-%1.png").arg(lang));
        if (QCheckBox* printAndCut = Win->ToolBox() ? Win->ToolBox()->cIsPrintAndCut : nullptr) {
            printAndCut->click();
            Idle();
            QTest::qWait(200);
            Win->grab().save(dir + QStringLiteral("/main-%1-printcut.png").arg(lang));
            printAndCut->click();
            Idle();
        }
        if (!QStringList{QStringLiteral("de"), QStringLiteral("fr"), QStringLiteral("nl"), QStringLiteral("es"),
                         QStringLiteral("it")}
                 .contains(lang))
            continue;
        // Every form, each page of its tabs and steps.
        for (const TFormMaker& m : OnDemandForms(*Win->EditFrame())) {
            std::unique_ptr<QWidget> w = m.Make();
            TransMan().TranslateForm(w.get());
            w->show();
            QTest::qWait(200);
            const QString name = QLatin1String(m.Name);
            w->grab().save(dir + QStringLiteral("/%1-%2.png").arg(name, lang));
            int p = 0;
            for (QStackedWidget* pages : w->findChildren<QStackedWidget*>())
                for (int i = 1; i < pages->count(); ++i) {
                    pages->setCurrentIndex(i);
                    QTest::qWait(100);
                    w->grab().save(dir + QStringLiteral("/%1-%2-page%3.png").arg(name, lang).arg(++p));
                }
        }
    }
    Win->SetCurrLanguage(QStringLiteral("en"), false);
}

// The English texts read as meant: none of the wording slips a user met stands in a marked text of
// the code or in a text shown by the main window, the tool box or a form.
TEST_F(TranslationCoverage, EnglishTextsReadAsMeant)
{
    const QStringList slips = {QStringLiteral("will keep allow"), QStringLiteral("will use the create"),
                               QStringLiteral("Sent Artwork"), QStringLiteral("(1 items)")};
    QStringList found;
    auto check = [&](const QString& Where, const QString& Text) {
        for (const QString& slip : slips)
            if (Text.contains(slip))
                found << Where + QStringLiteral(": ") + Text;
    };
    for (const QString& k : MarkedTexts())
        check(QStringLiteral("marked text"), k);
    Open();
    Win->ShowEditor();
    Idle();
    for (const TShownText& t : ShownTexts(Win.get()))
        check(Describe(t), t.Text);
    for (const TShownText& t : ShownTexts(Win->ToolBox()))
        check(Describe(t), t.Text);
    for (const TFormMaker& m : OnDemandForms(*Win->EditFrame())) {
        std::unique_ptr<QWidget> w = Build(m);
        for (const TShownText& t : ShownTexts(w.get()))
            check(Describe(t), t.Text);
    }
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

// Buttons shown together that say different things in English say different things in every
// language: the trace wizard's Undo and Cancel both read "Annuler" in French.
TEST_F(TranslationCoverage, ButtonsShownTogetherKeepDistinctCaptionsInEveryLanguage)
{
    Open(); // the tool palette shows the buttons of the window's frame
    // Per page of a form (each page of its stacked widgets in turn): the shown buttons' captions by
    // object name.
    using TCaptions = std::map<QString, QString>;
    auto captions = [](QWidget* w) {
        std::vector<TCaptions> pages;
        auto collect = [&] {
            TCaptions c;
            for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
                if (b->isVisibleTo(w) && !b->objectName().isEmpty() && !b->text().trimmed().isEmpty())
                    c[b->objectName()] = b->text().remove(QLatin1Char('&')).trimmed();
            pages.push_back(std::move(c));
        };
        collect();
        for (QStackedWidget* stack : w->findChildren<QStackedWidget*>())
            for (int i = 0; i < stack->count(); ++i) {
                stack->setCurrentIndex(i);
                QCoreApplication::processEvents();
                collect();
            }
        return pages;
    };
    std::map<QString, std::vector<TCaptions>> english;
    for (const TFormMaker& m : OnDemandForms(*Win->EditFrame()))
        english[QLatin1String(m.Name)] = captions(Build(m).get());
    QStringList same;
    for (const QString& lang : Languages()) {
        ASSERT_TRUE(TransMan().SetCurrLang(lang));
        for (const TFormMaker& m : OnDemandForms(*Win->EditFrame())) {
            const std::vector<TCaptions> now = captions(Build(m).get());
            const std::vector<TCaptions>& en = english[QLatin1String(m.Name)];
            for (size_t p = 0; p < now.size() && p < en.size(); ++p)
                for (auto a = now[p].begin(); a != now[p].end(); ++a)
                    for (auto b = std::next(a); b != now[p].end(); ++b) {
                        const auto ea = en[p].find(a->first), eb = en[p].find(b->first);
                        if (ea != en[p].end() && eb != en[p].end() && ea->second != eb->second &&
                            a->second.compare(b->second, Qt::CaseInsensitive) == 0)
                            same << QStringLiteral("%1 %2: %3 (%4) and %5 (%6) both read \"%7\"")
                                        .arg(lang, QLatin1String(m.Name), a->first, ea->second, b->first, eb->second,
                                             a->second);
                    }
        }
    }
    TransMan().SetCurrLang(QStringLiteral("en"));
    same.removeDuplicates();
    EXPECT_TRUE(same.isEmpty()) << same.join(QLatin1Char('\n')).toStdString();
}
