/*
 * Keeps an ordered list of member shapes and answers most requests by passing them on to the
 * members and merging the results. Subgroups are reached by recursion, so colour walks, paths,
 * drawing and storing work at any depth. Two flags change the rules: an arms group acts as one
 * unit with its own bounds, registration marks and optional welded outline, while a page marks
 * group is left out of paths, cutting and export. Bounds are derived from the members, so code
 * that changes the members has to call RecalcBounds afterwards.
 */
#include "document/GroupShape.h"
#include "curves/CompoundGeo.h"
#include "curves/GeoCurveClass.h"
#include "document/BezierShape.h"
#include "document/LogoGroup.h"
#include "document/LogoShape.h"
#include "document/files/ShapeLoaders.h"
#include "foundation/base/CutTool.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include "foundation/text/TransText.h"
#include "platform/Stream.h"
#include "render/gl/GLGraphics.h"
#include "foundation/geometry/GLPathObject.h"
#include "render/gmf/GMFClass.h"
#include "render/canvas/RenderCanvas.h"
#include "weld/job/CurveConverters.h"
#include "weld/job/GeoContourManager.h"
#include <algorithm>
#include <cmath>
#include <functional>

QString GroupKindMarker() { return QStringLiteral("(__Group{noun}__)"); }

// A name counts as default when it is empty, the raw marker, the plain English word or the
// marker's translation in the current language. A default name stored under another language is
// therefore not recognised by its translated text.
bool IsDefaultGroupName(const QString& Name)
{
    static const QString command = QStringLiteral("(__Group__)");
    return Name.isEmpty() || Name == command || Name == QStringLiteral("Group") || Name == TransStr(command) ||
           Name == TransStr(GroupKindMarker());
}

namespace {

// Gives nil for a shape that is neither of the two logo kinds.
TBezierCurve* LogoCutCurve(const TShape* s)
{
    if (auto* l = dynamic_cast<const TLogoShape*>(s))
        return l->CutCurve();
    if (auto* g = dynamic_cast<const TLogoGroup*>(s))
        return g->CutCurve();
    return nullptr;
}

void AppendPathPoints(TGPGraphicsPath& into, const TGPGraphicsPath* from)
{
    if (from)
        into.AddPath(*from);
}

// The limit applies to the squared distance, so vectors up to about 0.03 apart count as equal.
bool NearVec(const TPointF& a, const TPointF& b) { return PtDistSqr(a, b) < 0.001f; }

} // namespace

// A unit square stands in for the pure bounds until RecalcBounds replaces it.
TGroupShape::TGroupShape() { FSD.PureBounds = MakeBoundsXY(0, 0, 1, 1); }

TGroupShape::~TGroupShape() { Clear(); }

void TGroupShape::SetWeldedPath(std::unique_ptr<TGPGraphicsPath> path) { FWeldedPath = std::move(path); }

// The flag and the group type are stored separately and must change together.
void TGroupShape::SetIsArms(bool value)
{
    FGD.IsArms = value;
    FGD.GroupType = value ? GroupTypeArms : GroupTypeNormal;
}

void TGroupShape::AddChild(TRefPtr<TShape> shape) { AddShapeOwned(FList, std::move(shape)); }

TShape* TGroupShape::GetShapeItem(int32_t index) const
{
    if (index < 0 || index >= FList.Count())
        return nullptr;
    return ShapeAt(FList, index);
}

void TGroupShape::Clear()
{
    FList.FreeRefs();
    FWeldedPath.reset();
}

// --- Copies and colour walks ----------------------------------------------------------------------

TRefPtr<TShape> TGroupShape::Clone() const
{
    auto g = MakeRef<TGroupShape>();
    CopyBaseTo(g.Get());
    g->FGD = FGD;
    // Members are copied in depth, so later edits of the copy leave this group alone.
    for (int32_t i = 0; i < GetCount(); ++i)
        g->AddChild(GetShapeItem(i)->Clone());
    if (FWeldedPath)
        g->FWeldedPath = FWeldedPath->Clone();
    g->RecalcBounds();
    return g;
}

