#pragma once
// The editing frame's action and tool tables: the handler installed for each hub action id (AID_)
// and for each tool number (TToolCommand), and the floating tool palette whose buttons run the
// tools. Commands install their handlers through IEditorHost, which the frame forwards here; the
// frame publishes an action only while a handler is installed. The frame owns one and reaches it
// as CommandTables(); a tool runs through the host's Guard.
#include "foundation/hub/Data.h"
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class IEditorHost;
class TToolPaletteDlg;

class TCommandTables {
public:
    TCommandTables(IEditorHost& Host);
    ~TCommandTables();
    TCommandTables(const TCommandTables&) = delete;
    TCommandTables& operator=(const TCommandTables&) = delete;

    // --- Actions -----------------------------------------------------------------------------------
    // Installs the handler of an action id; an empty one removes it.
    void SetActionHandler(int32_t AID, TActionProc Handler);
    bool HasActionHandler(int32_t AID) const;
    // The installed handler; empty when there is none.
    TActionProc ActionHandler(int32_t AID) const;

    // --- Tools -------------------------------------------------------------------------------------
    // Installs the handler of a tool number (an empty one removes it) and refreshes the palette.
    void SetToolHandler(int32_t ToolNo, std::function<void()> Handler);
    bool HasToolHandler(int32_t ToolNo) const;
    // Tool numbers 1-34 run the handler installed for them (commands built elsewhere install theirs);
    // a number without one only activates the main window and answers false.
    bool PerformTool(int32_t ToolNo);
    // The floating palette, made at the first call and kept; its buttons call PerformTool.
    TToolPaletteDlg* ShowToolPalette();
    TToolPaletteDlg* ToolPalette() const { return FToolPalette.get(); }

private:
    IEditorHost& FHost;
    std::map<int32_t, TActionProc> FActionHandlers;
    std::map<int32_t, std::function<void()>> FToolHandlers;
    std::unique_ptr<TToolPaletteDlg> FToolPalette;
};
