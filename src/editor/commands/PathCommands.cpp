// The path operations on the selection. Each is one shape-list bracket; a command whose input
// proves unusable changes nothing and records no step. Job millimetres.
#include "editor/commands/PathCommands.h"
#include "document/warp/WarpPresets.h"
#include "editor/commands/ListChange.h"
#include "editor/commands/EditCommands.h"

#include "curves/BezierCurve.h"
#include "document/BezierShape.h"
#include "document/files/BrushStream.h"
#include "document/GroupShape.h"
#include "document/ShapeBooleans.h"
#include "document/ShapeDoc.h"
#include "document/ShapeDocEditor.h"
#include "document/warp/WarpShape.h"
#include "document/WarpedShape.h"
#include "editor/view/CommandRow.h"
#include "editor/view/EditorHost.h"
#include "editor/view/ShapeListChange.h"
#include "editor/view/ToolCommand.h"
#include "foundation/base/CutTool.h"
#include "foundation/hub/PropertyHub.h"
#include "weld/clipper/ClipperFlatBezierUtils.h"
#include <unordered_map>

namespace {

// Added on each of the four sides, so a 20 x 30 mm selection gets a 30 x 40 mm box.
constexpr float WeedBoxMarginMM = 5.0f;

using TPathOpsLeaves = std::vector<TRefPtr<TShape>>;

// Strict order for the sort: two shapes that compare equal are not less than each other.
bool PathOpsLessZ(const TShape* a, const TShape* b) { return CompareShapeZorder(a, b) < 0; }

// Every leaf of the shape, groups opened recursively; each entry holds its own share.
void PathOpsCollectLeaves(TShape* s, TPathOpsLeaves& out)
{
    // A group itself is not put out, just what it holds, so an empty group adds nothing and nested
    // groups come out as one flat run in child order.
    if (dynamic_cast<TGroupShape*>(s)) {
        for (int32_t i = 0; i < s->GetCount(); ++i)
            PathOpsCollectLeaves(s->GetChild(i), out);
        return;
    }
    out.emplace_back(s);
}

// The leaves with a Bezier curve; the others are deselected and go to Others.
void PathOpsCollectCurveLeaves(TShape* s, TPathOpsLeaves& out, TPathOpsLeaves& Others)
{
    // Collected into a temporary list first, then each share is moved on to exactly one of the two
    // outputs, so no leaf turns up twice or gets lost.
    TPathOpsLeaves all;
    PathOpsCollectLeaves(s, all);
    for (auto& leaf : all) {
        if (leaf->GetBzr()) {
            out.push_back(std::move(leaf));
        } else {
            // Cleared because such a leaf gives nothing to the path operation; the callers put it
            // back into the list as a shape of its own, unselected.
            leaf->Selected = false;
            Others.push_back(std::move(leaf));
        }
    }
}

// From the top down, the selected shapes to be opened into curve leaves (topmost first). A selected
// shape that is neither a group nor has a curve is deselected and stays where it is.
std::vector<TShape*> PathOpsOpenToCurveLeaves(const TRefList& list, TPathOpsLeaves& leaves, TPathOpsLeaves& others)
{
    // Plain pointers, valid as long as the list still holds the shapes. Read what is needed from
    // them, such as the Zorder, before they go to PathOpsRemoveFromList.
    std::vector<TShape*> taken;
    for (int32_t i = list.Count() - 1; i >= 0; --i) {
        TShape* s = ShapeAt(list, i);
        if (!s->Selected)
            continue;
        // The test looks at the top-level shape alone. A group is taken even when none of its
        // leaves has a curve; then leaves stays as it was and others receives its content.
        if (!dynamic_cast<TGroupShape*>(s) && !s->GetBzr()) {
            s->Selected = false;
            continue;
        }
        PathOpsCollectCurveLeaves(s, leaves, others);
        taken.push_back(s);
    }
    return taken;
}

// Takes the shapes out and drops the list's reference to each. A shape that nobody else shares is
// gone afterwards, so callers that put leaves of a removed group back must hold their own shares
// before calling this.
void PathOpsRemoveFromList(TRefList& list, const std::vector<TShape*>& shapes)
{
    // As many entries of a shape as it is named, its first ones.
    std::unordered_map<const TReleaseObj*, int32_t> named;
    for (TShape* s : shapes)
        ++named[s];
    // The count drops with each hit: a shape named once has count 1, so its first entry is taken
    // and leaves 0, and a second entry of the same shape fails the test and stays.
    const auto take = [&](TReleaseObj* o) {
        const auto it = named.find(o);
        return it != named.end() && it->second-- > 0;
    };
    for (TReleaseObj* o : list.ExtractIf(take))
        o->Release();
}

// Moves the entries to the end of list and leaves from empty. Nothing is released here, unlike in
// PathOpsRemoveFromList, because the entries live on in the other list. A null from is accepted
// and adds nothing.
void PathOpsAppendAll(TRefList& list, TRefList* from)
{
    if (from)
        for (TReleaseObj* o : from->ExtractIf([](TReleaseObj*) { return true; }))
            list.Add(o);
}

// The callers append new shapes at the end and then sort, which is what brings a result to the
// height of its Zorder.
void PathOpsSortByZ(TRefList& list) { SortShapeList(list, PathOpsLessZ); }

} // namespace

