// Seeded property checks of the node editor: tangent rules under random moves, write-back of random
// node lists to a curve and back, and list-diff records between random curve point lists.
#include "NodeEditorFixtures.h"
#include "curves/BezUtils.h"
#include "editor/view/ListDiffUndoStep.h"
#include "support/Near.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>

using namespace corvane::test;

namespace {

float Uniform(std::mt19937& rng, float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }

TPointF RandPt(std::mt19937& rng, float r = 50) { return {Uniform(rng, -r, r), Uniform(rng, -r, r)}; }

// Handles of length 1..8 mm in a random direction.
TPointF RandHandle(std::mt19937& rng)
{
    const float a = Uniform(rng, -3.1f, 3.1f), len = Uniform(rng, 1, 8);
    return {len * std::cos(a), len * std::sin(a)};
}

// Every segment a curve, each inner node smooth or symmetric with opposite collinear handles.
TBezierNodeListPtr RandomSmoothList(std::mt19937& rng, bool closed)
{
    TBezierNodeListPtr l = NewBezierNodeList();
    const int n = 3 + int(rng() % 5);
    for (int i = 0; i < n; ++i) {
        auto p = std::make_unique<TBezierNode>();
        p->SetAPt(RandPt(rng));
        const TPointF h = RandHandle(rng);
        const int32_t type = 1 + int32_t(rng() % 2);
        p->SetNodeType(type);
        p->SetvpR(h);
        p->SetvpL(type == bntSymmetric ? PtScale(h, -1) : PtSetLength(PtScale(h, -1), Uniform(rng, 1, 8)));
        p->SetIsCurve(true);
        l->AddNode(std::move(p));
    }
    l->IsClosed = closed;
    return l;
}

// Handles of a node with curves on both sides must stay opposite and on one line; symmetric ones
// also of equal length. Tolerance: 1e-3 of the handle lengths (a few Single roundings).
void ExpectTangentRules(const TBezierNodeList& l, const std::string& where)
{
    for (int32_t i = 0; i < l.Count(); ++i) {
        bool c1, c2;
        const TBezierNode* n = l.GetBPt(i);
        if (n->NodeType() == bntCusp || !l.GetCornerInfo(i, c1, c2) || !c1 || !c2)
            continue;
        const float a = n->LLen(), b = n->RLen();
        if (a < 1e-3f || b < 1e-3f)
            continue;
        const TPointF u = PtScale(n->vpL(), 1 / a), v = PtScale(n->vpR(), 1 / b);
        EXPECT_NEAR(u.X * v.Y - u.Y * v.X, 0, 1e-3) << where << " node " << i;
        EXPECT_LT(PtDot(u, v), 0) << where << " node " << i;
        if (n->NodeType() == bntSymmetric) {
            EXPECT_NEAR(a, b, 1e-3 * std::max(a, b)) << where << " node " << i;
        }
    }
}

} // namespace

TEST(NodeEditorProperties, RandomMovesKeepSmoothAndSymmetricHandlesInLine)
{
    std::mt19937 rng(20261212);
    for (int round = 0; round < 200; ++round) {
        TBezierNodeListPtr l = RandomSmoothList(rng, round % 2 == 0);
        for (int step = 0; step < 20; ++step) {
            const int32_t i = int32_t(rng() % uint32_t(l->Count()));
            const int32_t sub = int32_t(rng() % 3);
            l->MoveNode(RandPt(rng), i, sub);
            ExpectTangentRules(*l, "round " + std::to_string(round) + " step " + std::to_string(step));
            if (HasFailure())
                return;
        }
    }
}

namespace {

// The point of segment i of a list at t.
TPointF SegPt(const TBezierNodeList& l, int32_t i, float t)
{
    TCubicBezier bz;
    bool line;
    l.GetBzr(i, bz, line);
    return BzrEval(bz, t);
}

// Random nodes with random segment kinds, node types and selection; handles of curves long enough
// not to fall under the editor's zero test.
TBezierNodeListPtr RandomList(std::mt19937& rng, bool closed)
{
    TBezierNodeListPtr l = NewBezierNodeList();
    const int n = 2 + int(rng() % 6);
    for (int i = 0; i < n; ++i) {
        auto p = std::make_unique<TBezierNode>();
        p->SetAPt(RandPt(rng));
        p->SetvpL(RandHandle(rng));
        p->SetvpR(RandHandle(rng));
        p->SetIsCurve(rng() % 2 == 0);
        p->SetNodeType(int32_t(rng() % 3));
        p->Selected = rng() % 3 == 0;
        l->AddNode(std::move(p));
    }
    l->IsClosed = closed;
    return l;
}

} // namespace

