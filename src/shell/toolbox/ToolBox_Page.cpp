// The page panel (cutting mat or material roll, print-and-cut sheet, marks, grid) and the printing
// panel (printer, its paper, SEND TO PRINTER). They write the page media records (the mat or roll
// in DefaultPaperSize, the print-and-cut page in UserPaperSize) and hub properties; every change of
// the media marks the hub changed and posts "MSG_PageSizeChanged".
#include "shell/toolbox/ToolBox.h"
#include "shell/toolbox/ToolBox_Controls.h"

#include "controls/kit/ControlOpacity.h"
#include "controls/kit/ValueEdit.h"
#include "foundation/units/GlobalUnits.h"
#include "foundation/base/LogClass.h"
#include "foundation/hub/MessageBus.h"
#include "foundation/hub/PropertyHub.h"
#include "foundation/text/TransText.h"
#include "foundation/text/UserLocale.h"
#include "foundation/ui/ModalWrappers.h"
#include "render/canvas/PrinterMetrics.h"
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cmath>

using namespace toolbox;

namespace {
// Sizes are in millimetres, since they are copied unchanged into PageWidthMM and PageHeightMM.
// Width comes first and no lookup swaps the two, so a sheet turned on its side is a different
// size.
struct TSize {
    float W, H;
};
// The mats of the three mat lists.
constexpr TSize KMats[] = {{304.8f, 304.8f}, {304.8f, 609.6f}, {114.3f, 152.4f}, {304.8f, 381.0f}, {609.6f, 609.6f}};
// Items 1..4 of the paper list; item 0 is the current size.
constexpr TSize KPapers[] = {{215.9f, 279.4f}, {215.9f, 355.6f}, {210.0f, 297.0f}, {297.0f, 420.0f}};
// Roll limits in millimetres. csMatWChange and csMatHChange clamp to them before a value reaches
// the media record, and the height pair also bounds the csMatH edit.
constexpr float KRollWMin = 100, KRollWMax = 635, KRollHMin = 100, KRollHMax = 4572;

// The tolerance is inclusive: with tol 1, a width of 214.9 still counts as 215.9. A NaN compares
// false and so matches nothing.
bool Within(float a, float b, float tol) { return std::fabs(a - b) <= tol; }

// Replaces the whole print-and-cut record rather than patching it, so what an earlier paper left
// in the other fields is dropped. It announces nothing; callers follow it with PageMediaChanged.
void SetPaperFromSize(float W, float H)
{
    TPaperSize& p = UserPaperSize();
    // Saved first because p refers to the live record, and the reset on the next line would wipe
    // the flag. A new size must not switch the print-and-cut page on or off.
    const bool enabled = p.Enabled;
    p = TPaperSize();
    p.Enabled = enabled;
    p.IsMat = false;
    p.PageWidthMM = W;
    p.PageHeightMM = H;
    p.Margins = TRectF(10, 15, 10, 15);
}

// Min, Max and Step are in millimetres, while X, Y, W and H are pixels within Parent. No change
// handler is attached here; callers add theirs afterwards.
TValueEdit* MakeLengthEdit(QWidget* Parent, const char* Name, double Min, double Max, double Step, int X, int Y, int W,
                        int H)
{
    auto* e = new TValueEdit(Parent);
    e->setObjectName(QString::fromLatin1(Name));
    e->SetValueType(vtLength);
    e->SetValueMin(Min);
    e->SetValueMax(Max);
    e->SetIncrement(Step);
    e->setGeometry(X, Y, W, H);
    return e;
}
} // namespace

// --- Construction -------------------------------------------------------------------------------------------

