#pragma once
// The document's edit commands: clipboard, duplicate, group, ungroup paths, layers, select by colour,
// the layers panel's edits and the style properties of the selection. Each change is one list
// command bracket; a command that changes nothing closes it without a step. Offsets are job
// millimetres, y downwards.
#include <cstdint>
#include <memory>
#include <vector>

class ICommandsHost;
class ICommandRegistry;
class IEditorHost;
class IShapeListChange;
class QObject;
class TData;
class TShape;
class TShapeDocEditor;

class TEditCommands {
public:
    TEditCommands(IEditorHost& Host, IShapeListChange& Change, ICommandsHost& Commands);
    TEditCommands(const TEditCommands&) = delete;
    TEditCommands& operator=(const TEditCommands&) = delete;

    // Declares the commands in Commands and takes the layers panel's events.
    void Install(ICommandRegistry& Commands);

    // Leaves of the working list in order; registration-mark groups are skipped whole.
    std::unique_ptr<std::vector<TShape*>> GetLeafShapeList() const;
    // Solid fill, fill rule, dash and tool number of the selection; false for any other id.
    bool SetStyleProperty(const TData* Data);
    void SetSelToolNo(int32_t ToolNo);
    // One of the design's (or the selection's) colours, opaque; a dialog only when there are several.
    bool PickJobColor(uint32_t& Col, bool SelectedOnly);
    // The layers panel's events: its selection, and its order and layers.
    void LayerTreeSelChanged();
    void LayerTreeChanged();

private:
    void DeselectHidden(TShapeDocEditor& Ed);
    // Takes the page marks out of the selection; true (after the selection refresh) when that leaves
    // nothing selected, so the command has nothing to do.
    bool DeselectPageMarksLeavesNothing();
    void DoCopy(QObject*);
    void DoCut(QObject*);
    void DoPaste(QObject*);
    void DoDuplicate(QObject*);
    void DoGroup(QObject*);
    void DoUngroupPaths(QObject*);
    void DoSelSameColor(QObject*);
    void DoSelectByColor(QObject*);
    void DoAddLayer(QObject*);
    void DoDelLayer(QObject*);

    IEditorHost& FHost;
    IShapeListChange& FChange;
    ICommandsHost& FCommands;
};