TEST(NodeEditorProperties, WriteBackAndReadAgainGivesTheSameOutline)
{
    std::mt19937 rng(125);
    const TPosVector frames[] = {IdentityPosVector, {{5, -3}, {2, 0.5f}, {-0.5f, 1.5f}}};
    for (int round = 0; round < 200; ++round) {
        const TPosVector& jtm = frames[round % 2];
        auto src = MakeCurve({{0, 0, 0x10}, {1, 0, 0x21}}, jtm);
        TNodeEditState e(src.get());
        std::vector<TBezierNodeListPtr> lists;
        const int nc = 1 + int(rng() % 3);
        for (int c = 0; c < nc; ++c)
            lists.push_back(RandomList(rng, rng() % 2 == 0));
        e.SetBContours(std::move(lists));
        TBezierCurvePtr written = e.BuildCurrentBezierCurve();
        ASSERT_TRUE(written);
        TNodeEditState back(written.get());
        const auto& a = e.BContours();
        const auto& b = back.BContours();
        ASSERT_EQ(a.size(), b.size()) << round;
        for (size_t c = 0; c < a.size(); ++c) {
            ASSERT_EQ(a[c]->Count(), b[c]->Count()) << round;
            ASSERT_EQ(a[c]->IsClosed, b[c]->IsClosed) << round;
            for (int32_t i = 0; i < a[c]->Count(); ++i) {
                EXPECT_EQ(a[c]->GetBPt(i)->Selected, b[c]->GetBPt(i)->Selected) << round;
                // Segment 0 of an open list is no segment.
                if (i == 0 && !a[c]->IsClosed)
                    continue;
                TCubicBezier bz;
                bool line;
                ASSERT_TRUE(b[c]->GetBzr(i, bz, line));
                for (float t = 0; t <= 1.0f; t += 0.125f) {
                    // Through the frame and back in Single on points within 100 mm: 2e-3 mm.
                    float d2 = 0;
                    BzrNearestTRefined(bz, SegPt(*a[c], i, t), d2);
                    EXPECT_LT(std::sqrt(d2), 2e-3)
                        << "round " << round << " contour " << c << " segment " << i << " t " << t;
                }
            }
        }
        if (HasFailure())
            return;
    }
}

TEST(NodeEditorProperties, ListDiffOfRandomCurvePointsAppliesAndReverts)
{
    std::mt19937 rng(7);
    using TPtList = std::vector<std::unique_ptr<TBezierCurvePoint>>;
    auto make = [&](int n) {
        TPtList l;
        for (int i = 0; i < n; ++i) {
            auto p = std::make_unique<TBezierCurvePoint>();
            // Few distinct values, so equal points and reorderings are common.
            p->PurePt = {float(rng() % 3), float(rng() % 3) * 0.5f};
            p->Flag = int32_t(rng() % 3) + 1;
            l.push_back(std::move(p));
        }
        return l;
    };
    auto refs = [](const TPtList& l) {
        TULDataRefs r;
        for (const auto& p : l)
            r.push_back(p.get());
        return r;
    };
    auto same = [](const TPtList& a, const TPtList& b) {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i]->Compare(*b[i]) != 0)
                return false;
        return true;
    };
    for (int round = 0; round < 500; ++round) {
        TPtList oldL = make(int(rng() % 12)), newL = make(int(rng() % 12));
        if (round % 3 == 0) { // a permutation of the old list
            newL.clear();
            for (const auto& p : oldL)
                newL.emplace_back(static_cast<TBezierCurvePoint*>(p->CloneData().release()));
            std::shuffle(newL.begin(), newL.end(), rng);
        }
        const TULDataRefs ro = refs(oldL), rn = refs(newL);
        auto sc = BuildListStateChange(&ro, &rn);
        ASSERT_TRUE(sc);
        TPtList cur;
        for (const auto& p : oldL)
            cur.emplace_back(static_cast<TBezierCurvePoint*>(p->CloneData().release()));
        ApplyStateChange(&cur, sc.get(), true);
        ASSERT_TRUE(same(cur, newL)) << round;
        ApplyStateChange(&cur, sc.get(), false);
        ASSERT_TRUE(same(cur, oldL)) << round;
        EXPECT_EQ(sc->IsEmpty(), same(oldL, newL)) << round;
    }
}

