// The editing frame's path operations on the selection: weld, self weld, combine, break apart, the clip
// operations, colour welds, flatten, the envelope warps and the weed box. Each is one shape-list
// bracket; a command whose input proves unusable changes nothing and records no step. Job millimetres.
#include "editor/EditingFrame.h"
#include "editor/commands/EditCommands.h"

#include "curves/BezierCurve.h"
#include "curves/CompoundGeo.h"
#include "curves/GeoCurveClass.h"
#include "document/BezierShape.h"
#include "document/files/BrushStream.h"
#include "document/GroupShape.h"
#include "document/ShapeDoc.h"
#include "document/ShapeDocEditor.h"
#include "document/warp/WarpShape.h"
#include "document/WarpedShape.h"
#include "foundation/base/CutTool.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include "foundation/hub/PropertyHub.h"
#include "weld/clipper/ClipperFlatBezierUtils.h"
#include "weld/job/GeoWelder.h"

namespace {

// A shape whose bounds come this close to the cutter's takes part in a clip.
constexpr float ClipOverlapTolMM = 0.5f;
// Added on each of the four sides, so a selection of 40 by 20 mm gets a box of 50 by 30 mm.
constexpr float WeedBoxMarginMM = 5.0f;
// Self weld: point tolerance of the path's geometry, its quadratic approximation, the path again.
constexpr float SelfWeldPointTol = 1e-4f;
constexpr float SelfWeldQuadTol = 0.5f;
constexpr float SelfWeldPathTol = 0.25f;

using TLeaves = std::vector<TRefPtr<TShape>>;

// Strict order for the sort: shapes that compare equal give false both ways round, as a sort
// predicate must.
bool PathOpsLessZ(const TShape* a, const TShape* b) { return CompareShapeZorder(a, b) < 0; }

// Every leaf of the shape, groups opened recursively; each entry holds its own share.
void PathOpsCollectLeaves(TShape* s, TLeaves& out)
{
    // A group itself is not put in the output, just what it holds, so the nesting is lost and an
    // empty group yields nothing.
    if (dynamic_cast<TGroupShape*>(s)) {
        for (int32_t i = 0; i < s->GetCount(); ++i)
            PathOpsCollectLeaves(s->GetChild(i), out);
        return;
    }
    // The share taken here matters later: callers release the top-level shapes from the list
    // before they put some of these leaves back, and the leaf must outlive its former owner.
    out.emplace_back(s);
}

// The leaves with a Bezier curve; the others are deselected and go to Others.
void CollectCurveLeaves(TShape* s, TLeaves& out, TLeaves& Others)
{
    // Collected into a local list first and then split, so both outputs keep the relative order of
    // the leaves and receive the shares by move.
    TLeaves all;
    PathOpsCollectLeaves(s, all);
    for (auto& leaf : all) {
        if (leaf->GetBzr()) {
            out.push_back(std::move(leaf));
        } else {
            // Combine and break apart put these leaves back into the list as shapes of their own,
            // unselected, so the selection afterwards is made of shapes with a curve.
            leaf->Selected = false;
            Others.push_back(std::move(leaf));
        }
    }
}

// From the top down, the selected shapes to be opened into curve leaves (topmost first). A selected
// shape that is neither a group nor has a curve is deselected and stays where it is.
std::vector<TShape*> OpenSelectionToCurveLeaves(const TRefList& list, TLeaves& leaves, TLeaves& others)
{
    // Plain pointers without a share: they stay valid until RemoveFromList gives up the list's
    // references, and are not to be followed after that. The walk starts at the end of the list,
    // so the front entry is the topmost shape.
    std::vector<TShape*> taken;
    for (int32_t i = list.Count() - 1; i >= 0; --i) {
        TShape* s = ShapeAt(list, i);
        if (!s->Selected)
            continue;
        // A group passes this test even when none of its leaves has a curve. It is then listed as
        // taken while the leaves output gets nothing from it and the others output gets its
        // content.
        if (!dynamic_cast<TGroupShape*>(s) && !s->GetBzr()) {
            s->Selected = false;
            continue;
        }
        CollectCurveLeaves(s, leaves, others);
        taken.push_back(s);
    }
    return taken;
}

// Looks each shape up afresh, because an extraction shifts the indexes behind it; a shape that is
// not in the list is skipped. Extract hands over the list's reference, which is released here, so
// a shape with no other share is gone afterwards.
void RemoveFromList(TRefList& list, const std::vector<TShape*>& shapes)
{
    for (TShape* s : shapes)
        if (const int32_t i = list.IndexOf(s); i >= 0)
            list.Extract(i)->Release();
}

// Moves the references from the front one by one, which keeps their order and leaves the source
// empty. A null source counts as an empty one.
void AppendAll(TRefList& list, TRefList* from)
{
    while (from && from->Count() > 0)
        list.Add(from->Extract(0));
}

// Run after new shapes were appended at the end, so that those given a source's Z order move to
// that place in the stack.
void SortByZ(TRefList& list) { SortShapeList(list, PathOpsLessZ); }

} // namespace

