// The tool box as a whole: the hub rebuild, print mode, mouse hints, the collapsing panels, its
// published action, the value-entry flag and the SEND DESIGN buttons.
#include "ToolBoxFixtures.h"
#include "controls/kit/ControlOpacity.h"
#include "editor/EditingFrame.h"
#include "editor/job/CutJob.h"

using namespace toolboxtest;

TEST_F(ToolBoxTest, RebuildWithNothingPublishedDisablesWhatDependsOnTheHub)
{
    // Both boxes start checked, so finding them clear later proves that the rebuild cleared them.
    Box->cUseMat->setChecked(true);
    Box->cIsPrintAndCut->setChecked(true);
    // The recorders are emptied after the boxes are set, so whatever that set-up triggered is not
    // counted against the rebuild.
    Owner->Sets.clear();
    PageSizePosts = 0;
    Publish({});
    Rebuild();
    EXPECT_FALSE(Box->csMatW->isEnabled());
    EXPECT_FALSE(Box->csMatH->isEnabled());
    EXPECT_FALSE(Box->cUseMat->isChecked());
    EXPECT_FALSE(Box->cIsPrintAndCut->isChecked());
    EXPECT_FALSE(Box->cUseDarkMat->isEnabled());
    EXPECT_FALSE(Box->cNoPageGrid->isEnabled());
    EXPECT_FALSE(Box->SendToCutterButton->isEnabled());
    EXPECT_FALSE(Box->AreaTestButton->isEnabled());
    EXPECT_FALSE(Box->SendToPrinterButton->isEnabled());
    // The force test is the exception: it needs nothing from the hub and stays usable while the
    // sending buttons are off.
    EXPECT_TRUE(Box->dForceTest->isEnabled());
    EXPECT_EQ(Box->lbJobSzForPrn->Text(), "");
    // A rebuild only shows: it writes neither the hub nor the page media.
    EXPECT_TRUE(Owner->Sets.empty());
    EXPECT_EQ(PageSizePosts, 0);
    EXPECT_EQ(Box->UpdateCount(), 0);
}

TEST_F(ToolBoxTest, RebuildShowsThePublishedPageState)
{
    // The width of 500 published below lies under this cutter's 635 mm, so the test expects it
    // back unchanged.
    Box->SetCutterID(2); // a roll up to 635 mm wide
    // Two page flags are published false on purpose: without a mat, cUseMat goes off and the size
    // fields open up, while PID_bShowPageGrid is shown inverted, so false checks cNoPageGrid.
    // AID_SendToCut has to enable two buttons, SendToCutterButton and AreaTestButton, as the
    // latter gets no action of its own here.
    Publish({{"PID_bPageIsMat", false},
             {"PID_fMatWidth", 500.0f},
             {"PID_fMatHeight", 1200.0f},
             {"PID_bPageIsPaper", true},
             {"PID_bUsePageMarks", true},
             {"PID_fMarkPadding", 7.5f},
             {"PID_bShowPageGrid", false},
             {"PID_bDarkMatBG", true},
             {"AID_SendToCut", true},
             {"AID_SendToPrint", true}});
    Rebuild();
    EXPECT_FALSE(Box->cUseMat->isChecked());
    EXPECT_TRUE(Box->csMatW->isEnabled());
    // The hub holds floats and the field gives a double. 500, 1200 and 7.5 have exact binary
    // forms, so the strict comparison holds; a value such as 0.1 would not survive it.
    EXPECT_DOUBLE_EQ(Box->csMatW->Value(), 500.0);
    EXPECT_DOUBLE_EQ(Box->csMatH->Value(), 1200.0);
    EXPECT_TRUE(Box->cIsPrintAndCut->isChecked());
    EXPECT_TRUE(Box->cPageMarks->isChecked());
    EXPECT_DOUBLE_EQ(Box->csMarkMargin->Value(), 7.5);
    EXPECT_TRUE(Box->cNoPageGrid->isChecked());
    EXPECT_TRUE(Box->cUseDarkMat->isChecked());
    EXPECT_TRUE(Box->SendToCutterButton->isEnabled());
    EXPECT_TRUE(Box->AreaTestButton->isEnabled());
    EXPECT_TRUE(Box->SendToPrinterButton->isEnabled());
    // The roll is in use: the cut panel's switch marker sits at the right of its frame.
    const QRect frame = Box->RectMatSwitch->geometry();
    // QRect::right() is the last column inside the rectangle, left + width - 1. A frame at x 0
    // that is 40 wide ends at 39, so the marker must end at 37.
    EXPECT_EQ(Box->RectMatSwitchMarker->geometry().right(), frame.right() - 2);
    EXPECT_EQ(Box->lbRoll->Color, 0xFFFFFFFFu);
    // isVisibleTo asks whether the widget would show if the given ancestor did, so the check works
    // even while the print panel itself is hidden.
    EXPECT_FALSE(Box->LayoutMatsize->isVisibleTo(Box->RCutTB()));
    EXPECT_FALSE(Box->ComboBoxMat2_NT->isVisibleTo(Box->RPrintTB()));
    EXPECT_TRUE(Owner->Sets.empty());
    EXPECT_EQ(PageSizePosts, 0);
}

