// The document's edit commands (see EditCommands.h).
#include "editor/commands/EditCommands.h"
#include "editor/commands/ListChange.h"

#include "document/BezierShape.h"
#include "document/GroupShape.h"
#include "document/LayerTreeProxy.h"
#include "document/ShapeDoc.h"
#include "document/ShapeDocEditor.h"
#include "editor/commands/CommandsHost.h"
#include "editor/dialogs/ColorPickDlg.h"
#include "editor/view/CommandRow.h"
#include "editor/view/EditorHost.h"
#include "editor/view/ShapeListChange.h"
#include "foundation/hub/Datalists.h"
#include "foundation/hub/PropertyHub.h"
#include "foundation/text/TransMan.h"
#include "foundation/ui/ModalWrappers.h"

#include <QHash>
#include <algorithm>
#include <unordered_set>

namespace EditCmds {

// A duplicate lands half an inch below its original.
constexpr float DuplicateOffsetY = 12.7f;

// Sets the fill on s and everything below it. The answer is true only if some Bezier shape really
// switched, which the caller passes on as the result of its list change.
bool SetSolidRecurs(TShape* s, bool On)
{
    bool changed = false;
    if (auto* bz = dynamic_cast<TBezierShape*>(s); bz && bz->IsSolid() != On) {
        bz->SetIsSolid(On);
        // Filling drops the dash pattern, the counterpart of SetDashNoRecurs, which drops the
        // fill.
        if (On)
            bz->SetDashNo(0);
        changed = true;
    }
    // The recursive call stands left of the || on purpose: the other way round, the first changed
    // child would short-circuit the rest and leave later siblings untouched.
    for (int32_t i = 0; i < s->GetCount(); ++i)
        changed = SetSolidRecurs(s->GetChild(i), On) || changed;
    return changed;
}

// A dashed shape is always an outline.
bool SetDashNoRecurs(TShape* s, int32_t N)
{
    bool changed = false;
    // A shape that already has number N is skipped whole, so its fill stays too: asking for 0
    // leaves a filled, undashed shape filled, but turns a dashed one into a plain outline.
    if (auto* bz = dynamic_cast<TBezierShape*>(s); bz && bz->DashNo() != N) {
        bz->SetIsSolid(false);
        bz->SetDashNo(N);
        changed = true;
    }
    for (int32_t i = 0; i < s->GetCount(); ++i)
        changed = SetDashNoRecurs(s->GetChild(i), N) || changed;
    return changed;
}

// Unlike the fill and dash setters this writes to every node, groups included, so a group and its
// children end up with the same number.
bool SetToolNoRecurs(TShape* s, int32_t N)
{
    // Compared before the write below, which would otherwise make the two equal and hide the
    // change.
    bool changed = s->ToolNo() != N;
    s->SetToolNo(N);
    for (int32_t i = 0; i < s->GetCount(); ++i)
        changed = SetToolNoRecurs(s->GetChild(i), N) || changed;
    return changed;
}

// Takes a snapshot of the list, so callers may add to or extract from it while they loop. The
// pointers carry no share: an entry is valid only while something else holds the shape. A null
// list gives an empty result.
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
    // Shapes and layers can share one set because only addresses are compared.
    std::unordered_set<const void*> live;
    for (TShape* s : Entries(shapes))
        live.insert(s);
    if (doc && doc->LayerList())
        for (int32_t i = 0; i < doc->LayerList()->Count(); ++i)
            live.insert(doc->LayerList()->ItemAs<TLayer>(i));
    // The test runs one way, from rows to document: a row whose source is gone makes the model
    // stale, while a document shape without a row does not. Rows without a source are passed over.
    const TLayerTree& tree = GlobalLayerTree();
    for (const auto& row : tree.Shapes)
        if (row->Src && !live.count(row->Src.Get()))
            return false;
    for (const auto& row : tree.Layers)
        if (row->Src && !live.count(row->Src.Get()))
            return false;
    return true;
}

} // namespace EditCmds

