// The cut-settings panel: per-tool forces and speeds, the settings handed to the job builders, the
// blade and panel layout, the drag bars, the cutter and connection display and the send button.
#include "ToolBoxFixtures.h"
#include "controls/kit/ControlOpacity.h"
#include <QMenu>

using namespace toolboxtest;

TEST_F(ToolBoxTest, ChangingToolKeepsTheTypedValuesOfEachTool)
{
    // The values go in as force and speed pairs for tools 0, 1 and 2, followed by the two
    // switches. Tool 0 is the one shown, so 55 and 7 typed next replace its 10 and 2.
    Box->SetToolForceSpeeds({10, 2, 20, 4, 30, 6, true, true});
    Box->NumForce->setValue(55);
    Box->NumSpeed->setValue(7);
    Box->cbTool->setCurrentIndex(1);
    EXPECT_EQ(Box->CurrToolIndex(), 1);
    EXPECT_EQ(Box->NumForce->value(), 20);
    EXPECT_EQ(Box->NumSpeed->value(), 4);
    Box->cbTool->setCurrentIndex(0);
    EXPECT_EQ(Box->NumForce->value(), 55);
    EXPECT_EQ(Box->NumSpeed->value(), 7);

    Box->cbTool->setCurrentIndex(2);
    Box->NumForce->setValue(99);
    // Read while tool 2 is still shown: the typed 99 must be included without a change of tool to
    // store it. Its speed was not touched and stays 6, and tool 1 keeps 20 and 4.
    const TToolForceSpeeds v = Box->ToolForceSpeeds();
    EXPECT_EQ(std::vector<int32_t>({v.Force, v.Speed, v.Force1, v.Speed1, v.Force2, v.Speed2}),
              std::vector<int32_t>({55, 7, 20, 4, 99, 6}));
    EXPECT_TRUE(v.UseForce && v.UseSpeed);
}

TEST_F(ToolBoxTest, ForceWithAFractionIsStoredRoundedHalfToEven)
{
    // A half goes to the even neighbour: 2.5 gives 2 where rounding up would give 3, while 3.5
    // gives 4 and 159.5 gives 160. The other two cases are no halves and go to the nearest whole
    // number.
    const struct {
        double Typed;
        int32_t Stored;
    } cases[] = {{2.5, 2}, {3.5, 4}, {80.51, 81}, {0.49, 0}, {159.5, 160}};
    for (const auto& c : cases) {
        Box->NumForce->setValue(c.Typed);
        EXPECT_EQ(Box->ToolForceSpeeds().Force, c.Stored) << c.Typed;
    }
}

TEST_F(ToolBoxTest, ForceAndSpeedSwitchesAreSharedByTheThreeTools)
{
    Box->SetToolForceSpeeds({10, 2, 20, 4, 30, 6, true, true});
    Box->cbTool->setCurrentIndex(1);
    // Switched off while tool 1 is shown and found off for tools 2 and 0, so there is one force
    // switch and not one per tool. The speed switch is not affected by it.
    Box->SwitchForce->setChecked(false);
    Box->cbTool->setCurrentIndex(2);
    EXPECT_FALSE(Box->SwitchForce->isChecked());
    EXPECT_TRUE(Box->SwitchSpeed->isChecked());
    Box->cbTool->setCurrentIndex(0);
    EXPECT_FALSE(Box->SwitchForce->isChecked());
    // isVisibleTo asks whether the slider would show if the given parent did, so the result does
    // not depend on the window being on screen.
    EXPECT_FALSE(Box->SliderForce->isVisibleTo(Box->LayoutForceSpeed));
    EXPECT_FLOAT_EQ(ControlOpacity(Box->lbForce), 0.5f);
}

