#pragma once
// What the developer panel needs of the editing frame beyond IEditorHost: the widgets it sits on,
// the frame's mode switches and page queries, and the rooms its buttons drive.
#include "foundation/geometry/Geometry2D.h"

class QWidget;
class TArrangeCommands;
class TCommandTables;
class TDesignFiles;
class TFreehandDrawing;
class TLayerManager;
class TNativePaintboxWrapper;
class TNodeEditing;
class TPageDrawer;
class TPageMarkCommands;
class TPathCommands;
class TPrintJob;
class TTextCommands;
class TViewport;

class IDeveloperPanelHost {
public:
    virtual ~IDeveloperPanelHost() = default;

    // --- Widgets ---------------------------------------------------------------------------------
    virtual QWidget* Host() const = 0;
    virtual QWidget* Canvas() const = 0;
    virtual TNativePaintboxWrapper* PaintBox() const = 0;
    virtual TLayerManager* LayerMan() const = 0;

    // --- The frame's state and switches --------------------------------------------------------------
    virtual bool IsArmsJob() const = 0;
    virtual bool IsArmsLogo() const = 0;
    virtual bool DontCreateTestShapes() const = 0;
    virtual TPageDrawer* GetPageDrawer() const = 0;
    virtual TBounds2D GetInnerArea() const = 0;
    virtual void UpdateDocJobType() = 0;
    virtual void ResetCanvasForNewDoc() = 0;
    virtual void RecountSelection() = 0;
    virtual void RefreshSelectionLayers(bool Show) = 0;
    virtual void doObjectmode() = 0;
    virtual void doPanmode() = 0;
    virtual void doZoommode() = 0;

    // --- Rooms -----------------------------------------------------------------------------------------
    virtual TViewport& View() = 0;
    virtual TCommandTables& CommandTables() = 0;
    virtual TNodeEditing& NodeEditing() = 0;
    virtual TFreehandDrawing& Freehand() = 0;
    virtual TDesignFiles& DesignFiles() = 0;
    virtual TPrintJob& Print() = 0;
    virtual TPageMarkCommands& PageMarks() = 0;
    virtual TTextCommands& Text() = 0;
    virtual TPathCommands& PathOps() = 0;
    virtual TArrangeCommands& Arrange() = 0;
};
