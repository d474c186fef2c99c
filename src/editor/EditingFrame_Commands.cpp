// The editing frame's document commands: clipboard, duplicate, group, ungroup paths, layers, select by
// colour and the style properties of the selection. Each change is one shape-list bracket; a command
// that changes nothing closes it without a step. Offsets are job millimetres, y downwards.
#include "editor/EditingFrame.h"

#include "document/BezierShape.h"
#include "document/GroupShape.h"
#include "document/LayerTreeProxy.h"
#include "document/ShapeDoc.h"
#include "document/ShapeDocEditor.h"
#include "editor/dialogs/ColorPickDlg.h"
#include "foundation/hub/Datalists.h"
#include "foundation/hub/PropertyHub.h"
#include "foundation/ui/ModalWrappers.h"
#include "foundation/text/TransMan.h"

#include <QHash>
#include <unordered_set>

namespace {

// Null without a document editor. Callers test the result, so having no editor and having no
// document take the same path.
TShapeDoc* CurrentDoc() { return GlobalDocEditor() ? GlobalDocEditor()->CurrDoc() : nullptr; }

// A duplicate lands half an inch below its original.
constexpr float DuplicateOffsetY = 12.7f;

// Sets the fill on each Bezier shape in the subtree of s and reports whether at least one
// differed. The command bracket keeps a step only on true, so a shape already in the wanted state
// must not count as changed.
bool SetSolidRecurs(TShape* s, bool On)
{
    bool changed = false;
    if (auto* bz = dynamic_cast<TBezierShape*>(s); bz && bz->IsSolid() != On) {
        bz->SetIsSolid(On);
        // Filling a shape drops its dash, the counterpart of SetDashNoRecurs clearing the fill.
        // Switching the fill off leaves the dash number alone.
        if (On)
            bz->SetDashNo(0);
        changed = true;
    }
    // The recursive call stands left of the || so that it runs for each child. With the operands
    // swapped, the first changed child would stop its later siblings from being visited.
    for (int32_t i = 0; i < s->GetCount(); ++i)
        changed = SetSolidRecurs(s->GetChild(i), On) || changed;
    return changed;
}

// A dashed shape is always an outline.
bool SetDashNoRecurs(TShape* s, int32_t N)
{
    bool changed = false;
    // The dash number alone decides. Asking for 0 on a filled shape whose number is already 0
    // leaves it filled, while moving from 2 to 0 writes both values and leaves an outline.
    if (auto* bz = dynamic_cast<TBezierShape*>(s); bz && bz->DashNo() != N) {
        bz->SetIsSolid(false);
        bz->SetDashNo(N);
        changed = true;
    }
    for (int32_t i = 0; i < s->GetCount(); ++i)
        changed = SetDashNoRecurs(s->GetChild(i), N) || changed;
    return changed;
}

// Unlike the fill and dash setters, this one writes to groups as well as to their members, because
// the number is set on s before its children are walked.
bool SetToolNoRecurs(TShape* s, int32_t N)
{
    bool changed = s->ToolNo() != N;
    s->SetToolNo(N);
    for (int32_t i = 0; i < s->GetCount(); ++i)
        changed = SetToolNoRecurs(s->GetChild(i), N) || changed;
    return changed;
}

// Snapshot of the raw pointers, empty for a null list. Callers can therefore add to the list while
// looping without meeting the new entries. It takes no shares, so a pointer is good only while
// something else keeps the shape alive.
std::vector<TShape*> Entries(const TRefList* L)
{
    std::vector<TShape*> out;
    if (L)
        for (int32_t i = 0; i < L->Count(); ++i)
            out.push_back(ShapeAt(*L, i));
    return out;
}

// The panel model holds shares of the document's shapes and layers. After a change it was not told of
// (undo, delete), its rows may hold shapes that left the list: such a model is rebuilt, not applied.
// The shares keep those shapes alive, so no new shape can take the address a row holds.
bool LayerTreeIsCurrent(const TRefList* shapes, const TShapeDoc* doc)
{
    // Shapes and layers share one set of plain addresses, since only identity is tested. Just the
    // list's top-level shapes go in, not group members.
    std::unordered_set<const void*> live;
    for (TShape* s : Entries(shapes))
        live.insert(s);
    if (doc && doc->LayerList())
        for (int32_t i = 0; i < doc->LayerList()->Count(); ++i)
            live.insert(doc->LayerList()->ItemAs<TLayer>(i));
    // The test runs from rows to document: one row whose source is gone makes the model stale.
    // Rows without a source are passed over.
    const TLayerTree& tree = GlobalLayerTree();
    for (const auto& row : tree.Shapes)
        if (row->Src && !live.count(row->Src.Get()))
            return false;
    for (const auto& row : tree.Layers)
        if (row->Src && !live.count(row->Src.Get()))
            return false;
    return true;
}

} // namespace