TEST_F(ToolBoxTest, CutterSettingsFollowBladeTypeAndSwitches)
{
    Box->SetToolForceSpeeds({10, 2, 20, 4, 30, 6, true, false});
    Box->NumBC->setValue(0.4);
    Box->cNoFS->setChecked(false);
    // Blade offsets and overcuts in mm; exact single values, as the cut maker receives them.
    const struct {
        // Blade 3 lies beyond the three choices and gets the same 0.225 mm offset and 2 mm overcut
        // as the standard blade. The pen, 1, has neither, and the custom blade, 2, takes the typed
        // 0.4.
        int32_t Blade;
        float BladeOS, OverCut;
    } blades[] = {{0, 0.225f, 2}, {1, 0, 0}, {2, 0.4f, 2}, {3, 0.225f, 2}};
    for (const auto& b : blades) {
        Box->SetBladeToolIndex(static_cast<TBladeChoice>(b.Blade));
        const TCutSettings s = Box->CutSettings();
        EXPECT_EQ(s.BladeOffsetMM, b.BladeOS) << b.Blade;
        EXPECT_EQ(s.OverCutMM, b.OverCut) << b.Blade;
        // Forces are sent, speeds are not (their switch is off).
        EXPECT_EQ(std::vector<int32_t>({s.Force, s.Force1, s.Force2, s.Speed, s.Speed1, s.Speed2}),
                  std::vector<int32_t>({10, 20, 30, 0, 0, 0}));
    }
    // This box overrides the switches: the force switch is still on, yet the forces 10, 20 and 30
    // now go out as 0 like the speeds.
    Box->cNoFS->setChecked(true);
    const TCutSettings s = Box->CutSettings();
    EXPECT_EQ(std::vector<int32_t>({s.Force, s.Speed, s.Force1, s.Speed1, s.Force2, s.Speed2}),
              std::vector<int32_t>(6, 0));
}

// The settings store hands the custom offset over in millimetres of whole steps: every stored step
// comes back, the entry starts at the default and stops at the largest.
TEST_F(ToolBoxTest, CustomOffsetKeepsEveryStoredStep)
{
    EXPECT_EQ(Box->CustomBladeOffset(), double(TCutSettings::KDefaultBladeOffsetMM));
    // Both ends are included, 0 and the largest step. Converting to millimetres and back must give
    // the same n, so no step may be lost to rounding in the entry.
    for (int32_t n = 0; n <= TCutSettings::KMaxBladeOffsetSteps; ++n) {
        Box->SetCustomBladeOffset(TCutSettings::StepsToMM(n));
        EXPECT_EQ(TCutSettings::MMToSteps(Box->CustomBladeOffset()), n) << n;
    }
    // One step above the largest is cut down to the largest; it is neither refused nor kept.
    Box->SetCustomBladeOffset(TCutSettings::StepsToMM(TCutSettings::KMaxBladeOffsetSteps + 1));
    EXPECT_EQ(TCutSettings::MMToSteps(Box->CustomBladeOffset()), TCutSettings::KMaxBladeOffsetSteps);
    // 0.375 is 3/8 and exact in binary, so the change from double to float loses nothing and the
    // equality check below can be strict.
    Box->SetCustomBladeOffset(0.375);
    Box->SetBladeToolIndex(TBladeChoice::CustomBlade);
    const TCutSettings s = Box->CutSettings();
    EXPECT_EQ(s.Blade, TBladeChoice::CustomBlade);
    EXPECT_EQ(s.BladeOffsetMM, 0.375f);
}

TEST_F(ToolBoxTest, ChosenToolIsTheToolListRowWhileItIsOffered)
{
    Box->SetUseCuttersSettings(false);
    EXPECT_FALSE(Box->UseCuttersSettings());
    EXPECT_FALSE(Box->cNoFS->isChecked());
    for (int32_t row : {0, 1, 2}) {
        Box->cbTool->setCurrentIndex(row);
        EXPECT_EQ(Box->ChosenTool(), row);
    }
    // With the cutter's own settings in use no tool is offered. ChosenTool then returns -1,
    // although the list still has row 2 selected from the loop.
    Box->SetUseCuttersSettings(true);
    EXPECT_TRUE(Box->cNoFS->isChecked());
    EXPECT_EQ(Box->ChosenTool(), -1);
}

TEST_F(ToolBoxTest, BladeChoicesAreTheComboRowsAndTheStoredNumbers)
{
    // The settings store the choice's number; it must stay the row of its text.
    const struct {
        TBladeChoice Choice;
        int32_t Stored;
        const char* Row;
    } rows[] = {{TBladeChoice::StandardBlade, 0, "Standard Blade"},
                {TBladeChoice::Pen, 1, "Pen tool"},
                {TBladeChoice::CustomBlade, 2, "Custom Blade"}};
    for (const auto& r : rows) {
        Box->SetBladeToolIndex(r.Choice);
        EXPECT_EQ(static_cast<int32_t>(r.Choice), r.Stored) << r.Row;
        EXPECT_EQ(Box->ComboBoxBladeTool->currentIndex(), r.Stored) << r.Row;
        EXPECT_TRUE(Box->ComboBoxBladeTool->currentText().contains(QLatin1String(r.Row))) << r.Row;
    }
}

