// The document editor's flattening: the visible shapes' flattenings, and compound paths split
// into one shape per outline with its holes.
#include "document/ShapeDocEditor.h"

#include "document/BezierShape.h"
#include "document/LogoShape.h"
#include "weld/group/GeoBezierTreeMaker.h"

#include <unordered_set>

// Answers null and not an empty list when nothing qualifies, so callers need only the one test.
// Selected shapes that cannot be drawn are deselected on the way.
TRefPtr<TRefList> TShapeDocEditor::CollectVisFlatShapes(const TReleaseList* SL, bool SelAll)
{
    if (!SL || SL->Count() == 0)
        return nullptr;
    auto out = MakeRef<TRefList>();
    BeginCanHit();
    for (int32_t i = 0; i < SL->Count(); ++i) {
        TShape* s = ShapeAt(*SL, i);
        if (!s->Selected && !SelAll)
            continue;
        if (!CanDrw(s)) {
            s->Selected = false;
            continue;
        }
        // CanHit matters only for unselected shapes admitted by SelAll; a selected one has already
        // passed CanDrw and that is enough.
        if (s->Selected || CanHit(s))
            s->FlattenTo(*out);
    }
    return out->Count() > 0 ? out : nullptr;
}

void TShapeDocEditor::DoUngroupPathsAndFlatten(TRefList* SL)
{
    if (!SL)
        return;
    RecalcZOrder();
    BeginCanHit();
    // Every source is flattened before any leaves the list, so a raising flatten loses nothing.
    auto flat = MakeRef<TRefList>();
    std::unordered_set<const TReleaseObj*> gone;
    for (int32_t i = 0; i < SL->Count(); ++i) {
        TShape* s = ShapeAt(*SL, i);
        if (!s->Selected || !CanHit(s))
            continue;
        s->FlattenTo(*flat);
        // Remembered by address, since the list must not change while it is being walked by index.
        gone.insert(s);
    }
    for (TReleaseObj* s : SL->ExtractIf([&](TReleaseObj* e) { return gone.count(e) > 0; }))
        s->Release();
    std::vector<TRefPtr<TShape>> pieces;
    pieces.reserve(size_t(flat->Count()));
    for (TReleaseObj* p : flat->ExtractAll())
        pieces.push_back(TRefPtr<TShape>::Adopt(static_cast<TShape*>(p)));
    for (TRefPtr<TShape>& piece : pieces) {
        TBezierCurve* geo = piece->GetBzrGeo();
        std::vector<TBezierCurvePtr> curves;
        // Open paths and single outlines are never split. A closed path of a ring and a separate
        // disc has three outlines and yields two curves: the ring with its hole, and the disc.
        if (geo && geo->IsClosed() && geo->ContourCount() > 1)
            curves = SplitBzCurveByContainment(geo);
        if (curves.size() <= 1) {
            SL->Add(piece.Detach());
            continue;
        }
        for (TBezierCurvePtr& c : curves) {
            if (!c || !BoundsNotEmpty(c->JobBounds()))
                continue;
            // Read from geo, which belongs to the piece, so the piece has to live until its last
            // part is built.
            c->SetIsWindingFill(geo->IsWindingFill());
            c->SetIsSolid(geo->IsSolid());
            TRefPtr<TShape> clone = piece->FlatClone();
            if (auto* logo = dynamic_cast<TLogoShape*>(clone.Get())) {
                logo->SetBaseCurve(std::move(c));
                logo->RecalcBounds();
            } else if (auto* bz = dynamic_cast<TBezierShape*>(clone.Get())) {
                bz->SetCurve(std::move(c));
                bz->Transform(IdentityPosVector);
                bz->RecalcBounds();
            } else {
                continue;
            }
            SL->Add(clone.Detach());
        }
    }
    // The pieces were appended behind the remaining shapes; sorting by Zorder puts them back among
    // their neighbours.
    SortShapeList(*SL, [](const TShape* a, const TShape* b) { return a->Zorder < b->Zorder; });
}
