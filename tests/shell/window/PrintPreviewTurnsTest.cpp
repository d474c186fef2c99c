// The print-and-cut preview on the real main window: its drawing is made while the window's loop
// turns, with a progress window whose Cancel shows nothing. The drawing is held by the print job's
// test switch, so it lasts until let go.
#include "MainWindowFixture.h"
#include "document/ShapeDoc.h"
#include "editor/commands/PageMarkCommands.h"
#include "editor/job/PrintJob.h"
#include "shell/dialogs/SendShapesToCutDlg.h"
#include <QApplication>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

namespace {

constexpr uint32_t PrintRed = 0xFFFF0000;

// A document on A4 paper drawn into a picture of the page.
class TPagePrintJob : public IPrintJob {
public:
    TPagePrintJob() : FImage(2480, 3508, QImage::Format_ARGB32_Premultiplied) { FPainter.begin(&FImage); }
    QPainter* Canvas() override { return &FPainter; }
    bool EndDoc() override { return FPainter.end(); }

private:
    QImage FImage;
    QPainter FPainter;
};

// A printer at 300 dpi on A4 paper, printable to its edges.
class TPagePrinter : public IPrinterDevice {
public:
    bool IsDevicePrinter() const override { return true; }
    int32_t DeviceCaps(TDeviceCap Cap) const override
    {
        switch (Cap) {
        case TDeviceCap::LogPixelsX:
        case TDeviceCap::LogPixelsY: return 300;
        case TDeviceCap::PhysicalWidth:
        case TDeviceCap::HorzRes: return 2480;
        case TDeviceCap::PhysicalHeight:
        case TDeviceCap::VertRes: return 3508;
        default: return 0;
        }
    }
    QString DeviceName() const override { return QStringLiteral("Page"); }
    int32_t PageWidth() const override { return 2480; }
    int32_t PageHeight() const override { return 3508; }
    bool SelectDPI(int32_t, int32_t) override { return true; }
    std::unique_ptr<IPrintJob> BeginDoc(const QString&) override { return std::make_unique<TPagePrintJob>(); }
};

class TPagePrinterService : public IPrinterService {
public:
    QStringList Printers() const override { return {QStringLiteral("Page")}; }
    IPrinterDevice* ActivePrinter() override { return &FPrinter; }
    bool ExecPageSetupDialog(TPointF&) override { return false; }

private:
    TPagePrinter FPrinter;
};

} // namespace

class PrintPreviewTurnsTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        SetPrinterService(std::make_unique<TPagePrinterService>());
        Open();
        Win->ShowEditor();
        ASSERT_TRUE(QTest::qWaitFor([this] { return Win->SidePanel()->EditFade() >= 1; }, 30000));
        Idle();
        FTurner.setInterval(0);
        QObject::connect(&FTurner, &QTimer::timeout, [this] { ++Turns; });
    }
    void TearDown() override
    {
        FTurner.stop();
        TPrintJob::HoldPreviewDrawing = false;
        MainWindowTest::TearDown();
        SetPrinterService(nullptr);
    }
    TEditingFrame* F() const { return Win->EditFrame(); }

    // A print-and-cut job on A4 of one printed red square, 30 mm at (30, 30) mm; in cut mode.
    void EnterPrintAndCut()
    {
        GlobalPropertyHub().TriggerAction(PropID("AID_NewDoc"), nullptr);
        UserPaperSize() = MakePaperSize(210, 297, true);
        F()->PageMarks().DoMSG_PageSizeChanged(QString());
        F()->ShapeListUndo().BeginChange(false);
        auto s = MakeRectShape(30, 30, 60, 60, PrintRed);
        s->SetToolNo(4);
        AddShapeOwned(*F()->ShapeList(), std::move(s));
        F()->ShapeListUndo().EndChange(true);
        GlobalDocEditor()->CurrDoc()->SetChanged(false);
        Idle();
        Dialogs->PushFormHandler([](QDialog&) { return TModalResult(mrOk); });
        Win->DoOnSendToCutter();
        ASSERT_TRUE(QTest::qWaitFor([this] { return Win->CutMode(); }, 30000));
        Idle();
        ASSERT_TRUE(F()->IsArmsJob());
    }
    static QProgressDialog* Progress()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("PrintPreviewProgress") && w->isVisible())
                return qobject_cast<QProgressDialog*>(w);
        return nullptr;
    }
    // Runs the preview with its drawing held; While runs from the loop once it turned 50 times and
    // the progress window shows. With Answer, the preview window is answered and the picture it
    // showed given (null when none opened).
    QImage HeldPreview(const std::function<void(QProgressDialog*)>& While, bool Answer)
    {
        auto shown = std::make_shared<QImage>();
        const int forms = Dialogs->FormsShown;
        if (Answer)
            Dialogs->PushFormHandler([shown](QDialog& d) {
                if (auto* image = d.findChild<QLabel*>(QStringLiteral("Image1")))
                    *shown = image->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
                return mrOk;
            });
        TPrintJob::HoldPreviewDrawing = true;
        Turns = 0;
        FTurner.start();
        bool ran = false;
        QTimer watch;
        watch.setInterval(1);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QProgressDialog* p = Progress();
            if (ran || Turns < 50 || !p)
                return;
            ran = true;
            EXPECT_EQ(Dialogs->FormsShown, forms); // nothing shown while the drawing is pending
            While(p);
        });
        watch.start();
        F()->Print().PreviewPrintAndCutClick();
        watch.stop();
        FTurner.stop();
        TPrintJob::HoldPreviewDrawing = false;
        EXPECT_TRUE(ran);
        return *shown;
    }

    int Turns = 0;

private:
    QTimer FTurner;
};

// Let go, the drawing ends and the preview shows the veiled print as drawing it at once would.
TEST_F(PrintPreviewTurnsTest, ThePreviewIsDrawnWhileTheWindowTurnsAndShowsTheVeiledPrint)
{
    EnterPrintAndCut();
    const QImage img = HeldPreview([](QProgressDialog*) { TPrintJob::HoldPreviewDrawing = false; }, true);
    ASSERT_EQ(img.size(), QSize(2480, 3508));
    EXPECT_TRUE(F()->Print().LastPreviewTurns().OffThread);
    EXPECT_TRUE(F()->Print().LastPreviewTurns().ProgressShown);
    EXPECT_FALSE(F()->Print().LastPreviewTurns().Cancelled);
    const auto dot = [](float mm) { return int(mm * 300 / 25.4f); };
    // The red print under 75 % white: (255, 192, 192), within the blend's rounding; white around.
    const QColor c = img.pixelColor(dot(45), dot(45));
    EXPECT_EQ(c.red(), 255);
    EXPECT_NEAR(c.green(), 192, 2);
    EXPECT_NEAR(c.blue(), 192, 2);
    EXPECT_EQ(img.pixel(dot(100), dot(150)), 0xFFFFFFFFu);
    EXPECT_TRUE(Dialogs->Messages.empty());
}

// Cancel in the progress window shows no preview, and the window goes on.
TEST_F(PrintPreviewTurnsTest, CancelWhileThePreviewIsDrawnShowsNothing)
{
    EnterPrintAndCut();
    const int forms = Dialogs->FormsShown;
    const QImage img = HeldPreview([](QProgressDialog* p) {
        auto* cancel = p->findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr);
        cancel->click();
    }, false);
    EXPECT_TRUE(img.isNull());
    EXPECT_EQ(Dialogs->FormsShown, forms);
    EXPECT_TRUE(F()->Print().LastPreviewTurns().Cancelled);
    EXPECT_TRUE(Dialogs->Messages.empty());
    EXPECT_TRUE(Win->CutMode());
}
