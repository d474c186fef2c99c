#pragma once
// The tool box: a form that is never shown. The main window docks its two panels into its drawing
// area: LayoutEditTools (page settings, properties, mouse hints) while the user designs and
// LayoutCutTools (cut settings, or the printing panel in print mode) in cut mode. It mirrors the hub
// on "MSG_REBUILDGUI", writes the page media records and hub properties, and keeps the per-tool
// forces and speeds for the job builders. Lengths are millimetres; positions are pixels of each
// control's parent.
#include "cutting/CutSettings.h"
#include "foundation/hub/Data.h"
#include <QComboBox>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QDoubleSpinBox;
class QMenu;
class QMouseEvent;
class QPainter;
class QScrollBar;
class TActionDatalist;
class TColorWheelDrawerSR;
class TFrameLayers;
class TNativePaintboxWrapper;
class TPaintBoxWidget;
class TShapeBox;
class TTextLabel;
class TValueEdit;

// The program-wide current cutter id (0 none, 1 the Merixa model, 2 the Talvo model), shared by the
// main window and the tool box.
int32_t& GlobalCurrentCutterID();
// Set while one of the tool box's value entries has the focus (or its paper list is open): the
// main window then leaves the keyboard focus where it is when the pointer enters the drawing area.
bool& ToolboxValueEntryActive();

// A list that reports its pop-up opening and closing.
class TToolBoxCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> OnPopup, OnClosePopup;
    void showPopup() override;
    void hidePopup() override;
};

class TToolBox : public QWidget {
public:
    using TNotifyEvent = std::function<void(QObject* Sender)>;

    explicit TToolBox(QWidget* parent = nullptr);
    ~TToolBox() override;

    // The two panels the main window docks.
    QWidget* LayoutEditTools() const { return FLayoutEditTools; }
    QWidget* LayoutCutTools() const { return FLayoutCutTools; }
    // The properties panel's hosts (the colour, tool and layer controls go into rProperties).
    QWidget* rProperties() const { return FrProperties; }
    QWidget* rSmallProperties() const { return FrSmallProperties; }
    QWidget* rPageSize() const { return FrPageSize; }
    QWidget* RSmallPageSize() const { return FRSmallPageSize; }
    QWidget* RCutTB() const { return FRCutTB; }
    QWidget* RPrintTB() const { return FRPrintTB; }
    QWidget* MouseHintBox() const { return FLayoutHint; }

    // Events (bound by the main window when it docks the panels).
    TNotifyEvent OnSendToCutter, OnReturnToDesign, OnSendCutFile, OnSavePltFile, OnSendAreaTest, OnSendForceTest,
        OnSelectCutter, OnConfigurePort, OnMirrorChange, OnWeedBoxChange;
    // Raised by the colour panel.
    TNotifyEvent OnColorChange, OnColorPreview;

    // --- Cut settings ---
    // The settings a job goes out with: the chosen blade's offset and overcut, and the forces and
    // speeds whose switch is on (the shown tool's as typed), all 0 under "Use Cutter's Settings".
    TCutSettings CutSettings() const;
    // The offset typed for the custom blade (mm), kept whichever blade is chosen.
    double CustomBladeOffset() const;
    void SetCustomBladeOffset(double MM);
    // "Use Cutter's Settings": no force or speed goes out and the tool list is not offered.
    bool UseCuttersSettings() const;
    void SetUseCuttersSettings(bool Value);
    // The row of the tool list (0 cutting tool, 1 fold, 2 perf) while the list is offered, else -1.
    int32_t ChosenTool() const;
    // The job options of the cut panel: the job cut mirrored, the weed box drawn around the colour.
    bool MirrorJob() const;
    bool AutoWeedBox() const;
    // The force and speed of each tool and the two switches, as the settings file keeps them (the
    // shown tool's panel values taken first); setting them shows the cutting tool's.
    TToolForceSpeeds ToolForceSpeeds();
    void SetToolForceSpeeds(const TToolForceSpeeds& Values);
    TBladeChoice BladeToolIndex() const { return FBladeIndex; }
    void SetBladeToolIndex(TBladeChoice Value);
    void SetCutterID(int32_t aCutterID);
    void SetPortType(const QByteArray& sPort);
    void UpdateCurrentCutter();
    void UpdateComboIcons();
    void CommitTool(int32_t T);
    void ShowTool(int32_t T);
    void UpdateCutPanelLayout();
    int32_t CurrToolIndex() const { return FCurrToolIndex; }

