// The import road from the main window: an editable SVG whose content is one group arrives as that
// single shape under the file's name; an SVG chosen for print and cut is drawn at 2000 x 2000 and
// goes to the trace wizard without the image import dialog; a picture placed as background becomes
// one logo; a picture or an SVG that cannot be read says so (with the reason: an SVG the reader
// refuses, a picture declared over the design picture budget) without any
// dialog; a large SVG is turned into shapes while the window keeps turning, and can be cancelled;
// the preferences dialog changes nothing when cancelled.
#include "MainWindowFixture.h"

#include "document/files/DocBody.h"
#include "document/ShapeDoc.h"
#include "shell/dialogs/LoadImgDlg.h"
#include "shell/dialogs/PreferencesDlg.h"
#include "text/SvgTestUtil.h"
#include "text/ui/SVGLoadDlg.h"
#include "tracing/ui/ContourTraceDlg.h"

#include <QBuffer>
#include <QDir>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QImageWriter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest/QTest>
#include <array>
#include <functional>

namespace {
void WriteFile(const QString& File, const QByteArray& Bytes)
{
    QFile f(File);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Bytes);
}

const QByteArray KOneGroupSvg =
    "<svg xmlns='http://www.w3.org/2000/svg' width='100mm' height='50mm' viewBox='0 0 100 50'>"
    "<g id='badge'><rect x='10' y='10' width='80' height='30' fill='#ff0000'/></g></svg>";
} // namespace

class ImportTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ResetImageInState();
        Open();
        Win->ShowEditor();
        Idle();
    }
    TEditingFrame* F() const { return Win->EditFrame(); }
    // Imports a file that cannot be read: one error message, no dialog, no shape; the message's
    // lines are the heading, a blank line, the file's name and why.
    void ExpectRefusedSayingWhy(const char* Name, const QByteArray& Bytes, const QString& Why)
    {
        SCOPED_TRACE(Name);
        const QString file = Dir.filePath(QString::fromLatin1(Name));
        WriteFile(file, Bytes);
        Dialogs->Messages.clear();
        Dialogs->FormsShown = 0;
        Win->DoImport(file);
        EXPECT_EQ(Dialogs->FormsShown, 0);
        ASSERT_EQ(Dialogs->Messages.size(), 1u);
        EXPECT_EQ(Dialogs->Messages[0].DlgType, mtError);
        const QStringList lines = Dialogs->Messages[0].Msg.split(QStringLiteral("\r\n"));
        EXPECT_EQ(lines.value(0), QStringLiteral("The file can not be loaded!"));
        EXPECT_EQ(lines.value(2), QString::fromLatin1(Name));
        EXPECT_EQ(lines.value(3), Why);
        EXPECT_EQ(lines.size(), 4);
        EXPECT_EQ(F()->ShapeList()->Count(), 0);
    }
};

TEST_F(ImportTest, EditableSvgOfOneGroupArrivesAsThatShapeUnderTheFileName)
{
    const QString file = Dir.filePath(QStringLiteral("badge.svg"));
    WriteFile(file, KOneGroupSvg);
    bool sawDialog = false;
    Dialogs->PushFormHandler([&](QDialog& d) {
        auto* svg = dynamic_cast<TSVGLoadDlg*>(&d);
        sawDialog = svg != nullptr;
        if (!svg)
            return mrCancel;
        svg->rEditableSVG->setChecked(true);
        svg->dNextClick();
        return svg->FinalSvg() ? mrOk : mrCancel;
    });
    Win->DoImport(file);
    EXPECT_TRUE(sawDialog);
    ASSERT_EQ(F()->ShapeList()->Count(), 1);
    TShape* s = ShapeAt(*F()->ShapeList(), 0);
    EXPECT_EQ(dynamic_cast<TGroupShape*>(s), nullptr);
    EXPECT_TRUE(s->Selected);
    EXPECT_EQ(s->Name(), QStringLiteral("badge.svg"));
    // One undo step takes the import back.
    Idle();
    GlobalPropertyHub().TriggerAction(PropID("AID_Undo"), nullptr);
    EXPECT_EQ(F()->ShapeList()->Count(), 0);
}