TEditCommands::TEditCommands(IEditorHost& Host, IShapeListChange& Change, ICommandsHost& Commands)
    : FHost(Host), FChange(Change), FCommands(Commands)
{
}

void TEditCommands::Install(ICommandRegistry& Commands)
{
    // Each condition only decides when the action is offered. The handlers test the state again
    // themselves, so a call that arrives by another way or after the state changed does nothing.
    const struct {
        const char* Name;
        void (TEditCommands::*Proc)(QObject*);
        TCommandCondition When;
    } rows[] = {
        {"AID_cbCopy", &TEditCommands::DoCopy, WhenSelectedNotArms},
        {"AID_cbCut", &TEditCommands::DoCut, WhenSelectedNotArms},
        {"AID_cbPaste", &TEditCommands::DoPaste, [](const TJobState& s) { return s.CanPaste; }},
        {"AID_Duplicate", &TEditCommands::DoDuplicate, WhenSelectedNotArms},
        {"AID_Group", &TEditCommands::DoGroup, [](const TJobState& s) { return !s.ArmsJob && s.SelCount > 1; }},
        {"AID_UngroupPaths", &TEditCommands::DoUngroupPaths, WhenShapesSelected},
        {"AID_SelByColor", &TEditCommands::DoSelSameColor, WhenNotArmsJob},
        {"AID_SelectByColor", &TEditCommands::DoSelectByColor, WhenNotArmsJob},
        {"AID_AddLayer", &TEditCommands::DoAddLayer, WhenDrawing},
        {"AID_DelLayer", &TEditCommands::DoDelLayer,
         [](const TJobState& s) { return WhenDrawing(s) && s.LayerCount > 1; }},
    };
    for (const auto& r : rows)
        Commands.AddCommand(TCommandRow::ForAction(r.Name, TActionProc(this, r.Proc), r.When));
    // The layer tree is global and its callbacks hold a bare this, so this object must live for as
    // long as the tree can call them. Installing replaces the callbacks set before.
    TLayerTree& tree = GlobalLayerTree();
    tree.OnUserSelChanged = [this] { LayerTreeSelChanged(); };
    tree.OnUserTreeChanged = [this] { LayerTreeChanged(); };
}

// --- Selection queries -------------------------------------------------------------------------------

std::unique_ptr<std::vector<TShape*>> TEditCommands::GetLeafShapeList() const
{
    // Walks depth first and collects everything that is not a group: a list of A and a group
    // holding B and a group holding C yields A, B, C. A group for which IsArms holds is left out
    // with its whole content, and an empty group adds nothing.
    auto out = std::make_unique<std::vector<TShape*>>();
    std::function<void(TShape*)> walk = [&](TShape* s) {
        if (auto* g = dynamic_cast<TGroupShape*>(s)) {
            if (g->IsArms())
                return;
            for (int32_t i = 0; i < g->GetCount(); ++i)
                walk(g->GetChild(i));
            return;
        }
        out->push_back(s);
    };
    for (TShape* s : EditCmds::Entries(FHost.ShapeList()))
        walk(s);
    return out;
}

// --- Clipboard -------------------------------------------------------------------------------------------

bool TEditCommands::DeselectPageMarksLeavesNothing()
{
    // The count is read after the deselection, so it tells what is left. True means the marks were
    // the whole selection and the calling command must stop; since it then skips its own refresh,
    // the selection change is announced here.
    if (!FHost.DeselectPageMarks() || FHost.SelCount() != 0)
        return false;
    FHost.DoSelectionChanged();
    return true;
}

