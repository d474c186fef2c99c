#include "editor/commands/CommandTables.h"
#include "editor/dialogs/ToolPaletteDlg.h"
#include "editor/view/EditorHost.h"
#include "editor/view/ToolCommand.h"
#include "foundation/text/TransMan.h"

#include <QCheckBox>
#include <QWidget>

namespace CommandTablesLocal {

// Tools that open a dialog hide the palette meanwhile.
bool ToolOpensDialog(int32_t ToolNo)
{
    return ToolNo == tcArcText || ToolNo == tcPathText || ToolNo == tcConeWarp || ToolNo == tcExportArtwork ||
           ToolNo == tcExportPdf || ToolNo == tcExportSvg;
}

} // namespace CommandTablesLocal

TCommandTables::TCommandTables(IEditorHost& Host) : FHost(Host) {}

TCommandTables::~TCommandTables() = default;

// --- Actions ---------------------------------------------------------------------------------------------

void TCommandTables::SetActionHandler(int32_t AID, TActionProc Handler)
{
    if (Handler)
        FActionHandlers[AID] = Handler;
    else
        FActionHandlers.erase(AID);
}

bool TCommandTables::HasActionHandler(int32_t AID) const { return FActionHandlers.count(AID) != 0; }

TActionProc TCommandTables::ActionHandler(int32_t AID) const
{
    const auto it = FActionHandlers.find(AID);
    return it == FActionHandlers.end() ? TActionProc() : it->second;
}

// --- Tools and palette -----------------------------------------------------------------------------------

void TCommandTables::SetToolHandler(int32_t ToolNo, std::function<void()> Handler)
{
    if (Handler)
        FToolHandlers[ToolNo] = std::move(Handler);
    else
        FToolHandlers.erase(ToolNo);
    if (FToolPalette)
        FToolPalette->RefreshButtons();
}

bool TCommandTables::HasToolHandler(int32_t ToolNo) const { return FToolHandlers.count(ToolNo) != 0; }

bool TCommandTables::PerformTool(int32_t ToolNo)
{
    const bool paletteShown = FToolPalette && FToolPalette->isVisible();
    if (QWidget* pb = FHost.Canvas(); pb && pb->window())
        pb->window()->activateWindow();
    const auto it = FToolHandlers.find(ToolNo);
    if (it == FToolHandlers.end())
        return false;
    if (FToolPalette && CommandTablesLocal::ToolOpensDialog(ToolNo))
        FToolPalette->hide();
    const std::function<void()> run = it->second; // the handler may replace itself
    FHost.Guard(QStringLiteral("Tool %1").arg(ToolNo), run);
    if (paletteShown && FToolPalette)
        FToolPalette->show();
    return true;
}

TToolPaletteDlg* TCommandTables::ShowToolPalette()
{
    const bool first = !FToolPalette;
    if (first) {
        FToolPalette = std::make_unique<TToolPaletteDlg>();
        TransMan().TranslateForm(FToolPalette.get());
        FToolPalette->OnToolCommand = [this](int32_t No) { PerformTool(No); };
        FToolPalette->ToolAvailable = [this](int32_t No) { return HasToolHandler(No); };
        if (QWidget* pb = FHost.Canvas(); pb && pb->window()) {
            const QRect m = pb->window()->frameGeometry();
            FToolPalette->move(m.left() + m.width() - FToolPalette->width() - 284, m.top() + 80);
        }
    }
    FToolPalette->show();
    if (first)
        FToolPalette->CollapseCheck->setChecked(true);
    return FToolPalette.get();
}