TEST_F(ToolBoxTest, RebuildShowsThePaperARegistrationMarkJobNeeds)
{
    // The text asks for more than the job measures and in whole millimetres: 100.2 becomes 120 and
    // 200.4 becomes 230.
    TCutJob::ArmsJobSize = {100.2f, 200.4f};
    Rebuild();
    EXPECT_EQ(Box->lbJobSzForPrn->Text(), "Need: 120mm x 230mm");
    // The size is a static of TCutJob and outlives the test, so zero is both the case without a
    // need and the clean-up for the tests that follow.
    TCutJob::ArmsJobSize = {0, 0};
    Rebuild();
    EXPECT_EQ(Box->lbJobSzForPrn->Text(), "");
}

TEST_F(ToolBoxTest, PrintModeMessageSwapsTheCutAndPrintPanels)
{
    // Only the exact text "1" turns print mode on; "0", "true" and the empty text turn it off.
    // Each off row follows an on row, so it has to cause a real change to pass.
    const struct {
        const char* Value;
        bool On;
    } cases[] = {{"1", true}, {"0", false}, {"1", true}, {"true", false}, {"1", true}, {"", false}};
    for (const auto& c : cases) {
        TMessageBus::Global().Post(MSG_PRINTMODE, QString::fromLatin1(c.Value));
        EXPECT_EQ(Box->PrintMode(), c.On) << c.Value;
        EXPECT_EQ(Box->RPrintTB()->isVisibleTo(Box->LayoutCutTools()), c.On) << c.Value;
        EXPECT_EQ(Box->RCutTB()->isVisibleTo(Box->LayoutCutTools()), !c.On) << c.Value;
        if (c.On) {
            // The print panel takes over the cut panel's place, so the two positions must agree
            // whenever print mode is on.
            EXPECT_EQ(Box->RPrintTB()->pos(), Box->RCutTB()->pos());
        }
    }
}

TEST_F(ToolBoxTest, MouseHintsSplitTitleAndBody)
{
    // With this preference off a posted hint leaves the box hidden, and the rows below could not
    // pass.
    GlobalDocEditor()->Prefs().ShowHints = true;
    // The text splits at the bar. A missing bar and an empty part after it both give the dummy
    // body, while an empty part before it gives an empty title and keeps the body.
    const struct {
        const char* Value;
        const char* Title;
        const char* Body; // null: the dummy text with the time
    } cases[] = {{"Move|Drag with Shift to keep the direction", "Move", "Drag with Shift to keep the direction"},
                 {"Zoom", "Zoom", nullptr},
                 {"Pan|", "Pan", nullptr},
                 {"|Only a body", "", "Only a body"}};
    for (const auto& c : cases) {
        TMessageBus::Global().Post(MSG_MOUSEINFOHINT, QString::fromLatin1(c.Value));
        EXPECT_TRUE(Box->MouseHintBox()->isVisibleTo(Box->LayoutEditTools())) << c.Value;
        EXPECT_EQ(Box->lbHintTitle->Text(), c.Title) << c.Value;
        if (c.Body) {
            EXPECT_EQ(Box->lbHintBody->Text(), c.Body) << c.Value;
        } else {
            // Only the fixed start is compared, because the time that follows differs from run to
            // run.
            EXPECT_TRUE(Box->lbHintBody->Text().startsWith("dummy text here ")) << c.Value;
        }
        // The box grows with its body and stays below the properties panel.
        EXPECT_EQ(Box->rHint->height(), Box->lbHintBody->y() + Box->lbHintBody->height() + 12 - 16);
        // The heights build on each other. A body at y 40 that is 30 high makes rHint 40 + 30 + 12
        // - 16 = 66 high; with rHint at y 10, the box is 10 + 66 + 20 = 96 high.
        EXPECT_EQ(Box->MouseHintBox()->height(), Box->rHint->y() + Box->rHint->height() + 20);
        EXPECT_GE(Box->MouseHintBox()->y(), Box->rProperties()->y() + Box->rProperties()->height() + 12);
        EXPECT_EQ(Box->MouseHintBox()->x(), -8);
    }
    // An empty message takes the hint away, box included, and is not treated as a hint with dummy
    // text.
    TMessageBus::Global().Post(MSG_MOUSEINFOHINT, QString());
    EXPECT_FALSE(Box->MouseHintBox()->isVisibleTo(Box->LayoutEditTools()));
}