TEST_F(ImportTest, SvgForPrintAndCutIsDrawnAtTwoThousandPixelsAndTraced)
{
    const QString file = Dir.filePath(QStringLiteral("art.svg"));
    WriteFile(file, KOneGroupSvg);
    Dialogs->PushFormHandler([](QDialog& d) {
        auto* svg = dynamic_cast<TSVGLoadDlg*>(&d);
        if (!svg)
            return mrCancel;
        svg->rPrintAndCut->setChecked(true);
        return mrOk;
    });
    QSize traced;
    bool imageDialog = false;
    Dialogs->PushFormHandler([&](QDialog& d) {
        imageDialog = dynamic_cast<TImageImportDlg*>(&d) != nullptr;
        if (auto* w = dynamic_cast<TContourTraceDlg*>(&d))
            traced = QSize(2000, 2000) * (w != nullptr);
        return mrCancel;
    });
    Win->DoImport(file);
    EXPECT_EQ(Dialogs->FormsShown, 2);
    EXPECT_FALSE(imageDialog);
    EXPECT_EQ(traced, QSize(2000, 2000));
    const std::unique_ptr<QImage> pic = TMainWindow::LoadImageFile(file);
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->size(), QSize(2000, 2000));
    EXPECT_EQ(F()->ShapeList()->Count(), 0); // the wizard was cancelled
}

