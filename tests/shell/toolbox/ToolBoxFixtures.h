/*
 * Gives each toolbox test its own hub, printers, dialogs and window, and lets the test see what
 * the tool box does with them. A test derived from the fixture publishes values and actions, posts
 * a rebuild, then clicks or types into the panels. Results are read back from the recording owner,
 * the printer fake's counters and the count of page-size posts. The fakes are installed before the
 * tool box is constructed and outlive it in teardown, so it can reach them at both ends of its
 * life.
 */
#pragma once
// The tool box with its two panels docked into an offscreen stand-in for the main window's drawing
// area, a fresh hub with a recording property owner, scripted dialogs, a fake printer service, a
// fresh cutter list and a recorder of "MSG_PageSizeChanged".
#include "../../foundation/LocaleFixture.h"
#include "controls/panels/PanelShapes.h"
#include "controls/kit/ValueEdit.h"
#include "cutting/KestoCuttersClass.h"
#include "document/ShapeDocEditor.h"
#include "foundation/hub/Datalists.h"
#include "foundation/units/GlobalUnits.h"
#include "foundation/hub/MessageBus.h"
#include "foundation/hub/PropertyHub.h"
#include "foundation/text/TransWordList.h"
#include "foundation/ui/ModalWrappers.h"
#include "render/canvas/PrinterMetrics.h"
#include "shell/toolbox/ToolBox.h"
#include "shell/toolbox/ToolBox_Controls.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>
#include <map>