TEST_F(ToolBoxTest, MouseHintsSwitchStoresThePreferenceAndHidesTheBox)
{
    GlobalDocEditor()->Prefs().ShowHints = true;
    TMessageBus::Global().Post(MSG_MOUSEINFOHINT, QStringLiteral("Move|Body"));
    // The preference was set directly, so the rebuild has to carry it into the check box. Were the
    // box still unchecked, the click below would switch hints on instead of off.
    Rebuild();
    ASSERT_TRUE(Box->cShowHints->isChecked());
    Click(Box->cShowHints);
    EXPECT_FALSE(GlobalDocEditor()->Prefs().ShowHints);
    EXPECT_FALSE(Box->MouseHintBox()->isVisibleTo(Box->LayoutEditTools()));
    // Hiding the box once is not enough: a hint that arrives while the preference is off must not
    // bring it back.
    TMessageBus::Global().Post(MSG_MOUSEINFOHINT, QStringLiteral("Move|Body"));
    EXPECT_FALSE(Box->MouseHintBox()->isVisibleTo(Box->LayoutEditTools()));
}

TEST_F(ToolBoxTest, HeaderLabelsCollapseAndExpandThePanels)
{
    QWidget* tools = Box->LayoutEditTools();
    Click(Box->PageCollapseTitle);
    // Each panel has a full and a small form, and the parent tells which one is docked: exactly
    // one of the two may sit in the edit tools.
    EXPECT_EQ(Box->RSmallPageSize()->parentWidget(), tools);
    EXPECT_NE(Box->rPageSize()->parentWidget(), tools);
    // The properties panel follows the height of whichever page panel is docked, plus 75 pixels. A
    // small page panel 30 high would put it at y 105.
    EXPECT_EQ(Box->rProperties()->y(), Box->RSmallPageSize()->height() + 75);
    Click(Box->PropertiesCollapseTitle);
    EXPECT_EQ(Box->rSmallProperties()->parentWidget(), tools);
    EXPECT_NE(Box->rProperties()->parentWidget(), tools);
    EXPECT_EQ(Box->rSmallProperties()->y(), Box->RSmallPageSize()->height() + 75);
    // The page panel is expanded while the properties are still collapsed, so the full properties
    // panel must come back at a place worked out from the full page panel.
    Click(Box->PageExpandTitle);
    Click(Box->PropertiesExpandTitle);
    EXPECT_EQ(Box->rPageSize()->parentWidget(), tools);
    EXPECT_EQ(Box->rProperties()->parentWidget(), tools);
    EXPECT_EQ(Box->rProperties()->y(), Box->rPageSize()->height() + 75);
}

TEST_F(ToolBoxTest, PageSetupIsPublishedOnlyWithAValidPaper)
{
    // The rows spell out Paper && (Arms || !CutMode): without a valid paper nothing is published,
    // and with one only cut mode without a mark job holds the action back.
    const struct {
        bool Paper, Arms, CutMode, Published;
    } cases[] = {{false, true, false, false},
                 {true, true, false, true},
                 {true, true, true, true},
                 {true, false, false, true},
                 {true, false, true, false}};
    for (const auto& c : cases) {
        UserPaperSize() = MakePaperSize(210, 297, c.Paper);
        Publish({{"PID_bIsArmsJob", c.Arms}, {"PID_bIsCutMode", c.CutMode}});
        // A new list for each row keeps an entry of an earlier row from being counted again.
        TActionDatalist list;
        Box->Publish_Actions(&list, false);
        EXPECT_EQ(list.Count() == 1, c.Published) << c.Paper << c.Arms << c.CutMode;
    }
}

