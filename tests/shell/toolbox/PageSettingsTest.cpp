// The page panel and the printing panel: mat or roll and their sizes, the print-and-cut sheet and
// its paper, marks and view options, printers and SEND TO PRINTER.
#include "ToolBoxFixtures.h"

using namespace toolboxtest;

TEST(ToolBoxSizeText, NamesKnownPapersAndFormatsOthersInTheUnit)
{
    ResetGlobalWorkSpace();
    const QLocale saved = UserLocale();
    SetUserLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    const struct {
        TUnitType Unit;
        float W, H;
        const char* Text;
    } cases[] = {
        {utMM, 215.5f, 279.0f, "US Letter (8.5 x 11)"},
        {utMM, 209.5f, 297.5f, "A4 (210 x 297)"},
        {utIn, 216.4f, 355.0f, "US Legal (8.5 x 14)"},
        {utMM, 297, 420, "A3 (297 x 420)"},
        {utMM, 9, 300, ""},
        {utMM, 300, 9.9f, ""},
        {utMM, 120.4f, 230.6f, "120mm x 231mm"},
        {utCm, 120.4f, 230.6f, "12.0cm x 23.1cm"},
        {utIn, 254, 127, "10.00in x 5.00in"},
        {utM, 254, 127, "10.00in x 5.00in"},
    };
    for (const auto& c : cases) {
        GlobalWorkSpace().SetUnitType(c.Unit);
        EXPECT_EQ(TToolBox::SizeText(c.W, c.H), c.Text) << c.W << " x " << c.H;
    }
    SetUserLocale(saved);
    ResetGlobalWorkSpace();
}

TEST(ToolBoxMats, FiveMatsHaveSizes)
{
    float w = 0, h = 0;
    ASSERT_TRUE(TToolBox::MatSizeOf(1, w, h));
    EXPECT_FLOAT_EQ(w, 304.8f);
    EXPECT_FLOAT_EQ(h, 609.6f);
    ASSERT_TRUE(TToolBox::MatSizeOf(4, w, h));
    EXPECT_FLOAT_EQ(w, 609.6f);
    EXPECT_FALSE(TToolBox::MatSizeOf(5, w, h));
    EXPECT_FALSE(TToolBox::MatSizeOf(-1, w, h));
}

TEST_F(ToolBoxTest, TypedRollSizesAreClampedAndBecomeTheMedia)
{
    Box->SetCutterID(2);
    Click(Box->MaterialRollLabel); // "MATERIAL ROLL" in the page panel
    ASSERT_FALSE(Box->cUseMat->isChecked());
    const struct {
        const char* Typed;
        float Width;
    } cases[] = {{"700", 635}, {"250", 250}, {"50", 100}};
    for (const auto& c : cases) {
        PageSizePosts = 0;
        TypeInto(Box->csMatW, c.Typed);
        EXPECT_FLOAT_EQ(Box->RememberedRollWidth(), c.Width) << c.Typed;
        EXPECT_FLOAT_EQ(DefaultPaperSize().PageWidthMM, c.Width) << c.Typed;
        EXPECT_EQ(PageSizePosts, 1) << c.Typed;
    }
    TypeInto(Box->csMatH, "5000");
    EXPECT_FLOAT_EQ(Box->OldMediaH(), 4572.0f);
    EXPECT_FLOAT_EQ(DefaultPaperSize().PageHeightMM, 4572.0f);
    EXPECT_TRUE(GlobalPropertyHub().StateHasChanged());
}

TEST_F(ToolBoxTest, MatOffAndOnRestoresTheRollThenTheMat)
{
    Box->cbMatSizes_NT->setCurrentIndex(1); // 304.8 x 609.6
    Click(Box->MaterialRollLabel);
    TypeInto(Box->csMatW, "400");
    Box->SetCutterID(2);
    TypeInto(Box->csMatW, "500");
    TypeInto(Box->csMatH, "1000");
    Click(Box->CuttingMatLabel);
    EXPECT_TRUE(DefaultPaperSize().IsMat);
    EXPECT_FLOAT_EQ(DefaultPaperSize().PageWidthMM, 304.8f);
    EXPECT_FLOAT_EQ(DefaultPaperSize().PageHeightMM, 609.6f);
    EXPECT_TRUE(Box->MatMarker->isVisibleTo(Box->rPageSize()));
    EXPECT_FALSE(Box->RollMarker->isVisibleTo(Box->rPageSize()));
    Click(Box->MaterialRollLabel);
    EXPECT_FALSE(DefaultPaperSize().IsMat);
    EXPECT_FLOAT_EQ(DefaultPaperSize().PageWidthMM, 500.0f);
    EXPECT_FLOAT_EQ(DefaultPaperSize().PageHeightMM, 1000.0f);
    EXPECT_FALSE(Box->cbMatSizes_NT->isEnabled());
}

