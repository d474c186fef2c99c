// The send road of the main window: cut mode with its edit-to-cut animation, the cut job built from
// the editing frame's job paths, sending it to the active cutter (or into a ".plt" file) with the
// cut log, sending an existing ".plt" file, and the cutter and connection commands. Job paths are
// millimetres on the cutter's axes; panel positions are pixels of LayoutGL and the window.
#include "controls/kit/ControlOpacity.h"
#include "controls/panels/KestoPopupToolForm.h"
#include "controls/panels/KestoSideBtnForm.h"
#include "controls/panels/PanelShapes.h"
#include "cutting/IODeviceFactory.h"
#include "cutting/KestoCutMaker.h"
#include "cutting/KestoCuttersClass.h"
#include "cutting/ui/DeviceCheckDlg.h"
#include "cutting/ui/KestoSendCutdataDlg.h"
#include "document/ShapeDoc.h"
#include "document/ShapeDocEditor.h"
#include "editor/EditingFrame.h"
#include "editor/view/SelectionPointer.h"
#include "editor/job/CutCells.h"
#include "editor/job/CutJob.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include "foundation/base/LogClass.h"
#include "foundation/text/NumberFormat.h"
#include "foundation/hub/PropertyHub.h"
#include "foundation/text/TransMan.h"
#include "foundation/text/TransText.h"
#include "foundation/text/WriteFailure.h"
#include "foundation/ui/ModalWrappers.h"
#include "render/canvas/PrinterMetrics.h"
#include "shell/cutter/CutterCommands.h"
#include "shell/cutter/CutterTests.h"
#include "shell/dialogs/SendShapesToCutDlg.h"
#include "shell/toolbox/ToolBox.h"
#include "shell/web/BrowserHost.h"
#include "shell/window/MainWindow.h"
#include <QCheckBox>
#include <QFontMetrics>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabBar>
#include <QToolButton>
#include <QVariantAnimation>
#include <climits>
#include <cerrno>
#include <cmath>

namespace {

// Length in milliseconds of the run between design and cut mode. One animation object serves both
// directions, so entering and leaving take the same time.
constexpr int KEditToCutMs = 350;
// Both job builders switch the maker's advance on for a job taller than this. The test is strict:
// a job of exactly 400 mm leaves it off, one of 400.5 mm turns it on.
constexpr float KAdvanceHeightMM = 400.0f;
constexpr int KJobLayersWidth = 135; // the cut-colour column beside the drawing, without a scroll bar
const char* const KCantOpenDevice = "(__Can't Open Device - make sure it is turned on and Online!__)";

// A job refused for the size of its command text: the log names the size and the user is told.
void TellJobTooLarge(const TKestoCutMaker& maker)
{
    // Zero means the text came out empty for another reason, such as nothing to cut. Both builders
    // therefore call this after every empty result, and the user hears of it only when size was
    // the cause.
    if (maker.JobTextRefused() <= 0)
        return;
    LogMsg(QStringLiteral("Cut job refused: about %1 bytes of cutter commands").arg(maker.JobTextRefused()));
    // The size is rounded up to whole megabytes and the limit down, so a job just over a
    // whole-megabyte limit does not show the same number twice. For example 3145729 bytes, one
    // more than 3 MB, gives (3145729 + 1048575) >> 20 = 4.
    ModalMessageDlg(
        TransStrSubst(QStringLiteral("(__The cut job is too large: it would make about [size] MB of cutter commands, more "
                                     "than the [limit] MB a job may have. Look for very long dashed lines or shapes far "
                                     "outside the cutting area.__)"),
                      {QString::number((maker.JobTextRefused() + (1 << 20) - 1) >> 20),
                       QString::number(TKestoCutMaker::kMaxJobText >> 20)}),
        mtError, mbOK);
}

// The cut log's form of the settings summary: one line per setting, " = " as a tab.
QString CutLogSettings(QString S)
{
    // Line breaks become commas first, so that the next two steps can fold the empty items blank
    // lines leave. "A = 1", a blank line and "B = 2" go from "A = 1, , B = 2" to "A = 1, B = 2",
    // and the last two steps then make the tabs and the line breaks.
    S.replace(QStringLiteral("\r\n"), QStringLiteral(", "));
    S.replace(QStringLiteral(", , "), QStringLiteral(", "));
    // The first pass does not rescan its own output, so four breaks in a row still leave ", , "
    // behind; this pass folds that rest into a single comma.
    S.replace(QStringLiteral(", , "), QStringLiteral(","));
    S.replace(QStringLiteral(" = "), QStringLiteral("\t"));
    // This must come last: until here the commas mark the item ends that the folding above looks
    // for.
    S.replace(QStringLiteral(","), QStringLiteral("\r\n"));
    return S;
}

// The tool box's cut settings; none (the pen, the cutter's own forces and speeds) without it.
TCutSettings ReadJobSettings(const TToolBox* Box) { return Box ? Box->CutSettings() : TCutSettings(); }

// The pointers are borrowed. List must outlive every use of the result, which is why both builders
// keep their path list in a local until the text is made. Order is kept, and a null entry stays
// null.
std::vector<const TGPGraphicsPath*> PathPointers(const std::vector<std::unique_ptr<TGPGraphicsPath>>& List)
{
    std::vector<const TGPGraphicsPath*> r;
    r.reserve(List.size());
    for (const auto& p : List)
        r.push_back(p.get());
    return r;
}

void SetIconFill(TShapeBox* B, uint32_t Col)
{
    // The icon may be absent, so callers pass their members without a check.
    if (!B)
        return;
    B->Fill = Col;
    B->update();
}

// The mask drops the alpha byte and the padding keeps six digits: 0xFF5A5B5E gives
// "background:#5a5b5e", and a colour with a zero red part keeps its leading zeros.
QString ColorCss(uint32_t Col) { return QStringLiteral("background:#%1").arg(Col & 0xFFFFFF, 6, 16, QLatin1Char('0')); }

} // namespace

