#pragma once
// The editing frame's commands: the rows the rooms declare (their Install is handed the tables as
// their ICommandRegistry), the handler installed for each hub action id (AID_) and for each tool number
// (each room declares its own), and the floating tool palette whose buttons run the tools. An action is offered
// only while its row's condition holds and a handler is installed. The frame owns one and reaches
// it as CommandTables(); a tool runs through the host's Guard.
#include "editor/view/CommandRow.h"
#include "foundation/hub/Data.h"
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class IEditorHost;
class TActionDatalist;
class TToolPaletteDlg;

class TCommandTables final : public ICommandRegistry {
public:
    TCommandTables(IEditorHost& Host);
    ~TCommandTables();
    TCommandTables(const TCommandTables&) = delete;
    TCommandTables& operator=(const TCommandTables&) = delete;

    // --- Rows --------------------------------------------------------------------------------------
    // Keeps the row and installs its action's and tool's handlers.
    void AddCommand(TCommandRow Row) override;
    // Every row, in the order declared.
    const std::vector<TCommandRow>& Commands() const { return FCommands; }
    // Offers each row's action whose condition holds for State and that has a handler.
    void PublishActions(const TJobState& State, TActionDatalist& Datalist) const;
    // The tools that have a palette button, each with it.
    std::vector<TPaletteTool> PaletteTools() const;

    // --- Actions -----------------------------------------------------------------------------------
    // Installs the handler of an action id; an empty one removes it.
    void SetActionHandler(int32_t AID, TActionProc Handler);
    bool HasActionHandler(int32_t AID) const;
    // The installed handler; empty when there is none.
    TActionProc ActionHandler(int32_t AID) const override;

    // --- Tools -------------------------------------------------------------------------------------
    // Installs the handler of a tool number (an empty one removes it) and refreshes the palette.
    void SetToolHandler(int32_t ToolNo, std::function<void()> Handler);
    bool HasToolHandler(int32_t ToolNo) const;
    // The highest tool number a row declares so far; tcNone without one.
    int32_t HighestToolNumber() const;
    // A tool number runs the handler installed for it (commands built elsewhere install theirs); a
    // number without one only activates the main window and answers false. A tool whose row says it
    // opens a dialog hides a shown palette meanwhile.
    bool PerformTool(int32_t ToolNo);
    // The floating palette, made at the first call and kept; its buttons call PerformTool.
    TToolPaletteDlg* ShowToolPalette();
    TToolPaletteDlg* ToolPalette() const { return FToolPalette.get(); }

private:
    IEditorHost& FHost;
    std::vector<TCommandRow> FCommands;
    std::map<int32_t, TActionProc> FActionHandlers;
    std::map<int32_t, std::function<void()>> FToolHandlers;
    std::unique_ptr<TToolPaletteDlg> FToolPalette;
};
