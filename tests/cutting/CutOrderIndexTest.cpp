// The indexed cutting-order steps (nearest-neighbour, engraving and bounds chains, container push,
// the sweep's improvement passes) against the scans over every remaining node or pair they replace:
// the same order, flips and pages on seeded random site lists, with ends on a coarse lattice so that
// equal distances (ties broken by the lowest position or the first in the scan) and equal or nested
// bounds are common.
#include "cutting/order/SiteList.h"
#include "cutting/order/TwinGroups.h"
#include <algorithm>
#include <bit>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <iterator>
#include <random>
#include <set>
#include <vector>

namespace {

TSiteList RandomSites(std::mt19937& rng, int n, bool lattice, bool ordered = false)
{
    std::uniform_int_distribution<int> c(0, lattice ? 40 : 100000), size(0, lattice ? 6 : 3000), kind(0, 9);
    const float unit = lattice ? 25.0f : 0.01f;
    TSiteList L;
    L.AddSite(TPointF(0, 0), TPointF(0, 0), -1);
    for (int k = 0; k < n; ++k) {
        const float x = float(c(rng)) * unit, y = float(c(rng)) * unit;
        const float w = float(size(rng)) * unit, h = float(size(rng)) * unit;
        const TBounds2D b{{x, y}, {x + w, y + h}};
        switch (kind(rng)) {
        case 0: // an open path: its own ends
            L.AddSite(TPointF(x, y), TPointF(x + w, y + h), k);
            break;
        case 1: // nested in the previous closed contour (bounds turned inside out if it is thin)
            if (k > 0) {
                const TBounds2D p = L.GetNode(L.Nodecount() - 1)->StartBounds();
                TBounds2D q{{p.Min.X + unit, p.Min.Y}, {p.Max.X, p.Max.Y - unit}};
                if (ordered && (q.Min.X > q.Max.X || q.Min.Y > q.Max.Y))
                    q = p;
                L.AddSiteB(q, q, k);
                break;
            }
            [[fallthrough]];
        case 2: { // a large container of many
            const TBounds2D big{{x, y}, {x + 8 * w, y + 8 * h}};
            L.AddSiteB(big, big, k);
            break;
        }
        default: L.AddSiteB(b, b, k); break;
        }
    }
    L.AddSite(TPointF(500, 500), TPointF(500, 500), -1); // inside some contours: the push must not pass it
    return L;
}

TSiteList Copy(const TSiteList& L)
{
    TSiteList c;
    for (int32_t i = 0; i < L.Nodecount(); ++i)
        c._NodeList().push_back(L.GetNode(i)->Clone());
    c.SetMaxYSpan(L.MaxYSpan());
    return c;
}

void ExpectSameOrder(TSiteList& a, TSiteList& b, int trial)
{
    ASSERT_EQ(a.Nodecount(), b.Nodecount());
    for (int32_t i = 0; i < a.Nodecount(); ++i) {
        ASSERT_EQ(a.GetNode(i)->ID(), b.GetNode(i)->ID()) << "trial " << trial << " position " << i;
        ASSERT_EQ(a.GetNode(i)->Flipped(), b.GetNode(i)->Flipped()) << "trial " << trial << " position " << i;
    }
}

TEST(CutOrderIndex, NearestNeighbourChainSameAsTheFullScan)
{
    std::mt19937 rng(1717);
    for (int trial = 0; trial < 40; ++trial) {
        TSiteList fast = RandomSites(rng, 1 + trial * 25, trial % 2 == 0);
        TSiteList ref = Copy(fast);
        fast.CalcPath_MinDist();
        ref.CalcPath_MinDistScan();
        ExpectSameOrder(fast, ref, trial);
    }
}

TEST(CutOrderIndex, BoundsChainInPagesSameAsTheFullScan)
{
    std::mt19937 rng(4646);
    const float pages[] = {50, 0, 5, 200};
    for (int trial = 0; trial < 40; ++trial) {
        TSiteList fast = RandomSites(rng, 1 + trial * 25, trial % 2 == 0, true);
        TSiteList ref = Copy(fast);
        fast.CalcPath_MinB_YPages(pages[trial % 4]);
        ref.CalcPath_MinB_YPagesScan(pages[trial % 4]);
        ExpectSameOrder(fast, ref, trial);
        for (int32_t i = 0; i < fast.Nodecount(); ++i)
            ASSERT_EQ(fast.GetNode(i)->GroupNo(), ref.GetNode(i)->GroupNo()) << "trial " << trial << " position " << i;
    }
}

// Contours in a few clusters many pages apart: the chain climbs through empty pages between them
// (and gives up past a thousand pages), with equal bounds and distances within each cluster.
TEST(CutOrderIndex, BoundsChainOverEmptyPagesSameAsTheFullScan)
{
    std::mt19937 rng(5353);
    const float pages[] = {10, 50, 3};
    for (int trial = 0; trial < 24; ++trial) {
        const float page = pages[trial % 3];
        std::uniform_int_distribution<int> cluster(0, 3), c(0, 6), size(0, 2);
        const float gaps[] = {0, 7 * page, 40 * page, trial % 2 ? 1500 * page : 90 * page};
        TSiteList fast;
        fast.AddSite(TPointF(0, 0), TPointF(0, 0), -1);
        for (int k = 0; k < 3 + trial * 8; ++k) {
            const float x = float(c(rng)) * 4, y = gaps[cluster(rng)] + float(c(rng)) * 2;
            const float w = float(size(rng)) * 4, h = float(size(rng)) * 2;
            const TBounds2D b{{x, y}, {x + w, y + h}};
            fast.AddSiteB(b, b, k);
        }
        fast.AddSite(TPointF(0, 0), TPointF(0, 0), -1);
        TSiteList ref = Copy(fast);
        fast.CalcPath_MinB_YPages(page);
        ref.CalcPath_MinB_YPagesScan(page);
        ExpectSameOrder(fast, ref, trial);
        for (int32_t i = 0; i < fast.Nodecount(); ++i)
            ASSERT_EQ(fast.GetNode(i)->GroupNo(), ref.GetNode(i)->GroupNo()) << "trial " << trial << " position " << i;
    }
}

// A job of many small contours spread over a square field, cut in pages of 50 mm: each page's
// contours fill a band of the grid's rows, and the searches look at the cells of that band, not at
// square rings over the whole field (which made the chain grow about n^1.3).
TEST(CutOrderIndex, BoundsChainInPagesSearchesThePagesBand)
{
    for (const int n : {5000, 20000}) {
        SCOPED_TRACE(n);
        std::mt19937 rng(777);
        const float side = 30.0f * std::sqrt(float(n));
        std::uniform_real_distribution<float> pos(0, side), size(3, 25);
        TSiteList L;
        L.AddSite(TPointF(0, 0), TPointF(0, 0), -1);
        for (int k = 0; k < n; ++k) {
            const float x = pos(rng), y = pos(rng);
            const TBounds2D b{{x, y}, {x + size(rng), y + size(rng)}};
            L.AddSiteB(b, b, k);
        }
        L.AddSite(TPointF(0, side), TPointF(0, side), -1);
        TSiteList ref = n <= 5000 ? Copy(L) : TSiteList();
        const uint64_t before = TSiteList::GridCellsSearched();
        L.CalcPath_MinB_YPages(50);
        const uint64_t cells = TSiteList::GridCellsSearched() - before;
        EXPECT_LE(cells, uint64_t(40) * uint64_t(n)) << cells << " cells";
        if (n <= 5000) {
            ref.CalcPath_MinB_YPagesScan(50);
            ExpectSameOrder(L, ref, 0);
            for (int32_t i = 0; i < L.Nodecount(); ++i)
                ASSERT_EQ(L.GetNode(i)->GroupNo(), ref.GetNode(i)->GroupNo()) << "position " << i;
        }
    }
}

TEST(CutOrderIndex, EngravingChainSameAsTheFullScan)
{
    std::mt19937 rng(3939);
    for (int trial = 0; trial < 40; ++trial) {
        TSiteList fast = RandomSites(rng, 1 + trial * 25, trial % 2 == 0);
        if (trial % 3 == 1) // mostly rising lines: the chain works in the turned frame
            for (int32_t i = 1; i + 1 < fast.Nodecount(); ++i) {
                TSiteNode* n = fast.GetNode(i);
                n->SetEndPt(TPointF(n->StartPt().X + 50, n->StartPt().Y + 50));
            }
        TSiteList ref = Copy(fast);
        fast.CalcPath_EngravingDiag();
        ref.CalcPath_EngravingDiagScan();
        ExpectSameOrder(fast, ref, trial);
    }
}

TEST(CutOrderIndex, ContainerPushSameAsTheFullScan)
{
    std::mt19937 rng(2828);
    int moved = 0;
    for (int trial = 0; trial < 40; ++trial) {
        TSiteList fast = RandomSites(rng, 1 + trial * 25, trial % 2 == 0);
        TSiteList ref = Copy(fast);
        const TSiteList before = Copy(fast);
        fast.PushOuterContainersDown();
        ref.PushOuterContainersDownScan();
        ExpectSameOrder(fast, ref, trial);
        for (int32_t i = 0; i < fast.Nodecount(); ++i)
            if (fast.GetNode(i)->ID() != before.GetNode(i)->ID()) {
                ++moved;
                break;
            }
    }
    EXPECT_GT(moved, 20); // the lists do hold containers to push
}

// Containers and contents whose sides run to infinity or shrink to a point or a line, equal boxes,
// boxes sharing a side, one box huge beside many small ones, and boxes turned inside out.
TEST(CutOrderIndex, ContainerPushOverEndlessFlatAndEqualBoundsSameAsTheFullScan)
{
    const float inf = std::numeric_limits<float>::infinity();
    std::mt19937 rng(515);
    std::uniform_real_distribution<float> at(0, 100), size(0, 12);
    for (int trial = 0; trial < 30; ++trial) {
        TSiteList fast;
        fast.AddSite(TPointF(0, 0), TPointF(0, 0), -1);
        const int n = 5 + trial * 7;
        for (int i = 0; i < n; ++i) {
            const float x = at(rng), y = at(rng), w = size(rng), h = size(rng);
            TBounds2D b{{x, y}, {x + w, y + h}};
            switch (rng() % 9) {
            case 0: b = {{-inf, y}, {x + w, y + h}}; break;
            case 1: b = {{x, y}, {inf, inf}}; break;
            case 2: b = {{-inf, -inf}, {inf, inf}}; break;
            case 3: b = {{x, y}, {x, y}}; break;     // a point
            case 4: b = {{x, y}, {x + w, y}}; break; // a line
            case 5:                                  // the previous box again, or one sharing its sides
                if (fast.Nodecount() > 1) {
                    b = fast.GetNode(fast.Nodecount() - 1)->StartBounds();
                    if (rng() % 2)
                        b.Max.X += w;
                }
                break;
            case 6: b = {{-1e6f, -1e6f}, {1e6f, 1e6f}}; break;
            case 7: b = {{x + w, y}, {x, y + h}}; break; // inside out
            default: break;
            }
            fast.AddSiteB(b, b, i);
        }
        fast.AddSite(TPointF(0, 0), TPointF(0, 0), -1);
        TSiteList ref = Copy(fast);
        fast.PushOuterContainersDown();
        ref.PushOuterContainersDownScan();
        ExpectSameOrder(fast, ref, trial);
    }
}

// Targets: rings nested many deep around a few centres, each a little off its centre, so that
// nests overlap and a ring lies inside several rings that hold neither each other (containment is
// no tree), with rings repeated and every list shuffled; sizes up to a nest 300 deep.
TEST(CutOrderIndex, ContainerPushOverOverlappingNestsSameAsTheFullScan)
{
    std::mt19937 rng(4141);
    std::uniform_real_distribution<float> at(0, 60), jitter(-1.5f, 1.5f);
    for (int trial = 0; trial < 24; ++trial) {
        TSiteList fast;
        fast.AddSite(TPointF(0, 0), TPointF(0, 0), -1);
        const int centres = 1 + trial % 4, deep = 5 + trial * 12;
        TSiteNodeVec sites;
        int32_t id = 0;
        for (int k = 0; k < centres; ++k) {
            const float cx = at(rng), cy = at(rng);
            for (int r = 1; r <= deep; ++r) {
                const float h = 0.5f * float(r);
                const TBounds2D b{{cx - h + jitter(rng), cy - h + jitter(rng)}, {cx + h + jitter(rng), cy + h + jitter(rng)}};
                sites.push_back(TSiteNode::Create(b, b, id++));
                if (rng() % 8 == 0)
                    sites.push_back(TSiteNode::Create(b, b, id++));
            }
        }
        std::shuffle(sites.begin(), sites.end(), rng);
        for (auto& n : sites)
            fast._NodeList().push_back(std::move(n));
        fast.AddSite(TPointF(0, 0), TPointF(0, 0), -1);
        TSiteList ref = Copy(fast);
        fast.PushOuterContainersDown();
        ref.PushOuterContainersDownScan();
        ExpectSameOrder(fast, ref, trial);
    }
}

// Sites in a random order, with repeated outlines (the same bounds twice) besides the nested ones,
// so that the passes find much to move and many equal savings.
TSiteList ShuffledSites(std::mt19937& rng, int n, bool lattice)
{
    TSiteList L = RandomSites(rng, n, lattice);
    auto& v = L._NodeList();
    std::uniform_int_distribution<int> repeat(0, 5);
    const size_t real = v.size() - 1;
    for (size_t k = 1; k < real; ++k)
        if (repeat(rng) == 0)
            v.insert(v.end() - 1, v[k]->Clone());
    std::shuffle(v.begin() + 1, v.end() - 1, rng);
    return L;
}

bool SameOrder(TSiteList& a, TSiteList& b)
{
    for (int32_t i = 0; i < a.Nodecount(); ++i)
        if (a.GetNode(i)->ID() != b.GetNode(i)->ID() || a.GetNode(i)->Flipped() != b.GetNode(i)->Flipped())
            return false;
    return true;
}

// Runs a pass on the list and on its copy with the reference, several times over (each run starts
// from the last one's result), and counts the runs that changed the order.
template <class Fast, class Ref>
int ExpectSamePasses(TSiteList& fast, TSiteList& ref, int trial, int runs, Fast fastPass, Ref refPass)
{
    int changed = 0;
    for (int run = 0; run < runs; ++run) {
        TSiteList before = Copy(fast);
        const bool f = fastPass(fast, run);
        const bool r = refPass(ref, run);
        EXPECT_EQ(f, r) << "trial " << trial << " run " << run;
        ExpectSameOrder(fast, ref, trial * 100 + run);
        if (!SameOrder(fast, before))
            ++changed;
    }
    return changed;
}

// Repeated outlines, and outlines stacked many times over in a random order (many moves behind
// the same node, so the push's labels run out and are spread again).
TEST(CutOrderIndex, ContainerPushOverRepeatedOutlinesSameAsTheFullScan)
{
    std::mt19937 rng(6262);
    for (int trial = 0; trial < 24; ++trial) {
        TSiteList fast = ShuffledSites(rng, 1 + trial * 40, trial % 2 == 0);
        if (trial % 3 == 2) { // a few outlines, each stacked up to 200 times
            auto& v = fast._NodeList();
            const size_t real = std::min<size_t>(v.size() - 1, 6);
            TSiteNodeVec stack;
            for (size_t k = 1; k < real; ++k)
                for (int copies = int(rng() % 200); copies > 0; --copies)
                    stack.push_back(v[k]->Clone());
            std::shuffle(stack.begin(), stack.end(), rng);
            for (auto& n : stack)
                v.insert(v.end() - 1, std::move(n));
        }
        TSiteList ref = Copy(fast);
        fast.PushOuterContainersDown();
        ref.PushOuterContainersDownScan();
        ExpectSameOrder(fast, ref, trial);
    }
}

TEST(CutOrderIndex, ReversalPassSameAsTheFullScan)
{
    std::mt19937 rng(5151);
    const int32_t jumps[] = {1000, 3, 40, 7};
    const float spans[] = {0, 0, 0, 300};
    int changed = 0;
    for (int trial = 0; trial < 32; ++trial) {
        TSiteList fast = ShuffledSites(rng, 1 + trial * 20, trial % 2 == 0);
        fast.SetMaxYSpan(spans[trial % 4]);
        TSiteList ref = Copy(fast);
        const int32_t jump = jumps[(trial / 2) % 4];
        changed += ExpectSamePasses(
            fast, ref, trial, 4, [&](TSiteList& l, int run) { return l.ImprovePathBy(jump, run % 2 ? -1 : 1); },
            [&](TSiteList& l, int run) { return l.ImprovePathByScan(jump, run % 2 ? -1 : 1); });
        // The repeated passes until nothing shortens (no time limit reached at these sizes).
        fast.ImprovePath(60000, jump);
        ref.ImprovePathScan(60000, jump);
        ExpectSameOrder(fast, ref, trial);
    }
    EXPECT_GT(changed, 60); // the passes do turn stretches round
}

// Repeated passes over long lists with short windows: a site that found nothing is searched again
// only where reversals have changed the path since, which must find what a full search finds.
TEST(CutOrderIndex, RepeatedReversalPassesSameAsTheFullScan)
{
    std::mt19937 rng(1313);
    const int32_t jumps[] = {40, 100, 33, 65, 300, 97};
    for (int trial = 0; trial < 12; ++trial) {
        TSiteList fast = ShuffledSites(rng, 1500 + trial * 150, trial % 2 == 0);
        if (trial % 3 == 2) { // partly ordered already: fewer, scattered reversals per pass
            auto& v = fast._NodeList();
            std::sort(v.begin() + 1, v.end() - 1, [](const auto& a, const auto& b) {
                return a->StartPt().X + a->StartPt().Y < b->StartPt().X + b->StartPt().Y;
            });
        }
        TSiteList ref = Copy(fast);
        fast.ImprovePath(60000, jumps[trial % 6]);
        ref.ImprovePathScan(60000, jumps[trial % 6]);
        ExpectSameOrder(fast, ref, trial);
    }
}

// A long path of short links (a snake over a lattice, some sites repeated, a few short stretches
// out of place) with a window longer than the path: the pass finds its reversals by searching the
// tree of link ends here rather than by weighing every stretch. With a shuffled head the first
// stretches are weighed one by one and turned before the tree is first searched, which must then
// hold the links as those reversals left them.
TEST(CutOrderIndex, ReversalPassOverShortLinksSameAsTheFullScan)
{
    std::mt19937 rng(9191);
    struct Case {
        int rows, disorder, longest;
        int32_t jump;
        float span;
        int shuffledHead; // sites at the start shuffled: long links, weighed one by one before any search
    };
    const Case cases[] = {{60, 30, 4, 5000, 0, 0}, {60, 60, 3, 4000, 0, 0},   {40, 40, 30, 2500, 0, 0},
                          {60, 30, 4, 5000, 6, 0}, {60, 30, 4, 5000, 0, 300}, {40, 60, 5, 600, 0, 150}};
    int changed = 0;
    for (int trial = 0; trial < int(std::size(cases)); ++trial) {
        const Case& c = cases[trial];
        TSiteList fast;
        fast.AddSite(TPointF(-1, 0), TPointF(-1, 0), -1);
        std::uniform_int_distribution<int> repeat(0, 7), open(0, 3);
        int id = 0;
        for (int r = 0; r < c.rows; ++r)
            for (int k = 0; k < 50; ++k) {
                const float x = float(r % 2 ? 49 - k : k), y = float(r);
                const TPointF e = open(rng) == 0 ? TPointF(x + 0.5f, y) : TPointF(x, y);
                fast.AddSite(TPointF(x, y), e, id++);
                if (repeat(rng) == 0)
                    fast.AddSite(TPointF(x, y), e, id++);
            }
        fast.AddSite(TPointF(-1, float(c.rows)), TPointF(-1, float(c.rows)), -1);
        auto& v = fast._NodeList();
        std::uniform_int_distribution<long> at(1, long(v.size()) - 40), len(2, c.longest);
        for (int d = 0; d < c.disorder; ++d) {
            const long a = at(rng);
            std::reverse(v.begin() + a, v.begin() + a + len(rng));
        }
        std::shuffle(v.begin() + 1, v.begin() + 1 + c.shuffledHead, rng);
        fast.SetMaxYSpan(c.span);
        TSiteList ref = Copy(fast);
        changed += ExpectSamePasses(
            fast, ref, trial, 2, [&](TSiteList& l, int run) { return l.ImprovePathBy(c.jump, run % 2 ? -1 : 1); },
            [&](TSiteList& l, int run) { return l.ImprovePathByScan(c.jump, run % 2 ? -1 : 1); });
        fast.ImprovePath(60000, c.jump);
        ref.ImprovePathScan(60000, c.jump);
        ExpectSameOrder(fast, ref, trial);
    }
    EXPECT_GT(changed, 4);
}

// A reversal found only by q's new link coming short (p's new link is longer than p's old one and
// the ends around the stretch's end lie out of p's reach), in a block of positions other than q's:
// that block must not be passed over, however its box of link-widened starts is rounded. The new
// link from q runs straight up, 100000 long against an old link of 100010.0006, so the box reaches
// 10 past q (1e-4 of the link); the other starts in the block lie above q, and the stretch between
// runs through a far cluster, where nothing else shortens.
TEST(CutOrderIndex, ReversalPassFindsAStretchAtTheEdgeOfItsBlocksReach)
{
    struct Case {
        float ox, oy; // where the fixture lies
        bool swapped; // x and y swapped
    };
    const Case cases[] = {{0, 0, false}, {0, 0, true}, {-3e6f, 5e5f, false}, {2e6f, -1e6f, true}};
    for (int trial = 0; trial < int(std::size(cases)); ++trial) {
        const Case& c = cases[trial];
        auto at = [&](float x, float y) {
            return c.swapped ? TPointF(c.ox + y, c.oy + x) : TPointF(c.ox + x, c.oy + y);
        };
        TSiteList fast;
        int id = 0;
        fast.AddSite(at(0, 0), at(0, 0), id++);      // p
        fast.AddSite(at(0, 10), at(20, 5e4f), id++); // q, 10 from p
        for (int k = 0; k < 37; ++k)                 // the cluster
            fast.AddSite(at(20 + k, 5e4f), at(20.5f + k, 5e4f), id++);
        const int last = id; // at position 39, its end 10.5 from p
        fast.AddSite(at(57, 5e4f), at(10.5f, 0), id++);
        fast.AddSite(at(0, 100010), at(300, 5e4f), id++); // at 40: 100000 from q, straight up
        for (int k = 1; k <= 4; ++k)
            fast.AddSite(at(300 + k, 5e4f), at(300 + k, 5e4f), id++);
        TSiteList ref = Copy(fast);
        EXPECT_TRUE(fast.ImprovePathBy(1000, 1)) << "trial " << trial;
        EXPECT_TRUE(ref.ImprovePathByScan(1000, 1)) << "trial " << trial;
        ExpectSameOrder(fast, ref, trial);
        EXPECT_EQ(ref.GetNode(1)->ID(), last) << "trial " << trial; // q to the cluster's end turned round
    }
}

TEST(CutOrderIndex, MoveAheadPassSameAsTheFullScan)
{
    std::mt19937 rng(6262);
    int changed = 0;
    for (int trial = 0; trial < 32; ++trial) {
        TSiteList fast = ShuffledSites(rng, 1 + trial * 20, trial % 2 == 0);
        TSiteList ref = Copy(fast);
        changed += ExpectSamePasses(
            fast, ref, trial, 4, [](TSiteList& l, int) { return l.ImprovePath_V2(); },
            [](TSiteList& l, int) { return l.ImprovePath_V2Scan(); });
    }
    EXPECT_GT(changed, 60);
}

TEST(CutOrderIndex, AnyLinkPassSameAsTheFullScan)
{
    std::mt19937 rng(7373);
    const float spans[] = {0, 0, 250};
    int changed = 0;
    for (int trial = 0; trial < 32; ++trial) {
        TSiteList fast = ShuffledSites(rng, 1 + trial * 20, trial % 2 == 0);
        fast.SetMaxYSpan(spans[trial % 3]);
        TSiteList ref = Copy(fast);
        changed += ExpectSamePasses(
            fast, ref, trial, 3, [](TSiteList& l, int) { return l.ImprovePath_Links(); },
            [](TSiteList& l, int) { return l.ImprovePath_LinksScan(); });
        // The sites are left linked in path order, as the scan leaves them.
        for (int32_t i = 0; i + 1 < fast.Nodecount(); ++i)
            if (ref.GetNode(i)->Next()) {
                ASSERT_EQ(fast.GetNode(i)->Next(), fast.GetNode(i + 1)) << "trial " << trial << " position " << i;
                ASSERT_EQ(fast.GetNode(i + 1)->Prev(), fast.GetNode(i)) << "trial " << trial << " position " << i;
            }
    }
    EXPECT_GT(changed, 60);
}

// Both move passes in turn on one path, as the sweep runs them: sites that found nothing stay
// settled from round to round until a new link comes near them.
TEST(CutOrderIndex, MovePassRoundsSameAsTheFullScan)
{
    std::mt19937 rng(4242);
    const float spans[] = {0, 0, 200};
    int changed = 0;
    for (int trial = 0; trial < 30; ++trial) {
        TSiteList fast = ShuffledSites(rng, 1 + trial * 8, trial % 2 == 0);
        fast.SetMaxYSpan(spans[trial % 3]);
        if (trial % 5 == 4) // reversed stretches first, as the sweep leaves the path
            fast.ImprovePath(60000, 1000);
        TSiteList ref = Copy(fast);
        const TSiteList before = Copy(fast);
        fast.ImproveMoves(11);
        ref.ImproveMovesScan(11);
        ExpectSameOrder(fast, ref, trial);
        TSiteList b = Copy(before);
        if (!SameOrder(fast, b))
            ++changed;
    }
    EXPECT_GT(changed, 20);
}

// Sites crowded onto few points (copies of each, on a coarse lattice): a site's search finds more
// link ends than it may test and falls back to the scan, and one pass's search settles sites for
// the other only when it was complete.
TEST(CutOrderIndex, MovePassRoundsOverCrowdedPointsSameAsTheFullScan)
{
    struct Case {
        int sites, copies;
        float span;
        bool reversedFirst;
    };
    const Case cases[] = {{40, 4, 0, false}, {60, 3, 0, true}, {90, 2, 200, false}, {150, 1, 0, true}};
    std::mt19937 rng(5151);
    int changed = 0;
    for (int trial = 0; trial < 24; ++trial) {
        const Case& c = cases[trial % 4];
        TSiteList fast = RandomSites(rng, c.sites, true);
        auto& v = fast._NodeList();
        const size_t real = v.size() - 1;
        for (size_t k = 1; k < real; ++k)
            for (int copy = 0; copy < c.copies; ++copy)
                v.insert(v.end() - 1, v[k]->Clone());
        std::shuffle(v.begin() + 1, v.end() - 1, rng);
        fast.SetMaxYSpan(c.span);
        if (c.reversedFirst)
            fast.ImprovePath(60000, 1000);
        TSiteList ref = Copy(fast);
        TSiteList before = Copy(fast);
        fast.ImproveMoves(11);
        ref.ImproveMovesScan(11);
        ExpectSameOrder(fast, ref, trial);
        if (!SameOrder(fast, before))
            ++changed;
    }
    EXPECT_GT(changed, 16);
}

// Long paths as a band leaves them before the passes: sites along a strip in the order of their
// x, zigzagging across it, so that the rounds make many moves and every move's new links come
// near many settled sites. Ends on a lattice of 5 units: equal distances and shared points.
TEST(CutOrderIndex, MovePassRoundsAlongAStripSameAsTheFullScan)
{
    struct Case {
        int sites;
        int height; // of the strip, in lattice steps
        float span;
    };
    const Case cases[] = {{300, 10, 0}, {500, 80, 0}, {400, 40, 150}};
    std::mt19937 rng(9393);
    for (int trial = 0; trial < 9; ++trial) {
        const Case& c = cases[trial % 3];
        std::uniform_int_distribution<int> dy(0, c.height), dx(0, 2), size(0, 3), kind(0, 3);
        TSiteList fast;
        fast.AddSite(TPointF(0, 0), TPointF(0, 0), -1);
        int x = 0;
        for (int k = 0; k < c.sites; ++k) {
            x += dx(rng);
            const float px = float(x) * 5, py = float(dy(rng)) * 5, w = float(size(rng)) * 5;
            if (kind(rng) == 0)
                fast.AddSite(TPointF(px, py), TPointF(px + w, py - w), k);
            else
                fast.AddSiteB(TBounds2D{{px, py}, {px + w, py + w}}, TBounds2D{{px, py}, {px + w, py + w}}, k);
        }
        fast.AddSite(TPointF(float(x) * 5, 0), TPointF(float(x) * 5, 0), -1);
        fast.SetMaxYSpan(c.span);
        TSiteList ref = Copy(fast);
        TSiteList before = Copy(fast);
        fast.ImproveMoves(11);
        ref.ImproveMovesScan(11);
        ExpectSameOrder(fast, ref, trial);
        EXPECT_FALSE(SameOrder(fast, before)) << "trial " << trial;
    }
}

// A band of n contours spread over a square field (3 to 25 units wide, 30 units apart on
// average), in the order of their left sides as the sweep hands a band to the passes.
TSiteList BandOfScatteredContours(int n, uint32_t seed)
{
    std::mt19937 rng(seed);
    const float side = 30.0f * std::sqrt(float(n));
    std::uniform_real_distribution<float> pos(0, side), size(3, 25);
    std::vector<TBounds2D> boxes;
    for (int k = 0; k < n; ++k) {
        const float x = pos(rng), y = pos(rng);
        boxes.push_back({{x, y}, {x + size(rng), y + size(rng)}});
    }
    std::sort(boxes.begin(), boxes.end(), [](const TBounds2D& a, const TBounds2D& b) { return a.Min.X < b.Min.X; });
    TSiteList L;
    L.AddSite(TPointF(0, side / 2), TPointF(0, side / 2), -1);
    for (int k = 0; k < n; ++k)
        L.AddSiteB(boxes[size_t(k)], boxes[size_t(k)], k);
    L.AddSite(TPointF(side, side / 2), TPointF(side, side / 2), -1);
    return L;
}

// The reversal pass passes over a site whose stretches nothing has changed since they gave
// nothing; finding that out reads the change times of the blocks of positions up to its farthest
// stretch end (a thousand positions, 32 blocks), which for the next site are nearly the same: the
// answer is kept from site to site until a reversal, not read again for each.
TEST(CutOrderIndex, ReversalPassReadsChangeTimesOncePerBlock)
{
    const int n = 20000;
    TSiteList L = BandOfScatteredContours(n, 6161);
    const uint64_t before = TSiteList::ChangeTimesRead();
    const int32_t passes = L.ImprovePath(60000, 1000);
    const uint64_t reads = TSiteList::ChangeTimesRead() - before;
    EXPECT_GE(passes, 2);
    EXPECT_GT(L.ImprovementSteps(), 0);
    EXPECT_LE(reads, uint64_t(2) * uint64_t(n) * uint64_t(passes)) << reads << " reads in " << passes << " passes";
}

// The passes' point trees are made once for a path and shared with the copies that keep other
// weights (each move pass keeps its settled sites in one): a band of 20,000 sites, as the sweep
// leaves it, costs the passes a few hundred bytes of tree a site, not a new tree for every copy.
TEST(CutOrderIndex, ImprovementPassesShareTheirPointTrees)
{
    const int n = 20000;
    TSiteList L = BandOfScatteredContours(n, 6161);
    L.ImprovePath(60000, 1000); // as the sweep runs the passes
    const uint64_t before = TSiteList::IndexBytesMade();
    const int64_t steps = L.ImprovementSteps();
    L.ImproveMoves(11);
    EXPECT_GT(L.ImprovementSteps(), steps);
    const uint64_t bytes = TSiteList::IndexBytesMade() - before;
    EXPECT_GT(bytes, 0u);
    EXPECT_LE(bytes, uint64_t(256) * uint64_t(n)) << bytes / uint64_t(n) << " bytes a site";
}

// A site that settles gives its two ends a weight in the settled sites' tree, which only the
// search for the sites a new link could take reads: the nodes above the settled sites are
// gathered again before that search, once for the whole run of sites settled since, not for every
// site. A round of the move passes over a path they already left (no move, so no search) gathers
// only the link ends' tree as it is made: fewer nodes than sites.
TEST(CutOrderIndex, SettledSitesGatherTheirTreeOnlyForASearch)
{
    const int n = 20000;
    TSiteList L = BandOfScatteredContours(n, 6161);
    L.ImprovePath(60000, 1000); // as the sweep runs the passes
    L.ImproveMoves(11);
    const int64_t steps = L.ImprovementSteps();
    const uint64_t before = TSiteList::IndexNodesGathered();
    L.ImproveMoves(11);
    const uint64_t nodes = TSiteList::IndexNodesGathered() - before;
    EXPECT_EQ(L.ImprovementSteps(), steps);
    EXPECT_GT(nodes, 0u);
    EXPECT_LE(nodes, uint64_t(n)) << nodes << " nodes gathered for " << n << " sites";
}

TEST(CutOrderIndex, TopDownSweepSameAsTheFullScan)
{
    std::mt19937 rng(8484);
    for (int trial = 0; trial < 26; ++trial) {
        // The last two are large enough for the passes to switch between searching and scanning.
        TSiteList fast = ShuffledSites(rng, trial < 24 ? 1 + trial * 30 : 3000, trial % 2 == 0);
        TSiteList ref = Copy(fast);
        const float gap = trial % 3 == 2 ? 40.0f : 5.0f; // narrow bands as well as a few wide ones
        fast.CalcPath_TopDownSweep(gap, 5);
        ref.CalcPath_TopDownSweepScan(gap, 5);
        ExpectSameOrder(fast, ref, trial);
        for (int32_t i = 0; i < fast.Nodecount(); ++i)
            ASSERT_EQ(fast.GetNode(i)->GroupNo(), ref.GetNode(i)->GroupNo()) << "trial " << trial << " position " << i;
    }
}

// The sweep hands each band's own site nodes to the band's path and back, made new in place,
// rather than a fresh node for every site (a hundred thousand sites would cost some nine
// megabytes of new memory): every contour's node after the sweep is one it had before, each once.
TEST(CutOrderIndex, TopDownSweepKeepsTheListsOwnSiteNodes)
{
    struct Case {
        int sites;
        bool lattice; // one band, else many
        float gap;
        bool scan;
    };
    std::mt19937 rng(5252);
    for (const Case& c : {Case{40, true, 5, false}, Case{3000, true, 5, false}, Case{600, false, 40, false},
                          Case{3000, false, 5, false}, Case{300, false, 5, true}}) {
        TSiteList L = ShuffledSites(rng, c.sites, c.lattice);
        std::set<const TSiteNode*> before;
        for (int32_t i = 0; i < L.Nodecount(); ++i)
            if (L.GetNode(i)->ID() >= 0)
                before.insert(L.GetNode(i));
        if (c.scan)
            L.CalcPath_TopDownSweepScan(c.gap, 5);
        else
            L.CalcPath_TopDownSweep(c.gap, 5);
        std::set<const TSiteNode*> after;
        int fresh = 0;
        for (int32_t i = 0; i < L.Nodecount(); ++i)
            if (L.GetNode(i)->ID() >= 0) {
                fresh += before.count(L.GetNode(i)) == 0 ? 1 : 0;
                after.insert(L.GetNode(i));
            }
        EXPECT_EQ(fresh, 0) << c.sites << " sites";
        EXPECT_EQ(after, before) << c.sites << " sites";
    }
}

// Contours scattered in stripes far apart, stripe k holding counts[k]: the top-down sweep makes a
// band of each.
TSiteList StripesOfContours(const std::vector<int>& counts, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> size(3, 25);
    TSiteList L;
    L.AddSite(TPointF(0, 0), TPointF(0, 0), -1);
    float top = 0;
    int id = 0;
    for (const int n : counts) {
        const float w = 30.0f * std::sqrt(float(n)) * 2, h = 30.0f * std::sqrt(float(n)) / 2;
        std::uniform_real_distribution<float> x(0, w), y(top, top + h);
        for (int k = 0; k < n; ++k) {
            const float px = x(rng), py = y(rng);
            const TBounds2D b{{px, py}, {px + size(rng), py + size(rng)}};
            L.AddSiteB(b, b, id++);
        }
        top += h + 500;
    }
    L.AddSite(TPointF(0, top), TPointF(0, top), -1);
    return L;
}

// A large sweep improves its bands side by side on the threads it may use: the order, the bands,
// the steps and the work counted are those of the calling thread alone, for every count.
TEST(CutOrderIndex, TopDownSweepImprovesItsBandsOnSeveralThreadsToTheSameOrder)
{
    const TSiteList base = StripesOfContours({3000, 5200, 1500, 4100, 700}, 3131);
    ASSERT_GE(base.Nodecount(), TSiteList::kSitesForThreads);
    struct Work {
        uint64_t reads, visited, gathered, bytes, helped;
    };
    auto sweep = [&](TSiteList& L, int32_t threads) {
        const Work before{TSiteList::ChangeTimesRead(), TSiteList::IndexNodesVisited(), TSiteList::IndexNodesGathered(),
                          TSiteList::IndexBytesMade(), TSiteList::BandsOnHelperThreads()};
        L.SetThreads(threads);
        L.CalcPath_TopDownSweep(5, 5);
        return Work{TSiteList::ChangeTimesRead() - before.reads, TSiteList::IndexNodesVisited() - before.visited,
                    TSiteList::IndexNodesGathered() - before.gathered, TSiteList::IndexBytesMade() - before.bytes,
                    TSiteList::BandsOnHelperThreads() - before.helped};
    };
    TSiteList ref = Copy(base);
    const Work alone = sweep(ref, 1);
    EXPECT_EQ(alone.helped, 0u);
    EXPECT_GT(alone.visited, 0u);
    for (const int32_t threads : {2, 3, 8}) {
        SCOPED_TRACE(threads);
        TSiteList L = Copy(base);
        const Work w = sweep(L, threads);
        ExpectSameOrder(L, ref, threads);
        for (int32_t i = 0; i < L.Nodecount(); ++i)
            ASSERT_EQ(L.GetNode(i)->GroupNo(), ref.GetNode(i)->GroupNo()) << "position " << i;
        EXPECT_EQ(L.ImprovementSteps(), ref.ImprovementSteps());
        EXPECT_GT(w.helped, 0u) << "every band improved on the calling thread";
        EXPECT_EQ(w.reads, alone.reads);
        EXPECT_EQ(w.visited, alone.visited);
        EXPECT_EQ(w.gathered, alone.gathered);
        EXPECT_EQ(w.bytes, alone.bytes);
    }
    // Few sites stay on the calling thread.
    TSiteList small = StripesOfContours({300, 200, 400}, 77);
    EXPECT_EQ(sweep(small, 8).helped, 0u);
}

// Every indexed step against its scan on one list: the order, flips and (for the chains that set
// them) bands and pages.
void ExpectEveryStepSameAsTheScan(const TSiteList& list, float page, int trial)
{
    auto run = [&](auto fastStep, auto refStep, bool groups) {
        TSiteList fast = Copy(list), ref = Copy(list);
        fastStep(fast);
        refStep(ref);
        ExpectSameOrder(fast, ref, trial);
        if (groups) {
            for (int32_t i = 0; i < fast.Nodecount(); ++i)
                ASSERT_EQ(fast.GetNode(i)->GroupNo(), ref.GetNode(i)->GroupNo())
                    << "trial " << trial << " position " << i;
        }
    };
    for (const int32_t jump : {3, 40, 5000})
        run([&](TSiteList& l) { l.ImprovePath(60000, jump); }, [&](TSiteList& l) { l.ImprovePathScan(60000, jump); },
            false);
    run([](TSiteList& l) { l.ImproveMoves(11); }, [](TSiteList& l) { l.ImproveMovesScan(11); }, false);
    run([&](TSiteList& l) { l.CalcPath_MinB_YPages(page); }, [&](TSiteList& l) { l.CalcPath_MinB_YPagesScan(page); },
        true);
    run([](TSiteList& l) { l.CalcPath_MinDist(); }, [](TSiteList& l) { l.CalcPath_MinDistScan(); }, false);
    run([](TSiteList& l) { l.CalcPath_TopDownSweep(5, 5); }, [](TSiteList& l) { l.CalcPath_TopDownSweepScan(5, 5); },
        true);
}

// Sites whose ends are drawn from a few x and a few y values (open paths or single points).
TSiteList SitesFrom(std::mt19937& rng, const std::vector<double>& xs, const std::vector<double>& ys, int n, bool open)
{
    std::uniform_int_distribution<size_t> ix(0, xs.size() - 1), iy(0, ys.size() - 1);
    auto pick = [&]() { return TPointF(float(xs[ix(rng)]), float(ys[iy(rng)])); };
    TSiteList L;
    L.AddSite(TPointF(float(xs.front()), float(ys.front())), TPointF(float(xs.front()), float(ys.front())), -1);
    for (int k = 0; k < n; ++k) {
        const TPointF a = pick();
        L.AddSite(a, open ? pick() : a, k);
    }
    L.AddSite(TPointF(float(xs.back()), float(ys.back())), TPointF(float(xs.back()), float(ys.back())), -1);
    return L;
}

// Far from the origin the float rounding of Dist (up to half a unit at 1e7) is as large as the
// lattice step, and on one line a link is as long as its larger coordinate difference, which is
// what the reversal scan's float pre-filter and the blocks' reach weigh against the links: without
// the pre-filter's margin a stretch whose new links tie the old ones in float is passed over here.
TEST(CutOrderIndex, EveryStepSameAsTheFullScanFarFromTheOrigin)
{
    std::mt19937 rng(7070);
    struct Case {
        std::vector<double> xs, ys;
        float page;
    };
    std::vector<double> line, wide;
    std::uniform_int_distribution<int> c(0, 1 << 24);
    for (int k = 0; k < 40; ++k) {
        line.push_back(double(c(rng)));     // integers up to 2^24: exact in float, squares rounded
        wide.push_back(double(c(rng)) * 3); // beyond 2^24: float spacing 2 and 4
    }
    const std::vector<Case> cases = {
        {line, {1e7}, 0},                                               // all on one horizontal line
        {wide, {-5, 3e7}, 1e7},                                         // two lines, a page between them
        {{1e7, 1e7 + 1, 1e7 + 2, 1e7 + 3}, {1e7, 1e7 + 1, 1e7 + 2}, 1}, // a unit lattice at 1e7
        {{0, 1, 1e7, 1e7 + 1, 2e7}, {0, 1e7}, 1e7},                     // near and far ends mixed, pages at 1e7
        {{1e15, 1e15 + 1e8, 2e15}, {0, 1e15}, 0},                       // at the limit of the searches' slack
    };
    for (size_t k = 0; k < cases.size(); ++k)
        for (int n : {1, 2, 5, 60, 300})
            ExpectEveryStepSameAsTheScan(SitesFrom(rng, cases[k].xs, cases[k].ys, n, n % 2 == 0), cases[k].page,
                                         int(k) * 1000 + n);
}

// Lists with nothing to choose between: every site on one point (zero-length paths or closed
// contours with point bounds), a single site or two between the ends, a 3-4-5 triangle whose
// distances tie exactly. Ties go to the lowest position in both.
TEST(CutOrderIndex, EveryStepSameAsTheFullScanOnDegenerateLists)
{
    std::mt19937 rng(8080);
    for (int n : {0, 1, 2, 3, 40, 200}) {
        ExpectEveryStepSameAsTheScan(SitesFrom(rng, {7}, {7}, n, false), 10, n);
        ExpectEveryStepSameAsTheScan(SitesFrom(rng, {0, 3, 4}, {0, 4, 3}, n, true), 10, 100 + n);
        TSiteList boxes;
        boxes.AddSite(TPointF(0, 0), TPointF(0, 0), -1);
        for (int k = 0; k < n; ++k) // point bounds on page boundaries (pages of 10)
            boxes.AddSiteB(TBounds2D{{10, float(10 * (k % 3))}, {10, float(10 * (k % 3))}},
                           TBounds2D{{10, float(10 * (k % 3))}, {10, float(10 * (k % 3))}}, k);
        boxes.AddSite(TPointF(0, 0), TPointF(0, 0), -1);
        ExpectEveryStepSameAsTheScan(boxes, 10, 200 + n);
    }
}

} // namespace