// --- Hooks ----------------------------------------------------------------------------------------------

void TMainWindow::WireSendRoad()
{
    // The cut-colour column is found by object name inside the frame's host. The host is
    // remembered as its home, because SetCutThumbsVisible moves the column onto the window for cut
    // mode and must be able to give it back. This part and the port default below run even without
    // a tool box.
    if (FFrame && FFrame->Host())
        if (auto* box = FFrame->Host()->findChild<QScrollArea*>(QStringLiteral("VertScrollBox1"))) {
            FJobLayers = box;
            FJobLayersHome = FFrame->Host();
        }
    // A stored port wins over the cutter list's current one. If both are empty the setting stays
    // empty, and DoOnSendCutFile asks for a connection later.
    if (FSettings.PortID.isEmpty())
        FSettings.PortID = GlobalCutterList().GetCurrentPortID();
    if (!FToolBox)
        return;
    // The hooks hold a bare pointer to this window, so the tool box may call them only while the
    // window lives.
    FToolBox->OnSendToCutter = [this](QObject*) { DoOnSendToCutter(); };
    FToolBox->OnReturnToDesign = [this](QObject*) { DoOnReturnToDesign(); };
    FToolBox->OnSendCutFile = [this](QObject*) { DoOnSendCutFile(); };
    FToolBox->OnSavePltFile = [this](QObject*) { DoOnSavePltFile(); };
    FToolBox->OnConfigurePort = [this](QObject*) { DoOnConfigurePort(); };
    FToolBox->OnSelectCutter = [this](QObject*) { DoOnSelectCutter(); };
    // The host borrows the frame and the tool box as raw pointers, so both must exist before this
    // method runs and stay for as long as FCutterTests does. PortID points at the live setting, so
    // a port chosen later is seen without wiring again.
    TCutterTests::THost h;
    h.Frame = FFrame.get();
    h.ToolBox = FToolBox.get();
    h.PortID = &FSettings.PortID;
    h.Parent = this;
    h.CheckCutterInstalled = [this] { return CheckCutterInstalled(); };
    h.ConfigurePort = [this] { DoOnConfigurePort(); };
    h.SetDefBladeOffsetSteps = [this](int32_t v) { FSettings.DefBladeOffsetSteps = v; };
    // Test cuts get their device through the same member as real jobs, so a factory set in
    // FMakeDevice serves both.
    h.MakeDevice = [this](const QByteArray& Port) { return MakeDevice(Port); };
    FCutterTests = std::make_unique<TCutterTests>(h);
    // These two hooks use FCutterTests without a check, so they are set after it has been made.
    FToolBox->OnSendAreaTest = [this](QObject*) { FCutterTests->DoOnSendAreaTest(); };
    FToolBox->OnSendForceTest = [this](QObject*) { FCutterTests->DoOnSendForceTest(); };
}

void TMainWindow::PublishCutterTests(TActionDatalist* Datalist)
{
    // WireSendRoad makes no test object without a tool box; there is nothing to publish then.
    if (FCutterTests)
        FCutterTests->PublishActions(Datalist);
}

// This starts the transfer itself. DoOnSendToCutter, close in name, asks for the job's scope and
// origin and enters cut mode without sending anything.
void TMainWindow::ActSendToCut(QObject*) { DoOnSendCutFile(); }
void TMainWindow::ActSelectCutter(QObject*) { DoOnSelectCutter(); }
void TMainWindow::ActSetConnection(QObject*) { DoOnConfigurePort(); }
void TMainWindow::ActTransmitPLT(QObject*) { DoTransmitPltFile(); }

// --- Entering and leaving cut mode ----------------------------------------------------------------------

