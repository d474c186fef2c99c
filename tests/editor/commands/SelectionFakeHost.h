#pragma once
// A stand-in for the editing frame as the arrange and edit commands see it: a working list of its
// own, the selection counted live from the shapes' marks, and a log of every bracket, transform and
// refresh the commands ask for. Not in cut mode; no page unless InnerArea is set.
#include "document/ShapeBase.h"
#include "editor/commands/ArrangeHost.h"
#include "editor/commands/EditCommandsHost.h"
#include "editor/view/EditorHost.h"
#include "foundation/geometry/PosVector.h"
#include <map>
#include <string>
#include <vector>

class TSelectionFakeHost : public IEditorHost, public IArrangeHost, public IEditCommandsHost {
public:
    TSelectionFakeHost() : List(new TRefList()) {}
    ~TSelectionFakeHost() override { TRefList::Return(List); }
    TSelectionFakeHost(const TSelectionFakeHost&) = delete;
    TSelectionFakeHost& operator=(const TSelectionFakeHost&) = delete;

    TShape* Add(TRefPtr<TShape> S, bool Selected)
    {
        TShape* raw = S.Get();
        raw->Selected = Selected;
        AddShapeOwned(*List, std::move(S));
        return raw;
    }
    TShape* At(int32_t i) const { return ShapeAt(*List, i); }
    // The log since the last call, emptied.
    std::vector<std::string> TakeLog()
    {
        std::vector<std::string> r;
        r.swap(Log);
        return r;
    }

    TRefList* List;
    std::vector<std::string> Log;
    std::map<int32_t, TActionProc> Actions;
    TBounds2D InnerArea = InvalidBounds;

    // --- IEditorHost
    TRefList* ShapeList() const override { return List; }
    std::unique_ptr<std::vector<TShape*>> GetSelectedShapeList() const override { return ListSelectedShapes(); }
    std::unique_ptr<std::vector<TShape*>> ListSelectedShapes() const override
    {
        auto out = std::make_unique<std::vector<TShape*>>();
        for (int32_t i = 0; i < List->Count(); ++i)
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
    void BeginShapeListChange(bool) override { Log.push_back("Begin"); }
    void BeginSelectionChange() override { Log.push_back("BeginSelection"); }
    void BeginAddingShapes(bool) override { Log.push_back("BeginAdding"); }
    void EndShapeListChange(bool StoreUndo) override { Log.push_back(StoreUndo ? "End(step)" : "End(no step)"); }
    void AbortShapeListChange() override { Log.push_back("Abort"); }
    void Guard(const QString& What, const std::function<void()>& F) override
    {
        Log.push_back("Guard " + What.toStdString());
        F();
    }
    void DoSelectionChanged() override { Log.push_back("SelectionChanged"); }
    void doRedraw() override { Log.push_back("Redraw"); }
    uint32_t GetCurrentColor() const override { return 0xFF202020; }
    TEditMode EditMode() const override { return TEditMode::Object; }
    void SetEditMode(TEditMode) override {}
    void SetActionHandler(int32_t AID, TActionProc Handler) override
    {
        if (Handler)
            Actions[AID] = Handler;
        else
            Actions.erase(AID);
    }
    void SetToolHandler(int32_t, std::function<void()>) override {}

    // --- IArrangeHost and IEditCommandsHost
    bool IsCutMode() const override { return false; }
    bool IsArmsJob() const override { return false; }
    uint32_t GetActiveCellColor() const override { return 0; }
    void RestrictSelToActiveColor() override {}
    void RecountSelection() override { Log.push_back("Recount"); }
    bool SelectShape(TShape* Shape, bool) override
    {
        for (int32_t i = 0; i < List->Count(); ++i)
            At(i)->Selected = At(i) == Shape;
        return true;
    }
    TBounds2D GetSelectionBounds() const override { return GetSelectedJobBounds(); }
    TBounds2D GetSelectedJobBounds() const override
    {
        TBounds2D b = InvalidBounds;
        for (int32_t i = 0; i < List->Count(); ++i)
            if (At(i)->Selected)
                b = BoundsUnion(b, At(i)->JobBounds());
        return b;
    }
    TBounds2D GetInnerArea() const override { return InnerArea; }
    void TransformSelection(const IMatrix& M, bool WithUndo) override
    {
        Log.push_back(WithUndo ? "Transform(step)" : "Transform");
        const TPosVector P = MatrixObjToPosVec(M);
        for (int32_t i = 0; i < List->Count(); ++i)
            if (At(i)->Selected)
                At(i)->Transform(P);
    }
    void DoShapeListUndoDone(TShapeUndo*) override { Log.push_back("UndoDone"); }
    bool ProportionalSize() const override { return true; }
    TActionProc ActionHandler(int32_t AID) const override
    {
        const auto it = Actions.find(AID);
        return it == Actions.end() ? TActionProc() : it->second;
    }
    uint32_t CurrSelColor() const override { return 0; }
    bool DeselectPageMarks() override { return false; }
    void SelectShapesOfColor(uint32_t) override {}
    QWidget* Host() const override { return nullptr; }
};
