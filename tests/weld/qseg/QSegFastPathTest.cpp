// The plain-quadratic engine's fast paths against the plain ones they replace, on seeded random
// inputs built to hit the cases each shortcut could get wrong: many segments on one small lattice
// (equal boxes with equal, reversed and different geometry, -0 beside +0), repeated rings.
#include "weld/qseg/curveclass.h"
#include "weld/QSegFixtures.h"
#include "weld/common/RankedSet.h"
#include "weld/qseg/SerialBuckets.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <gtest/gtest.h>
#include <random>
#include <tuple>
#include <vector>

using namespace curveclass;

namespace {

// Lines and quadratics between points of a 6 x 6 lattice (spacing 1000 grid units), so that many
// boxes repeat: copies, reversed copies, and curves whose control points differ inside one box.
std::unique_ptr<TCurveList> LatticeSegments(uint32_t seed, size_t count)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, 5), kind(0, 9);
    auto pt = [&] { return TPointF{float(pick(rng) * 1000), float(pick(rng) * 1000)}; };
    auto L = std::make_unique<TCurveList>();
    std::vector<std::pair<TPointF, TPointF>> made;
    for (size_t i = 0; i < count; ++i) {
        const int k = kind(rng);
        TPointF a = pt(), b = pt();
        if (k < 3 && !made.empty()) { // repeat or reverse an earlier line
            const auto& e = made[std::uniform_int_distribution<size_t>(0, made.size() - 1)(rng)];
            a = k == 0 ? e.second : e.first;
            b = k == 0 ? e.first : e.second;
        }
        if (k == 3) { // the same box as a line from -0
            a = TPointF{-0.0f, a.Y};
        }
        if (k >= 8) {
            const TPointF c{std::min(a.X, b.X) + float(pick(rng) % 2) * std::fabs(b.X - a.X),
                            std::min(a.Y, b.Y) + float(pick(rng) % 2) * std::fabs(b.Y - a.Y)};
            L->AddQSpline(a, c, b, 0);
        } else {
            L->AddLine(a, b, 0);
            made.emplace_back(a, b);
        }
        if (i % 7 == 6)
            L->CloseCurrentContour();
    }
    L->CloseCurrentContour();
    return L;
}

TEST(QSegFastPath, OverlapMarksFromHashedBoxesMatchTheSortedGrouping)
{
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        auto L = LatticeSegments(seed, 20 + seed * 25);
        L->RecalcOverlappingSegsBySort();
        std::vector<int32_t> bySort;
        for (const TQSegment* s : L->Flist)
            bySort.push_back(s->FOverlapCount);
        for (TQSegment* s : L->Flist)
            s->FOverlapCount = -7; // stale marks must be cleared
        L->RecalcOverlappingSegs();
        int marked = 0;
        for (size_t k = 0; k < L->Flist.size(); ++k) {
            ASSERT_EQ(L->Flist[k]->FOverlapCount, bySort[k]) << "seed " << seed << " segment " << k;
            marked += bySort[k] > 0;
        }
        EXPECT_GT(marked, 0) << "seed " << seed << ": the lattice should repeat some segments";
    }
}

struct TRec {
    uint64_t Serial;
};
struct TKeyedRec {
    uint64_t Serial;
    TRec* Ptr;
};
struct KeyedRecLess {
    bool operator()(const TKeyedRec& a, const TKeyedRec& b) const { return a.Serial < b.Serial; }
};

