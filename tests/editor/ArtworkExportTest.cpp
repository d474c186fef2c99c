// Artwork export from the editing frame: the options dialog, bitmaps with a resolution, PDF and SVG
// read back by real readers, the direct vector export, and failures that must leave earlier files
// as they were.
#include "EditingFrameFixtures.h"
#include "support/Installed.h"
#include "OutputFixtures.h"
#include "cutting/LogCapture.h"
#include "support/SmallMount.h"
#include "editor/dialogs/ExportImgDlg.h"
#include "editor/job/ArtworkExport.h"
#include "foundation/hub/Datalists.h"
#include "foundation/text/TransText.h"
#include "foundation/text/TransWordList.h"
#include "foundation/ui/ModalWrappers.h"
#include "controls/kit/ValueEdit.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <cmath>

using namespace corvane::test;

namespace {

constexpr uint32_t Red = 0xFFFF0000;
constexpr uint32_t Blue = 0xFF0000FF;
constexpr uint32_t Green = 0xFF00FF00;

// Dots per metre as QImageWriter stores them for a resolution in dots per inch.
int DotsPerMetre(int dpi) { return int(std::lround(dpi / 0.0254)); }

} // namespace

class ArtworkExportTest : public EditingFrameTest {
protected:
    void SetUp() override
    {
        EditingFrameTest::SetUp();
        Frame->IsNotWebView = true;
    }
    // Answers the next options dialog: Setup sets its controls as a user would, then Save picks
    // File in the save dialog.
    void ScriptDialog(const std::function<void(TExportImgDlg&)>& Setup, const QString& File)
    {
        Dialogs->PushFormHandler([Setup](QDialog& d) {
            auto& f = dynamic_cast<TExportImgDlg&>(d);
            f.setResult(0);
            Setup(f);
            f.dAcceptClick();
            return f.result();
        });
        Dialogs->PushFileHandler([File](TFileDialog& fd) {
            fd.FileName = File;
            return true;
        });
    }
    static void Choose(TExportImgDlg& f, int FileType, const QString& Dpi, double Padding = 0)
    {
        f.cbFileType->setCurrentIndex(FileType);
        f.cbDPI->setCurrentIndex(f.cbDPI->findText(Dpi));
        f.csPadding->SetValue(Padding);
    }
    bool Offered(const char* name)
    {
        TActionDatalist actions;
        Frame->Publish_Actions(&actions, false);
        return actions.Has(PropID(name));
    }
    QStringList Messages() const
    {
        QStringList m;
        for (const auto& c : Dialogs->Messages)
            m << c.Msg;
        return m;
    }
};

// --- Bitmaps -------------------------------------------------------------------------------------------

TEST_F(ArtworkExportTest, BitmapWidthIsTheAreaAtTheResolutionRoundedUpFromASixHundredth)
{
    // The file takes Trunc(pixels + 0.94), the dialog's line Trunc(pixels + 0.9): at 1181.08 pixels
    // the file is 1182 wide and the line says 1181.
    const struct {
        float WidthMM;
        const char* Dpi;
        int FileWidth;
        int InfoWidth;
    } rows[] = {
        {100, "300 DPI", 1182, 1182},
        {1181.08f * 25.4f / 300, "300 DPI", 1182, 1181},
        {50, "72 DPI", 142, 142},
        {100, "600 DPI", 2363, 2363},
    };
    int n = 0;
    for (const auto& r : rows) {
        for (int32_t i = 0; i < Frame->ShapeList()->Count(); ++i)
            ShapeAt(*Frame->ShapeList(), i)->Selected = false;
        AddShape(MakeRectShape(10, 10, 10 + r.WidthMM, 60, Blue), true);
        const QString file = Path(QStringLiteral("area%1.png").arg(n++));
        QString info;
        ScriptDialog(
            [&](TExportImgDlg& f) {
                Choose(f, 3, QString::fromLatin1(r.Dpi));
                info = f.lbOutInfo->text();
            },
            file);
        Frame->Export().ExportArtwork();
        QImageReader reader(file);
        const int dpi = QString::fromLatin1(r.Dpi).section(' ', 0, 0).toInt();
        const int height = int(std::trunc(50.0 * dpi / 25.4 + 1 - 0.06));
        EXPECT_EQ(reader.size(), QSize(r.FileWidth, height)) << r.WidthMM << " mm at " << r.Dpi;
        const QImage img = reader.read();
        EXPECT_EQ(img.dotsPerMeterX(), DotsPerMetre(dpi));
        EXPECT_EQ(img.dotsPerMeterY(), DotsPerMetre(dpi));
        EXPECT_TRUE(info.endsWith(QStringLiteral("(%1 x %2 pix.)").arg(r.InfoWidth).arg(height))) << info.toStdString();
    }
    EXPECT_TRUE(Dialogs->Messages.empty());
}