// Binds each action name to its member function and hooks the layer panel's two callbacks. The
// callbacks capture this and sit in the global tree, so they may be called only while this frame
// exists.
void TEditingFrame::InstallCommandActions()
{
    const struct {
        const char* Name;
        void (TEditingFrame::*Proc)(QObject*);
    } rows[] = {
        {"AID_cbCopy", &TEditingFrame::DoCopy},
        {"AID_cbCut", &TEditingFrame::DoCut},
        {"AID_cbPaste", &TEditingFrame::DoPaste},
        {"AID_Duplicate", &TEditingFrame::DoDuplicate},
        {"AID_Group", &TEditingFrame::DoGroup},
        {"AID_UngroupPaths", &TEditingFrame::DoUngroupPaths},
        {"AID_SelByColor", &TEditingFrame::DoSelSameColor},
        {"AID_SelectByColor", &TEditingFrame::DoSelectByColor},
        {"AID_AddLayer", &TEditingFrame::DoAddLayer},
        {"AID_DelLayer", &TEditingFrame::DoDelLayer},
    };
    for (const auto& r : rows)
        FActionHandlers[PropID(r.Name)] = TActionProc(this, r.Proc);
    TLayerTree& tree = GlobalLayerTree();
    tree.OnUserSelChanged = [this] { LayerTreeSelChanged(); };
    tree.OnUserTreeChanged = [this] { LayerTreeChanged(); };
}

// Runs Change between begin and end of a shape-list bracket. Its result decides both whether a
// step is stored and whether the document is marked changed. IncludeDocState is true for the
// commands that also touch layers. Callers do their early returns beforehand, so a refused command
// never opens a bracket.
void TEditingFrame::RunListCommand(const QString& What, bool IncludeDocState, const std::function<bool()>& Change)
{
    Guard(What, [&] {
        BeginShapeListChange(IncludeDocState);
        bool store = false;
        try {
            store = Change();
        } catch (...) {
            // An exception must not leave the bracket open, so it is aborted here before the
            // exception travels on to the enclosing Guard.
            AbortShapeListChange();
            throw;
        }
        EndShapeListChange(store);
        if (store)
            if (TShapeDoc* doc = CurrentDoc())
                doc->SetChanged(true);
    });
}

// --- Selection operations ----------------------------------------------------------------------------

std::unique_ptr<std::vector<TShape*>> TEditingFrame::GetSelectedShapeList() const
{
    // Null stands for both no list and nothing to work on, so callers need a single test and never
    // receive an empty vector.
    if (!FShapeList)
        return nullptr;
    // In cut mode, except for an arms job, selected shapes of another colour are left out. The
    // result can thus be shorter than FSelCount, or null while the count is not zero.
    const bool colOnly = IsCutMode() && !IsArmsJob();
    const uint32_t active = GetActiveCellColor();
    auto out = std::make_unique<std::vector<TShape*>>();
    for (TShape* s : Entries(FShapeList))
        if (s->Selected && (!colOnly || s->Col() == active))
            out->push_back(s);
    if (out->empty())
        return nullptr;
    return out;
}