// The ring rebuild's sets taken out in a random order (members, repeats, members under another
// key, strangers), each pick the seeded random rank of the lowest set left: the picks and the
// sizes are those of one ranked set per key. Compact serial numbers with few keys use the bitmaps,
// with many keys the table and count trees, spread ones (and one serial number under two keys)
// the sorted fallback.
TEST(QSegFastPath, SerialBucketsPickAndTakeOutAsRankedSetsPerKey)
{
    struct Case {
        const char* what;
        uint64_t spread; // gap between serial numbers
        bool twoKeys;    // one serial number added under two keys
        int32_t keys;    // distinct keys
    };
    const Case cases[] = {{"compact", 1, false, 6},
                          {"gaps", 3, false, 6},
                          {"many keys", 1, false, 400},
                          {"spread", 1000, false, 6},
                          {"one serial, two keys", 1, true, 6}};
    for (const Case& c : cases)
        for (uint32_t seed = 1; seed <= 12; ++seed) {
            std::mt19937 rng(seed);
            const size_t n = 50 + seed * 40 + (seed == 4 ? 90000 : 0); // one past a 262144-number block
            std::vector<TRec> recs(n);
            std::vector<int32_t> key(n);
            std::vector<size_t> order(n);
            for (size_t i = 0; i < n; ++i) {
                recs[i].Serial = 1000 + i * c.spread;
                key[i] = std::uniform_int_distribution<int32_t>(-2, c.keys - 3)(rng);
                order[i] = i;
            }
            std::shuffle(order.begin(), order.end(), rng);
            TSerialBuckets<TRec> fast;
            std::map<int32_t, TRankedSet<TKeyedRec, KeyedRecLess>> ref;
            for (size_t i : order) {
                fast.Add(key[i], recs[i].Serial, &recs[i]);
                ref[key[i]].Add({recs[i].Serial, &recs[i]});
                if (i % 5 == 0) { // a repeat
                    fast.Add(key[i], recs[i].Serial, &recs[i]);
                    ref[key[i]].Add({recs[i].Serial, &recs[i]});
                }
            }
            if (c.twoKeys) {
                fast.Add(key[0] + 1, recs[0].Serial, &recs[0]);
                ref[key[0] + 1].Add({recs[0].Serial, &recs[0]});
            }
            fast.Seal();
            for (auto& [k, set] : ref)
                set.Seal();
            ASSERT_EQ(fast.BucketCount(), ref.size()) << c.what;
            size_t bucket = 0;
            size_t picks = 0;
            while (!ref.empty()) {
                auto it = ref.begin();
                if (it->second.empty()) {
                    ref.erase(it);
                    continue;
                }
                while (bucket < fast.BucketCount() && fast.SizeOf(bucket) == 0)
                    ++bucket;
                ASSERT_LT(bucket, fast.BucketCount()) << c.what << " seed " << seed;
                ASSERT_EQ(fast.KeyOf(bucket), it->first) << c.what << " seed " << seed;
                ASSERT_EQ(fast.SizeOf(bucket), it->second.size()) << c.what << " seed " << seed;
                const size_t k = std::uniform_int_distribution<size_t>(0, it->second.size() - 1)(rng);
                const TKeyedRec& want = it->second.nth(k);
                ASSERT_EQ(fast.Nth(bucket, k).Ptr, want.Ptr) << c.what << " seed " << seed << " pick " << picks;
                ++picks;
                // Take out the pick, then a few others: any record under its own key, under a
                // wrong key, a stranger's serial number.
                std::vector<std::pair<int32_t, uint64_t>> outs{{it->first, want.Serial}};
                for (int m = 0; m < 3; ++m) {
                    const size_t i = std::uniform_int_distribution<size_t>(0, n - 1)(rng);
                    outs.push_back({key[i] + (m == 1 ? 1 : 0), recs[i].Serial});
                }
                outs.push_back({it->first, 7});
                for (const auto& [kk, serial] : outs) {
                    fast.Erase(kk, serial);
                    if (auto r = ref.find(kk); r != ref.end())
                        r->second.erase({serial, nullptr});
                }
            }
            for (size_t b = 0; b < fast.BucketCount(); ++b)
                EXPECT_EQ(fast.SizeOf(b), 0u) << c.what << " seed " << seed;
            EXPECT_GT(picks, 5u);
        }
}

// The sweep puts the list in the order of the boxes' left edges, keeping the list's order among
// equal edges (the intersection records and everything after follow that order), both between
// contours and within the list.
TEST(QSegFastPath, SweepOrdersTheListStablyByLeftEdge)
{
    for (bool between : {true, false})
        for (uint32_t seed = 1; seed <= 10; ++seed) {
            auto L = LatticeSegments(seed, 60 + seed * 20);
            L->RebuildContourlist();
            std::vector<const TQSegment*> before(L->Flist.begin(), L->Flist.end());
            auto rankOf = [&](const TQSegment* s) {
                return std::find(before.begin(), before.end(), s) - before.begin();
            };
            TIntersectionList found = between ? L->BuildContourIntersectionList() : L->BuildIntersectionList();
            ASSERT_EQ(L->Flist.size(), before.size());
            for (size_t k = 1; k < L->Flist.size(); ++k) {
                const TQSegment *a = L->Flist[k - 1], *b = L->Flist[k];
                ASSERT_LE(a->FBounds.Min.X, b->FBounds.Min.X) << "seed " << seed << " at " << k;
                if (a->FBounds.Min.X == b->FBounds.Min.X) {
                    ASSERT_LT(rankOf(a), rankOf(b)) << "seed " << seed << " at " << k;
                }
            }
            EXPECT_FALSE(found.empty()) << "seed " << seed;
        }
}