// The new group holds the same member objects, so a change made to a member through one group
// shows in the other. CopyMembers ends the sharing for the group it is called on.
TRefPtr<TGroupShape> TGroupShape::CloneSharingMembers() const
{
    auto g = MakeRef<TGroupShape>();
    CopyBaseTo(g.Get());
    g->FGD = FGD;
    g->FList.AddRefs(&FList);
    if (FWeldedPath)
        g->FWeldedPath = FWeldedPath->Clone();
    g->RecalcBounds();
    return g;
}

// Replaces each member with a copy of its own and returns how many shapes were copied, descendants
// included. A group holding one line and a subgroup of two lines gives 1 + 1 + 2 = 4.
int64_t TGroupShape::CopyMembers()
{
    // All copies are made before the list lets go, since its references may be the last ones
    // keeping the originals alive.
    std::vector<TRefPtr<TShape>> copies;
    copies.reserve(size_t(GetCount()));
    int64_t n = 0;
    for (int32_t i = 0; i < GetCount(); ++i) {
        copies.push_back(GetShapeItem(i)->Clone());
        // The open shapes are kept on a stack of their own instead of recursing.
        for (std::vector<const TShape*> open{copies.back().Get()}; !open.empty();) {
            const TShape* s = open.back();
            open.pop_back();
            ++n;
            for (int32_t k = 0; k < s->GetCount(); ++k)
                if (const TShape* c = s->GetChild(k))
                    open.push_back(c);
        }
    }
    FList.FreeRefs();
    for (TRefPtr<TShape>& c : copies)
        AddChild(std::move(c));
    return n;
}

// Subgroups are searched whatever their own colour is, and only plain members are compared. The
// result keeps the nesting, less the groups that became redundant, and is nil when nothing
// matched.
TRefPtr<TGroupShape> TGroupShape::CloneColGroup(uint32_t colour) const
{
    auto g = MakeRef<TGroupShape>();
    g->SetCol(colour);
    for (int32_t i = 0; i < GetCount(); ++i) {
        TShape* c = GetShapeItem(i);
        if (auto* cg = dynamic_cast<TGroupShape*>(c)) {
            if (auto sub = cg->CloneColGroup(colour))
                g->AddChild(std::move(sub));
        } else if (c->Col() == colour) {
            g->AddChild(c->Clone());
        }
    }
    g->FilterRedundantGroups();
    if (g->GetCount() == 0)
        return nullptr;
    g->RecalcBounds();
    return g;
}

// Unlike CloneColGroup this adds references to the shapes themselves, not copies, in one flat list
// without the group structure.
void TGroupShape::ExtractColShapes(uint32_t colour, TRefList& list) const
{
    for (int32_t i = 0; i < GetCount(); ++i) {
        TShape* c = GetShapeItem(i);
        if (auto* cg = dynamic_cast<TGroupShape*>(c))
            cg->ExtractColShapes(colour, list);
        else if (c->Col() == colour)
            AddShapeRef(list, c);
    }
}

std::vector<uint32_t> TGroupShape::ExtractUsedColors() const
{
    std::vector<uint32_t> cols;
    std::function<void(const TShape*)> walk = [&](const TShape* s) {
        for (int32_t i = 0; i < s->GetCount(); ++i) {
            TShape* c = s->GetChild(i);
            // Only Bezier shapes give a colour, but the walk goes on into the children of every
            // kind of shape.
            if (dynamic_cast<TBezierShape*>(c))
                cols.push_back(c->Col());
            walk(c);
        }
    };
    walk(this);
    // Sorting comes first because unique drops only neighbouring duplicates.
    std::sort(cols.begin(), cols.end());
    cols.erase(std::unique(cols.begin(), cols.end()), cols.end());
    return cols;
}

void TGroupShape::PropagateCol(uint32_t colour)
{
    SetCol(colour);
    for (int32_t i = 0; i < GetCount(); ++i) {
        TShape* c = GetShapeItem(i);
        if (auto* cg = dynamic_cast<TGroupShape*>(c))
            cg->PropagateCol(colour);
        else
            c->SetCol(colour);
    }
}