// Flattens the whole list depth first, whatever is selected. A list of A and a group holding B and
// a nested group with C gives A, B, C.
std::unique_ptr<std::vector<TShape*>> TEditingFrame::GetLeafShapeList() const
{
    auto out = std::make_unique<std::vector<TShape*>>();
    // A std::function, not auto, because the lambda has to call itself by name.
    std::function<void(TShape*)> walk = [&](TShape* s) {
        if (auto* g = dynamic_cast<TGroupShape*>(s)) {
            // An arms group is skipped with everything inside it. Other groups yield their members
            // but never themselves, so an empty group adds nothing.
            if (g->IsArms())
                return;
            for (int32_t i = 0; i < g->GetCount(); ++i)
                walk(g->GetChild(i));
            return;
        }
        out->push_back(s);
    };
    for (TShape* s : Entries(FShapeList))
        walk(s);
    return out;
}

// Tells whether page marks were selected, and recounts only then. The clipboard, duplicate and
// group commands pair the result with FSelCount == 0: if the marks were the whole selection, they
// announce the new selection and stop.
bool TEditingFrame::DeselectPageMarks()
{
    bool any = false;
    for (TShape* s : Entries(FShapeList))
        if (s->Selected && IsPageMarksGroup(s)) {
            s->Selected = false;
            any = true;
        }
    if (any)
        RecountSelection();
    return any;
}

void TEditingFrame::RestrictSelToActiveColor()
{
    if (!IsCutMode())
        return;
    // The count is rebuilt from zero in the same pass that drops shapes of other colours. An arms
    // job keeps its selection whatever the colour, so there the loop only counts.
    FSelCount = 0;
    const bool arms = IsArmsJob();
    const uint32_t active = GetActiveCellColor();
    for (TShape* s : Entries(FShapeList)) {
        if (!arms && s->Col() != active)
            s->Selected = false;
        else if (s->Selected)
            ++FSelCount;
    }
}

// --- Clipboard -------------------------------------------------------------------------------------------

void TEditingFrame::DoCopy(QObject*)
{
    // Copying leaves the shapes' data as it is, so it runs under a plain Guard with no bracket and
    // no changed flag.
    Guard(QStringLiteral("AID_cbCopy"), [&] {
        TShapeDocEditor* ed = GlobalDocEditor();
        if (!ed || !FShapeList || FSelCount == 0 || IsArmsJob())
            return;
        // With three shapes and the marks selected, the marks drop out and the three are copied.
        // With only the marks selected, the clipboard keeps what it had.
        if (DeselectPageMarks() && FSelCount == 0) {
            DoSelectionChanged();
            return;
        }
        // This function owns the list until SetClipboard takes it. If no clone came out, the list
        // is given back instead, so an empty result never replaces the clipboard.
        auto* list = new TRefList();
        for (TShape* s : Entries(FShapeList))
            if (s->Selected)
                if (TRefPtr<TShape> c = s->Clone())
                    AddShapeOwned(*list, std::move(c));
        if (list->Count() == 0) {
            TRefList::Return(list);
            return;
        }
        ed->SetClipboard(list);
        GlobalPropertyHub().StateChanged();
    });
}

void TEditingFrame::DoCut(QObject*)
{
    TShapeDocEditor* ed = GlobalDocEditor();
    if (!ed || !FShapeList || FSelCount == 0 || IsArmsJob())
        return;
    if (DeselectPageMarks() && FSelCount == 0) {
        DoSelectionChanged();
        return;
    }
    RunListCommand(QStringLiteral("AID_cbCut"), false, [&] {
        auto* list = new TRefList();
        // The index advances only past shapes that stay, because Extract closes the gap. With A
        // and B selected and C not, A and then B are both taken at index 0, and C is kept there.
        // Each extracted share moves straight into the clipboard list, so nothing is cloned or
        // released.
        for (int32_t i = 0; i < FShapeList->Count();)
            if (ShapeAt(*FShapeList, i)->Selected)
                list->Add(FShapeList->Extract(i));
            else
                ++i;
        if (list->Count() == 0) {
            TRefList::Return(list);
            return false;
        }
        // The clipboard holds clean shapes: a later paste selects its own copies.
        for (TShape* s : Entries(list))
            s->Selected = false;
        ed->SetClipboard(list);
        DoShapeListUndoDone(nullptr);
        return true;
    });
}