// Fills two tables that lead to the same handlers, one keyed by action name and one by tool
// number. Self weld, combine, break apart and the weed box have an action but no tool entry here.
// A new command needs a row in each table through which it is to be reached.
void TEditingFrame::InstallPathOpActions()
{
    const struct {
        const char* Name;
        void (TEditingFrame::*Proc)(QObject*);
    } rows[] = {
        {"AID_Weld", &TEditingFrame::DoWeld},
        {"AID_WeldAlt", &TEditingFrame::DoWeldAlt},
        {"AID_CombinePaths", &TEditingFrame::DoCombinePaths},
        {"AID_BreakPaths", &TEditingFrame::DoBreakPaths},
        {"AID_LayerWeld", &TEditingFrame::DoLayerWeld},
        {"AID_BaseWeld", &TEditingFrame::DoBaseWeld},
        {"AID_Flatten", &TEditingFrame::DoFlattenAction},
        {"AID_AddWeedbox", &TEditingFrame::DoAddWeedbox},
        {"AID_PunchOut", &TEditingFrame::DoPunchOut},
        {"AID_Trim", &TEditingFrame::DoTrim},
        {"AID_XorWeld", &TEditingFrame::DoXorWeld},
        {"AID_SliceWeld", &TEditingFrame::DoSliceWeld},
        {"AID_IntersectWeld", &TEditingFrame::DoIntersectWeld},
        {"AID_WarpMesh", &TEditingFrame::DoWarpMesh},
        {"AID_WarpGlobe", &TEditingFrame::DoWarpGlobe},
        {"AID_WarpFlag", &TEditingFrame::DoWarpFlag},
        {"AID_WarpTube", &TEditingFrame::DoWarpTube},
        {"AID_WarpCircle", &TEditingFrame::DoWarpCircle},
        {"AID_Warp3D", &TEditingFrame::DoWarp3D},
    };
    for (const auto& r : rows)
        FActionHandlers[PropID(r.Name)] = TActionProc(this, r.Proc);
    // The same commands by tool number, for the tool dispatcher and its palette.
    const struct {
        int32_t Tool;
        void (TEditingFrame::*Proc)(QObject*);
    } tools[] = {
        {tcWarpMesh, &TEditingFrame::DoWarpMesh},
        {tcWarpFlag, &TEditingFrame::DoWarpFlag},
        {tcWarpGlobe, &TEditingFrame::DoWarpGlobe},
        {tcWarpTube, &TEditingFrame::DoWarpTube},
        {tcWarpArc, &TEditingFrame::DoWarpCircle},
        {tcWarp3D, &TEditingFrame::DoWarp3D},
        {tcWeld, &TEditingFrame::DoWeld},
        {tcPunchOut, &TEditingFrame::DoPunchOut},
        {tcTrim, &TEditingFrame::DoTrim},
        {tcSliceWeld, &TEditingFrame::DoSliceWeld},
        {tcIntersect, &TEditingFrame::DoIntersectWeld},
        {tcXorWeld, &TEditingFrame::DoXorWeld},
        {tcFlatten, &TEditingFrame::DoFlattenAction},
        {tcLayerWeld, &TEditingFrame::DoLayerWeld},
        {tcBaseWeld, &TEditingFrame::DoBaseWeld},
    };
    // The member pointer is copied into the lambda because the table is a local that is gone when
    // the handler runs. A tool has no sender, so the handlers get null and must not use their
    // argument.
    for (const auto& t : tools)
        SetToolHandler(t.Tool, [this, proc = t.Proc] { (this->*proc)(nullptr); });
}

// --- Hub handlers ------------------------------------------------------------------------------------

// The handlers of weld, self weld, combine and break apart: nothing in a registration-mark job or
// without a selection; node editing ends first; weld and combine leave page marks out.
void TEditingFrame::RunSelectionPathOp(void (TEditingFrame::*Op)(), bool WithoutPageMarks)
{
    if (!FShapeList || FSelCount == 0 || IsArmsJob())
        return;
    // Comes before the operation reads the list, so that a node or warp tool has let go of the
    // shapes that are about to be replaced.
    SetEditMode(TEditMode::Object);
    // Stops only if page marks were deselected and nothing else was selected. The change must be
    // announced here, since the operation that would otherwise do it does not run. With page marks
    // and one ordinary shape selected, the operation goes on with that shape.
    if (WithoutPageMarks && DeselectPageMarks() && FSelCount == 0) {
        DoSelectionChanged();
        return;
    }
    (this->*Op)();
}

