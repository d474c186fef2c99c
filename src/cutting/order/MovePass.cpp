#include "cutting/order/SiteList.h"
#include "cutting/order/LinkEnds.h"
#include "cutting/order/PathMoves.h"
#include "cutting/order/WorkCounters.h"
#include "foundation/geometry/PtMath.h"
#include <algorithm>
#include <cmath>

using namespace cutorder::detail;

namespace {

// Sites whose search for a link to move into found none, each with the ids of its two links then.
// A site stays settled while those links stand and no new link it could take comes: its ends are
// kept in a tree, which finds the sites a new link comes near; the caller tests whether each would
// take it.
//
// A site with ends S and E (span |SE|) and reach w (the saving of taking it out, with slack) takes
// a link from a to b of length L only if d(a, S) + d(E, b) < L + w, or the same turned round. By
// the triangle inequality each end X then has d(a, X) + d(X, b) < L + w + |SE|: the tree weighs
// each end with w + |SE| and the search keeps the ends in that ellipse.
class TSettledSites {
public:
    using TLinks = std::pair<int64_t, int64_t>;

    // Over a tree of the sites' ends (entries 2k and 2k + 1 for site k, either way round), copied
    // rather than built again.
    explicit TSettledSites(const TPointKdTree& ends)
        : FTree(ends), FLinks(size_t(ends.Count() / 2), {-1, -1}),
          FReach(size_t(ends.Count() / 2), -std::numeric_limits<double>::infinity())
    {
        FTree.ClearWeights();
    }

    bool Holds(int32_t k, const TLinks& links) const
    {
        return FReach[size_t(k)] > -std::numeric_limits<double>::infinity() && FLinks[size_t(k)] == links;
    }

    void Settle(int32_t k, const TLinks& links, double reach)
    {
        FLinks[size_t(k)] = links;
        FReach[size_t(k)] = reach;
        // Settled in runs between the searches below: the tree takes them in at the next.
        FTree.SetWeightPairLater(2 * k, 2 * k + 1, reach + Exact(FTree.Point(2 * k), FTree.Point(2 * k + 1)));
    }

    // Unsettles the sites that could take a new link from a to b, of length `length` (with
    // slack), unless stays(site): those in the ellipse above, tested by the caller. The sites in
    // `beside` (whose links the new one touches) are unsettled whenever an end lies within their
    // reach plus `length` of a or b, untested.
    template <class Stays>
    void Unsettle(const TPointF& a, const TPointF& b, double length, std::initializer_list<int32_t> beside, Stays stays)
    {
        FTree.Flush();
        const double inf = std::numeric_limits<double>::infinity();
        for (const int32_t s : beside) {
            if (s < 0 || !(FReach[size_t(s)] > -inf))
                continue;
            const double lim = FReach[size_t(s)] + length;
            bool near = false;
            for (const int32_t e : {2 * s, 2 * s + 1})
                for (const TPointF& pt : {a, b}) {
                    const double dx = double(FTree.Point(e).X) - pt.X, dy = double(FTree.Point(e).Y) - pt.Y;
                    near = near || (lim >= 0 && dx * dx + dy * dy <= lim * lim);
                }
            if (near)
                Unsettle(s);
        }
        FNear.clear();
        FTree.WithinBoth(a, b, length, [&](int32_t e) {
            const TPointF& x = FTree.Point(e);
            if (Exact(a, x) + Exact(x, b) <= FTree.Weight(e) + length)
                FNear.push_back(e / 2);
        });
        for (const int32_t s : FNear)
            if (FReach[size_t(s)] > -inf && !stays(s)) // once if found twice
                Unsettle(s);
    }

private:
    void Unsettle(int32_t s)
    {
        FReach[size_t(s)] = -std::numeric_limits<double>::infinity();
        FTree.SetWeightPair(2 * s, 2 * s + 1, -std::numeric_limits<double>::infinity());
    }
    static double Exact(const TPointF& p, const TPointF& q) { return std::hypot(double(p.X) - q.X, double(p.Y) - q.Y); }