void TEditCommands::DoCopy(QObject*)
{
    FHost.Guard(QStringLiteral("AID_cbCopy"), [&] {
        TShapeDocEditor* ed = FHost.DocEditor();
        if (!ed || !FHost.ShapeList() || FHost.SelCount() == 0 || FHost.IsArmsJob())
            return;
        if (DeselectPageMarksLeavesNothing())
            return;
        // The clipboard gets clones, so later edits of the originals do not reach it. The raw list
        // is owned here until SetClipboard takes it, or is given back when it stays empty.
        auto* list = new TRefList();
        for (TShape* s : EditCmds::Entries(FHost.ShapeList()))
            if (s->Selected)
                if (TRefPtr<TShape> c = s->Clone())
                    AddShapeOwned(*list, std::move(c));
        // Clone may yield nothing for a shape; if no copy came about, the former clipboard content
        // is kept.
        if (list->Count() == 0) {
            TRefList::Return(list);
            return;
        }
        ed->SetClipboard(list);
        GlobalPropertyHub().StateChanged();
    });
}

void TEditCommands::DoCut(QObject*)
{
    TShapeDocEditor* ed = FHost.DocEditor();
    if (!ed || !FHost.ShapeList() || FHost.SelCount() == 0 || FHost.IsArmsJob())
        return;
    if (DeselectPageMarksLeavesNothing())
        return;
    // Cutting moves the shapes themselves instead of cloning them: Extract hands over the document
    // list's share and the new list takes it.
    RunListChange(FHost, FChange, QStringLiteral("AID_cbCut"), false, [&] {
        TRefList* shapes = FHost.ShapeList();
        auto* list = new TRefList();
        // The index advances only past a shape that stays, since an extraction pulls the next one
        // into the same place. With A and B selected and C not, i stays 0 twice, then passes C and
        // ends.
        for (int32_t i = 0; i < shapes->Count();)
            if (ShapeAt(*shapes, i)->Selected)
                list->Add(shapes->Extract(i));
            else
                ++i;
        if (list->Count() == 0) {
            TRefList::Return(list);
            return false;
        }
        // The clipboard holds clean shapes: a later paste selects its own copies.
        for (TShape* s : EditCmds::Entries(list))
            s->Selected = false;
        ed->SetClipboard(list);
        FChange.AfterUndo(nullptr);
        return true;
    });
}

void TEditCommands::DoPaste(QObject*)
{
    TShapeDocEditor* ed = FHost.DocEditor();
    if (!ed || !FHost.ShapeList() || FHost.IsArmsJob() || !ed->HasCompatibleCliboard())
        return;
    const uint32_t active = FHost.GetActiveCellColor();
    const bool cut = FHost.IsCutMode();
    // A negative id means no layer is active; the copies then go onto layer 0.
    int32_t layer = ed->GetActiveLayerID();
    if (layer < 0)
        layer = 0;
    RunListChange(FHost, FChange, QStringLiteral("AID_cbPaste"), false, [&] {
        // Clears the old selection first, so that afterwards exactly the pasted copies are
        // selected.
        for (TShape* s : EditCmds::Entries(FHost.ShapeList()))
            s->Selected = false;
        bool added = false;
        for (TShape* src : EditCmds::Entries(ed->Clipboard())) {
            // Pasting clones again and leaves the clipboard's shapes untouched, so the same
            // content can be pasted repeatedly.
            TRefPtr<TShape> c = src->Clone();
            if (!c)
                continue;
            c->SetLayerID(layer);
            // On a cut job the copies take the active cell's colour; elsewhere they keep their
            // own.
            if (cut)
                c->SetCol(active);
            c->Selected = true;
            AddShapeOwned(*FHost.ShapeList(), std::move(c));
            added = true;
        }
        FChange.AfterUndo(nullptr);
        return added;
    });
}

// --- Duplicate, group, ungroup paths --------------------------------------------------------------------

