#include "editor/view/ShapeListUndo.h"
#include "document/DocUndo.h"
#include "document/GroupShape.h"
#include "document/ShapeDoc.h"
#include "document/ShapeDocEditor.h"
#include "editor/view/EditorHost.h"
#include "editor/view/ViewHost.h"
#include "editor/view/ShapeTwins.h"
#include "foundation/hub/PropertyHub.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <utility>

namespace ShapeListUndoLocal {

// Bit equality: a NaN matches itself, and -0 is a change.
bool SameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }
bool SamePt(const TPointF& a, const TPointF& b) { return SameBits(a.X, b.X) && SameBits(a.Y, b.Y); }
bool SameBounds(const TBounds2D& a, const TBounds2D& b) { return SamePt(a.Min, b.Min) && SamePt(a.Max, b.Max); }
bool SameFrame(const TPosVector& a, const TPosVector& b)
{
    return SamePt(a.OriginPt, b.OriginPt) && SamePt(a.WidthVec, b.WidthVec) && SamePt(a.HeightVec, b.HeightVec);
}

bool SameBlock(const TShapeData& a, const TShapeData& b)
{
    return a.ShapeType == b.ShapeType && SameBounds(a.PureBounds, b.PureBounds) && a.Col == b.Col &&
           SameFrame(a.JTM, b.JTM) && SameBounds(a.JobBounds, b.JobBounds) && SameFrame(a.JobPVA, b.JobPVA) &&
           a.IsRound == b.IsRound && a.IsLine == b.IsLine && a.IsWireframe == b.IsWireframe &&
           a.ISWindingFill == b.ISWindingFill && a.LayerID == b.LayerID && a.IsLocked == b.IsLocked &&
           a.IsHidden == b.IsHidden && a.ToolNo == b.ToolNo && a.DashNo == b.DashNo;
}

} // namespace ShapeListUndoLocal

bool SameShapeState(const TShape& a, const TShape& b)
{
    if (a.ClassID() != b.ClassID() || !ShapeListUndoLocal::SameBlock(a.FSD, b.FSD) || a.FName != b.FName ||
        a.Selected != b.Selected || a.Flag != b.Flag || a.Zorder != b.Zorder || a.GetID() != b.GetID() ||
        a.GetCount() != b.GetCount())
        return false;
    for (int32_t i = 0; i < a.GetCount(); ++i) {
        const TShape* ca = a.GetChild(i);
        const TShape* cb = b.GetChild(i);
        if (ca == cb)
            continue;
        if (!ca || !cb || !SameShapeState(*ca, *cb))
            return false;
    }
    return true;
}

// Only the list's shapes keep copies: a removed shape's entry goes with it.
void PruneKeptCopies(TShapeTwins& twins, const TRefList* list)
{
    std::unordered_set<const TReleaseObj*> inList;
    if (list)
        inList.insert(list->begin(), list->end());
    for (auto it = twins.Map.begin(); it != twins.Map.end();)
        it = inList.count(it->first) ? std::next(it) : twins.Map.erase(it);
}

int64_t CountShapeTree(const TShape* s)
{
    if (!s)
        return 0;
    int64_t n = 1;
    for (int32_t i = 0; i < s->GetCount(); ++i)
        n += CountShapeTree(s->GetChild(i));
    return n;
}

TShape* TShapeTwins::MatchingCopy(const TShape* s) const
{
    const auto it = Map.find(s);
    if (it == Map.end() || !it->second.Copy)
        return nullptr;
    return SameShapeState(*s, *it->second.Copy) ? it->second.Copy.Get() : nullptr;
}

TShapeListUndo::TShapeListUndo(IEditorHost& Host, IViewHost& Frame)
    : FHost(Host), FFrame(Frame), FTwins(std::make_unique<TShapeTwins>())
{
}

TShapeListUndo::~TShapeListUndo() { ReleaseSnapshots(); }

void TShapeListUndo::ReleaseSnapshots()
{
    TRefList::Return(FOldList);
    FOldList = nullptr;
    FTwins->Map.clear();
    FTwins->SharedMembers.clear();
    FTwins->ClearTouched();
    FOldDocState.reset();
    FOldUndoStateObj.reset();
    FNewUndoStateObj.reset();
}

// --- The bracket ---------------------------------------------------------------------------------------