    TPointKdTree FTree;
    std::vector<TLinks> FLinks;
    std::vector<double> FReach; // by site: reach when settled, -inf while not
    std::vector<int32_t> FNear;
};

// The passes that move single sites, over the path as a linked list of sites (numbered by their
// first position) with order labels, so that moving one costs no shift of the rest. A move saves
// only if the moved site's ends come within the target link's length plus the saving of taking the
// site out, so the candidates are the links whose ends lie that near, tested in path order.
class TMovePass {
public:
    TMovePass(TSiteNodeVec& nodes, float maxYSpan, double slack)
        : FNodes(nodes), FMaxYSpan(maxYSpan), FSlack(slack), FEnds(nodes), FNext(nodes.size()), FPrev(nodes.size()),
          FLabel(nodes.size())
    {
        const int32_t n = int32_t(nodes.size());
        for (int32_t k = 0; k < n; ++k) {
            FNext[size_t(k)] = k + 1 < n ? k + 1 : -1;
            FPrev[size_t(k)] = k - 1;
            FLabel[size_t(k)] = uint64_t(k + 1) << 32;
        }
        FLast = n - 1;
        FBudget = std::max(64, n / 8);
        FLinkId.resize(size_t(n));
        for (int32_t k = 0; k < n; ++k)
            FLinkId[size_t(k)] = ++FLinkCount;
    }

    // For both passes in turn: they search the same link ends with the same reach for a site with
    // the same two links, so one search also settles the site for the other pass when none of its
    // candidates saves there either.
    void SettleForBoth()
    {
        if (!FSettledAhead)
            FSettledAhead = std::make_unique<TSettledSites>(FEnds.Tree());
        if (!FSettled)
            FSettled = std::make_unique<TSettledSites>(FEnds.Tree());
    }

    // For each site A (by position), the site B after it goes between the first later link (from
    // the one after B's successor C) where that saves more than a unit; the scan goes on after it.
    // A site B whose first search (from C on) found nothing is settled as in the link pass: links
    // after C that it could take are new links.
    bool RunMoveAhead()
    {
        if (!FSettledAhead)
            FSettledAhead = std::make_unique<TSettledSites>(FEnds.Tree());
        const int32_t count = int32_t(FNodes.size());
        bool improved = false;
        int32_t A = 0;
        for (int32_t i = 0; i <= count - 4; ++i, A = Next(A)) {
            int32_t from = Next(Next(A));
            for (bool first = true;; first = false) {
                const int32_t B = Next(A), C = Next(B);
                const TSettledSites::TLinks links(FLinkId[size_t(A)], FLinkId[size_t(B)]);
                if (first && FSettledAhead->Holds(B, links))
                    break;
                const TSiteNode &a = Node(A), &b = Node(B), &c = Node(C);
                const double saving = SorterDist(a.EndPt(), b.StartPt()) + SorterDist(b.EndPt(), c.StartPt()) -
                                      SorterDist(a.EndPt(), c.StartPt()) - 1.0;
                bool reversed = false;
                const int32_t D = FirstLink(
                    B, saving, from, [](int32_t) { return false; },
                    [&](int32_t d) {
                        const TMove m = MoveBetween(a, b, c, Node(d), Node(Next(d)));
                        reversed = m.Reversed;
                        return m.Saves;
                    });
                if (D < 0) {
                    if (first) {
                        FSettledAhead->Settle(B, links, saving + 8 * FSlack);
                        if (FSettled && FSearched && !FSettled->Holds(B, links) && !AnyLinkSaves(A, B, C))
                            FSettled->Settle(B, links, saving + 8 * FSlack);
                    }
                    break;
                }
                Move(B, D, reversed);
                improved = true;
                from = Next(B);
            }
        }
        return improved;
    }

