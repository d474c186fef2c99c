#include "cutting/RawGeoCutPathSorter.h"
#include "foundation/PtMath.h"
#include <QElapsedTimer>
#include <algorithm>
#include <cmath>

namespace {

// Highest top edge reached by the bounds-based methods (process-wide, not reentrant).
float& HighestTop()
{
    static float value = 0;
    return value;
}

TPointF Centre(const TBounds2D& b)
{
    return TPointF(float((double(b.Min.X) + b.Max.X) / 2), float((double(b.Min.Y) + b.Max.Y) / 2));
}

TBounds2D PointBounds(const TPointF& p) { return TBounds2D{p, p}; }

using ptmath::f32::Dist;

// Merge sort that tolerates an inconsistent ordering (the containment rule is not transitive).
template <class T, class Less>
void MergeSort(std::vector<T>& v, Less less)
{
    if (v.size() < 2)
        return;
    std::vector<T> right(std::make_move_iterator(v.begin() + v.size() / 2), std::make_move_iterator(v.end()));
    v.resize(v.size() / 2);
    MergeSort(v, less);
    MergeSort(right, less);
    std::vector<T> out;
    out.reserve(v.size() + right.size());
    size_t i = 0, j = 0;
    while (i < v.size() && j < right.size()) {
        if (less(right[j], v[i]))
            out.push_back(std::move(right[j++]));
        else
            out.push_back(std::move(v[i++]));
    }
    while (i < v.size())
        out.push_back(std::move(v[i++]));
    while (j < right.size())
        out.push_back(std::move(right[j++]));
    v = std::move(out);
}

double WastedArea(const TBounds2D& A, const TBounds2D& C)
{
    const TBounds2D U = BoundsUnion(A, C);
    auto area = [](const TBounds2D& b) { return (double(b.Max.X) - b.Min.X) * (double(b.Max.Y) - b.Min.Y); };
    double w = area(U) - area(A) - area(C);
    if (w > 0)
        w = std::sqrt(w);
    return w;
}

double FDist(const TPointF& P, const TPointF& Q)
{
    const double dx = double(Q.X) - P.X;
    double dy = double(Q.Y) - P.Y;
    if (dy > 0)
        dy *= 2;
    return dx * dx + dy * dy;
}

double BoundsDistance(const TBounds2D& A, const TBounds2D& C)
{
    const TPointF ta(float((double(A.Min.X) + A.Max.X) / 2), A.Max.Y);
    const TPointF tc(float((double(C.Min.X) + C.Max.X) / 2), C.Max.Y);
    return WastedArea(A, C) + FDist(Centre(A), Centre(C)) + FDist(ta, tc) + 2.0 * (double(HighestTop()) - C.Max.Y);
}

} // namespace

// ---------------------------------------------------------------------------------------------

TSiteNode::TSiteNode(const TBounds2D& aSB, const TBounds2D& aEB, int32_t aID)
    : FID(aID), FEndPt(Centre(aEB)), FStartPt(Centre(aSB)), FEndBounds(aEB), FStartBounds(aSB)
{
}

std::unique_ptr<TSiteNode> TSiteNode::Create(const TBounds2D& aSB, const TBounds2D& aEB, int32_t aID)
{
    return std::make_unique<TSiteNode>(aSB, aEB, aID);
}

std::unique_ptr<TSiteNode> TSiteNode::CreateLine(const TPointF& aSp, const TPointF& aEp, int32_t aID)
{
    auto n = std::make_unique<TSiteNode>(PointBounds(aSp), PointBounds(aEp), aID);
    n->FStartPt = aSp;
    n->FEndPt = aEp;
    return n;
}

std::unique_ptr<TSiteNode> TSiteNode::Clone() const
{
    auto n = std::make_unique<TSiteNode>(*this);
    n->FNext = n->FPrev = nullptr;
    return n;
}

void TSiteNode::Reverse()
{
    std::swap(FStartPt, FEndPt);
    std::swap(FStartBounds, FEndBounds);
    FFlipped = !FFlipped;
}

void TSiteNode::CalcDist(const TPointF& aPt, double& aDist2, bool& aFlip) const
{
    const double ds = PtDistSqr(aPt, FStartPt), de = PtDistSqr(aPt, FEndPt);
    aFlip = de < ds;
    aDist2 = aFlip ? de : ds;
}

void TSiteNode::CalcDistX(const TPointF& aPt, double& aDist2, bool& aFlip) const
{
    auto m = [&](const TPointF& q) {
        const double dx = double(q.X) - aPt.X, dy = double(q.Y) - aPt.Y;
        return dx * dx * dx + dy * dy;
    };
    const double ds = m(FStartPt), de = m(FEndPt);
    aFlip = de < ds;
    aDist2 = aFlip ? de : ds;
}