void TToolBox::BuildPagePanel()
{
    // The 330 pixel height covers the print-and-cut rows, which start at 240 and are 90 high.
    // cIsPrintAndCutChange shortens the panel to 240 while those rows are hidden.
    auto* page = new TShapeBox(FLayoutEditTools, QStringLiteral("rPageSize"), TShapeBox::skRoundRect);
    page->Fill = KPanelFill;
    page->XRadius = 6;
    page->setGeometry(0, 60, 250, 330);
    FrPageSize = page;
    PageCollapseTitle = MakeLabel(page, "Label32", QStringLiteral("(__ART BOARD  |  CUTTING MAT__)"), 24, 4, 216, 22);
    PageCollapseTitle->OnMouseDown = [this](TTextLabel*) { SetPageCollapsed(true); };
    DimOnHover(PageCollapseTitle, MakeArrow(page, "PathPageOpen", true, 8, 10));

    CuttingMatLabel = MakeLabel(page, "Label7", QStringLiteral("(__CUTTING MAT__)"), 10, 30, 110, 20, Qt::AlignCenter);
    MaterialRollLabel =
        MakeLabel(page, "Label45", QStringLiteral("(__MATERIAL ROLL__)"), 130, 30, 110, 20, Qt::AlignCenter);
    // Both captions act through the hidden cUseMat check box, so cUseMatChange does the work.
    // Clicking the side already chosen emits no toggled signal and changes nothing. cUseMat is
    // created further down, which is fine because the member is read at click time.
    CuttingMatLabel->OnMouseDown = [this](TTextLabel*) { cUseMat->setChecked(true); };
    MaterialRollLabel->OnMouseDown = [this](TTextLabel*) { cUseMat->setChecked(false); };
    MatMarker = new TShapeBox(page, QStringLiteral("MatMarker"), TShapeBox::skRect);
    MatMarker->setGeometry(10, 50, 110, 3);
    RollMarker = new TShapeBox(page, QStringLiteral("RollMarker"), TShapeBox::skRect);
    RollMarker->setGeometry(130, 50, 110, 3);
    for (TShapeBox* m : {MatMarker, RollMarker}) {
        m->Fill = KButtonFill;
        m->SetHitTest(false);
    }
    // Items must stand in the order of KMats, because MatSizeOf turns the list index straight into
    // a table index.
    cbMatSizes_NT = MakeCombo(page, "cbMatSizes_NT", {}, 10, 58, 230, 24);
    MatPreview = new TShapeBox(page, QStringLiteral("MatPreview"), TShapeBox::skRoundRect);
    MatPreview->Fill = 0xFF9AB0C0;
    MatPreview->XRadius = 3;
    MatPreview->setGeometry(205, 88, 34, 34);
    MatPreview->SetHitTest(false);

    lbMediaLength = MakeLabel(page, "lbMediaLength", QStringLiteral("(__Media Length__)"), 10, 88, 90, 24);
    // No lower limit in the edit: a width typed as 0 keeps the remembered width (csMatWChange clamps).
    csMatW = MakeLengthEdit(page, "csMatW", 0, 342.9, 1, 100, 88, 95, 24);
    lbMediaWidth = MakeLabel(page, "lbMediaWidth", QStringLiteral("(__Media Width__)"), 10, 116, 90, 24);
    // Unlike the width, the height has its lower limit in the edit, and csMatHChange has no
    // special case for 0.
    csMatH = MakeLengthEdit(page, "csMatH", KRollHMin, KRollHMax, 1, 100, 116, 95, 24);
    csMatW->SetOnUserDataChanged([this](TValueEdit*) { csMatWChange(); });
    csMatH->SetOnUserDataChanged([this](TValueEdit*) { csMatHChange(); });
    // The marks' rows replace the roll's: the check box has the row, the spacing's caption two lines.
    cPageMarks = MakeCheck(page, "cPageMarks", QStringLiteral("(__Page Marks__)"), 10, 88, 190, 24);
    lbMarkSpacing = MakeLabel(page, "lbMarkSpacing", QStringLiteral("(__Mark Spacing__)"), 10, 112, 110, 32);
    csMarkMargin = MakeLengthEdit(page, "csMarkMargin", 0, 100, 0.5, 120, 116, 80, 24);
    csMarkMargin->SetValue(10);
    QObject::connect(cPageMarks, &QCheckBox::toggled, this, [this] { cPageMarksChange(); });
    // FUpdateCount above zero means code, not the user, is setting controls. Handlers then leave
    // the hub and the media records alone, so that showing a state does not write it back.
    csMarkMargin->SetOnUserDataChanged([this](TValueEdit* e) {
        if (FUpdateCount <= 0)
            SetHubFloat("PID_fMarkPadding", float(e->Value()));
    });

    cNoPageGrid = MakeCheck(page, "cNoPageGrid", QStringLiteral("(__Hide Grid__)"), 10, 148, 110, 22);
    cUseDarkMat = MakeCheck(page, "cUseDarkMat", QStringLiteral("(__Dark BG__)"), 130, 148, 110, 22);
    // The box is the inverse of the property: ticking "Hide Grid" stores false in
    // PID_bShowPageGrid.
    QObject::connect(cNoPageGrid, &QCheckBox::toggled, this, [this](bool on) {
        if (FUpdateCount <= 0)
            SetHubBool("PID_bShowPageGrid", !on);
    });
    QObject::connect(cUseDarkMat, &QCheckBox::toggled, this, [this](bool on) {
        if (FUpdateCount <= 0)
            SetHubBool("PID_bDarkMatBG", on);
    });
    cShowHints = MakeCheck(page, "cShowHints", QStringLiteral("(__Mouse Hints__)"), 10, 172, 230, 22);
    SetKeyedHint(cShowHints,
                 QStringLiteral("(__Show a popup hint in bottom right corner , telling you about any shortcut keys "
                                "you can use for particular mouse operations.__)"));
    QObject::connect(cShowHints, &QCheckBox::toggled, this, [this] { ShowHintsChange(); });

    cIsPrintAndCut =
        MakeCheck(page, "cIsPrintAndCut", QStringLiteral("(__Print and Cut job (printed sheet)__)"), 10, 196, 230, 22);
    QObject::connect(cIsPrintAndCut, &QCheckBox::toggled, this, [this] { cIsPrintAndCutChange(); });
    lbPrnSize = MakeLabel(page, "lbPrnSize", QString(), 10, 218, 185, 20);
    MarksPicture = new TShapeBox(page, QStringLiteral("MarksPicture"), TShapeBox::skRect);
    MarksPicture->Stroke = KTextDark;
    MarksPicture->setGeometry(205, 218, 34, 20);
    MarksPicture->SetHitTest(false);

    LayoutPrintCut = MakeRow(page, "LayoutPrintCut", 0, 240, 250, 90);
    MakeLabel(LayoutPrintCut, "lbPaperSize", QStringLiteral("(__Paper Size (for Print and Cut)__)"), 10, 0, 230, 18);
    cbPaperSize = MakeCombo<TToolBoxCombo>(
        LayoutPrintCut, "cbPaperSize",
        {QStringLiteral("(__Default Size__)"), QStringLiteral("(__US Letter (8.5 in x 11 in)__)"),
         QStringLiteral("(__US Legal (8.5 in x 14 in)__)"), QStringLiteral("(__A4 (210mm x 297 mm)__)"),
         QStringLiteral("(__A3 (297mm x 420mm)__)")},
        10, 20, 190, 24);
    // Chosen before the signal is connected, so building the panel does not overwrite the stored
    // paper. Item 1 is US Letter, also the fallback in cIsPrintAndCutChange.
    cbPaperSize->setCurrentIndex(1);
    // The update check sits here because cbPaperSizeChange has none of its own.
    QObject::connect(cbPaperSize, &QComboBox::currentIndexChanged, this, [this] {
        if (FUpdateCount <= 0)
            cbPaperSizeChange();
    });
    dSetJobSizeFromPrn = MakeButton(LayoutPrintCut, "dSetJobSizeFromPrn", nullptr, QStringLiteral("..."), 205, 20, 35,
                                    24, [this] { dSetJobSizeFromPrnClick(this); });
    SetKeyedHint(dSetJobSizeFromPrn, QStringLiteral("(__Set the size to match your printer...__)"));
    cbPrinters1 = MakeCombo(LayoutPrintCut, "cbPrinters1", {}, 10, 52, 230, 24);
    QObject::connect(cbPrinters1, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (FUpdateCount > 0)
            return;
        {
            // The two printer lists mirror each other. Raising the count makes the other list's
            // handler return at once, so cbPrinterChange runs once per choice; the inner scope
            // lowers the count again before that call.
            TUpdateBracket updating(FUpdateCount);
            cbPrinter->setCurrentIndex(i);
        }
        cbPrinterChange(i);
    });

    // This check box is never shown; it holds the mat-or-roll choice that the captions set and the
    // other methods read. It is ticked before the connection is made, so construction does not
    // write the media.
    cUseMat = MakeCheck(this, "cUseMat", QStringLiteral("(__Use Cutting Mat__)"), 0, 0, 120, 20);
    cUseMat->setChecked(true);
    cUseMat->hide();
    QObject::connect(cUseMat, &QCheckBox::toggled, this, [this] { cUseMatChange(); });

    // The collapsed form of the panel: a 30 pixel title bar at the same position as FrPageSize. It
    // starts hidden, and the two titles switch between the forms through SetPageCollapsed.
    FRSmallPageSize = new TShapeBox(this, QStringLiteral("RSmallPageSize"), TShapeBox::skRoundRect);
    static_cast<TShapeBox*>(FRSmallPageSize)->Fill = KPanelFill;
    static_cast<TShapeBox*>(FRSmallPageSize)->XRadius = 6;
    FRSmallPageSize->setGeometry(0, 60, 250, 30);
    PageExpandTitle =
        MakeLabel(FRSmallPageSize, "Label27", QStringLiteral("(__ART BOARD  |  CUTTING MAT__)"), 24, 4, 216, 22);
    PageExpandTitle->OnMouseDown = [this](TTextLabel*) { SetPageCollapsed(false); };
    DimOnHover(PageExpandTitle, MakeArrow(FRSmallPageSize, "PathPageClosed", false, 8, 10));
    FRSmallPageSize->hide();
    // The other two mat lists are connected at the end of BuildPrintPanel. MatListChange touches
    // all three, so they must all exist before the user can pick a mat.
    for (QComboBox* c : {cbMatSizes_NT})
        QObject::connect(c, &QComboBox::currentIndexChanged, this, [this, c] { MatListChange(c); });
}