TEST_F(ToolBoxTest, PublishedPageSetupRunsThePrintSizeCommandForAMarkJob)
{
    UserPaperSize() = MakePaperSize(210, 297, true);
    Publish({{"PID_bIsArmsJob", true}});
    auto list = std::make_unique<TActionDatalist>();
    Box->Publish_Actions(list.get(), false);
    // The list changes owner here, so the form has to fill it before this line. The hub can then
    // find the action by its id and run it.
    GlobalPropertyHub().ActionPub().Update(std::move(list), nullptr);
    GlobalPropertyHub().TriggerAction(PropID("AID_PageSetup"), nullptr);
    // A mark job must end in the page setup; the general printer setup stays untouched.
    EXPECT_EQ(Printers->PageSetups, 1);
    EXPECT_EQ(Printers->PrinterSetups, 0);
}

TEST_F(ToolBoxTest, ValueEntriesMarkTheFocusForTheDrawingArea)
{
    // Keyboard focus needs an exposed, active window; without one the focus changes below might
    // not take effect.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main));
    Main.activateWindow();
    Click(Box->csMatH);
    EXPECT_TRUE(ToolboxValueEntryActive());
    // Moving the focus to a control that takes no value must clear the flag again.
    Box->cMirror->setFocus();
    EXPECT_FALSE(ToolboxValueEntryActive());
}

TEST_F(ToolBoxTest, SendDesignButtonsRaiseTheSendEvent)
{
    std::vector<QObject*> senders;
    Box->OnSendToCutter = [&](QObject* s) { senders.push_back(s); };
    Click(Box->rSendDesign);
    Click(Box->PropertiesCollapseTitle); // the collapsed properties header carries the twin
    Click(Box->SendDesignButton);
    // Both buttons report the form itself as the sender, not the button that was clicked.
    EXPECT_EQ(senders, std::vector<QObject*>({Box.get(), Box.get()}));
}

TEST_F(ToolBoxTest, FormTakesItsDockedPanelsAlongWhenDestroyed)
{
    // A QPointer turns null when its widget is destroyed, so the panels can be asked about after
    // the form has gone.
    QPointer<QWidget> edit = Box->LayoutEditTools();
    QPointer<QWidget> cut = Box->LayoutCutTools();
    Click(Box->PageCollapseTitle); // one page panel parked on the form, the other docked
    Box.reset();
    EXPECT_TRUE(edit.isNull());
    EXPECT_TRUE(cut.isNull());
    EXPECT_TRUE(LayoutGL->children().isEmpty());
    // A subscription left behind would let the next rebuild message call into a destroyed form.
    EXPECT_EQ(TMessageBus::Global().SubscriberCount(MSG_REBUILDGUI), 0);
}

TEST_F(ToolBoxTest, FormOutlivingTheMainWindowLeavesItsDockedPanelsAlone)
{
    // Deleting a widget deletes its children, so the docked panels are already gone when the form
    // is destroyed.
    delete LayoutGL; // the main window's drawing area goes first, with the panels docked in it
    LayoutGL = nullptr;
    Box.reset(); // must not touch the panels that went with it
    // Getting this far without a crash is the whole check.
    SUCCEED();
}

TEST_F(ToolBoxTest, HoveringAHeaderLabelDimsItAndItsArrow)
{
    for (TTextLabel* l : {Box->PageCollapseTitle, Box->PropertiesCollapseTitle}) {
        auto* arrow = l->parentWidget()->findChild<TShapeBox*>(l == Box->PageCollapseTitle ? "PathPageOpen"
                                                                                           : "PathPropertiesOpen");
        ASSERT_NE(arrow, nullptr);
        // The events are sent straight to the label, so the result does not depend on where the
        // real mouse pointer is.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(l, &enter);
        EXPECT_FLOAT_EQ(ControlOpacity(l), 0.75f);
        EXPECT_FLOAT_EQ(ControlOpacity(arrow), 0.7f);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(l, &leave);
        EXPECT_FLOAT_EQ(ControlOpacity(l), 1.0f);
        EXPECT_FLOAT_EQ(ControlOpacity(arrow), 1.0f);
    }
}