// Keeps references only, so the host, the change interface and the edit commands must outlive this
// object.
TPathCommands::TPathCommands(IEditorHost& Host, IShapeListChange& Change, TEditCommands& EditCommands)
    : FHost(Host), FChange(Change), FEditCommands(EditCommands)
{
}

// Registers the commands from one table: each row ties an action name to its handler, the
// condition that enables it, a tool and a palette button. Rows with tcNone and an empty button
// have neither tool nor palette entry. A new path command needs a row here and a handler with the
// QObject* signature.
void TPathCommands::Install(ICommandRegistry& Commands)
{
    const TCommandCondition selected = WhenShapesSelected, drawing = WhenShapesSelectedDrawing;
    const struct {
        const char* Name;
        void (TPathCommands::*Proc)(QObject*);
        TCommandCondition When;
        int32_t Tool;
        TPaletteButton Palette;
    } rows[] = {
        {"AID_Weld", &TPathCommands::DoWeld, selected, tcWeld, {TPaletteGroup::Welding, 0, "dWeld", "Weld"}},
        {"AID_WeldAlt", &TPathCommands::DoWeldAlt, selected, tcNone, {}},
        {"AID_CombinePaths", &TPathCommands::DoCombinePaths, selected, tcNone, {}},
        {"AID_BreakPaths", &TPathCommands::DoBreakPaths, selected, tcNone, {}},
        {"AID_LayerWeld",
         &TPathCommands::DoLayerWeld,
         drawing,
         tcLayerWeld,
         {TPaletteGroup::GeoLayers, 0, "dColWeld", "Layer Weld"}},
        {"AID_BaseWeld",
         &TPathCommands::DoBaseWeld,
         drawing,
         tcBaseWeld,
         {TPaletteGroup::GeoLayers, 1, "dBaseWeld", "Base Weld"}},
        {"AID_Flatten",
         &TPathCommands::DoFlattenAction,
         drawing,
         tcFlatten,
         {TPaletteGroup::Welding, 6, "dFlatten", "Flatten"}},
        {"AID_AddWeedbox",
         &TPathCommands::DoAddWeedbox,
         [](const TJobState& s) { return s.SelCount > 0 && !s.ArmsJob && s.CutMode; },
         tcNone,
         {}},
        {"AID_PunchOut",
         &TPathCommands::DoPunchOut,
         selected,
         tcPunchOut,
         {TPaletteGroup::Welding, 1, "dPunchOut", "Punch out"}},
        {"AID_Trim", &TPathCommands::DoTrim, selected, tcTrim, {TPaletteGroup::Welding, 2, "dTrim", "Trim"}},
        {"AID_XorWeld",
         &TPathCommands::DoXorWeld,
         selected,
         tcXorWeld,
         {TPaletteGroup::Welding, 5, "dXorWeld", "XOR Weld"}},
        {"AID_SliceWeld",
         &TPathCommands::DoSliceWeld,
         selected,
         tcSliceWeld,
         {TPaletteGroup::Welding, 3, "dSliceWeld", "Slice Weld"}},
        {"AID_IntersectWeld",
         &TPathCommands::DoIntersectWeld,
         selected,
         tcIntersect,
         {TPaletteGroup::Welding, 4, "dIntersect", "Intersect"}},
        {"AID_WarpMesh",
         &TPathCommands::DoWarpMesh,
         drawing,
         tcWarpMesh,
         {TPaletteGroup::Distort, 1, "dWarpMesh", "Mesh"}},
        {"AID_WarpGlobe",
         &TPathCommands::DoWarpGlobe,
         drawing,
         tcWarpGlobe,
         {TPaletteGroup::Distort, 3, "dWarpGlobe", "Globe"}},
        {"AID_WarpFlag",
         &TPathCommands::DoWarpFlag,
         drawing,
         tcWarpFlag,
         {TPaletteGroup::Distort, 2, "dWarpFlag", "Flag"}},
        {"AID_WarpTube",
         &TPathCommands::DoWarpTube,
         drawing,
         tcWarpTube,
         {TPaletteGroup::Distort, 4, "dWarpSkirt", "Tube"}},
        {"AID_WarpCircle",
         &TPathCommands::DoWarpCircle,
         drawing,
         tcWarpArc,
         {TPaletteGroup::Distort, 5, "dWarpCirc", "Arc Warp"}},
        {"AID_Warp3D",
         &TPathCommands::DoWarp3D,
         drawing,
         tcWarp3D,
         {TPaletteGroup::Distort, 6, "dWarp3D", "3D Projection"}},
    };
    // A row's tool runs its action's handler with no sender.
    for (const auto& r : rows)
        Commands.AddCommand(
            TCommandRow::ForAction(r.Name, TActionProc(this, r.Proc), r.When).AndTool(r.Tool).OnPalette(r.Palette));
}