void TToolBox::BuildPrintPanel()
{
    auto* panel = new TShapeBox(FLayoutCutTools, QStringLiteral("RPrintTB"), TShapeBox::skRoundRect);
    panel->Fill = KPanelFill;
    panel->XRadius = 6;
    panel->setGeometry(0, 46, 318, 290);
    panel->hide();
    FRPrintTB = panel;
    // The mat-or-roll switch as in the cut panel: the white labels of the one chosen on its marker.
    RectPSMatSwitch = new TShapeBox(panel, QStringLiteral("RectPSMatSwitch"), TShapeBox::skRoundRect);
    RectPSMatSwitch->Fill = 0xFFFFFFFF;
    RectPSMatSwitch->setGeometry(10, 8, 298, 26);
    RectPSMatSwitchMarker = new TShapeBox(panel, QStringLiteral("RectPSMatSwitchMarker"), TShapeBox::skRoundRect);
    RectPSMatSwitchMarker->Fill = KButtonFill;
    RectPSMatSwitchMarker->setGeometry(12, 10, 145, 22);
    RectPSMatSwitchMarker->SetHitTest(false);
    lbPSMat = MakeLabel(panel, "lbPSMat", QStringLiteral("(__CUTTING MAT__)"), 10, 8, 149, 26, Qt::AlignCenter);
    lbPSRoll = MakeLabel(panel, "lbPSRoll", QStringLiteral("(__MATERIAL ROLL__)"), 159, 8, 149, 26, Qt::AlignCenter);
    // The labels write the hub property and nothing else. Moving the marker and swapping the label
    // colours is the job of ShowMatSwitch.
    lbPSMat->OnMouseDown = [this](TTextLabel*) { SetHubBool("PID_bPageIsMat", true); };
    lbPSRoll->OnMouseDown = [this](TTextLabel*) { SetHubBool("PID_bPageIsMat", false); };
    ComboBoxMat2_NT = MakeCombo(panel, "ComboBoxMat2_NT", {}, 10, 40, 298, 24);
    MakeLabel(panel, "lbSelectPrinter", QStringLiteral("(__SELECT PRINTER__)"), 10, 70, 298, 20);
    cbPrinter = MakeCombo(panel, "cbPrinter", {}, 10, 92, 298, 24);
    QObject::connect(cbPrinter, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (FUpdateCount > 0)
            return;
        {
            TUpdateBracket updating(FUpdateCount);
            cbPrinters1->setCurrentIndex(i);
        }
        cbPrinterChange(i);
    });
    MakeLabel(panel, "lbPrinterPaperSize", QStringLiteral("(__PRINTER PAPER SIZE__)"), 10, 120, 200, 20);
    lbPrinterSize = MakeLabel(panel, "lbPrinterSize", QStringLiteral("(__Unknown paper size__)"), 10, 142, 195, 22);
    dPrintSettings = MakeButton(panel, "dPrintSettings", nullptr, QStringLiteral("(__Set Print Size__)"), 210, 138, 98,
                                26, [this] { dPrintSettingsClick(this); });
    // Recentring goes through a hub action with no sender, so this button needs nothing from the
    // toolbox.
    RecenterButton = MakeButton(panel, "Button3", nullptr, QStringLiteral("(__Recenter__)"), 10, 172, 98, 26,
                                [] { GlobalPropertyHub().TriggerAction(PropID("AID_MoveToPageCenter"), nullptr); });
    lbJobSzForPrn = MakeLabel(panel, "lbJobSzForPrn", QString(), 118, 172, 190, 26);
    cMirror2 = MakeCheck(panel, "cMirror2", QStringLiteral("(__MIRROR__)"), 10, 204, 100, 20);
    QObject::connect(cMirror2, &QCheckBox::toggled, this, [this] { cMirror2Change(); });
    SendToPrinterButton = MakeButton(
        panel, "RoundRect17", "Label49", QStringLiteral("(__SEND TO PRINTER__)"), 10, 232, 298, 44,
        [this] { SendToPrinterClick(); }, &SendToPrinterLabel);
    SetControlOpacity(SendToPrinterButton, 0.85f);
    SendToPrinterButton->OnMouseEnter = [](TShapeBox* s) { SetControlOpacity(s, 1); };
    SendToPrinterButton->OnMouseLeave = [](TShapeBox* s) { SetControlOpacity(s, 0.9f); };
    // ComboBoxMatSizeCut_NT is not created in this method, yet its pointer is read here. It must
    // already be built when this runs, or the connection is made on an invalid pointer.
    for (QComboBox* c : {ComboBoxMatSizeCut_NT, ComboBoxMat2_NT})
        QObject::connect(c, &QComboBox::currentIndexChanged, this, [this, c] { MatListChange(c); });
}