TEST_F(ToolBoxTest, BladeIndexBeyondTheListSelectsNothing)
{
    Box->SetBladeToolIndex(TBladeChoice::CustomBlade);
    EXPECT_EQ(Box->ComboBoxBladeTool->currentIndex(), 2);
    // A number without a row is kept as the blade value while the combo box shows no selection, so
    // the stored number is not silently replaced by a listed blade.
    Box->SetBladeToolIndex(static_cast<TBladeChoice>(3));
    EXPECT_EQ(Box->BladeToolIndex(), static_cast<TBladeChoice>(3));
    EXPECT_EQ(Box->ComboBoxBladeTool->currentIndex(), -1);
    // The row moves from -1 to 1, a real change that makes the combo box signal, and the pen
    // replaces the unlisted 3.
    Box->ComboBoxBladeTool->setCurrentIndex(1); // the user picks the pen
    EXPECT_EQ(Box->BladeToolIndex(), TBladeChoice::Pen);
}

TEST_F(ToolBoxTest, PanelRowsFollowBladeAndUseCuttersSettings)
{
    Box->SetBladeToolIndex(TBladeChoice::StandardBlade);
    // In this state the offset row, the tool list and the force and speed rows are all hidden, and
    // the rows below move up to close the space.
    Box->cNoFS->setChecked(true);
    EXPECT_FALSE(Box->LayoutBladeOS->isVisibleTo(Box->RCutTB()));
    // With the offset row hidden, the next row starts 16 pixels below that row's top instead of
    // below its full height.
    EXPECT_EQ(Box->LayoutNoFS->y(), Box->LayoutBladeOS->y() + 16);
    EXPECT_FALSE(Box->LayoutForceSpeed->isVisibleTo(Box->RCutTB()));
    EXPECT_FALSE(Box->cbTool->isVisibleTo(Box->RCutTB()));
    EXPECT_EQ(Box->LayoutDoCut->y(), Box->LayoutNoFS->y() + Box->LayoutNoFS->height());

    Box->SetBladeToolIndex(TBladeChoice::CustomBlade);
    // Now all rows show, and each starts where the one above it ends: offset, switch row, force
    // and speed, then the cut button. The last check makes sure the panel is tall enough for the
    // whole stack.
    Box->cNoFS->setChecked(false);
    EXPECT_TRUE(Box->LayoutBladeOS->isVisibleTo(Box->RCutTB()));
    EXPECT_EQ(Box->LayoutNoFS->y(), Box->LayoutBladeOS->y() + Box->LayoutBladeOS->height());
    EXPECT_TRUE(Box->cbTool->isVisibleTo(Box->RCutTB()));
    EXPECT_TRUE(Box->LayoutForceSpeed->isVisibleTo(Box->RCutTB()));
    EXPECT_EQ(Box->LayoutForceSpeed->y(), Box->LayoutNoFS->y() + Box->LayoutNoFS->height());
    EXPECT_EQ(Box->LayoutDoCut->y(), Box->LayoutForceSpeed->y() + Box->LayoutForceSpeed->height());
    EXPECT_GE(Box->RCutTB()->height(), Box->LayoutDoCut->y() + Box->LayoutDoCut->height());
}

TEST_F(ToolBoxTest, ForceBarFollowsTheValueAndRoundsItsRightEndWhenNearlyFull)
{
    Box->SwitchForce->setChecked(true);
    // The bar can fill the control's width less 2 pixels. Force 160 fills this track, so 80 gives
    // half of it, in whole pixels.
    const int track = Box->pbForce->width() - 2;
    Box->NumForce->setValue(80);
    EXPECT_EQ(Box->RectForce->width(), track / 2);
    EXPECT_FALSE(Box->RectForce->property("AllCorners").toBool());
    EXPECT_FLOAT_EQ(ControlOpacity(Box->lbForce), 1.0f);
    Box->NumForce->setValue(160);
    EXPECT_EQ(Box->RectForce->width(), track);
    EXPECT_TRUE(Box->RectForce->property("AllCorners").toBool());
    // A force of 0 leaves no bar and dims the label to half opacity, even though the force switch
    // is still on.
    Box->NumForce->setValue(0);
    EXPECT_EQ(Box->RectForce->width(), 0);
    EXPECT_FLOAT_EQ(ControlOpacity(Box->lbForce), 0.5f);
}