TEST_F(ToolBoxTest, PaperListMarksTheValueEntryWhileItHasTheFocus)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main));
    Click(Box->cIsPrintAndCut);
    Main.activateWindow();
    Box->cbPaperSize->setFocus();
    EXPECT_TRUE(ToolboxValueEntryActive());
    Box->cMirror->setFocus();
    EXPECT_FALSE(ToolboxValueEntryActive());
}

TEST_F(ToolBoxTest, DockedPanelsLetTheMouseThroughBelowTheirControls)
{
    QWidget* edit = Box->LayoutEditTools();
    QWidget* cut = Box->LayoutCutTools();
    Box->SetBladeToolIndex(TBladeChoice::StandardBlade);
    // The centre is taken in the edit panel's coordinates; mapTo turns it into those of the
    // drawing area, which childAt expects.
    const QPoint onSend = Box->rSendDesign->geometry().center();
    cut->hide(); // outside cut mode, as the main window shows them
    QWidget* hit = LayoutGL->childAt(edit->mapTo(LayoutGL, onSend));
    // childAt returns the innermost widget, so a part inside the button counts as a hit too.
    EXPECT_TRUE(hit == Box->rSendDesign || Box->rSendDesign->isAncestorOf(hit));
    // The point lies two pixels above the panel's lower edge, where no control is expected.
    // Neither the panel nor a child of it may be found there, or it would keep the mouse from the
    // drawing area.
    const QPoint belowEdit = edit->mapTo(LayoutGL, QPoint(5, edit->height() - 2));
    EXPECT_FALSE(edit->isAncestorOf(LayoutGL->childAt(belowEdit)) || LayoutGL->childAt(belowEdit) == edit);
    // childAt skips hidden widgets, so with only one panel shown at a time the other cannot answer
    // for it.
    cut->show();
    edit->hide();
    const QPoint belowCut = cut->mapTo(LayoutGL, QPoint(5, cut->height() - 2));
    EXPECT_FALSE(cut->isAncestorOf(LayoutGL->childAt(belowCut)) || LayoutGL->childAt(belowCut) == cut);
    Box->SetPrintMode(true);
    const QPoint onPrint = Box->SendToPrinterButton->mapTo(LayoutGL, QPoint(5, 5));
    EXPECT_TRUE(cut->isAncestorOf(LayoutGL->childAt(onPrint)));
}

TEST_F(ToolBoxTest, RetranslateShowsKeyedTextsInTheNewLanguageAlsoInDockedPanels)
{
    // The cutter, the port and the chosen mat are set first because their texts depend on the
    // current state, which the new language must keep.
    Box->SetCutterID(2);
    Box->SetPortType("<porttype>USB</porttype>");
    Box->cbMatSizes_NT->setCurrentIndex(2);
    auto words = std::make_unique<TTransWordList>();
    // Entries come in pairs: R= holds the key text and the L= after it the translation.
    words->LoadFromSL({"R=SEND DESIGN", "L=DESIGN SENDEN", "R=KESTO TALVO CUTTER", "L=TALVO-SCHNEIDER",
                       "R=USB CONNECTION", "L=USB-VERBINDUNG", "R=Hide Grid", "L=Raster aus",
                       "R=Generic Mat (4.5in x 6in)", "L=Matte (4,5 x 6 Zoll)"});
    SetTransWordList(std::move(words));
    // Cleared after the mat was chosen, so that only a post made by Retranslate itself would
    // count.
    PageSizePosts = 0;
    Box->Retranslate();
    // The word list is global and must not leak into other tests. The texts checked below were
    // already set by Retranslate and stay.
    SetTransWordList(nullptr);
    EXPECT_EQ(ButtonCaption(Box->rSendDesign), "DESIGN SENDEN");
    EXPECT_EQ(Box->LabelConnectionNT->Text(), "TALVO-SCHNEIDER");
    EXPECT_EQ(Box->lbPort1_NT->Text(), "USB-VERBINDUNG");
    EXPECT_EQ(Box->cNoPageGrid->text(), "Raster aus");
    // The list entry changes its wording but the choice stays at the same index, and as the last
    // check shows, this must not pass for a new page size.
    EXPECT_EQ(Box->cbMatSizes_NT->currentIndex(), 2);
    EXPECT_EQ(Box->cbMatSizes_NT->currentText(), "Matte (4,5 x 6 Zoll)");
    EXPECT_EQ(Box->SendToCutterLabel->Text(), "SEND TO CUTTER"); // not a translated text
    EXPECT_EQ(PageSizePosts, 0);
}