TEST_F(ArtworkExportTest, JpegIsWhiteBehindTheShapesWhilePngAndTiffAreTransparentAndPaddingGrowsThePicture)
{
    AddShape(MakeRectShape(20, 20, 120, 70, Blue), true);
    // 96 dpi: 100 mm is 377.95 pixels; 3.175 mm of padding on each side adds 24.0 pixels.
    const struct {
        int FileType;
        const char* Ext;
        uint32_t Corner;
        int CornerFuzz;
    } rows[] = {{3, "png", 0x00000000, 0}, {4, "jpg", 0xFFFFFFFF, 8}, {5, "tif", 0x00000000, 0}};
    for (const auto& r : rows) {
        const QString file = Path(QStringLiteral("pad.") + QString::fromLatin1(r.Ext));
        ScriptDialog([&](TExportImgDlg& f) { Choose(f, r.FileType, QStringLiteral("96 DPI"), 3.175); }, file);
        Frame->Export().ExportArtwork();
        QImageReader reader(file);
        EXPECT_EQ(reader.size(), QSize(402, 213)) << r.Ext; // 106.35 x 56.35 mm
        const QImage img = reader.read().convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(img.isNull()) << r.Ext;
        // JPEG stores the density in whole dots per inch; one dot per metre off either way.
        EXPECT_NEAR(img.dotsPerMeterX(), DotsPerMetre(96), 1) << r.Ext;
        EXPECT_TRUE(PixelNear(img, 3, 3, r.Corner, r.CornerFuzz)) << r.Ext; // inside the padding
        EXPECT_TRUE(PixelNear(img, 201, 106, Blue, r.CornerFuzz)) << r.Ext; // the shape (JPEG: fuzz 8)
    }
}

TEST_F(ArtworkExportTest, BitmapOverEightThousandPixelsIsRefusedAndNothingIsWritten)
{
    AddShape(MakeRectShape(0, 0, 340, 20), true); // 8031 pixels at 600 dpi
    const QString file = Path(QStringLiteral("big.png"));
    ScriptDialog([](TExportImgDlg& f) { Choose(f, 3, QStringLiteral("600 DPI")); }, file);
    Frame->Export().ExportArtwork();
    EXPECT_FALSE(QFile::exists(file));
    ASSERT_EQ(Dialogs->Messages.size(), 1u);
    EXPECT_EQ(Dialogs->Messages[0].Msg, TransStr(QStringLiteral("(__Output DPI is too high!__)")));
}