void TShapeListUndo::BeginChange(bool IncludeDocState)
{
    if (++FOpenBrackets > 1)
        return;
    FTwins->Targeted = std::exchange(FTwins->NextTargeted, false);
    if (!FTwins->Targeted)
        FTwins->ClearTouched();
    FLastChangeCopies = {};
    CopySharedMembers(!FTwins->Targeted);
    FOldUndoStateObj.reset();
    FNewUndoStateObj.reset();
    FOldDocState.reset();
    TShapeDoc* doc = FHost.DocEditor() ? FHost.DocEditor()->CurrDoc() : nullptr;
    if (IncludeDocState && doc)
        FOldDocState = doc->GetDocUndoStateData();
    TRefList::Return(FOldList);
    // Every shape that still matches its kept copy shares it (the newest step holds it frozen);
    // only the others are copied.
    FOldList = SnapshotShapeList(FTwins->Targeted ? TSnapshotUse::ShareKept : TSnapshotUse::ShareAll);
    FOldEditMode = FHost.EditMode();
}

void TShapeListUndo::SetOldUndoStateObj(std::unique_ptr<TUndoStateObject> v) { FOldUndoStateObj = std::move(v); }
void TShapeListUndo::SetNewUndoStateObj(std::unique_ptr<TUndoStateObject> v) { FNewUndoStateObj = std::move(v); }

void TShapeListUndo::EndChange(bool StoreUndo)
{
    if (FOpenBrackets <= 0) {
        FOpenBrackets = 0;
        return;
    }
    if (--FOpenBrackets > 0)
        return;
    TShapeDoc* doc = FHost.DocEditor() ? FHost.DocEditor()->CurrDoc() : nullptr;
    const bool targeted = FTwins->Targeted;
    if (StoreUndo && doc && FOldList) {
        TRefList* after = SnapshotShapeList(targeted ? TSnapshotUse::ShareUntouched : TSnapshotUse::Keep);
        auto* step =
            new TShapeUndoShapeList(FHost.ShapeList(), FOldList, after, [this](TShapeUndo* s) { AfterUndo(s); });
        FOldList = nullptr;
        step->BeforeEditMode = static_cast<int32_t>(FOldEditMode);
        step->AfterEditMode = static_cast<int32_t>(FHost.EditMode());
        step->SetOldStateObj(std::move(FOldUndoStateObj));
        step->SetNewStateObj(std::move(FNewUndoStateObj));
        if (FOldDocState) {
            step->BeforeState = std::move(FOldDocState);
            step->AfterState = doc->GetDocUndoStateData();
        }
        doc->AddUndo(step, FHost.GetActiveCellColor(), FHost.DocEditor()->Prefs().UndoBudgetBytes());
    } else {
        TRefList::Return(FOldList);
        FOldList = nullptr;
        // What changed without a step no longer matches the copies kept of it.
        DropKeptCopies(!targeted);
    }
    FTwins->ClearTouched();
    FFrame.UpdateUndoButtons();
    GlobalPropertyHub().StateChanged();
}

void TShapeListUndo::AbortChange()
{
    if (FOpenBrackets <= 0)
        return;
    if (--FOpenBrackets > 0)
        return;
    if (TRefList* shapes = FHost.ShapeList(); FOldList && shapes) {
        shapes->FreeRefs();
        shapes->AddRefs(FOldList);
        // The snapshot holds kept copies, which the list must not edit in place.
        ThawShapeList(FOldList, true);
    }
    FTwins->ClearTouched();
    TRefList::Return(FOldList);
    FOldList = nullptr;
    if (FOldDocState)
        if (TShapeDoc* doc = FHost.DocEditor() ? FHost.DocEditor()->CurrDoc() : nullptr)
            doc->ApplyUndoState(FOldDocState.get());
    FOldDocState.reset();
    FOldUndoStateObj.reset();
    FNewUndoStateObj.reset();
    FHost.StoreEditMode(FOldEditMode);
    FHost.RecountSelection();
    FHost.RebuildTransformBox(FHost.EditMode() == TEditMode::Object && FHost.SelCount() > 0);
    FHost.doRedraw();
    GlobalPropertyHub().StateChanged();
}

