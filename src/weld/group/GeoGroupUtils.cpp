// Contour containment trees through the geometry contour's hit test.
#include "weld/group/GeoGroupUtils.h"
#include "curves/GeoCurveClass.h"
#include <algorithm>
#include <cmath>

namespace {
// Builds containment trees of a curve's contours, and sorts a set of curves into clusters of
// touching contours with repeated clusters listed once. The trees rest on area, bounds and node
// hit tests, cheapest first. For clusters, ExtractGeoSrcList folds shifted duplicates into one
// source with offsets; BuildContourGroups takes that list, draws the placements into one integer
// image, numbers its regions and gives each contour the region its nodes fall in. Groups made of
// the same contours at the same relative places become one unique geometry plus copy offsets.
// Curves and contours are held by plain pointer and must outlive the results.
TBounds2D JobBoundsOf(TGeoContour* GC) { return GC ? GC->JobBounds() : EmptyBounds2D; }

bool IsEmptyContour(TGeoContour* GC) { return !GC || GC->EndIndex() < GC->StartIndex(); }

// Hit tests the on-curve nodes of N against container C: a miss or a bounds-only hit gives false,
// an inside hit true, border hits go on; AllBorder is the answer when every node is on the border.
bool NodesInside(TGeoContour* C, TGeoContour* N, float tol, bool AllBorder)
{
    for (int32_t i = N->StartIndex(); i <= N->EndIndex(); ++i) {
        const TCurvePt* node = N->Owner()->GetNode(i);
        // Control nodes may lie off the curve, so their position says nothing about containment.
        if (node->ct & ctControl)
            continue;
        switch (C->HitTest(N->Owner()->JobPt(i), tol, 5)) {
        case chtInside: return true;
        // Leaves just the switch; the next node is tried, so the first node off the border settles
        // the answer.
        case chtBorder: break;
        default: return false;
        }
    }
    return AllBorder;
}
} // namespace

// A contour of zero area counts as a hole, while a node without a contour does not.
bool TGeoContourNode::IsHole() const { return FGC && FGC->JobArea() <= 0; }
float TGeoContourNode::Area() const { return FGC ? FGC->JobArea() : 0.0f; }

void TGeoContourNode::AddChild(std::unique_ptr<TGeoContourNode> aNode)
{
    if (!aNode)
        return;
    aNode->FParent = this;
    FChildList.push_back(std::move(aNode));
}

TGeoContourNode* TGeoContourNode::GetChildNode(int32_t index) const
{
    if (index < 0 || index >= int32_t(FChildList.size()))
        return nullptr;
    return FChildList[size_t(index)].get();
}

std::unique_ptr<TGeoContourNode> TGeoContourNode::ReleaseChild(int32_t index)
{
    if (index < 0 || index >= int32_t(FChildList.size()))
        return nullptr;
    auto n = std::move(FChildList[size_t(index)]);
    // Later siblings move down one index, so indexes held by the caller go stale.
    FChildList.erase(FChildList.begin() + index);
    n->FParent = nullptr;
    return n;
}

// Areas are compared by magnitude because holes have negative area. Equal areas pass, and having
// all nodes on the border counts as inside, so two coinciding contours can contain each other.
bool TGeoContourNode::Contains(const TGeoContourNode* N, float t) const
{
    if (!N)
        return false;
    if (std::fabs(Area()) < std::fabs(N->Area()))
        return false;
    if (!BoundsInsideTol(JobBoundsOf(N->FGC), JobBoundsOf(FGC), t))
        return false;
    // With no nodes to test, the area and bounds checks above are the whole answer.
    if (IsEmptyContour(N->FGC))
        return true;
    if (!FGC)
        return false;
    // The hit test runs at a quarter of the bounds tolerance: 0.1 from Insert gives 0.025.
    return NodesInside(FGC, N->FGC, t * 0.25f, true);
}

// On success N is left empty because ownership moved into the tree; on false the caller still owns
// it.
bool TGeoContourNode::Insert(std::unique_ptr<TGeoContourNode>& N)
{
    if (!Contains(N.get(), 0.1f))
        return false;
    // Children come first, so N sinks as deep as the first accepting branch allows. Nodes already
    // in the tree are not moved below N, so a container has to be inserted before its contents.
    for (auto& c : FChildList)
        if (c->Insert(N))
            return true;
    AddChild(std::move(N));
    return true;
}