void TEditCommands::DoDuplicate(QObject*)
{
    if (!FHost.ShapeList() || FHost.SelCount() == 0 || FHost.IsArmsJob())
        return;
    if (DeselectPageMarksLeavesNothing())
        return;
    // Fetched after the page marks left the selection and before the list changes, so the loop
    // below never meets the copies it adds.
    auto shapes = FHost.GetSelectedShapeList();
    if (!shapes)
        return;
    TPosVector offset = IdentityPosVector;
    // With y pointing down, a positive offset moves the copy downwards: an original at y 10 gets
    // its duplicate at 22.7.
    offset.OriginPt = {0, EditCmds::DuplicateOffsetY};
    RunListChange(FHost, FChange, QStringLiteral("AID_Duplicate"), false, [&] {
        bool added = false;
        for (TShape* s : *shapes) {
            // Deselected before the checks that may skip the shape, so the selection moves from
            // the originals to the copies even where no copy is made.
            s->Selected = false;
            if (s->IsPageMarksGroup())
                continue;
            TRefPtr<TShape> c = s->Clone();
            if (!c)
                continue;
            c->Selected = true;
            c->Transform(offset);
            AddShapeOwned(*FHost.ShapeList(), std::move(c));
            added = true;
        }
        return added;
    });
    FHost.DoSelectionChanged();
    FHost.doRedraw();
}

void TEditCommands::DoGroup(QObject*)
{
    TShapeDocEditor* ed = FHost.DocEditor();
    if (!ed || !FHost.ShapeList() || FHost.SelCount() < 2 || FHost.IsArmsJob())
        return;
    if (DeselectPageMarksLeavesNothing())
        return;
    // Read while the members are still selected; the edit below deselects them one by one.
    const uint32_t c = FHost.GetCurrentColor();
    int32_t layer = ed->GetActiveLayerID();
    RunListChange(FHost, FChange, QStringLiteral("AID_Group"), false, [&] {
        FHost.DeselectPageMarks();
        // The numbers must be fresh before anything is extracted: the group takes its depth from
        // the lowest member, and the final sort compares the same numbers.
        ed->RecalcZOrder();
        TRefList* list = FHost.ShapeList();
        // Each holds the share the list had.
        const std::vector<TReleaseObj*> taken =
            list->ExtractIf([](TReleaseObj* o) { return static_cast<TShape*>(o)->Selected; });
        if (taken.empty())
            return false;
        // The lowest shape decides layer and depth; its Zorder, not its index, since children are
        // numbered too.
        const auto* lowest = static_cast<const TShape*>(taken.front());
        layer = lowest->LayerID();
        // With shapes at 0, 1, 2 and 3 and those at 1 and 3 selected, the group gets 1 and the
        // sort below places it between 0 and 2.
        const int32_t z = lowest->Zorder;
        auto g = MakeRef<TGroupShape>();
        g->Zorder = z;
        g->SetLayerID(layer);
        g->SetCol(c);
        // The group takes its own share of each member before the share inherited from the list is
        // released. In the reverse order a shape held by nobody else would be destroyed before it
        // reached the group.
        for (TReleaseObj* o : taken) {
            auto* s = static_cast<TShape*>(o);
            s->Selected = false;
            g->AddChild(TRefPtr<TShape>(s));
            s->Release();
        }
        // Bounds and frame as a loaded or copied group has them.
        g->RecalcBounds();
        g->Selected = true;
        AddShapeOwned(*list, TRefPtr<TShape>(g));
        // The group was added without regard to depth; sorting brings it to the place its Zorder
        // names.
        SortShapeList(*list, [](const TShape* a, const TShape* b) { return CompareShapeZorder(a, b) < 0; });
        FHost.DoSelectionChanged();
        FHost.doRedraw();
        return true;
    });
}

void TEditCommands::DoUngroupPaths(QObject*)
{
    TShapeDocEditor* ed = FHost.DocEditor();
    if (!ed || !FHost.ShapeList() || FHost.ShapeList()->Count() == 0 || FHost.SelCount() == 0 || FHost.IsArmsJob())
        return;
    RunListChange(FHost, FChange, QStringLiteral("AID_UngroupPaths"), false, [&] {
        // The outcome is judged by comparing the list's pointers before and after: an entry added,
        // removed or moved counts as a change, and an identical sequence reports none.
        const std::vector<TShape*> before = EditCmds::Entries(FHost.ShapeList());
        ed->DoUngroupPathsAndFlatten(FHost.ShapeList());
        return EditCmds::Entries(FHost.ShapeList()) != before;
    });
    FHost.DoSelectionChanged();
    FHost.doRedraw();
}