void TEditingFrame::DoWeld(QObject*) { RunSelectionPathOp(&TEditingFrame::WeldSelection, true); }
void TEditingFrame::DoWeldAlt(QObject*) { RunSelectionPathOp(&TEditingFrame::AltSelfWeldSelection, false); }
void TEditingFrame::DoCombinePaths(QObject*) { RunSelectionPathOp(&TEditingFrame::CombineSelection, true); }
void TEditingFrame::DoBreakPaths(QObject*) { RunSelectionPathOp(&TEditingFrame::BreakApartSelection, false); }
// Gives the alternate self weld the signature without parameters that RunSelectionPathOp takes.
void TEditingFrame::AltSelfWeldSelection() { SelfWeldSelection(true); }

// The zero is not used as a colour: without a base, ColorWeldSelection passes 0 on whatever this
// argument is.
void TEditingFrame::DoLayerWeld(QObject*) { ColorWeldSelection(false, 0); }

// The selection is tested before the colour is asked for, so no picker opens when there is nothing
// to weld, and a picker that returns false ends the command before its list bracket.
void TEditingFrame::DoBaseWeld(QObject*)
{
    uint32_t col = 0;
    if (FSelCount > 0 && FEditCommands->PickJobColor(col, true))
        ColorWeldSelection(true, col);
}

void TEditingFrame::DoFlattenAction(QObject*) { FlattenSelection(); }
void TEditingFrame::DoPunchOut(QObject*) { ClipSelection(TClipKind::PunchOut); }
void TEditingFrame::DoTrim(QObject*) { ClipSelection(TClipKind::Trim); }
void TEditingFrame::DoXorWeld(QObject*) { ClipSelection(TClipKind::Xor); }
void TEditingFrame::DoSliceWeld(QObject*) { ClipSelection(TClipKind::Slice); }
void TEditingFrame::DoIntersectWeld(QObject*) { ClipSelection(TClipKind::Intersect); }
void TEditingFrame::DoWarpMesh(QObject*) { WarpSelection(TWarpPreset::Mesh); }
void TEditingFrame::DoWarpGlobe(QObject*) { WarpSelection(TWarpPreset::Globe); }
void TEditingFrame::DoWarpFlag(QObject*) { WarpSelection(TWarpPreset::Flag); }
void TEditingFrame::DoWarpTube(QObject*) { WarpSelection(TWarpPreset::Tube); }
void TEditingFrame::DoWarpCircle(QObject*) { WarpSelection(TWarpPreset::Arc); }
void TEditingFrame::DoWarp3D(QObject*) { WarpSelection(TWarpPreset::Perspective); }

// --- Weld ----------------------------------------------------------------------------------------------

void TEditingFrame::WeldSelection()
{
    // Flattens the selected shapes that can be hit into one list, welds that list in a single call
    // and puts the results in place of the sources. Layer, Z order, colour and tool are gathered
    // along the way, because the sources are gone when the results need them.
    TShapeDocEditor* ed = GlobalDocEditor();
    if (!ed || !FShapeList || FSelCount == 0)
        return;
    // The lambda's return value tells the bracket whether the list was changed. Each early false
    // therefore has to come before the first removal from the list.
    RunListCommand(QStringLiteral("AID_Weld"), false, [&] {
        // Just the fallback: a source with a nonzero colour replaces it. As the loop runs from the
        // bottom up, the topmost coloured source decides, so a red shape under one with colour 0
        // gives red.
        uint32_t c = FCurrSelColor;
        ed->BeginCanHit();
        ed->RecalcZOrder();
        auto src = MakeRef<TRefList>();
        std::vector<TShape*> taken;
        int32_t L = 0, z = 0, T = 0;
        for (int32_t i = 0; i < FShapeList->Count(); ++i) {
            TShape* s = ShapeAt(*FShapeList, i);
            if (!s->Selected || !ed->CanHit(s))
                continue;
            s->FlattenTo(*src);
            // Overwritten on each pass, so the values of the topmost source remain.
            L = s->LayerID();
            z = s->Zorder;
            if (s->Col() != 0)
                c = s->Col();
            // The tool survives only if the sources agree. Tools 2, 2 give 2; tools 2, 3, 2 give
            // 2, then ctPrintOnly, and the last 2 differs from that, so ctPrintOnly stays.
            T = taken.empty() ? s->ToolNo() : (s->ToolNo() == T ? T : ctPrintOnly);
            taken.push_back(s);
        }
        if (taken.empty())
            return false;
        TRefPtr<TRefList> results = TShapeDocEditor::WeldFlatShapes(src.Get(), false);
        // The sources go only once a result exists: a failed weld loses nothing.
        if (!results || results->Count() == 0)
            return false;
        RemoveFromList(*FShapeList, taken);
        // A weld can return several separate shapes. They get the same attributes and the same Z
        // order, so the sort moves them to the place of the topmost source together.
        for (int32_t i = 0; i < results->Count(); ++i) {
            TShape* r = ShapeAt(*results, i);
            r->SetLayerID(L);
            r->Zorder = z;
            r->SetCol(c);
            r->SetToolNo(T);
            r->Selected = true;
        }
        AppendAll(*FShapeList, results.Get());
        SortByZ(*FShapeList);
        return true;
    });
    // The lambda sets Selected flags directly, which leaves FSelCount out of date; it is counted
    // again before the listeners are told.
    RecountSelection();
    DoSelectionChanged();
    doRedraw();
}