// Small clusters of sites far apart in a wide field, the path through them with stretches turned
// round: the links are short against the field, so the pass searches the tree of link ends for
// nearly every site, after reversals made since the tree was built. A reversal can lengthen one of
// its two new links; a later search reaches that link's end only by the link's new length, so the
// tree must have taken the weights changed since its last search (built lazily, it is given them
// at the next one).
TEST(CutOrderIndex, ReversalPassOverFarClustersSameAsTheFullScan)
{
    int changed = 0;
    for (int trial = 40; trial < 50; ++trial) {
        std::mt19937 rng(777 + trial);
        TSiteList fast;
        fast.AddSite(TPointF(-1, 0), TPointF(-1, 0), -1);
        const int clusters = 40 + trial % 60, per = 20 + trial % 30;
        std::uniform_real_distribution<float> field(0, 10000);
        std::uniform_int_distribution<int> open(0, 3), cell(0, 9);
        int id = 0;
        for (int c = 0; c < clusters; ++c) {
            const float cx = std::floor(field(rng)), cy = std::floor(field(rng));
            for (int k = 0; k < per; ++k) {
                const float x = cx + float(cell(rng)), y = cy + float(cell(rng));
                const TPointF e = open(rng) == 0 ? TPointF(x + 0.5f, y) : TPointF(x, y);
                fast.AddSite(TPointF(x, y), e, id++);
            }
        }
        fast.AddSite(TPointF(-1, 1), TPointF(-1, 1), -1);
        auto& v = fast._NodeList();
        std::uniform_int_distribution<long> at(1, long(v.size()) - 60), len(2, 2 + trial % 50);
        for (int d = 0; d < 5 + trial % 30; ++d) {
            const long a = at(rng);
            std::reverse(v.begin() + a, v.begin() + a + len(rng));
        }
        TSiteList ref = Copy(fast);
        // A window longer than the path: every stretch after a site is weighed.
        changed += ExpectSamePasses(
            fast, ref, trial, 3, [&](TSiteList& l, int run) { return l.ImprovePathBy(8000, run % 2 ? -1 : 1); },
            [&](TSiteList& l, int run) { return l.ImprovePathByScan(8000, run % 2 ? -1 : 1); });
    }
    EXPECT_GT(changed, 10); // the passes do turn stretches round
}