// Zero means no colour: such members, and subgroups that yield nothing else, are passed over in
// favour of the next one.
uint32_t TGroupShape::GetFirstShapeCol() const
{
    for (int32_t i = 0; i < GetCount(); ++i) {
        TShape* c = GetShapeItem(i);
        const uint32_t col =
            dynamic_cast<TGroupShape*>(c) ? static_cast<TGroupShape*>(c)->GetFirstShapeCol() : c->Col();
        if (col != 0)
            return col;
    }
    return 0;
}

// Works from the innermost groups outwards. A subgroup with at least one plain member stays; one
// left empty is dropped, and one whose sole member is another group is replaced by that group.
// With two or more groups inside it also stays.
void TGroupShape::FilterRedundantGroups()
{
    // Going backwards keeps the indices still to be visited valid when an entry is taken out. A
    // group appended at the end needs no visit, as the recursive call has already filtered it.
    for (int32_t i = FList.Count() - 1; i >= 0; --i) {
        auto* cg = dynamic_cast<TGroupShape*>(ShapeAt(FList, i));
        if (!cg)
            continue;
        cg->FilterRedundantGroups();
        bool hasPlain = false;
        for (int32_t k = 0; k < cg->GetCount(); ++k)
            if (!dynamic_cast<TGroupShape*>(cg->GetShapeItem(k)))
                hasPlain = true;
        if (hasPlain)
            continue;
        if (cg->GetCount() == 0) {
            FList.Extract(i)->Release();
        } else if (cg->GetCount() == 1) {
            // The inner group must be moved out before the wrapper is released, because the
            // wrapper's destructor frees whatever its list still holds.
            TReleaseObj* wrapper = FList.Extract(i);
            FList.Add(cg->FList.Extract(0)); // the inner group's share moves here
            wrapper->Release();
        }
    }
}

// --- Queries --------------------------------------------------------------------------------------

bool TGroupShape::HasLogoChildren() const
{
    // An arms group answers for itself and its members are not looked at.
    if (FGD.IsArms)
        return false;
    for (int32_t i = 0; i < GetCount(); ++i) {
        TShape* c = GetShapeItem(i);
        if (c->IsLogo() || c->ToolNo() > ctPrintOnly)
            return true;
        if (auto* cg = dynamic_cast<TGroupShape*>(c); cg && cg->HasLogoChildren())
            return true;
    }
    return false;
}

bool TGroupShape::HasCutCurves() const
{
    if (IsPageMarksGroup())
        return false;
    for (int32_t i = 0; i < GetCount(); ++i)
        if (GetShapeItem(i)->HasCutCurves())
            return true;
    return false;
}

void TGroupShape::FlattenTo(TRefList& list) const
{
    if (FGD.IsArms || IsPageMarksGroup())
        return;
    for (int32_t i = 0; i < GetCount(); ++i)
        GetShapeItem(i)->FlattenTo(list);
}

int32_t TGroupShape::HitTest(float Jx, float Jy, float Tol)
{
    // An arms group is hit as a whole through the base test. Other groups return the highest
    // result among their members, or 0 when they have none.
    if (FGD.IsArms)
        return TShape::HitTest(Jx, Jy, Tol);
    int32_t best = 0;
    for (int32_t i = 0; i < GetCount(); ++i)
        best = std::max(best, GetShapeItem(i)->HitTest(Jx, Jy, Tol));
    return best;
}

bool TGroupShape::ExtractBezierChildRefs(TRefList& list, bool asClone)
{
    if (FGD.IsArms || IsPageMarksGroup())
        return false;
    bool any = false;
    // The call stands before the "or" on purpose: the other way round, the first success would
    // stop the remaining members from being extracted.
    for (int32_t i = 0; i < GetCount(); ++i)
        any = GetShapeItem(i)->ExtractBezierChildRefs(list, asClone) || any;
    return any;
}