void TMainWindow::DoOnSendToCutter()
{
    // With shapes in the list the user first settles what is cut and where, and the answers go
    // into the editor's settings; cancelling changes nothing there. An empty list skips the dialog
    // and goes straight to the animation, which switches cut mode on at its end.
    FFrame->doObjectmode();
    TShapeDocEditor* ed = GlobalDocEditor();
    TRefList* list = ed ? ed->CurrShapeList() : nullptr;
    if (list && list->Count() > 0) {
        if (!ed->IsAnyShapesOnPage()) {
            ModalMessageDlg(TransStr(QStringLiteral("(__No shapes fully on Mat/Page!__)")), mtWarning, mbOK);
            return;
        }
        TSendJobDlg dlg(this);
        TransMan().TranslateForm(&dlg);
        const bool printAndCut = UserPaperSize().Enabled;
        int32_t selCount = 0;
        GlobalPropertyHub().PeekPropVal(PropID("PID_iSelCount"), selCount);
        // A print-and-cut job takes the whole page, so the selection is treated as empty. That
        // selects "all" below and disables the choice of selected shapes.
        if (printAndCut)
            selCount = 0;
        if (selCount <= 0) {
            dlg.rSelectAll->setChecked(true);
            dlg.rSelOnly->setEnabled(false);
        } else if (ed->pSendAllShapesToCut()) {
            dlg.rSelectAll->setChecked(true);
        } else {
            dlg.rSelOnly->setChecked(true);
        }
        switch (ed->pSendToOriginMethod()) {
        case sendTogether: dlg.rKeepTogether->setChecked(true); break;
        case sendAbsolutePos: dlg.rAbsolute->setChecked(true); break;
        default: dlg.rOrigin->setChecked(true); break;
        }
        // The origin buttons are locked but keep showing the stored method. The code after the
        // dialog reads their checked state, so a print-and-cut run writes the same method back
        // instead of changing it.
        if (printAndCut) {
            dlg.rAbsolute->setEnabled(false);
            dlg.rKeepTogether->setEnabled(false);
            dlg.rOrigin->setEnabled(false);
            dlg.cSendAsSameCol->hide();
        } else {
            dlg.cSendAsSameCol->show();
            dlg.cSendAsSameCol->setChecked(ed->pSendAllSingleCut());
        }
        dlg.SetIsPrintAndCut(printAndCut);
        TEditingFrame* frame = FFrame.get();
        // The preview captures the bare frame pointer; the dialog is modal and local to this call.
        dlg.OnRenderCutPreview = [frame](QPainter& C, float vw, float vh, bool All, bool WF) {
            return frame->CutCells().RenderSendToCutPreview(C, vw, vh, All, WF);
        };
        if (ShowFormModal(&dlg) != mrOk)
            return;
        // A disabled button counts as "all". If the stored choice was the selection and the dialog
        // opens with nothing selected, accepting it therefore stores "all" from then on.
        ed->SetpSendAllShapesToCut(!(dlg.rSelOnly->isEnabled() && dlg.rSelOnly->isChecked()));
        // isHidden tells whether the box itself was hidden above. isVisible would be false for it
        // in any case here, since the dialog has already closed, and the answer would be lost.
        if (!dlg.cSendAsSameCol->isHidden())
            ed->SetpSendAllSingleCut(dlg.cSendAsSameCol->isChecked());
        TSendToOriginMethod m = sendToOrigin;
        if (dlg.rAbsolute->isChecked())
            m = sendAbsolutePos;
        if (dlg.rKeepTogether->isChecked())
            m = sendTogether;
        ed->SetpSendToOriginMethod(m);
    }
    StartEditToCutAnimation(true);
}

void TMainWindow::DoOnReturnToDesign()
{
    FFrame->doObjectmode();
    // The animation must start before cut mode is switched off. Starting it backwards applies the
    // value 1 at once, which asks SetCutMode for cut mode; with the two calls swapped, that would
    // switch it on again.
    StartEditToCutAnimation(false);
    SetCutMode(false);
}

void TMainWindow::LeaveCutMode()
{
    // An animation still on its way into cut mode must not switch it on after the user left.
    if (!FCutMode && FEditToCutAni && FAniToCut && FEditToCutAni->state() == QAbstractAnimation::Running) {
        // A stopped animation does not emit finished, so the handler that applies the end value
        // stays quiet. The value is set to 0 by hand to bring the edit tools back from wherever
        // the run had taken them.
        FEditToCutAni->stop();
        FAniToCut = false;
        SetEditToCutValue(0);
        return;
    }
    if (FCutMode)
        DoOnReturnToDesign();
}

void TMainWindow::StartEditToCutAnimation(bool ToCut)
{
    if (!FEditToCutAni) {
        // The animation is made on first use and belongs to the window. Its handlers are connected
        // here once, so later runs do not add further calls.
        FEditToCutAni = new QVariantAnimation(this);
        FEditToCutAni->setObjectName(QStringLiteral("EditToCutAni"));
        FEditToCutAni->setDuration(KEditToCutMs);
        FEditToCutAni->setEasingCurve(QEasingCurve::InCubic);
        QObject::connect(FEditToCutAni, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            const float f = v.toFloat();
            // Backwards the start value was applied when it started; a repeat would re-enter cut mode.
            if (!FAniToCut && f >= 1)
                return;
            SetEditToCutValue(f);
        });
        // The end value is applied once more, exactly, because SetEditToCutValue compares with 1.
        // The repeat is harmless: SetCutMode returns when the mode does not change.
        QObject::connect(FEditToCutAni, &QVariantAnimation::finished, this,
                         [this] { SetEditToCutValue(FEditToCutAni->endValue().toFloat()); });
    }
    // A run in the other direction may still be going. It is stopped, and the direction flag
    // changed, before any new value can reach the handler above, which reads the flag.
    FEditToCutAni->stop();
    FAniToCut = ToCut;
    {
        // New key values on a stopped animation report the value at its old time at once (after a
        // finished run, the new end); only the start value applied below may reach the window.
        const QSignalBlocker quiet(FEditToCutAni);
        FEditToCutAni->setStartValue(ToCut ? 0.0f : 1.0f);
        FEditToCutAni->setEndValue(ToCut ? 1.0f : 0.0f);
    }
    // The signals were blocked while the key values changed, so the start value is applied by
    // hand, and the tools are in place before the first tick.
    SetEditToCutValue(ToCut ? 0.0f : 1.0f);
    FEditToCutAni->start();
}