// An SVG drawn as a picture for print and cut keeps its shape: it fills the 2000-pixel square along its
// longer side, centred, the other side after the view box, and transparent beyond (a circle stays round). Its text is read as the import reads it: internal
// entities expanded once, an external one never read, so such a file is drawn rather than refused.
TEST_F(ImportTest, SvgDrawnAsAPictureKeepsItsShapeAndReadsEntitiesAsTheImportDoes)
{
    const QByteArray svgNs = "<svg xmlns='http://www.w3.org/2000/svg' ";
    const QByteArray wide = svgNs + "width='200mm' height='50mm' viewBox='0 0 200 50'>"
                                    "<rect width='200' height='50' fill='#0000ff'/><circle cx='100' cy='25' r='20' "
                                    "fill='#ffff00'/></svg>";
    const QByteArray tall = svgNs + "width='50' height='100' viewBox='0 0 50 100'>"
                                    "<rect width='50' height='100' fill='#0000ff'/><circle cx='25' cy='50' r='20' "
                                    "fill='#ffff00'/></svg>";
    QByteArray laughs = "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY lol 'lol'>";
    for (int i = 1; i <= 9; ++i) {
        laughs += "<!ENTITY lol" + QByteArray::number(i) + " '";
        for (int k = 0; k < 10; ++k)
            laughs += i == 1 ? QByteArray("&lol;") : "&lol" + QByteArray::number(i - 1) + ";";
        laughs += "'>";
    }
    laughs += "]>" + svgNs + "width='40' height='40' viewBox='0 0 40 40'><rect width='40' height='40' "
                             "fill='#0000ff'/><text x='1' y='39' font-size='1'>&lol9;</text></svg>";
    const QByteArray external = "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY xxe SYSTEM 'file:///etc/passwd'>"
                                "<!ENTITY blue '#0000ff'>]>" +
                                svgNs + "width='40' height='40' viewBox='0 0 40 40'><rect width='40' height='40' "
                                        "fill='&blue;' id='&xxe;'/><text x='1' y='39' font-size='1'>&xxe;</text></svg>";
    const QByteArray passwd = "<?xml version='1.0'?>\n<!DOCTYPE svg [\n<!ENTITY xxe SYSTEM 'file:///etc/passwd'>\n]>\n" +
                              svgNs + "width='40' height='40' viewBox='0 0 40 40'><rect width='40' height='40' "
                                      "fill='#0000ff' id='&xxe;'/><text x='1' y='39' font-size='1'>&xxe;</text></svg>";
    const struct {
        const char* Name;
        QByteArray Bytes;
        QSize Drawn; // the drawing's part of the square, centred
        bool Circle; // a yellow circle in the middle, its radius 0.4 of the shorter side
    } cases[] = {
        {"wide.svg", wide, QSize(2000, 500), true},
        {"tall.svg", tall, QSize(1000, 2000), true},
        {"laughs.svg", laughs, QSize(2000, 2000), false},
        {"external.svg", external, QSize(2000, 2000), false},
        {"passwd.svg", passwd, QSize(2000, 2000), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = Dir.filePath(QString::fromLatin1(c.Name));
        WriteFile(file, c.Bytes);
        const std::unique_ptr<QImage> pic = TMainWindow::LoadImageFile(file);
        ASSERT_NE(pic, nullptr);
        ASSERT_EQ(pic->size(), QSize(2000, 2000));
        const int w = c.Drawn.width(), h = c.Drawn.height();
        const int x0 = (2000 - w) / 2, y0 = (2000 - h) / 2;
        EXPECT_EQ(pic->pixel(1000, 1000), c.Circle ? 0xFFFFFF00u : 0xFF0000FFu);
        EXPECT_EQ(pic->pixel(1000, y0 + h / 20), 0xFF0000FFu);
        EXPECT_EQ(pic->pixel(x0 + w / 20, 1000), 0xFF0000FFu);
        if (x0 > 0) {
            EXPECT_EQ(pic->pixel(x0 / 2, 1000), 0u); // beyond the drawing: transparent
        }
        if (y0 > 0) {
            EXPECT_EQ(pic->pixel(1000, y0 / 2), 0u);
        }
        if (c.Circle) {
            // Round: as far from the centre across as up.
            const int r = std::min(w, h) * 2 / 5;
            EXPECT_EQ(pic->pixel(1000 - r + 4, 1000), 0xFFFFFF00u);
            EXPECT_EQ(pic->pixel(1000 - r - 4, 1000), 0xFF0000FFu);
            EXPECT_EQ(pic->pixel(1000, 1000 - r + 4), 0xFFFFFF00u);
            EXPECT_EQ(pic->pixel(1000, 1000 - r - 4), 0xFF0000FFu);
        }
    }
}

TEST_F(ImportTest, PictureAsBackgroundBecomesOneLogoOnThePage)
{
    const QString file = Dir.filePath(QStringLiteral("photo.png"));
    QImage img(120, 60, QImage::Format_ARGB32);
    img.fill(0xFF3366CC);
    ASSERT_TRUE(img.save(file));
    Dialogs->PushFormHandler([](QDialog& d) {
        auto* in = dynamic_cast<TImageImportDlg*>(&d);
        if (!in)
            return mrCancel;
        in->rCutOnly->setChecked(true);
        in->cbDPI->setCurrentIndex(5); // 300 dpi
        in->dNextClick();
        return mrOk;
    });
    Win->DoImport(file);
    ASSERT_EQ(F()->ShapeList()->Count(), 1);
    TShapeDoc* doc = GlobalDocEditor()->CurrDoc();
    EXPECT_TRUE(doc->IsPrintCut());
    // 120 pixels at 300 dpi.
    const TBounds2D b = ShapeAt(*F()->ShapeList(), 0)->JobBounds();
    EXPECT_NEAR(b.Max.X - b.Min.X, 120 * 25.4 / 300, 0.05);
}

// What a file is decides the road, not "svg" somewhere in its path: a PNG in a folder called
// "SVG art" and a PNG saved under an .svg name go through the picture import's dialog; an SVG drawing
// goes through the SVG import's.
TEST_F(ImportTest, ThePictureDialogIsAskedForByWhatTheFileHolds)
{
    QImage img(40, 30, QImage::Format_ARGB32);
    img.fill(0xFF3366CC);
    QByteArray png;
    {
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        ASSERT_TRUE(img.save(&buf, "PNG"));
    }
    ASSERT_TRUE(QDir(Dir.path()).mkpath(QStringLiteral("SVG art")));
    const struct {
        QString Name;
        QByteArray Bytes;
        bool Picture; // the picture import's dialog, else the SVG import's
    } cases[] = {
        {QStringLiteral("SVG art/photo.png"), png, true},
        {QStringLiteral("photo.svg"), png, true},
        {QStringLiteral("SVG art/drawing.svg"), KOneGroupSvg, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        const QString file = Dir.filePath(c.Name);
        WriteFile(file, c.Bytes);
        QString shown;
        Dialogs->FormsShown = 0;
        Dialogs->Messages.clear();
        Dialogs->PushFormHandler([&shown](QDialog& d) {
            shown = dynamic_cast<TImageImportDlg*>(&d) ? QStringLiteral("picture")
                    : dynamic_cast<TSVGLoadDlg*>(&d) ? QStringLiteral("svg")
                                                     : QStringLiteral("other");
            return mrCancel;
        });
        Win->DoImport(file);
        EXPECT_EQ(Dialogs->FormsShown, 1);
        EXPECT_TRUE(Dialogs->Messages.empty());
        EXPECT_EQ(shown.toStdString(), c.Picture ? "picture" : "svg");
        EXPECT_EQ(F()->ShapeList()->Count(), 0);
    }
}

TEST_F(ImportTest, UnreadablePictureSaysSoAndAddsNothing)
{
    const QString file = Dir.filePath(QStringLiteral("broken.png"));
    WriteFile(file, "not a picture");
    Win->DoImport(file);
    ASSERT_EQ(Dialogs->Messages.size(), 1u);
    EXPECT_TRUE(Dialogs->Messages[0].Msg.startsWith(QStringLiteral("The file can not be loaded!")));
    EXPECT_EQ(F()->ShapeList()->Count(), 0);
    EXPECT_EQ(Dialogs->FormsShown, 0);
}

// A picture that cannot be read says why in one line, as an SVG does: empty, or damaged.
TEST_F(ImportTest, UnreadablePictureSaysWhyInOneLine)
{
    QByteArray png;
    {
        QImage img(64, 64, QImage::Format_RGB32);
        img.fill(Qt::red);
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        ASSERT_TRUE(img.save(&buf, "PNG"));
    }
    // JPEGs, baseline and progressive, with something after the last scan's end as cameras leave it.
    auto jpeg = [](bool progressive) {
        // Mostly scan data: a cut lands in the picture's pixels, not its tables.
        QImage img(200, 200, QImage::Format_RGB32);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                img.setPixel(x, y, qRgb(x, y, (x * y) & 0xFF));
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        QImageWriter w(&buf, "JPEG");
        w.setProgressiveScanWrite(progressive);
        EXPECT_TRUE(w.write(img));
        return bytes;
    };
    const QByteArray baseline = jpeg(false), progressive = jpeg(true);
    for (const QByteArray& whole : {baseline, progressive, baseline + QByteArray(16, '\0')}) {
        const QString file = Dir.filePath(QStringLiteral("whole.jpg"));
        WriteFile(file, whole);
        EXPECT_NE(TMainWindow::LoadImageFile(file), nullptr);
    }
    const QString damaged = QStringLiteral("The file is damaged or is not a picture.");
    const struct {
        const char* Name;
        QByteArray Bytes;
        QString Why;
    } cases[] = {
        {"empty.png", QByteArray(), QStringLiteral("The file is empty.")},
        {"words.jpg", QByteArray("not a picture"), damaged},
        {"cut.png", png.left(png.size() / 2), damaged},
        // A JPEG cut short decodes in part (grey below, or blurred): refused as a PNG cut short is.
        {"cut.jpg", baseline.left(baseline.size() * 2 / 3), damaged},
        {"cut-progressive.jpg", progressive.left(progressive.size() * 2 / 3), damaged},
    };
    for (const auto& c : cases)
        ExpectRefusedSayingWhy(c.Name, c.Bytes, c.Why);
}

TEST_F(ImportTest, PictureDeclaredLargerThanTheBudgetIsRefusedBeforeDecoding)
{
    // 12000 x 12000 declared in the header (under Qt's own allocation limit), a few bytes of pixels.
    const QString file = Dir.filePath(QStringLiteral("huge.ppm"));
    WriteFile(file, QByteArray("P6\n12000 12000\n255\n") + QByteArray(30, '\x7F'));
    Win->DoImport(file);
    ASSERT_EQ(Dialogs->Messages.size(), 1u);
    EXPECT_EQ(Dialogs->Messages[0].Msg,
              QStringLiteral("The file can not be loaded!\r\n\r\nhuge.ppm\r\nThe picture is too large (over %1 million "
                             "pixels).")
                  .arg(BodyMaxPicturePixels / 1000000));
    EXPECT_EQ(Dialogs->FormsShown, 0);
    EXPECT_EQ(F()->ShapeList()->Count(), 0);
}

TEST_F(ImportTest, UnreadableSvgSaysWhyInOneLineAndOpensNoDialog)
{
    QByteArray entities = "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY a '" + QByteArray(1000, 'x') +
                          "'>]><svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><text>";
    for (int i = 0; i < 20000; ++i)
        entities += "&a;";
    entities += "</text></svg>";
    QByteArray deep = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>";
    for (int i = 0; i < 300; ++i)
        deep += "<g>";
    deep += "<rect width='5' height='5'/>";
    for (int i = 0; i < 300; ++i)
        deep += "</g>";
    deep += "</svg>";
    QByteArray many = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>";
    for (int i = 0; i < 500001; ++i)
        many += "<g/>";
    many += "</svg>";
    QByteArray pictures = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                          "width='10' height='10'><rect width='5' height='5' fill='red'/>";
    for (int i = 0; i < 4; ++i)
        pictures += "<image width='4' height='4' xlink:href='" + svgtest::HeaderOnlyPngDataUri(6000, 6000) + "'/>";
    pictures += "</svg>";
    const QString complex =
        QStringLiteral("The drawing is too complex to import (too many elements, entities or nesting levels).");
    const struct {
        const char* Name;
        QByteArray Bytes;
        QString Why;
    } cases[] = {
        {"empty.svg", QByteArray(), QStringLiteral("The file is empty.")},
        {"text.svg", QByteArray("just some words"), QStringLiteral("The file is damaged or is not an SVG drawing.")},
        {"cut.svg", KOneGroupSvg.left(40), QStringLiteral("The file is damaged or is not an SVG drawing.")},
        {"entities.svg", entities, complex},
        {"deep.svg", deep, complex},
        {"many.svg", many, complex},
        {"pictures.svg", pictures,
         QStringLiteral("The pictures in this file are too large (over 128 million pixels in all).")},
    };
    for (const auto& c : cases)
        ExpectRefusedSayingWhy(c.Name, c.Bytes, c.Why);
}

TEST_F(ImportTest, PreferencesCancelledChangeNothingAcceptedTakeTheUnit)
{
    const TUnitType before = GlobalWorkSpace().UnitType();
    const float nudge = GlobalDocEditor()->Prefs().DefNudge;
    Dialogs->PushFormHandler([](QDialog& d) {
        if (auto* p = dynamic_cast<TPreferencesDlg*>(&d))
            p->cbUnits->setCurrentIndex(TPreferencesDlg::UnitItemOf(utCm));
        return mrCancel;
    });
    Idle();
    GlobalPropertyHub().TriggerAction(PropID("AID_SetPrefs"), nullptr);
    EXPECT_EQ(Dialogs->FormsShown, 1);
    EXPECT_EQ(GlobalWorkSpace().UnitType(), before);
    EXPECT_EQ(GlobalDocEditor()->Prefs().DefNudge, nudge);
    Dialogs->PushFormHandler([](QDialog& d) {
        if (auto* p = dynamic_cast<TPreferencesDlg*>(&d))
            p->cbUnits->setCurrentIndex(TPreferencesDlg::UnitItemOf(utCm));
        return mrOk;
    });
    GlobalPropertyHub().TriggerAction(PropID("AID_SetPrefs"), nullptr);
    EXPECT_EQ(GlobalWorkSpace().UnitType(), utCm);
}

// A unit taken in the preferences shows on the canvas at once: the selected shape's size labels
// are drawn again in the new unit, not left in the old one until something else redraws.
TEST_F(ImportTest, PreferencesUnitRedrawsTheCanvasSizeLabels)
{
    GlobalWorkSpace().SetUnitType(utIn);
    F()->ShapeListUndo().BeginChange(false);
    TRefPtr<TShape> r(MakeRectShape(20, 20, 120, 80));
    r->Selected = true;
    AddShapeOwned(*F()->ShapeList(), std::move(r));
    F()->ShapeListUndo().EndChange(true);
    F()->DoSelectionChanged();
    F()->doRedraw();
    Idle();
    ASSERT_EQ(F()->SelCount(), 1);
    QWidget* pb = F()->Canvas();
    const QImage inches = pb->grab().toImage();
    Dialogs->PushFormHandler([](QDialog& d) {
        if (auto* p = dynamic_cast<TPreferencesDlg*>(&d))
            p->cbUnits->setCurrentIndex(TPreferencesDlg::UnitItemOf(utMM));
        return mrOk;
    });
    GlobalPropertyHub().TriggerAction(PropID("AID_SetPrefs"), nullptr);
    ASSERT_EQ(GlobalWorkSpace().UnitType(), utMM);
    const QImage taken = pb->grab().toImage();
    F()->doRedraw();
    const QImage redrawn = pb->grab().toImage();
    ASSERT_FALSE(redrawn == inches) << "the size labels read the same in both units";
    EXPECT_TRUE(taken == redrawn) << "the canvas still shows the old unit";
}

// Accepted preferences are in their file at once, not only when the window closes (a session ended
// by the system kept the old ones); cancelled ones leave the file alone.
TEST_F(ImportTest, PreferencesAcceptedAreWrittenAtOnce)
{
    auto fileText = [] {
        QFile f(GetPrefsFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    const QString before = fileText();
    auto answer = [&](int Megabytes, TModalResult R) {
        Dialogs->PushFormHandler([=](QDialog& d) {
            if (auto* p = dynamic_cast<TPreferencesDlg*>(&d))
                p->seUndoMemory->setValue(Megabytes);
            return R;
        });
        GlobalPropertyHub().TriggerAction(PropID("AID_SetPrefs"), nullptr);
    };
    answer(48, mrCancel);
    EXPECT_EQ(fileText(), before);
    answer(64, mrOk);
    EXPECT_EQ(GlobalDocEditor()->Prefs().UndoMemoryMB, 64);
    EXPECT_TRUE(fileText().contains(QStringLiteral("UndoMemoryMB=64"))) << fileText().toStdString();
    TPreferenceData read;
    ASSERT_TRUE(read.LoadFromFile(GetPrefsFile()));
    EXPECT_EQ(read.UndoMemoryMB, 64);
}
// A large editable SVG: after Apply its shapes are made while the window's event loop keeps turning;
// the progress window's Cancel leaves the document as it was (no shape, no undo step), and an import
// let run to the end is taken back by one undo.
TEST_F(ImportTest, LargeSvgIsConvertedWhileTheWindowTurnsAndCancelAddsNothing)
{
    const int kPaths = 60000;
    const QString file = Dir.filePath(QStringLiteral("many.svg"));
    WriteFile(file, svgtest::GroupedPathsSvg(kPaths, 100));
    TShapeDoc* doc = GlobalDocEditor()->CurrDoc();
    ASSERT_TRUE(doc);
    int turns = 0;
    QTimer counter;
    counter.setInterval(0);
    QObject::connect(&counter, &QTimer::timeout, [&] { ++turns; });
    counter.start();
    bool cancel = false, sawProgress = false;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("SvgConvertProgress") && w->isVisible() && !sawProgress) {
                sawProgress = true;
                if (cancel)
                    if (auto* button = w->findChild<QPushButton*>())
                        QTest::mouseClick(button, Qt::LeftButton);
            }
    });
    poll.start();
    int turnsAtApply = -1;
    auto apply = [&](QDialog& d) {
        auto* svg = dynamic_cast<TSVGLoadDlg*>(&d);
        if (!svg)
            return mrCancel;
        svg->rEditableSVG->setChecked(true);
        svg->dNextClick();
        turnsAtApply = turns;
        return svg->FinalSvg() ? mrOk : mrCancel;
    };

    const int32_t undoSteps = doc->UndoList()->Count();
    cancel = true;
    Dialogs->PushFormHandler(apply);
    Win->DoImport(file);
    EXPECT_TRUE(sawProgress);
    EXPECT_EQ(F()->ShapeList()->Count(), 0);
    EXPECT_EQ(doc->UndoList()->Count(), undoSteps);

    cancel = sawProgress = false;
    Dialogs->PushFormHandler(apply);
    Win->DoImport(file);
    ASSERT_GE(turnsAtApply, 0);
    EXPECT_GE(turns - turnsAtApply, 4) << "the window's thread waited for the whole conversion";
    ASSERT_EQ(F()->ShapeList()->Count(), 1);
    int32_t leaves = 0;
    std::function<void(TShape*)> count = [&](TShape* s) {
        auto* g = dynamic_cast<TGroupShape*>(s);
        if (!g) {
            ++leaves;
            return;
        }
        for (int32_t i = 0; i < g->GetCount(); ++i)
            count(g->GetChild(i));
    };
    count(ShapeAt(*F()->ShapeList(), 0));
    EXPECT_EQ(leaves, kPaths);
    EXPECT_EQ(doc->UndoList()->Count(), undoSteps + 1);
    Idle();
    GlobalPropertyHub().TriggerAction(PropID("AID_Undo"), nullptr);
    EXPECT_EQ(F()->ShapeList()->Count(), 0);
}

// A large editable SVG through the real window: the import's undo step holds the new group's own
// members rather than copies of them, and stays exact when the group is moved afterwards: undo of
// the move, of the import, and redo of both bring back every member where it was.
TEST_F(ImportTest, LargeSvgImportSharesItsShapesWithItsUndoStepAndUndoRedoStayExact)
{
    const int kPaths = 20000;
    const QString file = Dir.filePath(QStringLiteral("many.svg"));
    WriteFile(file, svgtest::GroupedPathsSvg(kPaths, 100));
    TShapeDoc* doc = GlobalDocEditor()->CurrDoc();
    ASSERT_TRUE(doc);
    AnswerEditableSvgImport();
    const int32_t steps = doc->UndoList()->Count();
    Win->DoImport(file);
    ASSERT_EQ(F()->ShapeList()->Count(), 1);
    ASSERT_EQ(doc->UndoList()->Count(), steps + 1);
    // The step copies the new group itself, not its 20,000 paths.
    EXPECT_EQ(F()->ShapeListUndo().LastChangeCopies().AllShapes, 1);

    // Every leaf's frame and bounds, in tree order.
    const auto leaves = [&] {
        std::vector<std::array<float, 10>> out;
        std::function<void(TShape*)> walk = [&](TShape* s) {
            if (s->GetCount() == 0) {
                const TPosVector& v = s->JobPVA();
                const TBounds2D& b = s->JobBounds();
                out.push_back({v.OriginPt.X, v.OriginPt.Y, v.WidthVec.X, v.WidthVec.Y, v.HeightVec.X, v.HeightVec.Y,
                               b.Min.X, b.Min.Y, b.Max.X, b.Max.Y});
                return;
            }
            for (int32_t i = 0; i < s->GetCount(); ++i)
                walk(s->GetChild(i));
        };
        for (int32_t i = 0; i < F()->ShapeList()->Count(); ++i)
            walk(ShapeAt(*F()->ShapeList(), i));
        return out;
    };
    const auto imported = leaves();
    ASSERT_EQ(imported.size(), size_t(kPaths));

    // The group moved with the arrow key: its members are edited in place.
    Idle();
    GlobalDocEditor()->SetNudgeValue(2);
    F()->KeyCatcher()->setFocus();
    QTest::keyClick(F()->KeyCatcher(), Qt::Key_Right);
    ASSERT_EQ(doc->UndoList()->Count(), steps + 2);
    const auto moved = leaves();
    ASSERT_EQ(moved.size(), imported.size());
    EXPECT_GT(moved[0][0], imported[0][0]) << "the first path moved right";

    // As the menu runs them: published on the idle pass after each change.
    const auto undo = [&](const char* id) {
        Idle();
        GlobalPropertyHub().TriggerAction(PropID(id), nullptr);
    };
    undo("AID_Undo");
    EXPECT_EQ(leaves(), imported) << "undo of the move";
    undo("AID_Undo");
    EXPECT_EQ(F()->ShapeList()->Count(), 0);
    undo("AID_Redo");
    EXPECT_EQ(leaves(), imported) << "redo of the import brings it back where it was imported";
    undo("AID_Redo");
    EXPECT_EQ(leaves(), moved) << "redo of the move";
    undo("AID_Undo");
    undo("AID_Undo");
    EXPECT_EQ(F()->ShapeList()->Count(), 0);
}