bool TGroupShape::ExtractGeoChildRefs(TRefList& list, bool asClone)
{
    if (FGD.IsArms || IsPageMarksGroup())
        return false;
    bool any = false;
    for (int32_t i = 0; i < GetCount(); ++i)
        any = GetShapeItem(i)->ExtractGeoChildRefs(list, asClone) || any;
    return any;
}

// --- Geometry -------------------------------------------------------------------------------------

void TGroupShape::RecalcBounds()
{
    TBounds2D jb = InvalidBounds, marks = InvalidBounds;
    for (int32_t i = 0; i < GetCount(); ++i) {
        TShape* c = GetShapeItem(i);
        if (FGD.IsArms && c->IsPageMarksGroup() && BoundsValid(c->JobBounds()))
            marks = c->JobBounds();
        else
            jb = BoundsUnion(jb, c->JobBounds());
    }
    if (FGD.IsArms) {
        if (BoundsValid(marks))
            jb = marks;
        else if (BoundsValid(jb) && !ShapeUnit().CurrentHasPageMarks)
            jb = BoundsInflate(jb, ShapeUnit().CurrentMarkPadding);
    }
    FSD.JobBounds = jb;
    FSD.PureBounds = jb;
    FSD.JobPVA = BoundsToCorners(jb);
    // The group keeps no transform of its own; Transform changes the members, so its frame goes
    // back to identity each time.
    FSD.JTM = IdentityPosVector;
}

void TGroupShape::Transform(const TPosVector& frame)
{
    if (!TransformKeepsFinite(frame)) // the members lie within the group's bounds
        return;
    // An arms group accepts only moves, mirroring in X and uniform scaling, and silently ignores
    // other frames. A quarter turn, with width (0,1) and height (-1,0), fails all three tests; a
    // half turn, (-1,0) and (0,-1), passes as uniform with factor -1.
    if (FGD.IsArms) {
        const bool translation = NearVec(frame.WidthVec, {1, 0}) && NearVec(frame.HeightVec, {0, 1});
        const bool mirrorX = NearVec(frame.WidthVec, {-1, 0}) && NearVec(frame.HeightVec, {0, 1});
        const bool uniform =
            std::fabs(frame.WidthVec.X - frame.HeightVec.Y) < 0.001f && frame.WidthVec.Y == 0 && frame.HeightVec.X == 0;
        if (!translation && !mirrorX && !uniform)
            return;
    }
    for (int32_t i = 0; i < GetCount(); ++i)
        GetShapeItem(i)->Transform(frame);
    // The welded outline is stored in job coordinates and not rebuilt here, so it has to follow
    // the members.
    if (FWeldedPath)
        FWeldedPath->Transform(FrameMatrix(frame));
    RecalcBounds();
}

// --- Paths ----------------------------------------------------------------------------------------

void TGroupShape::DumpJobGraphicPaths(std::vector<std::unique_ptr<TGPGraphicsPath>>& list, const IMatrix& TM)
{
    if (IsPageMarksGroup())
        return;
    for (int32_t i = 0; i < GetCount(); ++i)
        GetShapeItem(i)->DumpJobGraphicPaths(list, TM);
}

std::unique_ptr<TGPGraphicsPath> TGroupShape::BuildJobGraphicsPath(const IMatrix& TM)
{
    if (GetCount() == 0 || IsPageMarksGroup())
        return nullptr;
    auto out = std::make_unique<TGPGraphicsPath>();
    for (int32_t i = 0; i < GetCount(); ++i) {
        const auto p = GetShapeItem(i)->BuildJobGraphicsPath(TM);
        AppendPathPoints(*out, p.get());
    }
    // Callers get nil, not an empty path, when no member yielded points.
    return out->Count() > 0 ? std::move(out) : nullptr;
}

