#pragma once
// The tool numbers of the editing frame's tool dispatcher (TCommandTables::PerformTool,
// SetToolHandler) and of the floating tool palette's buttons. A plain enum: the numbers travel as
// int32_t (button tags, the diagnostic panel's buttons).

#include <cstdint>

enum TToolCommand : int32_t {
    tcNone = 0, // no tool: a palette group label
    tcArcText = 1,
    tcPathText = 2,
    tcConeWarp = 3,
    tcExportArtwork = 5,
    tcWarpMesh = 6,
    tcWarpFlag = 7,
    tcWarpGlobe = 8,
    tcWarpTube = 9,
    tcWarpArc = 10,
    tcWarp3D = 11,
    tcWeld = 12,
    tcPunchOut = 13,
    tcTrim = 14,
    tcSliceWeld = 15,
    tcIntersect = 16,
    tcXorWeld = 17,
    tcVectorBrush = 18, // the brush tools 18-22 follow TFreehandDrawing's brush kinds 0-4
    tcEraserBrush = 19,
    tcHoleEraser = 20,
    tcSliceBrush = 21,
    tcKnife = 22,
    tcFlatten = 23,
    tcLayerWeld = 24,
    tcBaseWeld = 25,
    tcStepRepeat = 26,
    tcStickyNote = 27,
    tcPrintPage = 28,
    tcNest = 29,
    tcExportPdf = 31,
    tcExportSvg = 32,
    tcTileArray = 33,
    tcRotArray = 34,
};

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