TEST_F(ToolBoxTest, TheThreeMatListsShowOneMat)
{
    Box->ComboBoxMatSizeCut_NT->setCurrentIndex(3);
    EXPECT_EQ(Box->cbMatSizes_NT->currentIndex(), 3);
    EXPECT_EQ(Box->ComboBoxMat2_NT->currentIndex(), 3);
    EXPECT_FLOAT_EQ(DefaultPaperSize().PageWidthMM, 304.8f);
    EXPECT_FLOAT_EQ(DefaultPaperSize().PageHeightMM, 381.0f);
    EXPECT_EQ(PageSizePosts, 1);
    EXPECT_EQ(Box->cbMatSizes_NT->itemText(0), "Standard Kesto Mat (12in x 12in)");
}

TEST_F(ToolBoxTest, RebuildSelectsTheMatOfTheSizeWithinATenthOfAMillimetre)
{
    Publish({{"PID_bPageIsMat", true}, {"PID_fMatWidth", 304.8f}, {"PID_fMatHeight", 609.6f}});
    Rebuild();
    EXPECT_EQ(Box->cbMatSizes_NT->currentIndex(), 1);
    EXPECT_EQ(Box->ComboBoxMat2_NT->currentIndex(), 1);
    Publish({{"PID_bPageIsMat", true}, {"PID_fMatWidth", 305.0f}, {"PID_fMatHeight", 304.8f}});
    Rebuild();
    EXPECT_EQ(Box->cbMatSizes_NT->currentIndex(), 1); // no entry matches: unchanged
    EXPECT_EQ(PageSizePosts, 0);
    EXPECT_TRUE(Owner->Sets.empty());
}

TEST_F(ToolBoxTest, PrintAndCutBoxSetsThePaperAndGrowsThePagePanel)
{
    const int collapsedHeight = Box->rPageSize()->height();
    Click(Box->cIsPrintAndCut);
    EXPECT_TRUE(Owner->Bool("PID_bPageIsPaper"));
    EXPECT_TRUE(UserPaperSize().Enabled);
    EXPECT_EQ(PageSizePosts, 1);
    EXPECT_GT(Box->rPageSize()->height(), collapsedHeight);
    EXPECT_TRUE(Box->LayoutPrintCut->isVisibleTo(Box->rPageSize()));
    EXPECT_EQ(Box->rProperties()->y(), Box->rPageSize()->height() + 75);
    // The roll size edits give way to the marks.
    EXPECT_FALSE(Box->csMatW->isVisibleTo(Box->rPageSize()));
    EXPECT_TRUE(Box->cPageMarks->isVisibleTo(Box->rPageSize()));
    Click(Box->cIsPrintAndCut);
    EXPECT_FALSE(Owner->Bool("PID_bPageIsPaper"));
    EXPECT_FALSE(UserPaperSize().Enabled);
    EXPECT_EQ(Box->rPageSize()->height(), collapsedHeight);
}

TEST_F(ToolBoxTest, PaperListSetsThePaperAndNamesIt)
{
    UserPaperSize().Enabled = true;
    Box->cbPaperSize->setCurrentIndex(3);
    const TPaperSize& p = UserPaperSize();
    EXPECT_TRUE(p.Enabled);
    EXPECT_FALSE(p.IsMat);
    EXPECT_FLOAT_EQ(p.PageWidthMM, 210);
    EXPECT_FLOAT_EQ(p.PageHeightMM, 297);
    EXPECT_EQ(p.Margins, TRectF(10, 15, 10, 15));
    EXPECT_EQ(Box->cbPaperSize->itemText(0), "Current: A4 (210 x 297)");
    EXPECT_EQ(Box->cbPaperSize->currentIndex(), 3);
    EXPECT_EQ(Box->lbPrnSize->Text(), "A4 (210 x 297)");
    EXPECT_EQ(PageSizePosts, 1);

    Box->cbPaperSize->setCurrentIndex(0); // "Default Size" changes nothing
    EXPECT_FLOAT_EQ(UserPaperSize().PageWidthMM, 210);
    EXPECT_EQ(PageSizePosts, 1);

    UserPaperSize().PageWidthMM = 215.5f;
    UserPaperSize().PageHeightMM = 279.0f;
    Box->UpdatePaperSizeList();
    EXPECT_EQ(Box->cbPaperSize->currentIndex(), 1);
    EXPECT_EQ(Box->lbPrnSize->Text(), "US Letter (8.5 x 11)");
}

