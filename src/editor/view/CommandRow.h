#pragma once
// One command as the room that runs it declares it: the hub action it answers (or none), the tool
// number it answers (or tcNone), when the action is offered, what runs, and its button on the tool
// palette. Rooms hand their rows to the ICommandRegistry their Install is given (the frame's command
// tables); the frame works out the job state once per publication and offers each action whose
// condition holds for it.
#include "editor/view/ToolCommand.h"
#include "foundation/hub/Data.h"
#include <cstdint>
#include <functional>

// The state of the job the conditions read.
struct TJobState {
    bool ArmsJob = false; // a registration-mark (print-and-cut) job
    bool CutMode = false;
    bool EditingFace = false; // the window shows the editing face, not a web page
    int32_t SelCount = 0;
    // The selected top-level shapes, all and by kind.
    int32_t SelShapes = 0;
    int32_t SelLogoGroups = 0;
    int32_t SelLogos = 0;
    int32_t SelPageMarkGroups = 0;
    bool GroupInList = false; // any group in the working list
    bool CanUndo = false;
    bool CanRedo = false;
    bool CanPaste = false; // the clipboard holds shapes the list takes
    int32_t LayerCount = 0;
    bool ShapesOnPage = false; // as last published
    bool DrawCutStage = false; // the cut job shows its cut stage
};

using TCommandCondition = bool (*)(const TJobState&);

// The conditions several rooms share.
inline bool WhenNotArmsJob(const TJobState& S) { return !S.ArmsJob; }
// Neither a registration-mark job nor cut mode.
inline bool WhenDrawing(const TJobState& S) { return !S.ArmsJob && !S.CutMode; }
inline bool WhenSelected(const TJobState& S) { return S.SelCount > 0; }
inline bool WhenSelectedNotArms(const TJobState& S) { return S.SelCount > 0 && !S.ArmsJob; }
// Shapes selected outside a registration-mark job: the path commands.
inline bool WhenShapesSelected(const TJobState& S) { return !S.ArmsJob && S.SelCount > 0 && S.SelShapes > 0; }
// The same outside cut mode.
inline bool WhenShapesSelectedDrawing(const TJobState& S) { return WhenShapesSelected(S) && !S.CutMode; }

struct TCommandRow {
    const char* Action = nullptr; // the hub action id's name ("AID_..."); none for a tool only
    int32_t Tool = tcNone;
    TCommandCondition When = nullptr; // when the action is offered; none: always
    TActionProc Run;                  // the action's handler
    std::function<void()> RunTool;    // the tool's handler; none: Run with no sender
    bool ToolOpensDialog = false;     // the palette hides while the tool runs
    TPaletteButton Palette;

    // A hub action, offered while When holds (none: always).
    static TCommandRow ForAction(const char* Name, TActionProc Handler, TCommandCondition Condition = nullptr);
    // A tool without an action; a row without a handler only holds its palette button.
    static TCommandRow ForTool(int32_t ToolNo, std::function<void()> Handler = {});
    // The action's tool number, running Handler (none: the action's handler with no sender).
    TCommandRow AndTool(int32_t ToolNo, std::function<void()> Handler = {}) &&;
    TCommandRow OpensDialog() &&;
    TCommandRow OnPalette(TPaletteButton Button) &&;
};

// The handler a row's tool runs: its own, else the action's with no sender; empty when it has neither.
std::function<void()> CommandToolHandler(const TCommandRow& Row);

// Where the rooms declare their commands: the frame's command tables (editor/commands/CommandTables.h).
class ICommandRegistry {
public:
    virtual ~ICommandRegistry() = default;
    // Declares one command: its action's and tool's handlers are installed, its row and condition kept.
    virtual void AddCommand(TCommandRow Row) = 0;
    // The handler installed for an action, or an empty one.
    virtual TActionProc ActionHandler(int32_t AID) const = 0;
};
