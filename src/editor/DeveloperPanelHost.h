#pragma once
// What the developer panel needs of the editing frame beyond IEditorHost: the frame's faces for the
// viewport and the job, its mode switches, and the rooms its buttons drive.

class IJobHost;
class IViewportHost;
class TArrangeCommands;
class TCommandTables;
class TDesignFiles;
class TFreehandDrawing;
class TNodeEditing;
class TPageMarkCommands;
class TPathCommands;
class TPrintJob;
class TTextCommands;
class TViewport;

class IDeveloperPanelHost {
public:
    virtual ~IDeveloperPanelHost() = default;

    // --- The frame's other faces -------------------------------------------------------------------
    virtual IViewportHost& ViewportHost() = 0;
    virtual IJobHost& JobHost() = 0;

    // --- The frame's state and switches --------------------------------------------------------------
    virtual bool DontCreateTestShapes() const = 0;
    virtual void doObjectmode() = 0;
    virtual void doPanmode() = 0;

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