// --- Hub handlers ------------------------------------------------------------------------------------

// The handlers of weld, self weld, combine and break apart: nothing in a registration-mark job or
// without a selection; node editing ends first; weld and combine leave page marks out.
void TPathCommands::RunSelectionPathOp(void (TPathCommands::*Op)(), bool WithoutPageMarks)
{
    if (!FHost.ShapeList() || FHost.SelCount() == 0 || FHost.IsArmsJob())
        return;
    FHost.SetEditMode(TEditMode::Object);
    // Page marks may have been the whole selection. When deselecting them leaves nothing, the
    // operation is skipped, but the selection did change, so listeners are still told.
    if (WithoutPageMarks && FHost.DeselectPageMarks() && FHost.SelCount() == 0) {
        FHost.DoSelectionChanged();
        return;
    }
    (this->*Op)();
}

void TPathCommands::DoWeld(QObject*) { RunSelectionPathOp(&TPathCommands::WeldSelection, true); }
// Page marks are not filtered out here, nor for break apart; weld and combine pass true.
void TPathCommands::DoWeldAlt(QObject*) { RunSelectionPathOp(&TPathCommands::AltSelfWeldSelection, false); }
void TPathCommands::DoCombinePaths(QObject*) { RunSelectionPathOp(&TPathCommands::CombineSelection, true); }
void TPathCommands::DoBreakPaths(QObject*) { RunSelectionPathOp(&TPathCommands::BreakApartSelection, false); }
// RunSelectionPathOp takes a member without parameters, so this wrapper supplies the Alternate
// argument.
void TPathCommands::AltSelfWeldSelection() { SelfWeldSelection(true); }

// With UseBase false the colour is not used, hence the plain 0.
void TPathCommands::DoLayerWeld(QObject*) { ColorWeldSelection(false, 0); }

void TPathCommands::DoBaseWeld(QObject*)
{
    // The selection is tested first, so no colour is asked for when there is nothing to weld. If
    // PickJobColor returns false, nothing changes.
    uint32_t col = 0;
    if (FHost.SelCount() > 0 && FEditCommands.PickJobColor(col, true))
        ColorWeldSelection(true, col);
}

void TPathCommands::DoFlattenAction(QObject*) { FlattenSelection(); }
void TPathCommands::DoPunchOut(QObject*) { ClipSelection(TClipKind::PunchOut); }
void TPathCommands::DoTrim(QObject*) { ClipSelection(TClipKind::Trim); }
void TPathCommands::DoXorWeld(QObject*) { ClipSelection(TClipKind::Xor); }
void TPathCommands::DoSliceWeld(QObject*) { ClipSelection(TClipKind::Slice); }
void TPathCommands::DoIntersectWeld(QObject*) { ClipSelection(TClipKind::Intersect); }
void TPathCommands::DoWarpMesh(QObject*) { WarpSelection(TWarpPreset::Mesh); }
void TPathCommands::DoWarpGlobe(QObject*) { WarpSelection(TWarpPreset::Globe); }
void TPathCommands::DoWarpFlag(QObject*) { WarpSelection(TWarpPreset::Flag); }
void TPathCommands::DoWarpTube(QObject*) { WarpSelection(TWarpPreset::Tube); }
void TPathCommands::DoWarpCircle(QObject*) { WarpSelection(TWarpPreset::Arc); }
void TPathCommands::DoWarp3D(QObject*) { WarpSelection(TWarpPreset::Perspective); }

// --- Weld ----------------------------------------------------------------------------------------------