std::unique_ptr<TGPGraphicsPath> TGroupShape::BuildLogoGraphicsPath(const IMatrix& TM)
{
    if (GetCount() == 0 || IsPageMarksGroup())
        return nullptr;
    auto out = std::make_unique<TGPGraphicsPath>();
    for (int32_t i = 0; i < GetCount(); ++i) {
        TShape* c = GetShapeItem(i);
        std::unique_ptr<TGPGraphicsPath> p;
        // The logo test comes first so that a logo that is itself a group is built as one outline.
        // Plain shapes add nothing.
        if (c->IsLogo())
            p = c->BuildJobGraphicsPath(TM);
        else if (auto* cg = dynamic_cast<TGroupShape*>(c))
            p = cg->BuildLogoGraphicsPath(TM);
        AppendPathPoints(*out, p.get());
    }
    return out->Count() > 0 ? std::move(out) : nullptr;
}

// Four 5 by 5 squares centred on the corners of the bounds grown by 8.5. For a corner at (0,0) the
// centre is (-8.5,-8.5) and the square runs from -11 to -6 on both axes. Only layers with valid
// bounds have them.
std::unique_ptr<TGPGraphicsPath> TGroupShape::BuildLayerMarks() const
{
    if (!FGD.IsLayer || !BoundsValid(FSD.JobBounds))
        return nullptr;
    const TBounds2D b = BoundsInflate(FSD.JobBounds, 8.5f);
    auto p = std::make_unique<TGPGraphicsPath>();
    const TPointF corners[4] = {b.Min, {b.Max.X, b.Min.Y}, {b.Min.X, b.Max.Y}, b.Max};
    for (const TPointF& c : corners)
        p->AddRectangle(TRectF(c.X - 2.5f, c.Y - 2.5f, c.X + 2.5f, c.Y + 2.5f));
    return p;
}

std::vector<std::unique_ptr<TGPGraphicsPath>> TGroupShape::BuildJobGraphicPathsForARMS()
{
    std::vector<std::unique_ptr<TGPGraphicsPath>> out;
    if (!BoundsValid(FSD.JobBounds) || GetCount() == 0)
        return out;
    // The paths are moved so that the group's minimum corner becomes the origin: with the minimum
    // at (30,20), a point at (35,25) comes out at (5,5).
    const float dx = -FSD.JobBounds.Min.X, dy = -FSD.JobBounds.Min.Y;
    const IMatrix shift = TMatrixObj::Create(1.0f, 1.0f, dx, dy);
    // The welded outline stands in for the separate logo outlines. A clone is moved, as the stored
    // path must stay in job coordinates.
    if (FGD.UseWelded && FWeldedPath) {
        auto p = FWeldedPath->Clone();
        p->Translate(dx, dy);
        out.push_back(std::move(p));
    } else {
        for (int32_t i = 0; i < GetCount(); ++i) {
            TShape* c = GetShapeItem(i);
            std::unique_ptr<TGPGraphicsPath> p;
            if (c->IsLogo())
                p = c->BuildJobGraphicsPath(shift);
            else if (auto* cg = dynamic_cast<TGroupShape*>(c))
                p = cg->BuildLogoGraphicsPath(shift);
            if (p)
                out.push_back(std::move(p));
        }
    }
    // Tool lines follow the outlines in the list and are gathered in both cases, since the welded
    // path does not replace them. The walk goes through the whole tree, and each line gets a path
    // of its own.
    std::function<void(TShape*)> tools = [&](TShape* s) {
        for (int32_t i = 0; i < s->GetCount(); ++i) {
            TShape* c = s->GetChild(i);
            if (dynamic_cast<TBezierShape*>(c) && c->ToolNo() >= ctFold && c->ToolNo() <= ctPerfPrint) {
                if (auto p = c->BuildJobGraphicsPath(shift))
                    out.push_back(std::move(p));
            }
            tools(c);
        }
    };
    tools(this);
    return out;
}