void TSiteNode::CalcDistY(const TPointF& aPt, double& aDist2, bool& aFlip) const
{
    auto m = [&](const TPointF& q) {
        const double dx = double(q.X) - aPt.X, dy = double(q.Y) - aPt.Y;
        return std::fabs(dx) + 10 * dy * dy;
    };
    const double ds = m(FStartPt), de = m(FEndPt);
    aFlip = de < ds;
    aDist2 = aFlip ? de : ds;
}

void TSiteNode::CalcBDist(const TBounds2D& B, double& aDist2, bool& aFlip) const
{
    const double ds = BoundsDistance(B, FStartBounds), de = BoundsDistance(B, FEndBounds);
    aFlip = de < ds;
    aDist2 = aFlip ? de : ds;
}

// ---------------------------------------------------------------------------------------------

TSiteNode* TSiteList::AddSite(const TPointF& aSP, const TPointF& aEP, int32_t aID)
{
    FNodes.push_back(TSiteNode::CreateLine(aSP, aEP, aID));
    return FNodes.back().get();
}

TSiteNode* TSiteList::AddSiteB(const TBounds2D& aSB, const TBounds2D& aEB, int32_t aID)
{
    FNodes.push_back(TSiteNode::Create(aSB, aEB, aID));
    return FNodes.back().get();
}

TSiteNode* TSiteList::GetNode(int32_t index) const
{
    return index >= 0 && index < Nodecount() ? FNodes[size_t(index)].get() : nullptr;
}

int32_t TSiteList::GetNodeID(int32_t index) const
{
    const TSiteNode* n = GetNode(index);
    return n ? n->ID() : -1;
}

void TSiteList::ReverseStretch(int32_t from, int32_t to)
{
    std::reverse(FNodes.begin() + from, FNodes.begin() + to + 1);
    for (int32_t k = from; k <= to; ++k)
        FNodes[size_t(k)]->Reverse();
}

void TSiteList::ReverseAll()
{
    if (!FNodes.empty())
        ReverseStretch(0, Nodecount() - 1);
}

double TSiteList::PathLength() const
{
    double s = 0;
    for (size_t i = 1; i < FNodes.size(); ++i)
        s += Dist(FNodes[i - 1]->EndPt(), FNodes[i]->StartPt());
    return s;
}

void TSiteList::PushOuterContainersDown()
{
    const int32_t count = Nodecount();
    // The node that moves up into X's place may itself contain later nodes (a nest three deep), so
    // the same index is examined again; equal bounds contain each other, hence the cap.
    int32_t retries = 0;
    for (int32_t idx = 1; idx <= count - 2; ++idx) {
        const TBounds2D xb = FNodes[size_t(idx)]->StartBounds();
        int32_t found = -1;
        for (int32_t j = idx + 1; j <= count - 2; ++j)
            if (BoundsInsideTol(FNodes[size_t(j)]->StartBounds(), xb, 0))
                found = j;
        if (found < 0) {
            retries = 0;
            continue;
        }
        auto x = std::move(FNodes[size_t(idx)]);
        FNodes.erase(FNodes.begin() + idx);
        FNodes.insert(FNodes.begin() + found, std::move(x));
        if (++retries < count - idx)
            --idx;
        else
            retries = 0;
    }
}

void TSiteList::CalcPath_MinDist()
{
    const int32_t count = Nodecount();
    for (int32_t i = 0; i <= count - 3; ++i) {
        const TPointF from = FNodes[size_t(i)]->EndPt();
        int32_t best = -1;
        bool bestFlip = false;
        double bestD = 0;
        for (int32_t j = i + 1; j < count; ++j) {
            double d;
            bool flip;
            FNodes[size_t(j)]->CalcDist(from, d, flip);
            if (best < 0 || d < bestD) {
                best = j;
                bestD = d;
                bestFlip = flip;
            }
        }
        std::swap(FNodes[size_t(i + 1)], FNodes[size_t(best)]);
        if (bestFlip)
            FNodes[size_t(i + 1)]->Reverse();
    }
}