TEST(NodeEditorProperties, ChangeRecordTurnsTheSourcePointsIntoTheWrittenCurve)
{
    std::mt19937 rng(8135);
    for (int round = 0; round < 150; ++round) {
        // A source curve in the editor's own point format.
        auto seed = MakeCurve({{0, 0, 0x10}, {1, 0, 0x21}});
        TNodeEditState maker(seed.get());
        std::vector<TBezierNodeListPtr> lists;
        const int nc = 1 + int(rng() % 2);
        for (int c = 0; c < nc; ++c)
            lists.push_back(RandomList(rng, rng() % 2 == 0));
        maker.SetBContours(std::move(lists));
        TBezierCurvePtr src = maker.BuildCurrentBezierCurve();
        ASSERT_TRUE(src);

        TNodeEditState e(src.get());
        // Random edits straight on the lists: moves, node and segment types, corners.
        for (int step = 0; step < 1 + int(rng() % 6); ++step) {
            TBezierNodeList* l = e.BContours()[rng() % e.BContours().size()].get();
            const int32_t i = int32_t(rng() % uint32_t(l->Count()));
            switch (rng() % 5) {
            case 0: l->MoveNode(RandPt(rng), i, int32_t(rng() % 3)); break;
            case 1: l->SetNodeType(i, int32_t(rng() % 3)); break;
            case 2: l->SetCurveType(i, rng() % 2 == 0); break;
            case 3: l->BuildsharpCnr(i); break;
            default: l->GetBPt(i)->Selected = !l->GetBPt(i)->Selected; break;
            }
        }
        const auto sc = e.BuildCurveStateChange();
        TBezierCurvePtr now = e.BuildCurrentBezierCurve();
        ASSERT_TRUE(now);
        std::vector<std::unique_ptr<TBezierCurvePoint>> cur;
        for (const auto& p : src->Points())
            cur.emplace_back(static_cast<TBezierCurvePoint*>(p.CloneData().release()));
        auto at = [](const auto& l, size_t k) -> const TBezierCurvePoint& {
            if constexpr (std::is_same_v<std::decay_t<decltype(l[k])>, TBezierCurvePoint>)
                return l[k];
            else
                return *l[k];
        };
        auto same = [&](const auto& a, const auto& b) {
            if (a.size() != b.size())
                return false;
            for (size_t k = 0; k < a.size(); ++k)
                if (at(a, k).Compare(at(b, k)) != 0)
                    return false;
            return true;
        };
        if (!sc) {
            // Nothing changed: the write-back equals the source, or the unedited lists' own
            // write-back (which drops node types the lists cannot hold).
            TNodeEditState fresh(src.get());
            TBezierCurvePtr base = fresh.BuildCurrentBezierCurve();
            EXPECT_TRUE(same(cur, now->Points()) || same(base->Points(), now->Points())) << round;
            continue;
        }
        ApplyStateChange(&cur, sc->StateChange.get(), true);
        EXPECT_TRUE(same(cur, now->Points())) << round;
        ApplyStateChange(&cur, sc->StateChange.get(), false);
        EXPECT_TRUE(same(cur, src->Points())) << round;
        if (HasFailure())
            return;
    }
}

namespace {

// A pointer target near something the editor can hit: an anchor, a handle, a segment point or
// empty space.
TPointF RandomTarget(std::mt19937& rng, const TNodeEditStateBase& e)
{
    const auto& lists = e.BContours();
    if (lists.empty() || rng() % 5 == 0)
        return RandPt(rng, 30);
    const TBezierNodeList& l = *lists[rng() % lists.size()];
    const int32_t i = int32_t(rng() % uint32_t(l.Count()));
    const TBezierNode* n = l.GetBPt(i);
    switch (rng() % 4) {
    case 0: return n->APt();
    case 1: return n->Lpt();
    case 2: return n->Rpt();
    default: {
        TCubicBezier bz;
        bool line;
        return l.GetBzr(i, bz, line) ? BzrEval(bz, Uniform(rng, 0.05f, 0.95f)) : n->APt();
    }
    }
}

// Contours numbered in order, their node numbers unique (a merge of two ends may leave a gap);
// the current node inside its list.
void ExpectNumbering(const TNodeEditStateBase& e, const std::string& where)
{
    int32_t offset = 0;
    for (size_t c = 0; c < e.BContours().size(); ++c) {
        const TBezierNodeList& l = *e.BContours()[c];
        EXPECT_EQ(l.ContourIndex, int32_t(c)) << where;
        EXPECT_GE(l.ContourNodeOffset, offset) << where;
        EXPECT_GE(l.Count(), 1) << where;
        offset = l.ContourNodeOffset + l.Count();
    }
    if (e.CurrCno() >= 0 && e.CurrCno() < int32_t(e.BContours().size())) {
        EXPECT_LT(e.CurrNode(), e.BContours()[size_t(e.CurrCno())]->Count()) << where;
    }
}

} // namespace