void TPathCommands::WeldSelection()
{
    // Tested again although RunSelectionPathOp has tested the list and the count, so the method
    // also holds when called directly.
    TShapeDocEditor* ed = FHost.DocEditor();
    if (!ed || !FHost.ShapeList() || FHost.SelCount() == 0)
        return;
    // The result of the lambda tells whether the list changed: each early return of false comes
    // before the first removal, so the list is still whole at that point.
    RunListChange(FHost, FChange, QStringLiteral("AID_Weld"), false, [&] {
        uint32_t c = FHost.CurrSelColor();
        ed->BeginCanHit();
        // Has to run before a Zorder is read below, as the weld result takes over the one of a
        // source.
        ed->RecalcZOrder();
        auto src = MakeRef<TRefList>();
        std::vector<TShape*> taken;
        // Attributes the results will share. Layer and Zorder are overwritten by each source, so
        // the last one in the list, the topmost, decides. The colour comes from the last source
        // whose colour is not 0, with the current selection colour as fallback.
        int32_t L = 0, z = 0, T = 0;
        for (int32_t i = 0; i < FHost.ShapeList()->Count(); ++i) {
            TShape* s = ShapeAt(*FHost.ShapeList(), i);
            // A selected shape that cannot be hit takes no part and stays in the list as it is.
            if (!s->Selected || !ed->CanHit(s))
                continue;
            s->FlattenTo(*src);
            L = s->LayerID();
            z = s->Zorder;
            if (s->Col() != 0)
                c = s->Col();
            // The tool survives only if all sources agree. Tools 2, 2, 2 give 2; tools 2, 2, 3
            // give ctPrintOnly at the third source, and a further source with tool 3 no longer
            // matches, so it stays ctPrintOnly.
            T = taken.empty() ? s->ToolNo() : (s->ToolNo() == T ? T : ctPrintOnly);
            taken.push_back(s);
        }
        if (taken.empty())
            return false;
        TRefPtr<TRefList> results = TShapeBooleans::Weld(src.Get());
        // The sources go only once a result exists: a failed weld loses nothing.
        if (!results || results->Count() == 0)
            return false;
        PathOpsRemoveFromList(*FHost.ShapeList(), taken);
        // A weld may return several shapes; all get the same layer, Zorder, colour and tool and
        // become the new selection.
        for (int32_t i = 0; i < results->Count(); ++i) {
            TShape* r = ShapeAt(*results, i);
            r->SetLayerID(L);
            r->Zorder = z;
            r->SetCol(c);
            r->SetToolNo(T);
            r->Selected = true;
        }
        PathOpsAppendAll(*FHost.ShapeList(), results.Get());
        // The results were appended at the end, above everything; sorting by the inherited Zorder
        // brings them back to the height of the topmost source.
        PathOpsSortByZ(*FHost.ShapeList());
        return true;
    });
    // Runs even when nothing was welded. The Selected flags were written directly on the shapes,
    // so the count has to be taken anew before listeners hear of the change.
    FHost.RecountSelection();
    FHost.DoSelectionChanged();
    FHost.doRedraw();
}

// --- Self weld -------------------------------------------------------------------------------------------

void TPathCommands::SelfWeldSelection(bool Alternate)
{
    TShapeDocEditor* ed = FHost.DocEditor();
    if (!ed || !FHost.ShapeList() || FHost.IsArmsJob())
        return;
    RunListChange(FHost, FChange, QStringLiteral("AID_WeldAlt"), false, [&] {
        FHost.SetEditMode(TEditMode::Object);
        const uint32_t c = FHost.GetCurrentColor();
        std::vector<TShape*> taken;
        TPathOpsLeaves leaves;
        // From the top down, so the leaves of the topmost shape come first; inside a group they
        // keep child order.
        for (int32_t i = FHost.ShapeList()->Count() - 1; i >= 0; --i) {
            TShape* s = ShapeAt(*FHost.ShapeList(), i);
            if (!s->Selected)
                continue;
            PathOpsCollectLeaves(s, leaves);
            taken.push_back(s);
        }
        // SelfWeld wants plain pointers; the shares in leaves keep the shapes alive while it works
        // and after their groups have left the list.
        std::vector<TShape*> pieces;
        for (const auto& leaf : leaves)
            pieces.push_back(leaf.Get());
        std::vector<TShape*> unused;
        TRefPtr<TBezierShape> shape = TShapeBooleans::SelfWeld(pieces, Alternate, &unused);
        if (!shape)
            return false;
        // Takes a fresh share of each piece that SelfWeld reports as unused; that share is handed
        // to the list below. A piece that came from a group returns as a shape of its own, because
        // the group has been removed.
        TPathOpsLeaves others(unused.begin(), unused.end());
        PathOpsRemoveFromList(*FHost.ShapeList(), taken);
        for (auto& o : others) {
            o->Selected = true;
            AddShapeOwned(*FHost.ShapeList(), std::move(o));
        }
        // The single result takes the current colour, not that of a source. No sort follows, so it
        // stays at the end of the list, after the unused pieces.
        shape->SetCol(c);
        shape->Selected = true;
        AddShapeOwned(*FHost.ShapeList(), TRefPtr<TShape>(shape));
        return true;
    });
    FHost.RecountSelection();
    FHost.DoSelectionChanged();
    FHost.doRedraw();
}

// --- Combine and break apart -------------------------------------------------------------------------