void TSiteList::CalcPath_MinB_YPages(float PageHeight)
{
    double page = PageHeight == 0 ? 2147483648.0 : double(PageHeight);
    if (page < 10)
        page = 10;
    double limit = page;
    int32_t pageNo = 0;
    HighestTop() = 0;
    const int32_t count = Nodecount();
    for (int32_t i = 0; i <= count - 3; ++i) {
        const TBounds2D from = FNodes[size_t(i)]->EndBounds();
        for (;;) {
            int32_t best = -1;
            bool bestFlip = false;
            double bestD = 0;
            for (int32_t j = i + 1; j <= count - 2; ++j) {
                const TSiteNode& n = *FNodes[size_t(j)];
                if (n.StartBounds().Max.Y > limit || n.EndBounds().Max.Y > limit)
                    continue;
                double d;
                bool flip;
                n.CalcBDist(from, d, flip);
                if (best < 0 || d < bestD) {
                    best = j;
                    bestD = d;
                    bestFlip = flip;
                }
            }
            if (best >= 0) {
                std::swap(FNodes[size_t(i + 1)], FNodes[size_t(best)]);
                TSiteNode& n = *FNodes[size_t(i + 1)];
                if (bestFlip)
                    n.Reverse();
                n.SetGroupNo(pageNo);
                HighestTop() = std::max({HighestTop(), n.StartBounds().Max.Y, n.EndBounds().Max.Y});
                break;
            }
            if (limit > 1000.0 * page)
                break;
            limit += page;
            ++pageNo;
        }
    }
    HighestTop() = 0;
}

void TSiteList::CalcPath_EngravingDiag()
{
    const int32_t count = Nodecount();
    if (count < 2)
        return;
    int32_t classes[4] = {0, 0, 0, 0};
    for (const auto& n : FNodes) {
        const double dx = double(n->EndPt().X) - n->StartPt().X, dy = double(n->EndPt().Y) - n->StartPt().Y;
        int32_t k = int32_t(std::nearbyint(std::atan2(dy, dx) * 8 / (2 * M_PI)));
        if (k < 0)
            k += 8;
        ++classes[k % 4];
    }
    int32_t c = 0;
    for (int32_t k = 1; k < 4; ++k)
        if (classes[k] > classes[c])
            c = k;
    const TPointF origin = c == 1 ? TPointF(5000, -5000) : TPointF(0, 0);
    FNodes[0]->SetStartPt(origin);
    FNodes[0]->SetEndPt(origin);
    auto tr = [c](const TPointF& p) {
        double x = p.X, y = p.Y, tx = x, ty = y;
        switch (c) {
        case 1: tx = x + y; ty = y - x; break;
        case 2: tx = y; ty = x; break;
        case 3: tx = x - y; ty = x + y; break;
        default: break;
        }
        return std::pair<double, double>(std::nearbyint(tx * 100) / 100, std::nearbyint(ty * 100) / 100);
    };
    auto dist = [&](const TPointF& P, const TPointF& Q) {
        const auto p = tr(P), q = tr(Q);
        const double dx = q.first - p.first, dy = (q.second - p.second) * 10 + 10000;
        return dx * dx + dy * dy;
    };
    for (int32_t i = 0; i <= count - 3; ++i) {
        const TPointF from = FNodes[size_t(i)]->EndPt();
        int32_t best = -1;
        bool bestFlip = false;
        double bestD = 0;
        for (int32_t j = i + 1; j < count; ++j) {
            const double ds = dist(from, FNodes[size_t(j)]->StartPt()), de = dist(from, FNodes[size_t(j)]->EndPt());
            const bool flip = de < ds;
            const double d = flip ? de : ds;
            if (best < 0 || d < bestD) {
                best = j;
                bestD = d;
                bestFlip = flip;
            }
        }
        std::swap(FNodes[size_t(i + 1)], FNodes[size_t(best)]);
        if (bestFlip)
            FNodes[size_t(i + 1)]->Reverse();
    }
}

template <class Measure>
void TSiteList::GreedyChain(int32_t lastPos, int32_t lastCandidate, Measure measure)
{
    for (int32_t i = 0; i <= lastPos; ++i) {
        const TSiteNode& cur = *FNodes[size_t(i)];
        int32_t best = -1;
        bool bestFlip = false;
        double bestD = 0;
        for (int32_t j = i + 1; j <= lastCandidate; ++j) {
            double d;
            bool flip;
            measure(cur, *FNodes[size_t(j)], d, flip);
            if (best < 0 || d < bestD) {
                best = j;
                bestD = d;
                bestFlip = flip;
            }
        }
        if (best < 0)
            return;
        std::swap(FNodes[size_t(i + 1)], FNodes[size_t(best)]);
        if (bestFlip)
            FNodes[size_t(i + 1)]->Reverse();
    }
}

void TSiteList::CalcPath_TopDown()
{
    GreedyChain(Nodecount() - 3, Nodecount() - 1, [](const TSiteNode& cur, const TSiteNode& c, double& d, bool& f) {
        c.CalcDistY(cur.EndPt(), d, f);
    });
}