    // For each site N in path order, the first link of the whole path where putting N saves more
    // than a unit; the walk goes on from N's new successor, so it may pass a site many times. A
    // site that found no link stays settled while its own two links stand and no new link comes
    // within its reach (the settled sites' ends are kept in a tree weighted with that reach).
    bool RunAnyLink()
    {
        if (!FSettled) // kept from run to run: every new link unsettles the sites it could take
            FSettled = std::make_unique<TSettledSites>(FEnds.Tree());
        bool moved = false;
        int32_t N = Next(0);
        while (N >= 0 && N != FLast) {
            const int32_t P = FPrev[size_t(N)], X = Next(N);
            const TSettledSites::TLinks links(FLinkId[size_t(P)], FLinkId[size_t(N)]);
            if (FSettled->Holds(N, links)) {
                N = X;
                continue;
            }
            const TSiteNode &p = Node(P), &n = Node(N), &x = Node(X);
            const double saving = SorterDist(p.EndPt(), n.StartPt()) + SorterDist(n.EndPt(), x.StartPt()) -
                                  SorterDist(p.EndPt(), x.StartPt()) - 1.0;
            bool reversed = false;
            const int32_t M = FirstLink(
                N, saving, -1, [&](int32_t m) { return m == N || m == P || m == X; },
                [&](int32_t m) {
                    const TMove mv = MoveIntoLink(FMaxYSpan, p, n, x, Node(m), Node(Next(m)));
                    reversed = mv.Reversed;
                    return mv.Saves;
                });
            if (M >= 0) {
                Move(N, M, reversed);
                moved = true;
            } else {
                FSettled->Settle(N, links, saving + 8 * FSlack);
                if (FSettledAhead && FSearched && !FSettledAhead->Holds(N, links) && !MoveAheadSaves(P, N, X))
                    FSettledAhead->Settle(N, links, saving + 8 * FSlack);
            }
            N = Next(N);
        }
        return moved;
    }

    // The sites moved so far.
    int64_t Moves() const { return FMoves; }

    // Puts the sites back into the vector in path order, linked as the link pass leaves them.
    void Finish()
    {
        TSiteNodeVec order;
        order.reserve(FNodes.size());
        for (int32_t k = 0; k >= 0; k = Next(k))
            order.push_back(std::move(FNodes[size_t(k)]));
        FNodes = std::move(order);
        for (size_t i = 0; i < FNodes.size(); ++i) {
            FNodes[i]->SetPrev(i > 0 ? FNodes[i - 1].get() : nullptr);
            FNodes[i]->SetNext(i + 1 < FNodes.size() ? FNodes[i + 1].get() : nullptr);
        }
    }

private:
    int32_t Next(int32_t k) const { return FNext[size_t(k)]; }
    TSiteNode& Node(int32_t k) const { return *FNodes[size_t(k)]; }

    // The first site (from `from` on in path order, or from the first site for -1; never the last)
    // whose link to its successor `saves` accepts for moving site k into it, given the saving of
    // taking k out; -1 for none.
    // The candidates found stay in FCands (in path order, unfiltered by `from` and `skip`) with
    // FSearched set, for the other pass's test; FSearched is false after a scan.
    template <class Skip, class Saves>
    int32_t FirstLink(int32_t k, double saving, int32_t from, Skip skip, Saves saves)
    {
        FCands.clear();
        FSearched = false;
        auto add = [&](int32_t e) {
            const int32_t s = e / 2;
            const int32_t d = FEnds.IsStart(e) ? FPrev[size_t(s)] : s; // the site before the link e touches
            if (d >= 0 && d != FLast)
                FCands.emplace_back(FLabel[size_t(d)], d);
        };
        const double reach = saving + 6 * FSlack;
        const TSiteNode& n = Node(k);
        if (FEnds.Tree().Within(n.StartPt(), reach, FBudget, add) &&
            (ptmath::PtSame(n.StartPt(), n.EndPt()) || FEnds.Tree().Within(n.EndPt(), reach, FBudget, add))) {
            std::sort(FCands.begin(), FCands.end());
            FCands.erase(std::unique(FCands.begin(), FCands.end()), FCands.end());
            FSearched = true;
            const uint64_t fromLabel = from < 0 ? 0 : FLabel[size_t(from)];
            for (const auto& c : FCands)
                if (c.first >= fromLabel && !skip(c.second) && saves(c.second))
                    return c.second;
            return -1;
        }
        for (int32_t d = from < 0 ? 0 : from; d >= 0 && d != FLast; d = Next(d))
            if (!skip(d) && saves(d))
                return d;
        return -1;
    }

