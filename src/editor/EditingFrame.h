#pragma once
// The editing frame: the one controller between the shell and the current document. It owns the
// drawing view (layer manager, transform box, native paint-box mapping) on a hidden host widget whose
// canvas and key catcher dock into the main window, turns every shape-list change into one undo step,
// opens and saves ".kvr" design files, and publishes its commands and state to the hub. Job
// coordinates are millimetres; screen = job x View().ViewScale() + (View().ViewX(), View().ViewY())
// in device pixels.
#include "editor/Viewport.h"
#include "editor/view/EditMode.h"
#include "editor/view/EditorHost.h"
#include "editor/commands/CommandsHost.h"
#include "editor/commands/CommandTables.h"
#include "editor/job/DesignFiles.h" // the recent-files list
#include "editor/job/JobHost.h"
#include "editor/nodes/NodeEditingHost.h"
#include "editor/view/ViewInterfaces.h"
#include "editor/view/OverlayLayers.h"
#include "editor/view/PointerState.h"
#include "editor/view/ShapeListUndo.h"
#include "editor/view/ViewHost.h"
#include "editor/view/ToolCommand.h"
#include "foundation/hub/Data.h"
#include "foundation/geometry/Geometry2D.h"
#include "foundation/base/MouseData.h"
#include "foundation/geometry/PosVector.h"
#include "foundation/base/ReleaseObjClass.h"
#include <QObject>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QIODevice;
class QImage;
class QLineEdit;
class QPainter;
class QTimer;
class TDrawState;
class TGLBitmap;
class TGLGraphics;
class TVectorLayer;
class QWidget;
class TActionDatalist;
class TArrangeCommands;
class TEditCommands;
class TNewShapeTool;
class TSelectionInfoLayer;
class TSelectionPointer;
class TStepRepeatCommand;
class TConeWarpCommand;
class TPageMarkCommands;
class QPlainTextEdit;
class TFileDialog;
class TArtworkExport;
class TDesignFiles;
class TPrintJob;
class TPrintAndCut;
class TJobNotes;
class TDeveloperPanel;
class TGPGraphicsPath;
class TGeoCurve;
class ISharedBMIntf;
class TMSvgObj;
class TCutCellPanel;
class TCutJob;
class TGroupShape;
class TLayerManager;
class TFreehandDrawing;
class TNativePaintboxWrapper;
class TPageDrawer;
class TPicturePlayer;
class TPathCommands;
class TPathData;
class TPublishedDatalist;
class TRepoLayerMaker;
class TShapeDoc;
class TShapeUndo;
class TShape;
class TNodeEditing;
class TTextCommands;
class TUndoStateObject;

// Offered every key of the canvas first; true when it took the key.
using TKeyInterceptFunc =
    std::function<bool(uint16_t& Key, QChar& KeyChar, Qt::KeyboardModifiers Shift, QString& ShortCut)>;

// Corner ticks of the printable area (Rect in job millimetres) through Matrix: grey without a page,
// else black with both ends inside the shape unit's cut area and red otherwise; then the orientation
// triangle below the lower-left corner. Nothing for a null canvas or matrix or an empty rectangle.
void DrawPrintCornerMarks(const TRectF& Rect, QPainter* Canvas, const IMatrix& Matrix);