TEST_F(ArtworkExportTest, LockedShapesStayOutOfBitmapsOutsideCutModeButGoIntoVectorFiles)
{
    AddShape(MakeRectShape(0, 0, 20, 20, Red));
    TShape* locked = AddShape(MakeRectShape(30, 0, 50, 20, Green));
    locked->SetIsLocked(true);
    const QString png = Path(QStringLiteral("locked.png")), pdf = Path(QStringLiteral("locked.pdf"));
    ScriptDialog([](TExportImgDlg& f) { Choose(f, 3, QStringLiteral("96 DPI")); }, png);
    Frame->Export().ExportArtwork();
    const QImage img = QImage(png).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(img.width(), 189); // the area is all artwork, 50 mm: Trunc(188.98 + 0.94)
    EXPECT_TRUE(PixelNear(img, 38, 38, Red, 0));
    EXPECT_EQ(qAlpha(img.pixel(151, 38)), 0);

    ScriptDialog([](TExportImgDlg& f) { Choose(f, 1, QStringLiteral("96 DPI")); }, pdf);
    Frame->Export().ExportArtwork();
    if (!HavePoppler())
        CORVANE_NOT_INSTALLED("poppler-utils not installed");
    QString errors;
    const QImage page = RenderPdf(pdf, 127, &errors); // 5 pixels per millimetre
    ASSERT_FALSE(page.isNull()) << errors.toStdString();
    EXPECT_TRUE(PixelNear(page, 200, 50, Green, 8)); // fuzz 8: the reader's colour conversion
    EXPECT_TRUE(PixelNear(page, 50, 50, Red, 8));
}

// --- The options dialog ------------------------------------------------------------------------------------

TEST_F(ArtworkExportTest, OptionsDialogOffersThePageOnlyForAllArtworkAndSaveOnlyForAFileType)
{
    TExportImgDlg f;
    const TBounds2D page = MakeBoundsXY(0, 0, 210, 297), all = MakeBoundsXY(5, 5, 100, 80),
                    sel = MakeBoundsXY(10, 10, 40, 30);
    f.Connect(true, page, all, sel);
    EXPECT_TRUE(f.rSelOnly->isEnabled());
    EXPECT_TRUE(f.rSelOnly->isChecked());
    EXPECT_TRUE(f.cUsePage->isHidden());
    EXPECT_EQ(f.GetExportBounds(), sel);

    f.rSelectAll->setChecked(true);
    EXPECT_FALSE(f.cUsePage->isHidden());
    EXPECT_EQ(f.GetExportBounds(), all);
    f.cUsePage->setChecked(true);
    EXPECT_EQ(f.GetExportBounds(), page);
    f.csPadding->SetValue(3.175);
    const TBounds2D padded = f.GetExportBounds();
    // Tolerance 1e-4 mm: one single-precision addition to values below 300.
    EXPECT_NEAR(padded.Min.X, -3.175, 1e-4);
    EXPECT_NEAR(padded.Max.Y, 300.175, 1e-4);

    f.cbFileType->setCurrentIndex(2); // the separator
    EXPECT_FALSE(f.dAccept->isEnabled());
    EXPECT_TRUE(f.GetOutputInfo().isEmpty());
    f.cbFileType->setCurrentIndex(3);
    EXPECT_TRUE(f.dAccept->isEnabled());
    EXPECT_TRUE(f.cUseCC->isHidden()); // cut contours only for vector files
    f.cbFileType->setCurrentIndex(1);
    EXPECT_FALSE(f.cUseCC->isHidden());

    // A new showing without a selection clears the outputs and falls back to all artwork.
    f.OutFileName = QStringLiteral("x");
    f.Connect(false, page, all, InvalidBounds);
    EXPECT_TRUE(f.OutFileName.isEmpty());
    EXPECT_FALSE(f.rSelOnly->isEnabled());
    EXPECT_TRUE(f.rSelectAll->isChecked());
}

TEST_F(ArtworkExportTest, ResolutionIsTheLeadingNumberOfTheChosenItem)
{
    TExportImgDlg f;
    const struct {
        QString Item;
        float Dpi;
    } rows[] = {{"150 DPI", 150}, {"72 DPI", 72}, {"600 DPI", 600}, {"DPI", 300}, {"", 300}};
    for (const auto& r : rows) {
        f.cbDPI->setItemText(0, r.Item);
        f.cbDPI->setCurrentIndex(0);
        EXPECT_EQ(f.GetOutputDPI(), r.Dpi) << r.Item.toStdString();
    }
    f.cbDPI->setCurrentIndex(-1);
    EXPECT_EQ(f.GetOutputDPI(), 300);
}