// Links of about 1.4e17 units beside links of a few: a reversal's change, summed in double, can
// round below zero both ways round, and the passes turned the same stretches back and forth until
// their time ran out.
TEST(CutOrderIndex, ReversalPassesEndOverFarApartSites)
{
    const float far = 0x1.0095bap+57f;
    const float pts[][2] = {{-1, far},  {0, 2},       {2.5f, -2.5f}, {4, 10},  {4, 12},
                            {5.25f, 1}, {5.25f, far}, {6.75f, 11},   {55, 20}, {55, far}};
    std::vector<int32_t> orders[2];
    for (const bool scan : {true, false}) {
        TSiteList L;
        int id = 0;
        for (const auto& p : pts)
            L.AddSite(TPointF(p[0], p[1]), TPointF(p[0], p[1]), id++);
        const int32_t passes = scan ? L.ImprovePathScan(3000, 1000) : L.ImprovePath(3000, 1000);
        // The passes end on their own, long before their time would (thousands of passes).
        EXPECT_LE(passes, 20) << (scan ? "scan" : "indexed");
        ASSERT_EQ(L.Nodecount(), int32_t(std::size(pts)));
        for (int32_t i = 0; i < L.Nodecount(); ++i)
            orders[scan ? 0 : 1].push_back(L.GetNode(i)->ID());
    }
    EXPECT_EQ(orders[0], orders[1]);
}