void TSiteList::CalcPath_LeftRight()
{
    GreedyChain(Nodecount() - 3, Nodecount() - 1, [](const TSiteNode& cur, const TSiteNode& c, double& d, bool& f) {
        c.CalcDistX(cur.EndPt(), d, f);
    });
}

void TSiteList::CalcPath_EngravingLR()
{
    auto m = [](const TPointF& p, const TPointF& q) {
        const double dx = double(q.X) - p.X, dy = double(q.Y) - p.Y;
        return dy <= 0.1 ? dx * dx : dx * dx + dy * dy + 1000000;
    };
    GreedyChain(Nodecount() - 3, Nodecount() - 1, [&](const TSiteNode& cur, const TSiteNode& c, double& d, bool& f) {
        const double ds = m(cur.EndPt(), c.StartPt()), de = m(cur.EndPt(), c.EndPt());
        f = de < ds;
        d = f ? de : ds;
    });
}

void TSiteList::CalcPath_MinB()
{
    HighestTop() = 0;
    const int32_t count = Nodecount();
    for (int32_t i = 0; i <= count - 4; ++i) {
        const TBounds2D from = FNodes[size_t(i)]->EndBounds();
        int32_t best = -1;
        bool bestFlip = false;
        double bestD = 0;
        for (int32_t j = i + 1; j <= count - 2; ++j) {
            double d;
            bool flip;
            FNodes[size_t(j)]->CalcBDist(from, d, flip);
            if (best < 0 || d < bestD) {
                best = j;
                bestD = d;
                bestFlip = flip;
            }
        }
        if (best < 0)
            break;
        std::swap(FNodes[size_t(i + 1)], FNodes[size_t(best)]);
        TSiteNode& n = *FNodes[size_t(i + 1)];
        if (bestFlip)
            n.Reverse();
        HighestTop() = std::max({HighestTop(), n.StartBounds().Max.Y, n.EndBounds().Max.Y});
    }
    HighestTop() = 0;
}

void TSiteList::CalcPath_MinB_YPages_V2(float PageHeight)
{
    double page = PageHeight == 0 ? 2147483648.0 : double(PageHeight);
    if (page < 10)
        page = 10;
    double limit = page;
    int32_t pageNo = 0;
    HighestTop() = 0;
    auto area = [](const TBounds2D& b) { return (double(b.Max.X) - b.Min.X) * (double(b.Max.Y) - b.Min.Y); };
    const int32_t count = Nodecount();
    for (int32_t i = 0; i <= count - 3; ++i) {
        const TBounds2D from = FNodes[size_t(i)]->EndBounds();
        for (;;) {
            int32_t best = -1, second = -1;
            bool bestFlip = false, secondFlip = false;
            double bestD = 0, secondD = 0;
            for (int32_t j = i + 1; j <= count - 2; ++j) {
                const TSiteNode& n = *FNodes[size_t(j)];
                if (n.StartBounds().Max.Y > limit || n.EndBounds().Max.Y > limit)
                    continue;
                double d;
                bool flip;
                n.CalcBDist(from, d, flip);
                if (best < 0 || d < bestD) {
                    second = best;
                    secondD = bestD;
                    secondFlip = bestFlip;
                    best = j;
                    bestD = d;
                    bestFlip = flip;
                } else if (second < 0 || d < secondD) {
                    second = j;
                    secondD = d;
                    secondFlip = flip;
                }
            }
            if (best >= 0) {
                TSiteNode* chosen = FNodes[size_t(best)].get();
                TSiteNode* other = second >= 0 ? FNodes[size_t(second)].get() : nullptr;
                const bool putSecondFirst = other && i >= 3 && i + 2 <= count - 2 &&
                                            area(chosen->EndBounds()) > 4 * area(other->StartBounds()) &&
                                            secondD > 2 * bestD;
                std::swap(FNodes[size_t(i + 1)], FNodes[size_t(putSecondFirst ? second : best)]);
                TSiteNode& n = *FNodes[size_t(i + 1)];
                if (putSecondFirst ? secondFlip : bestFlip)
                    n.Reverse();
                n.SetGroupNo(pageNo);
                HighestTop() = std::max({HighestTop(), n.StartBounds().Max.Y, n.EndBounds().Max.Y});
                if (putSecondFirst) {
                    // The chosen site follows right after it.
                    int32_t at = -1;
                    for (int32_t j = i + 2; j < count; ++j)
                        if (FNodes[size_t(j)].get() == chosen)
                            at = j;
                    std::swap(FNodes[size_t(i + 2)], FNodes[size_t(at)]);
                    if (bestFlip)
                        chosen->Reverse();
                    chosen->SetGroupNo(pageNo);
                    HighestTop() = std::max({HighestTop(), chosen->StartBounds().Max.Y, chosen->EndBounds().Max.Y});
                    ++i;
                }
                break;
            }
            if (limit > 1000.0 * page)
                break;
            limit += page;
            ++pageNo;
        }
    }
    HighestTop() = 0;
}