// --- Self weld -------------------------------------------------------------------------------------------

void TEditingFrame::SelfWeldSelection(bool Alternate)
{
    // Turns each solid leaf into a quadratic curve, welds each curve by itself, unites the
    // outcomes and converts the union back into one Bezier shape. The list stays untouched until
    // that final shape exists.
    TShapeDocEditor* ed = GlobalDocEditor();
    if (!ed || !FShapeList || IsArmsJob())
        return;
    RunListCommand(QStringLiteral("AID_WeldAlt"), false, [&] {
        SetEditMode(TEditMode::Object);
        const uint32_t c = GetCurrentColor();
        std::vector<TShape*> taken;
        TLeaves leaves;
        for (int32_t i = FShapeList->Count() - 1; i >= 0; --i) {
            TShape* s = ShapeAt(*FShapeList, i);
            if (!s->Selected)
                continue;
            PathOpsCollectLeaves(s, leaves);
            taken.push_back(s);
        }
        auto geos = MakeRef<TCompoundGeo>();
        TLeaves others;
        TBounds2D frame = InvalidBounds;
        for (auto& leaf : leaves) {
            TBezierCurve* bz = leaf->GetBzr();
            // Only leaves with a solid curve are welded. Open lines and leaves without a curve
            // give no path, hence no geometry, and are set aside to return to the list as they
            // are.
            std::unique_ptr<TGPGraphicsPath> path = bz && bz->IsSolid() ? leaf->BuildJobGraphicsPath(nullptr) : nullptr;
            std::unique_ptr<TGeoCurve> q;
            if (path) {
                TGeoCurve g;
                g.BeginUpdate(SelfWeldPointTol);
                g.RawAddPath(path.get());
                g.EndUpdate();
                // The outline is marked closed before the quadratic curve is built from it, and
                // the winding is fixed on that result, not on the source path.
                g.SetClosed(true);
                q = g.BuildQuadGeo(SelfWeldQuadTol, nullptr);
                TShapeDocEditor::GeoFixWinding(q);
            }
            // One test for both ways of having no geometry: the leaf gave no path, or no curve
            // came out of the conversion.
            if (!q) {
                others.push_back(std::move(leaf));
                continue;
            }
            // The frame grows over the curves of the whole selection and is given to the welder
            // once, before the first weld, so that the single welds and the final union work in
            // the same frame.
            frame = BoundsUnion(frame, q->JobBounds());
            geos->AddCurve(std::move(q));
        }
        if (geos->GeoCount() == 0)
            return false;
        TGeoWelder welder;
        welder.SetCommandFrame(frame);
        auto welded = MakeRef<TCompoundGeo>();
        for (int32_t i = 0; i < geos->GeoCount(); ++i) {
            TGeoCurve* g = geos->GetGeoCurve(i);
            if (auto r = Alternate ? welder.AltWeldGeo(g) : welder.SimpleWeldGeo(g))
                welded->AddCurve(std::move(r));
        }
        // A single result needs no union and is cloned, because the compound keeps its own curve.
        // Several results are united with the simple weld, also when the alternate one was asked
        // for. With no result the pointer stays null, and so do the path and the shape, which ends
        // the command without a change.
        std::unique_ptr<TGeoCurve> united;
        if (welded->GeoCount() == 1)
            united = TGeoCurve::Clone(welded->GetGeoCurve(0));
        else if (welded->GeoCount() > 1)
            united = welder.SimpleWeldGeos(welded.Get(), 0);
        std::unique_ptr<TGPGraphicsPath> path = united ? united->BuildPath(SelfWeldPathTol, nullptr) : nullptr;
        TRefPtr<TBezierShape> shape = path ? PathDataToBezierShape(path.get()) : nullptr;
        if (!shape)
            return false;
        // A selected open line is in both lists: it is removed here and added again below. The
        // share held in others keeps it alive in between. Shapes from a group come back ungrouped.
        RemoveFromList(*FShapeList, taken);
        for (auto& o : others) {
            o->Selected = true;
            AddShapeOwned(*FShapeList, std::move(o));
        }
        shape->SetCol(c);
        shape->Selected = true;
        AddShapeOwned(*FShapeList, TRefPtr<TShape>(shape));
        return true;
    });
    RecountSelection();
    DoSelectionChanged();
    doRedraw();
}

