// Contour containment trees through the geometry contour's hit test.
#include "weld/GeoGroupUtils.h"
#include "curves/GeoCurveClass.h"
#include <algorithm>
#include <cmath>

namespace {
// A node without a contour gets the empty bounds, so callers need no null check of their own.
TBounds2D JobBoundsOf(TGeoContour* GC) { return GC ? GC->JobBounds() : EmptyBounds2D; }

bool IsEmptyContour(TGeoContour* GC) { return !GC || GC->EndIndex() < GC->StartIndex(); }

// Hit tests the on-curve nodes of N against container C: a miss or a bounds-only hit gives false,
// an inside hit true, border hits go on; AllBorder is the answer when every node is on the border.
bool NodesInside(TGeoContour* C, TGeoContour* N, float tol, bool AllBorder)
{
    for (int32_t i = N->StartIndex(); i <= N->EndIndex(); ++i) {
        const TCurvePt* node = N->Owner()->GetNode(i);
        // Control points are skipped because they may lie outside the outline they shape, which
        // would give a false miss.
        if (node->ct & ctControl)
            continue;
        switch (C->HitTest(N->Owner()->JobPt(i), tol, 5)) {
        case chtInside:
            return true;
        case chtBorder:
            break;
        default:
            return false;
        }
    }
    return AllBorder;
}
} // namespace

// An area of exactly 0 counts as a hole, while a node with no contour does not.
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
    FChildList.erase(FChildList.begin() + index);
    n->FParent = nullptr;
    return n;
}

// Runs the cheap tests first: area magnitude, then bounds, then the node-by-node hit test. Equal
// areas pass and an all-border result is accepted, so two coincident contours can each contain the
// other.
bool TGeoContourNode::Contains(const TGeoContourNode* N, float t) const
{
    if (!N)
        return false;
    if (std::fabs(Area()) < std::fabs(N->Area()))
        return false;
    if (!BoundsInsideTol(JobBoundsOf(N->FGC), JobBoundsOf(FGC), t))
        return false;
    if (IsEmptyContour(N->FGC))
        return true;
    if (!FGC)
        return false;
    return NodesInside(FGC, N->FGC, t * 0.25f, true);
}

// On success N has been moved into the tree and is null; on false it is untouched and still
// belongs to the caller. Children already present are not moved below N, so a container has to be
// inserted before what it contains.
bool TGeoContourNode::Insert(std::unique_ptr<TGeoContourNode>& N)
{
    if (!Contains(N.get(), 0.1f))
        return false;
    for (auto& c : FChildList)
        if (c->Insert(N))
            return true;
    AddChild(std::move(N));
    return true;
}

// Takes nodes from the smallest signed area up and hangs each on the first remaining node that
// holds it, searching small areas first. With areas 100, 20 and -50, the -50 node goes first: 20
// fails the magnitude test, then 100 is tried.
TGeoContourNodeList TGeoNodeGrouper::BuildNodeTree(TGeoCurve* G)
{
    TGeoContourNodeList result;
    if (!G)
        return result;
    TGeoContourNodeList work;
    for (int32_t i = 0; i < G->ContourCount(); ++i)
        work.push_back(std::make_unique<TGeoContourNode>(G->GetContour(i)));
    if (work.size() > 1)
        std::stable_sort(work.begin(), work.end(), [](const auto& a, const auto& b) { return a->Area() > b->Area(); });
    // Stricter than Contains: the bounds get no tolerance, empty contours are refused, and a
    // contour whose nodes all lie on the border is not inside.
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
        std::unique_ptr<TGeoContourNode> n = std::move(work.back());
        work.pop_back();
        TGeoContourNode* parent = nullptr;
        for (size_t k = work.size(); k-- > 0;)
            if (inside(work[k].get(), n.get())) {
                parent = work[k].get();
                break;
            }
        // AddChild moves only the owning pointer, so nodes already hung below n keep a valid
        // FParent. Inserting at the front leaves result in descending area.
        if (parent)
            parent->AddChild(std::move(n));
        else
            result.insert(result.begin(), std::move(n));
    }
    return result;
}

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
    if (work.size() > 1)
        std::stable_sort(work.begin(), work.end(), [](const auto& a, const auto& b) {
            // A container's Min.Y is not above that of its contents, so this sort puts it first;
            // on equal values the larger area leads.
            const TBounds2D ba = JobBoundsOf(a->GC()), bb = JobBoundsOf(b->GC());
            if (ba.Min.Y != bb.Min.Y)
                return ba.Min.Y < bb.Min.Y;
            const float aa = std::fabs(a->Area()), ab = std::fabs(b->Area());
            if (aa != ab)
                return aa > ab;
            return ba.Min.X < bb.Min.X;
        });
    for (size_t i = 0; i < work.size(); ++i) {
        if (!work[i])
            continue;
        TGeoContourNode* X = work[i].get();
        const float bottom = JobBoundsOf(X->GC()).Max.Y;
        for (size_t k = i + 1; k < work.size(); ++k) {
            if (!work[k])
                continue;
            // Min.Y never falls along the list, so one contour past the limit ends the search:
            // with bottom 10, a Min.Y of 10.3 stops it and 10.1 is still tested.
            if (JobBoundsOf(work[k]->GC()).Min.Y > bottom + 0.2f)
                break;
            if (AllowHoles) {
                X->Insert(work[k]); // an accepted node moves into X's tree
            } else if (X->Contains(work[k].get(), 0.2f)) {
                // Without holes a contained contour is deleted instead of becoming a child.
                work[k].reset();
            }
        }
        result.push_back(std::move(work[i]));
    }
    return result;
}