TEST_F(ArtworkExportTest, DialogIsKeptBetweenExportsWithItsChoices)
{
    AddShape(MakeRectShape(0, 0, 20, 20), true);
    ScriptDialog([](TExportImgDlg& f) { Choose(f, 4, QStringLiteral("150 DPI")); }, Path("a.jpg"));
    Frame->Export().ExportArtwork();
    TExportImgDlg* first = Frame->Export().ExportDialog();
    ASSERT_NE(first, nullptr);
    Dialogs->PushFormHandler([](QDialog&) { return mrCancel; });
    Frame->Export().ExportArtwork();
    EXPECT_EQ(Frame->Export().ExportDialog(), first);
    EXPECT_EQ(first->cbFileType->currentIndex(), 4);
    EXPECT_EQ(first->GetOutputDPI(), 150);
    EXPECT_TRUE(first->OutFileName.isEmpty()); // cleared by the second showing, which was cancelled
}

// The options window shown again after an export is titled as before, in the language of that showing,
// not with the last export's file name.
TEST_F(ArtworkExportTest, OptionsWindowShownAgainKeepsItsTitle)
{
    AddShape(MakeRectShape(0, 0, 20, 20), true);
    ScriptDialog([](TExportImgDlg& f) { Choose(f, 4, QStringLiteral("150 DPI")); }, Path("a.jpg"));
    Frame->Export().ExportArtwork();
    ASSERT_TRUE(QFileInfo::exists(Path("a.jpg")));
    for (const char* lang : {"en", "de"}) {
        SCOPED_TRACE(lang);
        if (QLatin1String(lang) == QLatin1String("de")) {
            auto words = std::make_unique<TTransWordList>();
            words->LoadFromSL({"R=Export Artwork", "L=Motiv exportieren"});
            SetTransWordList(std::move(words));
        }
        QString title;
        Dialogs->PushFormHandler([&title](QDialog& d) {
            title = d.windowTitle();
            return mrCancel;
        });
        Frame->Export().ExportArtwork();
        EXPECT_EQ(title.toStdString(), TransStr(QStringLiteral("(__Export Artwork__)")).toStdString());
    }
    SetTransWordList(nullptr);
}

// --- Vector files ----------------------------------------------------------------------------------------