void TPathCommands::CombineSelection()
{
    TShapeDocEditor* ed = FHost.DocEditor();
    if (!ed || !FHost.ShapeList() || FHost.IsArmsJob())
        return;
    RunListChange(FHost, FChange, QStringLiteral("AID_CombinePaths"), false, [&] {
        // The active layer is just the starting value: each solid leaf overwrites it, so the last
        // solid leaf in top-down order decides the layer of the combined shape.
        int32_t L = ed->GetActiveLayerID();
        int32_t z = -1;
        FHost.SetEditMode(TEditMode::Object);
        ed->RecalcZOrder();
        const uint32_t c = FHost.GetCurrentColor();
        TPathOpsLeaves leaves, others;
        const std::vector<TShape*> taken = PathOpsOpenToCurveLeaves(*FHost.ShapeList(), leaves, others);
        // The first entry of taken is the topmost selected shape, so the combined path lies at
        // that height. It must be read before the removal below.
        if (!taken.empty())
            z = taken.front()->Zorder;
        TBezierCurvePtr curve = NewBezierCurve();
        curve->BeginUpdate();
        // Curves that are not solid, or have no points, cannot become contours of a solid path.
        // They are set aside here and return to the list unchanged.
        TPathOpsLeaves open;
        for (auto& leaf : leaves) {
            const TBezierCurve* bz = leaf->GetBzr();
            if (!bz->IsSolid() || bz->PtCount() == 0) {
                open.push_back(std::move(leaf));
                continue;
            }
            L = leaf->LayerID();
            const int32_t n = bz->PtCount();
            // The first and last point of each leaf are marked so that its outline does not run on
            // into the next leaf's. A leaf of 4 points gets bzFirstPt at k = 0 and bzLastPt at k =
            // 3; a single point gets both. Marks inside a leaf of several contours are kept.
            for (int32_t k = 0; k < n; ++k) {
                const TBezierCurvePoint* p = bz->GetPurePt(k);
                int32_t flag = p->Flag;
                if (k == 0)
                    flag |= bzFirstPt;
                if (k == n - 1)
                    flag |= bzLastPt;
                // Each leaf has its own transform, while the combined curve mixes points of many
                // leaves. They are therefore brought to job coordinates here, and the new shape
                // needs no transform of its own.
                curve->AddPurePt(PosVecToPt(leaf->JTM(), p->PurePt), flag);
            }
        }
        curve->EndUpdate();
        // Open curves alone give nothing to combine and leave the list untouched. If leaves
        // without a curve were found, the work goes on even with no contour: their groups are
        // replaced by the single leaves.
        if (taken.empty() || (curve->ContourCount() == 0 && others.empty()))
            return false;
        // Releasing a group drops its hold on its children; others and open have their own shares,
        // so these leaves survive to be added next.
        PathOpsRemoveFromList(*FHost.ShapeList(), taken);
        for (auto& o : others)
            AddShapeOwned(*FHost.ShapeList(), std::move(o));
        for (auto& o : open)
            AddShapeOwned(*FHost.ShapeList(), std::move(o));
        // Skipped when there was no solid leaf; the list then receives just the loose leaves.
        if (curve->ContourCount() > 0) {
            curve->SetIsSolid(true);
            auto shape = MakeRef<TBezierShape>(std::move(curve));
            shape->SetLayerID(L);
            shape->Zorder = z;
            shape->SetCol(c);
            shape->Selected = true;
            AddShapeOwned(*FHost.ShapeList(), TRefPtr<TShape>(shape));
        }
        PathOpsSortByZ(*FHost.ShapeList());
        return true;
    });
    FHost.RecountSelection();
    FHost.DoSelectionChanged();
    FHost.doRedraw();
}