// Crossing points from intersection records: the fused pass (serial numbers read once) against
// the duplicate removal and sorts that read the segments, on records with repeats, parameters
// within 1e-10 of each other near 0, swapped segment order, equal segments and a NaN parameter.
TEST(QSegFastPath, CrossingPointsFromCopiedKeysMatchThePlainPass)
{
    const float ts[] = {0.0f, 1e-12f, 5e-11f, 1e-9f, 0.25f, 0.5f, 0.5f, 1.0f, std::nanf("")};
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        auto L = LatticeSegments(seed, 40);
        std::mt19937 rng(seed);
        std::uniform_int_distribution<size_t> seg(0, L->Flist.size() - 1), t(0, std::size(ts) - (seed % 3 ? 2 : 1));
        const size_t n = seed == 1 ? 1 : 20 + seed * 7;
        TIntersectionList a, b;
        for (size_t k = 0; k < n; ++k) {
            TQSegment* s1 = L->Flist[seg(rng)];
            TQSegment* s2 = k % 9 == 0 ? s1 : L->Flist[seg(rng)];
            const float t1 = ts[t(rng)], t2 = ts[t(rng)];
            for (TIntersectionList* l : {&a, &b}) {
                auto I = std::make_unique<TIntersectionPt>();
                I->Seg1 = s1, I->Seg2 = s2, I->T1 = t1, I->T2 = t2;
                I->FPt = {float(k), float(seed)};
                I->FValid = true;
                l->push_back(std::move(I));
            }
            if (k % 4 == 0) // a repeat, the other way round
                for (TIntersectionList* l : {&a, &b}) {
                    auto I = std::make_unique<TIntersectionPt>();
                    I->Seg1 = s2, I->Seg2 = s1, I->T1 = t2, I->T2 = t1;
                    I->FPt = {float(k), float(seed) + 0.5f};
                    I->FValid = true;
                    l->push_back(std::move(I));
                }
        }
        const size_t made = a.size();
        TCrossingPtList fast = L->BuildCrossingPtList(a);
        TCrossingPtList plain = L->BuildCrossingPtListPlain(b);
        ASSERT_EQ(a.size(), b.size()) << "seed " << seed;
        for (size_t k = 0; k < a.size(); ++k) {
            ASSERT_EQ(a[k]->Seg1, b[k]->Seg1) << "seed " << seed << " record " << k;
            ASSERT_EQ(a[k]->Seg2, b[k]->Seg2) << "seed " << seed << " record " << k;
            ASSERT_EQ(a[k]->FPt, b[k]->FPt) << "seed " << seed << " record " << k;
        }
        ASSERT_EQ(fast.size(), plain.size()) << "seed " << seed;
        for (size_t k = 0; k < fast.size(); ++k) {
            ASSERT_EQ(fast[k]->Seg, plain[k]->Seg) << "seed " << seed << " point " << k;
            ASSERT_EQ(fast[k]->Index, plain[k]->Index) << "seed " << seed << " point " << k;
            ASSERT_EQ(fast[k]->Pt, plain[k]->Pt) << "seed " << seed << " point " << k;
            ASSERT_TRUE(fast[k]->TVal == plain[k]->TVal || (std::isnan(fast[k]->TVal) && std::isnan(plain[k]->TVal)))
                << "seed " << seed << " point " << k;
        }
        if (n > 1) {
            EXPECT_LT(a.size(), made) << "seed " << seed << ": repeats should go";
        }
    }
}

// Random overlapping polygons and quadratic blobs on the engine's grid.
std::unique_ptr<TCurveList> RandomShapes(uint32_t seed, int count)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> at(1e6f, 3e6f), rad(1e5f, 6e5f);
    std::uniform_int_distribution<int> sides(3, 9);
    auto L = std::make_unique<TCurveList>();
    for (int k = 0; k < count; ++k) {
        const float cx = std::round(at(rng)), cy = std::round(at(rng)), r = rad(rng);
        const int n = sides(rng);
        qsegtest::AddGridRing(*L, cx, cy, r, n, float(k), false, k % 3 == 0 ? 4.f : 0.f); // a third bulge
    }
    return L;
}

