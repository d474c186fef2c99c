#pragma once
// The editing frame as its rooms see it: the current document editor, the working list and its
// selection, the refresh after a change, the current colour and edit mode, the job's state, and the
// view's widgets and layers. The frame implements it; every room holds a reference for the frame's
// lifetime. The change bracket (editor/view/ShapeListChange.h) and the command registry
// (editor/view/CommandRow.h) are objects of their own the frame hands the rooms. What only one room folder needs of the frame is its own small interface beside
// it (editor/view/ViewHost.h, editor/nodes/NodeEditingHost.h, editor/commands/CommandsHost.h,
// editor/job/JobHost.h).
#include "editor/view/EditMode.h"
#include "editor/view/PointerState.h"
#include "foundation/geometry/Geometry2D.h"
#include "foundation/geometry/MatrixClass.h"
#include "foundation/hub/Data.h"
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QWidget;
class TLayerManager;
class TPageDrawer;
class TRefList;
class TRepoLayerMaker;
class TShape;
class TShapeDoc;
class TShapeDocEditor;

class IEditorHost {
public:
    virtual ~IEditorHost() = default;

    // --- The current document ----------------------------------------------------------------------
    // The document editor the frame works on; nil without one.
    virtual TShapeDocEditor* DocEditor() const = 0;
    // Its current document; nil without an editor or a document.
    TShapeDoc* CurrentDoc() const;

    // --- The working list (top-level shapes, in list order) and its selection -----------------------
    virtual TRefList* ShapeList() const = 0;
    // The selected shapes in list order (in cut mode only the active colour's, unless a
    // registration-mark job); nil when none. The list owns nothing.
    virtual std::unique_ptr<std::vector<TShape*>> GetSelectedShapeList() const = 0;
    // Every selected shape; nil when none.
    virtual std::unique_ptr<std::vector<TShape*>> ListSelectedShapes() const = 0;
    virtual TShape* GetSelectedShape(bool SingleOnly) const = 0;
    virtual int32_t SelCount() const = 0;
    // The colour of the first selected shape, kept from the last recount.
    virtual uint32_t CurrSelColor() const = 0;
    // The counted selection and its colour are taken again from the working list.
    virtual void RecountSelection() = 0;
    // Selects Shape alone (nil: nothing), or toggles it with Toggle.
    virtual bool SelectShape(TShape* Shape, bool Toggle) = 0;
    // Deselects page-mark groups (the count follows); true when it deselected any.
    virtual bool DeselectPageMarks() = 0;
    // Job millimetres: the selected shapes' bounds.
    virtual TBounds2D GetSelectedJobBounds() const = 0;

    // --- Entry points ------------------------------------------------------------------------------
    // Runs an entry point so that no failure leaves it (logged, shown, an open change bracket aborted).
    virtual void Guard(const QString& What, const std::function<void()>& F) = 0;

    // --- Refresh ---------------------------------------------------------------------------------
    virtual void DoSelectionChanged() = 0;
    virtual void doRedraw() = 0;
    // Re-creates the transform box around the selection (with the selection text when ShowInfo).
    virtual void RebuildTransformBox(bool ShowInfo) = 0;
    // Shows or hides the selection's feedback layers (transform box, node editor layers).
    virtual void RefreshSelectionLayers(bool Show) = 0;

    // --- Current colour and edit mode --------------------------------------------------------------
    virtual uint32_t GetCurrentColor() const = 0;
    virtual TEditMode EditMode() const = 0;
    virtual void SetEditMode(TEditMode Value) = 0;
    // Sets the edit mode as an undo step or an aborted bracket left it, without leaving or entering
    // a mode.
    virtual void StoreEditMode(TEditMode Mode) = 0;
    // Ends node editing, the pen and the sketch, back to object mode.
    virtual void ExitNodeEdit() = 0;

    // --- The job -------------------------------------------------------------------------------------
    virtual bool IsCutMode() const = 0;
    // A registration-mark job: the list is one registration-mark group.
    virtual bool IsArmsJob() const = 0;
    // The page is on and the list holds a print-and-cut logo (the page drawer's margins depend on it).
    virtual bool IsArmsLogo() const = 0;
    // A page-marks group is in the list (a selected one with OnlyIfSelected).
    virtual bool HasPagemarks(bool OnlyIfSelected) const = 0;
    // The active cut cell's colour; 0 when none.
    virtual uint32_t GetActiveCellColor() const = 0;
    // The page or mat drawer of the view; nil without a document editor.
    virtual TPageDrawer* GetPageDrawer() const = 0;
    // Job millimetres: the page's printable area (invalid bounds without a page), the whole job's
    // bounds and the print artwork's.
    virtual TBounds2D GetInnerArea() const = 0;
    virtual TBounds2D GetAllJobBounds() const = 0;
    virtual TBounds2D CalcPrintArtworkBounds() const = 0;
    // The frame's layer attribute cache, emptied.
    virtual void ResetLayerAttrCache() = 0;

    // --- The view ----------------------------------------------------------------------------------
    // The frame's hidden host widget (the parent of dialogs kept between runs) and the drawing canvas
    // (its window parents the others); the canvas may be nil once it is gone.
    virtual QWidget* Host() const = 0;
    virtual QWidget* Canvas() const = 0;
    virtual TLayerManager* LayerMan() const = 0;
    // The transform box, made anew by each rebuild: never kept.
    virtual TRepoLayerMaker* Repo() const = 0;
    virtual void BeginLayerUpdate() = 0;
    virtual void EndLayerUpdate() = 0;
    // Screen pixels per logical pixel.
    virtual float GetScale() = 0;
    // What the canvas's pointer handlers share between a press, its moves and its release.
    virtual TPointerState& PointerState() = 0;
    // False from a drag's redraw request until the canvas painted it.
    virtual bool HasPainted() const = 0;
    virtual void SetHasPainted(bool v) = 0;
};