// --- Hub and media helpers ----------------------------------------------------------------------------------

void TToolBox::SetHubBool(const char* Name, bool Value)
{
    // The hub receives the value as an owned object through the unique_ptr, so nothing here keeps
    // or frees it. Name must be the full property name, as PropID looks it up from the text.
    GlobalPropertyHub().SetProperty(std::make_unique<TDataBool>(PropID(Name), Value), 0);
}

void TToolBox::SetHubFloat(const char* Name, float Value)
{
    GlobalPropertyHub().SetProperty(std::make_unique<TDataFloat>(PropID(Name), Value), 0);
}

void TToolBox::PageMediaChanged()
{
    // Call this after the media record has been written: assigning to the record's fields signals
    // nothing by itself, and the hub is marked changed before the message goes out.
    GlobalPropertyHub().StateChanged();
    TMessageBus::Global().Post(MSG_PageSizeChanged);
}

// --- Mat or roll --------------------------------------------------------------------------------------------

bool TToolBox::MatSizeOf(int32_t Index, float& Width, float& Height)
{
    // An index of -1, which an empty list reports, fails here like one past the table. On failure
    // Width and Height are left as they were, so callers must test the result. Index 2 gives 114.3
    // by 152.4.
    if (Index < 0 || Index >= int32_t(std::size(KMats)))
        return false;
    Width = KMats[Index].W;
    Height = KMats[Index].H;
    return true;
}

void TToolBox::MatListChange(QComboBox* Source)
{
    const int index = Source->currentIndex();
    {
        // Setting another list re-enters this method through its signal. The recursion ends
        // because a list already at the index emits nothing, and the raised count stops the nested
        // calls at the check below, so the size is written once, by the outermost call.
        TUpdateBracket updating(FUpdateCount);
        for (QComboBox* c : {cbMatSizes_NT, ComboBoxMatSizeCut_NT, ComboBoxMat2_NT})
            if (c != Source)
                c->setCurrentIndex(index);
    }
    float w = 0, h = 0;
    // The bracket is closed by now, so a count still above zero comes from a caller further out.
    // In that case the lists have been brought into line, but the media record stays untouched.
    if (FUpdateCount > 0 || !MatSizeOf(index, w, h))
        return;
    DefaultPaperSize().PageWidthMM = w;
    DefaultPaperSize().PageHeightMM = h;
    PageMediaChanged();
}

void TToolBox::UpdateMatVisibility()
{
    // The roll's length and width rows and the marks' rows occupy the same area of the panel, so
    // exactly one of the two groups is shown. The mat list stays visible for a roll and is merely
    // disabled.
    const bool mat = cUseMat->isChecked();
    const bool printCut = cIsPrintAndCut->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(lbMediaLength), static_cast<QWidget*>(lbMediaWidth),
                       static_cast<QWidget*>(csMatW), static_cast<QWidget*>(csMatH)})
        w->setVisible(!printCut);
    for (QWidget* w :
         {static_cast<QWidget*>(cPageMarks), static_cast<QWidget*>(lbMarkSpacing), static_cast<QWidget*>(csMarkMargin)})
        w->setVisible(printCut);
    cbMatSizes_NT->setEnabled(mat);
    MatPreview->setVisible(mat);
    MatMarker->setVisible(mat);
    RollMarker->setVisible(!mat);
}