TEST_F(ToolBoxTest, MarksGridAndBackgroundBoxesSetTheirProperties)
{
    Click(Box->cIsPrintAndCut);
    Click(Box->cPageMarks);
    EXPECT_TRUE(Owner->Bool("PID_bUsePageMarks"));
    EXPECT_FALSE(Box->csMarkMargin->isEnabled());
    Click(Box->cPageMarks);
    EXPECT_TRUE(Box->csMarkMargin->isEnabled());
    TypeInto(Box->csMarkMargin, "12.5");
    EXPECT_FLOAT_EQ(Owner->Float("PID_fMarkPadding"), 12.5f);

    Publish({{"PID_bShowPageGrid", true}, {"PID_bDarkMatBG", false}});
    Rebuild();
    Owner->Sets.clear();
    Click(Box->cNoPageGrid);
    EXPECT_FALSE(Owner->Bool("PID_bShowPageGrid"));
    Click(Box->cUseDarkMat);
    EXPECT_TRUE(Owner->Bool("PID_bDarkMatBG"));
    Click(Box->lbRoll);
    EXPECT_FALSE(Owner->Bool("PID_bPageIsMat"));
    Click(Box->lbMat);
    EXPECT_TRUE(Owner->Bool("PID_bPageIsMat"));
}

TEST_F(ToolBoxTest, PrinterListsFollowThePrinterChosen)
{
    ASSERT_EQ(Box->cbPrinter->count(), 2);
    EXPECT_EQ(Box->cbPrinter->currentIndex(), 0);
    EXPECT_EQ(Box->cbPrinters1->currentIndex(), 0);
    // 2159 x 2794 pixels at 10 per mm.
    EXPECT_EQ(Box->lbPrinterSize->Text(), "US Letter (8.5 x 11)");
    Box->SetPrintMode(true);
    Box->cbPrinter->setCurrentIndex(1);
    EXPECT_EQ(Printers->ActiveSets, std::vector<int>({1}));
    EXPECT_EQ(Box->cbPrinters1->currentIndex(), 1);
    EXPECT_EQ(Box->lbPrinterSize->Text(), "A4 (210 x 297)");
    EXPECT_FLOAT_EQ(PrinterPaperSize().PageWidthMM, 210);
    EXPECT_EQ(PageSizePosts, 1);
}

// Asking the platform for its printers is slow: a new tool box asks nothing until one of its panels
// shows (or a printer command runs), then fills both lists and the paper label once.
TEST_F(ToolBoxTest, PrintersAreAskedForOnlyWhenAPanelFirstShows)
{
    for (const bool cutPanel : {false, true}) {
        Printers->Queries = 0;
        TToolBox box;
        EXPECT_EQ(Printers->Queries, 0) << cutPanel;
        EXPECT_EQ(box.cbPrinter->count(), 0);
        EXPECT_EQ(box.lbPrinterSize->Text(), "");
        QCoreApplication::processEvents();
        EXPECT_EQ(Printers->Queries, 0) << cutPanel; // the tool box itself is never shown

        QWidget host;
        QWidget* panel = cutPanel ? box.LayoutCutTools() : box.LayoutEditTools();
        panel->setParent(&host);
        host.show();
        EXPECT_GT(Printers->Queries, 0) << cutPanel;
        ASSERT_EQ(box.cbPrinter->count(), 2) << cutPanel;
        EXPECT_EQ(box.cbPrinters1->count(), 2);
        EXPECT_EQ(box.cbPrinter->currentIndex(), 0);
        EXPECT_EQ(box.lbPrinterSize->Text(), "US Letter (8.5 x 11)");
        // Showing again asks nothing more.
        const int asked = Printers->Queries;
        host.hide();
        host.show();
        EXPECT_EQ(Printers->Queries, asked);
        panel->setParent(&box);
    }
}

