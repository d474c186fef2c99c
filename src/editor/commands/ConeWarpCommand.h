#pragma once
// The cone warp command (AID_ConeWarp, tool tcConeWarp): bends the selection onto a cup chosen in
// the "Cone Warp" dialog: one warp group centred on the artwork and, with "Add top mark", a grey
// triangle above the middle of the band's top edge; one undo step. Cancel or unusable bounds change
// nothing.
#include <QObject>
#include <cstdint>

class ICommandRegistry;
class IEditorHost;
class IShapeListChange;

class TConeWarpCommand {
public:
    // The tool number of the cone warp.
    static constexpr int32_t tcConeWarp = 3;

    TConeWarpCommand(IEditorHost& Host, IShapeListChange& Change);
    TConeWarpCommand(const TConeWarpCommand&) = delete;
    TConeWarpCommand& operator=(const TConeWarpCommand&) = delete;

    // Declares the action and the tool in Commands.
    void Install(ICommandRegistry& Commands);
    void ConeWarpSelection();
    static constexpr uint32_t AlignMarkColor = 0xFF808080;

private:
    void DoConeWarp(QObject*);

    IEditorHost& FHost;
    IShapeListChange& FChange;
};