TEST_F(ToolBoxTest, DraggingOnTheSpeedBarSetsTheSpeed)
{
    // The speed bar is shown only with the cutter's own settings off and the speed switch on, so
    // both are set before the mouse is used.
    Box->cNoFS->setChecked(false);
    Box->SwitchSpeed->setChecked(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main));
    QWidget* pb = Box->pbSpeed;
    const int x = (pb->width() - 2) / 2;
    QTest::mousePress(pb, Qt::LeftButton, Qt::NoModifier, QPoint(2, 10));
    // Built by hand to say that the left button is held during the move: no button changed, but
    // the left one is in the set of pressed buttons.
    QMouseEvent move(QEvent::MouseMove, QPointF(x, 10), pb->mapToGlobal(QPointF(x, 10)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(pb, &move);
    // Half of the track is half of the speed range (13), to the box's two decimals.
    EXPECT_NEAR(Box->NumSpeed->value(), 6.5, 0.01);
    QTest::mouseRelease(pb, Qt::LeftButton, Qt::NoModifier, QPoint(x, 10));
    // This move still reports the left button as held. The bar therefore has to remember that its
    // drag ended with the release; looking at the button state alone would set the speed again.
    QMouseEvent after(QEvent::MouseMove, QPointF(2, 10), pb->mapToGlobal(QPointF(2, 10)), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(pb, &after);
    EXPECT_NEAR(Box->NumSpeed->value(), 6.5, 0.01); // no drag after the release
    EXPECT_FLOAT_EQ(ControlOpacity(Box->RectSpeed), 0.5f);
}

TEST_F(ToolBoxTest, TalvoThenMerixaClampsTheRememberedRollWidth)
{
    Box->SetCutterID(2);
    EXPECT_EQ(GlobalCurrentCutterID(), 2);
    EXPECT_EQ(Box->csMatW->ValueMax(), 635.0);
    EXPECT_TRUE(Box->PathTalvo->isVisibleTo(Box->RCutTB()));
    EXPECT_FALSE(Box->PathMerixa->isVisibleTo(Box->RCutTB()));
    EXPECT_EQ(Box->LabelConnectionNT->Text(), "KESTO TALVO CUTTER");
    // The user types a roll of 600 mm on the Talvo.
    Box->cUseMat->setChecked(false);
    TypeInto(Box->csMatW, "600");
    ASSERT_FLOAT_EQ(Box->RememberedRollWidth(), 600.0f);
    // The counter and the changed flag are cleared after the typing, so what is checked below
    // comes from the change of cutter alone.
    PageSizePosts = 0;
    GlobalPropertyHub().SetStateHasChanged(false);

    // The remembered 600 mm is wider than this cutter's limit of 342.9 mm and is cut down to it.
    // The mat is off, so the page takes the new width too, and one page-size message is posted.
    Box->SetCutterID(1);
    EXPECT_EQ(GlobalCurrentCutterID(), 1);
    EXPECT_EQ(Box->LabelConnectionNT->Text(), "KESTO MERIXA CUTTER");
    EXPECT_FLOAT_EQ(Box->RememberedRollWidth(), 342.9f);
    EXPECT_FLOAT_EQ(DefaultPaperSize().PageWidthMM, 342.9f);
    EXPECT_NEAR(Box->csMatW->Value(), 342.9, 1e-4); // the edit holds a double of the single
    EXPECT_EQ(PageSizePosts, 1);
    EXPECT_TRUE(GlobalPropertyHub().StateHasChanged());

    Box->SetCutterID(0);
    EXPECT_EQ(GlobalCurrentCutterID(), 0);
    EXPECT_EQ(Box->LabelConnectionNT->Text(), "No Cutter Selected");
    EXPECT_FALSE(Box->PathMerixa->isVisibleTo(Box->RCutTB()));
    EXPECT_EQ(PageSizePosts, 1); // already within the Merixa's width
}

TEST_F(ToolBoxTest, PortTextShowsTheConnectionKind)
{
    // The first porttype in the text decides: USB followed by TCP counts as USB. An unknown type
    // such as SERIAL is treated like an empty port, and the force test is enabled only for kinds 1
    // and 2.
    const struct {
        const char* Port;
        const char* Text;
        int Kind;
    } cases[] = {{"", "Not set", 0},
                 {"<porttype>TCP</porttype><host>10.0.0.7</host>", "WIFI CONNECTION", 1},
                 {"<porttype>USB</porttype><portname>x</portname>", "USB CONNECTION", 2},
                 {"<porttype>USB</porttype><porttype>TCP</porttype>", "USB CONNECTION", 2},
                 {"<porttype>SERIAL</porttype>", "Not set", 0}};
    for (const auto& c : cases) {
        Box->SetPortType(QByteArray(c.Port));
        EXPECT_EQ(Box->lbPort1_NT->Text(), c.Text) << c.Port;
        EXPECT_EQ(Box->lbPort1_NT->property("Tag").toInt(), c.Kind) << c.Port;
        EXPECT_EQ(Box->dForceTest->isEnabled(), c.Kind > 0) << c.Port;
    }
}

TEST_F(ToolBoxTest, ActiveCutterOfTheListIsShown)
{
    // The list has no active cutter yet, so the panel must fall back to its "nothing selected"
    // texts.
    Box->UpdateCurrentCutter();
    EXPECT_EQ(Box->LabelConnectionNT->Text(), "No Cutter Selected");
    EXPECT_EQ(Box->lbPort1_NT->Text(), "Not set");

    TCutterList& list = GlobalCutterList();
    const int32_t i = list.AddNewCutter(true, QStringLiteral("Shop"));
    list.GetCutter(i)->SetPortID("<porttype>TCP</porttype><host>10.0.0.7</host>");
    list.SetActiveCutterIndex(i);
    // The panel reads the list when this is called, so the call comes after the port and the
    // active index are set. The cutter's own name appears only as the tool tip.
    Box->UpdateCurrentCutter();
    EXPECT_EQ(Box->LabelConnectionNT->Text(), "KESTO TALVO CUTTER");
    EXPECT_EQ(Box->LabelConnectionNT->toolTip(), "Shop");
    EXPECT_EQ(Box->lbPort1_NT->Text(), "WIFI CONNECTION");
    EXPECT_EQ(GlobalCurrentCutterID(), 2);
}

TEST_F(ToolBoxTest, SendToCutterIsBusyWhileItsHandlerRunsAndComesBack)
{
    // The button is enabled through the published action, and Rebuild makes the tool box take it
    // up; without these two calls the clicks would have no effect.
    Publish({{"AID_SendToCut", true}});
    Rebuild();
    ASSERT_TRUE(Box->SendToCutterButton->isEnabled());
    QString textDuring;
    bool enabledDuring = true;
    QObject* sender = nullptr;
    int sends = 0, saves = 0;
    // The handler notes the label and the enabled state while it runs, because both are put back
    // later and could not be seen from outside.
    Box->OnSendCutFile = [&](QObject* s) {
        ++sends;
        sender = s;
        textDuring = Box->SendToCutterLabel->Text();
        enabledDuring = Box->SendToCutterButton->isEnabled();
    };
    Box->OnSavePltFile = [&](QObject*) { ++saves; };
    Click(Box->SendToCutterButton);
    EXPECT_EQ(sends, 1);
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(sender, Box.get());
    EXPECT_EQ(textDuring, "SENDING...");
    EXPECT_FALSE(enabledDuring);
    Click(Box->SendToCutterButton); // still busy: ignored
    EXPECT_EQ(sends, 1);
    // The button is given back from the event loop some time after the handler has returned. The
    // wait ends as soon as that happens; 30 seconds is only the upper limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Box->SendToCutterButton->isEnabled(); }, 30000));
    EXPECT_EQ(Box->SendToCutterLabel->Text(), "SEND TO CUTTER");

    // With this box checked the same button raises OnSavePltFile instead, so saves goes up while
    // sends stays at 1. After the busy time the label returns to the text for saving, not to the
    // one for sending.
    Box->cSavePlt->setChecked(true);
    EXPECT_EQ(Box->SendToCutterLabel->Text(), "Save to USB stick");
    Click(Box->SendToCutterButton);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(sends, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Box->SendToCutterButton->isEnabled(); }, 30000));
    EXPECT_EQ(Box->SendToCutterLabel->Text(), "Save to USB stick");
}