TEST_F(ArtworkExportTest, VectorFilesReadBackWithCutLinesOnlyWhenAsked)
{
    // Red artwork at 20..50 mm, a blue cut line at 60..90 mm; both selected.
    AddShape(MakeRectShape(20, 20, 50, 50, Red), true);
    auto cut = MakeRectShape(60, 20, 90, 50, Blue);
    cut->SetToolNo(2);
    AddShape(std::move(cut), true);
    const struct {
        int FileType;
        const char* Ext;
        bool CutLines;
        double Padding;
    } rows[] = {{1, "pdf", false, 0}, {1, "pdf", true, 3.175}, {0, "svg", false, 0}, {0, "svg", true, 3.175}};
    int n = 0;
    for (const auto& r : rows) {
        const QString file = Path(QStringLiteral("vec%1.").arg(n++) + QString::fromLatin1(r.Ext));
        ScriptDialog(
            [&](TExportImgDlg& f) {
                Choose(f, r.FileType, QStringLiteral("300 DPI"), r.Padding);
                f.cUseCC->setChecked(r.CutLines);
            },
            file);
        Frame->Export().ExportArtwork();
        ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
        const double pad = r.Padding;
        // 20 pixels per millimetre, so the 0.18 mm cut line is three pixels wide; the page is the
        // artwork (70 x 30 mm) grown by the padding.
        const int w = int(std::lround((70 + 2 * pad) * 20)), h = int(std::lround((30 + 2 * pad) * 20));
        QString errors;
        QImage img;
        if (QString::fromLatin1(r.Ext) == QLatin1String("pdf")) {
            if (!HaveQpdf() || !HavePoppler())
                CORVANE_NOT_INSTALLED("qpdf or poppler-utils not installed");
            EXPECT_TRUE(QpdfCheck(file));
            img = RenderPdf(file, 508, &errors);
        } else {
            if (!HaveRsvg())
                CORVANE_NOT_INSTALLED("rsvg-convert not installed");
            img = RenderSvg(file, 508, &errors);
        }
        ASSERT_FALSE(img.isNull()) << r.Ext << ": " << errors.toStdString();
        // Readers round the page to whole pixels.
        EXPECT_NEAR(img.width(), w, 1) << r.Ext;
        EXPECT_NEAR(img.height(), h, 1) << r.Ext;
        const int px = int(pad * 20);
        EXPECT_TRUE(PixelNear(img, px + 300, px + 300, Red, 8)) << r.Ext; // fuzz 8: colour conversion
        // The cut line is a thin antialiased stroke: count clearly blue pixels along it.
        const int blue = CountNear(img, Blue, 100);
        if (r.CutLines)
            EXPECT_GT(blue, 2000) << r.Ext; // 120 mm of line, 2400 pixels long
        else
            EXPECT_EQ(blue, 0) << r.Ext;
    }
}

TEST_F(ArtworkExportTest, DirectVectorExportGivesTheNameItsExtensionAndAsksBeforeReplacing)
{
    AddShape(MakeRectShape(10, 10, 60, 35, Red));
    const QString chosen = Path("art"), target = Path("art.svg");
    Dialogs->PushFileHandler([&](TFileDialog& d) {
        EXPECT_EQ(d.Filter, QStringLiteral("SVG File|*.svg"));
        d.FileName = chosen;
        return true;
    });
    ASSERT_TRUE(Frame->CommandTables().PerformTool(32));
    ASSERT_TRUE(QFile::exists(target));
    EXPECT_TRUE(Dialogs->Messages.empty()); // nothing was there to replace
    if (HaveRsvg()) {
        QString errors;
        const QImage img = RenderSvg(target, 101.6, &errors);
        ASSERT_FALSE(img.isNull()) << errors.toStdString();
        EXPECT_EQ(img.size(), QSize(200, 100)); // the artwork's bounds, 50 x 25 mm
        EXPECT_TRUE(PixelNear(img, 100, 50, Red, 8));
    }

    // The forced name now names an existing file: No keeps it, Yes replaces it.
    ASSERT_TRUE(WriteFileBytes(target, "old"));
    for (const TModalResult answer : {mrNo, mrYes}) {
        Dialogs->Messages.clear();
        Dialogs->PushFileHandler([&](TFileDialog& d) {
            d.FileName = chosen;
            return true;
        });
        Dialogs->PushMessageResult(answer);
        ASSERT_TRUE(Frame->CommandTables().PerformTool(32));
        ASSERT_EQ(Dialogs->Messages.size(), 1u);
        EXPECT_EQ(Dialogs->Messages[0].DlgType, mtConfirmation);
        EXPECT_TRUE(Dialogs->Messages[0].Msg.endsWith(QStringLiteral("art.svg")));
        if (answer == mrNo)
            EXPECT_EQ(FileBytes(target), QByteArray("old"));
        else
            EXPECT_TRUE(FileBytes(target).contains("<svg"));
    }

    // The same question in the options dialog: No leaves the dialog open and writes nothing.
    const QString png = Path("pic.png");
    ASSERT_TRUE(WriteFileBytes(png, "old"));
    Dialogs->Messages.clear();
    ScriptDialog([](TExportImgDlg& f) { Choose(f, 3, QStringLiteral("72 DPI")); }, Path("pic"));
    Dialogs->PushMessageResult(mrNo);
    Frame->Export().ExportArtwork();
    ASSERT_EQ(Dialogs->Messages.size(), 1u);
    EXPECT_EQ(FileBytes(png), QByteArray("old"));
    EXPECT_TRUE(Frame->Export().ExportDialog()->OutFileName.isEmpty());
}