// --- Combine and break apart -------------------------------------------------------------------------

void TEditingFrame::CombineSelection()
{
    TShapeDocEditor* ed = GlobalDocEditor();
    if (!ed || !FShapeList || IsArmsJob())
        return;
    RunListCommand(QStringLiteral("AID_CombinePaths"), false, [&] {
        // The active layer is the fallback for a selection without a usable curve. Otherwise the
        // last leaf that adds points sets the layer, while the Z order comes from the topmost
        // shape taken.
        int32_t L = ed->GetActiveLayerID();
        int32_t z = -1;
        SetEditMode(TEditMode::Object);
        ed->RecalcZOrder();
        const uint32_t c = GetCurrentColor();
        TLeaves leaves, others;
        const std::vector<TShape*> taken = OpenSelectionToCurveLeaves(*FShapeList, leaves, others);
        if (!taken.empty())
            z = taken.front()->Zorder;
        TBezierCurvePtr curve = NewBezierCurve();
        curve->BeginUpdate();
        TLeaves open;
        for (auto& leaf : leaves) {
            TBezierCurve* bz = leaf->GetBzr();
            // An open or empty curve cannot be part of the filled result. Such leaves keep their
            // Selected flag and go back to the list as shapes of their own.
            if (!bz->IsSolid() || bz->PtCount() == 0) {
                open.push_back(std::move(leaf));
                continue;
            }
            L = leaf->LayerID();
            const int32_t n = bz->PtCount();
            for (int32_t k = 0; k < n; ++k) {
                const TBezierCurvePoint* p = bz->GetPurePt(k);
                // The flags inside a leaf are kept, so a leaf with several contours keeps them.
                // The first and last points are marked in addition, so that the contours of two
                // neighbouring leaves do not run into each other; a leaf of a single point gets
                // both marks.
                int32_t flag = p->Flag;
                if (k == 0)
                    flag |= bzFirstPt;
                if (k == n - 1)
                    flag |= bzLastPt;
                // The new shape has no share in the leaf's matrix, so the points are stored
                // already mapped into job space. This lets leaves with different matrices meet in
                // one curve.
                curve->AddPurePt(PosVecToPt(leaf->JTM(), p->PurePt), flag);
            }
        }
        curve->EndUpdate();
        // With open curves alone there is nothing to combine and the list stays as it was. If no
        // contour was made but a group held leaves without a curve, the command goes on and just
        // opens the group.
        if (taken.empty() || (curve->ContourCount() == 0 && others.empty()))
            return false;
        RemoveFromList(*FShapeList, taken);
        for (auto& o : others)
            AddShapeOwned(*FShapeList, std::move(o));
        for (auto& o : open)
            AddShapeOwned(*FShapeList, std::move(o));
        if (curve->ContourCount() > 0) {
            // Must be set before the curve is moved into the shape, since the pointer is empty
            // after that.
            curve->SetIsSolid(true);
            auto shape = MakeRef<TBezierShape>(std::move(curve));
            shape->SetLayerID(L);
            shape->Zorder = z;
            shape->SetCol(c);
            shape->Selected = true;
            AddShapeOwned(*FShapeList, TRefPtr<TShape>(shape));
        }
        SortByZ(*FShapeList);
        return true;
    });
    RecountSelection();
    DoSelectionChanged();
    doRedraw();
}