TEST_F(ToolBoxTest, SendToCutterComesBackAfterAFailingHandler)
{
    Publish({{"AID_SendToCut", true}});
    Rebuild();
    // The exception must not leave the click, where it would fail the test, and must not leave the
    // button stuck in its busy state.
    Box->OnSendCutFile = [](QObject*) { throw std::runtime_error("device gone"); };
    Click(Box->SendToCutterButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Box->SendToCutterButton->isEnabled(); }, 30000));
    EXPECT_EQ(Box->SendToCutterLabel->Text(), "SEND TO CUTTER");
}

TEST_F(ToolBoxTest, HeaderClicksRaiseTheirEvents)
{
    std::vector<std::pair<std::string, QObject*>> raised;
    // Makes a handler that notes its name and sender. The name is captured by value because n is
    // gone once rec returns; the list is captured by reference and outlives the clicks.
    auto rec = [&](const char* n) { return [&raised, n](QObject* s) { raised.emplace_back(n, s); }; };
    Box->OnConfigurePort = rec("port");
    Box->OnReturnToDesign = rec("back");
    Box->OnSendAreaTest = rec("area");
    Box->OnSendForceTest = rec("force");
    // Cutter 1 is chosen so that its picture, which is clicked below, is the one shown.
    Box->SetCutterID(1);
    Publish({{"AID_SendToCut", true}});
    Rebuild();

    Click(Box->lbPort1_NT);
    Click(Box->PortSettingsIcon);
    Click(Box->PathMerixa); // no cutter selection bound: the connection dialog
    Click(Box->BackToDesignButton);
    Click(Box->AreaTestButton);
    Click(Box->dForceTest);
    const std::vector<std::string> names = {"port", "port", "port", "back", "area", "force"};
    // The sizes are compared first, with a stop on failure, so the loop cannot index past the
    // recorded events.
    ASSERT_EQ(raised.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(raised[i].first, names[i]);
        EXPECT_EQ(raised[i].second, Box.get());
    }

    raised.clear();
    // Once a selection handler is bound, a click on the cutter's picture raises it instead of the
    // port event seen above.
    Box->OnSelectCutter = rec("select");
    Click(Box->LabelConnectionNT);
    Click(Box->PathMerixa);
    ASSERT_EQ(raised.size(), 2u);
    EXPECT_EQ(raised[0].second, nullptr); // the name label passes no sender
    EXPECT_EQ(raised[1].second, Box.get());
}

