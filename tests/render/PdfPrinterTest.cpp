// The printer service over QPrinter's PDF output: what the measurement reads from it, a selected
// resolution, and a document that is written only when it is ended.
#include "PdfCheck.h"
#include "support/Installed.h"
#include "render/canvas/PrinterMetrics.h"
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvane::test;

class PdfPrinterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        File = Dir.filePath("out.pdf");
        SetPrinterService(CreatePdfPrinterService(File, 148, 210, 5));
        SetPrinterLogSink([](const QString&) {});
    }
    void TearDown() override
    {
        SetPrinterService(nullptr);
        SetPrinterLogSink({});
    }
    QTemporaryDir Dir;
    QString File;
};

TEST_F(PdfPrinterTest, MeasuresThePaperAndItsPrintableAreaAndTakesAResolution)
{
    EXPECT_TRUE(HasActivePrinter());
    TPrintMetrics m;
    ASSERT_TRUE(GetPrintMetrics(m));
    EXPECT_EQ(m.DPI, TPointF(1200, 1200));
    // Tolerance 0.36 mm: Qt keeps PDF page sizes and margins in whole points (0.353 mm).
    EXPECT_NEAR(m.PaperWidthMM, 148, 0.36);
    EXPECT_NEAR(m.PaperHeightMM, 210, 0.36);
    EXPECT_NEAR(m.InnerRectMM.Left, 5, 0.36);
    EXPECT_NEAR(m.InnerRectMM.Top, 5, 0.36);
    EXPECT_NEAR(m.InnerRectMM.Right, 143, 0.36);
    // The page's pixels are the printable area (one dot of 0.021 mm either way).
    EXPECT_NEAR(m.PagePixelWidth * 25.4 / 1200, m.InnerRectMM.Width(), 0.03);

    ASSERT_TRUE(PrinterService().ActivePrinter()->SelectDPI(300, 300));
    ASSERT_TRUE(GetPrintMetrics(m));
    EXPECT_EQ(m.DPI, TPointF(300, 300));
    EXPECT_NEAR(m.PagePixelWidth * 25.4 / 300, m.InnerRectMM.Width(), 0.09); // one dot of 0.085 mm
    EXPECT_FALSE(PrinterService().ActivePrinter()->SelectDPI(300, 600));    // one resolution for both axes
}

TEST_F(PdfPrinterTest, DocumentIsWrittenOnceEndedAndEndedEvenWhenDropped)
{
    IPrinterDevice* p = PrinterService().ActivePrinter();
    ASSERT_NE(p, nullptr);
    std::unique_ptr<IPrintJob> job = p->BeginDoc(QStringLiteral("Kept"));
    ASSERT_NE(job, nullptr);
    job->Canvas()->fillRect(0, 0, 100, 100, Qt::red);
    EXPECT_TRUE(job->EndDoc());
    EXPECT_FALSE(job->EndDoc()); // once only
    ASSERT_TRUE(QFile::exists(File));
    const bool readers = HaveQpdf() && HavePoppler();
    QString info, errors;
    if (readers) {
        EXPECT_TRUE(QpdfCheck(File));
        ASSERT_TRUE(RunPdfInfo(File, &info, &errors)) << errors.toStdString();
        EXPECT_TRUE(info.contains(QStringLiteral("Kept"))) << info.toStdString();
    }
    ASSERT_TRUE(QFile::remove(File));
    {
        std::unique_ptr<IPrintJob> dropped = p->BeginDoc(QStringLiteral("Dropped"));
        ASSERT_NE(dropped, nullptr);
        dropped->Canvas()->fillRect(0, 0, 100, 100, Qt::red);
    }
    ASSERT_TRUE(QFile::exists(File));
    if (!readers)
        CORVANE_NOT_INSTALLED("qpdf or poppler-utils not installed");
    EXPECT_TRUE(QpdfCheck(File)); // a whole document, not a broken one
}

TEST(PdfPrinter, AFolderThatDoesNotExistGivesNoDocument)
{
    QTemporaryDir dir;
    SetPrinterService(CreatePdfPrinterService(dir.filePath("missing/out.pdf"), 148, 210, 5));
    IPrinterDevice* p = PrinterService().ActivePrinter();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->BeginDoc(QStringLiteral("x")), nullptr);
    SetPrinterService(nullptr);
}