// Cuts each curve leaf at its contour ends and makes a separate shape of each contour. The pieces
// inherit brushes, tool, layer and colour from their leaf, but share one Z order. They are
// collected in a list of their own and join the document after the sources are removed.
void TEditingFrame::BreakApartSelection()
{
    TShapeDocEditor* ed = GlobalDocEditor();
    if (!ed || !FShapeList || IsArmsJob())
        return;
    RunListCommand(QStringLiteral("AID_BreakPaths"), false, [&] {
        ed->RecalcZOrder();
        SetEditMode(TEditMode::Object);
        TLeaves leaves, others;
        const std::vector<TShape*> taken = OpenSelectionToCurveLeaves(*FShapeList, leaves, others);
        if (taken.empty())
            return false;
        int32_t z = -1;
        auto pieces = MakeRef<TRefList>();
        for (auto& leaf : leaves) {
            TBezierCurve* bz = leaf->GetBzr();
            // Taken once, from the first leaf collected, so that the sort keeps the pieces of the
            // whole selection at one level.
            if (z < 0)
                z = leaf->Zorder;
            // Null for a leaf that has a curve but is another kind of shape; its pieces then get
            // no brushes or gradient.
            const auto* src = dynamic_cast<TBezierShape*>(leaf.Get());
            const int32_t n = bz->PtCount();
            TBezierCurvePtr curve = NewBezierCurve();
            curve->BeginUpdate();
            for (int32_t k = 0; k < n; ++k) {
                const TBezierCurvePoint* p = bz->GetPurePt(k);
                int32_t flag = p->Flag;
                // A contour ends at the last point or just before a point that starts the next
                // one. With 8 points and starts at 0 and 4, the ends are 3 and 7. The test for the
                // last point comes first because there is no point k + 1 to ask then.
                if (k == n - 1 || (bz->GetPurePt(k + 1)->Flag & bzFirstPt))
                    flag |= bzLastPt;
                curve->AddPurePt(PosVecToPt(leaf->JTM(), p->PurePt), flag);
                if (!(flag & bzLastPt))
                    continue;
                curve->EndUpdate();
                curve->SetIsSolid(true);
                auto shape = MakeRef<TBezierShape>(std::move(curve));
                if (src) {
                    // The brush is copied, not shared, because each piece owns its brush while the
                    // leaf keeps its own.
                    if (src->FillBrush())
                        shape->SetFillBrush(std::make_unique<TShapeFillBrush>(*src->FillBrush()));
                    if (src->StrokeBrush())
                        shape->SetStrokeBrush(std::make_unique<TShapeStrokeBrush>(*src->StrokeBrush()));
                    shape->SetGradPva(src->GradPva());
                }
                shape->SetToolNo(leaf->ToolNo());
                shape->SetLayerID(leaf->LayerID());
                shape->Zorder = z;
                // Bounds are refreshed before they are tested; a contour without valid bounds is
                // dropped and makes no shape.
                shape->RecalcBounds();
                if (BoundsValid(shape->JobBounds())) {
                    shape->SetCol(leaf->Col());
                    shape->Selected = true;
                    AddShapeOwned(*pieces, TRefPtr<TShape>(shape));
                }
                // The finished curve was moved into its shape, so the next contour needs a fresh
                // one with its update open. After the last contour this leaves an empty curve,
                // which is closed below the loop and discarded.
                curve = NewBezierCurve();
                curve->BeginUpdate();
            }
            curve->EndUpdate();
        }
        RemoveFromList(*FShapeList, taken);
        for (auto& o : others)
            AddShapeOwned(*FShapeList, std::move(o));
        AppendAll(*FShapeList, pieces.Get());
        SortByZ(*FShapeList);
        return true;
    });
    RecountSelection();
    DoSelectionChanged();
    doRedraw();
}

// --- Clip operations ----------------------------------------------------------------------------------