TEST_F(ToolBoxTest, CutterNameOpensTheModelMenuWithoutASelectionDialog)
{
    Click(Box->LabelConnectionNT);
    // The menu opens from the event loop rather than inside the click, so the test has to wait for
    // it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Box->PopupMenuSelCuter->isVisible(); }, 30000));
    QAction* talvo = Box->PopupMenuSelCuter->actions().at(1);
    EXPECT_EQ(talvo->text(), "KESTO TALVO (24in)");
    talvo->trigger();
    // Triggering the action from code does not close the menu, so it is hidden explicitly.
    Box->PopupMenuSelCuter->hide();
    EXPECT_EQ(GlobalCurrentCutterID(), 2);
    EXPECT_TRUE(talvo->isChecked());
    EXPECT_FALSE(Box->PopupMenuSelCuter->actions().at(0)->isChecked());
}

TEST_F(ToolBoxTest, MirrorBoxesMoveTogetherAndRaiseOneEvent)
{
    int mirrors = 0, weeds = 0;
    Box->OnMirrorChange = [&](QObject*) { ++mirrors; };
    Box->OnWeedBoxChange = [&](QObject*) { ++weeds; };
    // Setting one box also sets the other, whose own change must not count again: each step adds
    // exactly 1 to mirrors, from whichever box it starts.
    Box->cMirror->setChecked(true);
    EXPECT_TRUE(Box->cMirror2->isChecked());
    EXPECT_EQ(mirrors, 1);
    EXPECT_FLOAT_EQ(ControlOpacity(Box->lbHeatTransfer), 1.0f);
    Box->cMirror2->setChecked(false);
    EXPECT_FALSE(Box->cMirror->isChecked());
    EXPECT_EQ(mirrors, 2);
    EXPECT_FLOAT_EQ(ControlOpacity(Box->lbHeatTransfer), 0.5f);
    Box->cWeedbox->setChecked(true);
    EXPECT_EQ(weeds, 1);
}