void TEditingFrame::DoPaste(QObject*)
{
    TShapeDocEditor* ed = GlobalDocEditor();
    if (!ed || !FShapeList || IsArmsJob() || !ed->HasCompatibleCliboard())
        return;
    const uint32_t active = GetActiveCellColor();
    const bool cut = IsCutMode();
    // With no active layer the id is negative, and the pasted shapes go to layer 0.
    int32_t layer = ed->GetActiveLayerID();
    if (layer < 0)
        layer = 0;
    RunListCommand(QStringLiteral("AID_cbPaste"), false, [&] {
        // The old selection is cleared first, so that afterwards exactly the pasted shapes are
        // selected.
        for (TShape* s : Entries(FShapeList))
            s->Selected = false;
        bool added = false;
        // Clones are inserted, never the clipboard's own shapes, so the same content can be pasted
        // again.
        for (TShape* src : Entries(ed->Clipboard())) {
            TRefPtr<TShape> c = src->Clone();
            if (!c)
                continue;
            // The copy takes the target layer, not the one its source came from. In cut mode it
            // also takes the active cell colour.
            c->SetLayerID(layer);
            if (cut)
                c->SetCol(active);
            c->Selected = true;
            AddShapeOwned(*FShapeList, std::move(c));
            added = true;
        }
        // Needed even when no clone came out, since the previous selection has been cleared by
        // then.
        DoShapeListUndoDone(nullptr);
        return added;
    });
}

// --- Duplicate, group, ungroup paths --------------------------------------------------------------------

void TEditingFrame::DoDuplicate(QObject*)
{
    if (!FShapeList || FSelCount == 0 || IsArmsJob())
        return;
    if (DeselectPageMarks() && FSelCount == 0) {
        DoSelectionChanged();
        return;
    }
    // Collected through the colour filter of cut mode, so selected shapes of other colours are not
    // duplicated. Being a fixed vector, it does not grow as copies are added to the list.
    auto shapes = GetSelectedShapeList();
    if (!shapes)
        return;
    // Identity apart from the origin: a point at (10, 20) lands at (10, 32.7).
    TPosVector offset = IdentityPosVector;
    offset.OriginPt = {0, DuplicateOffsetY};
    RunListCommand(QStringLiteral("AID_Duplicate"), false, [&] {
        bool added = false;
        for (TShape* s : *shapes) {
            // The selection passes from original to copy. Repeating the command therefore
            // duplicates the latest copy, which puts the second one 25.4 below the first original.
            s->Selected = false;
            if (IsPageMarksGroup(s))
                continue;
            TRefPtr<TShape> c = s->Clone();
            if (!c)
                continue;
            c->Selected = true;
            c->Transform(offset);
            AddShapeOwned(*FShapeList, std::move(c));
            added = true;
        }
        return added;
    });
    DoSelectionChanged();
    doRedraw();
}

