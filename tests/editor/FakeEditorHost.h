#pragma once
// A stand-in for the editing frame as every room sees it (IEditorHost), and for the change bracket
// (IShapeListChange) and the command registry (ICommandRegistry) the frame hands its rooms, for room
// tests without a frame: the working list is List (the test's), the selection is counted live from
// the shapes' marks, the document editor is Doc (the test's, nil by default), brackets and
// refreshes do nothing, the job state is what the public fields say, and the handler tables keep
// what is declared. A room's fake derives from it, overrides what its test watches and adds the
// room's own interface.
#include "document/ShapeBase.h"
#include "editor/view/CommandRow.h"
#include "editor/view/DrawingView.h"
#include "editor/view/EditorHost.h"
#include "editor/view/ShapeListChange.h"
#include "foundation/hub/PropertyHub.h"
#include "foundation/geometry/PosVector.h"

#include <map>

// The drawing view of a room test: Scale device pixels per millimetre, no offset, no rulers; a zoom
// to all is counted and fits nothing.
class TFakeDrawingView : public IDrawingView {
public:
    float Scale = 1;
    int32_t ZoomAlls = 0;

    float ViewScale() const override { return Scale; }
    IMatrix ScreenVM() const override { return TMatrixObj::Create(Scale, Scale, 0.0f, 0.0f); }
    bool doZoomAll(float) override
    {
        ++ZoomAlls;
        return false;
    }
    bool IsOverLeftRulerGrip(float, float) const override { return false; }
    bool IsOverTopRulerGrip(float, float) const override { return false; }
    void AddScrollLog(const QString&) override {}
};

class TFakeEditorHost : public IEditorHost, public IShapeListChange, public ICommandRegistry {
public:
    TRefList* List = nullptr;
    TShapeDocEditor* Doc = nullptr;
    bool Arms = false;
    bool CutMode = false;
    uint32_t SelColor = 0;
    uint32_t CurrentColor = 0xFF202020;
    uint32_t ActiveCellColor = 0;
    TBounds2D InnerArea = InvalidBounds;
    TEditMode Mode = TEditMode::Object;
    TPointerState Pointer;
    bool Painted = true;
    std::map<int32_t, TActionProc> Actions;
    std::map<int32_t, std::function<void()>> Tools;

    TShape* At(int32_t i) const { return ShapeAt(*List, i); }

    TShapeDocEditor* DocEditor() const override { return Doc; }
    TRefList* ShapeList() const override { return List; }
    std::unique_ptr<std::vector<TShape*>> GetSelectedShapeList() const override { return ListSelectedShapes(); }
    std::unique_ptr<std::vector<TShape*>> ListSelectedShapes() const override
    {
        auto out = std::make_unique<std::vector<TShape*>>();
        for (int32_t i = 0; List && i < List->Count(); ++i)
            if (At(i)->Selected)
                out->push_back(At(i));
        return out->empty() ? nullptr : std::move(out);
    }
    TShape* GetSelectedShape(bool SingleOnly) const override
    {
        auto sel = ListSelectedShapes();
        return sel && (!SingleOnly || sel->size() == 1) ? sel->front() : nullptr;
    }
    int32_t SelCount() const override
    {
        auto sel = ListSelectedShapes();
        return sel ? int32_t(sel->size()) : 0;
    }
    uint32_t CurrSelColor() const override { return SelColor; }
    void RecountSelection() override {}
    // Selects Shape alone, or toggles it.
    bool SelectShape(TShape* Shape, bool Toggle) override
    {
        if (Toggle) {
            if (Shape)
                Shape->Selected = !Shape->Selected;
            return Shape != nullptr;
        }
        for (int32_t i = 0; List && i < List->Count(); ++i)
            At(i)->Selected = At(i) == Shape;
        return true;
    }
    bool DeselectPageMarks() override { return false; }
    TBounds2D GetSelectedJobBounds() const override
    {
        TBounds2D b = InvalidBounds;
        for (int32_t i = 0; List && i < List->Count(); ++i)
            if (At(i)->Selected)
                b = BoundsUnion(b, At(i)->JobBounds());
        return b;
    }

    void BeginChange(bool) override {}
    void BeginSelectionChange() override {}
    void BeginAddingShapes(bool) override {}
    void EndChange(bool) override {}
    void AbortChange() override {}
    void AfterUndo(TShapeUndo*) override {}
    void SetOldUndoStateObj(std::unique_ptr<TUndoStateObject>) override {}
    void SetNewUndoStateObj(std::unique_ptr<TUndoStateObject>) override {}
    void Guard(const QString&, const std::function<void()>& F) override { F(); }

    void DoSelectionChanged() override {}
    void doRedraw() override {}
    void RebuildTransformBox(bool) override {}
    void RefreshSelectionLayers(bool) override {}

    uint32_t GetCurrentColor() const override { return CurrentColor; }
    TEditMode EditMode() const override { return Mode; }
    void SetEditMode(TEditMode Value) override { Mode = Value; }
    void StoreEditMode(TEditMode Value) override { Mode = Value; }
    void ExitNodeEdit() override {}

    bool IsCutMode() const override { return CutMode; }
    bool IsArmsJob() const override { return Arms; }
    bool IsArmsLogo() const override { return false; }
    bool HasPagemarks(bool) const override { return false; }
    uint32_t GetActiveCellColor() const override { return ActiveCellColor; }
    TPageDrawer* GetPageDrawer() const override { return nullptr; }
    TBounds2D GetInnerArea() const override { return InnerArea; }
    TBounds2D GetAllJobBounds() const override { return InvalidBounds; }
    TBounds2D CalcPrintArtworkBounds() const override { return InvalidBounds; }
    void ResetLayerAttrCache() override {}

    QWidget* Host() const override { return nullptr; }
    QWidget* Canvas() const override { return nullptr; }
    TLayerManager* LayerMan() const override { return nullptr; }
    TRepoLayerMaker* Repo() const override { return nullptr; }
    void BeginLayerUpdate() override {}
    void EndLayerUpdate() override {}
    float GetScale() override { return 1; }
    TPointerState& PointerState() override { return Pointer; }
    bool HasPainted() const override { return Painted; }
    void SetHasPainted(bool v) override { Painted = v; }

    void AddCommand(TCommandRow Row) override
    {
        if (Row.Action && Row.Run)
            SetActionHandler(PropID(Row.Action), Row.Run);
        if (Row.Tool != tcNone)
            if (std::function<void()> tool = CommandToolHandler(Row))
                SetToolHandler(Row.Tool, std::move(tool));
    }
    TActionProc ActionHandler(int32_t AID) const override
    {
        auto it = Actions.find(AID);
        return it == Actions.end() ? TActionProc() : it->second;
    }
    virtual void SetActionHandler(int32_t AID, TActionProc Handler)
    {
        if (Handler)
            Actions[AID] = Handler;
        else
            Actions.erase(AID);
    }
    virtual void SetToolHandler(int32_t ToolNo, std::function<void()> Handler)
    {
        if (Handler)
            Tools[ToolNo] = std::move(Handler);
        else
            Tools.erase(ToolNo);
    }
};