void TMainWindow::SetEditToCutValue(float V)
{
    FEditToCutValue = V;
    PlaceEditTools();
    if (FPopup && FSide) {
        QWidget* bar = FPopup->LayoutBottomTools();
        // The bottom bar fades against the value: 0.25 leaves it at 0.75 opacity. At 1 it is
        // hidden outright, and below 1 it is shown again only in edit mode.
        SetControlOpacity(bar, 1 - V);
        if (V >= 1)
            bar->hide();
        else if (IsEditMode())
            bar->show();
    }
    // The exact comparison is meant: every value short of 1 asks for design mode, so cut mode
    // comes on at the very end of the run and not at 0.99.
    SetCutMode(V == 1);
}

void TMainWindow::SetCutMode(bool Value)
{
    // Each animation step ends here, so a repeated value must do nothing. Otherwise the shapes
    // would be backed up a second time after they had been moved.
    if (Value == FCutMode)
        return;
    FCutMode = Value;
    LogMsg(QStringLiteral("SetCutMode: ") + (Value ? QStringLiteral("on") : QStringLiteral("off")));
    // The column's move, the fits and the redraws below make one fit and one drawing.
    const TViewport::TBatch batch(FFrame->View());
    if (QCheckBox* c = FFrame->CutJob().CutModeCheck())
        c->setChecked(false);
    if (QCheckBox* c = FFrame->CutJob().FinalPrintCheck())
        c->setChecked(false);
    if (auto* line = findChild<QWidget*>(QStringLiteral("RectWhiteLine")))
        line->setVisible(!Value);
    if (FToolBox) {
        FToolBox->LayoutCutTools()->setVisible(Value);
        if (Value)
            FToolBox->LayoutCutTools()->raise();
        FToolBox->LayoutEditTools()->setVisible(!Value);
    }
    if (Value && FPopup)
        FPopup->LayoutBottomTools()->hide();
    if (TShapeDocEditor* ed = GlobalDocEditor())
        ed->SetIsCutMode(Value);
    FFrame->SelectionPointer().NoSolidPreview = Value;
    FMyTabs->setVisible(!Value);
    FMyTabsAdd->setVisible(!Value);
    if (FBrowser)
        FBrowser->SetVisibleState(false);
    uint32_t bg, icon;
    if (Value) {
        FSide->SetStickyExpand(false);
        FLayoutEPB->move(5, 0);
        // The backup comes before the move and the mirroring. What RestoreShapes puts back on
        // leaving is then the design as drawn, not its place on the mat.
        FFrame->CutJob().BackupShapes();
        FFrame->CutJob().MoveToMatOrigin(UserPaperSize().Enabled);
        if (FToolBox && FToolBox->MirrorJob())
            FFrame->CutJob().MirrorAllShapes();
        bg = 0xFF5A5B5E;
        icon = 0xFFA0A0A0;
    } else {
        FFrame->CutJob().RestoreShapes();
        FLayoutEPB->move(5, 24);
        bg = 0xFFFFFFFF;
        icon = 0xFF5A5B5E;
    }
    // The panel keeps 5 pixels free at the right and the bottom. In a drawing area of 800 by 600
    // it becomes 790 by 595 in cut mode, where its top is 0, and 790 by 571 in design mode, where
    // its top is 24. It must follow the moves above, as it reads the new position.
    FLayoutEPB->resize(std::max(0, FLayoutGL->width() - 5 - FLayoutEPB->x()),
                       std::max(0, FLayoutGL->height() - 5 - FLayoutEPB->y()));
    UpdateTopMenuBar();
    SetIconFill(FpbObjMode, icon);
    SetIconFill(FpbPan, icon);
    SetIconFill(FpbZoom, icon);
    SetIconFill(FPathZoomAll, icon);
    FRectPanBar->setStyleSheet(ColorCss(icon));
    FRectZoomBar->setStyleSheet(ColorCss(icon));
    // The percentage sits on the canvas, whose colour is bg: it takes the icons' colour.
    if (auto* label = FLayoutZoom->findChild<TTextLabel*>(QStringLiteral("Label100pc"))) {
        label->Color = icon;
        label->update();
    }
    FFrame->View().SetCurrBGColor(bg);
    FFrame->doObjectmode();
    // This changes the width of the drawing area, so it runs before the final fit below.
    SetCutThumbsVisible(!Value);
    FFrame->View().doZoomAll(25);
    FFrame->doRedraw();
    GlobalPropertyHub().StateChanged();
}