// The search for segments through other pairs' crossings, point by point, against the search record
// by record: the same records added (only their order in the list may differ), the same answer, and
// the same crossing points after the duplicate removal. On stars whose neighbouring edges run within
// the snap distance of each other (rim points shared by many records), lattice segments (copies,
// reversed copies, -0 beside +0) and random shapes.
TEST(QSegFastPath, NearbyCrossingsPointByPointMatchTheRecordByRecordSearch)
{
    struct Scene {
        const char* name;
        std::function<std::unique_ptr<TCurveList>()> make;
    };
    auto star = [](int n, double r) {
        return [n, r] {
            auto L = std::make_unique<TCurveList>();
            std::vector<TPointF> p;
            for (int i = 0; i < n; ++i) {
                const double a = 2 * M_PI * double((int64_t(7) * i) % n) / n;
                p.push_back({float(std::lround(8.4e6 + r * std::cos(a))), float(std::lround(8.4e6 + r * std::sin(a)))});
            }
            qsegtest::AddPointRing(*L, p);
            return L;
        };
    };
    std::vector<Scene> scenes = {
        {"star 500", star(500, 2.8e5)}, {"star 2000", star(2000, 2.8e6)}, {"star 5000", star(5000, 2.8e6)}};
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        scenes.push_back({"lattice", [seed] { return LatticeSegments(seed, 60); }});
        scenes.push_back({"shapes", [seed] { return RandomShapes(seed, 12); }});
    }
    using TKey = std::tuple<uint64_t, uint64_t, uint32_t, uint32_t>;
    auto bits = [](float t) {
        uint32_t b;
        std::memcpy(&b, &t, sizeof b);
        return b;
    };
    bool grew = false;
    for (size_t c = 0; c < scenes.size(); ++c) {
        auto src = scenes[c].make();
        src->CloseCurrentContour();
        TCurveWelder w;
        w.FDeleteEmptySegs = true;
        w.PrepareSource(src.get());
        auto L = src->CopyCurvelist();
        L->PreprocessSegments();
        L->RebuildContourlist();
        TIntersectionList a = L->BuildIntersectionList();
        TIntersectionList b;
        for (const auto& I : a)
            b.push_back(std::make_unique<TIntersectionPt>(*I));
        const size_t swept = a.size();
        const bool foundA = L->InsertMissingIntersectionPts(a);
        const bool foundB = L->InsertMissingIntersectionPtsPlain(b);
        ASSERT_EQ(foundA, foundB) << scenes[c].name << " " << c;
        ASSERT_EQ(a.size(), b.size()) << scenes[c].name << " " << c;
        grew = grew || a.size() > swept;
        std::vector<TKey> ka, kb;
        for (size_t k = 0; k < a.size(); ++k) {
            if (k < swept) { // the listed records stay as they were
                ASSERT_EQ(a[k]->Seg1, b[k]->Seg1);
                ASSERT_EQ(bits(a[k]->T1), bits(b[k]->T1));
            }
            ka.emplace_back(a[k]->Seg1->FSerial, a[k]->Seg2->FSerial, bits(a[k]->T1), bits(a[k]->T2));
            kb.emplace_back(b[k]->Seg1->FSerial, b[k]->Seg2->FSerial, bits(b[k]->T1), bits(b[k]->T2));
        }
        std::sort(ka.begin(), ka.end());
        std::sort(kb.begin(), kb.end());
        ASSERT_EQ(ka, kb) << scenes[c].name << " " << c;
        TCrossingPtList pa = L->BuildCrossingPtList(a), pb = L->BuildCrossingPtList(b);
        ASSERT_EQ(pa.size(), pb.size()) << scenes[c].name << " " << c;
        for (size_t k = 0; k < pa.size(); ++k) {
            ASSERT_EQ(pa[k]->Seg, pb[k]->Seg) << scenes[c].name << " " << c << " point " << k;
            ASSERT_EQ(bits(pa[k]->TVal), bits(pb[k]->TVal)) << scenes[c].name << " " << c << " point " << k;
            ASSERT_EQ(pa[k]->Index, pb[k]->Index) << scenes[c].name << " " << c << " point " << k;
            ASSERT_EQ(pa[k]->Pt, pb[k]->Pt) << scenes[c].name << " " << c << " point " << k;
        }
    }
    EXPECT_TRUE(grew) << "no scene had a segment through another pair's crossing";
}