TGeoContourNodeList TGeoNodeGrouper::BuildNodeTree(TGeoCurve* G)
{
    TGeoContourNodeList result;
    if (!G)
        return result;
    TGeoContourNodeList work;
    for (int32_t i = 0; i < G->ContourCount(); ++i)
        work.push_back(std::make_unique<TGeoContourNode>(G->GetContour(i)));
    // Signed areas put large outlines first and large holes last. Areas 100, 20, -5, -30 are taken
    // from the back as -30, -5, 20, 100.
    if (work.size() > 1)
        std::stable_sort(work.begin(), work.end(), [](const auto& a, const auto& b) { return a->Area() > b->Area(); });
    // Stricter than Contains: there is no bounds tolerance, and a contour that is empty or has all
    // its nodes on the border is not inside, so coinciding contours stay separate.
    auto inside = [](TGeoContourNode* C, TGeoContourNode* N) {
        if (!C || C == N)
            return false;
        if (std::fabs(C->Area()) < std::fabs(N->Area()))
            return false;
        if (!BoundsInsideTol(JobBoundsOf(N->GC()), JobBoundsOf(C->GC()), 0))
            return false;
        if (IsEmptyContour(N->GC()) || !C->GC())
            return false;
        return NodesInside(C->GC(), N->GC(), 0.001f, false);
    };
    while (!work.empty()) {
        // Taken out before the search, along with the children it has already been given; a parent
        // stays in work until its own turn.
        std::unique_ptr<TGeoContourNode> n = std::move(work.back());
        work.pop_back();
        TGeoContourNode* parent = nullptr;
        // Searching from the back tries smaller outlines before larger ones: with the areas above,
        // -5 is tested against 20 before 100.
        for (size_t k = work.size(); k-- > 0;)
            if (inside(work[k].get(), n.get())) {
                parent = work[k].get();
                break;
            }
        if (parent)
            parent->AddChild(std::move(n));
        else
            result.push_back(std::move(n));
    }
    return result;
}

// With AllowHoles the result is a set of trees. Without it, holes are dropped and so are contours
// found inside a kept one, which leaves a flat list.
TGeoContourNodeList TGeoNodeGrouper::BuildNodeTreeFastOnlyClosed(TGeoCurve* G, bool AllowHoles)
{
    TGeoContourNodeList result;
    if (!G)
        return result;
    TGeoContourNodeList work;
    for (int32_t i = 0; i < G->ContourCount(); ++i) {
        auto n = std::make_unique<TGeoContourNode>(G->GetContour(i));
        if (!n->GC()->IsClosed() || (!AllowHoles && n->IsHole()))
            continue;
        work.push_back(std::move(n));
    }
    // Ordering by Min.Y, then by larger area, brings a container ahead of its contents, as Insert
    // needs, and allows the early stop in the scan below.
    if (work.size() > 1)
        std::stable_sort(work.begin(), work.end(), [](const auto& a, const auto& b) {
            const TBounds2D ba = JobBoundsOf(a->GC()), bb = JobBoundsOf(b->GC());
            if (ba.Min.Y != bb.Min.Y)
                return ba.Min.Y < bb.Min.Y;
            const float aa = std::fabs(a->Area()), ab = std::fabs(b->Area());
            if (aa != ab)
                return aa > ab;
            return ba.Min.X < bb.Min.X;
        });
    for (size_t i = 0; i < work.size(); ++i) {
        // The slot is empty where an earlier contour took in or discarded the node.
        if (!work[i])
            continue;
        TGeoContourNode* X = work[i].get();
        const float bottom = JobBoundsOf(X->GC()).Max.Y;
        for (size_t k = i + 1; k < work.size(); ++k) {
            if (!work[k])
                continue;
            // Min.Y does not fall from here on, so later contours cannot reach X either. With
            // bottom at 10, a contour starting at 10.1 is still tested and one at 10.3 ends the
            // scan.
            if (JobBoundsOf(work[k]->GC()).Min.Y > bottom + 0.2f)
                break;
            if (AllowHoles) {
                X->Insert(work[k]); // an accepted node moves into X's tree
            } else if (X->Contains(work[k].get(), 0.2f)) {
                work[k].reset();
            }
        }
        result.push_back(std::move(work[i]));
    }
    return result;
}

// --- Grouping of copies and touching contours -------------------------------------------------------

