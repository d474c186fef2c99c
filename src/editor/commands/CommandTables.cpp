/*
 * Holds the declared command rows beside two lookup maps, one from action id to handler and one
 * from tool number to handler. AddCommand fills both maps from a row, and the setters can later
 * replace or remove an entry, so at run time the maps decide what runs while the rows supply
 * conditions, palette places and the dialog flag. PublishActions joins rows and map for a given
 * job state. The palette is built from the rows on the first ShowToolPalette, and its callbacks
 * lead back into PerformTool and HasToolHandler.
 */
#include "editor/commands/CommandTables.h"
#include "editor/dialogs/ToolPaletteDlg.h"
#include "editor/view/CommandRow.h"
#include "editor/view/EditorHost.h"
#include "editor/view/ToolCommand.h"
#include "foundation/hub/Datalists.h"
#include "foundation/hub/PropertyHub.h"
#include "foundation/text/TransMan.h"

#include <QCheckBox>
#include <QWidget>
#include <algorithm>

TCommandTables::TCommandTables(IEditorHost& Host) : FHost(Host) {}

TCommandTables::~TCommandTables() = default;

// --- Rows ------------------------------------------------------------------------------------------------

void TCommandTables::AddCommand(TCommandRow Row)
{
    // A row without Run leaves alone any handler already installed for its action.
    if (Row.Action && Row.Run)
        SetActionHandler(PropID(Row.Action), Row.Run);
    if (Row.Tool != tcNone)
        if (std::function<void()> tool = CommandToolHandler(Row))
            SetToolHandler(Row.Tool, std::move(tool));
    // The row is moved last because the steps above still read it.
    FCommands.push_back(std::move(Row));
}

void TCommandTables::PublishActions(const TJobState& State, TActionDatalist& Datalist) const
{
    for (const TCommandRow& row : FCommands) {
        if (!row.Action || (row.When && !row.When(State)))
            continue;
        const int32_t id = PropID(row.Action);
        // The handler comes from the map, not from row.Run, so one replaced through
        // SetActionHandler is the one offered.
        const TActionProc handler = ActionHandler(id);
        // A command offered without its handler would do nothing: it stays unpublished.
        if (!handler)
            continue;
        Datalist.PublishAction(id, handler, false);
    }
}

std::vector<TPaletteTool> TCommandTables::PaletteTools() const
{
    std::vector<TPaletteTool> tools;
    for (const TCommandRow& row : FCommands)
        if (row.Tool != tcNone && row.Palette.Group != TPaletteGroup::None)
            tools.push_back({row.Tool, row.Palette});
    return tools;
}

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
    // Noted before anything hides the palette, so one that was not visible beforehand is not
    // brought up by the tool.
    const bool paletteShown = FToolPalette && FToolPalette->isVisible();
    if (QWidget* pb = FHost.Canvas(); pb && pb->window())
        pb->window()->activateWindow();
    const auto it = FToolHandlers.find(ToolNo);
    if (it == FToolHandlers.end())
        return false;
    const bool opensDialog = std::any_of(FCommands.begin(), FCommands.end(), [ToolNo](const TCommandRow& r) {
        return r.Tool == ToolNo && r.ToolOpensDialog;
    });
    if (FToolPalette && opensDialog)
        FToolPalette->hide();
    // Running a copy keeps the callable alive even if SetToolHandler overwrites or erases the map
    // entry meanwhile.
    const std::function<void()> run = it->second; // the handler may replace itself
    FHost.Guard(QStringLiteral("Tool %1").arg(ToolNo), run);
    if (paletteShown && FToolPalette)
        FToolPalette->show();
    return true;
}

int32_t TCommandTables::HighestToolNumber() const
{
    int32_t n = tcNone;
    for (const TCommandRow& r : FCommands)
        n = std::max(n, r.Tool);
    return n;
}

TToolPaletteDlg* TCommandTables::ShowToolPalette()
{
    const bool first = !FToolPalette;
    if (first) {
        FToolPalette = std::make_unique<TToolPaletteDlg>(PaletteTools());
        TransMan().TranslateForm(FToolPalette.get());
        FToolPalette->OnToolCommand = [this](int32_t No) { PerformTool(No); };
        FToolPalette->ToolAvailable = [this](int32_t No) { return HasToolHandler(No); };
        if (QWidget* pb = FHost.Canvas(); pb && pb->window()) {
            const QRect m = pb->window()->frameGeometry();
            // Leaves 284 pixels between the palette and the window's right edge: with a window at
            // left 100, 1200 wide, and a palette 200 wide, x is 100 + 1200 - 200 - 284 = 816.
            FToolPalette->move(m.left() + m.width() - FToolPalette->width() - 284, m.top() + 80);
        }
    }
    FToolPalette->show();
    // Collapsed only on the first showing; later calls leave the check box as it stands.
    if (first)
        FToolPalette->CollapseCheck->setChecked(true);
    return FToolPalette.get();
}