    // Whether the link pass would move site N (between P and X) into one of the candidates of the
    // last search, or the move-ahead pass (site N after P, links from X on) would.
    bool AnyLinkSaves(int32_t P, int32_t N, int32_t X) const
    {
        for (const auto& c : FCands) {
            const int32_t m = c.second;
            if (m != N && m != P && m != X &&
                MoveIntoLink(FMaxYSpan, Node(P), Node(N), Node(X), Node(m), Node(Next(m))).Saves)
                return true;
        }
        return false;
    }
    bool MoveAheadSaves(int32_t P, int32_t N, int32_t X) const
    {
        for (const auto& c : FCands)
            if (c.first >= FLabel[size_t(X)] &&
                MoveBetween(Node(P), Node(N), Node(X), Node(c.second), Node(Next(c.second))).Saves)
                return true;
        return false;
    }

    // Site k (neither first nor last) goes between site `after` and its successor.
    void Move(int32_t k, int32_t after, bool reversed)
    {
        ++FMoves;
        const int32_t p = FPrev[size_t(k)], x = Next(k);
        FNext[size_t(p)] = x;
        FPrev[size_t(x)] = p;
        if (reversed) {
            Node(k).Reverse();
            FEnds.Turn(k);
        }
        const int32_t b = Next(after);
        if (FLabel[size_t(b)] - FLabel[size_t(after)] < 2) {
            uint64_t v = 0;
            for (int32_t s = 0; s >= 0; s = Next(s))
                FLabel[size_t(s)] = v += uint64_t(1) << 32;
        }
        FLabel[size_t(k)] = FLabel[size_t(after)] + (FLabel[size_t(b)] - FLabel[size_t(after)]) / 2;
        FPrev[size_t(k)] = after;
        FNext[size_t(k)] = b;
        FNext[size_t(after)] = k;
        FPrev[size_t(b)] = k;
        Link(p, x);
        Link(after, k);
        Link(k, b);
    }

    // The sites are linked as the move leaves them when its links are made.
    void Link(int32_t a, int32_t b)
    {
        FEnds.Link(a, Node(a), b, Node(b));
        FLinkId[size_t(a)] = ++FLinkCount;
        const double reach = FEnds.LinkAfter(a) + 8 * FSlack;
        // A settled site whose links stand found that no link then saves; it stays settled while
        // this one does not save either, in the pass's own test. Sites next to the link (whose
        // own links changed or which the pass never tests against it) are unsettled.
        if (FSettled)
            FSettled->Unsettle(Node(a).EndPt(), Node(b).StartPt(), reach, {a, b, FPrev[size_t(a)]}, [&](int32_t s) {
                const int32_t p = FPrev[size_t(s)], x = Next(s);
                return p >= 0 && x >= 0 && a != s && a != p && a != x &&
                       !MoveIntoLink(FMaxYSpan, Node(p), Node(s), Node(x), Node(a), Node(b)).Saves;
            });
        if (FSettledAhead) // that pass tests only the links from the site's successor on
            FSettledAhead->Unsettle(Node(a).EndPt(), Node(b).StartPt(), reach, {a, b}, [&](int32_t s) {
                const int32_t p = FPrev[size_t(s)], x = Next(s);
                if (p < 0 || x < 0 || a == s || a == p)
                    return false;
                return FLabel[size_t(a)] < FLabel[size_t(x)] ||
                       !MoveBetween(Node(p), Node(s), Node(x), Node(a), Node(b)).Saves;
            });
    }