// --- Select by colour ---------------------------------------------------------------------------------

void TEditCommands::DoSelSameColor(QObject*)
{
    FHost.Guard(QStringLiteral("AID_SelByColor"), [&] {
        if (FHost.IsArmsJob())
            return;
        // Selecting by colour recounts the selection from nothing.
        FCommands.SelectShapesOfColor(FHost.CurrSelColor());
        FHost.doRedraw();
    });
}

// Finds the colour to work with: none in the job fails, a single one is taken without asking, and
// several open the dialog with the first selected shape's colour proposed. Col is overwritten at
// once, so it means something to the caller only when the answer is true.
bool TEditCommands::PickJobColor(uint32_t& Col, bool SelectedOnly)
{
    Col = 0;
    TShapeDocEditor* ed = FHost.DocEditor();
    if (!ed)
        return false;
    for (TShape* s : EditCmds::Entries(FHost.ShapeList()))
        if (s->Selected) {
            Col = s->Col();
            break;
        }
    std::vector<uint32_t> cols = SelectedOnly ? ed->ExtractSelectedJobColors() : ed->ExtractJobColors();
    if (cols.empty())
        return false;
    if (cols.size() == 1) {
        // Forces full opacity, so 0x00FF0000 becomes 0xFFFF0000, the form in which DoSelectByColor
        // compares.
        Col = cols.front() | 0xFF000000u;
        return true;
    }
    TColorPickDlg form(FHost.Host());
    TransMan().TranslateForm(&form);
    form.SetJobColors(cols);
    // The proposal is made opaque for the lookup, to match the listed colours. If the list is red,
    // blue and the first selected shape is blue, ActiveCol becomes 1; a colour not listed gives
    // -1.
    const auto it = std::find(cols.begin(), cols.end(), Col | 0xFF000000u);
    form.ActiveCol = it == cols.end() ? -1 : int32_t(it - cols.begin());
    form.SetSample(Col);
    if (DialogService().ShowModal(form) != 1)
        return false;
    Col = form.SampleColor();
    return true;
}

void TEditCommands::DoSelectByColor(QObject*)
{
    FHost.Guard(QStringLiteral("AID_SelectByColor"), [&] {
        TShapeDocEditor* ed = FHost.DocEditor();
        if (!ed || !FHost.ShapeList() || FHost.IsArmsJob())
            return;
        // The count from before the pick sets the scope. With five shapes selected the command
        // narrows them to the picked colour; with one or none it searches the whole job, and a
        // single selected shape of another colour is dropped.
        const int32_t n = FHost.SelCount();
        uint32_t col = 0;
        if (!PickJobColor(col, n > 1))
            return;
        // Must precede the CanHit calls in the loop, as it does for CanDrw in DeselectHidden.
        ed->BeginCanHit();
        // The picked colour is opaque; shapes are matched on their colour made opaque, as listed.
        for (TShape* s : EditCmds::Entries(FHost.ShapeList()))
            s->Selected = ed->CanHit(s) && (s->Col() | 0xFF000000u) == col && (s->Selected || n <= 1);
        FHost.DoSelectionChanged();
        FHost.doRedraw();
    });
}

// --- Layers --------------------------------------------------------------------------------------------

void TEditCommands::DoAddLayer(QObject*)
{
    TShapeDoc* doc = FHost.CurrentDoc();
    if (!doc || !doc->LayerList() || FHost.IsArmsJob() || FHost.IsCutMode())
        return;
    RunListChange(FHost, FChange, QStringLiteral("AID_AddLayer"), true, [&] {
        auto layer = MakeRef<TLayer>();
        layer->LayerID = doc->NextFreeLayerID();
        // The id is copied out because Detach below gives the layer's share to the list and leaves
        // the local pointer empty.
        const int32_t id = layer->LayerID;
        doc->LayerList()->Add(layer.Detach());
        doc->SetActiveLayer(id);
        // The current selection moves along onto the new layer.
        for (TShape* s : EditCmds::Entries(FHost.ShapeList()))
            if (s->Selected)
                s->SetLayerID(id);
        return true;
    });
    if (TShapeDocEditor* ed = FHost.DocEditor())
        ed->RefreshProxyLayers();
    GlobalPropertyHub().StateChanged();
}