    // --- Page and print settings ---
    static bool MatSizeOf(int32_t Index, float& Width, float& Height);
    void SelectMatEntryForSize();
    void FillPrinterList();
    void ShowPrinterPlaceholders(bool NoPrinter);
    void UpdatePrinterSizeLabel();
    // Fills the printer lists and the printer's paper label once: when a panel first shows, when a
    // printer command runs, or when the owner asks. Asking the platform for its printers can take a
    // good part of a second, so constructing the tool box never does.
    void SetupPrinters();
    bool PrintersSetUp() const { return FPrintersSetUp; }
    void UpdatePaperSizeList();
    static QString SizeText(float Width, float Height);
    void dPrintSettingsClick(QObject* Sender);
    void dSetJobSizeFromPrnClick(QObject* Sender);
    float RememberedRollWidth() const { return FOldMediaW; }
    float OldMediaH() const { return FOldMediaH; }

    // --- The form ---
    bool PrintMode() const { return FPrintMode; }
    void SetPrintMode(bool Value);
    void Publish_Actions(TActionDatalist* Datalist, bool Replace);
    void DoMGS_RebuildGUI(const QString& Value);
    void DoMSG_MOUSEINFOHINT(const QString& Value);
    void DoMSG_PrintModeChanged(const QString& Value);
    // Shows the texts the tool box set from translation keys in the current language (the docked
    // panels included).
    void Retranslate();
    // Puts the page and properties panels in use into LayoutEditTools and places the hint box.
    void StackEditTools();
    // The edit-tools panel's height on the window (0: as tall as its content). Content taller than
    // that scrolls by the wheel over the panel or by the bar at its right edge.
    void SetEditToolsViewHeight(int Height);
    int EditToolsContentHeight() const { return FEditContentH; }
    int EditToolsScroll() const { return FEditScroll; }
    void SetEditToolsScroll(int Y);
    QScrollBar* EditToolsScrollBar() const { return FEditScrollBar; }
    // The same for LayoutCutTools in cut mode: its view's height (0: as built) and its scrolling.
    void SetCutToolsViewHeight(int Height);
    int CutToolsScroll() const { return FCutScroll; }
    void SetCutToolsScroll(int Y);
    QScrollBar* CutToolsScrollBar() const { return FCutScrollBar; }
    void SetPageCollapsed(bool Collapsed);
    void SetPropertiesCollapsed(bool Collapsed);
    int32_t UpdateCount() const { return FUpdateCount; }

    // The time the send and print buttons stay busy after their handler returned, at least.
    static constexpr int KSendBusyMs = 300;
    static constexpr int KPrintBusyMs = 1000;

private:
    // Construction of the areas.
    void BuildEditTools();
    void BuildPagePanel();
    void BuildPropertiesPanel();
    void BuildMouseHint();
    void BuildCutTools();
    void BuildCutPanel();
    void BuildForceSpeedRow(QWidget* Row);
    void BuildPrintPanel();
    void FormCreate();
    void WatchValueEntry(QWidget* W);
    void FillMatNames();

    // Cut settings.
    void NumForceChange();
    void NumSpeedChange();
    void UpdateBar(TShapeBox* Bar, QWidget* PB, TTextLabel* Label, double Value, double Max);
    void SwitchChange(QCheckBox* Switch, QWidget* Slider, TTextLabel* Label);
    void SliderMouse(QDoubleSpinBox* Box, TShapeBox* Bar, QWidget* PB, double Max, QEvent* E);
    void cbToolChange();
    void cMirrorChange();
    void cMirror2Change();
    void cSavePltChange();
    void SendToCutterClick();
    void LabelConnectionClick();
    void ModelPictureClick();
    void Raise(const TNotifyEvent& Event, QObject* Sender);