    TSiteNodeVec& FNodes; // by first position while the pass runs
    float FMaxYSpan;
    double FSlack;
    TLinkEnds FEnds;
    std::vector<int32_t> FNext, FPrev;
    std::vector<uint64_t> FLabel;
    int32_t FLast = -1, FBudget = 64;
    std::vector<std::pair<uint64_t, int32_t>> FCands;
    bool FSearched = false;
    std::vector<int64_t> FLinkId; // of the link after each site, new for each link made
    int64_t FLinkCount = 0, FMoves = 0;
    std::unique_ptr<TSettledSites> FSettled, FSettledAhead; // by the link pass, by the move-ahead pass
};

} // namespace

bool TSiteList::ImprovePath_V2()
{
    double slack = 0;
    if (Nodecount() < 5 || !DistanceSlack(FNodes, slack))
        return ImprovePath_V2Scan();
    TMovePass pass(FNodes, FMaxYSpan, slack);
    const bool improved = pass.RunMoveAhead();
    FSteps += pass.Moves();
    pass.Finish();
    return improved;
}

bool TSiteList::ImprovePath_V2Scan()
{
    const int32_t count = Nodecount();
    if (count < 5)
        return false;
    bool improved = false;
    for (int32_t i = 0; i <= count - 4; ++i) {
        for (int32_t k = i + 2; k <= count - 2; ++k) {
            const TMove m = MoveBetween(*FNodes[size_t(i)], *FNodes[size_t(i + 1)], *FNodes[size_t(i + 2)],
                                        *FNodes[size_t(k)], *FNodes[size_t(k + 1)]);
            if (m.Saves) {
                auto b = std::move(FNodes[size_t(i + 1)]);
                FNodes.erase(FNodes.begin() + i + 1);
                if (m.Reversed)
                    b->Reverse();
                FNodes.insert(FNodes.begin() + k, std::move(b));
                ++FSteps;
                improved = true;
            }
        }
    }
    return improved;
}

bool TSiteList::ImprovePath_Links()
{
    double slack = 0;
    if (Nodecount() < 4 || !DistanceSlack(FNodes, slack))
        return ImprovePath_LinksScan();
    TMovePass pass(FNodes, FMaxYSpan, slack);
    const bool moved = pass.RunAnyLink();
    FSteps += pass.Moves();
    pass.Finish();
    return moved;
}

bool TSiteList::ImprovePath_LinksScan()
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
        for (TSiteNode* M = firstNode; M && M != lastNode; M = M->Next()) {
            TSiteNode* P = N->Prev();
            TSiteNode* X = N->Next();
            if (M == N || M == P || M == X)
                continue;
            TSiteNode* M2 = M->Next();
            const TMove m = MoveIntoLink(FMaxYSpan, *P, *N, *X, *M, *M2);
            if (m.Saves) {
                if (m.Reversed)
                    N->Reverse();
                P->SetNext(X);
                X->SetPrev(P);
                N->SetPrev(M);
                N->SetNext(M2);
                M->SetNext(N);
                M2->SetPrev(N);
                ++FSteps;
                moved = true;
                break;
            }
        }
        N = N->Next();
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

void TSiteList::ImproveMoves(int32_t aRounds)
{
    double slack = 0;
    if (Nodecount() < 5 || !DistanceSlack(FNodes, slack)) {
        for (int32_t round = 0; round < aRounds; ++round) {
            const bool a = ImprovePath_V2();
            const bool b = ImprovePath_Links();
            if (!a && !b)
                break;
        }
        return;
    }
    // The passes on one linked path, whose indexes (and settled sites) stay up to date between them.
    TMovePass pass(FNodes, FMaxYSpan, slack);
    pass.SettleForBoth();
    for (int32_t round = 0; round < aRounds; ++round) {
        const bool a = pass.RunMoveAhead();
        const bool b = pass.RunAnyLink();
        if (!a && !b)
            break;
    }
    FSteps += pass.Moves();
    pass.Finish();
}

void TSiteList::ImproveMovesScan(int32_t aRounds)
{
    for (int32_t round = 0; round < aRounds; ++round) {
        const bool a = ImprovePath_V2Scan();
        const bool b = ImprovePath_LinksScan();
        if (!a && !b)
            break;
    }
}