// A closed contour's site has both ends at one point, offered by the chains' searches one after
// the other: each chain measures such a site once for both, for about half the entries offered,
// and a point tree takes both out of the search at once.
TEST(CutOrderIndex, ChainsMeasureAClosedSiteOnceForBothEnds)
{
    struct Chain {
        const char* name;
        void (*run)(TSiteList&);
    };
    const Chain chains[] = {
        {"nearest neighbour", [](TSiteList& L) { L.CalcPath_MinDist(); }},
        {"bounds in pages", [](TSiteList& L) { L.CalcPath_MinB_YPages(50); }},
        {"engraving", [](TSiteList& L) { L.CalcPath_EngravingDiag(); }},
    };
    for (const Chain& chain : chains) {
        SCOPED_TRACE(chain.name);
        std::mt19937 rng(99);
        std::uniform_real_distribution<float> pos(0, 2000), size(3, 25);
        TSiteList L;
        L.AddSite(TPointF(0, 0), TPointF(0, 0), -1);
        for (int k = 0; k < 3000; ++k) {
            const float x = pos(rng), y = pos(rng);
            const TBounds2D b{{x, y}, {x + size(rng), y + size(rng)}};
            L.AddSiteB(b, b, k);
        }
        L.AddSite(TPointF(0, 2000), TPointF(0, 2000), -1);
        TSiteList ref = Copy(L);
        const uint64_t offered = TSiteList::IndexEntriesOffered(), measured = TSiteList::SitesMeasured();
        const uint64_t walked = TSiteList::IndexRemovalWalks();
        chain.run(L);
        const uint64_t o = TSiteList::IndexEntriesOffered() - offered, m = TSiteList::SitesMeasured() - measured;
        ASSERT_GT(o, 3000u);
        EXPECT_LE(m, o * 6 / 10) << m << " sites measured for " << o << " entries";
        // the engraving chain's point tree takes a used site's two ends out in one walk, mostly
        const uint64_t walks = TSiteList::IndexRemovalWalks() - walked;
        if (chain.run == chains[2].run) {
            EXPECT_LE(walks, uint64_t(3000 * 12 / 10)) << walks << " walks for 3000 sites";
        }
        // and the same order as measuring every entry
        if (chain.run == chains[0].run)
            ref.CalcPath_MinDistScan();
        else if (chain.run == chains[1].run)
            ref.CalcPath_MinB_YPagesScan(50);
        else
            ref.CalcPath_EngravingDiagScan();
        ExpectSameOrder(L, ref, 0);
    }
}