// The save box of both ways of exporting is titled in the language chosen, English without one.
TEST_F(ArtworkExportTest, SaveBoxTitleFollowsTheChosenLanguage)
{
    AddShape(MakeRectShape(10, 10, 60, 35, Red));
    auto titles = [this] {
        QStringList seen;
        Dialogs->PushFormHandler([](QDialog& d) {
            auto& f = dynamic_cast<TExportImgDlg&>(d);
            f.setResult(0);
            Choose(f, 3, QStringLiteral("72 DPI"));
            f.dAcceptClick();
            return f.result();
        });
        Dialogs->PushFileHandler([&](TFileDialog& d) {
            seen << d.Title;
            return false;
        });
        Frame->Export().ExportArtwork();
        for (const int tool : {31, 32}) {
            Dialogs->PushFileHandler([&](TFileDialog& d) {
                seen << d.Title;
                return false;
            });
            EXPECT_TRUE(Frame->CommandTables().PerformTool(tool));
        }
        return seen;
    };
    auto words = std::make_unique<TTransWordList>();
    words->LoadFromSL({"R=Export Artwork", "L=Motiv exportieren"});
    SetTransWordList(std::move(words));
    const QStringList german = titles();
    SetTransWordList(nullptr);
    EXPECT_EQ(german.join(QLatin1Char('|')), QStringLiteral("Motiv exportieren|Motiv exportieren|Motiv exportieren"));
    EXPECT_EQ(titles().join(QLatin1Char('|')), QStringLiteral("Export Artwork|Export Artwork|Export Artwork"));
}

TEST_F(ArtworkExportTest, DirectPdfExportTakesOnlyTheSelectionWhenThereIsOne)
{
    AddShape(MakeRectShape(10, 10, 30, 30, Red), true);
    AddShape(MakeRectShape(100, 100, 150, 150, Green));
    const QString file = Path("sel.pdf");
    Dialogs->PushFileHandler([&](TFileDialog& d) {
        d.FileName = file;
        return true;
    });
    ASSERT_TRUE(Frame->CommandTables().PerformTool(31));
    if (!HaveQpdf() || !HavePoppler())
        CORVANE_NOT_INSTALLED("qpdf or poppler-utils not installed");
    EXPECT_TRUE(QpdfCheck(file));
    QString errors;
    const QImage img = RenderPdf(file, 101.6, &errors);
    ASSERT_FALSE(img.isNull()) << errors.toStdString();
    EXPECT_NEAR(img.width(), 80, 1); // 20 mm of the selected shape only
    EXPECT_EQ(CountNear(img, Green, 8), 0);
    EXPECT_TRUE(PixelNear(img, 40, 40, Red, 8));
}

// --- Failures -----------------------------------------------------------------------------------------