void TEditingFrame::ClipSelection(TClipKind Kind)
{
    TShapeDocEditor* ed = GlobalDocEditor();
    // The range test on the kind also protects the Ops lookup, which uses the kind as an index.
    // Two shapes are the minimum, one to cut with and one to be cut.
    if (!ed || !FShapeList || Kind < TClipKind::PunchOut || Kind > TClipKind::Intersect || FSelCount == 0 ||
        FShapeList->Count() < 2)
        return;
    // Indexed by the clip kind, with a filler for the value below the first kind. Punch out and
    // trim use the same operation; they differ in whether the cutter stays in the list.
    static constexpr uint8_t Ops[] = {woNone, woPunchOut, woPunchOut, woXOR, woSlice, woIntersect};
    // With one selected shape, the shapes that can be hit are candidates whether selected or not;
    // with more, just the selected ones. It is read before the command so that the rule cannot
    // change halfway.
    const bool allTakePart = FSelCount == 1;
    RunListCommand(QStringLiteral("ClipSelection"), false, [&] {
        ed->BeginCanHit();
        TShape* cutter = nullptr;
        // Searches from the top, so the cutter is the topmost candidate.
        for (int32_t i = FShapeList->Count() - 1; i >= 0 && !cutter; --i) {
            TShape* s = ShapeAt(*FShapeList, i);
            if (ed->CanHit(s) && (allTakePart || s->Selected))
                cutter = s;
        }
        if (!cutter)
            return false;
        // The cutter may be a group or several pieces, but the operation takes a single curve. Its
        // pieces are welded first and the first solid curve among the results becomes the clip.
        auto cutPieces = MakeRef<TRefList>();
        cutter->FlattenTo(*cutPieces);
        TRefPtr<TRefList> welded = TShapeDocEditor::WeldFlatShapes(cutPieces.Get(), false);
        TBezierCurvePtr clip;
        for (int32_t i = 0; welded && i < welded->Count() && !clip; ++i)
            if (TBezierCurve* g = ShapeAt(*welded, i)->GetBzrGeo(); g && g->IsSolid())
                clip = g->Clone();
        if (!clip)
            return false;
        const TBounds2D cb = clip->JobBounds();
        ed->RecalcZOrder();
        ed->BeginCanHit();
        auto src = MakeRef<TRefList>();
        std::vector<TShape*> leaving;
        for (int32_t i = 0; i < FShapeList->Count(); ++i) {
            TShape* s = ShapeAt(*FShapeList, i);
            if (s == cutter || !ed->CanHit(s) || !(allTakePart || s->Selected))
                continue;
            // Shapes out of the cutter's reach stay as they are, except for an intersection: they
            // have nothing in common with the cutter, so they leave the list without adding to the
            // input. For a cutter ending at X 10, a shape starting at 10.4 is in reach and one at
            // 10.6 is not.
            if (!BoundsOverlapTol(s->JobBounds(), cb, ClipOverlapTolMM)) {
                if (Kind == TClipKind::Intersect)
                    leaving.push_back(s);
                continue;
            }
            s->FlattenTo(*src);
            leaving.push_back(s);
        }
        // Trim keeps its cutter, so without any shape in reach the list would not change and no
        // step is wanted. The other kinds use the cutter up.
        if (Kind != TClipKind::Trim)
            leaving.push_back(cutter);
        else if (src->Count() == 0)
            return false;
        auto results = MakeRef<TRefList>();
        TShapeDocEditor::bwPerformClipOp(clip.get(), Ops[static_cast<int32_t>(Kind)], src.Get(), results.Get());
        RemoveFromList(*FShapeList, leaving);
        AppendAll(*FShapeList, results.Get());
        SortByZ(*FShapeList);
        return true;
    });
    RecountSelection();
    DoSelectionChanged();
    // The results have other bounds than the shapes that were selected, so the handles are built
    // anew.
    RebuildTransformBox(true);
    doRedraw();
}

// --- Colour welds and flatten -----------------------------------------------------------------------

void TEditingFrame::ColorWeldSelection(bool UseBase, uint32_t BaseCol)
{
    // Like the plain weld, but the attributes are left as DoColorWeld returns them, and the
    // results are appended in its order without a sort.
    TShapeDocEditor* ed = GlobalDocEditor();
    if (!ed || !FShapeList || FSelCount == 0)
        return;
    RunListCommand(QStringLiteral("ColorWeldSelection"), false, [&] {
        ed->BeginCanHit();
        ed->RecalcZOrder();
        auto src = MakeRef<TRefList>();
        std::vector<TShape*> taken;
        for (int32_t i = 0; i < FShapeList->Count(); ++i) {
            TShape* s = ShapeAt(*FShapeList, i);
            if (!s->Selected)
                continue;
            // A shape that cannot be hit is deselected, so that it does not stay selected next to
            // the results.
            if (!ed->CanHit(s)) {
                s->Selected = false;
                continue;
            }
            s->FlattenTo(*src);
            taken.push_back(s);
        }
        TRefPtr<TRefList> results = TShapeDocEditor::DoColorWeld(src.Get(), UseBase ? BaseCol : 0);
        if (!results || results->Count() == 0)
            return false; // nothing weldable: nothing is removed
        RemoveFromList(*FShapeList, taken);
        for (int32_t i = 0; i < results->Count(); ++i)
            ShapeAt(*results, i)->Selected = true;
        AppendAll(*FShapeList, results.Get());
        return true;
    });
    RecountSelection();
    DoSelectionChanged();
    doRedraw();
}

// Builds the complete new content in a second list, where flattened shapes are replaced by their
// pieces in place and the others are carried over, and then swaps the content of the document's
// list. If no selected shape can be hit, the second list is dropped.
void TEditingFrame::FlattenSelection()
{
    TShapeDocEditor* ed = GlobalDocEditor();
    if (!ed || !FShapeList)
        return;
    RunListCommand(QStringLiteral("AID_Flatten"), false, [&] {
        SetEditMode(TEditMode::Object);
        ed->BeginCanHit();
        ed->RecalcZOrder();
        auto next = MakeRef<TRefList>();
        bool any = false;
        for (int32_t i = 0; i < FShapeList->Count(); ++i) {
            TShape* s = ShapeAt(*FShapeList, i);
            if (s->Selected && ed->CanHit(s)) {
                s->FlattenTo(*next);
                any = true;
            } else {
                // The extra share keeps the shape alive when the old list gives up its references
                // below.
                AddShapeOwned(*next, TRefPtr<TShape>(s));
            }
        }
        if (!any)
            return false;
        FShapeList->FreeRefs();
        AppendAll(*FShapeList, next.Get());
        SortByZ(*FShapeList);
        return true;
    });
    RecountSelection();
    DoSelectionChanged();
    doRedraw();
}

