#pragma once
// The tool numbers of the editing frame's tool dispatcher (TCommandTables::PerformTool,
// SetToolHandler) and of the floating tool palette's buttons. Each room declares its own tools'
// numbers beside its rows (TTextCommands::tcArcText, TPathCommands::tcWarpMesh, ...); the numbers
// travel as int32_t (button tags, the diagnostic panel's buttons), and no two rows share one.

#include <cstdint>

// No tool: a palette group label, a row that only answers a hub action.
constexpr int32_t tcNone = 0;

// The floating tool palette's groups, in the order it shows them under their labels.
enum class TPaletteGroup : int8_t { None, Create, Distort, Welding, Brushes, GeoLayers, Unfinished };

// A tool's button on the palette: its group (None: not on the palette), its place in the group,
// its object name and caption; a placeholder is shown but never runs.
struct TPaletteButton {
    TPaletteButton() = default;
    TPaletteButton(TPaletteGroup InGroup, int32_t InPlace, const char* InName, const char* InCaption,
                   bool InPlaceholder = false)
        : Group(InGroup), Place(InPlace), Name(InName), Caption(InCaption), Placeholder(InPlaceholder)
    {
    }
    TPaletteGroup Group = TPaletteGroup::None;
    int32_t Place = 0;
    const char* Name = "";
    const char* Caption = "";
    bool Placeholder = false;
};

// A palette button with the tool it runs.
struct TPaletteTool {
    int32_t ToolNo = tcNone;
    TPaletteButton Button;
};