#include "foundation/base/FloatMath.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include "foundation/geometry/MatrixClass.h"
#include "weld/group/RegionUtils.h"
#include <map>

// Defined here because the header only forward-declares TGeoCurve, and destroying the unique_ptr
// members needs the full type.
TUniqueGeo::TUniqueGeo() = default;
TUniqueGeo::~TUniqueGeo() = default;

namespace {
// Both sides must be under 0.2, so a line of 50 by 0.1 is kept.
bool TooSmall(const TBounds2D& b) { return BoundsWidth(b) < 0.2f && BoundsHeight(b) < 0.2f; }

TBounds2D Shifted(const TBounds2D& b, const TPointF& s) { return BoundsOffset(b, s.X, s.Y); }

// The polygons of a shape path (cubics flattened).
std::vector<std::vector<TPointF>> PathPolygons(const TGPGraphicsPath* path)
{
    std::vector<std::vector<TPointF>> polys;
    if (!path)
        return polys;
    const auto& E = path->Entries();
    TPointF last{};
    for (size_t i = 0; i < E.size(); ++i) {
        switch (E[i].Kind) {
        case TPathPointKind::MoveTo:
            polys.emplace_back();
            polys.back().push_back(E[i].Point);
            last = E[i].Point;
            break;
        case TPathPointKind::LineTo:
            if (polys.empty())
                polys.emplace_back();
            polys.back().push_back(E[i].Point);
            last = E[i].Point;
            break;
        case TPathPointKind::CurveTo: {
            // A cubic takes three entries; one cut short at the end of the path is skipped.
            if (i + 2 >= E.size())
                break;
            const TPointF p0 = last, p1 = E[i].Point, p2 = E[i + 1].Point, p3 = E[i + 2].Point;
            const double len = std::sqrt(double(PtDistSqr(p0, p1))) + std::sqrt(double(PtDistSqr(p1, p2))) +
                               std::sqrt(double(PtDistSqr(p2, p3)));
            // About one segment per unit of control polygon length, held between 2 and 64: a
            // length of 10.7 gives 10 segments, 500 gives 64.
            const int n = std::clamp(int(len), 2, 64);
            if (polys.empty())
                polys.emplace_back();
            for (int k = 1; k <= n; ++k) {
                const double t = double(k) / n, u = 1 - t;
                polys.back().push_back(
                    {float(u * u * u * p0.X + 3 * u * u * t * p1.X + 3 * u * t * t * p2.X + t * t * t * p3.X),
                     float(u * u * u * p0.Y + 3 * u * u * t * p1.Y + 3 * u * t * t * p2.Y + t * t * t * p3.Y)});
            }
            last = p3;
            i += 2;
            break;
        }
        case TPathPointKind::Close: break;
        }
    }
    return polys;
}
} // namespace

// Positions are left out, so shifted copies get the same hash. Masking with ~2 makes values such
// as 1 and 3 hash alike. SameGeometry does not look at ct or w, so only the hash tells curves
// apart by them.
uint32_t TGeoGrouper::CurveHash(TGeoCurve* G)
{
    uint32_t h;
    InitHash(h);
    for (const TCurvePt& n : G->Nodes()) {
        HashAddInt(h, int32_t(n.ct & ~2));
        HashAddInt(h, int32_t(n.w));
    }
    return h;
}

// Totals are compared first, then nodes pair by pair. Pairing is by index, so the same shape with
// another starting node counts as different.
bool TGeoGrouper::SameGeometry(TGeoCurve* A, TGeoCurve* B)
{
    if (!A || !B || A->NodeCount() != B->NodeCount() || A->ContourCount() != B->ContourCount() ||
        A->Closed() != B->Closed())
        return false;
    if (A->Closed() && std::fabs(double(A->JobAreaTotal()) - B->JobAreaTotal()) > 0.5)
        return false;
    const TBounds2D a = A->JobBounds(), b = B->JobBounds();
    if (std::fabs(double(BoundsWidth(a)) - BoundsWidth(b)) > 0.1 ||
        std::fabs(double(BoundsHeight(a)) - BoundsHeight(b)) > 0.1)
        return false;
    // Carries B onto A by their Min corners: A at (10, 10) and B at (4, 7) give (6, 3).
    const TPointF D = PtSub(a.Min, b.Min);
    // The squared limit of 0.01 lets a node be 0.1 off.
    for (int32_t i = 0; i < A->NodeCount(); ++i)
        if (PtDistSqr(A->JobPt(i), PtAdd(B->JobPt(i), D)) > 0.010000000000000002f)
            return false;
    return true;
}