void TToolBox::cUseMatChange()
{
    // Done before the update check, so the controls follow the box even when code sets it; the
    // media record is written for a user change alone.
    UpdateMatVisibility();
    if (FUpdateCount > 0)
        return;
    TPaperSize& media = DefaultPaperSize();
    media.IsMat = cUseMat->isChecked();
    // If no valid mat is selected, neither branch below writes a size: IsMat changes and the
    // record keeps the dimensions it had.
    float w = 0, h = 0;
    if (!media.IsMat) {
        // Mat and roll share one record, so choosing a mat overwrites the roll's size there. The
        // remembered values bring it back: with a 300 wide roll, switching to mat 0 stores 304.8,
        // and switching back restores 300.
        media.PageWidthMM = FOldMediaW;
        media.PageHeightMM = FOldMediaH;
    } else if (MatSizeOf(cbMatSizes_NT->currentIndex(), w, h)) {
        media.PageWidthMM = w;
        media.PageHeightMM = h;
    }
    PageMediaChanged();
}

void TToolBox::ShowMatSwitch(bool UseMat)
{
    // White text marks the chosen side because it lies on the coloured marker; the other label is
    // dark on the white frame.
    lbMat->Color = UseMat ? 0xFFFFFFFF : KTextDark;
    lbRoll->Color = UseMat ? KTextDark : 0xFFFFFFFF;
    const QRect frame = RectMatSwitch->geometry();
    // QRect::right() is x + width - 1, hence the + 1. For the printing panel's frame at 10, 298
    // wide, with a 145 wide marker, the roll position is 308 - 145 - 2 = 161 and the mat position
    // is 12, leaving two pixels on either side.
    RectMatSwitchMarker->move(UseMat ? frame.x() + 2 : frame.right() + 1 - RectMatSwitchMarker->width() - 2,
                              RectMatSwitchMarker->y());
    const QRect psFrame = RectPSMatSwitch->geometry();
    RectPSMatSwitchMarker->move(UseMat ? psFrame.x() + 2 : psFrame.right() + 1 - RectPSMatSwitchMarker->width() - 2,
                                RectPSMatSwitchMarker->y());
    lbPSMat->Color = lbMat->Color;
    lbPSRoll->Color = lbRoll->Color;
    ComboBoxMat2_NT->setVisible(UseMat);
    for (QWidget* w : {static_cast<QWidget*>(lbMat), static_cast<QWidget*>(lbRoll), static_cast<QWidget*>(lbPSMat),
                       static_cast<QWidget*>(lbPSRoll)})
        w->update();
}

void TToolBox::csMatWChange()
{
    if (FUpdateCount > 0)
        return;
    float v = float(csMatW->Value());
    if (v == 0)
        v = FOldMediaW;
    // The clamp follows the zero substitution, so it also covers a remembered width outside the
    // range. Typing 50 gives 100; typing 0 with 300 remembered gives 300.
    v = std::clamp(v, KRollWMin, KRollWMax);
    // Writes back only when the value was altered, so the edit shows the width in effect. The
    // comparison is in float, because a double read from the edit could differ from v by rounding
    // alone.
    if (float(csMatW->Value()) != v)
        csMatW->SetValue(v);
    // Remembered separately from the record so that cUseMatChange can restore it after a mat has
    // been in use.
    FOldMediaW = v;
    DefaultPaperSize().PageWidthMM = v;
    PageMediaChanged();
}

void TToolBox::csMatHChange()
{
    if (FUpdateCount > 0)
        return;
    // The clamped height goes to the record and the remembered value; the edit's own text is not
    // rewritten here, unlike the width's.
    const float v = std::clamp(float(csMatH->Value()), KRollHMin, KRollHMax);
    FOldMediaH = v;
    DefaultPaperSize().PageHeightMM = v;
    PageMediaChanged();
}

void TToolBox::SelectMatEntryForSize()
{
    // Rolls have no entry in the mat lists, so in roll mode the selection is left alone.
    if (!cUseMat->isChecked())
        return;
    // The published size as it is: the width edit holds at most the cutter's roll width, which a
    // wide mat exceeds.
    double sizeW = csMatW->Value(), sizeH = csMatH->Value();
    // Each dimension is looked up on its own: one the hub does not hold keeps the value from its
    // edit.
    float published = 0;
    if (GlobalPropertyHub().PeekPropVal(PropID("PID_fMatWidth"), published))
        sizeW = published;
    if (GlobalPropertyHub().PeekPropVal(PropID("PID_fMatHeight"), published))
        sizeH = published;
    // The bound exceeds the table on purpose of nothing more than MatSizeOf rejecting the extra
    // indexes, which are skipped. A size of 304.8 by 609.6 stops at index 1. If nothing lies
    // within 0.1 mm in both directions, the lists keep their selection.
    for (int32_t i = 0; i <= 10; ++i) {
        float w = 0, h = 0;
        if (!MatSizeOf(i, w, h))
            continue;
        if (std::fabs(w - sizeW) < 0.1 && std::fabs(h - sizeH) < 0.1) {
            // The list may hold fewer items than the table. A match beyond its end selects
            // nothing, but the search still ends.
            if (i < cbMatSizes_NT->count()) {
                // Without the raised count, selecting the entry would run MatListChange as if the
                // user had picked it, and write the size back to the media.
                TUpdateBracket updating(FUpdateCount);
                for (QComboBox* c : {cbMatSizes_NT, ComboBoxMatSizeCut_NT, ComboBoxMat2_NT})
                    c->setCurrentIndex(i);
            }
            return;
        }
    }
}

// --- Print and cut, paper, marks ----------------------------------------------------------------------------