TEST_F(ArtworkExportTest, ExportIntoAFolderThatCannotBeWrittenShowsAnErrorAndKeepsTheOldFile)
{
    AddShape(MakeRectShape(0, 0, 20, 20, Red), true);
    const QString dir = Path("locked");
    ASSERT_TRUE(QDir().mkpath(dir));
    const struct {
        int FileType;
        const char* Name;
    } rows[] = {{3, "old.png"}, {1, "old.pdf"}, {0, "old.svg"}};
    for (const auto& r : rows)
        ASSERT_TRUE(WriteFileBytes(dir + "/" + r.Name, "old"));
    TFolderLock lock(dir);
    if (!lock.Locked())
        GTEST_SKIP() << "this system lets the folder be written";
    for (const auto& r : rows) {
        Dialogs->Messages.clear();
        const QString file = dir + "/" + r.Name;
        ScriptDialog([&](TExportImgDlg& f) { Choose(f, r.FileType, QStringLiteral("72 DPI")); }, file);
        Frame->Export().ExportArtwork();
        EXPECT_EQ(FileBytes(file), QByteArray("old")) << r.Name;
        ASSERT_EQ(Dialogs->Messages.size(), 1u) << r.Name;
        EXPECT_EQ(Dialogs->Messages[0].DlgType, mtError);
        EXPECT_TRUE(Dialogs->Messages[0].Msg.startsWith(TransStr(QStringLiteral("(__Unable to save file!__)"))));
        EXPECT_TRUE(Dialogs->Messages[0].Msg.contains(file));
    }
    EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 3); // no temporary file left behind
}

// Every type names why its file was not written, in the message and in the log, as a design save
// does; an earlier file stays whole.
TEST_F(ArtworkExportTest, AFailedExportNamesTheSystemsReasonInTheMessageAndTheLog)
{
    AddShape(MakeRectShape(0, 0, 20, 20, Red), true);
    struct Failure {
        const char* what;
        QString reason;
        // Makes the failure in folder Dir; false when this system cannot make it.
        std::function<bool(const QString& Dir, const QString& Name, std::unique_ptr<TSmallMount>&)> make;
    } failures[] = {
        {"a folder in the file's place", "The name is taken by a folder.",
         [](const QString& dir, const QString& name, std::unique_ptr<TSmallMount>&) {
             return QDir().mkpath(dir + "/" + name);
         }},
        {"a full disk", "The disk is full.",
         [](const QString& dir, const QString& name, std::unique_ptr<TSmallMount>& m) {
             m = std::make_unique<TSmallMount>(dir, "size=64k");
             if (!m->Mounted() || !WriteFileBytes(dir + "/" + name, "old"))
                 return false;
             m->Fill(dir + "/filler");
             return true;
         }},
        {"a read-only disk", "Permission denied: the disk is read-only.",
         [](const QString& dir, const QString& name, std::unique_ptr<TSmallMount>& m) {
             m = std::make_unique<TSmallMount>(dir, "size=1m");
             if (!m->Mounted() || !WriteFileBytes(dir + "/" + name, "old"))
                 return false;
             m->Remount(MS_RDONLY, "size=1m");
             return m->Mounted();
         }},
    };
    const struct {
        int FileType;
        const char* Name;
    } types[] = {{3, "art.png"}, {1, "art.pdf"}, {0, "art.svg"}};
    int made = 0;
    for (const Failure& f : failures)
        for (const auto& t : types) {
            const QString dir = Path(QString::number(made) + "-" + t.Name);
            std::unique_ptr<TSmallMount> mount;
            if (!f.make(dir, t.Name, mount))
                continue;
            ++made;
            const QString file = dir + "/" + t.Name;
            const QByteArray before = QFileInfo(file).isFile() ? FileBytes(file) : QByteArray();
            TLogCapture log;
            Dialogs->Messages.clear();
            ScriptDialog([&](TExportImgDlg& d) { Choose(d, t.FileType, QStringLiteral("72 DPI")); }, file);
            Frame->Export().ExportArtwork();
            ASSERT_EQ(Dialogs->Messages.size(), 1u) << f.what << " " << t.Name;
            const QString msg = Dialogs->Messages[0].Msg;
            EXPECT_EQ(Dialogs->Messages[0].DlgType, mtError);
            EXPECT_TRUE(msg.startsWith(TransStr(QStringLiteral("(__Unable to save file!__)"))));
            EXPECT_TRUE(msg.contains(file)) << f.what << " " << t.Name;
            EXPECT_TRUE(msg.endsWith(f.reason)) << f.what << " " << t.Name << ": " << msg.toStdString();
            EXPECT_TRUE(log.Text().contains(file + " " + f.reason)) << f.what << " " << t.Name;
            EXPECT_FALSE(log.Text().contains("Unknown error")) << f.what << " " << t.Name;
            if (!before.isEmpty()) {
                EXPECT_EQ(FileBytes(file), before) << f.what << " " << t.Name << ": the old file stays whole";
            }
        }
    EXPECT_GE(made, 3);
}