TGeoSrcListVec TGeoGrouper::ExtractGeoSrcList(const std::vector<TGeoCurve*>& GeoList)
{
    TGeoSrcListVec result;
    std::map<uint32_t, std::vector<TGeoSrcList*>> buckets;
    for (TGeoCurve* g : GeoList) {
        if (!g || TooSmall(g->JobBounds()))
            continue;
        const uint32_t h = CurveHash(g);
        auto& bucket = buckets[h];
        TGeoSrcList* match = nullptr;
        // Only curves with an equal hash are compared in full; the first one seen stays the
        // reference for later copies.
        for (TGeoSrcList* s : bucket)
            if (SameGeometry(s->RefGeo, g)) {
                match = s;
                break;
            }
        if (match) {
            auto p = std::make_unique<TGeoProxy>();
            p->SrcGeo = match;
            p->ShiftPos = PtSub(g->JobBounds().Min, match->RefGeo->JobBounds().Min);
            match->AddProxy(std::move(p));
        } else {
            auto s = std::make_unique<TGeoSrcList>();
            s->RefGeo = g;
            s->HashID = h;
            bucket.push_back(s.get());
            result.push_back(std::move(s));
        }
    }
    return result;
}

TGeoContourGrouper::TGeoContourGrouper() = default;
TGeoContourGrouper::~TGeoContourGrouper() { Clear(); }

void TGeoContourGrouper::Clear()
{
    // Lists that point into others go first: groups refer to proxies, proxies to source contours,
    // and those to the source list.
    FUniqueGeoList.clear();
    FContourGroupList.clear();
    FProxyContourList.clear();
    FSrcContourList.clear();
    FGeoSrcList.clear();
    FGroupMap32.reset();
    FGroupVM.reset();
    FGroupMax = 0;
    FGeoSrcBounds = EmptyBounds2D;
}

void TGeoContourGrouper::BuildContourGroups(TGeoSrcListVec aGeoSrcList)
{
    Clear();
    FGeoSrcList = std::move(aGeoSrcList);
    // Later steps use RefGeo without a check, so entries lacking one are removed here.
    FGeoSrcList.erase(
        std::remove_if(FGeoSrcList.begin(), FGeoSrcList.end(), [](const auto& s) { return !s || !s->RefGeo; }),
        FGeoSrcList.end());
    for (const auto& s : FGeoSrcList) {
        const TBounds2D b = s->RefGeo->JobBounds();
        FGeoSrcBounds = BoundsUnion(FGeoSrcBounds, b);
        // Copies count too, since the image is sized from these bounds and must hold their
        // placements.
        for (const auto& p : s->ProxyList)
            FGeoSrcBounds = BoundsUnion(FGeoSrcBounds, Shifted(b, p->ShiftPos));
    }
    for (const auto& s : FGeoSrcList)
        for (int32_t i = 0; i < s->RefGeo->ContourCount(); ++i) {
            TGeoContour* gc = s->RefGeo->GetContour(i);
            // Tiny contours get no proxy and join no group, though the map still draws their whole
            // curve.
            if (TooSmall(gc->JobBounds()))
                continue;
            auto sc = std::make_unique<TGeoSrcContour>();
            sc->RefContour = gc;
            sc->SrcGeo = s.get();
            sc->Serial = int32_t(FSrcContourList.size()) + 1;
            auto add = [&](const TPointF& shift) {
                auto cp = std::make_unique<TContourProxy>();
                cp->SrcContour = sc.get();
                cp->ShiftPos = shift;
                FProxyContourList.push_back(std::move(cp));
            };
            add({0, 0});
            // A copy lying exactly on the reference would double the entry added above.
            for (const auto& p : s->ProxyList)
                if (p->ShiftPos.X != 0 || p->ShiftPos.Y != 0)
                    add(p->ShiftPos);
            FSrcContourList.push_back(std::move(sc));
        }
    // On failure the source and proxy lists stay filled, but there are no groups or unique
    // geometries.
    if (!BuildGroupMap())
        return;
    // The order is fixed: groups need region numbers, the copy search needs group hashes and
    // bounds, and unique geometries need SrcGroup.
    AssignRegions();
    BuildGroups();
    FindCopies();
    BuildUniqueGeos();
}