    // Page and print settings.
    void MatListChange(QComboBox* Source);
    void cUseMatChange();
    void UpdateMatVisibility();
    void csMatWChange();
    void csMatHChange();
    void cIsPrintAndCutChange();
    void cbPaperSizeChange();
    void cbPrinterChange(int Index);
    void cPageMarksChange();
    void ShowMatSwitch(bool UseMat);
    void SendToPrinterClick();
    void PageMediaChanged();
    void SetHubBool(const char* Name, bool Value);
    void SetHubFloat(const char* Name, float Value);
    void BringMainFormToFront();

    void ShowHintsChange();

    int32_t FUpdateCount = 0;
    bool FPrintersSetUp = false;
    bool FPrintMode = false;
    int32_t FCurrToolIndex = 0;
    TBladeChoice FBladeIndex = TBladeChoice::StandardBlade;
    TToolForceSpeeds FForceSpeeds;
    float FOldMediaW = 304.8f; // the remembered roll width
    float FOldMediaH = 304.8f;
    bool FSliderDrag = false;
    bool FSending = false;
    bool FPrinting = false;
    // The panels the main window may hold in its own layout.
    std::vector<QPointer<QWidget>> FDockable;
    // Edit-tools scrolling: the height given (0 none), the content's height and how far it is scrolled.
    int FEditViewH = 0, FEditContentH = 0, FEditScroll = 0;
    QScrollBar* FEditScrollBar = nullptr;
    int FCutViewH = 0, FCutScroll = 0;
    QScrollBar* FCutScrollBar = nullptr;
    // Places the back button and the cut or print panel in LayoutCutTools's view, scrolled.
    void StackCutTools();

public:
    // Controls (each also reachable by its name with findChild).
    QWidget* FLayoutEditTools = nullptr;
    QWidget* FLayoutCutTools = nullptr;
    // Edit tools.
    TShapeBox* rSendDesign = nullptr;
    TShapeBox* SendDesignButton = nullptr;
    QWidget* FrPageSize = nullptr;
    QWidget* FRSmallPageSize = nullptr;
    QWidget* FrProperties = nullptr;
    QWidget* FrSmallProperties = nullptr;
    TTextLabel* PageExpandTitle = nullptr;         // collapsed page header: expands
    TTextLabel* PageCollapseTitle = nullptr;       // page panel title: collapses
    TTextLabel* PropertiesExpandTitle = nullptr;   // collapsed properties header: expands
    TTextLabel* PropertiesCollapseTitle = nullptr; // properties panel title: collapses
    TTextLabel* CuttingMatLabel = nullptr;         // "CUTTING MAT" in the page panel
    TTextLabel* MaterialRollLabel = nullptr;       // "MATERIAL ROLL" in the page panel
    QComboBox* cbMatSizes_NT = nullptr;
    TShapeBox* MatPreview = nullptr;
    TShapeBox* MatMarker = nullptr;
    TShapeBox* RollMarker = nullptr;
    TTextLabel* lbMediaLength = nullptr;
    TTextLabel* lbMediaWidth = nullptr;
    TValueEdit* csMatW = nullptr;
    TValueEdit* csMatH = nullptr;
    QCheckBox* cPageMarks = nullptr;
    TTextLabel* lbMarkSpacing = nullptr;
    TValueEdit* csMarkMargin = nullptr;
    QCheckBox* cNoPageGrid = nullptr;
    QCheckBox* cUseDarkMat = nullptr;
    QCheckBox* cIsPrintAndCut = nullptr;
    QCheckBox* cShowHints = nullptr;
    TTextLabel* lbPrnSize = nullptr;
    TShapeBox* MarksPicture = nullptr;
    QWidget* LayoutPrintCut = nullptr;
    TToolBoxCombo* cbPaperSize = nullptr;
    TShapeBox* dSetJobSizeFromPrn = nullptr;
    QCheckBox* cUseMat = nullptr; // kept out of sight
    // Mouse hints.
    QWidget* FLayoutHint = nullptr;
    TShapeBox* rHint = nullptr;
    TTextLabel* lbHintTitle = nullptr;
    TTextLabel* lbHintBody = nullptr;
    // Cut tools.
    TShapeBox* BackToDesignButton = nullptr; // BACK TO DESIGN
    TTextLabel* BackToDesignLabel = nullptr;
    QWidget* FRCutTB = nullptr;
    QWidget* FRPrintTB = nullptr;
    TTextLabel* LabelConnectionNT = nullptr;
    TTextLabel* lbPort1_NT = nullptr;
    TShapeBox* PathMerixa = nullptr;
    TShapeBox* PathTalvo = nullptr;
    TShapeBox* PortSettingsIcon = nullptr;
    QMenu* PopupMenuSelCuter = nullptr;
    TShapeBox* RectMatSwitch = nullptr;
    TShapeBox* RectMatSwitchMarker = nullptr;
    TTextLabel* lbMat = nullptr;
    TTextLabel* lbRoll = nullptr;
    QWidget* LayoutMatsize = nullptr;
    QComboBox* ComboBoxMatSizeCut_NT = nullptr;
    QComboBox* ComboBoxBladeTool = nullptr;
    QWidget* LayoutBladeOS = nullptr;
    QDoubleSpinBox* NumBC = nullptr;
    TShapeBox* dCalBlade = nullptr;
    QWidget* LayoutNoFS = nullptr;
    QCheckBox* cNoFS = nullptr;
    QComboBox* cbTool = nullptr;
    QWidget* LayoutForceSpeed = nullptr;
    TTextLabel* lbForce = nullptr;
    TTextLabel* lbSpeed = nullptr;
    QDoubleSpinBox* NumForce = nullptr;
    QDoubleSpinBox* NumSpeed = nullptr;
    QCheckBox* SwitchForce = nullptr;
    QCheckBox* SwitchSpeed = nullptr;
    QWidget* SliderForce = nullptr;
    QWidget* SliderSpeed = nullptr;
    TShapeBox* RectForce = nullptr;
    TShapeBox* RectSpeed = nullptr;
    QWidget* pbForce = nullptr;
    QWidget* pbSpeed = nullptr;
    QWidget* LayoutDoCut = nullptr;
    QCheckBox* cMirror = nullptr;
    TTextLabel* lbHeatTransfer = nullptr;
    QCheckBox* cWeedbox = nullptr;
    QCheckBox* cSavePlt = nullptr;
    TShapeBox* AreaTestButton = nullptr; // "Area Test"
    TShapeBox* dForceTest = nullptr; // "Force Test"
    TShapeBox* SendToCutterButton = nullptr; // SEND TO CUTTER
    TTextLabel* SendToCutterLabel = nullptr;
    // Printing panel.
    TShapeBox* RectPSMatSwitch = nullptr;
    TShapeBox* RectPSMatSwitchMarker = nullptr;
    TTextLabel* lbPSMat = nullptr;
    TTextLabel* lbPSRoll = nullptr;
    QComboBox* ComboBoxMat2_NT = nullptr;
    QComboBox* cbPrinter = nullptr;
    QComboBox* cbPrinters1 = nullptr;
    TTextLabel* lbPrinterSize = nullptr;
    TShapeBox* dPrintSettings = nullptr;
    TShapeBox* RecenterButton = nullptr; // "Recenter"
    TTextLabel* lbJobSzForPrn = nullptr;
    QCheckBox* cMirror2 = nullptr;
    TShapeBox* SendToPrinterButton = nullptr; // SEND TO PRINTER
    TTextLabel* SendToPrinterLabel = nullptr;