void TEditingFrame::DoGroup(QObject*)
{
    TShapeDocEditor* ed = GlobalDocEditor();
    if (!ed || !FShapeList || FSelCount < 2 || IsArmsJob())
        return;
    if (DeselectPageMarks() && FSelCount == 0) {
        DoSelectionChanged();
        return;
    }
    const uint32_t c = GetCurrentColor();
    int32_t layer = ed->GetActiveLayerID();
    RunListCommand(QStringLiteral("AID_Group"), false, [&] {
        DeselectPageMarks();
        // Depths must be renumbered before they are read below. The group takes over one of them,
        // and the final sort compares them.
        ed->RecalcZOrder();
        std::vector<TShape*> taken; // each holds the share the list had
        TBounds2D bounds = InvalidBounds;
        int32_t z = 0;
        // Running backwards keeps the indices still to be visited valid after each Extract.
        // Inserting at the front of taken restores the original order for the children.
        for (int32_t i = FShapeList->Count() - 1; i >= 0; --i) {
            TShape* s = ShapeAt(*FShapeList, i);
            if (!s->Selected)
                continue;
            s->Selected = false;
            FShapeList->Extract(i);
            taken.insert(taken.begin(), s);
            // The lowest shape decides layer and depth; its Zorder, not its index, since children
            // are numbered too.
            layer = s->LayerID();
            // Overwritten on each hit, so the last one stands. With indices 1 and 3 selected, 3 is
            // met first and 1 last, and the group gets the depth of 1.
            z = s->Zorder;
            bounds = BoundsUnion(bounds, s->JobBounds());
        }
        if (taken.empty())
            return false;
        auto g = MakeRef<TGroupShape>();
        g->Zorder = z;
        g->SetLayerID(layer);
        g->SetCol(c);
        // The group takes its own share before the list's former share is released. In the reverse
        // order the shape could be destroyed before the group holds it.
        for (TShape* s : taken) {
            g->AddChild(TRefPtr<TShape>(s));
            s->Release();
        }
        // Both bounds are the union of the members' job bounds, which matches the identity
        // transform set next: grouping moves nothing.
        g->SetPureBounds(bounds);
        g->SetJobBounds(bounds);
        g->SetJTM(IdentityPosVector);
        g->Selected = true;
        AddShapeOwned(*FShapeList, TRefPtr<TShape>(g));
        // The group was appended at the end of the list. Sorting by depth brings it back to the
        // place of its lowest member.
        SortShapeList(*FShapeList,
                      [](const TShape* a, const TShape* b) { return CompareShapeZorder(a, b) < 0; });
        DoSelectionChanged();
        doRedraw();
        return true;
    });
}

void TEditingFrame::DoUngroupPaths(QObject*)
{
    TShapeDocEditor* ed = GlobalDocEditor();
    if (!ed || !FShapeList || FShapeList->Count() == 0 || FSelCount == 0 || IsArmsJob())
        return;
    RunListCommand(QStringLiteral("AID_UngroupPaths"), false, [&] {
        // Comparing the pointer sequences before and after shows whether anything was split or
        // replaced. The old pointers are only compared, never followed, as the shapes behind them
        // may be gone.
        const std::vector<TShape*> before = Entries(FShapeList);
        ed->DoUngroupPathsAndFlatten(FShapeList);
        return Entries(FShapeList) != before;
    });
    DoSelectionChanged();
    doRedraw();
}

// --- Select by colour ---------------------------------------------------------------------------------

void TEditingFrame::DoSelSameColor(QObject*)
{
    Guard(QStringLiteral("AID_SelByColor"), [&] {
        // Selecting is no document change, so there is no bracket and no step.
        if (IsArmsJob())
            return;
        FSelCount = 0;
        SelectShapesOfColor(FCurrSelColor);
        doRedraw();
    });
}

// Col is a usable answer only when the result is true. On false it may still hold the colour of
// the first selected shape, which is loaded as the starting value.
bool TEditingFrame::PickJobColor(uint32_t& Col, bool SelectedOnly)
{
    Col = 0;
    TShapeDocEditor* ed = GlobalDocEditor();
    if (!ed)
        return false;
    for (TShape* s : Entries(FShapeList))
        if (s->Selected) {
            Col = s->Col();
            break;
        }
    std::vector<uint32_t> cols = SelectedOnly ? ed->ExtractSelectedJobColors() : ed->ExtractJobColors();
    if (cols.empty())
        return false;
    // A single colour needs no dialog. It is returned opaque, so 0x00FF0000 becomes 0xFFFF0000.
    if (cols.size() == 1) {
        Col = cols.front() | 0xFF000000u;
        return true;
    }
    TColorPickDlg form(FHost.get());
    TransMan().TranslateForm(&form);
    form.SetJobColors(cols);
    // The starting colour is made opaque for the lookup. A colour not in the list gives -1,
    // meaning no active entry.
    const auto it = std::find(cols.begin(), cols.end(), Col | 0xFF000000u);
    form.ActiveCol = it == cols.end() ? -1 : int32_t(it - cols.begin());
    form.SetSample(Col);
    if (DialogService().ShowModal(form) != 1)
        return false;
    Col = form.SampleColor();
    return true;
}