bool TGeoContourGrouper::TryGroupMap(int32_t s)
{
    const double w = BoundsWidth(FGeoSrcBounds), h = BoundsHeight(FGeoSrcBounds);
    if (s < 1 || w < 1 || h < 1)
        return false;
    // The scale starts at 2 pixels per unit and drops for large areas to about 4 million pixels:
    // 4000 by 1000 units gives 1, while 300 by 200 keeps 2.
    double g = 2;
    if (w * h * 4 > double(s) * s)
        g = std::sqrt(4000000.0 / (w * h));
    if (w * g > 10000)
        g = 1000 / w;
    if (h * g > 10000)
        g = 1000 / h;
    // With a smaller s the formula can pass 2: at s 1500, 1000 by 600 units give about 2.58, cut
    // back to 2.
    g = std::min(g, 2.0);
    const float gf = float(g);
    // Places the Min corner at pixel (5, 5); the extra 10 in the image size leaves a margin on the
    // far side too. Min.X 100 at scale 2 gives an offset of -195, and 200 - 195 is 5.
    FGroupVM = TMatrixObj::Create(gf, gf, float(5 - FGeoSrcBounds.Min.X * g), float(5 - FGeoSrcBounds.Min.Y * g));
    try {
        FGroupMap32 = std::make_unique<TIntImage>(CeilS(float(w * g + 10)), CeilS(float(h * g + 10)), -1);
    } catch (const std::bad_alloc&) {
        FGroupMap32.reset();
        return false;
    }
    return true;
}

bool TGeoContourGrouper::BuildGroupMap()
{
    FGroupMap32.reset();
    FGroupMax = 0;
    if (FGeoSrcList.empty() || !(BoundsWidth(FGeoSrcBounds) > 0 && BoundsHeight(FGeoSrcBounds) > 0))
        return false;
    bool ok = false;
    for (int32_t s = 2000; s > 499 && !ok; s = int32_t(std::nearbyint(s * 0.75)))
        ok = TryGroupMap(s);
    if (!ok)
        return false;
    try {
        auto drawCurve = [&](TGeoCurve* G, const TPointF& shift) {
            const TViewMatrix vm = FGroupVM->GetViewMatrix();
            // The shift is in curve units, so it is scaled before joining the pixel offset: 30
            // units at scale 2 move the drawing by 60 pixels.
            IMatrix TM = TMatrixObj::Create(vm.em11, vm.em22, float(vm.edx + vm.em11 * shift.X),
                                            float(vm.edy + vm.em22 * shift.Y));
            auto path = G->BuildPath(0.1f, TM);
            RasterPolygons(*FGroupMap32, PathPolygons(path.get()), G->Closed(), 0);
        };
        // References and copies share one image, so shapes from different curves that touch can
        // fall into one region.
        for (const auto& s : FGeoSrcList) {
            drawCurve(s->RefGeo, {0, 0});
            for (const auto& p : s->ProxyList)
                drawCurve(s->RefGeo, p->ShiftPos);
        }
        FGroupMax = TRegionMaker::BuildRegionMap(FGroupMap32.get());
    } catch (...) {
        // A half-drawn map must not be used, so a failure at any step of the drawing clears it.
        FGroupMap32.reset();
        FGroupMax = 0;
        return false;
    }
    return true;
}

void TGeoContourGrouper::AssignRegions()
{
    for (auto& cp : FProxyContourList) {
        TGeoContour* gc = cp->SrcContour->RefContour;
        TGeoCurve* owner = gc->Owner();
        int32_t v = 0;
        // Nodes are tried until one lands on a positive region number. If none does, v ends at
        // zero or below and BuildGroups passes the proxy over.
        for (int32_t i = gc->StartIndex(); i <= gc->EndIndex(); ++i) {
            if ((owner->GetNode(i)->ct & 3) == 1)
                continue;
            const TPointF p = FGroupVM->toPt(PtAdd(owner->JobPt(i), cp->ShiftPos));
            const int32_t x = int32_t(std::floor(p.X)), y = int32_t(std::floor(p.Y));
            if (!FGroupMap32->Inside(x, y))
                continue;
            v = FGroupMap32->At(x, y);
            if (v > 0)
                break;
        }
        cp->GroupNo = v;
    }
}