void TToolBox::cIsPrintAndCutChange()
{
    // Everything up to the update check is display and runs for changes made by code too. What
    // follows it writes the paper record and the hub.
    const bool on = cIsPrintAndCut->isChecked();
    LayoutPrintCut->setEnabled(on);
    lbPrnSize->setVisible(on);
    MarksPicture->setVisible(on);
    LayoutPrintCut->setVisible(on);
    // Ticked, the panel reaches the bottom of the print-and-cut rows, 240 + 90 = 330; otherwise it
    // ends where they begin, at 240. The + 1 again makes up for bottom() being the last pixel
    // inside.
    FrPageSize->resize(FrPageSize->width(), on ? LayoutPrintCut->geometry().bottom() + 1 : LayoutPrintCut->y());
    // The panel can sit under another parent; the edit tools are restacked only when it is one of
    // them, since its height has just changed.
    if (FrPageSize->parentWidget() == FLayoutEditTools)
        StackEditTools();
    UpdateMatVisibility();
    if (FUpdateCount > 0)
        return;
    // A sheet without a size makes no print-and-cut page: it takes the paper the list shows.
    const TPaperSize& paper = UserPaperSize();
    const bool takeListed = on && !(paper.PageWidthMM > 0 && paper.PageHeightMM > 0);
    if (takeListed) {
        // List items are one ahead of KPapers: item 3 takes KPapers[2], which is 210 by 297. Item
        // 0 has no fixed size of its own, so it falls back to US Letter.
        const int i = cbPaperSize->currentIndex();
        const TSize listed = i >= 1 && i <= int(std::size(KPapers)) ? KPapers[i - 1] : KPapers[0];
        SetPaperFromSize(listed.W, listed.H);
    }
    // The paper gets its size before the hub is told that the page is paper, so a reader of the
    // property does not meet a sheet of zero size.
    SetHubBool("PID_bPageIsPaper", on);
    UserPaperSize().Enabled = on;
    PageMediaChanged();
    if (takeListed)
        UpdatePaperSizeList();
}

void TToolBox::cbPaperSizeChange()
{
    const int i = cbPaperSize->currentIndex();
    if (i < 1 || i > int(std::size(KPapers)))
        return; // "Default Size" changes nothing
    // Item 4 takes KPapers[3], 297 by 420. This also resets the margins and other fields, so it
    // must run for a real choice by the user and not when the list is merely synchronised.
    SetPaperFromSize(KPapers[i - 1].W, KPapers[i - 1].H);
    PageMediaChanged();
    UpdatePaperSizeList();
}

void TToolBox::UpdatePaperSizeList()
{
    const TPaperSize& p = UserPaperSize();
    // Without a valid size the caption is cleared, while the list keeps its selection and the text
    // of item 0.
    if (!(p.PageWidthMM > 0 && p.PageHeightMM > 0)) {
        lbPrnSize->SetText(QString());
        return;
    }
    // Selecting an entry below would otherwise run cbPaperSizeChange, which would replace a
    // measured 210.4 by the nominal 210 and reset the margins.
    TUpdateBracket updating(FUpdateCount);
    const QString text = SizeText(p.PageWidthMM, p.PageHeightMM);
    cbPaperSize->setItemText(0, TransStrSubst(QStringLiteral("(__Current: [size]__)"), {text}));
    // Here k counts from 0 in KPapers, while sel counts list items from 1. The four papers differ
    // from each other by more than 2 mm in some direction, so at most one can match and the order
    // of the tests does not matter. A sheet of 297 by 210 matches none and shows as item 0.
    auto near = [&](int k) {
        return Within(p.PageWidthMM, KPapers[k].W, 1) && Within(p.PageHeightMM, KPapers[k].H, 1);
    };
    int sel = 0;
    if (near(2))
        sel = 3;
    else if (near(0))
        sel = 1;
    else if (near(1))
        sel = 2;
    else if (near(3))
        sel = 4;
    cbPaperSize->setCurrentIndex(sel);
    lbPrnSize->SetText(text);
}

QString TToolBox::SizeText(float Width, float Height)
{
    // Written as a negated test so that NaN is refused along with anything under 10 mm. Callers
    // put the empty string straight into their labels, which then show nothing.
    if (!(Width >= 10 && Height >= 10))
        return QString();
    QString text;
    const struct {
        TSize Size;
        const char* Name;
    } names[] = {{{210, 297}, "A4 (210 x 297)"},
                 {{215.9f, 279.4f}, "US Letter (8.5 x 11)"},
                 {{215.9f, 355.6f}, "US Legal (8.5 x 14)"},
                 {{297, 420}, "A3 (297 x 420)"}};
    // A known paper is given by name within 1 mm, whatever unit the user works in; the unit
    // matters for other sizes alone.
    for (const auto& n : names)
        if (Within(Width, n.Size.W, 1) && Within(Height, n.Size.H, 1))
            text = QString::fromLatin1(n.Name);
    if (!text.isEmpty())
        return text;
    // Inches are the default for any unit other than millimetres or centimetres. A width of 304.8
    // becomes about 12 in inches, or 30.48 in centimetres before rounding to one decimal.
    double factor = 0.03937008;
    int decimals = 2;
    QString suffix = QStringLiteral("in");
    switch (GlobalWorkSpace().UnitType()) {
    case utMM: factor = 1, decimals = 0, suffix = QStringLiteral("mm"); break;
    case utCm: factor = 0.1, decimals = 1, suffix = QStringLiteral("cm"); break;
    default: break;
    }
    auto one = [&](float v) { return FormatUserNumber(v * factor, 'f', decimals, false) + suffix; };
    return one(Width) + QStringLiteral(" x ") + one(Height);
}