void TEditingFrame::DoSelectByColor(QObject*)
{
    Guard(QStringLiteral("AID_SelectByColor"), [&] {
        TShapeDocEditor* ed = GlobalDocEditor();
        if (!ed || !FShapeList || IsArmsJob())
            return;
        // Read before the loop alters the selection, because it sets the mode. With two or more
        // shapes selected the command narrows that selection; with one or none it searches the
        // whole list. Five selected shapes, two of them red, leave those two after picking red.
        const int32_t n = FSelCount;
        uint32_t col = 0;
        if (!PickJobColor(col, n > 1))
            return;
        ed->BeginCanHit();
        // The picked colour is opaque; shapes are matched on their colour made opaque, as listed.
        for (TShape* s : Entries(FShapeList))
            s->Selected = ed->CanHit(s) && (s->Col() | 0xFF000000u) == col && (s->Selected || n <= 1);
        DoSelectionChanged();
        doRedraw();
    });
}

// --- Layers --------------------------------------------------------------------------------------------

void TEditingFrame::DoAddLayer(QObject*)
{
    TShapeDoc* doc = CurrentDoc();
    if (!doc || !doc->LayerList() || IsArmsJob() || IsCutMode())
        return;
    // The bracket includes document state, since a layer is added and the active layer changes
    // along with the shapes.
    RunListCommand(QStringLiteral("AID_AddLayer"), true, [&] {
        auto layer = MakeRef<TLayer>();
        layer->LayerID = doc->NextFreeLayerID();
        // The id is copied out first, because Detach hands the share to the layer list and leaves
        // this pointer empty.
        const int32_t id = layer->LayerID;
        doc->LayerList()->Add(layer.Detach());
        doc->SetActiveLayer(id);
        // Selected shapes move to the new layer in the same step, so one undo takes back both.
        for (TShape* s : Entries(FShapeList))
            if (s->Selected)
                s->SetLayerID(id);
        return true;
    });
    // The panel is rebuilt after the bracket has closed, so its rows refer to the final layer
    // list.
    if (TShapeDocEditor* ed = GlobalDocEditor())
        ed->RefreshProxyLayers();
    GlobalPropertyHub().StateChanged();
}

void TEditingFrame::DoDelLayer(QObject*)
{
    TShapeDoc* doc = CurrentDoc();
    if (!doc || !doc->LayerList() || IsArmsJob() || IsCutMode())
        return;
    const int32_t l = doc->GetActiveLayerID();
    // The last remaining layer cannot be deleted, so the document keeps one to draw on.
    if (l < 0 || doc->LayerList()->Count() < 2)
        return;
    RunListCommand(QStringLiteral("AID_DelLayer"), true, [&] {
        // Backwards, so that an extraction does not shift shapes still to be checked. Extract
        // hands over the list's share, which has to be released here.
        for (int32_t i = FShapeList->Count() - 1; i >= 0; --i)
            if (ShapeAt(*FShapeList, i)->LayerID() == l)
                FShapeList->Extract(i)->Release();
        TRefList* layers = doc->LayerList();
        // The loop runs from the end, so the first survivor it meets is the last layer in the
        // list. From ids 0, 1, 2, deleting 1 activates 2, and deleting 2 activates 1.
        int32_t next = -1;
        for (int32_t i = layers->Count() - 1; i >= 0; --i) {
            auto* layer = layers->ItemAs<TLayer>(i);
            if (layer->LayerID == l)
                layers->Extract(i)->Release();
            else if (next < 0)
                next = layer->LayerID;
        }
        if (next >= 0)
            doc->SetActiveLayer(next);
        DoSelectionChanged();
        doRedraw();
        return true;
    });
    if (TShapeDocEditor* ed = GlobalDocEditor())
        ed->RefreshProxyLayers();
    GlobalPropertyHub().StateChanged();
}