void TSiteList::CalcPath_MinB_YPages_V3(float PageHeight)
{
    if (Nodecount() < 3)
        return;
    double page = PageHeight == 0 ? 2147483648.0 : double(PageHeight);
    if (page < 10)
        page = 10;
    double limit = page;
    HighestTop() = 0;
    std::vector<TSiteNode*> chain{FNodes.front().get()};
    std::vector<TSiteNode*> rest;
    for (size_t k = 1; k < FNodes.size(); ++k)
        rest.push_back(FNodes[k].get());
    size_t lastPos = 0;
    while (!rest.empty()) {
        const TBounds2D from = chain[lastPos]->EndBounds();
        int32_t best = -1;
        bool bestFlip = false;
        double bestD = 0;
        for (size_t j = 0; j < rest.size(); ++j) {
            const TSiteNode& n = *rest[j];
            if (n.StartBounds().Max.Y > limit || n.EndBounds().Max.Y > limit)
                continue;
            double d;
            bool flip;
            n.CalcBDist(from, d, flip);
            if (best < 0 || d < bestD) {
                best = int32_t(j);
                bestD = d;
                bestFlip = flip;
            }
        }
        if (best < 0) {
            if (limit > 1000.0 * page)
                break;
            limit += page;
            continue;
        }
        TSiteNode* S = rest[size_t(best)];
        rest.erase(rest.begin() + best);
        if (bestFlip)
            S->Reverse();
        HighestTop() = std::max({HighestTop(), S->StartBounds().Max.Y, S->EndBounds().Max.Y});
        // Cheapest link of the chain to insert S into.
        double bestCost = 0;
        size_t bestLink = 0;
        bool bestRev = false;
        for (size_t k = 0; k + 1 < chain.size(); ++k) {
            const TSiteNode* N = chain[k];
            const TSiteNode* N2 = chain[k + 1];
            const double fwd = Dist(N->EndPt(), S->StartPt()) + Dist(S->EndPt(), N2->StartPt());
            const double rev = Dist(N->EndPt(), S->EndPt()) + Dist(S->StartPt(), N2->StartPt());
            const double cost = std::min(fwd, rev) - Dist(N->EndPt(), N2->StartPt());
            if (k == 0 || cost < bestCost) {
                bestCost = cost;
                bestLink = k;
                bestRev = rev < fwd;
            }
        }
        if (chain.size() > 1 && bestCost < Dist(chain[lastPos]->EndPt(), S->StartPt())) {
            if (bestRev)
                S->Reverse();
            chain.insert(chain.begin() + bestLink + 1, S);
            lastPos = bestLink + 1;
        } else {
            chain.insert(chain.begin() + lastPos + 1, S);
            lastPos = lastPos + 1;
        }
    }
    HighestTop() = 0;
    TSiteNodeVec order;
    for (TSiteNode* n : chain)
        for (auto& u : FNodes)
            if (u.get() == n) {
                order.push_back(std::move(u));
                break;
            }
    FNodes = std::move(order); // sites never picked are dropped
}

void TSiteList::SolveBand(TSiteNodeVec& band, TSiteList& result, int32_t bandNo)
{
    MergeSort(band, [](const std::unique_ptr<TSiteNode>& a, const std::unique_ptr<TSiteNode>& b) {
        return Centre(a->StartBounds()).X < Centre(b->StartBounds()).X;
    });
    TBounds2D BB = InvalidBounds;
    for (const auto& n : band)
        BB = BoundsUnion(BoundsUnion(BB, n->StartBounds()), n->EndBounds());
    const float cy = float((double(BB.Min.Y) + BB.Max.Y) / 2);
    TSiteList path;
    path.AddSite(TPointF(BB.Min.X, cy), TPointF(BB.Min.X, cy), -1);
    for (const auto& n : band) {
        TSiteNode* s = path.AddSiteB(n->StartBounds(), n->EndBounds(), n->ID());
        s->SetGroupNo(n->GroupNo());
    }
    path.AddSite(TPointF(BB.Max.X, cy), TPointF(BB.Max.X, cy), -1);
    band.clear();
    path.ImprovePath(10000, 1000);
    for (int32_t rep = 0; rep < 11; ++rep) {
        const bool a = path.ImprovePath_V2();
        const bool b = path.ImprovePath_Links();
        if (!a && !b)
            break;
    }
    const TPointF lastEnd = result.FNodes.back()->EndPt();
    if (Dist(lastEnd, path.FNodes.front()->StartPt()) > Dist(lastEnd, path.FNodes.back()->EndPt()))
        path.ReverseAll();
    path.PushOuterContainersDown();
    for (const auto& n : path.FNodes)
        if (n->ID() >= 0) {
            // A new node: contours keep their direction under this method.
            TSiteNode* s = result.AddSiteB(n->StartBounds(), n->EndBounds(), n->ID());
            s->SetGroupNo(bandNo);
        }
}