void TToolBox::cPageMarksChange()
{
    const bool on = cPageMarks->isChecked();
    // The spacing can be edited only while page marks are off. The enabling follows the box even
    // during an update; the hub write does not.
    lbMarkSpacing->setEnabled(!on);
    csMarkMargin->setEnabled(!on);
    if (FUpdateCount <= 0)
        SetHubBool("PID_bUsePageMarks", on);
}

// --- Printers -----------------------------------------------------------------------------------------------

void TToolBox::FillPrinterList()
{
    LogMsg(QStringLiteral("SetupPrinter"));
    // Held for the whole method, because clearing and refilling a list can change its current
    // index, and that must not be taken for the user choosing a printer.
    TUpdateBracket updating(FUpdateCount);
    cbPrinter->clear();
    cbPrinters1->clear();
    QStringList printers;
    try {
        // A failure to list the printers is handled like having none: it is logged, the lists are
        // disabled, and the caller sees no exception.
        printers = PrinterService().Printers();
    } catch (...) {
        LogMsg(QStringLiteral("EXCEPTION - no printers"));
        ShowPrinterPlaceholders(true);
        return;
    }
    ShowPrinterPlaceholders(printers.isEmpty());
    if (printers.isEmpty())
        return;
    cbPrinter->addItems(printers);
    const int32_t active = GetActivePrinterIndex();
    // An active index outside the list becomes -1, which shows the placeholder asking for a
    // choice. With three printers, an index of 3 gives -1.
    cbPrinter->setCurrentIndex(active >= 0 && active < cbPrinter->count() ? active : -1);
    cbPrinters1->addItems(printers);
    cbPrinters1->setCurrentIndex(cbPrinter->currentIndex());
}

// What the printer lists show with no printer chosen: that the machine has none, or the ask to choose
// one; the list is off while there is none.
void TToolBox::ShowPrinterPlaceholders(bool NoPrinter)
{
    for (QComboBox* c : {cbPrinter, cbPrinters1}) {
        c->setPlaceholderText(NoPrinter ? TransStr(QStringLiteral("(__No printer found on this computer__)"))
                                        : TransStr(QStringLiteral("(__Select a printer__)")));
        c->setEnabled(!NoPrinter);
    }
}

void TToolBox::SetupPrinters()
{
    // The printers are queried on first need, not at construction, so each button handler that
    // uses them calls this first. The flag is set before the work, so later calls return at once
    // even if the first found no printer.
    if (FPrintersSetUp)
        return;
    FPrintersSetUp = true;
    FillPrinterList();
    UpdatePrinterSizeLabel();
}

void TToolBox::cbPrinterChange(int Index)
{
    // Rejects the -1 a list reports when nothing is selected. The index is passed on to the
    // printer service, so both lists must keep the service's order.
    if (Index < 0 || Index >= cbPrinter->count())
        return;
    if (GetActivePrinterIndex() != Index)
        PrinterService().SetActivePrinter(Index);
    LogMsg(QStringLiteral("Select Printer %1  %2").arg(Index).arg(cbPrinter->itemText(Index)));
    // Must follow the switch of printer: these calls take no printer argument and would otherwise
    // deal with the previous one. The message goes out last, once the size is settled.
    AutoSetPrinterSizeNew();
    UpdatePrinterSizeLabel();
    PageMediaChanged();
}

void TToolBox::UpdatePrinterSizeLabel()
{
    float w = 0, h = 0;
    lbPrinterSize->SetText(GetCurrPrinterSizeNew(w, h) ? SizeText(w, h) : QString());
}

void TToolBox::BringMainFormToFront()
{
    // The cut tools may be hosted in another window than this toolbox. When they are not, window()
    // is the toolbox itself and there is nothing to raise.
    QWidget* mainForm = FLayoutCutTools->window();
    if (mainForm && mainForm != this) {
        mainForm->raise();
        mainForm->activateWindow();
    }
}

void TToolBox::dPrintSettingsClick(QObject*)
{
    SetupPrinters();
    if (!HasActivePrinter()) {
        ModalMessageDlg(TransStr(QStringLiteral("(__No Default Printer found!__)")), mtWarning, mbOK);
        return;
    }
    if (cbPrinter->count() == 0)
        return;
    LogMsg(QStringLiteral("user change printer size"));
    const TPaperSize& p = UserPaperSize();
    // A copy, so the dialog cannot alter the paper record directly. After OK, the record is
    // brought up to date through the refreshed metrics instead.
    TPointF size(p.PageWidthMM, p.PageHeightMM);
    BeginModal();
    bool ok = false;
    try {
        ok = ExecPageSetupDialog(size);
    } catch (...) {
        // The modal state has to be ended on this path too, before the exception travels on;
        // otherwise BeginModal would stay unmatched.
        EndModal();
        throw;
    }
    EndModal();
    if (!ok)
        return;
    // Metrics are refreshed before the paper and the label are updated, so that those work from
    // the settings just confirmed.
    RefreshPrintMetrics();
    AutoSetPrinterSizeNew();
    UpdatePrinterSizeLabel();
    PageMediaChanged();
}