void TEditingFrame::LayerTreeSelChanged()
{
    Guard(QStringLiteral("LayerTreeSelChanged"), [&] {
        TShapeDocEditor* ed = GlobalDocEditor();
        if (!ed)
            return;
        // The panel's selection refers to rows that no longer match the document. It is dropped
        // and the panel rebuilt, leaving the frame's selection as it was.
        if (!LayerTreeIsCurrent(FShapeList, CurrentDoc())) {
            ed->RefreshProxyLayers();
            return;
        }
        if (!ed->UpdateLayerSelectionFromProxy())
            return;
        SetEditMode(TEditMode::Object);
        DoSelectionChanged();
        GlobalPropertyHub().StateChanged();
    });
}

void TEditingFrame::LayerTreeChanged()
{
    TShapeDocEditor* ed = GlobalDocEditor();
    if (!ed || !FShapeList)
        return;
    if (!LayerTreeIsCurrent(FShapeList, CurrentDoc())) {
        // Only the panel is rebuilt, so this needs no bracket. It has its own Guard because the
        // one in RunListCommand is not reached on this path.
        Guard(QStringLiteral("LayerTreeChanged"), [&] { ed->RefreshProxyLayers(); });
        return;
    }
    // The result is true without any comparison, so each panel change accepted here becomes one
    // step.
    RunListCommand(QStringLiteral("LayerTreeChanged"), true, [&] {
        ed->UpdateLayerSelectionFromProxy();
        ed->RebuildShapeListZOrderFromProxy();
        DoSelectionChanged();
        doRedraw();
        return true;
    });
    GlobalPropertyHub().StateChanged();
}

// --- Style properties --------------------------------------------------------------------------------

bool TEditingFrame::SetStyleProperty(const TData* Data)
{
    // The result says whether the id belongs to this function, not whether a shape changed. An
    // arms job or an unreadable value still returns true for a known id.
    if (!Data)
        return false;
    const int32_t id = Data->ID();
    // F stands left of the || so that it is applied to each selected shape, even after one has
    // reported a change.
    const auto eachSelected = [&](const std::function<bool(TShape*)>& F) {
        bool changed = false;
        for (TShape* s : Entries(FShapeList))
            if (s->Selected)
                changed = F(s) || changed;
        return changed;
    };
    const auto styleCommand = [&](const char* name, const std::function<bool(TShape*)>& F) {
        if (IsArmsJob() || !FShapeList)
            return;
        RunListCommand(QString::fromLatin1(name), false, [&] { return eachSelected(F); });
        doRedraw();
        GlobalPropertyHub().StateChanged();
    };
    if (id == PropID("PID_bSolidFill")) {
        bool on = false;
        if (Data->Get(on))
            styleCommand("PID_bSolidFill", [on](TShape* s) { return SetSolidRecurs(s, on); });
        return true;
    }
    if (id == PropID("PID_iToolNo")) {
        int32_t n = 0;
        // Handled by SetSelToolNo, which makes its own checks and opens its own bracket, so it
        // does not go through styleCommand.
        if (Data->Get(n))
            SetSelToolNo(n);
        return true;
    }
    if (id == PropID("PID_bWindingFillOn") || id == PropID("PID_bWindingFillOff")) {
        // The id alone decides; the carried value is not read.
        const bool on = id == PropID("PID_bWindingFillOn");
        // Both ids run under one command name, so switching on and switching off are the same kind
        // of step.
        styleCommand("PID_bWindingFill", [on](TShape* s) { return s->SetWindingFillRecurs(on); });
        return true;
    }
    if (id == PropID("PID_iDashNo")) {
        int32_t n = 0;
        if (Data->Get(n))
            styleCommand("PID_iDashNo", [n](TShape* s) { return SetDashNoRecurs(s, n); });
        return true;
    }
    return false;
}

void TEditingFrame::SetSelToolNo(int32_t ToolNo)
{
    // Without a selection it returns before opening a bracket. Otherwise the number goes to each
    // selected shape and all it contains, and a step is kept only if one of them had another
    // number.
    if (!FShapeList || FSelCount == 0)
        return;
    RunListCommand(QStringLiteral("SetSelToolNo"), false, [&] {
        bool changed = false;
        for (TShape* s : Entries(FShapeList))
            if (s->Selected)
                changed = SetToolNoRecurs(s, ToolNo) || changed;
        return changed;
    });
    doRedraw();
    GlobalPropertyHub().StateChanged();
}