void TEditCommands::DoDelLayer(QObject*)
{
    TShapeDoc* doc = FHost.CurrentDoc();
    if (!doc || !doc->LayerList() || FHost.IsArmsJob() || FHost.IsCutMode())
        return;
    const int32_t l = doc->GetActiveLayerID();
    // The last remaining layer cannot be deleted, so the document keeps one to make active.
    if (l < 0 || doc->LayerList()->Count() < 2)
        return;
    RunListChange(FHost, FChange, QStringLiteral("AID_DelLayer"), true, [&] {
        TRefList* shapes = FHost.ShapeList();
        // Every shape on the layer goes, selected or not. Running backwards keeps the indices
        // still to be visited valid after an extraction, and Release gives up the share that
        // Extract handed out.
        for (int32_t i = shapes->Count() - 1; i >= 0; --i)
            if (ShapeAt(*shapes, i)->LayerID() == l)
                shapes->Extract(i)->Release();
        TRefList* layers = doc->LayerList();
        int32_t next = -1;
        // Removes the layer and picks its successor in one pass from the end: the last layer that
        // remains. Of the ids 0, 1, 2, deleting 1 activates 2, and deleting 2 activates 1.
        for (int32_t i = layers->Count() - 1; i >= 0; --i) {
            auto* layer = layers->ItemAs<TLayer>(i);
            if (layer->LayerID == l)
                layers->Extract(i)->Release();
            else if (next < 0)
                next = layer->LayerID;
        }
        if (next >= 0)
            doc->SetActiveLayer(next);
        FHost.DoSelectionChanged();
        FHost.doRedraw();
        return true;
    });
    if (TShapeDocEditor* ed = FHost.DocEditor())
        ed->RefreshProxyLayers();
    GlobalPropertyHub().StateChanged();
}

void TEditCommands::LayerTreeSelChanged()
{
    FHost.Guard(QStringLiteral("LayerTreeSelChanged"), [&] {
        TShapeDocEditor* ed = FHost.DocEditor();
        if (!ed)
            return;
        // A stale panel is rebuilt from the document and the user's click is dropped, because its
        // rows may name shapes that are no longer in the list.
        if (!EditCmds::LayerTreeIsCurrent(FHost.ShapeList(), FHost.CurrentDoc())) {
            ed->RefreshProxyLayers();
            return;
        }
        // Without a change in the selection the edit mode stays as it is and nothing is announced.
        if (!ed->UpdateLayerSelectionFromProxy())
            return;
        FHost.SetEditMode(TEditMode::Object);
        FHost.DoSelectionChanged();
        GlobalPropertyHub().StateChanged();
    });
}

// A hidden shape can be neither seen nor clicked, so it leaves the selection (and the panel's) rather
// than be moved or deleted unseen.
void TEditCommands::DeselectHidden(TShapeDocEditor& Ed)
{
    Ed.BeginCanHit();
    for (TShape* s : EditCmds::Entries(FHost.ShapeList()))
        if (s->Selected && !Ed.CanDrw(s))
            s->Selected = false;
    // Brings the panel into line: a row still marked as selected loses the mark when its shape is
    // not selected. Only marks are removed here, none are set.
    for (const auto& row : GlobalLayerTree().Shapes)
        if (row->Selected && row->Src && !static_cast<TShape*>(row->Src.Get())->Selected)
            row->Selected = false;
}