// The split and the pairs in one pass over flat crossing points against the crossing-point records,
// the split and the pairs made from them: the same records kept, the same pieces in the same list
// order (ends, control points, split values) and the same pairs, on stars (rim points where dozens
// of records meet, crossings at a segment's start), lattice segments and random shapes.
TEST(QSegFastPath, FusedSplitAndPairsMatchTheCrossingPointRecords)
{
    auto star = [](int n, int k, double r) {
        auto L = std::make_unique<TCurveList>();
        std::vector<TPointF> p;
        for (int i = 0; i < n; ++i) {
            const double a = 2 * M_PI * double((int64_t(k) * i) % n) / n;
            p.push_back({float(std::lround(8.4e6 + r * std::cos(a))), float(std::lround(8.4e6 + r * std::sin(a)))});
        }
        qsegtest::AddPointRing(*L, p);
        return L;
    };
    std::vector<std::function<std::unique_ptr<TCurveList>()>> scenes = {
        [&] { return star(500, 7, 2.8e5); }, [&] { return star(1000, 3, 2.8e6); }, [&] { return star(2001, 5, 2.8e6); }};
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        scenes.push_back([seed] { return LatticeSegments(seed, 60); });
        scenes.push_back([seed] { return RandomShapes(seed, 12); });
    }
    // A list's pieces by position, and each pair as two positions in the list.
    struct TPiece {
        TPointF A, C, B;
        bool Line;
        float Split;
        bool operator==(const TPiece&) const = default;
    };
    auto pieces = [](const TCurveList& L) {
        std::vector<TPiece> r;
        for (const TQSegment* s : L.Flist)
            r.push_back({s->FStartPt, s->FCurvePt, s->FEndPt, s->FIsLine, s->FSplitVal});
        return r;
    };
    auto pairsAt = [](const TCurveList& L, const TCrossingPairList& P) {
        std::map<const TQSegment*, int64_t> at;
        for (size_t k = 0; k < L.Flist.size(); ++k)
            at[L.Flist[k]] = int64_t(k);
        std::vector<std::pair<int64_t, int64_t>> r;
        for (const auto& p : P)
            r.emplace_back(p->SegA ? at.at(p->SegA) : -1, p->SegB ? at.at(p->SegB) : -1);
        return r;
    };
    for (size_t c = 0; c < scenes.size(); ++c) {
        auto src = scenes[c]();
        src->CloseCurrentContour();
        TCurveWelder w;
        w.FDeleteEmptySegs = true;
        w.PrepareSource(src.get());
        std::unique_ptr<TCurveList> L[2];
        TIntersectionList I[2];
        for (int k = 0; k < 2; ++k) {
            L[k] = src->CopyCurvelist();
            L[k]->PreprocessSegments();
            L[k]->RebuildContourlist();
            I[k] = L[k]->BuildIntersectionList();
            L[k]->InsertMissingIntersectionPts(I[k]);
        }
        ASSERT_EQ(I[0].size(), I[1].size()) << "scene " << c;
        ASSERT_FALSE(I[0].empty()) << "scene " << c;
        TCrossingPtList cps = L[0]->BuildCrossingPtList(I[0]);
        L[0]->SplitCrossingSegments(cps, true);
        const TCrossingPairList byRecords = L[0]->BuildCrossingPairlist(cps);
        const TCrossingPairList fused = L[1]->SplitAndPairCrossings(I[1], true);
        ASSERT_EQ(I[0].size(), I[1].size()) << "scene " << c;
        for (size_t k = 0; k < I[0].size(); ++k)
            ASSERT_EQ(I[0][k]->FPt, I[1][k]->FPt) << "scene " << c << " record " << k;
        ASSERT_EQ(pieces(*L[0]), pieces(*L[1])) << "scene " << c;
        ASSERT_EQ(pairsAt(*L[0], byRecords), pairsAt(*L[1], fused)) << "scene " << c;
    }
}