void TShapeListUndo::BeginSelectionChange()
{
    if (TRefList* shapes = FHost.ShapeList(); FOpenBrackets == 0 && shapes) {
        FTwins->ClearTouched();
        for (int32_t i = 0; i < shapes->Count(); ++i)
            if (TShape* s = ShapeAt(*shapes, i); s->Selected) {
                FTwins->TouchedShares.emplace_back(s);
                FTwins->Touched.insert(s);
            }
        FTwins->NextTargeted = true;
    }
    BeginChange(false);
}

void TShapeListUndo::BeginAddingShapes(bool IncludeDocState)
{
    if (FOpenBrackets == 0) {
        FTwins->ClearTouched();
        FTwins->NextTargeted = true;
    }
    BeginChange(IncludeDocState);
}

void TShapeListUndo::AfterUndo(TShapeUndo* step)
{
    // An undo or redo put the step's own shapes into the list; edits are made in place, so the
    // list takes back its shapes that still match them and copies the others, and the step keeps
    // what it stored. A command's own call (no step) changes nothing here.
    if (auto* sl = dynamic_cast<TShapeUndoShapeList*>(step)) {
        FLastChangeCopies = {};
        ThawShapeList(sl->IsPerformingRedo ? sl->NewList() : sl->OldList(), false);
    }
    // A step with document state has put its page media in force already; the document follows
    // the media in force, so a step without state leaves the page as it is now.
    if (TShapeDoc* doc = FHost.DocEditor() ? FHost.DocEditor()->CurrDoc() : nullptr) {
        doc->ApplyCurrentPageMedia();
        doc->RecalcJobType();
    }
    FHost.DoSelectionChanged();
    if (step)
        FHost.StoreEditMode(
            static_cast<TEditMode>(step->IsPerformingRedo ? step->AfterEditMode : step->BeforeEditMode));
    if (FToolsAfterUndo)
        FToolsAfterUndo(step);
    FHost.doRedraw();
}

// --- Snapshots -----------------------------------------------------------------------------------------

TRefPtr<TShape> TShapeListUndo::CountedClone(const TShape* S)
{
    TRefPtr<TShape> c = S->Clone();
    if (c) {
        const int64_t all = CountShapeTree(c.Get());
        for (TShapeCopyCount* n : {&FLastChangeCopies, &FTotalCopies}) {
            ++n->Shapes;
            n->AllShapes += all;
        }
    }
    return c;
}

TRefPtr<TShape> TShapeListUndo::SnapshotClone(TShape* S, bool SIsLive)
{
    auto* g = dynamic_cast<TGroupShape*>(S);
    if (!g || g->GetCount() == 0)
        return CountedClone(S);
    TRefPtr<TShape> c(g->CloneSharingMembers());
    for (TShapeCopyCount* n : {&FLastChangeCopies, &FTotalCopies}) {
        ++n->Shapes;
        ++n->AllShapes;
    }
    if (SIsLive)
        FTwins->SharedMembers.push_back({TRefPtr<TShape>(S), c});
    else
        FTwins->SharedMembers.push_back({c, TRefPtr<TShape>(S)});
    return c;
}

void TShapeListUndo::CopySharedMembers(bool All)
{
    auto& shared = FTwins->SharedMembers;
    if (shared.empty())
        return;
    // Commands edit the shapes of the list (a shape out of it, say of another document, waits).
    std::unordered_set<const TReleaseObj*> inList;
    if (TRefList* list = FHost.ShapeList(); All && list)
        inList.insert(list->begin(), list->end());
    std::vector<TShapeTwins::TSharedMembers> keep;
    for (TShapeTwins::TSharedMembers& p : shared) {
        // Nobody else holds the list group (it can no longer change) or the copy (no step has it).
        if (p.Live->RefCount() == 0 || p.Copy->RefCount() == 0)
            continue;
        if (All ? !inList.count(p.Live.Get()) : !FTwins->IsTouched(p.Live.Get())) {
            keep.push_back(std::move(p));
            continue;
        }
        const int64_t n = static_cast<TGroupShape*>(p.Copy.Get())->CopyMembers();
        FLastChangeCopies.AllShapes += n;
        FTotalCopies.AllShapes += n;
    }
    shared = std::move(keep);
}