// --- Reaching the export ----------------------------------------------------------------------------------

TEST_F(ArtworkExportTest, ExportIsOfferedOutsideCutModeAndReachedByItsToolNumbers)
{
    EXPECT_TRUE(Frame->CommandTables().HasToolHandler(5));
    EXPECT_TRUE(Frame->CommandTables().HasToolHandler(31));
    EXPECT_TRUE(Frame->CommandTables().HasToolHandler(32));
    EXPECT_TRUE(Offered("AID_Export"));
    Frame->IsNotWebView = false;
    EXPECT_FALSE(Offered("AID_Export"));
    Frame->IsNotWebView = true;

    // An empty drawing shows no dialog at all; a cancelled file dialog writes nothing.
    ASSERT_TRUE(Frame->CommandTables().PerformTool(5));
    EXPECT_EQ(Dialogs->FormsShown, 0);
    EXPECT_EQ(Frame->Export().ExportDialog(), nullptr);
    AddShape(MakeRectShape(0, 0, 20, 20));
    ASSERT_TRUE(Frame->CommandTables().PerformTool(32)); // unscripted file dialog: cancelled
    EXPECT_EQ(Dialogs->FileDialogsShown, 1);
    EXPECT_TRUE(QDir(Dir.path()).entryList({"*.svg"}, QDir::Files).isEmpty());
}

// Every bitmap type at every offered resolution: the size is the area at the resolution, rounded up
// unless less than 0.06 pixel over, and the resolution read back is the chosen one.
TEST_F(ArtworkExportTest, EveryBitmapTypeCarriesItsSizeAndResolutionForEveryOfferedDpi)
{
    AddShape(MakeRectShape(10, 10, 47.3f, 31.9f, Blue), true);
    const struct {
        int FileType;
        const char* Ext;
        const char* Format;
    } types[] = {{3, "png", "png"}, {4, "jpg", "jpeg"}, {5, "tif", "tiff"}};
    int n = 0;
    for (const auto& t : types) {
        if (!QImageWriter::supportedImageFormats().contains(t.Format))
            continue; // no encoder for this container here
        for (const int dpi : {72, 96, 150, 300, 600}) {
            const QString file = Path(QStringLiteral("res%1.").arg(n++) + QString::fromLatin1(t.Ext));
            ScriptDialog([&](TExportImgDlg& f) { Choose(f, t.FileType, QStringLiteral("%1 DPI").arg(dpi)); }, file);
            Frame->Export().ExportArtwork();
            QImageReader reader(file);
            const QSize want(int(std::trunc(37.3 * dpi / 25.4 + 0.94)), int(std::trunc(21.9 * dpi / 25.4 + 0.94)));
            EXPECT_EQ(reader.size(), want) << t.Ext << " at " << dpi;
            const QImage img = reader.read();
            ASSERT_FALSE(img.isNull()) << t.Ext << " at " << dpi;
            // Stored as whole dots per inch (JPEG) or per metre (PNG, TIFF): within a dot per metre
            // of the chosen resolution once converted back to inches.
            EXPECT_NEAR(img.dotsPerMeterX() * 0.0254, dpi, 0.03) << t.Ext << " at " << dpi;
            EXPECT_NEAR(img.dotsPerMeterY() * 0.0254, dpi, 0.03) << t.Ext << " at " << dpi;
        }
    }
    EXPECT_TRUE(Dialogs->Messages.empty());
}