// Gathers the cut curves of the logos at any depth and merges them into one outline. Nil means
// that no logo gave a usable curve or that the weld gave nothing.
std::unique_ptr<TGPGraphicsPath> TGroupShape::BuildWeldedShapePathNew() const
{
    std::vector<std::unique_ptr<TGeoCurve>> geos;
    std::function<void(const TShape*)> collect = [&](const TShape* s) {
        for (int32_t i = 0; i < s->GetCount(); ++i) {
            const TShape* c = s->GetChild(i);
            // A logo is taken by its cut curve and not entered, so its parts are not collected a
            // second time.
            if (c->IsLogo()) {
                if (auto g = BezierCurveToQuadGeo(LogoCutCurve(c)))
                    geos.push_back(std::move(g));
            } else if (!c->IsPageMarksGroup()) {
                collect(c);
            }
        }
    };
    collect(this);
    if (geos.empty())
        return nullptr;
    // A single curve has nothing to be merged with, so the weld is skipped.
    if (geos.size() == 1)
        return geos.front()->BuildPath(0.2f, nullptr);
    auto cg = MakeRef<TCompoundGeo>();
    for (auto& g : geos)
        cg->AddCurve(std::move(g));
    const auto welded = CompoundGeoWeld(cg.Get());
    return welded ? welded->BuildPath(0.2f, nullptr) : nullptr;
}

std::unique_ptr<TGPGraphicsPath> TGroupShape::BuildWeldedShapePath()
{
    if (GetCount() == 0)
        return nullptr;
    auto cg = MakeRef<TCompoundGeo>();
    for (int32_t i = 0; i < GetCount(); ++i) {
        const auto path = GetShapeItem(i)->BuildJobGraphicsPath(nullptr);
        if (!path)
            break;
        auto g = std::make_unique<TGeoCurve>();
        g->BeginUpdate(0.0001f);
        g->RawAddPath(path.get());
        g->EndUpdate();
        // Curves with a negative total area are reversed, so that all of them enter the weld with
        // the same orientation.
        if (g->JobAreaTotal() < 0)
            g = g->ReverseClone();
        // The quadratic form is used when it can be built; otherwise the curve goes on as it is.
        if (auto q = g->BuildQuadGeo(0.2f, nullptr))
            g = std::move(q);
        cg->AddCurve(std::move(g));
    }
    TGeoContourManager mgr;
    const auto welded = mgr.WeldGeos(cg.Get(), true);
    return welded ? welded->BuildPath(0.25f, nullptr) : nullptr;
}

// --- Drawing and export ---------------------------------------------------------------------------

namespace {
// Puts the draw state back however the drawing ends.
struct TDrawStateRestorer {
    TDrawState& State;
    std::unique_ptr<TDrawState> Saved;
    explicit TDrawStateRestorer(TDrawState& ds) : State(ds), Saved(ds.Clone()) {}
    ~TDrawStateRestorer() { State.RestoreFrom(Saved.get()); }
};
} // namespace

void TGroupShape::DrawTo(TGLGraphics* gr, const IMatrix& VM)
{
    TDrawState* ds = GetDrawState(gr);
    if (!ds)
        return;
    // The flags set below reach the members through the shared draw state. Restoring it on return
    // keeps them from leaking into shapes drawn after this group.
    TDrawStateRestorer restore(*ds);
    TRenderCanvas* rc = gr->RenderCanvas();
    // Layer marks are an editing aid and are left out of final output.
    if (!ds->IsFinal && FGD.IsLayer && !FGD.IsArms && rc) {
        if (auto marks = BuildLayerMarks()) {
            if (VM)
                marks->Transform(VM);
            rc->FillPath(marks.get(), 0xFF808080u, 1, false);
        }
    }
    if (IsPageMarksGroup())
        ds->ForceDashedGeo = true;
    if (FGD.IsArms && ShapeUnit().GlobalCutMode && ds->IsCutOnly)
        ds->IsLogoOnly = true;
    // The page marks are held back during the loop so that they end up on top of the other
    // members.
    TShape* pageMarks = nullptr;
    for (int32_t i = 0; i < GetCount(); ++i) {
        TShape* c = GetShapeItem(i);
        if (c->IsPageMarksGroup())
            pageMarks = c;
        else
            c->DrawTo(gr, VM);
    }
    if (pageMarks)
        pageMarks->DrawTo(gr, VM);
    if (FGD.IsArms && rc)
        DrawArmsMarks(gr, VM, *ds);
}