void TMainWindow::SetCutThumbsVisible(bool Visible)
{
    FCutThumbsVisible = Visible;
    if (FSide) {
        // The design library stays shut when it was shut before cut mode.
        for (QWidget* w : {static_cast<QWidget*>(FSide->pbLeft()), static_cast<QWidget*>(FSide->SideTabPath()),
                           FSide->CellColumn(), FSide->FooterBlock()})
            if (w)
                w->setVisible(Visible);
        if (!Visible && FSide->LayoutDesLib())
            FSide->LayoutDesLib()->hide();
    }
    const bool shapes = FFrame->HasShapes();
    const int right = FLayoutGL->x() + FLayoutGL->width();
    // The drawing starts at 55 in design mode, at 135 + 5 = 140 beside the cut-colour column, and
    // at 10 in cut mode without shapes. Its right edge stays put: an area from 55 to 1000 becomes
    // 860 wide when it starts at 140.
    const int x = Visible ? 55 : (shapes ? KJobLayersWidth + 5 : 10);
    FLayoutGL->setGeometry(x, FLayoutGL->y(), std::max(0, right - x), FLayoutGL->height());
    PlaceCutTools(); // the cut tools keep to the right edge
    if (FJobLayers) {
        // The print cell's preview button goes with the column (the frame's host is never shown); the
        // cells decide whether it shows.
        QWidget* preview = FFrame->CutJob().PreviewButton();
        // The state is read before any move because setParent hides a widget, and it is put back
        // afterwards. isHidden gives the button's own state even though its host is not on screen.
        const bool previewShown = preview && !preview->isHidden();
        if (shapes && !Visible) {
            FJobLayers->setParent(FRoot);
            FJobLayers->resize(x - 5, FLayoutGL->height());
            FJobLayers->show();
            FJobLayers->raise();
            if (preview) {
                preview->setParent(FRoot);
                preview->setVisible(previewShown);
            }
            // This follows the change of parent, since PlaceJobLayers does nothing for a column
            // that is not on the window. It may also widen the column and push the drawing further
            // right.
            PlaceJobLayers();
        } else {
            FJobLayers->hide();
            FJobLayers->setParent(FJobLayersHome);
            // A button that is already at home is left alone, so the state its cells gave it is
            // not touched.
            if (preview && preview->parentWidget() != FJobLayersHome) {
                preview->setParent(FJobLayersHome);
                preview->setVisible(previewShown);
            }
        }
    }
    FFrame->View().doZoomAll(0);
}

// The cut-colour column down the window's left, the preview button at its foot; a caption too wide for
// the column takes two lines.
void TMainWindow::PlaceJobLayers()
{
    // The column is on the window only in cut mode with shapes; at other times there is nothing to
    // place.
    QWidget* jobLayers = JobLayersOnWindow();
    if (!jobLayers)
        return;
    int h = FLayoutGL->height();
    auto* preview = qobject_cast<QPushButton*>(FFrame ? FFrame->CutJob().PreviewButton() : nullptr);
    if (preview && preview->parentWidget() == FRoot) {
        const int w = std::max(0, jobLayers->width() - 10);
        QString caption = TransStr(QStringLiteral("(__Cut Preview__)"));
        const QFontMetrics fm(preview->font());
        // The text gets the button's width less 12 pixels: a column of 135 gives a button of 125
        // and 113 pixels for the caption.
        const int room = w - 12;
        if (fm.horizontalAdvance(caption) > room) {
            // Break at the space that leaves the wider line narrowest.
            int best = -1, widest = INT_MAX;
            // Each space is tried as the break, and the wider of the two resulting lines is what
            // counts. The earliest space wins a tie. A leading space is passed over, and a caption
            // without spaces stays on one line however wide it is.
            for (int i = caption.indexOf(QLatin1Char(' ')); i > 0; i = caption.indexOf(QLatin1Char(' '), i + 1)) {
                const int wide = std::max(fm.horizontalAdvance(caption.left(i)), fm.horizontalAdvance(caption.mid(i + 1)));
                if (wide < widest) {
                    widest = wide;
                    best = i;
                }
            }
            if (best > 0)
                caption[best] = QLatin1Char('\n');
        }
        preview->setText(caption);
        // With a line height of 16, two lines make a button of 44 pixels. A column of 600 then
        // shrinks to 546, and the button runs from 551 to 595, with 5 pixels free above and below.
        const int ph = fm.height() * int(caption.count(QLatin1Char('\n')) + 1) + 12;
        h = std::max(0, h - ph - 10);
        preview->setGeometry(5, FLayoutGL->y() + h + 5, w, ph);
        preview->raise();
    }
    // Cells taller than the column bring its scroll bar: the column widens by the bar and the drawing
    // moves right, so the bar covers no cell's right side.
    if (auto* area = qobject_cast<QScrollArea*>(jobLayers); area && area->widget()) {
        // The need for a scroll bar is worked out from the heights, and its width taken from the
        // size hint, so neither waits for the bar to appear. A 17-pixel bar makes the column 152
        // wide and starts the drawing at 157; once the cells fit again, both go back.
        const bool bar = area->widget()->height() > h - 2 * area->frameWidth();
        const int w = KJobLayersWidth + (bar ? area->verticalScrollBar()->sizeHint().width() : 0);
        if (jobLayers->width() != w) {
            jobLayers->resize(w, jobLayers->height());
            const int right = FLayoutGL->x() + FLayoutGL->width();
            FLayoutGL->setGeometry(w + 5, FLayoutGL->y(), std::max(0, right - w - 5), FLayoutGL->height());
            PlaceCutTools();
        }
    }
    jobLayers->setGeometry(0, FLayoutGL->y(), jobLayers->width(), h);
}