void TGeoContourGrouper::BuildGroups()
{
    FContourGroupList.clear();
    if (FProxyContourList.empty() || FGroupMax < 1 || FGroupMax > 1000000)
        return;
    // Index 0 stays null so that a group's number is its index; loops over this list start at 1.
    FContourGroupList.resize(size_t(FGroupMax) + 1);
    for (int32_t k = 1; k <= FGroupMax; ++k) {
        FContourGroupList[size_t(k)] = std::make_unique<TContourProxyGroup>();
        FContourGroupList[size_t(k)]->GroupNo = k;
    }
    // Proxies come in source contour order, so groups made of the same contours list them in the
    // same order, as the item-by-item check in FindCopies expects.
    for (auto& cp : FProxyContourList) {
        if (cp->GroupNo < 1 || cp->GroupNo > FGroupMax)
            continue;
        TContourProxyGroup* g = FContourGroupList[size_t(cp->GroupNo)].get();
        g->Items.push_back(cp.get());
        g->Bounds = BoundsUnion(g->Bounds, Shifted(cp->SrcContour->RefContour->JobBounds(), cp->ShiftPos));
        HashAddInt(g->HashID, cp->SrcContour->Serial);
    }
}

void TGeoContourGrouper::FindCopies()
{
    std::map<uint32_t, std::vector<TContourProxyGroup*>> buckets;
    // Position measured from the group's Min corner, which makes groups comparable wherever they
    // lie.
    auto rel = [](TContourProxy* cp, TContourProxyGroup* g) {
        return PtSub(PtAdd(cp->SrcContour->RefContour->JobBounds().Min, cp->ShiftPos), g->Bounds.Min);
    };
    for (size_t k = 1; k < FContourGroupList.size(); ++k) {
        TContourProxyGroup* g = FContourGroupList[k].get();
        g->SrcGroup = 0;
        auto& bucket = buckets[g->HashID];
        TContourProxyGroup* match = nullptr;
        for (TContourProxyGroup* e : bucket) {
            // Equal item counts also keep e->Items[m] in range below.
            if (e->HashID != g->HashID || e->Items.size() != g->Items.size())
                continue;
            bool same = true;
            for (size_t m = 0; m < g->Items.size() && same; ++m)
                same = g->Items[m]->SrcContour == e->Items[m]->SrcContour &&
                       PtDistSqr(rel(g->Items[m], g), rel(e->Items[m], e)) <= 0.010000000000000002f;
            if (same) {
                match = e;
                break;
            }
        }
        // Only unmatched groups enter the bucket, so SrcGroup names an original and chains of
        // copies cannot form.
        if (match)
            g->SrcGroup = match->GroupNo;
        else
            bucket.push_back(g);
    }
}

void TGeoContourGrouper::BuildUniqueGeos()
{
    // Originals are collected in a first pass, so that byGroup can resolve the copies in the
    // second.
    FUniqueGeoList.clear();
    std::map<int32_t, TUniqueGeo*> byGroup;
    for (size_t k = 1; k < FContourGroupList.size(); ++k) {
        TContourProxyGroup* g = FContourGroupList[k].get();
        if (g->SrcGroup != 0 || g->Items.empty())
            continue;
        auto u = std::make_unique<TUniqueGeo>();
        u->GroupNo = g->GroupNo;
        u->Bounds = g->Bounds;
        // Copies the pointers alone; the proxies stay owned by the grouper and go away with Clear.
        u->ContourList = g->Items;
        byGroup[g->GroupNo] = u.get();
        FUniqueGeoList.push_back(std::move(u));
    }
    for (size_t k = 1; k < FContourGroupList.size(); ++k) {
        TContourProxyGroup* g = FContourGroupList[k].get();
        if (g->SrcGroup == 0)
            continue;
        auto it = byGroup.find(g->SrcGroup);
        // Empty groups match one another, but the first of them has no unique geometry, so the
        // rest end here.
        if (it == byGroup.end())
            continue;
        auto c = std::make_unique<TCopyProxy>();
        // Offset from the original to the copy: Min corners at (20, 5) and (50, 5) give (30, 0).
        c->ShiftPos = PtSub(g->Bounds.Min, it->second->Bounds.Min);
        it->second->CopyList.push_back(std::move(c));
    }
}