void TSiteList::CalcPath_TopDownSweep(float aMinCntrDist, float aOverlapTol)
{
    if (Nodecount() < 4)
        return;
    TSiteNodeVec nodes;
    for (auto& n : FNodes)
        if (n->ID() >= 0)
            nodes.push_back(std::move(n));
    if (nodes.size() < 2) {
        // Too few to order: put everything back as it was.
        TSiteNodeVec back;
        size_t k = 0;
        for (auto& n : FNodes)
            back.push_back(n ? std::move(n) : std::move(nodes[k++]));
        FNodes = std::move(back);
        return;
    }
    MergeSort(nodes, [](const std::unique_ptr<TSiteNode>& a, const std::unique_ptr<TSiteNode>& b) {
        if (BoundsInsideTol(a->StartBounds(), b->StartBounds(), 0))
            return true;
        if (BoundsInsideTol(b->StartBounds(), a->StartBounds(), 0))
            return false;
        return Centre(a->StartBounds()).Y < Centre(b->StartBounds()).Y;
    });

    TSiteList result;
    result.AddSite(TPointF(0, 0), TPointF(0, 0), -1);
    const double gap = std::max(double(aMinCntrDist), 1.0);
    int32_t bandNo = 0;

    TSiteNodeVec earlier, current;
    TBounds2D earlierBounds = InvalidBounds, currentBounds = InvalidBounds;
    auto rangeInside = [&](const TBounds2D& a, const TBounds2D& b) {
        return b.Min.Y - aOverlapTol <= a.Min.Y && a.Max.Y <= b.Max.Y + aOverlapTol;
    };
    auto closeBand = [&]() {
        if (current.empty())
            return;
        if (!earlier.empty() &&
            (rangeInside(currentBounds, earlierBounds) || rangeInside(earlierBounds, currentBounds))) {
            for (auto& n : current)
                earlier.push_back(std::move(n));
        } else {
            if (!earlier.empty())
                SolveBand(earlier, result, bandNo++);
            earlier = std::move(current);
        }
        earlierBounds = currentBounds;
        current.clear();
        currentBounds = InvalidBounds;
    };
    float prevY = 0;
    bool first = true;
    for (auto& n : nodes) {
        if (!first && double(n->StartPt().Y) - prevY > gap)
            closeBand();
        first = false;
        prevY = n->StartPt().Y;
        currentBounds = BoundsUnion(BoundsUnion(currentBounds, n->StartBounds()), n->EndBounds());
        current.push_back(std::move(n));
    }
    closeBand();
    if (!earlier.empty())
        SolveBand(earlier, result, bandNo++);
    FNodes = std::move(result.FNodes);
}

bool TSiteList::ImprovePathBy(int32_t aJump, int32_t aDir)
{
    bool improved = false;
    const int32_t a = Nodecount() - 2;
    for (int32_t i = 0; i <= a - 1; ++i) {
        const int32_t jFirst = i + 3, jLast = std::min(a + 1, aJump + i);
        if (jLast < jFirst)
            continue;
        for (int32_t step = 0; step <= jLast - jFirst; ++step) {
            const int32_t j = aDir > 0 ? jFirst + step : jLast - step;
            const TSiteNode& p = *FNodes[size_t(i)];
            const TSiteNode& q = *FNodes[size_t(i + 1)];
            const TSiteNode& s = *FNodes[size_t(j - 1)];
            const TSiteNode& r = *FNodes[size_t(j)];
            if (FMaxYSpan > 0) {
                const TBounds2D u = BoundsUnion(BoundsUnion(p.EndBounds(), q.StartBounds()),
                                                BoundsUnion(r.EndBounds(), s.StartBounds()));
                if (double(u.Max.Y) - u.Min.Y > FMaxYSpan)
                    continue;
            }
            const double gain = Dist(q.StartPt(), r.StartPt()) - Dist(p.EndPt(), q.StartPt()) +
                                Dist(p.EndPt(), s.EndPt()) - Dist(s.EndPt(), r.StartPt());
            if (gain < -0.000001) {
                ReverseStretch(i + 1, j - 1);
                improved = true;
            }
        }
    }
    return improved;
}