TEST_F(ToolBoxTest, ToolListGetsTheCutFoldAndPerforationPictures)
{
    Box->UpdateComboIcons();
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(Box->cbTool->itemIcon(i).isNull()) << i;
}

TEST_F(ToolBoxTest, NarrowerCutterLeavesTheMatInUseAsItIs)
{
    Box->SetCutterID(2);
    Click(Box->MaterialRollLabel);
    TypeInto(Box->csMatW, "600");
    Box->cbMatSizes_NT->setCurrentIndex(0);
    Click(Box->CuttingMatLabel); // back on the 12 x 12 in mat
    ASSERT_TRUE(DefaultPaperSize().IsMat);
    PageSizePosts = 0;
    // Two widths are kept apart here. The remembered roll of 600 mm is clamped to 342.9, while the
    // page keeps the mat's 304.8 because the mat is in use. One page-size message is posted all
    // the same.
    Box->SetCutterID(1);
    EXPECT_FLOAT_EQ(Box->RememberedRollWidth(), 342.9f);
    EXPECT_FLOAT_EQ(DefaultPaperSize().PageWidthMM, 304.8f);
    EXPECT_EQ(PageSizePosts, 1);
    Click(Box->MaterialRollLabel); // the roll comes back at its clamped width
    EXPECT_FLOAT_EQ(DefaultPaperSize().PageWidthMM, 342.9f);
}

// Every blade with every switch combination: the blade decides offset and overcut alone; forces
// and speeds go out per switch, all six 0 under "Use Cutter's Settings". The shown tool's typed
// values are taken in first.
TEST_F(ToolBoxTest, CutterSettingsForEveryBladeAndSwitchCombination)
{
    Box->NumBC->setValue(1.375);
    const struct {
        int32_t Blade;
        float BladeOS, OverCut; // mm, exact single values
    } blades[] = {{0, 0.225f, 2}, {1, 0, 0}, {2, 1.375f, 2}, {3, 0.225f, 2}, {-1, 0.225f, 2}};
    // Blades 3 and -1 lie outside the list on either side and must both act like the standard
    // blade.
    for (const auto& b : blades)
        for (int mask = 0; mask < 8; ++mask) {
            // Bit 0 is the force switch, bit 1 the speed switch and bit 2 the cutter's own
            // settings. Mask 1 sends the forces 10, 20 and 31 with speeds of 0; mask 5 has force
            // on as well, but bit 2 makes all six 0.
            const bool useForce = mask & 1, useSpeed = mask & 2, noFS = mask & 4;
            Box->SetToolForceSpeeds({10, 2, 20, 4, 30, 6, useForce, useSpeed});
            Box->cbTool->setCurrentIndex(2);
            // Typed after row 2 is selected, so 31 and 7 replace the 30 and 6 of that tool;
            // CutSettings must pick them up without a change of tool.
            Box->NumForce->setValue(31);
            Box->NumSpeed->setValue(7);
            Box->cNoFS->setChecked(noFS);
            Box->SetBladeToolIndex(static_cast<TBladeChoice>(b.Blade));
            const TCutSettings s = Box->CutSettings();
            const std::string what = "blade " + std::to_string(b.Blade) + " mask " + std::to_string(mask);
            EXPECT_EQ(s.BladeOffsetMM, b.BladeOS) << what;
            EXPECT_EQ(s.OverCutMM, b.OverCut) << what;
            const bool f = useForce && !noFS, sp = useSpeed && !noFS;
            EXPECT_EQ(std::vector<int32_t>({s.Force, s.Force1, s.Force2}),
                      f ? std::vector<int32_t>({10, 20, 31}) : std::vector<int32_t>(3, 0))
                << what;
            EXPECT_EQ(std::vector<int32_t>({s.Speed, s.Speed1, s.Speed2}),
                      sp ? std::vector<int32_t>({2, 4, 7}) : std::vector<int32_t>(3, 0))
                << what;
        }
}