TEST_F(ToolBoxTest, APrinterCommandFillsTheListsOfABoxNeverShown)
{
    TToolBox box;
    Printers->PageSetupAnswer = false;
    box.dPrintSettingsClick(nullptr);
    EXPECT_EQ(box.cbPrinter->count(), 2);
    EXPECT_EQ(Printers->PageSetups, 1); // the command found its printer list and went on
    EXPECT_EQ(box.lbPrinterSize->Text(), "US Letter (8.5 x 11)");
}

TEST_F(ToolBoxTest, PrinterPaperLabelTurnsRedWithoutShapesOnThePage)
{
    Publish({{"PID_bShapesOnPage", false}});
    Rebuild();
    EXPECT_EQ(Box->lbPrinterSize->Color, 0xFFD00000u);
    Publish({});
    Rebuild();
    EXPECT_EQ(Box->lbPrinterSize->Color, 0xFF5A5B5Eu);
}

TEST_F(ToolBoxTest, JobSizeFromThePrinterTakesItsPaper)
{
    UserPaperSize().Enabled = true;
    Box->dSetJobSizeFromPrnClick(nullptr);
    EXPECT_EQ(Printers->PrinterSetups, 1);
    EXPECT_EQ(Printers->PageSetups, 0); // the same printer stayed
    EXPECT_FLOAT_EQ(UserPaperSize().PageWidthMM, 215.9f);
    EXPECT_FLOAT_EQ(UserPaperSize().PageHeightMM, 279.4f);
    EXPECT_EQ(UserPaperSize().Margins, TRectF(10, 15, 10, 15));
    EXPECT_TRUE(UserPaperSize().Enabled);
    EXPECT_EQ(PageSizePosts, 2);

    // Another printer chosen: its page setup follows, and the lists show it.
    Printers->SetupChooses = 1;
    Box->dSetJobSizeFromPrnClick(nullptr);
    EXPECT_EQ(Printers->PageSetups, 1);
    EXPECT_EQ(Box->cbPrinter->currentIndex(), 1);
    EXPECT_FLOAT_EQ(UserPaperSize().PageWidthMM, 210);

    Printers->SetupAnswer = false;
    PageSizePosts = 0;
    Box->dSetJobSizeFromPrnClick(nullptr);
    EXPECT_EQ(PageSizePosts, 0);
}

TEST_F(ToolBoxTest, SendToPrinterRunsThePrintActionAndComesBack)
{
    int prints = 0;
    QString textDuring;
    auto printAction = std::make_unique<TActionDatalist>();
    struct Handler {
        std::function<void()> F;
        void Call(QObject*) { F(); }
    } handler{[&] {
        ++prints;
        textDuring = Box->SendToPrinterLabel->Text();
    }};
    printAction->PublishAction(PropID("AID_SendToPrint"), TActionProc(&handler, &Handler::Call));
    GlobalPropertyHub().ActionPub().Update(std::move(printAction), nullptr);
    Rebuild();
    ASSERT_TRUE(Box->SendToPrinterButton->isEnabled());
    Box->SetPrintMode(true);
    Click(Box->SendToPrinterButton);
    EXPECT_EQ(Printers->PrinterSetups, 1);
    EXPECT_EQ(prints, 1);
    EXPECT_EQ(textDuring, "PRINTING...");
    EXPECT_FALSE(Box->SendToPrinterButton->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return Box->SendToPrinterButton->isEnabled(); }, 30000));
    EXPECT_EQ(Box->SendToPrinterLabel->Text(), "SEND TO PRINTER");

    // A cancelled or failing setup dialog prints nothing and gives the button back.
    Printers->SetupAnswer = false;
    Click(Box->SendToPrinterButton);
    Printers->SetupAnswer = true;
    Printers->SetupThrows = true;
    EXPECT_TRUE(QTest::qWaitFor([&] { return Box->SendToPrinterButton->isEnabled(); }, 30000));
    Click(Box->SendToPrinterButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Box->SendToPrinterButton->isEnabled(); }, 30000));
    EXPECT_EQ(prints, 1);
    EXPECT_EQ(Box->SendToPrinterLabel->Text(), "SEND TO PRINTER");
}