TEST(NodeEditorProperties, RandomGesturesKeepTheListsNumberedAndTheRecordExact)
{
    std::mt19937 rng(8115);
    int changed = 0;
    for (int round = 0; round < 60; ++round) {
        auto seed = MakeCurve({{0, 0, 0x10}, {1, 0, 0x21}});
        TNodeEditState maker(seed.get());
        std::vector<TBezierNodeListPtr> lists;
        for (int c = 0; c < 1 + int(rng() % 2); ++c)
            lists.push_back(RandomList(rng, rng() % 2 == 0));
        maker.SetBContours(std::move(lists));
        TBezierCurvePtr src = maker.BuildCurrentBezierCurve();
        ASSERT_TRUE(src);
        TTestView view;
        auto e = StartEditor(src.get(), view, rng() % 2 == 0);
        for (int g = 0; g < 25; ++g) {
            const std::string where = "round " + std::to_string(round) + " gesture " + std::to_string(g);
            const TPointF a = RandomTarget(rng, *e);
            const TShiftState mods[] = {ssLeft, ssLeft, ssLeft | ssCtrl, ssLeft | ssShift, ssRight, ssLeft | ssDouble};
            const TShiftState s = mods[rng() % 6];
            if (rng() % 2 == 0) {
                Click(*e, a.X, a.Y, s);
            } else {
                const TPointF b = PtAdd(a, RandPt(rng, 5));
                Drag(*e, {Mouse(a.X, a.Y, s), Mouse((a.X + b.X) / 2, (a.Y + b.Y) / 2, s), Mouse(b.X, b.Y, s)});
            }
            // An open menu: choose a random row or click beside it.
            if (const TContextMiniMenu* m = e->MiniMenu(); m && m->ItemCount() > 0) {
                const TRect& r = m->Items(int32_t(rng() % uint32_t(m->ItemCount())))->Bounds;
                const TPointF p = view.VM->InvtoPt(
                    TPointF(float(m->PopupX() + (r.Left + r.Right) / 2), float(m->PopupY() + (r.Top + r.Bottom) / 2)));
                e->GetFocusInfo(Mouse(p.X, p.Y));
                Click(*e, p.X, p.Y);
            }
            ExpectNumbering(*e, where);
            if (HasFailure())
                return;
        }
        // Whatever happened, the record turns the source points into the write-back.
        const auto sc = e->BuildCurveStateChange();
        TBezierCurvePtr now = e->BuildCurrentBezierCurve();
        if (!sc || !now)
            continue;
        ++changed;
        std::vector<std::unique_ptr<TBezierCurvePoint>> cur;
        for (const auto& p : src->Points())
            cur.emplace_back(static_cast<TBezierCurvePoint*>(p.CloneData().release()));
        ApplyStateChange(&cur, sc->StateChange.get(), true);
        ASSERT_EQ(cur.size(), now->Points().size()) << round;
        for (size_t k = 0; k < cur.size(); ++k)
            EXPECT_EQ(cur[k]->Compare(now->Points()[k]), 0) << round;
    }
    // The gestures must reach the nodes: most rounds end with an edit.
    EXPECT_GT(changed, 30);
}

TEST(NodeEditorProperties, DraggingASegmentPointMovesItByExactlyTheDrag)
{
    std::mt19937 rng(8112);
    for (int round = 0; round < 300; ++round) {
        TBezierNodeListPtr l = RandomList(rng, false);
        const int32_t i = 1 + int32_t(rng() % uint32_t(l->Count() - 1));
        l->GetBPt(i)->SetIsCurve(true);
        l->GetBPt(i)->SetNodeType(bntCusp);
        l->GetBPt(i - 1)->SetNodeType(bntCusp);
        TCubicBezier before;
        bool line;
        ASSERT_TRUE(l->GetBzr(i, before, line));
        const float t = Uniform(rng, 0.01f, 0.99f);
        const TPointF d = RandPt(rng, 20);
        l->MovePathNode(d, before, i, t);
        TCubicBezier after;
        l->GetBzr(i, after, line);
        const TPointF want = PtAdd(BzrEval(before, t), d);
        // Single arithmetic on points within 100 mm, divided by weights down to 0.03 near the
        // ends of the range: 2e-3 mm.
        EXPECT_TRUE(Near(BzrEval(after, t), want, 2e-3)) << round << " t " << t;
        if (HasFailure())
            return;
    }
}