namespace {

struct TChainCase {
    const char* name;
    void (*fast)(TSiteList&);
    void (*scan)(TSiteList&);
};

const TChainCase kChains[] = {
    {"nearest neighbour", [](TSiteList& L) { L.CalcPath_MinDist(); }, [](TSiteList& L) { L.CalcPath_MinDistScan(); }},
    {"bounds in pages", [](TSiteList& L) { L.CalcPath_MinB_YPages(50); },
     [](TSiteList& L) { L.CalcPath_MinB_YPagesScan(50); }},
    {"engraving", [](TSiteList& L) { L.CalcPath_EngravingDiag(); },
     [](TSiteList& L) { L.CalcPath_EngravingDiagScan(); }},
};

// Random sites on a lattice, then some of them stacked many times over (clones, so equal ends and
// bounds), shuffled.
TSiteList StackedSites(std::mt19937& rng, int n, int stacks, int copies)
{
    TSiteList L = RandomSites(rng, n, true);
    auto& v = L._NodeList();
    TSiteNodeVec more;
    for (int s = 0; s < stacks && v.size() > 2; ++s) {
        const size_t k = 1 + rng() % (v.size() - 2);
        for (int c = 0; c < copies; ++c)
            more.push_back(v[k]->Clone());
    }
    for (auto& m : more)
        v.insert(v.end() - 1, std::move(m));
    std::shuffle(v.begin() + 1, v.end() - 1, rng);
    return L;
}

} // namespace

