#pragma once
// A stand-in for the editing frame as the arrange and edit commands see it: a working list of its
// own, the selection counted live from the shapes' marks, and a log of every bracket, transform and
// refresh the commands ask for. Not in cut mode; no page unless InnerArea is set.
#include "FakeCommandsHost.h"
#include <string>
#include <vector>

class TSelectionFakeHost : public TFakeCommandsHost {
public:
    TSelectionFakeHost() { List = new TRefList(); }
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
    // The log since the last call, emptied.
    std::vector<std::string> TakeLog()
    {
        std::vector<std::string> r;
        r.swap(Log);
        return r;
    }

    std::vector<std::string> Log;

    // --- IEditorHost and the bracket
    void BeginChange(bool) override { Log.push_back("Begin"); }
    void BeginSelectionChange() override { Log.push_back("BeginSelection"); }
    void BeginAddingShapes(bool) override { Log.push_back("BeginAdding"); }
    void EndChange(bool StoreUndo) override { Log.push_back(StoreUndo ? "End(step)" : "End(no step)"); }
    void AbortChange() override { Log.push_back("Abort"); }
    void Guard(const QString& What, const std::function<void()>& F) override
    {
        Log.push_back("Guard " + What.toStdString());
        F();
    }
    void DoSelectionChanged() override { Log.push_back("SelectionChanged"); }
    void doRedraw() override { Log.push_back("Redraw"); }
    void RecountSelection() override { Log.push_back("Recount"); }
    void AfterUndo(TShapeUndo*) override { Log.push_back("UndoDone"); }

    // --- ICommandsHost
    void TransformSelection(const IMatrix& M, bool WithUndo) override
    {
        Log.push_back(WithUndo ? "Transform(step)" : "Transform");
        const TPosVector P = MatrixObjToPosVec(M);
        for (int32_t i = 0; i < List->Count(); ++i)
            if (At(i)->Selected)
                At(i)->Transform(P);
    }
};