    // --- Properties panel: colour, tool, dash, layer and size controls (ToolBox_Props.cpp) ---
public:
    // Shows a colour chosen elsewhere (the selection's): wheel, swatch and text; raises no event.
    void SetCurrentColor(uint32_t aCol);
    // The wheel's colour (opaque ARGB).
    uint32_t CurrentColor() const;
    // "#RRGGBB" in upper case, alpha dropped.
    static QString ColorHexText(uint32_t Col);
    // The value of "SELCOLORCHANGEDNOTIFYMSG": "$" and one to eight hexadecimal digits (ARGB).
    static bool ColorFromSelColorMsg(const QString& Value, uint32_t& Col);
    // True while the properties panel shows the layers view.
    bool ShowsLayers() const;
    // Swatch or hex text clicked: the colour dialog over the job's colours.
    void ColorDialogClick();
    // The properties panel's rows of the hub rebuild, then the layers panel.
    void RebuildProperties();
    uint32_t OldColor() const { return FOldCol; }
    uint32_t ColorBuffer() const { return FColBuffCol; }
    bool PaintedColorWheel() const { return FPaintedColorWheel; }
    TColorWheelDrawerSR* ColWheel() const { return FColWheel.get(); }
    TFrameLayers* LayerFrame() const { return FLayerFrame; }