class NoPrinterTest : public ToolBoxTest {
protected:
    void ConfigurePrinters(FakePrinterService&) override {}
};

TEST_F(NoPrinterTest, PrinterCommandsWarnWithoutAPrinter)
{
    EXPECT_EQ(Box->cbPrinter->count(), 0);
    EXPECT_EQ(Box->lbPrinterSize->Text(), "");
    Publish({{"AID_SendToPrint", true}});
    Rebuild();
    Box->dPrintSettingsClick(nullptr);
    Box->dSetJobSizeFromPrnClick(nullptr);
    Box->SetPrintMode(true);
    Click(Box->SendToPrinterButton);
    ASSERT_EQ(Dialogs->Messages.size(), 3u);
    for (const auto& m : Dialogs->Messages) {
        EXPECT_EQ(m.Msg, "No Default Printer found!");
        EXPECT_EQ(m.DlgType, mtWarning);
    }
    EXPECT_EQ(Printers->PrinterSetups, 0);
    EXPECT_EQ(Printers->PageSetups, 0);
}

// A roll width typed as 0 keeps the remembered width; the edit shows the width that was applied.
TEST_F(ToolBoxTest, RollWidthTypedAsZeroKeepsTheRememberedWidth)
{
    Box->SetCutterID(2);
    Click(Box->MaterialRollLabel);
    TypeInto(Box->csMatW, "250");
    ASSERT_FLOAT_EQ(Box->RememberedRollWidth(), 250.0f);
    const struct {
        const char* Typed;
        float Width;
    } cases[] = {{"0", 250}, {"50", 100}, {"0", 100}, {"600", 600}};
    for (const auto& c : cases) {
        PageSizePosts = 0;
        TypeInto(Box->csMatW, c.Typed);
        EXPECT_FLOAT_EQ(Box->RememberedRollWidth(), c.Width) << c.Typed;
        EXPECT_FLOAT_EQ(DefaultPaperSize().PageWidthMM, c.Width) << c.Typed;
        EXPECT_FLOAT_EQ(float(Box->csMatW->Value()), c.Width) << c.Typed << ": the edit shows what was applied";
        EXPECT_EQ(PageSizePosts, 1) << c.Typed;
    }
}

// The roll of an opened document (published by the editing frame while no mat is in use) is the
// roll that switching the mat off puts back, not the form's default.
TEST_F(ToolBoxTest, MatOffAgainRestoresTheRollOfTheDocument)
{
    Box->SetCutterID(2);
    Publish({{"PID_bPageIsMat", false}, {"PID_fMatWidth", 500.0f}, {"PID_fMatHeight", 1000.0f}});
    Rebuild();
    ASSERT_FALSE(Box->cUseMat->isChecked());
    EXPECT_TRUE(Owner->Sets.empty()) << "the rebuild writes nothing";
    EXPECT_EQ(PageSizePosts, 0);
    Click(Box->CuttingMatLabel);
    EXPECT_FLOAT_EQ(DefaultPaperSize().PageWidthMM, 304.8f);
    Click(Box->MaterialRollLabel);
    EXPECT_FLOAT_EQ(DefaultPaperSize().PageWidthMM, 500.0f);
    EXPECT_FLOAT_EQ(DefaultPaperSize().PageHeightMM, 1000.0f);
    // A mat published while in use is not taken for the roll.
    Publish({{"PID_bPageIsMat", true}, {"PID_fMatWidth", 304.8f}, {"PID_fMatHeight", 609.6f}});
    Rebuild();
    Click(Box->MaterialRollLabel);
    EXPECT_FLOAT_EQ(DefaultPaperSize().PageWidthMM, 500.0f);
    EXPECT_FLOAT_EQ(DefaultPaperSize().PageHeightMM, 1000.0f);
}