void TGroupShape::DrawArmsMarks(TGLGraphics* gr, const IMatrix& VM, const TDrawState& ds)
{
    TRenderCanvas* rc = gr->RenderCanvas();
    const float s = VM ? VM->GetScale() : 1.0f;
    auto map = [&](const TPointF& p) { return VM ? VM->toPt(p) : p; };
    // The welded outline is shown on screen in the cut-only view: a solid white line first, then
    // dashes over it, so that the gaps stay visible on any background.
    if (!ds.IsFinal && FGD.UseWelded && FWeldedPath && ds.IsCutOnly) {
        auto p = FWeldedPath->Clone();
        if (VM)
            p->Transform(VM);
        rc->DrawPath(p.get(), 0xFFFFFFFFu, 1, 1);
        TStrokeBrush dashed;
        dashed.Color = 0xFF000090u;
        dashed.Thickness = 1;
        dashed.Dash = TStrokeDash::Dash;
        rc->DrawPath(p.get(), dashed, 1);
    }
    const TBounds2D b = FSD.JobBounds;
    if (!BoundsValid(b))
        return;
    if (!ds.IsFinal) {
        const TPointF a = map(b.Min), c = map(b.Max);
        TPathData box;
        // The view matrix may flip an axis, hence the min and max. Rounding and adding a half puts
        // the one-pixel line on pixel centres: 10.3 becomes 10.5.
        box.AddRectangle(TRectF(std::round(std::min(a.X, c.X)) + 0.5f, std::round(std::min(a.Y, c.Y)) + 0.5f,
                                std::round(std::max(a.X, c.X)) + 0.5f, std::round(std::max(a.Y, c.Y)) + 0.5f));
        TStrokeBrush dashed;
        dashed.Color = 0xFFC0C0C0u;
        dashed.Thickness = 1;
        dashed.Dash = TStrokeDash::Dash;
        rc->DrawPath(&box, dashed, 0.6f);
    }
    const float width = ds.IsFinal ? s : 1.5f * s;
    const TBounds2D area = RectFToBounds(ShapeUnit().CutAreaRect);
    const float L = ArmsMarkLength;
    const TPointF corners[4] = {b.Min, {b.Max.X, b.Min.Y}, {b.Min.X, b.Max.Y}, b.Max};
    for (const TPointF& c : corners) {
        // The signs make both strokes of a corner run inwards along the edges: from the minimum X
        // towards larger X, from the maximum X towards smaller X, and likewise in Y.
        const float sx = c.X == b.Min.X ? 1.0f : -1.0f;
        const float sy = c.Y == b.Min.Y ? 1.0f : -1.0f;
        const TPointF ends[2] = {{c.X + sx * L, c.Y}, {c.X, c.Y + sy * L}};
        for (const TPointF& e : ends) {
            // A stroke with either end outside the cut area is drawn red on screen as a warning;
            // final output is always black.
            const bool outside = !PtInBoundsTol(c, area, 0) || !PtInBoundsTol(e, area, 0);
            const uint32_t col = !ds.IsFinal && outside ? 0xFFFF0000u : 0xFF000000u;
            rc->DrawLine(map(c), map(e), col, width, 1);
        }
    }
    // A small triangle outside the maximum Y edge marks the orientation. With the minimum X at 0
    // and the maximum Y at 100, the tip is at (5,105) and the base runs from (3.5,108) to
    // (6.5,108).
    const TPointF tip{b.Min.X + 5, b.Max.Y + 5};
    TPathData arrow;
    arrow.MoveTo(map(tip));
    arrow.LineTo(map({tip.X + 1.5f, tip.Y + 3}));
    arrow.LineTo(map({tip.X - 1.5f, tip.Y + 3}));
    arrow.ClosePath();
    rc->FillPath(&arrow, 0xFF000000u, 1, false);
}

