// The list checks that answer two questions in one pass (links and geometry, junctions and links,
// re-indexing and links, the contour walk's back links) against the separate checks they stand
// for, on lists with links cut and ends moved at random.
#include "weld/QRSegFixtures.h"
#include "platform/Exceptions.h"
#include "weld/qrseg/QRSegUtils.h"
#include <gtest/gtest.h>
#include <random>

using namespace qrseg;
using namespace qrtest;

namespace {

struct TSaved {
    TQRSegment* next;
    TQRSegment* prev;
    TPointF start, end;
};

bool GeoPasses(const TSegList& L)
{
    try {
        return L.ValidateSegGeo();
    } catch (const EAssertionFailed&) {
        return false;
    }
}

// Squares whose corners are junctions 0, 1, 2, ...: each segment ends at one and the next starts there.
void AddJunctionSquares(TSegList& L, TJunctionPtList& J, int Count)
{
    for (int k = 0; k < Count; ++k)
        AddSquare(L, 1000.0f + 7000.0f * float(k), 1000, 5000);
    for (TQRSegment* s : L.List()) {
        auto j = std::make_unique<TJunctionPt>();
        j->X = int32_t(s->FEndPt.X);
        j->Y = int32_t(s->FEndPt.Y);
        j->JunctionNo = int32_t(J.size());
        j->IndexNo = int32_t(J.size());
        s->FJ1 = s->FNext->FJ0 = j->JunctionNo;
        J.push_back(std::move(j));
    }
}

TEST(QRCombinedChecks, AgreeWithSeparateChecksOnDamagedLists)
{
    std::mt19937 rng(4242);
    for (int trial = 0; trial < 200; ++trial) {
        TSegList L;
        TJunctionPtList J;
        AddJunctionSquares(L, J, 1 + trial % 4);
        std::vector<TSaved> saved;
        for (TQRSegment* s : L.List())
            saved.push_back({s->FNext, s->FPrev, s->FStartPt, s->FEndPt});
        const size_t n = L.List().size();
        std::uniform_int_distribution<size_t> pick(0, n - 1);
        std::uniform_int_distribution<int> what(0, 5);
        const int damage = trial % 5 == 0 ? 0 : 1 + int(trial % 3);
        for (int d = 0; d < damage; ++d) {
            TQRSegment* s = L.List()[pick(rng)];
            switch (what(rng)) {
            case 0: s->FNext = nullptr; break;
            case 1: s->FPrev = nullptr; break;
            case 2: s->FEndPt.X += 1; break;
            case 3: s->FStartPt.Y -= 1; break;
            case 4: J[size_t(s->FJ1)]->Y += 1; break;
            default: s->FJ0 = -1; break; // no junction: nothing to check at its start
            }
        }
        const bool links = L.ValidateSegList();
        const bool geo = GeoPasses(L);
        const bool atJunctions = L.ValidateSegsAreAtJunctions(J);
        bool geoOk = !geo;
        EXPECT_EQ(L.ValidateSegListAndGeo(geoOk), links) << "trial " << trial;
        EXPECT_EQ(geoOk, geo) << "trial " << trial;
        bool linksOk = !links;
        EXPECT_EQ(L.ValidateSegsAreAtJunctionsAndLinks(J, linksOk), atJunctions) << "trial " << trial;
        if (atJunctions) {
            EXPECT_EQ(linksOk, links) << "trial " << trial;
        }
        for (size_t i = 0; i < n; ++i)
            L.List()[i]->FIndexNo = -5;
        EXPECT_EQ(L.ReIndexValidatingLinks(), links) << "trial " << trial;
        for (size_t i = 0; i < n; ++i)
            EXPECT_EQ(L.List()[i]->FIndexNo, int32_t(i));
        for (size_t i = 0; i < n; ++i) {
            TQRSegment* s = L.List()[i];
            s->FNext = saved[i].next;
            s->FPrev = saved[i].prev;
            s->FStartPt = saved[i].start;
            s->FEndPt = saved[i].end;
        }
    }
}

// Replacing split segments by their pieces answers the link check of the list it leaves, and
// whether any segment of it has a junction number.
TEST(QRCombinedChecks, SplitReplacementAnswersTheLinkCheck)
{
    std::mt19937 rng(977);
    for (int trial = 0; trial < 120; ++trial) {
        TSegList L;
        AddSquare(L, 1000, 1000, 5000);
        AddSquare(L, 9000, 1000, 3000);
        std::uniform_int_distribution<int> coin(0, 2);
        for (TQRSegment* s : L.List())
            if (coin(rng) == 0) {
                s->AddSplitChild(0.5f, s->Eval(0.5f));
                s->AddSplitChild(1, s->FEndPt);
            }
        L.RelinkSubSegs(true, false);
        // What the new list holds: the pieces of split segments, the others themselves.
        TSegPtrs after;
        std::vector<uint8_t> lastPiece;
        for (TQRSegment* s : L.List()) {
            if (!s->FFirstSub) {
                after.push_back(s);
                lastPiece.push_back(1);
                continue;
            }
            for (TQRSegment* c = s->FFirstSub;; c = c->FNext) {
                after.push_back(c);
                lastPiece.push_back(c == s->FLastSub);
                if (c == s->FLastSub)
                    break;
            }
        }
        std::uniform_int_distribution<size_t> pick(0, after.size() - 1);
        for (int d = 0; d < trial % 3; ++d) {
            const size_t k = pick(rng);
            if (coin(rng) == 0 && lastPiece[k])
                after[k]->FNext = nullptr; // a piece's forward link leads to its sibling: kept
            else
                after[k]->FPrev = nullptr;
        }
        if (trial % 4 == 1)
            after[pick(rng)]->FJ0 = 3;
        if (trial % 4 == 2)
            after[pick(rng)]->FJ1 = 0;
        bool linksOk = trial % 2 == 0, anyJunction = trial % 3 == 0;
        L.ReplaceSplitSegs(false, &linksOk, &anyJunction);
        EXPECT_EQ(L.List().size(), after.size());
        EXPECT_EQ(linksOk, L.ValidateSegList()) << "trial " << trial;
        bool junction = false;
        for (const TQRSegment* s : L.List())
            junction |= s->FJ0 >= 0 || s->FJ1 >= 0;
        EXPECT_EQ(anyJunction, junction) << "trial " << trial;
    }
}

// The contour walk reaches every segment through its forward links, so a missing back link is all
// it has to look for; it raises the link check's error either way.
TEST(QRCombinedChecks, ContourWalkRaisesOnAMissingBackLink)
{
    for (const bool cut : {false, true}) {
        TSegList L;
        AddSquare(L, 1000, 1000, 5000);
        AddSquare(L, 9000, 1000, 3000);
        L.RebuildContourlist();
        TQRSegment* s = L.List()[5];
        TQRSegment* prev = s->FPrev;
        if (cut)
            s->FPrev = nullptr;
        if (cut)
            EXPECT_THROW(L.UpdateContoursSkipListsAndOverlaps(), EAssertionFailed);
        else
            EXPECT_NO_THROW(L.UpdateContoursSkipListsAndOverlaps());
        s->FPrev = prev;
        EXPECT_EQ(L.ContourList().size(), 2u);
    }
}

} // namespace