void TSiteList::ImprovePath(int32_t aTimeLimitMS, int32_t aJump)
{
    QElapsedTimer timer;
    timer.start();
    int32_t dir = 1;
    for (;;) {
        const bool improved = ImprovePathBy(aJump, dir);
        dir = -dir;
        if (!improved || timer.elapsed() > aTimeLimitMS)
            break;
    }
}

bool TSiteList::ImprovePath_V2()
{
    const int32_t count = Nodecount();
    if (count < 5)
        return false;
    bool improved = false;
    for (int32_t i = 0; i <= count - 4; ++i) {
        for (int32_t k = i + 2; k <= count - 2; ++k) {
            const TSiteNode& A = *FNodes[size_t(i)];
            const TSiteNode& B = *FNodes[size_t(i + 1)];
            const TSiteNode& C = *FNodes[size_t(i + 2)];
            const TSiteNode& D = *FNodes[size_t(k)];
            const TSiteNode& E = *FNodes[size_t(k + 1)];
            const double old = Dist(A.EndPt(), B.StartPt()) + Dist(B.EndPt(), C.StartPt()) + Dist(D.EndPt(), E.StartPt());
            const double fwd = Dist(A.EndPt(), C.StartPt()) + Dist(D.EndPt(), B.StartPt()) + Dist(B.EndPt(), E.StartPt());
            const double rev = Dist(A.EndPt(), C.StartPt()) + Dist(D.EndPt(), B.EndPt()) + Dist(B.StartPt(), E.StartPt());
            const bool reversed = rev < fwd;
            if ((reversed ? rev : fwd) - old < -1.0) {
                auto b = std::move(FNodes[size_t(i + 1)]);
                FNodes.erase(FNodes.begin() + i + 1);
                if (reversed)
                    b->Reverse();
                FNodes.insert(FNodes.begin() + k, std::move(b));
                improved = true;
            }
        }
    }
    return improved;
}

bool TSiteList::ImprovePath_Links()
{
    const int32_t count = Nodecount();
    if (count < 4)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        FNodes[size_t(i)]->SetPrev(i > 0 ? FNodes[size_t(i - 1)].get() : nullptr);
        FNodes[size_t(i)]->SetNext(i < count - 1 ? FNodes[size_t(i + 1)].get() : nullptr);
    }
    TSiteNode* firstNode = FNodes.front().get();
    TSiteNode* lastNode = FNodes.back().get();
    bool moved = false;
    TSiteNode* N = firstNode->Next();
    while (N && N != lastNode) {
        bool movedN = false;
        for (TSiteNode* M = firstNode; M && M != lastNode; M = M->Next()) {
            TSiteNode* P = N->Prev();
            TSiteNode* X = N->Next();
            if (M == N || M == P || M == X)
                continue;
            TSiteNode* M2 = M->Next();
            if (FMaxYSpan > 0) {
                TBounds2D u = BoundsUnion(BoundsUnion(M->EndBounds(), N->StartBounds()), N->EndBounds());
                u = BoundsUnion(BoundsUnion(u, M2->StartBounds()), BoundsUnion(P->EndBounds(), X->StartBounds()));
                if (double(u.Max.Y) - u.Min.Y > FMaxYSpan)
                    continue;
            }
            const double old = Dist(P->EndPt(), N->StartPt()) + Dist(N->EndPt(), X->StartPt()) + Dist(M->EndPt(), M2->StartPt());
            const double fwd = Dist(M->EndPt(), N->StartPt()) + Dist(N->EndPt(), M2->StartPt()) + Dist(P->EndPt(), X->StartPt());
            const double rev = Dist(M->EndPt(), N->EndPt()) + Dist(N->StartPt(), M2->StartPt()) + Dist(P->EndPt(), X->StartPt());
            const bool reversed = rev < fwd;
            if ((reversed ? rev : fwd) - old < -1.0) {
                if (reversed)
                    N->Reverse();
                P->SetNext(X);
                X->SetPrev(P);
                N->SetPrev(M);
                N->SetNext(M2);
                M->SetNext(N);
                M2->SetPrev(N);
                moved = movedN = true;
                break;
            }
        }
        N = N->Next();
        (void)movedN;
    }
    if (moved) {
        TSiteNodeVec order;
        order.reserve(FNodes.size());
        std::vector<TSiteNode*> seq;
        for (TSiteNode* n = firstNode; n; n = n->Next())
            seq.push_back(n);
        for (TSiteNode* n : seq)
            for (auto& u : FNodes)
                if (u.get() == n) {
                    order.push_back(std::move(u));
                    break;
                }
        FNodes = std::move(order);
    }
    return moved;
}