QWidget* TMainWindow::JobLayersOnWindow() const
{
    // The parent widget itself records where the column is, so no separate flag can disagree with
    // it.
    return FJobLayers && FJobLayers->parentWidget() == FRoot ? FJobLayers : nullptr;
}

// --- The cutter and its connection ----------------------------------------------------------------------

bool TMainWindow::CheckCutterInstalled()
{
    // The list is written out before the call because the call may change it; KeepCutterChanges is
    // given that earlier state. The other two cutter commands do the same.
    const QStringList before = GlobalCutterList().SaveToStringList();
    // The leading colons choose the free function; without them the name would mean this method.
    const bool installed = ::CheckCutterInstalled(this, GlobalCutterList(), FSettings.PortID, FToolBox.get());
    KeepCutterChanges(before);
    return installed;
}

void TMainWindow::DoOnSelectCutter()
{
    const QStringList before = GlobalCutterList().SaveToStringList();
    SelectCutter(this, GlobalCutterList(), FSettings.PortID, FToolBox.get());
    FSettings.CutterID = GlobalCurrentCutterID();
    KeepCutterChanges(before);
    GlobalPropertyHub().StateChanged();
}

void TMainWindow::DoOnConfigurePort()
{
    const QStringList before = GlobalCutterList().SaveToStringList();
    ConfigureCutterPort(this, GlobalCutterList(), FSettings.PortID, FToolBox.get());
    KeepCutterChanges(before);
    GlobalPropertyHub().StateChanged();
}

std::unique_ptr<TIODevice> TMainWindow::MakeDevice(const QByteArray& PortID) const
{
    // A factory set in FMakeDevice takes the place of the one that goes by port. The caller owns
    // the device either way.
    return FMakeDevice ? FMakeDevice(PortID) : CreateIODeviceFromPortID(PortID);
}

bool TMainWindow::OpenCutterDevice()
{
    // A port that gave no device ends like one that does not answer, so callers need a single
    // message for both.
    if (!FIODevice)
        return false;
    // Connecting may take up to the device's connect time-out: the window keeps turning meanwhile.
    return RunDeviceReadyCheck(this, *FIODevice);
}

bool TMainWindow::SendToDevice(const QByteArray& Data, bool& Aborted)
{
    // Aborted is written on entry, so callers never read an old value. FIODevice must be set: both
    // senders get here only after OpenCutterDevice succeeded.
    Aborted = false;
    TSendOutcome outcome = soNotRun;
    {
        // The dialog works on a raw pointer to the device, so it lives in its own block and is
        // gone before the device is closed.
        TSendCutfileDlg dlg(this);
        TransMan().TranslateForm(&dlg);
        dlg.FPltData = Data;
        dlg.FIODev = FIODevice.get();
        ShowFormModal(&dlg);
        outcome = dlg.Outcome();
    }
    try {
        // The outcome is already known, so an error while closing is dropped and does not turn a
        // completed transfer into a failed one.
        FIODevice->CloseDevice();
    } catch (...) {
    }
    // There are three results for the caller: true for a completed transfer, false with Aborted
    // for one the user stopped, and false without it for a failure, which is the one worth a
    // message.
    Aborted = outcome == soAborted;
    LogMsg(QStringLiteral("Send outcome: %1").arg(int(outcome)));
    return outcome == soCompleted;
}

// --- Building the job -----------------------------------------------------------------------------------

void TMainWindow::UpdateToolPresence(const std::vector<std::unique_ptr<TGPGraphicsPath>>& List)
{
    // The mask is started afresh for each job and counts bits from jtFold: a fold path sets bit 0.
    // Null paths and tools outside the range from jtFold to jtPerf leave no mark.
    FJobTools = 0;
    for (const auto& p : List)
        if (p && p->FToolID >= jtFold && p->FToolID <= jtPerf)
            FJobTools |= uint8_t(1u << (p->FToolID - jtFold));
}

QByteArray TMainWindow::BuildCutPltFile()
{
    // Paths become contours and contours become command text. An empty array stands for "no job"
    // whichever stage came to nothing, and the callers simply stop on it.
    auto list = FFrame->CutJob().BuildGPPathListCutLayer(false);
    if (!list || list->empty())
        return QByteArray();
    UpdateToolPresence(*list);
    TKestoCutMaker maker;
    const TCutSettings s = ReadJobSettings(FToolBox.get());
    LogMsg(QStringLiteral("Cutter Settings:\tBOS: ") + FloatToStrProgram(s.BladeOffsetMM) + QStringLiteral(" , OC: ") +
           FloatToStrProgram(s.OverCutMM) + QStringLiteral(" , FS: ") + QString::number(s.Force) +
           QStringLiteral(" , VS: ") + QString::number(s.Speed));
    maker.Apply(s);
    const std::vector<const TGPGraphicsPath*> paths = PathPointers(*list);
    TCutfileGeoRef geo = maker.BuildSimpleCutFileGeo(&paths);
    maker.SetCuttingOrder(1);
    bool advance = false;
    if (geo && geo->ContourCount() > 0) {
        // The height comes from the built contours, so whatever the settings add to the shapes
        // counts too. Without contours advance stays off.
        const TBounds2D b = geo->Bounds();
        advance = BoundsHeight(b) > KAdvanceHeightMM;
    }
    maker.SetAdvance(advance);
    const QByteArray text = geo ? maker.BuildPltFile(geo.Get()) : QByteArray();
    // Nothing the cutter could cut is no job, not a job of blanks.
    if (text.isEmpty()) {
        TellJobTooLarge(maker);
        return QByteArray();
    }
    return text + QByteArray(7, ' ');
}