// Copies stacked on each other are indexed once: the chains give the scans' order, flips and
// pages, and look at a stack once a step, so the work grows with the sites, not their square.
TEST(CutOrderIndex, ChainsOverStackedCopiesSameAsTheFullScanInLinearWork)
{
    for (const TChainCase& chain : kChains) {
        SCOPED_TRACE(chain.name);
        std::mt19937 rng(7373);
        for (int trial = 0; trial < 12; ++trial) {
            TSiteList fast = StackedSites(rng, 1 + trial * 30, 1 + trial % 4, 5 + trial * 20);
            TSiteList ref = Copy(fast);
            chain.fast(fast);
            chain.scan(ref);
            ExpectSameOrder(fast, ref, trial);
        }
        for (const int copies : {1000, 4000}) {
            TSiteList L;
            L.AddSite(TPointF(0, 0), TPointF(0, 0), -1);
            int id = 0;
            for (int c = 0; c < copies; ++c) { // a ring and its hole, copy after copy
                L.AddSiteB(MakeBoundsXY(10, 10, 90, 80), MakeBoundsXY(10, 10, 90, 80), id++);
                L.AddSiteB(MakeBoundsXY(40, 30, 60, 50), MakeBoundsXY(40, 30, 60, 50), id++);
            }
            L.AddSite(TPointF(0, 100), TPointF(0, 100), -1);
            const uint64_t offered = TSiteList::IndexEntriesOffered(), measured = TSiteList::SitesMeasured();
            chain.fast(L);
            const uint64_t work =
                TSiteList::IndexEntriesOffered() - offered + TSiteList::SitesMeasured() - measured;
            EXPECT_LE(work, uint64_t(8 * L.Nodecount())) << copies << " copies";
            ASSERT_EQ(L.Nodecount(), 2 * copies + 2);
        }
    }
}