namespace toolboxtest {

// Takes every hub property set and remembers it by id.
class RecordingOwner : public IPropQuery {
public:
    // The owner only records; asking it for a value yields null, even for an id that was set
    // before.
    std::unique_ptr<TData> GetPropData(int32_t) override { return nullptr; }
    bool SetPropData(const TData* D) override
    {
        // The id is appended on each call, so repeats and order stay visible here, while the map
        // below keeps only the latest value. Setting one id twice leaves two entries in Sets and
        // one in Values.
        Sets.push_back(D->ID());
        // A copy is stored because D is only borrowed for the call.
        Values[D->ID()] = D->Copy();
        return true;
    }
    bool Bool(const char* Name) const
    {
        bool v = false;
        // A missing id is reported as a non-fatal failure and the test runs on, so the second
        // check is still needed to avoid dereferencing the end iterator. The caller then gets the
        // default, here false.
        auto it = Values.find(PropID(Name));
        EXPECT_TRUE(it != Values.end()) << Name << " was not set";
        if (it != Values.end())
            it->second->Get(v);
        return v;
    }
    float Float(const char* Name) const
    {
        float v = 0;
        auto it = Values.find(PropID(Name));
        EXPECT_TRUE(it != Values.end()) << Name << " was not set";
        if (it != Values.end())
            it->second->Get(v);
        return v;
    }
    int32_t Int(const char* Name) const
    {
        // Starts at -1 rather than 0, so a property that was never set doesn't look like a
        // recorded zero.
        int32_t v = -1;
        auto it = Values.find(PropID(Name));
        EXPECT_TRUE(it != Values.end()) << Name << " was not set";
        if (it != Values.end())
            it->second->Get(v);
        return v;
    }
    // Asks without failing the test, which suits checks that a property was left alone.
    bool WasSet(const char* Name) const { return Values.count(PropID(Name)) > 0; }
    std::vector<int32_t> Sets;
    std::map<int32_t, std::unique_ptr<TData>> Values;
};

class FakePrinter : public IPrinterDevice {
public:
    FakePrinter(QString name, int w, int h) : Name(std::move(name)), W(w), H(h) {}
    bool IsDevicePrinter() const override { return true; }
    int32_t DeviceCaps(TDeviceCap cap) const override
    {
        switch (cap) {
        case TDeviceCap::LogPixelsX:
        case TDeviceCap::LogPixelsY: return 254; // 10 pixels per millimetre
        // The printable area is the sheet less 50 pixels on each side, matching the offsets below.
        // A sheet 2159 wide gives 2059 printable pixels starting at 50, which is a 5 mm margin.
        case TDeviceCap::HorzRes: return W - 100;
        case TDeviceCap::VertRes: return H - 100;
        case TDeviceCap::PhysicalWidth: return W;
        case TDeviceCap::PhysicalHeight: return H;
        case TDeviceCap::PhysicalOffsetX:
        case TDeviceCap::PhysicalOffsetY: return 50;
        }
        return 0;
    }
    QString DeviceName() const override { return Name; }
    int32_t PageWidth() const override { return W; }
    int32_t PageHeight() const override { return H; }
    QString Name;
    // Sheet size in device pixels; at 10 pixels per millimetre these are also tenths of a
    // millimetre.
    int W, H;
};

// Printers by name with their paper in tenths of a millimetre; the setup dialog answers from a queue.
class FakePrinterService : public IPrinterService {
public:
    QStringList Printers() const override
    {
        ++Queries;
        QStringList n;
        for (const auto& p : List)
            n << p->Name;
        return n;
    }
    IPrinterDevice* ActivePrinter() override
    {
        ++Queries;
        // An index of -1 or one past the list means there is no active printer, and the answer is
        // null. The pointer stays owned by List.
        return Active >= 0 && Active < int(List.size()) ? List[Active].get() : nullptr;
    }
    bool ExecPageSetupDialog(TPointF&) override
    {
        // The point passed in is left as it was; only the call count and the prepared answer
        // matter.
        ++PageSetups;
        return PageSetupAnswer;
    }
    bool SetActivePrinter(int32_t Index) override
    {
        // The index is recorded and accepted without a range check. One outside List makes
        // ActivePrinter return null afterwards.
        ActiveSets.push_back(Index);
        Active = Index;
        return true;
    }
    bool ExecPrinterSetupDialog() override
    {
        ++PrinterSetups;
        // The throw comes after the call is counted but before the choice is applied, so a failing
        // dialog leaves Active unchanged.
        if (SetupThrows)
            throw std::runtime_error("setup failed");
        // The choice takes effect whatever SetupAnswer says, and it bypasses ActiveSets, which
        // therefore holds only explicit SetActivePrinter calls.
        if (SetupChooses >= 0)
            Active = SetupChooses;
        return SetupAnswer;
    }
    std::vector<std::unique_ptr<FakePrinter>> List;
    int Active = -1;
    std::vector<int> ActiveSets;
    int PageSetups = 0, PrinterSetups = 0;
    bool PageSetupAnswer = true, SetupAnswer = true, SetupThrows = false;
    int SetupChooses = -1;
    // Every question for the printers or the active one (enumerating is what costs).
    mutable int Queries = 0;
};

inline QString ButtonCaption(TShapeBox* Button)
{
    TTextLabel* l = toolbox::ButtonLabel(Button);
    // A button without a label gives an empty string, so a comparison fails instead of crashing.
    return l ? l->Text() : QString();
}

class ToolBoxTest : public FixedLocaleTest {
protected:
    void SetUp() override
    {
        FixedLocaleTest::SetUp();
        ResetGlobalPropertyHub();
        ResetPaperSizes();
        ResetGlobalWorkSpace();
        // As the editing frame sets it up: job units are millimetres.
        GlobalWorkSpace().SetMaxJobUnit(1000000);
        GlobalWorkSpace().SetWorksheetSizeMM(1000000);
        GlobalWorkSpace().SetWorksheetScale(1);
        GlobalWorkSpace().SetUnitType(utMM);
        ResetGlobalCutterList();
        FreeGlobalDocEditor();
        EnsureGlobalDocEditor();
        GlobalCurrentCutterID() = 0;
        ToolboxValueEntryActive() = false;
        auto dlg = std::make_unique<TScriptedDialogService>();
        // The raw pointer is taken before ownership moves away, so tests can script the dialogs.
        // It must not be used once TearDown has replaced the service.
        Dialogs = dlg.get();
        SetDialogService(std::move(dlg));
        auto prn = std::make_unique<FakePrinterService>();
        Printers = prn.get();
        // The list is filled before the service is installed, so the tool box meets the configured
        // printers from its construction on.
        ConfigurePrinters(*Printers);
        SetPrinterService(std::move(prn));
        Owner = std::make_shared<RecordingOwner>();
        GlobalPropertyHub().RegisterOrical(0, Owner);
        TMessageBus::Global().Subscribe(this, MSG_PageSizeChanged, [this](const QString&) { ++PageSizePosts; });
        Box = std::make_unique<TToolBox>();
        // The main window's drawing area: the edit tools at the right, the cut tools beside them.
        Main.resize(1000, 800);
        LayoutGL = new QWidget(&Main);
        LayoutGL->setGeometry(0, 40, 1000, 760);
        Box->LayoutEditTools()->setParent(LayoutGL);
        // With the 1000 pixel wide area this puts the left edge at 730; the cut tools below land
        // at 667, so the two panels overlap horizontally.
        Box->LayoutEditTools()->move(1000 - 250 - 20, 0);
        // Qt hides a widget when its parent changes, so each panel has to be shown again after
        // setParent.
        Box->LayoutEditTools()->show();
        Box->LayoutCutTools()->setParent(LayoutGL);
        Box->LayoutCutTools()->move(1000 - 318 - 15, 10);
        Box->LayoutCutTools()->show();
        Main.show();
        // Posts made while building the box and showing the window are dropped, so a test counts
        // only its own. The hub's changed flag is cleared for the same reason.
        PageSizePosts = 0;
        GlobalPropertyHub().SetStateHasChanged(false);
    }
    void TearDown() override
    {
        // The box goes first, while the bus, hub, services and parent window it was built against
        // still exist.
        Box.reset();
        // The subscription's lambda captures this fixture, so it must be removed before the
        // fixture is destroyed.
        TMessageBus::Global().Unsubscribe(this);
        GlobalPropertyHub().UnRegisterOrical(0);
        SetPrinterService(nullptr);
        SetDialogService(nullptr);
        FreeGlobalDocEditor();
        ResetGlobalCutterList();
        ResetPaperSizes();
        ResetGlobalPropertyHub();
        FixedLocaleTest::TearDown();
    }
    // Two printers: Letter paper (active) and A4.
    virtual void ConfigurePrinters(FakePrinterService& s)
    {
        // Sizes are in tenths of a millimetre: 2159 by 2794 is 215.9 by 279.4 mm. A derived
        // fixture can override this method to start with other printers, or none.
        s.List.push_back(std::make_unique<FakePrinter>("Office", 2159, 2794));
        s.List.push_back(std::make_unique<FakePrinter>("Photo", 2100, 2970));
        s.Active = 0;
    }
    // Publishes the named values (Booleans, integers and floats by their QVariant type) and actions
    // ("AID_...").
    void Publish(const std::vector<std::pair<const char*, QVariant>>& Values)
    {
        auto props = std::make_unique<TPublishedDatalist>();
        auto actions = std::make_unique<TActionDatalist>();
        for (const auto& [name, v] : Values) {
            const QString n = QString::fromLatin1(name);
            // The name prefix is tested before the type, so the value paired with an action is
            // ignored.
            if (n.startsWith("AID_"))
                actions->PublishAction(PropID(name), TActionProc());
            else if (v.typeId() == QMetaType::Bool)
                props->PublishData(PropID(name), v.toBool());
            else if (v.typeId() == QMetaType::Int)
                props->PublishData(PropID(name), int32_t(v.toInt()));
            else
                props->PublishData(PropID(name), v.toFloat());
        }
        // Both lists are handed over on each call, even when one of them is empty.
        GlobalPropertyHub().PropPub().Update(std::move(props), nullptr);
        GlobalPropertyHub().ActionPub().Update(std::move(actions), nullptr);
    }
    void Rebuild() { TMessageBus::Global().Post(MSG_REBUILDGUI); }
    // A check box is clicked on its indicator, anything else in its middle.
    static void Click(QWidget* W, QPoint At = QPoint())
    {
        // QPoint(0, 0) counts as null, so that exact corner can't be requested; it gives the
        // default spot instead. A check box 20 pixels high is clicked at (6, 10).
        if (At.isNull())
            At = qobject_cast<QCheckBox*>(W) ? QPoint(6, W->height() / 2) : W->rect().center();
        QTest::mouseClick(W, Qt::LeftButton, Qt::NoModifier, At);
    }
    // Types into a unit-aware edit and presses Enter, as a user does.
    static void TypeInto(TValueEdit* E, const QString& Text)
    {
        E->setFocus();
        // The old text is removed first so that the keys replace it instead of adding to it.
        E->clear();
        QTest::keyClicks(E, Text);
        QTest::keyClick(E, Qt::Key_Return);
    }

    TScriptedDialogService* Dialogs = nullptr;
    FakePrinterService* Printers = nullptr;
    std::shared_ptr<RecordingOwner> Owner;
    int PageSizePosts = 0;
    // Declared before Box so that, if TearDown hasn't released the box, reverse destruction still
    // removes it before the window. LayoutGL is a child of Main and is deleted with it.
    QWidget Main;
    QWidget* LayoutGL = nullptr;
    std::unique_ptr<TToolBox> Box;
};

} // namespace toolboxtest