QByteArray TMainWindow::BuildArmsPltFile()
{
    // The path builder fills in W and H, the size of the whole job. They serve twice: as the
    // rectangle of the marks, from 0,0 to W,H, and as the height that decides on advance.
    float W = 0, H = 0;
    auto list = FFrame->CutJob().BuildGPPathListsArms(W, H);
    if (!list || list->empty())
        return QByteArray();
    UpdateToolPresence(*list);
    TKestoCutMaker maker;
    maker.Apply(ReadJobSettings(FToolBox.get()));
    const std::vector<const TGPGraphicsPath*> paths = PathPointers(*list);
    TCutfileGeoRef geo = maker.BuildSimpleCutFileGeo(&paths);
    if (geo) {
        // The marks belong to the geometry and must be set before BuildPltFile turns it into text.
        geo->SetHasArms(true);
        geo->SetMarkBounds(MakeBoundsXY(0, 0, W, H));
    }
    maker.SetCuttingOrder(1);
    maker.SetAdvance(H > KAdvanceHeightMM);
    const QByteArray text = geo ? maker.BuildPltFile(geo.Get()) : QByteArray();
    if (text.isEmpty()) {
        TellJobTooLarge(maker);
        return QByteArray();
    }
    // This job ends in "!PG;" and four blanks where BuildCutPltFile adds seven blanks. The tail is
    // added after the test for empty text, so a failed build still reads as no job.
    return text + QByteArray("!PG;") + QByteArray(4, ' ');
}

// --- Sending --------------------------------------------------------------------------------------------

void TMainWindow::DoOnSendCutFile()
{
    if (!CheckCutterInstalled())
        return;
    // The connection dialog is offered once. The port is tested again below because the user may
    // close that dialog without choosing one.
    if (FSettings.PortID.isEmpty())
        DoOnConfigurePort();
    LogMsg(QStringLiteral("DoOnSendCutFile - - - - - - - - - - - - - - - - - - - - - - - -\r\n"));
    if (FSettings.PortID.isEmpty()) {
        ModalMessageDlg(TransStr(QStringLiteral("(__Port Not Set!\\nPlease set the cutter connection settings!__)")),
                        mtError, mbOK);
        return;
    }
    // The old device is destroyed before the new one is made. A plain assignment would build the
    // new one first, while the old could still hold the same port.
    FIODevice.reset();
    FIODevice = MakeDevice(FSettings.PortID);
    LogMsg(QStringLiteral("DoSendCutFile:\t") + QString::fromLatin1(FSettings.PortID));
    // The job is built before the cutter is contacted, so an empty one ends here without a
    // connection.
    const QByteArray text = FFrame->IsArmsJob() ? BuildArmsPltFile() : BuildCutPltFile();
    if (text.isEmpty())
        return;
    LogMsg(QStringLiteral("PLT File:\t%1 bytes").arg(text.size())); // the size, never the whole text
    if (!OpenCutterDevice()) {
        LogMsg(QStringLiteral("Cant Open Device!"));
        ModalMessageDlg(TransStr(QString::fromLatin1(KCantOpenDevice)), mtWarning, mbOK);
        return;
    }
    const TCutSettings s = ReadJobSettings(FToolBox.get());
    QString S = s.SummaryToolLine() + QStringLiteral("\r\n");
    auto add = [&S](const char* Label, int32_t Value) { TCutSettings::AddSummaryValue(S, Label, Value); };
    // Only tools the job uses are listed. This relies on the build above, which noted them through
    // UpdateToolPresence.
    if (HasJobTool(jtBlade)) {
        add("Force = ", s.Force);
        add("Speed = ", s.Speed);
    }
    if (HasJobTool(jtFold)) {
        add("Fold Force = ", s.Force1);
        add("Fold Speed = ", s.Speed1);
    }
    if (HasJobTool(jtPerf)) {
        add("Perf Force = ", s.Force2);
        add("Perf Speed = ", s.Speed2);
    }
    const QString cutterLine = TransStr(QStringLiteral("(__Cutter:__)")) + QStringLiteral("\t") +
                               GlobalCutterList().GetCurrentCutterDesc() + QStringLiteral("\r\n\r\n");
    // Two texts part here: the user sees the shortened summary, while S keeps the full one for the
    // cut log. Both get the cutter's name in front.
    const QString shown = cutterLine + TCutSettings::ShownSummary(S);
    S = cutterLine + S;
    if (ModalMessageDlg(TransStr(QStringLiteral("(__Send artwork to cutter?\\n\\nEnsure machine is ready!__)")) +
                            QStringLiteral("\r\n\r\n") + shown,
                        mtConfirmation, mbYes | mbNo) != mrYes) {
        try {
            // The readiness check has already opened the device, so a "no" has to close it again.
            // Nothing was sent, and an error in closing is of no interest.
            FIODevice->CloseDevice();
        } catch (...) {
        }
        return;
    }
    bool aborted = false;
    if (!SendToDevice(text, aborted)) {
        // An aborted or failed transfer is no cut: nothing is logged, the colour is not marked cut
        // and the document stays as it was. Only a failure is reported.
        if (aborted)
            return;
        LogMsg(QStringLiteral("Send failed"));
        ModalMessageDlg(
            TransStr(QStringLiteral("(__Sending failed - make sure the cutter is turned on and Online!__)")), mtWarning,
            mbOK);
        return;
    }
    TShapeDocEditor* ed = GlobalDocEditor();
    TShapeDoc* doc = ed ? ed->CurrDoc() : nullptr;
    // Without a document there is no log to write, but the cut did take place, so the colour is
    // still marked below.
    if (doc) {
        const QString E = TransStr(QStringLiteral("(__Send to Cutter:__)")) + QStringLiteral("\r\nDate:\t") +
                          QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat) +
                          QStringLiteral("\r\nColor:\t") + FFrame->CutJob().GetCurrCutCellDesc();
        // The heading and the settings are added to a copy of the log, which is stored once when
        // both are in.
        QString log = TShapeDocEditor::AddLineToStringList(doc->CutLog(), E);
        log = TShapeDocEditor::AddLineToStringList(log, CutLogSettings(S) + QStringLiteral("\r\n"));
        doc->SetCutLog(log);
        doc->MarkDocChanged();
    }
    FFrame->CutJob().SetHasCutCurrCol();
    GlobalPropertyHub().StateChanged();
}