    QCheckBox* cLayers = nullptr; // kept out of sight: checked while the layers view is shown
    TTextLabel* lbColorPicker = nullptr;
    TTextLabel* lbLayers = nullptr;
    TShapeBox* RectTabMarker = nullptr;
    TTextLabel* lbMore = nullptr;
    QMenu* PopupMenuMore = nullptr;
    QWidget* LayoutColPick = nullptr;
    TPaintBoxWidget* PaintBoxColSel = nullptr;
    TShapeBox* rFillCol = nullptr; // the swatch
    TTextLabel* lbCol = nullptr;
    TShapeBox* ColorMenuIcon = nullptr; // colour menu icon
    QMenu* ColorMenu = nullptr;
    QAction* MenuItemCopyColor = nullptr;
    QAction* MenuItemApplyColor = nullptr;
    QAction* MenuItemSelSameColor = nullptr;
    TShapeBox* SnapColorIcon = nullptr; // snap icon
    QCheckBox* cSnapCol = nullptr;  // kept out of sight
    TShapeBox* dEyeDropper = nullptr;
    TShapeBox* dSelectByColor = nullptr;
    TShapeBox* pbFill = nullptr;
    TShapeBox* pbStroke = nullptr;
    TShapeBox* eFillCol = nullptr;
    TShapeBox* eStrokeCol = nullptr;
    TTextLabel* lbFill = nullptr;
    TTextLabel* lbStroke = nullptr;
    QWidget* LayoutToolSel = nullptr;
    TShapeBox* ToolIndicatorBox = nullptr; // tool indicator
    TShapeBox* ToolIndicator = nullptr;
    TTextLabel* lbToolText = nullptr;
    QMenu* PopupMenuTool = nullptr;
    TShapeBox* LayoutDash = nullptr;
    TShapeBox* DashGlyph = nullptr;
    TTextLabel* lbDashText = nullptr;
    QMenu* PopupMenuDash = nullptr;
    QWidget* LayoutLayers = nullptr;
    TShapeBox* rLayer = nullptr;
    TShapeBox* dAddLayer = nullptr;
    TShapeBox* dDelLayer = nullptr;
    QWidget* LayoutSize = nullptr;
    TTextLabel* lbSize1 = nullptr;
    TTextLabel* lbSize2 = nullptr;
    TValueEdit* csEditWidth = nullptr;
    TValueEdit* csEditHeight = nullptr;
    TValueEdit* csEditLeft = nullptr;
    TValueEdit* csEditTop = nullptr;
    QCheckBox* cPosition = nullptr;
    QCheckBox* cPropResize = nullptr; // kept out of sight: its face is the lock icon
    TShapeBox* PropLock = nullptr;
    QCheckBox* cIsLayer = nullptr; // kept out of sight

private:
    void BuildPropertyControls();
    void BuildColorView();
    void BuildLayersView();
    void BuildToolAndDash();
    void BuildSizeRow();
    void BuildMoreMenu();
    void cLayersChange();
    void PaintBoxColSelPaint(QPainter& P);
    void PaintBoxColSelMouseDown(QMouseEvent* E);
    void PaintBoxColSelMouseMove(QMouseEvent* E);
    void PaintBoxColSelMouseUp(QMouseEvent* E);
    bool SnapColors(Qt::KeyboardModifiers Modifiers) const;
    void ShowWheelColor();
    void ShowToolIndicator(bool Published, int32_t Tool);
    void ShowDashIndicator(bool Published, int32_t Dash);
    void ShowSizeEdits();
    void ShowPropLock();
    void SelectCurrentLayer();
    void SetHubInt(const char* Name, int32_t Value);
    void PopupBelow(QMenu* Menu, QWidget* Anchor);

    std::unique_ptr<TColorWheelDrawerSR> FColWheel;
    std::unique_ptr<TNativePaintboxWrapper> FColPB;
    uint32_t FOldCol = 0;
    uint32_t FColBuffCol = 0;
    bool FPaintedColorWheel = false;
    bool FInWheelMove = false;
    TFrameLayers* FLayerFrame = nullptr;
};