// Sites with an end at infinity, or with ends so far out that the chain's frame cannot place them
// (the engraving chain stretches y tenfold), among ordinary sites: the same order as the scans,
// and the ordinary sites still found through the index rather than by measuring every site.
TEST(CutOrderIndex, ChainsOverSitesAtInfinitySameAsTheFullScanWithoutFallingBack)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const TPointF odd[][2] = {
        {{inf, 5}, {inf, 5}},     {{-inf, inf}, {3, 4}},   {{5, 5}, {5, inf}},     {{nan, 1}, {2, 2}},
        {{1e38f, 1e38f}, {1e38f, 1e38f}}, {{-3e38f, 2e38f}, {3e38f, -2e38f}}, {{7, 3e38f}, {8, 3e38f}},
    };
    for (const TChainCase& chain : kChains) {
        SCOPED_TRACE(chain.name);
        if (chain.fast == kChains[1].fast)
            continue; // (bounds not finite: the bounds chain is the scan)
        std::mt19937 rng(8484);
        for (int trial = 0; trial < 24; ++trial) {
            TSiteList fast = RandomSites(rng, 1 + trial * 20, trial % 2 == 0);
            auto& v = fast._NodeList();
            for (int k = 0; k <= trial % 5; ++k) {
                const auto& e = odd[rng() % std::size(odd)];
                v.insert(v.begin() + 1 + std::ptrdiff_t(rng() % (v.size() - 1)),
                         TSiteNode::CreateLine(e[0], e[1], 10000 + k));
            }
            if (trial % 6 == 5) // the first site too
                v.front() = TSiteNode::CreateLine(odd[trial % std::size(odd)][0], odd[trial % std::size(odd)][1], -1);
            TSiteList ref = Copy(fast);
            chain.fast(fast);
            chain.scan(ref);
            ExpectSameOrder(fast, ref, trial);
        }
        // Two sites far out among many: the chain keeps its index for the rest, and measures about
        // as many sites as without them.
        TSiteList L = RandomSites(rng, 20000, false), plain = Copy(L);
        L._NodeList().insert(L._NodeList().begin() + 5000, TSiteNode::CreateLine({1e38f, 1e38f}, {1e38f, 1e38f}, 90001));
        L._NodeList().insert(L._NodeList().begin() + 9000, TSiteNode::CreateLine({inf, 0}, {inf, 0}, 90002));
        uint64_t measured = TSiteList::SitesMeasured();
        chain.fast(plain);
        const uint64_t alone = TSiteList::SitesMeasured() - measured;
        measured = TSiteList::SitesMeasured();
        chain.fast(L);
        EXPECT_LE(TSiteList::SitesMeasured() - measured, 2 * alone + uint64_t(4 * L.Nodecount())) << alone;
    }
}

