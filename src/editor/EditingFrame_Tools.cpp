// The tool dispatcher, the tool palette and the diagnostic controls (the create-shape tool of edit
// mode 14 is editor/commands/NewShapeTool.h).
#include "editor/EditingFrame.h"

#include "document/ShapeDoc.h"
#include "document/ShapeDocEditor.h"
#include "editor/nodes/NodeEditor.h"
#include "editor/dialogs/ToolPaletteDlg.h"
#include "foundation/hub/Datalists.h"
#include "foundation/hub/PropertyHub.h"
#include "foundation/text/TransText.h"
#include "foundation/ui/ModalWrappers.h"
#include "render/gl/GLLayerManagerClass.h"
#include "foundation/text/TransMan.h"

#include <QCheckBox>
#include <QTimer>
#include <QWidget>
#include <cmath>

namespace {

// Tools that open a dialog hide the palette meanwhile.
bool ToolOpensDialog(int32_t ToolNo)
{
    return ToolNo == tcArcText || ToolNo == tcPathText || ToolNo == tcConeWarp || ToolNo == tcExportArtwork ||
           ToolNo == tcExportPdf || ToolNo == tcExportSvg;
}

} // namespace

// --- Dispatcher and palette ----------------------------------------------------------------------------

void TEditingFrame::SetToolHandler(int32_t ToolNo, std::function<void()> Handler)
{
    if (Handler)
        FToolHandlers[ToolNo] = std::move(Handler);
    else
        FToolHandlers.erase(ToolNo);
    if (FToolPalette)
        FToolPalette->RefreshButtons();
}

bool TEditingFrame::HasToolHandler(int32_t ToolNo) const { return FToolHandlers.count(ToolNo) != 0; }

bool TEditingFrame::doPerformTool(int32_t ToolNo)
{
    const bool paletteShown = FToolPalette && FToolPalette->isVisible();
    if (QWidget* pb = Canvas(); pb && pb->window())
        pb->window()->activateWindow();
    const auto it = FToolHandlers.find(ToolNo);
    if (it == FToolHandlers.end())
        return false;
    if (FToolPalette && ToolOpensDialog(ToolNo))
        FToolPalette->hide();
    const std::function<void()> run = it->second; // the handler may replace itself
    Guard(QStringLiteral("Tool %1").arg(ToolNo), run);
    if (paletteShown && FToolPalette)
        FToolPalette->show();
    return true;
}

TToolPaletteDlg* TEditingFrame::ShowToolPalette()
{
    const bool first = !FToolPalette;
    if (first) {
        FToolPalette = std::make_unique<TToolPaletteDlg>();
        TransMan().TranslateForm(FToolPalette.get());
        FToolPalette->OnToolCommand = [this](int32_t No) { doPerformTool(No); };
        FToolPalette->ToolAvailable = [this](int32_t No) { return HasToolHandler(No); };
        if (QWidget* pb = Canvas(); pb && pb->window()) {
            const QRect m = pb->window()->frameGeometry();
            FToolPalette->move(m.left() + m.width() - FToolPalette->width() - 284, m.top() + 80);
        }
    }
    FToolPalette->show();
    if (first)
        FToolPalette->CollapseCheck->setChecked(true);
    return FToolPalette.get();
}

// --- Diagnostic controls ---------------------------------------------------------------------------------

void TEditingFrame::ScrollLogCheckChange(bool Checked)
{
    FLog.reset();
    if (Checked)
        FLog = std::make_unique<QStringList>();
}

void TEditingFrame::ThumbSettleIntervalChange(double Value)
{
    if (FThumbSettleTimer && std::isfinite(Value) && Value >= 1 && Value <= 3600000)
        FThumbSettleTimer->setInterval(int(std::lround(Value)));
}

void TEditingFrame::dUndoClick() { DoUndo(nullptr); }
void TEditingFrame::dRedoClick() { DoRedo(nullptr); }