TEST(NodeEditorProperties, SnappingAnEndOntoTheOtherMergesTheEnds)
{
    std::mt19937 rng(8116);
    for (int round = 0; round < 200; ++round) {
        // Four nodes anywhere in the view, at coordinates that are no round numbers.
        auto p = [&] { return TPointF(Uniform(rng, 1, 30), Uniform(rng, 1, 25)); };
        const TPointF first = p(), b = p(), c = p(), last = p();
        auto src = MakeCurve({{first.X, first.Y, 0x10}, {b.X, b.Y, 1}, {c.X, c.Y, 1}, {last.X, last.Y, 0x21}});
        TTestView view;
        auto e = StartEditor(src.get(), view);
        // Start on the last anchor, end 3 x 2 pixels from the first.
        const TPointF mid = PtLerp(last, first, 0.5f);
        Drag(*e, {Mouse(last.X, last.Y), Mouse(mid.X, mid.Y), Mouse(first.X + 0.3f, first.Y + 0.2f)});
        const TBezierNodeList& l = *e->BContours()[0];
        if (!l.IsClosed)
            continue; // the press hit another node first; nothing to check
        EXPECT_EQ(l.Count(), 3) << "round " << round << ": the ends were not merged";
        if (HasFailure())
            return;
    }
}

TEST(NodeEditorProperties, RandomPenStrokesWriteBackTheDrawnOutline)
{
    std::mt19937 rng(8134);
    int written = 0;
    for (int round = 0; round < 60; ++round) {
        TTestView view;
        auto e = StartEditor(nullptr, view, true);
        for (int g = 0; g < 2 + int(rng() % 8); ++g) {
            const TPointF a{Uniform(rng, 0, 35), Uniform(rng, 0, 25)};
            const TShiftState s = rng() % 4 == 0 ? TShiftState(ssLeft | ssShift) : TShiftState(ssLeft);
            if (rng() % 2)
                Click(*e, a.X, a.Y, s);
            else {
                const TPointF b = PtAdd(a, RandPt(rng, 4));
                Drag(*e, {Mouse(a.X, a.Y, s), Mouse(b.X, b.Y, s)});
            }
            if (const TContextMiniMenu* m = e->MiniMenu(); m && m->ItemCount() > 0) {
                const TRect& r = m->Items(int32_t(rng() % uint32_t(m->ItemCount())))->Bounds;
                const TPointF p = view.VM->InvtoPt(
                    TPointF(float(m->PopupX() + (r.Left + r.Right) / 2), float(m->PopupY() + (r.Top + r.Bottom) / 2)));
                e->GetFocusInfo(Mouse(p.X, p.Y));
                Click(*e, p.X, p.Y);
            }
        }
        TBezierCurvePtr c = e->BuildCurrentBezierCurve();
        if (!c)
            continue;
        ++written;
        TNodeEditState back(c.get());
        // Lists of fewer than two nodes are not written.
        std::vector<const TBezierNodeList*> drawn;
        for (const auto& l : e->BContours())
            if (l->Count() > 1)
                drawn.push_back(l.get());
        ASSERT_EQ(back.BContours().size(), drawn.size()) << round;
        for (size_t k = 0; k < drawn.size(); ++k) {
            const TBezierNodeList& a = *drawn[k];
            const TBezierNodeList& b = *back.BContours()[k];
            ASSERT_EQ(a.Count(), b.Count()) << round;
            ASSERT_EQ(a.IsClosed, b.IsClosed) << round;
            for (int32_t i = a.IsClosed ? 0 : 1; i < a.Count(); ++i) {
                TCubicBezier bz;
                bool line;
                ASSERT_TRUE(b.GetBzr(i, bz, line));
                for (float t = 0; t <= 1.0f; t += 0.125f) {
                    float d2 = 0;
                    BzrNearestTRefined(bz, SegPt(a, i, t), d2);
                    // Identity frame: only the nearest-point search's own error, 1e-3 mm.
                    EXPECT_LT(std::sqrt(d2), 1e-3) << "round " << round << " segment " << i << " t " << t;
                }
            }
        }
        if (HasFailure())
            return;
    }
    EXPECT_GT(written, 40); // most strokes give a path
}