// A site at infinity has no direction: the engraving chain turns its frame by the others (here
// rising lines, whose frame starts from (5000, -5000)).
TEST(CutOrderIndex, EngravingFrameIgnoresSitesAtInfinity)
{
    const float inf = std::numeric_limits<float>::infinity();
    TSiteList L;
    L.AddSite(TPointF(0, 0), TPointF(0, 0), -1);
    for (int k = 0; k < 3; ++k)
        L.AddSite(TPointF(float(k) * 100, 0), TPointF(float(k) * 100 + 50, 50), k);
    for (int k = 0; k < 5; ++k)
        L.AddSite(TPointF(inf, inf), TPointF(inf, inf), 10 + k);
    L.AddSite(TPointF(0, 0), TPointF(0, 0), -1);
    L.CalcPath_EngravingDiag();
    EXPECT_EQ(L.GetNode(0)->StartPt().X, 5000.0f);
    EXPECT_EQ(L.GetNode(0)->StartPt().Y, -5000.0f);
    EXPECT_EQ(L.Nodecount(), 10);
}

// Keys equal bit for bit share a group, numbered by its first member in key order, whatever the
// keys (a lattice of boxes, stacked copies, keys differing in one word, zeros of both signs and
// NaNs): as a plain map of first members gives; the table looks at a few slots a key.
TEST(CutOrderIndex, AlikeKeysGroupByTheirFirstMemberInLinearWork)
{
    using cutorder::detail::TAlikeKey;
    auto bits = [](float v) { return std::bit_cast<uint32_t>(v); };
    auto boxKey = [&](float x0, float y0, float x1, float y1) {
        return TAlikeKey{bits(x0), bits(y0), bits(x1), bits(y1), 0, 0, 0, 0};
    };
    std::mt19937 rng(9191);
    std::vector<std::pair<const char*, std::vector<TAlikeKey>>> cases;
    {
        std::vector<TAlikeKey> k; // boxes on a lattice, each once
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                k.push_back(boxKey(float(x) * 30, float(y) * 30, float(x) * 30 + 10, float(y) * 30 + 10));
        cases.emplace_back("lattice", std::move(k));
    }
    {
        std::vector<TAlikeKey> k; // a ring and its hole, copy after copy, among a few others
        for (int c = 0; c < 20000; ++c) {
            k.push_back(boxKey(10, 10, 90, 80));
            k.push_back(boxKey(40, 30, 60, 50));
            if (c % 97 == 0)
                k.push_back(boxKey(float(c), 0, float(c) + 5, 5));
        }
        cases.emplace_back("stacked", std::move(k));
    }
    {
        std::vector<TAlikeKey> k; // one word apart, drawn with repeats
        std::uniform_int_distribution<uint32_t> word(0, 3000);
        for (int c = 0; c < 30000; ++c) {
            TAlikeKey key{};
            key[size_t(c % 8)] = word(rng);
            k.push_back(key);
        }
        cases.emplace_back("one word", std::move(k));
    }
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        std::vector<TAlikeKey> k;
        for (int c = 0; c < 64; ++c)
            for (const float v : {0.0f, -0.0f, nan, -nan, 1.0f})
                k.push_back(boxKey(v, float(c % 3), v, 0));
        cases.emplace_back("zeros and NaNs", std::move(k));
    }
    for (const auto& [name, keys] : cases) {
        SCOPED_TRACE(name);
        std::map<TAlikeKey, int32_t> firstOf;
        std::vector<int32_t> expected;
        int32_t expectedGroups = 0;
        for (const TAlikeKey& k : keys) {
            const auto [it, isNew] = firstOf.emplace(k, expectedGroups);
            expectedGroups += isNew ? 1 : 0;
            expected.push_back(it->second);
        }
        const uint64_t before = cutorder::detail::AlikeSlotsCount();
        int32_t groups = -1;
        const std::vector<int32_t> got = cutorder::detail::GroupAlike(keys, groups);
        const uint64_t looked = cutorder::detail::AlikeSlotsCount() - before;
        EXPECT_EQ(groups, expectedGroups);
        EXPECT_EQ(got, expected);
        EXPECT_LE(looked, 3 * uint64_t(keys.size()));
    }
}