TRefList* TShapeListUndo::SnapshotShapeList(TSnapshotUse Use)
{
    auto* list = new TRefList();
    TRefList* shapes = FHost.ShapeList();
    if (!shapes)
        return list;
    const bool share = Use != TSnapshotUse::Keep;
    // A copy may hold a group's own members unless the bracket now opening may edit that group.
    const bool opening = Use == TSnapshotUse::ShareKept || Use == TSnapshotUse::ShareAll;
    const bool mayEditAll = Use == TSnapshotUse::ShareAll;
    auto& map = FTwins->Map;
    size_t keys = 0;
    for (int32_t i = 0; i < shapes->Count(); ++i) {
        TShape* s = ShapeAt(*shapes, i);
        if (share && !(Use == TSnapshotUse::ShareUntouched && FTwins->IsTouched(s)))
            if (TShape* copy = FTwins->MatchingCopy(s)) {
                AddShapeRef(*list, copy);
                ++keys;
                continue;
            }
        TRefPtr<TShape> c =
            opening && (mayEditAll || FTwins->IsTouched(s)) ? CountedClone(s) : SnapshotClone(s, true);
        // A kind that cannot clone is kept by reference rather than dropped from the step.
        if (!c) {
            AddShapeRef(*list, s);
            map.erase(s);
            continue;
        }
        TShapeTwins::TEntry& e = map[s];
        if (!e.Live)
            e.Live = TRefPtr<TShape>(s);
        e.Copy = c;
        ++keys;
        AddShapeOwned(*list, std::move(c));
    }
    if (map.size() > keys)
        PruneKeptCopies(*FTwins, shapes);
    return list;
}

void TShapeListUndo::ThawShapeList(const TRefList* Frozen, bool AvoidTouched)
{
    TRefList* shapes = FHost.ShapeList();
    if (!shapes || !Frozen)
        return;
    // Usually the list is exactly the step's list; otherwise only the step's entries are frozen.
    const bool all = std::equal(shapes->begin(), shapes->end(), Frozen->begin(), Frozen->end());
    std::unordered_set<const TReleaseObj*> frozen;
    if (!all)
        frozen.insert(Frozen->begin(), Frozen->end());
    auto& map = FTwins->Map;
    // The working list's former shapes by the copy kept of them.
    std::unordered_map<const TShape*, TShape*> byCopy(map.size());
    const bool avoidAll = AvoidTouched && !FTwins->Targeted;
    for (const auto& [live, e] : map)
        if (e.Copy && !avoidAll && !(AvoidTouched && FTwins->IsTouched(live)))
            byCopy.emplace(e.Copy.Get(), e.Live.Get());
    std::vector<TRefPtr<TShape>> own;
    own.reserve(size_t(shapes->Count()));
    size_t keys = 0;
    for (int32_t i = 0; i < shapes->Count(); ++i) {
        TShape* f = ShapeAt(*shapes, i);
        // Not put in by the step (another list's step): the list's own shape stays as it is.
        if (!all && !frozen.count(f)) {
            keys += map.count(f);
            own.emplace_back(f);
            continue;
        }
        const auto it = byCopy.find(f);
        if (it != byCopy.end() && it->second && SameShapeState(*it->second, *f)) {
            own.emplace_back(it->second); // its entry names f already
            it->second = nullptr;         // one list entry per shape
            ++keys;
            continue;
        }
        TRefPtr<TShape> c = SnapshotClone(f, false);
        if (!c) {
            own.emplace_back(f);
            continue;
        }
        map[c.Get()] = {c, TRefPtr<TShape>(f)};
        ++keys;
        own.push_back(std::move(c));
    }
    shapes->FreeRefs();
    for (TRefPtr<TShape>& s : own)
        AddShapeOwned(*shapes, std::move(s));
    if (map.size() > keys)
        PruneKeptCopies(*FTwins, shapes);
}

void TShapeListUndo::DropUnheldSharedMembers()
{
    auto& shared = FTwins->SharedMembers;
    // A copy let go returns its members, which may be the list group of another pair.
    for (size_t before = shared.size() + 1; shared.size() < before;) {
        before = shared.size();
        std::erase_if(shared, [](const TShapeTwins::TSharedMembers& p) {
            return p.Live->RefCount() == 0 || p.Copy->RefCount() == 0;
        });
    }
}

void TShapeListUndo::DropKeptCopies(bool All)
{
    if (All) {
        FTwins->Map.clear();
        return;
    }
    for (const TRefPtr<TShape>& s : FTwins->TouchedShares)
        FTwins->Map.erase(s.Get());
}