void TToolBox::dSetJobSizeFromPrnClick(QObject*)
{
    SetupPrinters();
    LogMsg(QStringLiteral(" - - - - - - - - - - - - - - - - - - - - - - - -\r\nSet Job Size from printer"));
    if (!HasActivePrinter()) {
        ModalMessageDlg(TransStr(QStringLiteral("(__No Default Printer found!__)")), mtWarning, mbOK);
        return;
    }
    // Taken before the dialog opens, so that a change of printer can be recognised by name
    // afterwards.
    TPrintMetrics before;
    GetPrintMetrics(before);
    LogMsg(QStringLiteral("Current Size \t%1\t%2")
               .arg(FormatUserNumber(UserPaperSize().PageWidthMM, 'g', 6, false),
                    FormatUserNumber(UserPaperSize().PageHeightMM, 'g', 6, false)));
    BeginModal();
    bool ok = false;
    try {
        ok = PrinterService().ExecPrinterSetupDialog();
    } catch (...) {
        EndModal();
        throw;
    }
    EndModal();
    TPrintMetrics after;
    // Cancelling, or a printer that yields no metrics, leaves the paper record as it was.
    if (!ok || !GetPrintMetrics(after))
        return;
    auto setPaper = [this](const TPrintMetrics& m) {
        SetPaperFromSize(m.PaperWidthMM, m.PaperHeightMM);
        PageMediaChanged();
        LogMsg(QStringLiteral("CurrentPpaperSize:\r\n") + PaperSizeToText(UserPaperSize()) + QStringLiteral("\r\n"));
        PageMediaChanged();
    };
    // A different printer gets a second dialog to confirm its page. Cancelling that one keeps the
    // old paper, although the lists already show the new printer.
    if (!after.PrinterName.isEmpty() && after.PrinterName != before.PrinterName) {
        {
            TUpdateBracket updating(FUpdateCount);
            // A name missing from the list gives -1, which clears the selection in both lists. The
            // bracket keeps this from running cbPrinterChange.
            const int i = PrinterService().Printers().indexOf(after.PrinterName);
            cbPrinter->setCurrentIndex(i);
            cbPrinters1->setCurrentIndex(i);
        }
        TPointF size(UserPaperSize().PageWidthMM, UserPaperSize().PageHeightMM);
        BeginModal();
        bool confirmed = false;
        try {
            confirmed = ExecPageSetupDialog(size);
        } catch (...) {
            EndModal();
            throw;
        }
        EndModal();
        // Read again because the page dialog may have changed the paper since the first reading.
        if (confirmed && GetPrintMetrics(after))
            setPaper(after);
    } else
        setPaper(after);
}

void TToolBox::SendToPrinterClick()
{
    SetupPrinters();
    // The flag stays up until the timer in restore fires, so further requests are ignored during
    // the busy period as well as during the dialogs.
    if (FPrinting)
        return;
    if (!HasActivePrinter()) {
        ModalMessageDlg(TransStr(QStringLiteral("(__No Default Printer found!__)")), mtWarning, mbOK);
        return;
    }
    if (PrinterService().Printers().isEmpty()) {
        ModalMessageDlg(TransStr(QStringLiteral("(__No Printers found!__)")), mtWarning, mbOK);
        return;
    }
    // With no available print action, the click ends here silently, before any busy state is set.
    if (!GlobalPropertyHub().PeekActionVal(PropID("AID_SendToPrint")))
        return;
    FPrinting = true;
    SendToPrinterButton->setEnabled(false);
    SendToPrinterLabel->SetText(TransStr(QStringLiteral("(__PRINTING...__)")));
    QElapsedTimer clock;
    clock.start();
    // Keeps the busy look for at least busyMs from the click. The clock is copied while running,
    // so its start time is kept: with busyMs 3000 and 1200 ms gone, 1800 remain, and a longer job
    // gives 0 rather than a negative delay. Passing this as the timer's context drops the callback
    // if the toolbox is destroyed.
    auto restore = [this, clock](int busyMs) {
        const int left = std::max<qint64>(0, busyMs - clock.elapsed());
        QTimer::singleShot(left, this, [this] {
            SendToPrinterButton->setEnabled(true);
            SetKeyedText(SendToPrinterLabel, QStringLiteral("(__SEND TO PRINTER__)"));
            FPrinting = false;
        });
    };
    IPrinterDevice* active = PrinterService().ActivePrinter();
    // The name is kept rather than the device pointer, since the dialog may change the active
    // printer. With no active printer it is empty.
    const QString before = active ? active->DeviceName() : QString();
    LogMsg(QStringLiteral("MSWIN - do PrintSetup to print..") + before);
    bool ok = false;
    BeginModal();
    try {
        ok = PrinterService().ExecPrinterSetupDialog();
    } catch (...) {
        LogMsg(QStringLiteral("Error invoking Print SetupDlg"));
        // An exception from the dialog counts as a cancel and is not passed on, so the shared
        // EndModal below covers both outcomes.
        ok = false;
    }
    EndModal();
    BringMainFormToFront();
    if (!ok) {
        // Nothing was sent, so the button returns without a wait, on the next pass of the event
        // loop.
        restore(0);
        return;
    }
    active = PrinterService().ActivePrinter();
    const QString chosen = active ? active->DeviceName() : QString();
    // A newly chosen printer has its page set up first. Cancelling that dialog does not stop the
    // job, as the handler returns no result.
    if (chosen != before)
        dPrintSettingsClick(this);
    {
        // The system dialog changed the printer behind the lists' back, so they are brought into
        // line without running cbPrinterChange.
        TUpdateBracket updating(FUpdateCount);
        const int i = GetActivePrinterIndex();
        cbPrinter->setCurrentIndex(i);
        cbPrinters1->setCurrentIndex(i);
    }
    try {
        GlobalPropertyHub().TriggerAction(PropID("AID_SendToPrint"), this);
    } catch (...) {
        // The button is scheduled to recover before the exception leaves; otherwise it would stay
        // disabled with FPrinting set.
        restore(KPrintBusyMs);
        throw;
    }
    restore(KPrintBusyMs);
}