// Splits each curve leaf into one shape per contour. Groups in the selection are dissolved: their
// curve leaves come back as pieces, the remaining leaves as shapes of their own.
void TPathCommands::BreakApartSelection()
{
    TShapeDocEditor* ed = FHost.DocEditor();
    if (!ed || !FHost.ShapeList() || FHost.IsArmsJob())
        return;
    RunListChange(FHost, FChange, QStringLiteral("AID_BreakPaths"), false, [&] {
        ed->RecalcZOrder();
        FHost.SetEditMode(TEditMode::Object);
        TPathOpsLeaves leaves, others;
        const std::vector<TShape*> taken = PathOpsOpenToCurveLeaves(*FHost.ShapeList(), leaves, others);
        // A taken group without a curve leaf passes this test: it yields no pieces but is still
        // replaced by its leaves.
        if (taken.empty())
            return false;
        int32_t z = -1;
        auto pieces = MakeRef<TRefList>();
        for (auto& leaf : leaves) {
            const TBezierCurve* bz = leaf->GetBzr();
            // All pieces share one Zorder, that of the first leaf found with a value of 0 or more,
            // so they stay together at that height after the sort.
            if (z < 0)
                z = leaf->Zorder;
            // Null for a curve leaf of another shape type. Its pieces then get tool, layer and
            // colour, but no brushes or gradient data.
            const auto* src = dynamic_cast<TBezierShape*>(leaf.Get());
            const int32_t n = bz->PtCount();
            TBezierCurvePtr curve = NewBezierCurve();
            curve->BeginUpdate();
            for (int32_t k = 0; k < n; ++k) {
                const TBezierCurvePoint* p = bz->GetPurePt(k);
                int32_t flag = p->Flag;
                // A contour ends at the last point or just before a point marked as first. With 7
                // points and bzFirstPt at 0 and 4, point 3 closes the first piece and point 6 the
                // second. Testing k against n - 1 first keeps k + 1 from running past the end.
                if (k == n - 1 || (bz->GetPurePt(k + 1)->Flag & bzFirstPt))
                    flag |= bzLastPt;
                curve->AddPurePt(PosVecToPt(leaf->JTM(), p->PurePt), flag);
                // Points are gathered until the contour is complete; the code after this runs once
                // per contour.
                if (!(flag & bzLastPt))
                    continue;
                curve->EndUpdate();
                curve->SetIsSolid(true);
                auto shape = MakeRef<TBezierShape>(std::move(curve));
                if (src) {
                    // Copied rather than shared: each piece owns its brush, so a later edit of one
                    // piece leaves its siblings alone.
                    if (src->FillBrush())
                        shape->SetFillBrush(std::make_unique<TShapeFillBrush>(*src->FillBrush()));
                    if (src->StrokeBrush())
                        shape->SetStrokeBrush(std::make_unique<TShapeStrokeBrush>(*src->StrokeBrush()));
                    shape->SetGradPva(src->GradPva());
                }
                shape->SetToolNo(leaf->ToolNo());
                shape->SetLayerID(leaf->LayerID());
                shape->Zorder = z;
                // The bounds must be up to date before the test below, which drops a piece with no
                // valid extent, for example one that the curve yields without usable geometry.
                shape->RecalcBounds();
                if (BoundsValid(shape->JobBounds())) {
                    shape->SetCol(leaf->Col());
                    shape->Selected = true;
                    AddShapeOwned(*pieces, TRefPtr<TShape>(shape));
                }
                // The finished curve was moved into its shape, so the next contour needs a new
                // one. After the last contour this leaves an empty curve, which is closed below
                // the loop and discarded.
                curve = NewBezierCurve();
                curve->BeginUpdate();
            }
            curve->EndUpdate();
        }
        PathOpsRemoveFromList(*FHost.ShapeList(), taken);
        for (auto& o : others)
            AddShapeOwned(*FHost.ShapeList(), std::move(o));
        PathOpsAppendAll(*FHost.ShapeList(), pieces.Get());
        PathOpsSortByZ(*FHost.ShapeList());
        return true;
    });
    FHost.RecountSelection();
    FHost.DoSelectionChanged();
    FHost.doRedraw();
}

// --- Clip operations ----------------------------------------------------------------------------------

void TPathCommands::ClipSelection(TClipKind Kind)
{
    TShapeDocEditor* ed = FHost.DocEditor();
    // A clip needs a cutter and something to cut, hence at least two shapes in the list. The range
    // test on Kind also guards the table lookup further down.
    if (!ed || !FHost.ShapeList() || Kind < TClipKind::PunchOut || Kind > TClipKind::Intersect ||
        FHost.SelCount() == 0 || FHost.ShapeList()->Count() < 2)
        return;
    // Indexed by the numeric value of Kind, so the entries must keep the order of TClipKind; the
    // first one fills the slot below PunchOut.
    static constexpr uint8_t Ops[] = {woNone, woPunchOut, woPunchOut, woXOR, woSlice, woIntersect};
    // With a single selected shape, unselected shapes take part as well, and the cutter is the
    // topmost shape that can be hit, be it the selected one or not. With two or more selected,
    // work stays within the selection.
    const bool allTakePart = FHost.SelCount() == 1;
    RunListChange(FHost, FChange, QStringLiteral("ClipSelection"), false, [&] {
        ed->BeginCanHit();
        TShape* cutter = nullptr;
        // Walks from the top down and stops at the first match, so the topmost shape taking part
        // becomes the cutter.
        for (int32_t i = FHost.ShapeList()->Count() - 1; i >= 0 && !cutter; --i) {
            TShape* s = ShapeAt(*FHost.ShapeList(), i);
            if (ed->CanHit(s) && (allTakePart || s->Selected))
                cutter = s;
        }
        if (!cutter)
            return false;
        // Made before anything is removed; a cutter without a usable outline ends the command with
        // the list unchanged.
        TBezierCurvePtr clip = TShapeBooleans::ClipOutline(cutter);
        if (!clip)
            return false;
        const TBounds2D cb = clip->JobBounds();
        ed->RecalcZOrder();
        ed->BeginCanHit();
        auto src = MakeRef<TRefList>();
        std::vector<TShape*> leaving;
        for (int32_t i = 0; i < FHost.ShapeList()->Count(); ++i) {
            TShape* s = ShapeAt(*FHost.ShapeList(), i);
            if (s == cutter || !ed->CanHit(s) || !(allTakePart || s->Selected))
                continue;
            // A shape clear of the cutter's bounds needs no clipping. For Intersect it has nothing
            // in common with the cutter and so disappears; for the other kinds it stays untouched
            // in the list.
            if (!BoundsOverlapTol(s->JobBounds(), cb, TShapeBooleans::ClipOverlapTolMM)) {
                if (Kind == TClipKind::Intersect)
                    leaving.push_back(s);
                continue;
            }
            s->FlattenTo(*src);
            leaving.push_back(s);
        }
        // Trim keeps its cutter in the list, while the other kinds use it up. With no overlapping
        // shape Trim therefore has nothing to change and reports so.
        if (Kind != TClipKind::Trim)
            leaving.push_back(cutter);
        else if (src->Count() == 0)
            return false;
        auto results = MakeRef<TRefList>();
        TShapeBooleans::Clip(clip.get(), Ops[static_cast<int32_t>(Kind)], src.Get(), results.Get());
        PathOpsRemoveFromList(*FHost.ShapeList(), leaving);
        PathOpsAppendAll(*FHost.ShapeList(), results.Get());
        // No Zorder is assigned here: the results are sorted by the one they carry from Clip.
        PathOpsSortByZ(*FHost.ShapeList());
        return true;
    });
    FHost.RecountSelection();
    FHost.DoSelectionChanged();
    FHost.RebuildTransformBox(true);
    FHost.doRedraw();
}