// --- Warps -------------------------------------------------------------------------------------------------

void TEditingFrame::WarpSelection(TWarpPreset Preset)
{
    if (!FShapeList || Preset < TWarpPreset::Mesh || Preset > TWarpPreset::Perspective || FSelCount == 0)
        return;
    // Tells the code after the bracket whether a warp group was put in, as only then may the mode
    // switch to node editing.
    bool made = false;
    RunListCommand(QStringLiteral("WarpSelection"), false, [&] {
        auto pieces = MakeRef<TRefList>();
        std::vector<TShape*> taken;
        for (int32_t i = 0; i < FShapeList->Count(); ++i)
            if (TShape* s = ShapeAt(*FShapeList, i); s->Selected) {
                s->FlattenTo(*pieces);
                taken.push_back(s);
            }
        // The preset's envelope is laid over the joint bounds of the pieces; without valid bounds
        // there is nothing to lay it over.
        TBounds2D b = InvalidBounds;
        for (int32_t i = 0; i < pieces->Count(); ++i)
            b = BoundsUnion(b, ShapeAt(*pieces, i)->JobBounds());
        if (!BoundsValid(b))
            return false;
        TRefPtr<TWarpShape> warp = TShapeDocEditor::BuildWarpData(Preset, b);
        if (!warp)
            return false;
        // The envelope's geometry is built before the group takes it, and the pieces are warped
        // once the group has both.
        warp->RebuildGeo();
        TRefPtr<TWarpedGroup> group = TShapeDocEditor::BuildWarpGroup(warp.Get(), pieces.Get());
        if (!group)
            return false;
        group->RebuildWarpedShapes();
        group->Transform(IdentityPosVector);
        // The selected shapes were taken without exception, so the group ends as the only selected
        // shape, ready for its handles to be edited.
        group->Selected = true;
        RemoveFromList(*FShapeList, taken);
        AddShapeOwned(*FShapeList, TRefPtr<TShape>(group));
        made = true;
        return true;
    });
    if (!made)
        return;
    // Called again at the end on purpose: if node mode is already on by then, SetEditMode takes
    // its branch for an unchanged mode and picks up the warp of the selection, which is now
    // counted and announced.
    SetEditMode(TEditMode::Node);
    RecountSelection();
    DoSelectionChanged();
    doRedraw();
    SetEditMode(TEditMode::Node);
}

// --- Weed box ------------------------------------------------------------------------------------------------

void TEditingFrame::DoAddWeedbox(QObject*)
{
    TShapeDocEditor* ed = GlobalDocEditor();
    if (!ed || !FShapeList || IsArmsJob() || FSelCount == 0 || !IsCutMode())
        return;
    // Page marks would stretch the box, so they leave the selection before the bounds are taken.
    // If nothing else was selected, the bounds stay invalid and no box is made.
    DeselectPageMarks();
    const uint32_t active = GetActiveCellColor();
    // Colour 0 stands for no active colour here, and the box needs one of its own.
    const uint32_t c = active != 0 ? active : 0xFF000000u;
    TBounds2D b = InvalidBounds;
    for (int32_t i = 0; i < FShapeList->Count(); ++i)
        if (TShape* s = ShapeAt(*FShapeList, i); s->Selected)
            b = BoundsUnion(b, s->JobBounds());
    if (!BoundsValid(b))
        return;
    // Bounds from (10, 10) to (50, 30) become (5, 5) to (55, 35).
    b.Min.X -= WeedBoxMarginMM;
    b.Min.Y -= WeedBoxMarginMM;
    b.Max.X += WeedBoxMarginMM;
    b.Max.Y += WeedBoxMarginMM;
    RunListCommand(QStringLiteral("AID_AddWeedbox"), false, [&] {
        TBezierCurvePtr curve = NewBezierCurve();
        curve->BeginUpdate();
        // Three lines are drawn from the first corner; closing the contour supplies the fourth
        // side.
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
        // Comes after the test of the box, so a failed command leaves the selection alone. The
        // bounds were taken from that selection before the command began.
        for (int32_t i = 0; i < FShapeList->Count(); ++i)
            ShapeAt(*FShapeList, i)->Selected = false;
        box->Selected = true;
        AddShapeOwned(*FShapeList, TRefPtr<TShape>(box));
        return true;
    });
    RecountSelection();
    DoSelectionChanged();
    doRedraw();
}
