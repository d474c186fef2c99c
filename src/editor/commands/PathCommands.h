#pragma once
// The path operations on the selection: weld, self weld, combine, break apart, the clip
// operations, colour welds, flatten, the envelope warps and the weed box. Each is one shape-list
// bracket; a command whose input proves unusable changes nothing and records no step. The rules
// (which shapes take part, where results go, what they keep) are here; the booleans go through
// TShapeBooleans (document/ShapeBooleans.h). Job millimetres.
#include <QString>
#include <cstdint>
#include <functional>

class ICommandRegistry;
class IEditorHost;
class IShapeListChange;
class TEditCommands;
class QObject;
enum class TWarpPreset : int32_t; // document/warp/WarpPresets.h

// The clip operations of ClipSelection: the topmost shape taking part clips the others.
enum class TClipKind : int32_t {
    PunchOut = 1,  // the cutter's area is taken out of the others; the cutter goes
    Trim = 2,      // as punch out, but the cutter stays
    Xor = 3,       // exclusive or
    Slice = 4,     // the others are cut along the cutter's outline
    Intersect = 5, // only what lies inside the cutter stays; shapes beyond it go
};

class TPathCommands {
public:
    // The tool numbers of the warps, the welds and clips, flatten and the colour welds.
    static constexpr int32_t tcWarpMesh = 6;
    static constexpr int32_t tcWarpFlag = 7;
    static constexpr int32_t tcWarpGlobe = 8;
    static constexpr int32_t tcWarpTube = 9;
    static constexpr int32_t tcWarpArc = 10;
    static constexpr int32_t tcWarp3D = 11;
    static constexpr int32_t tcWeld = 12;
    static constexpr int32_t tcPunchOut = 13;
    static constexpr int32_t tcTrim = 14;
    static constexpr int32_t tcSliceWeld = 15;
    static constexpr int32_t tcIntersect = 16;
    static constexpr int32_t tcXorWeld = 17;
    static constexpr int32_t tcFlatten = 23;
    static constexpr int32_t tcLayerWeld = 24;
    static constexpr int32_t tcBaseWeld = 25;

    // EditCommands picks the job colour of the colour welds.
    TPathCommands(IEditorHost& Host, IShapeListChange& Change, TEditCommands& EditCommands);
    TPathCommands(const TPathCommands&) = delete;
    TPathCommands& operator=(const TPathCommands&) = delete;

    // Declares the commands' rows, with their handlers, in Commands.
    void Install(ICommandRegistry& Commands);

    void WeldSelection();
    void SelfWeldSelection(bool Alternate);
    void CombineSelection();
    void BreakApartSelection();
    void ClipSelection(TClipKind Kind);
    void ColorWeldSelection(bool UseBase, uint32_t BaseCol);
    void FlattenSelection();
    void WarpSelection(TWarpPreset Preset);

private:
    // Weld, self weld, combine and break apart: nothing in a registration-mark job or without a
    // selection; node editing ends first; weld and combine leave page marks out.
    void RunSelectionPathOp(void (TPathCommands::*Op)(), bool WithoutPageMarks);
    void AltSelfWeldSelection();
    void DoWeld(QObject*);
    void DoWeldAlt(QObject*);
    void DoCombinePaths(QObject*);
    void DoBreakPaths(QObject*);
    void DoPunchOut(QObject*);
    void DoTrim(QObject*);
    void DoXorWeld(QObject*);
    void DoSliceWeld(QObject*);
    void DoIntersectWeld(QObject*);
    void DoLayerWeld(QObject*);
    void DoBaseWeld(QObject*);
    void DoFlattenAction(QObject*);
    void DoWarpMesh(QObject*);
    void DoWarpGlobe(QObject*);
    void DoWarpFlag(QObject*);
    void DoWarpTube(QObject*);
    void DoWarpCircle(QObject*);
    void DoWarp3D(QObject*);
    void DoAddWeedbox(QObject*);

    IEditorHost& FHost;
    IShapeListChange& FChange;
    TEditCommands& FEditCommands;
};