// --- Colour welds and flatten -----------------------------------------------------------------------

void TPathCommands::ColorWeldSelection(bool UseBase, uint32_t BaseCol)
{
    TShapeDocEditor* ed = FHost.DocEditor();
    if (!ed || !FHost.ShapeList() || FHost.SelCount() == 0)
        return;
    RunListChange(FHost, FChange, QStringLiteral("ColorWeldSelection"), false, [&] {
        ed->BeginCanHit();
        ed->RecalcZOrder();
        auto src = MakeRef<TRefList>();
        std::vector<TShape*> taken;
        for (int32_t i = 0; i < FHost.ShapeList()->Count(); ++i) {
            TShape* s = ShapeAt(*FHost.ShapeList(), i);
            if (!s->Selected)
                continue;
            // Deselected so that, after the weld, the selection is made up of the results alone.
            if (!ed->CanHit(s)) {
                s->Selected = false;
                continue;
            }
            s->FlattenTo(*src);
            taken.push_back(s);
        }
        // The base colour is passed on only for a base weld; a layer weld passes 0.
        TRefPtr<TRefList> results = TShapeBooleans::ColorWeld(src.Get(), UseBase ? BaseCol : 0);
        if (!results || results->Count() == 0)
            return false; // nothing weldable: nothing is removed
        PathOpsRemoveFromList(*FHost.ShapeList(), taken);
        for (int32_t i = 0; i < results->Count(); ++i)
            ShapeAt(*results, i)->Selected = true;
        // No sort follows: the results stay at the end of the list in the order ColorWeld returned
        // them.
        PathOpsAppendAll(*FHost.ShapeList(), results.Get());
        return true;
    });
    FHost.RecountSelection();
    FHost.DoSelectionChanged();
    FHost.doRedraw();
}

// Replaces the selected shapes by their flat pieces. Rather than cutting into the list while
// walking it, this builds a complete new list and then swaps the content.
void TPathCommands::FlattenSelection()
{
    TShapeDocEditor* ed = FHost.DocEditor();
    if (!ed || !FHost.ShapeList())
        return;
    RunListChange(FHost, FChange, QStringLiteral("AID_Flatten"), false, [&] {
        FHost.SetEditMode(TEditMode::Object);
        ed->BeginCanHit();
        ed->RecalcZOrder();
        auto next = MakeRef<TRefList>();
        bool any = false;
        for (int32_t i = 0; i < FHost.ShapeList()->Count(); ++i) {
            TShape* s = ShapeAt(*FHost.ShapeList(), i);
            // Flat pieces go in at the position of their source, so the neighbours keep their
            // order around them.
            if (s->Selected && ed->CanHit(s)) {
                s->FlattenTo(*next);
                any = true;
            } else {
                // The new list takes its own share; without it the untouched shapes would be lost
                // when the old entries are released below.
                AddShapeOwned(*next, TRefPtr<TShape>(s));
            }
        }
        // Up to here the live list has not been altered, so next can simply be dropped.
        if (!any)
            return false;
        FHost.ShapeList()->FreeRefs();
        PathOpsAppendAll(*FHost.ShapeList(), next.Get());
        PathOpsSortByZ(*FHost.ShapeList());
        return true;
    });
    FHost.RecountSelection();
    FHost.DoSelectionChanged();
    FHost.doRedraw();
}

// --- Warps -------------------------------------------------------------------------------------------------