// The self-crossing sweep finds each segment's ring neighbours by serial number where the list's
// numbers lie close together and through a map where they lie far apart: the same records either way,
// on stars and random shapes built both ways (with many numbers used up between the pieces).
TEST(QSegFastPath, SweepRecordsDoNotDependOnHowFarApartTheSerialNumbersLie)
{
    // stars {n/k} on whole units at 1024 grid units a unit (rim edges within the snap distance),
    // and one with quadratic edges
    auto build = [](int n, int k, float bulge, bool spread) {
        std::vector<TPointF> p;
        const double r = 0.96 * n, c = r + 200;
        for (int i = 0; i < n; ++i) {
            const double a = 2 * M_PI * double((int64_t(k) * i) % n) / n;
            p.push_back({float(1024 * std::lround(c + r * std::cos(a))), float(1024 * std::lround(c + r * std::sin(a)))});
        }
        auto L = std::make_unique<TCurveList>();
        for (size_t i = 0; i < p.size(); ++i) {
            if (spread) // numbers used up between the pieces
                for (int w = 0; w < 9; ++w)
                    TQSegment::CreateLine({0, 0}, {1, 1}, 0);
            const TPointF &a = p[i], &b = p[(i + 1) % p.size()];
            if (bulge > 0)
                L->AddQSpline(a, {std::round((a.X + b.X) / 2 + (b.Y - a.Y) / bulge), std::round((a.Y + b.Y) / 2 - (b.X - a.X) / bulge)},
                              b, 0);
            else
                L->AddLine(a, b, 0);
        }
        L->CloseCurrentContour();
        L->RebuildContourlist();
        return L;
    };
    struct TCase {
        int n, k;
        float bulge;
    };
    for (const TCase c : {TCase{302, 7, 0}, TCase{500, 3, 0}, TCase{401, 5, 0}, TCase{201, 5, 8}}) {
        std::vector<std::tuple<size_t, size_t, float, float>> recs[2];
        for (int spread = 0; spread < 2; ++spread) {
            auto L = build(c.n, c.k, c.bulge, spread != 0);
            std::vector<const TQSegment*> order(L->Flist.begin(), L->Flist.end());
            const TIntersectionList I = L->BuildIntersectionList();
            auto place = [&](const TQSegment* q) { return size_t(std::find(order.begin(), order.end(), q) - order.begin()); };
            for (const auto& r : I)
                recs[spread].emplace_back(place(r->Seg1), place(r->Seg2), r->T1, r->T2);
        }
        ASSERT_FALSE(recs[0].empty()) << "star {" << c.n << "/" << c.k << "}";
        EXPECT_EQ(recs[0], recs[1]) << "star {" << c.n << "/" << c.k << "}";
    }
}

// The ring rebuild sums each new contour's bounds and area as it walks; they must be the values
// the contour computes for itself from its segments.
TEST(QSegFastPath, RebuiltContoursCarryTheBoundsAndAreaTheyWouldCompute)
{
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        auto src = RandomShapes(seed, 12 + int(seed) * 3);
        TCrossingPairList pairs;
        TJunctionList junctions;
        auto L = qsegtest::WindingStage(*src, pairs, junctions);
        L->ClearContourlist();
        L->RelinkEmptyContours();
        L->RebuildLinkedContours(junctions, pairs, true);
        ASSERT_GT(L->ContourCount(), 1) << "seed " << seed;
        for (int32_t c = 0; c < L->ContourCount(); ++c) {
            TCurveContour* k = L->Contour(c);
            ASSERT_TRUE(k->FValid) << "seed " << seed << " contour " << c;
            const TBounds2D walked = k->FBounds;
            const float walkedArea = k->FTotalArea;
            k->FValid = false;
            EXPECT_EQ(k->GetBounds(), walked) << "seed " << seed << " contour " << c;
            EXPECT_EQ(k->GetTotalArea(), walkedArea) << "seed " << seed << " contour " << c;
        }
    }
}

} // namespace