void TEditCommands::LayerTreeChanged()
{
    TShapeDocEditor* ed = FHost.DocEditor();
    if (!ed || !FHost.ShapeList())
        return;
    // Tested before the list change starts, so a stale panel leads only to a rebuild and its order
    // is never applied to the document.
    if (!EditCmds::LayerTreeIsCurrent(FHost.ShapeList(), FHost.CurrentDoc())) {
        FHost.Guard(QStringLiteral("LayerTreeChanged"), [&] { ed->RefreshProxyLayers(); });
        return;
    }
    RunListChange(FHost, FChange, QStringLiteral("LayerTreeChanged"), true, [&] {
        // The order matters: selection and stacking are taken from the panel first, then hidden
        // shapes are dropped from that selection, and only then is the result announced and drawn.
        ed->UpdateLayerSelectionFromProxy();
        ed->RebuildShapeListZOrderFromProxy();
        DeselectHidden(*ed);
        FHost.DoSelectionChanged();
        FHost.doRedraw();
        return true;
    });
    GlobalPropertyHub().StateChanged();
}

// --- Style properties --------------------------------------------------------------------------------

bool TEditCommands::SetStyleProperty(const TData* Data)
{
    // True means the property id belongs here, not that a shape changed: a known id whose value
    // cannot be read is still answered with true, without an edit. False leaves the id to the
    // caller.
    if (!Data)
        return false;
    const int32_t id = Data->ID();
    // Applies F to every selected shape and reports whether one changed. F is called left of the
    // || so that an earlier change does not keep the later shapes from being treated.
    const auto eachSelected = [&](const std::function<bool(TShape*)>& F) {
        bool changed = false;
        for (TShape* s : EditCmds::Entries(FHost.ShapeList()))
            if (s->Selected)
                changed = F(s) || changed;
        return changed;
    };
    // Wraps a style setter as one named list change, then redraws. The property hub is told even
    // if no shape changed, so that displayed values are read afresh.
    const auto styleCommand = [&](const char* name, const std::function<bool(TShape*)>& F) {
        if (FHost.IsArmsJob() || !FHost.ShapeList())
            return;
        RunListChange(FHost, FChange, QString::fromLatin1(name), false, [&] { return eachSelected(F); });
        FHost.doRedraw();
        GlobalPropertyHub().StateChanged();
    };
    if (id == PropID("PID_bSolidFill")) {
        bool on = false;
        if (Data->Get(on))
            styleCommand("PID_bSolidFill", [on](TShape* s) { return EditCmds::SetSolidRecurs(s, on); });
        return true;
    }
    if (id == PropID("PID_iToolNo")) {
        int32_t n = 0;
        if (Data->Get(n))
            SetSelToolNo(n);
        return true;
    }
    // Two ids share one setter and one command name; on and off differ only in the flag handed to
    // the shapes.
    if (id == PropID("PID_bWindingFillOn") || id == PropID("PID_bWindingFillOff")) {
        // The id alone decides; the carried value is not read.
        const bool on = id == PropID("PID_bWindingFillOn");
        styleCommand("PID_bWindingFill", [on](TShape* s) { return s->SetWindingFillRecurs(on); });
        return true;
    }
    if (id == PropID("PID_iDashNo")) {
        int32_t n = 0;
        if (Data->Get(n))
            styleCommand("PID_iDashNo", [n](TShape* s) { return EditCmds::SetDashNoRecurs(s, n); });
        return true;
    }
    return false;
}

void TEditCommands::SetSelToolNo(int32_t ToolNo)
{
    if (!FHost.ShapeList() || FHost.SelCount() == 0)
        return;
    RunListChange(FHost, FChange, QStringLiteral("SetSelToolNo"), false, [&] {
        // Stays false when every selected shape and its children already carry ToolNo, so the list
        // change reports that nothing happened.
        bool changed = false;
        for (TShape* s : EditCmds::Entries(FHost.ShapeList()))
            if (s->Selected)
                changed = EditCmds::SetToolNoRecurs(s, ToolNo) || changed;
        return changed;
    });
    FHost.doRedraw();
    GlobalPropertyHub().StateChanged();
}