void TPathCommands::WarpSelection(TWarpPreset Preset)
{
    if (!FHost.ShapeList() || Preset < TWarpPreset::Mesh || Preset > TWarpPreset::Perspective || FHost.SelCount() == 0)
        return;
    // Carries success out of the lambda, since the steps after the list change differ for a warp
    // that was made and one that was not.
    bool made = false;
    RunListChange(FHost, FChange, QStringLiteral("WarpSelection"), false, [&] {
        auto pieces = MakeRef<TRefList>();
        std::vector<TShape*> taken;
        for (int32_t i = 0; i < FHost.ShapeList()->Count(); ++i)
            if (TShape* s = ShapeAt(*FHost.ShapeList(), i); s->Selected) {
                s->FlattenTo(*pieces);
                taken.push_back(s);
            }
        // Starts invalid and grows by each piece's bounds. With no pieces, or none with an extent,
        // it stays invalid and the warp is given up.
        TBounds2D b = InvalidBounds;
        for (int32_t i = 0; i < pieces->Count(); ++i)
            b = BoundsUnion(b, ShapeAt(*pieces, i)->JobBounds());
        if (!BoundsValid(b))
            return false;
        // The preset is laid over the common bounds of all pieces, so several selected shapes are
        // warped as one design, not each for itself.
        TRefPtr<TWarpShape> warp = MakePresetWarp(Preset, b);
        if (!warp)
            return false;
        // The warp geometry is built before the group is made from it, and the group's warped
        // shapes only after that; each step uses the result of the one before.
        warp->RebuildGeo();
        TRefPtr<TWarpedGroup> group = TWarpedGroup::FromFlatShapes(warp.Get(), pieces.Get());
        if (!group)
            return false;
        group->RebuildWarpedShapes();
        group->Transform(IdentityPosVector);
        group->Selected = true;
        // The originals go only now that the group exists; the failures above return with them
        // still in the list.
        PathOpsRemoveFromList(*FHost.ShapeList(), taken);
        AddShapeOwned(*FHost.ShapeList(), TRefPtr<TShape>(group));
        made = true;
        return true;
    });
    // A failed warp leaves the edit mode and the selection as they were.
    if (!made)
        return;
    FHost.SetEditMode(TEditMode::Node);
    FHost.RecountSelection();
    FHost.DoSelectionChanged();
    FHost.doRedraw();
    // Set once more after the selection update and the redraw, so that node editing is the mode in
    // force when the command ends.
    FHost.SetEditMode(TEditMode::Node);
}

// --- Weed box ------------------------------------------------------------------------------------------------

void TPathCommands::DoAddWeedbox(QObject*)
{
    TShapeDocEditor* ed = FHost.DocEditor();
    // The same conditions as in the command's row, plus the null tests, so a direct call is held
    // to them too.
    if (!ed || !FHost.ShapeList() || FHost.IsArmsJob() || FHost.SelCount() == 0 || !ed->IsCutMode())
        return;
    // Has to come before the bounds are taken, or the box would be drawn around the page marks
    // instead of the design.
    FHost.DeselectPageMarks();
    const uint32_t active = FHost.GetActiveCellColor();
    // An active cell colour of 0 counts as none and is replaced by a fixed one.
    const uint32_t c = active != 0 ? active : 0xFF000000u;
    TBounds2D b = InvalidBounds;
    for (int32_t i = 0; i < FHost.ShapeList()->Count(); ++i)
        if (TShape* s = ShapeAt(*FHost.ShapeList(), i); s->Selected)
            b = BoundsUnion(b, s->JobBounds());
    // Reached with invalid bounds when, for example, page marks were all that was selected; no
    // list change has been started yet.
    if (!BoundsValid(b))
        return;
    // A selection from (10, 20) to (30, 50) gives a box from (5, 15) to (35, 55).
    b.Min.X -= WeedBoxMarginMM;
    b.Min.Y -= WeedBoxMarginMM;
    b.Max.X += WeedBoxMarginMM;
    b.Max.Y += WeedBoxMarginMM;
    RunListChange(FHost, FChange, QStringLiteral("AID_AddWeedbox"), false, [&] {
        TBezierCurvePtr curve = NewBezierCurve();
        curve->BeginUpdate();
        // Goes round the four corners in order, starting at Min; closing the contour adds the
        // fourth side.
        curve->MoveTo(b.Min);
        curve->Lineto(TPointF{b.Max.X, b.Min.Y});
        curve->Lineto(b.Max);
        curve->Lineto(TPointF{b.Min.X, b.Max.Y});
        curve->CloseCurrent(true);
        curve->EndUpdate();
        curve->SetIsSolid(true);
        auto box = MakeRef<TBezierShape>(std::move(curve));
        if (!BoundsValid(box->JobBounds()))
            return false;
        box->SetCol(c);
        box->SetLayerID(ed->GetActiveLayerID());
        // The box was measured from the selection, which is no longer needed; clearing it leaves
        // the box as the only selected shape.
        for (int32_t i = 0; i < FHost.ShapeList()->Count(); ++i)
            ShapeAt(*FHost.ShapeList(), i)->Selected = false;
        box->Selected = true;
        AddShapeOwned(*FHost.ShapeList(), TRefPtr<TShape>(box));
        return true;
    });
    FHost.RecountSelection();
    FHost.DoSelectionChanged();
    FHost.doRedraw();
}
