#pragma once
// What the selection description needs of the editing frame beyond IEditorHost.

class QWidget;
class TLayerManager;
class TRepoLayerMaker;

class ISelectionInfoHost {
public:
    virtual ~ISelectionInfoHost() = default;
    // The transform box drawn into the layer (made anew by each rebuild: never kept).
    virtual TRepoLayerMaker* Repo() const = 0;
    virtual TLayerManager* LayerMan() const = 0;
    // Screen pixels per logical pixel.
    virtual float GetScale() = 0;
    // The drawing area; its height bounds where the description may go.
    virtual QWidget* Canvas() const = 0;
};