void TGroupShape::AddToGMF(TGMFMetafile* gmf, const IMatrix& VM)
{
    // This return must stay ahead of AddGroup, which needs its matching EndGroup.
    if (!gmf || IsPageMarksGroup())
        return;
    gmf->AddGroup(FName);
    for (int32_t i = 0; i < GetCount(); ++i) {
        TShape* c = GetShapeItem(i);
        if (!c->IsPageMarksGroup())
            c->AddToGMF(gmf, VM);
    }
    if (FGD.IsArms && FWeldedPath) {
        // The record takes over the path it is given, so it gets a clone. The cast back below
        // holds because the clone is a TGPGraphicsPath.
        std::unique_ptr<TPathData> p(FWeldedPath->Clone().release());
        if (VM)
            static_cast<TGPGraphicsPath*>(p.get())->Transform(VM);
        AddCutOutlineRecord(gmf, std::move(p), FWeldedPath->FFillWinding);
    }
    gmf->EndGroup();
}

// --- Stored form ----------------------------------------------------------------------------------

void TGroupShape::SaveToStream(TStream& s)
{
    // An empty group writes nothing at all, in line with the loader, which rejects a group without
    // members.
    if (GetCount() == 0)
        return;
    TObjectChunkWriter obj(s, cidGroupShape);
    WriteShapeBlock(s);
    // The stored count is brought up to date just before the record is encoded; it is not
    // maintained while members come and go.
    FGD.ChildCount = GetCount();
    WriteFixedChunk(s, rtGroupData, EncodeRecord(FGD));
    WritePathChunk(s, FWeldedPath.get(), tagNone);
    WriteName(s);
    // Members are written as complete objects inside this one, and the loader meets them as nested
    // begin headers.
    for (int32_t i = 0; i < GetCount(); ++i)
        GetShapeItem(i)->SaveToStream(s);
}

bool TGroupShape::LoadFromStream(TStream& s, const TRHeader& beginHeader)
{
    bool haveBlock = false, haveData = false;
    const TObjectReadResult r = ReadObjectChunks(s, beginHeader, [&](const TRHeader& h) {
        switch (h.RType) {
        case rtBegin: {
            TRefPtr<TShape> child = LoadShapeFromHeader(h, s);
            // One member that cannot be loaded fails the whole group, so a group never loads with
            // members silently dropped.
            if (!child)
                return TChunkAction::Fail;
            AddChild(std::move(child));
            return TChunkAction::Handled;
        }
        case rtShapeBlock: return ReadRequiredRecord(s, h, FSD, haveBlock);
        case rtGroupData: return ReadRequiredRecord(s, h, FGD, haveData);
        case rtPath:
            if (h.RLen == 0)
                return TChunkAction::Fail;
            FWeldedPath = ReadPathChunk(s, h);
            return TChunkAction::Handled;
        case rtText: return ReadNameChunk(s, h);
        default: return TChunkAction::Unknown;
        }
    });
    // A group stops at its end chunk or at the first header that cannot be read.
    if (r == TObjectReadResult::Failed || !haveBlock || !haveData || GetCount() == 0)
        return false;
    // The bounds read from the shape block are replaced by those of the members actually loaded.
    RecalcBounds();
    return true;
}

TRefPtr<TShape> TGroupShape::LoadShapeFromStream(TStream& s, const TRHeader& beginHeader)
{
    return LoadNewShape<TGroupShape>(s, beginHeader);
}

// True when the group, or an ordinary group nested in it, has at least Split members. With Split
// 100, a group of three whose one subgroup holds 120 shapes qualifies.
bool GroupDrawnMemberByMember(TShape* s, int32_t Split)
{
    if (!s || s->ClassID() != cidGroupShape)
        return false;
    // Layers, arms groups and page marks groups add marks or change the draw state in DrawTo,
    // which drawing the members one by one would skip.
    const auto* g = dynamic_cast<const TGroupShape*>(s);
    if (!g || g->IsLayer() || g->IsArms() || g->IsPageMarksGroup())
        return false;
    bool large = g->GetCount() >= Split;
    // The loop runs to the end even once large is set, because a page marks member further on
    // still rules the group out.
    for (int32_t i = 0; i < g->GetCount(); ++i) {
        TShape* m = g->GetChild(i);
        if (m->IsPageMarksGroup())
            return false; // drawn after the others
        large = large || GroupDrawnMemberByMember(m, Split);
    }
    return large;
}