class TEditingFrame : public QObject,
                      public IGLViewLayer,
                      public IEditorHost,
                      public IViewHost,
                      public INodeEditingHost,
                      public ICommandsHost,
                      public IJobHost,
                      public IViewportHost {
public:
    // Set-up of the frame (creates the global document editor when there is none).
    explicit TEditingFrame(QObject* parent = nullptr);
    ~TEditingFrame() override;
    TEditingFrame(const TEditingFrame&) = delete;
    TEditingFrame& operator=(const TEditingFrame&) = delete;

    // --- Docking ---------------------------------------------------------------------------------
    // Moves the canvas and the key catcher into L (a zero-margin layout is given when it has none).
    void ConnectToLayout(QWidget* L, std::function<void()> aOnMouseEnter, TKeyInterceptFunc aOnKeyIntercept);
    QWidget* Host() const override { return FHost.get(); }
    QWidget* Canvas() const override { return FCanvas; }
    QLineEdit* KeyCatcher() const { return FKeyCatcher; }

    // --- Shape-list change bracket (editor/view/ShapeListUndo.h) ------------------------------------
    // The rooms are handed it as their IShapeListChange when the frame makes them.
    TShapeListUndo& ShapeListUndo() { return *FShapeListUndo; }
    // Runs an entry point (event, hub action, shell call) so that no failure leaves it: the failure
    // is logged and shown translated; an open bracket is aborted.
    void Guard(const QString& What, const std::function<void()>& F) override;
    // Backgrounds drawn (every shape of the page each time) since the frame was made.
    int64_t BackgroundRenders() const { return FBackgroundRenders; }
    // Shapes drawn into those backgrounds.
    int64_t BackgroundShapesDrawn() const { return FBackgroundShapesDrawn; }
    // A large design's background is drawn in steps: the first with the command that asked for it,
    // the rest from the event loop, so the window takes input meanwhile. True while steps remain.
    bool BackgroundPending() const override { return FPendingBackground.has_value(); }
    // Steps drawn from the event loop (or at once by FinishBackground) since the frame was made.
    // After the first, a step is recorded here and drawn by the background player on a thread of its
    // own; the view takes its pictures every kBackgroundStepsShown steps and at the end.
    int64_t BackgroundSteps() const { return FBackgroundSteps; }
    // Shapes recorded for the player (walked here, drawn there) since the frame was made.
    int64_t BackgroundShapesRecorded() const { return FBackgroundShapesRecorded; }
    // Steps the player has drawn since the frame was made.
    int64_t BackgroundStepsReplayed() const;
    TPicturePlayer* BackgroundPlayer() const { return FBackgroundPlayer.get(); }
    // Draws the remaining steps now.
    void FinishBackground();
    // Shapes per step; 0 (the default): steps of kBackgroundStepSpan pixels of shapes' widths and
    // heights on screen, the first one of at least kBackgroundFirstStepShapes shapes.
    void SetBackgroundStepShapes(int32_t n) { FBackgroundStepShapes = n; }
    static constexpr int32_t kBackgroundFirstStepShapes = 500;
    static constexpr double kBackgroundStepSpan = 800000; // about 30 ms of drawing
    // A step also ends once its shapes hold this many bytes (their points, which the drawing's work
    // grows with), after one shape at least; a page whose shapes hold more is drawn by the player
    // from its first step, and a first step that draws it all is replayed here only when it is
    // within this share.
    static constexpr int64_t kBackgroundStepBytes = 2 << 20;
    // While held, the background player starts no picture (tests: a drawing caught half done).
    void HoldBackgroundPlayer(bool On);
    static constexpr int32_t kBackgroundStepsShown = 6; // the view shows the drawing every so many steps
    static constexpr int32_t kBackgroundGroupSplit = 64; // members of a group that a step may end between

    void doRedraw() override;
    void DoSelectionChanged() override;
    void BeginLayerUpdate() override;
    void EndLayerUpdate() override;
    void ResetLayerAttrCache() override;
    bool CachedLayerIsHidden(TShapeDoc* Doc, int32_t LayerID, bool Reload) override;

    // --- Queries (top-level shapes of the working list, in list order) ---------------------------------
    TShapeDocEditor* DocEditor() const override;
    TRefList* ShapeList() const override { return FShapeList; }
    bool HasShapes() const override;
    bool IsArmsJob() const override;
    bool IsArmsLogo() const override;
    bool HasLogoGroups() const;
    bool HasPagemarks(bool OnlyIfSelected) const override;
    static bool IsPageMarksGroup(const TShape* Shape);
    void CountShapeKinds(bool OnlySelected, int32_t& Total, int32_t& Groups, int32_t& LogoGroups, int32_t& Beziers,
                         int32_t& Logos, int32_t& ArmsGroups, int32_t& PageMarkGroups) const;
    bool FindShapeByID(int32_t aID, TShape*& aShape, int32_t& Index) const override;
    TShape* GetSelectedShape(bool SingleOnly) const override;
    // Nil when nothing is selected; the shapes are not counted.
    std::unique_ptr<std::vector<TShape*>> ListSelectedShapes() const override;
    TBounds2D GetSelectedJobBounds() const override;
    TBounds2D GetSelectionBounds() const override;
    uint32_t GetCurrentColor() const override;
    uint32_t GetActiveCellColor() const override;
    TPageDrawer* GetPageDrawer() const override;
    TBounds2D GetInnerArea() const override;
    TBounds2D CalcPrintArtworkBounds() const override;
    int32_t SetShapeAutoIDs() override;
    int32_t FindCellByColor(uint32_t Col) const;
    // Yes/No box, No the default; the modal result.
    static int32_t GetYNConfirmation(const QString& Text);
    int32_t SelCount() const override { return FSelCount; }
    uint32_t CurrSelColor() const override { return FCurrSelColor; }
    TRepoLayerMaker* Repo() const override { return FRepo.get(); }
    TLayerManager* LayerMan() const override { return FLayerMan.get(); }
    bool IsCutMode() const override;

    // --- Properties --------------------------------------------------------------------------------
    bool DontCreateTestShapes() const { return FDontCreateTestShapes; }
    void SetDontCreateTestShapes(bool v) { FDontCreateTestShapes = v; }
    TEditMode EditMode() const override { return FEditMode; }
    bool ProportionalSize() const override { return FProportionalSize; }
    bool WireFrameMode() const { return FWireFrameMode; }
    // Written by the shell; export is offered only while true.
    bool IsNotWebView = false;
    // The start unit the shell read from the settings ("GlobalUnitType": 0 mm, 1 cm, 3 inches);
    // -1 when nothing was stored (inches).
    static int32_t StartUnitType;

    // --- Shell services ------------------------------------------------------------------------------
    // Keys forwarded by the main window: offered to the host's interceptor; Key := 0 when taken.
    void KeyCatcherKeyDown(uint16_t& Key, QChar& KeyChar, Qt::KeyboardModifiers Shift);
    // Makes Edit (a host's own invisible key sink) a key catcher of the canvas like KeyCatcher(): its
    // keys go to KeyCatcherKeyDown and it claims no Ctrl or Command shortcut from the menus.
    void AttachKeyCatcher(QLineEdit* Edit);
    // The tool box's colour pick: the selected hittable shapes take Col as given (one undo step);
    // the current colour becomes Col made opaque.
    void SetSelColor(uint32_t Col);

    // --- Keys, context menu and selection feedback (EditingFrame_Keys.cpp) -----------------------
    // Clears the key catcher's text so typed characters never collect there.
    void KeyCatcherChange();
    // Moves the selection Distance mm in an arrow key's direction (37-40), one undo step.
    void NudgeSelection(int32_t Key, float Distance);
    // Finishes a pen curve on Enter; false when there is none.
    bool ProcessEnterPress();
    // Fills the menu tree's popup with the edit context menu; true when it holds an item.
    bool BuildEditPopup();
    // The document editor's context-menu event: shown at its last screen popup point.
    void DoEditContextMenu();
    // Layer 220: the transform box and the selection description (editor/view/SelectionInfoLayer.h).
    TSelectionInfoLayer& SelectionInfo() { return *FSelectionInfo; }
    // Recounts the selection and posts a changed selection colour.
    void UpdateSelColor();

    // --- Design files (editor/job/DesignFiles.h) and documents ---------------------------------------
    TDesignFiles& DesignFiles() { return *FDesignFiles; }
    // ADoc is handed over as a borrowed share.
    void SetActiveDoc(TShapeDoc* ADoc) override;
    void UpdateDocJobType() override;
    TBounds2D GetAllJobBounds() const override;

    // --- Hub ---------------------------------------------------------------------------------------
    void Publish_Actions(TActionDatalist* Datalist, bool Replace);
    void Publish_Properties(TPublishedDatalist* Datalist, int32_t AddMode);
    bool SetProperty(const TData* Data) override;
    // The action and tool tables and the tool palette (editor/commands/CommandTables.h); an action is
    // offered only while its condition holds and it has a handler. Handlers are methods of the frame or
    // of objects that outlive it, and catch their own failures.
    TCommandTables& CommandTables() { return *FCommandTables; }
    bool TightSelMode() const override { return FTightSelMode; }

    // --- IGLViewLayer ------------------------------------------------------------------------------
    void SetCursor(TCursor Cursor) override;
    IMatrix GetViewMatrix() override { return FView->ScreenVM(); }
    TBounds2D GetViewBounds() override;
    TRect GetClientRect() override;
    float GetScale() override;
    TRect GetCoveredRect() override;
    void InvalidateArea(const TRect& R) override;
    void BeginUpdate() override { BeginLayerUpdate(); }
    void EndUpdate() override { EndLayerUpdate(); }
    void UpdateLayer(int32_t LayerID, std::unique_ptr<TGLLayer> Layer) override;
    void SetLayerVisibility(int32_t LayerID, bool Visible) override;
    bool SetLayerGroupVis(int32_t LayerID, int32_t GroupID, bool Visible, bool Redraw, TRect& R) override;
    bool SetLayerGroupEraseItem(int32_t LayerID, int32_t GroupID, bool Redraw, TRect& R) override;

    // --- Cut job and cut-cell panel (editor/job/CutJob.h, editor/job/CutCells.h) ------------------
    TCutJob& CutJob() { return *FCutJob; }
    TCutCellPanel& CutCells() { return *FCutCells; }
    TRefList* SwapShapeList(TRefList* List) override;

    // --- Edit modes and pointer (EditingFrame_Pointer.cpp) ------------------------------------------
    // Screen points are native canvas pixels; the handlers take the canvas's logical points.
    void SetEditMode(TEditMode Value) override;
    void doObjectmode();
    void doPanmode();
    void doZoommode() override;
    TMouseData MakeMouseData(TShiftState Shift, float X, float Y) const override;
    TShape* ShapeAtPoint(float X, float Y) override;
    bool SelectShape(TShape* Shape, bool Toggle) override;
    void SelectShapesOfColor(uint32_t Col) override;
    void CanvasMouseDown(Qt::MouseButton Button, TShiftState Shift, float X, float Y);
    void CanvasMouseMove(TShiftState Shift, float X, float Y);
    void CanvasMouseUp(Qt::MouseButton Button, TShiftState Shift, float X, float Y);
    void CanvasMouseEnter();
    void CanvasMouseLeave();
    // The drag in progress, the pointer's last points and the eye dropper's colour.
    const TPointerState& Pointer() const { return FPointer; }
    TPointerState& PointerState() override { return FPointer; }
    // The buttons pressed on the canvas and not yet released there, as the pointer handlers see them.
    void NoteCanvasButton(Qt::MouseButton Button, bool Down) { FCanvasButtons.setFlag(Button, Down); }
    // A press on the canvas is still held (a release that went to a dialog opened meanwhile does not
    // count): undo and redo wait for it.
    bool CanvasButtonHeld() const;
    bool HasPainted() const override { return FHasPainted; }
    // Passes of pending events a release waits for the canvas to paint before it goes on.
    static constexpr int32_t PaintWaitPasses = 8;

    // The object-mode pointer: selection, transform-box drags, rubber band, hover and drag
    // previews, the eye dropper (editor/view/SelectionPointer.h).
    TSelectionPointer& SelectionPointer() { return *FSelectionPointer; }

    // Paints the view's layers over a device rectangle of the canvas.
    void PaintCanvas(QPainter& painter, const TRect& R);
    // Fills the device pixels the window gives the canvas beyond its native size.
    void FillBeyondNativeRect(QPainter& painter);
    void ValidatePaintBox();

    // --- Viewport: zoom, scrolling, rulers (editor/Viewport.h) ----------------------------------------
    TViewport& View() { return *FView; }
    // The viewport's road to the frame (IViewportHost): idle owner and the paint-box mapping.
    QObject* FrameObject() override { return this; }
    TNativePaintboxWrapper* PaintBox() const override { return FPB.get(); }
    // A drawing still going on in steps is not finished: the pixel alone is drawn here.
    uint32_t FinishedBackgroundPixel(int32_t X, int32_t Y) override;

    // --- Canvas painting (EditingFrame_Paint.cpp) ----------------------------------------------------
    // The paint pass at canvas scale CanvasScale; the painter maps device pixels.
    void CanvasPaint(QPainter& painter, float CanvasScale);
    void RenderBackground(const TRect& R) override;
    // The view's ground over R of a Width x Height bitmap: its colour, the focus frame and the page;
    // the page drawer, prepared.
    TPageDrawer* DrawViewGround(QPainter* C, const TRect& R, int32_t Width, int32_t Height);
    // Draws the shapes from From on that meet R; a step stops after its share (unless ToTheEnd)
    // and gives where the next one starts, else the list's count. A plain group of at least
    // kBackgroundGroupSplit members is drawn member by member, so a step can end within it: From
    // and the answer are then the group's index followed by the member's (at each depth).
    std::vector<int32_t> DrawShapesToBackground(TGLGraphics* GR, const TRect& R, const std::vector<int32_t>& From,
                                                bool FirstStep, bool ToTheEnd = false);
    void DrawBackgroundStep(bool ToTheEnd);
    // Records the pending drawing's next step for the player (the drawing's first with FirstStep).
    void RecordBackgroundStep(bool FirstStep);
    bool RestartStaleBackground(bool ToTheEnd);
    // What the player drew landed on the background: the sketch's trace goes over it again.
    void DrawOverLandedBackground();
    void DropPendingBackground();
    // The player's picture into the bitmap (a queued call from the player).
    void TakeBackgroundShown();
    // Draws into the background's bitmap within R (the draw state's and the painter's clip); false
    // when no painter can be had on it.
    bool DrawIntoBackground(TGLBitmap* BM, const TRect& R, const std::function<void(TGLGraphics*, QPainter*)>& Draw);
    TPageDrawer* PreparePageDrawer();
    void DrawPrintMarginsToBackground(QPainter* C, TPageDrawer* PD);
    void RealtimeBackfill(TGLGraphics* GR, const TRect& R) override;
    void RenderViewBackground(QPainter& Canvas, const TRect& R, const IMatrix& VM) override;
    std::unique_ptr<TDrawState> MakeDrawState() const override;
    bool IsShapeLayerVisible(TShape* Shape) override;
    bool IsShapeSelectable(TShape* Shape) override;
    void RefreshSelectionLayers(bool Show) override;
    void SetHasPainted(bool v) override { FHasPainted = v; }
    TBounds2D GetWeedBoxBounds() const;
    bool HasPrintArtwork() const override;
    void DrawWeedBoxFrame(QPainter& Canvas);
    void DrawCutModeCorners(QPainter& Canvas);
    // Through VM, or the view matrix when VM is nil.
    void DrawPrintAreaFrame(QPainter& Canvas, const IMatrix& VM = nullptr) override;
    void TransformSelection(const IMatrix& M, bool WithUndo) override;
    // The transform box's corner triple in job millimetres: the pure bounds through the box frame.
    TPosVector GetRepoJobPVA() const;
    // cClassic: the box always frames the selection's upright union bounds.
    bool ClassicBox = false;

    // --- Arrange and edit commands (editor/commands) --------------------------------------------------
    TArrangeCommands& Arrange() { return *FArrange; }
    TEditCommands& EditCommands() { return *FEditCommands; }

    // --- Selection helpers of the commands (EditingFrame.cpp) ----------------------------------------
    // The selected shapes in list order (in cut mode only the active colour's, unless a
    // registration-mark job); nil when none. The list owns nothing.
    std::unique_ptr<std::vector<TShape*>> GetSelectedShapeList() const override;
    // Deselects page-mark groups; true when it deselected any.
    bool DeselectPageMarks() override;
    void RestrictSelToActiveColor() override;

    // --- Freehand sketch and brushes (editor/freehand/FreehandDrawing.h) ------------------------------
    TFreehandDrawing& Freehand() { return *FFreehand; }

private:
    // The freehand drawing is handed the node editing, so it goes before it (members go in reverse).
    std::unique_ptr<TNodeEditing> FNodeEditing;
    std::unique_ptr<TFreehandDrawing> FFreehand;

public:
    // --- Tools and drag-created shapes (EditingFrame_Tools.cpp) -------------------------------------
    // The new-shape tool's kind, outline and last size (editor/commands/NewShapeTool.h).
    TNewShapeTool& NewShapes() { return *FNewShapes; }
    // Diagnostic controls: undo and redo.
    void dUndoClick();
    void dRedoClick();

    // --- Node editing, pen, brush, knife and warp hook-ups (editor/nodes/NodeEditing.h) ---------------
    TNodeEditing& NodeEditing() { return *FNodeEditing; }
    // The rooms' road to ending node editing; the edit mode an undo step leaves (no mode change).
    void ExitNodeEdit() override;
    // Also the road of an undo step's edit mode back into the frame.
    void StoreEditMode(TEditMode Mode) override { FEditMode = Mode; }

    // --- Text commands (editor/commands/TextCommands.h) ----------------------------------------------
    TTextCommands& Text() { return *FText; }
    // A double click on a single selected text in object mode opens its text command.
    void CanvasDblClick();

private:
    std::unique_ptr<TTextCommands> FText;

public:
    // --- Page media and page marks (editor/commands/PageMarkCommands.h) -------------------------------
    TPageMarkCommands& PageMarks() { return *FPageMarks; }

    // --- Print-and-cut logos, cutting contours and imports (editor/job/PrintAndCut.h) ---------------
    TPrintAndCut& PrintAndCut() { return *FPrintAndCut; }
    void BeginRenderHold() override { ++FRenderHold; }
    void EndRenderHold() override { --FRenderHold; }

private:
    std::unique_ptr<TPrintAndCut> FPrintAndCut;

private:
    std::unique_ptr<TNewShapeTool> FNewShapes;


private:

public:
    // Path operations on the selection (editor/commands/PathCommands.h).
    TPathCommands& PathOps() { return *FPathOps; }

private:
    std::unique_ptr<TPathCommands> FPathOps;

public:
    // --- Artwork export, print and cut preview (editor/job/ArtworkExport.h, editor/job/PrintJob.h) ----
    TArtworkExport& Export() { return *FExport; }
    TPrintJob& Print() { return *FPrint; }

private:
    std::unique_ptr<TArtworkExport> FExport;
    std::unique_ptr<TPrintJob> FPrint;

public:
    // --- Cone warp (editor/commands/ConeWarpCommand.h) ---------------------------------------------------
    TConeWarpCommand& ConeWarp() { return *FConeWarp; }

private:
    std::unique_ptr<TConeWarpCommand> FConeWarp;
    std::unique_ptr<TPageMarkCommands> FPageMarks;

private:
    void SetupFrame();
    void SetupWorkspace();
    void SetupLayerManager();
    void SetupPaperSizes();
    void SetupDocEditor();
    void ResetCanvasForNewDoc() override;
    void FreeFrameObjects();
    void RecountSelection() override;
    // Re-creates the transform box around the selection and redraws it on layer 220, with the
    // selection text when ShowInfo (without a selection the layer goes).
    void RebuildTransformBox(bool ShowInfo) override;
    // The selection pointer's road to the cut-cell thumbnails.
    void RepaintCutThumbs() override;
    void InstallKeyCatcher();
    void BindShapeList(TShapeDoc* doc) override;
    void InstallBuiltInActions();
    void DoUndo(QObject*);
    void DoRedo(QObject*);
    // Takes the last step of the undo list back (Redo: of the redo list, done again) and moves it to
    // the other list.
    void ApplyHistoryStep(const QString& ActionName, bool Redo);
    void DoSelectAll(QObject*);
    void DoDelete(QObject*);
    void DoUngroup(QObject*);
    void UpdateUndoButtons() override;
    void DoNothing(QObject*) {}
    bool SetModeProperty(const TData* Data);
    // The job state the commands' conditions read, worked out once per publication.
    TJobState JobState() const;
    void PublishPropertyRows(TPublishedDatalist* Datalist);
    // Pointer.
    void InstallPointerHandlers();
    TPointF NativePoint(float X, float Y) const;

    void WaitForPaint();

    std::unique_ptr<QWidget> FHost;
    QPointer<QWidget> FCanvas;
    QPointer<QLineEdit> FKeyCatcher;
    QPointer<QWidget> FUndoButton; // dUndo, diagnostic
    QPointer<QWidget> FRedoButton; // dRedo, diagnostic
    std::unique_ptr<TNativePaintboxWrapper> FPB;
    std::unique_ptr<TLayerManager> FLayerMan;
    std::unique_ptr<TRepoLayerMaker> FRepo;
    std::unique_ptr<TDesignFiles> FDesignFiles;

    TRefList* FShapeList = nullptr; // one share
    std::unique_ptr<TCutJob> FCutJob;
    std::unique_ptr<TCutCellPanel> FCutCells;

    TPointerState FPointer;
    std::unique_ptr<TSelectionPointer> FSelectionPointer;
    std::unique_ptr<TSelectionInfoLayer> FSelectionInfo;
    bool FHasPainted = true;
    Qt::MouseButtons FCanvasButtons;
    int32_t FSelCount = 0;
    uint32_t FCurrSelColor = 0;

    // While above 0, transforms of the selection leave the background to the caller's next render.
    int32_t FRenderHold = 0;
    int64_t FBackgroundRenders = 0;
    int64_t FBackgroundShapesDrawn = 0;
    // The background drawing still to be done in steps.
    struct TPendingBackground {
        TRect Area;                // asked for, within the bitmap
        TRect Drawn;               // Area and its margin: the clip of every step
        std::vector<int32_t> Next; // see DrawShapesToBackground
        const TRefList* List = nullptr;
        IMatrix VM;
        int32_t Width = 0, Height = 0;
        int32_t StepsNotShown = 0;
        bool AllRecorded = false; // every step is with the player
    };
    std::optional<TPendingBackground> FPendingBackground;
    std::unique_ptr<QTimer> FBackgroundStepTimer;
    std::unique_ptr<TPicturePlayer> FBackgroundPlayer;
    int64_t FBackgroundShapesRecorded = 0;
    int64_t FBackgroundSteps = 0;
    int32_t FBackgroundStepShapes = 0;
    int64_t FBackgroundStepHeld = 0; // bytes held by the shapes of the step drawn last
    bool FBackgroundPlayerHeld = false;
    std::unique_ptr<TShapeListUndo> FShapeListUndo;

    int32_t FCurrLID = -1;
    bool FCurrIsL = true;
    bool FCurrIsH = true;

    TBounds2D FPureBounds;
    TPosVector FObjJTM;
    bool FShowRepo = false;
    TEditMode FEditMode = TEditMode::Object;
    bool FWireFrameMode = false;
    bool FProportionalSize = true;
    bool FTightSelMode = false;
    bool FDontCreateTestShapes = true;

    // Viewport and painting state.
    std::unique_ptr<TViewport> FView;
    void ValidateCanvas(float CanvasScale);

    std::function<void()> FOnEditAreaEnter;
    TKeyInterceptFunc FOnKeyIntercept;
    std::unique_ptr<TCommandTables> FCommandTables;
    std::unique_ptr<TArrangeCommands> FArrange;
    std::unique_ptr<TEditCommands> FEditCommands;

    // --- Step and repeat (StepRepeatCommand), job notes (editor/job/JobNotes.h), developer panel
public:
    TStepRepeatCommand& StepRepeat() { return *FStepRepeat; }
    TJobNotes& JobNotes() { return *FJobNotes; }
    // The developer panel (hidden in normal use), made with the built-in actions.
    TDeveloperPanel& DeveloperPanel() { return *FDeveloperPanel; }

private:
    std::unique_ptr<TStepRepeatCommand> FStepRepeat;
    std::unique_ptr<TJobNotes> FJobNotes;
    std::unique_ptr<TDeveloperPanel> FDeveloperPanel;
};