// ---------------------------------------------------------------------------------------------

std::unique_ptr<TSiteList> TRawGeoCutPathSorter::BuildSiteListToolBlock(TSimpleContourList* RG)
{
    if (!RG || RG->ContourCount() == 0)
        return nullptr;
    auto result = std::make_unique<TSiteList>();
    for (int32_t b = 0; b <= FMaxBno; ++b) {
        for (int32_t t = 0; t <= FMaxTno; ++t) {
            TSiteList group;
            group.AddSite(TPointF(), TPointF(), -1); // start site, placed below
            TBounds2D gb = InvalidBounds;
            for (int32_t i = 0; i < RG->ContourCount(); ++i) {
                TSimpleContour* c = RG->GetContour(i);
                if (GroupBlock(*c) != b || GroupTool(*c) != t)
                    continue;
                const TBounds2D cb = c->Bounds();
                TSiteNode* n = group.AddSiteB(cb, cb, i);
                if (!c->IsClosed() && c->Count() > 1) {
                    n->SetStartPt(c->FirstPt());
                    n->SetEndPt(c->LastPt());
                }
                gb = BoundsUnion(gb, cb);
            }
            if (group.Nodecount() < 2)
                continue;
            auto& gn = group._NodeList();
            gn.front() = TSiteNode::CreateLine(gb.Min, gb.Min, -1);
            group.AddSite(TPointF(gb.Min.X, gb.Max.Y), TPointF(gb.Min.X, gb.Max.Y), -1);
            ReorderSiteList(&group);
            for (auto& n : gn)
                result->_NodeList().push_back(std::move(n));
        }
    }
    const TBounds2D all = RG->Bounds();
    result->AddSite(all.Max, all.Max, -1);
    return result;
}

void TRawGeoCutPathSorter::ReorderSiteList(TSiteList* SL)
{
    if (!SL)
        return;
    switch (FMethod) {
    case 0:
        break;
    case 2:
        SL->CalcPath_MinB_YPages(FYStep);
        break;
    case 3:
        SL->CalcPath_MinDist();
        break;
    case 4:
        SL->CalcPath_EngravingDiag();
        break;
    default:
        SL->CalcPath_TopDownSweep(5, 5);
        break;
    }
    auto& nodes = SL->_NodeList();
    if (FInsideFirst && FMethod >= 0 && FMethod < 4 && !nodes.empty()) {
        // The push leaves the first and last nodes alone as the path's fixed ends. The sweep drops
        // the group's end site and the nearest-neighbour chain may pick it early, so a contour can
        // end the list; fixed ends are put around it for the push (removed again below).
        if (nodes.front()->ID() >= 0)
            nodes.insert(nodes.begin(), TSiteNode::CreateLine(nodes.front()->StartPt(), nodes.front()->StartPt(), -1));
        if (nodes.back()->ID() >= 0)
            SL->AddSite(nodes.back()->EndPt(), nodes.back()->EndPt(), -1);
        SL->PushOuterContainersDown();
    }
    for (int32_t i = int32_t(nodes.size()) - 1; i >= 0; --i)
        if (nodes[size_t(i)]->ID() < 0)
            nodes.erase(nodes.begin() + i);
}

void TRawGeoCutPathSorter::ResortCuttingOrder(TSimpleContourList* aRG, int32_t aMethod, float aStepSize)
{
    FRawGeo = aRG;
    FMethod = aMethod;
    FYStep = aStepSize;
    if (!aRG || aRG->ContourCount() < 2)
        return;
    FMaxBno = 0;
    FMaxTno = 0;
    for (int32_t i = 0; i < aRG->ContourCount(); ++i) {
        FMaxBno = std::max(FMaxBno, GroupBlock(*aRG->GetContour(i)));
        FMaxTno = std::max(FMaxTno, GroupTool(*aRG->GetContour(i)));
    }
    auto SL = BuildSiteListToolBlock(aRG);
    if (!SL)
        return;
    auto& old = aRG->_List();
    TSimpleContourVec order;
    order.reserve(old.size());
    for (auto& n : SL->_NodeList()) {
        const int32_t id = n->ID();
        if (id < 0 || id >= int32_t(old.size()) || !old[size_t(id)])
            continue;
        auto c = std::move(old[size_t(id)]);
        if (n->Flipped() && !c->IsClosed())
            c->ReverseDirection();
        order.push_back(std::move(c));
    }
    // Nothing is ever dropped: whatever no group took keeps its relative order at the end.
    for (auto& c : old)
        if (c)
            order.push_back(std::move(c));
    old = std::move(order);
    aRG->InvalidateBounds();
}