// A new document has no print-and-cut paper yet while the list shows "US Letter": checking the box
// takes the paper the list shows, so the job is a print-and-cut job and the next rebuild keeps the
// box checked (the frame publishes the sheet only for a paper with a size).
TEST_F(ToolBoxTest, PrintAndCutWithoutAPaperTakesThePaperTheListShows)
{
    ASSERT_FALSE(UserPaperSize().Valid());
    ASSERT_EQ(Box->cbPaperSize->currentIndex(), 1);
    Click(Box->cIsPrintAndCut);
    const TPaperSize& p = UserPaperSize();
    EXPECT_TRUE(p.Valid());
    EXPECT_FALSE(p.IsMat);
    EXPECT_FLOAT_EQ(p.PageWidthMM, 215.9f);
    EXPECT_FLOAT_EQ(p.PageHeightMM, 279.4f);
    EXPECT_EQ(p.Margins, TRectF(10, 15, 10, 15));
    EXPECT_EQ(PageSizePosts, 1);
    EXPECT_EQ(Box->lbPrnSize->Text(), "US Letter (8.5 x 11)");
    Publish({{"PID_bPageIsPaper", IsCurrPaperSizeValid()}});
    Rebuild();
    EXPECT_TRUE(Box->cIsPrintAndCut->isChecked());

    // A paper already set is kept; A4 chosen while the box was off stays A4.
    Click(Box->cIsPrintAndCut);
    Box->cbPaperSize->setCurrentIndex(3);
    Click(Box->cIsPrintAndCut);
    EXPECT_FLOAT_EQ(UserPaperSize().PageWidthMM, 210.0f);
    EXPECT_TRUE(UserPaperSize().Valid());
}

// The 24 in mat is wider than the Merixa's roll width limit: the rebuild still finds its entry, so
// switching the roll on and off again gives the document's mat back.
TEST_F(ToolBoxTest, RebuildFindsAMatWiderThanTheCuttersRoll)
{
    Box->SetCutterID(1);
    Publish({{"PID_bPageIsMat", true}, {"PID_fMatWidth", 609.6f}, {"PID_fMatHeight", 609.6f}});
    Rebuild();
    EXPECT_EQ(Box->cbMatSizes_NT->currentIndex(), 4);
    EXPECT_EQ(Box->ComboBoxMatSizeCut_NT->currentIndex(), 4);
    EXPECT_TRUE(Owner->Sets.empty());
    Click(Box->MaterialRollLabel);
    Click(Box->CuttingMatLabel);
    EXPECT_FLOAT_EQ(DefaultPaperSize().PageWidthMM, 609.6f);
    EXPECT_FLOAT_EQ(DefaultPaperSize().PageHeightMM, 609.6f);
}

// Lengths typed with a German decimal comma in the workspace's unit reach the media, the hub and
// the size edits' properties in millimetres (tolerance: single-precision rounding of mm values).
TEST_F(ToolBoxTest, LengthsTypedInEachUnitWithADecimalCommaArriveInMillimetres)
{
    SetUserLocale(QLocale(QLocale::German, QLocale::Germany));
    Box->SetCutterID(2);
    Click(Box->MaterialRollLabel);
    Publish({{"PID_bPageIsMat", false},
             {"PID_fMatWidth", 304.8f},
             {"PID_fMatHeight", 304.8f},
             {"PID_fSelWidth", 120.0f},
             {"PID_fSelHeight", 80.0f}});
    Rebuild();
    const struct {
        TUnitType Unit;
        const char* Typed;
        float MM, RollWidth; // the roll width is clamped to 635 mm
    } cases[] = {{utMM, "250,5", 250.5f, 250.5f},
                 {utCm, "50,5", 505, 505},
                 {utIn, "20,5", 520.7f, 520.7f},
                 {utCm, "70", 700, 635}};
    for (const auto& c : cases) {
        GlobalWorkSpace().SetUnitType(c.Unit);
        TypeInto(Box->csMatW, c.Typed);
        EXPECT_NEAR(DefaultPaperSize().PageWidthMM, c.RollWidth, 1e-3) << c.Typed;
        TypeInto(Box->csMatH, c.Typed);
        EXPECT_NEAR(DefaultPaperSize().PageHeightMM, c.MM, 1e-3) << c.Typed;
        TypeInto(Box->csEditWidth, c.Typed);
        EXPECT_NEAR(Owner->Float("PID_fSelWidth"), c.MM, 1e-3) << c.Typed;
    }
    GlobalWorkSpace().SetUnitType(utCm);
    Click(Box->cIsPrintAndCut);
    TypeInto(Box->csMarkMargin, "1,5");
    EXPECT_NEAR(Owner->Float("PID_fMarkPadding"), 15.0f, 1e-4);
}
