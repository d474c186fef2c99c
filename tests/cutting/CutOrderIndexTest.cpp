// The indexed cutting-order steps (nearest-neighbour, engraving and bounds chains, container push)
// against the scans over every remaining node they replace: the same order, flips and pages on
// seeded random site lists, with ends on a coarse lattice so that equal distances (ties broken by
// the lowest position) and equal or nested bounds are common.
#include "cutting/RawGeoCutPathSorter.h"
#include <gtest/gtest.h>
#include <random>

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
        default:
            L.AddSiteB(b, b, k);
            break;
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

} // namespace