// The fresh copies' crossing search leaves out a pair of lines only where they share one end and
// come nowhere else near each other, and neither is the piece of lowest serial number ending there
// (which keeps one pair for every other piece ending at the point).
TEST(QSegSharedEnds, LeavesOutOnlyPairsMeetingAtOneEndAwayFromTheLowestPiece)
{
    const TPointF p{0, 0};
    TSegPtr low = TQSegment::CreateLine(p, {10000, 0}, 1);    // lowest serial at p
    TSegPtr up = TQSegment::CreateLine({0, 10000}, p, 1);     // ends at p
    TSegPtr left = TQSegment::CreateLine(p, {-10000, 0}, 1);  // starts at p
    TSegPtr alongUp = TQSegment::CreateLine(p, {50, 10000}, 1); // its far end 50 units off up's line
    TSegPtr apart = TQSegment::CreateLine({5, 5}, {100, 3000}, 1);
    TSegPtr next = TQSegment::CreateLine(p, {-7000, -7000}, 1); // up's ring neighbour
    TSegPtr curve = TQSegment::CreateQSpline(p, {3000, -6000}, {-2000, -9000}, 1);
    TSegPtr twin = TQSegment::CreateLine(p, {-10000, 0}, 1);    // left's geometry again
    up->FNext = next.get();
    next->FPrev = up.get();
    const TSegVec list{low.get(), up.get(), left.get(), alongUp.get(), apart.get(), next.get(), curve.get(), twin.get()};
    const TSharedEnds ends(&list);
    const TSharedEnds off(nullptr);
    struct TCase {
        const char* what;
        TQSegment *a, *b;
        bool skip;
    } cases[] = {
        {"one shared end, far apart", up.get(), left.get(), true},
        {"either order", left.get(), up.get(), true},
        {"with the lowest piece", low.get(), up.get(), false},
        {"the lowest piece second", left.get(), low.get(), false},
        {"an end near the other line", up.get(), alongUp.get(), false},
        {"no shared end", up.get(), apart.get(), false},
        {"ring neighbours", up.get(), next.get(), false},
        {"a curve", left.get(), curve.get(), false},
        {"the same geometry", left.get(), twin.get(), false},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(ends.SkipPair(c.a, c.b), c.skip) << c.what;
        EXPECT_FALSE(off.SkipPair(c.a, c.b)) << c.what << " (no list)";
    }
    EXPECT_TRUE(ends.EndsAt(up.get(), p));
    EXPECT_TRUE(ends.EndsAt(left.get(), p));
    EXPECT_FALSE(ends.EndsAt(apart.get(), p));
    EXPECT_FALSE(ends.EndsAt(curve.get(), p));
    EXPECT_FALSE(ends.EndsAt(up.get(), {1, 1}));
    EXPECT_FALSE(off.EndsAt(up.get(), p));
    up->FNext = nullptr;
    next->FPrev = nullptr;
}

// The table notes the lowest piece at each listed piece's start and end: a pair is judged at the end
// it shares, -0 and 0 are one point, and a piece made after the table is asked of its points.
TEST(QSegSharedEnds, LooksUpTheLowestPieceAtTheSharedEnd)
{
    const TPointF p{0, 0}, q{10000, 0};
    TSegPtr atQ = TQSegment::CreateLine(q, {10000, 10000}, 1);  // lowest serial at q
    TSegPtr a = TQSegment::CreateLine(p, q, 1);                 // lowest at p, not at q
    TSegPtr b = TQSegment::CreateLine({10000, -10000}, q, 1);   // ends at q
    TSegPtr c = TQSegment::CreateLine({-0.0f, -0.0f}, {-10000, 3000}, 1); // starts at p as -0
    const TSegVec list{atQ.get(), a.get(), b.get(), c.get()};
    const TSharedEnds ends(&list);
    TSegPtr late = TQSegment::CreateLine({-10000, -3000}, p, 1); // not listed, ends at p
    struct TCase {
        const char* what;
        TQSegment *x, *y;
        bool skip;
    } cases[] = {
        {"shared end where neither is lowest", a.get(), b.get(), true},
        {"the other order", b.get(), a.get(), true},
        {"with the lowest there", b.get(), atQ.get(), false},
        {"at -0, with the lowest there", c.get(), a.get(), false},
        {"an unlisted piece at the lowest's point", late.get(), a.get(), false},
        {"an unlisted piece at a listed point", late.get(), c.get(), true},
    };
    for (const TCase& t : cases)
        EXPECT_EQ(ends.SkipPair(t.x, t.y), t.skip) << t.what;
    EXPECT_TRUE(ends.EndsAt(a.get(), q));
    EXPECT_TRUE(ends.EndsAt(c.get(), p));
    EXPECT_TRUE(ends.EndsAt(late.get(), p));
    EXPECT_FALSE(ends.EndsAt(late.get(), {-10000, -3000}));
}