void TMainWindow::DoOnSavePltFile()
{
    // The file gets the same bytes a cutter would be sent, tail included, and needs neither a port
    // nor a cutter. Building first means an empty job does not ask for a file name.
    const QByteArray text = FFrame->IsArmsJob() ? BuildArmsPltFile() : BuildCutPltFile();
    if (text.isEmpty())
        return;
    TSaveDialog dlg;
    dlg.Title = TransStr(QStringLiteral("(__Save PLT file__)"));
    dlg.Filter = TransStr(QStringLiteral("(__PLT File__)")) + QStringLiteral("|*.plt");
    dlg.DefaultExt = QStringLiteral("plt");
    if (!ExecuteDialogModal(&dlg) || dlg.FileName.isEmpty())
        return;
    // errno is read right after each step: the reason names what failed (a full disk fails the
    // flush of a small file; a commit after a failed flush would still replace the old file).
    QSaveFile f(dlg.FileName);
    // A successful call does not clear errno, so it is zeroed before each step; otherwise an error
    // from earlier work could be given as the reason.
    errno = 0;
    bool ok = f.open(QIODevice::WriteOnly);
    int err = errno;
    if (ok) {
        errno = 0;
        // A short write counts as failure, and the flush runs only after a full one.
        ok = f.write(text) == text.size() && f.flush();
        err = errno;
        if (!ok)
            f.cancelWriting();
    }
    if (ok) {
        errno = 0;
        // The bytes have gone to a temporary file so far. The commit puts it in place of the
        // target, so any earlier failure leaves an existing file as it was.
        ok = f.commit();
        err = errno;
    }
    if (!ok) {
        const QString reason = WriteFailureReason(err, f, dlg.FileName);
        LogMsg(QStringLiteral("Unable to save PLT file: ") + dlg.FileName + QStringLiteral(" ") + reason);
        ModalMessageDlg(TransStr(QStringLiteral("(__Unable to save file!__)")) + QStringLiteral("\r\n\r\n") +
                            dlg.FileName + QStringLiteral("\r\n\r\n") + reason,
                        mtError, mbOK);
    }
}

void TMainWindow::DoTransmitPltFile()
{
    // This road only needs a port: it neither checks for an installed cutter nor opens the
    // connection dialog.
    if (FSettings.PortID.isEmpty()) {
        ModalMessageDlg(TransStr(QStringLiteral("(__Port Not Set!__)")), mtInformation, mbOK);
        return;
    }
    TOpenDialog dlg;
    dlg.Title = TransStr(QStringLiteral("(__Send PLT file...__)"));
    dlg.Filter = TransStr(QStringLiteral("(__PLT File__)")) + QStringLiteral("|*.plt");
    dlg.DefaultExt = QStringLiteral("plt");
    // A folder, or a name whose file does not exist, is dropped here without a message.
    if (!ExecuteDialogModal(&dlg) || !QFileInfo(dlg.FileName).isFile())
        return;
    QFile f(dlg.FileName);
    if (!f.open(QIODevice::ReadOnly))
        return;
    // The bytes go out as they are. The document has no part in this, so no cut log is written and
    // no colour is marked as cut.
    const QByteArray bytes = f.readAll();
    if (bytes.isEmpty())
        return;
    FIODevice.reset();
    FIODevice = MakeDevice(FSettings.PortID);
    if (!OpenCutterDevice()) {
        ModalMessageDlg(TransStr(QString::fromLatin1(KCantOpenDevice)), mtWarning, mbOK);
        return;
    }
    bool aborted = false;
    // A transfer the user stopped needs no message. SendToDevice has closed the device by now,
    // whatever the result.
    if (!SendToDevice(bytes, aborted) && !aborted)
        ModalMessageDlg(
            TransStr(QStringLiteral("(__Sending failed - make sure the cutter is turned on and Online!__)")), mtWarning,
            mbOK);
}
