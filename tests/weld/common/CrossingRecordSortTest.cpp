// The order of crossing records: the bucket sort by serial number gives std::stable_sort's order
// whether the numbers lie close together or far apart and whatever the runs of one number, and the
// offset of a self-crossing star {n/7}, in either weld engine, puts its crossing records in order
// with a few comparisons apiece, not with a number that grows with the log of their count; the sort
// of boxes by a float key gives the stable sort's order.
#include "weld/common/SerialBucketSort.h"
#include "weld/common/KeyedSort.h"
#include "weld/StarFixtures.h"
#include "curves/CompoundGeo.h"
#include "curves/GeoCurveClass.h"
#include "weld/job/GeoWelder.h"
#include "weld/qseg/curveclass.h"
#include "weld/qrseg/QRSegUtils.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

struct TSortedRecord {
    uint64_t Number = 0;
    int Tie = 0;
    int Id = 0;
};

bool RecordLess(const TSortedRecord& a, const TSortedRecord& b)
{
    if (a.Number != b.Number)
        return a.Number < b.Number;
    return a.Tie < b.Tie;
}

// The star polygon {n/7} of the benchmark: radius 4,800 at 5,000 points, growing with n.
std::vector<TPointF> CrossingSortStar(int n)
{
    const double r = 4800.0 * n / 5000;
    return startest::StarPolygonPoints(n, 7, r, r + 200);
}

struct TSortCounts {
    uint64_t Entries = 0, Comparisons = 0;
};

template <class F>
TSortCounts CountSortWork(F run)
{
    const uint64_t e0 = SerialSortWork().Entries.load(), c0 = SerialSortWork().Comparisons.load();
    run();
    return {SerialSortWork().Entries.load() - e0, SerialSortWork().Comparisons.load() - c0};
}

} // namespace

TEST(CrossingRecordSort, BucketSortKeepsTheStableOrder)
{
    const uint64_t top = std::numeric_limits<uint64_t>::max();
    struct Case {
        const char* name;
        size_t count;
        uint64_t base, spread; // numbers in [base, base + spread)
        int ties;              // tie-break values in [0, ties)
    } cases[] = {
        {"empty", 0, 0, 1, 1},
        {"one", 1, 7, 1, 1},
        {"close numbers, short runs", 5000, 1000, 2500, 4},
        {"close numbers, equal ties", 3000, 0, 400, 1},
        {"one number, long run", 700, 42, 1, 50},
        {"runs just over insertion length", 2000, 5, 100, 1000},
        {"numbers far apart", 4000, 0, uint64_t(1) << 40, 3},
        {"numbers at the top of the range", 3000, top - 2999, 3000, 5},
        {"numbers from zero to the top", 100, 0, top, 2},
    };
    std::mt19937_64 rng(20261214);
    for (const Case& c : cases) {
        std::vector<TSortedRecord> v(c.count);
        for (size_t i = 0; i < c.count; ++i) {
            const uint64_t off = c.spread == top ? (i % 2 ? top : 0) : rng() % c.spread;
            v[i] = {c.base + off, int(rng() % uint64_t(c.ties)), int(i)};
        }
        auto expect = v;
        std::stable_sort(expect.begin(), expect.end(), RecordLess);
        SerialBucketSort(
            v, [](const TSortedRecord& r) { return r.Number; }, RecordLess);
        ASSERT_EQ(v.size(), expect.size()) << c.name;
        for (size_t i = 0; i < v.size(); ++i) {
            ASSERT_EQ(v[i].Number, expect[i].Number) << c.name << " at " << i;
            ASSERT_EQ(v[i].Tie, expect[i].Tie) << c.name << " at " << i;
            ASSERT_EQ(v[i].Id, expect[i].Id) << c.name << " at " << i;
        }
    }
}

// With a tie-break for the entries of one number (the full order without the numbers' comparison),
// the bucket sort still gives std::stable_sort's order by the full order, bucketed or not, and makes
// the same comparisons.
TEST(CrossingRecordSort, BucketSortWithTieOrderKeepsTheStableOrder)
{
    struct Case {
        const char* name;
        size_t count;
        uint64_t spread;
        int ties;
        bool bucketed;
    } cases[] = {
        {"close numbers, short runs", 5000, 2500, 4, true},
        {"close numbers, equal ties", 3000, 400, 1, true},
        {"one number, long run", 700, 1, 50, true},
        {"runs just over insertion length", 2000, 100, 1000, true},
        {"numbers far apart", 4000, uint64_t(1) << 40, 3, true},
        {"not bucketed", 1000, 50, 3, false},
    };
    auto number = [](const TSortedRecord& r) { return r.Number; };
    auto tie = [](const TSortedRecord& a, const TSortedRecord& b) { return a.Tie < b.Tie; };
    std::mt19937_64 rng(20261216);
    for (const Case& c : cases) {
        std::vector<TSortedRecord> v(c.count);
        for (size_t i = 0; i < c.count; ++i)
            v[i] = {100 + rng() % c.spread, int(rng() % uint64_t(c.ties)), int(i)};
        auto expect = v, plain = v;
        std::stable_sort(expect.begin(), expect.end(), RecordLess);
        const TSortCounts full = CountSortWork([&] { SerialBucketSort(plain, number, RecordLess, c.bucketed); });
        const TSortCounts tied = CountSortWork([&] { SerialBucketSortTies(v, number, RecordLess, tie, c.bucketed); });
        EXPECT_EQ(tied.Comparisons, full.Comparisons) << c.name;
        ASSERT_EQ(v.size(), expect.size()) << c.name;
        for (size_t i = 0; i < v.size(); ++i) {
            ASSERT_EQ(v[i].Number, expect[i].Number) << c.name << " at " << i;
            ASSERT_EQ(v[i].Tie, expect[i].Tie) << c.name << " at " << i;
            ASSERT_EQ(v[i].Id, expect[i].Id) << c.name << " at " << i;
        }
    }
}

// A long bucket that comes in a few runs already in order (a segment's crossing points, in the
// order of the segments they pair it with) is merged run by run; falling runs are turned round
// only where no two of their entries are equal; past 32 runs the sort by short runs takes
// the bucket as it was left. Every way gives std::stable_sort's order.
TEST(CrossingRecordSort, BucketOfAFewRunsKeepsTheStableOrder)
{
    struct Run {
        int first, step, length; // tie-break values first, first + step, ...
    };
    auto runs = [](int count, int step, int length, int shift) {
        std::vector<Run> r;
        for (int k = 0; k < count; ++k)
            r.push_back({100 + shift * k, step, length});
        return r;
    };
    struct Case {
        const char* name;
        std::vector<Run> runs;
    } cases[] = {
        {"one rising run", {{0, 1, 40}}},
        {"all equal", {{5, 0, 50}}},
        {"two rising runs", {{10, 1, 20}, {0, 1, 20}}},
        {"rising, then falling", {{0, 2, 20}, {50, -1, 25}}},
        {"falling with equal neighbours", {{40, -1, 12}, {29, 0, 2}, {28, -1, 10}, {20, 0, 3}}},
        {"rising and falling runs sharing values", {{0, 1, 10}, {9, -1, 10}, {0, 1, 10}, {5, 0, 4}}},
        {"32 rising runs", runs(32, 1, 3, -3)},
        {"33 rising runs", runs(33, 1, 3, -3)},
        {"33 falling runs", runs(33, -1, 3, 3)},
        {"32 falling runs, equal across runs", runs(32, -1, 4, 0)},
    };
    auto number = [](const TSortedRecord& r) { return r.Number; };
    auto tie = [](const TSortedRecord& a, const TSortedRecord& b) { return a.Tie < b.Tie; };
    for (const Case& c : cases) {
        // the bucket twice over, between short buckets of other numbers
        std::vector<TSortedRecord> v;
        int id = 0;
        for (const uint64_t n : {uint64_t(7), uint64_t(9)}) {
            v.push_back({8, 1, id++});
            for (const Run& r : c.runs)
                for (int k = 0; k < r.length; ++k)
                    v.push_back({n, r.first + r.step * k, id++});
            v.push_back({6, 0, id++});
        }
        auto expect = v, plain = v;
        std::stable_sort(expect.begin(), expect.end(), RecordLess);
        SerialBucketSort(plain, number, RecordLess);
        SerialBucketSortTies(v, number, RecordLess, tie);
        for (const auto* got : {&plain, &v}) {
            ASSERT_EQ(got->size(), expect.size()) << c.name;
            for (size_t i = 0; i < expect.size(); ++i)
                ASSERT_EQ((*got)[i].Id, expect[i].Id) << c.name << " at " << i;
        }
    }
}

// The sort by two numbers (a record's two segments) and a tie-break: std::stable_sort's order where
// both numbers lie close together (two counting passes, then each run of one pair), where either lies
// far apart (the bucket sort by the first) and where the tie-break is not to be trusted; it compares
// only entries that share both numbers.
TEST(CrossingRecordSort, PairBucketSortKeepsTheStableOrder)
{
    struct TPairRecord {
        uint64_t A = 0, B = 0;
        int Tie = 0, Id = 0;
    };
    auto less = [](const TPairRecord& x, const TPairRecord& y) {
        if (x.A != y.A)
            return x.A < y.A;
        if (x.B != y.B)
            return x.B < y.B;
        return x.Tie < y.Tie;
    };
    struct Case {
        const char* name;
        size_t count;
        uint64_t spreadA, spreadB;
        int ties;
        bool bucketed;
    } cases[] = {
        {"one", 1, 1, 1, 1, true},
        {"close, every pair once", 3000, 4000, 4000, 1, true},
        {"close, pairs repeated", 5000, 60, 50, 3, true},
        {"close, equal ties", 2000, 30, 30, 1, true},
        {"one pair, long run", 500, 1, 1, 40, true},
        {"second far apart", 3000, 200, uint64_t(1) << 40, 3, true},
        {"first far apart", 3000, uint64_t(1) << 40, 200, 3, true},
        {"not bucketed", 1000, 50, 50, 3, false},
    };
    std::mt19937_64 rng(20261215);
    for (const Case& c : cases) {
        std::vector<TPairRecord> v(c.count);
        for (size_t i = 0; i < c.count; ++i)
            v[i] = {1000 + rng() % c.spreadA, 7 + rng() % c.spreadB, int(rng() % uint64_t(c.ties)), int(i)};
        auto expect = v;
        std::stable_sort(expect.begin(), expect.end(), less);
        size_t sharing = 0; // comparisons a sort within runs of one pair may make, at most
        for (size_t i = 0, b = 0; i <= expect.size(); ++i)
            if (i == expect.size() || expect[i].A != expect[b].A || expect[i].B != expect[b].B) {
                sharing += (i - b) * (i - b);
                b = i;
            }
        const TSortCounts work = CountSortWork([&] {
            SerialPairBucketSort(
                v, [](const TPairRecord& r) { return r.A; }, [](const TPairRecord& r) { return r.B; }, less, c.bucketed);
        });
        ASSERT_EQ(v.size(), expect.size()) << c.name;
        for (size_t i = 0; i < v.size(); ++i) {
            ASSERT_EQ(v[i].Id, expect[i].Id) << c.name << " at " << i;
        }
        if (c.bucketed && c.spreadA < 10000 && c.spreadB < 10000) {
            EXPECT_LE(work.Comparisons, sharing) << c.name;
        }
    }
}

TEST(CrossingRecordSort, ByKeyMovesTheRecordsAlong)
{
    std::vector<std::unique_ptr<TSortedRecord>> v;
    std::mt19937 rng(7);
    for (int i = 0; i < 999; ++i)
        v.push_back(std::make_unique<TSortedRecord>(TSortedRecord{uint64_t(rng() % 300), int(rng() % 3), i}));
    std::vector<TSortedRecord> expect;
    for (const auto& p : v)
        expect.push_back(*p);
    std::stable_sort(expect.begin(), expect.end(), RecordLess);
    SerialBucketSortByKey(
        v, [](const std::unique_ptr<TSortedRecord>& p) { return *p; }, [](const TSortedRecord& r) { return r.Number; },
        RecordLess, [](const TSortedRecord&) { return true; });
    ASSERT_EQ(v.size(), expect.size());
    for (size_t i = 0; i < v.size(); ++i)
        ASSERT_EQ(v[i]->Id, expect[i].Id) << i;
}

// The star's edges each cross a dozen others, so a segment carries about two dozen crossing
// records; a sort by comparisons alone would make about log2 of the records' count apiece.
TEST(CrossingRecordSort, StarOffsetSortsItsCrossingRecordsWithFewComparisons)
{
    for (const int n : {1250, 5000}) {
        const auto pts = CrossingSortStar(n);
        // the geometry welder's offset
        auto geos = startest::OneRingGeos(pts);
        std::unique_ptr<TGeoCurve> geoOff;
        // (through the self-weld: outwards the offset takes such a ring by a union of its raw
        // outline instead)
        const TSortCounts geo = CountSortWork([&] {
            const bool saved = TGeoWelder::OffsetCrossingRingsByClipper();
            TGeoWelder::OffsetCrossingRingsByClipper() = false;
            TGeoWelder w;
            geoOff = w.OffsetGeos(geos.Get(), 5, 0.01f, curveclass::osRound);
            TGeoWelder::OffsetCrossingRingsByClipper() = saved;
        });
        ASSERT_TRUE(geoOff) << n;
        // the rational engine's offset
        constexpr float kScale = 1024;
        qrseg::TSegList L;
        startest::AddScaledRing(L, pts, kScale);
        std::unique_ptr<qrseg::TSegList> qrOff;
        const TSortCounts qr = CountSortWork([&] {
            qrseg::TSegWelder w;
            w.SetOffsetStyle(qrseg::osRound);
            // the weld of the raw offset of all windings, which an outward offset of a star leaves out
            w.FRawOffsetOfCrossingRings = true;
            qrOff = w.OffsetContour(L.ContourList().front().get(), 5 * kScale, 0.01f * kScale, true);
        });
        ASSERT_TRUE(qrOff) << n;
        for (const auto& [name, c] : {std::pair{"geometry welder", geo}, std::pair{"rational engine", qr}}) {
            // every crossing (about 6 n) is sorted several times over
            EXPECT_GE(c.Entries, 20u * uint64_t(n)) << name << " {" << n << "/7}";
            EXPECT_LE(c.Comparisons, 4 * c.Entries) << name << " {" << n << "/7}";
        }
    }
}

namespace {

// The pairs BuildCrossingPairlist must give for crossing points with the given indices on the
// given segments: the points of each index in the order they stand (a stable sort by index),
// taken two by two, each pair in identity order, then sorted by the pair's serial numbers with
// exact repeats left out.
template <class Seg>
std::vector<std::pair<const Seg*, const Seg*>> ExpectedPairs(const std::vector<int32_t>& index,
                                                             const std::vector<Seg*>& seg,
                                                             bool (*first)(const Seg*, const Seg*))
{
    std::vector<size_t> o(index.size());
    for (size_t i = 0; i < o.size(); ++i)
        o[i] = i;
    std::stable_sort(o.begin(), o.end(), [&](size_t a, size_t b) { return index[a] < index[b]; });
    std::vector<std::pair<const Seg*, const Seg*>> r;
    for (size_t i = 0; i + 1 < o.size(); i += 2) {
        const Seg* a = seg[o[i]];
        const Seg* b = seg[o[i + 1]];
        if (!first(a, b))
            std::swap(a, b);
        r.emplace_back(a, b);
    }
    std::stable_sort(r.begin(), r.end(), [&](const auto& x, const auto& y) {
        if (x.first != y.first)
            return first(x.first, y.first);
        return x.second != y.second && first(x.second, y.second);
    });
    r.erase(std::unique(r.begin(), r.end()), r.end());
    return r;
}

bool QSegFirst(const curveclass::TQSegment* a, const curveclass::TQSegment* b) { return a->FSerial < b->FSerial; }
bool QRSegFirst(const qrseg::TQRSegment* a, const qrseg::TQRSegment* b) { return a->SerialId() < b->SerialId(); }

} // namespace

// Crossing points come two to a record; the pairs are read from them in index order. Where every
// index is named twice the points are placed by index without a sort (only the pairs are sorted);
// a list that breaks the rule (an index named once or three times) is sorted by index as before.
TEST(CrossingRecordSort, CrossingPairsComeFromThePointsOfEachIndex)
{
    struct Case {
        const char* name;
        std::vector<int32_t> index;
        bool twoEach;
    } cases[] = {
        {"two each, in order", {0, 0, 1, 1, 2, 2, 3, 3}, true},
        {"two each, scattered", {3, 1, 0, 2, 1, 3, 0, 2, 4, 4}, true},
        {"repeated pair of segments", {1, 0, 1, 0}, true},
        {"an index named three times", {0, 1, 0, 1, 0, 2}, false},
        {"an index out of range", {0, 0, 5, 5}, false},
    };
    std::mt19937 rng(5);
    for (const Case& c : cases) {
        // the plain-quadratic engine
        {
            curveclass::TCurveList L;
            std::vector<curveclass::TQSegment*> segs;
            for (int i = 0; i < 6; ++i)
                segs.push_back(L.AddLine(TPointF(float(100 * i), 0), TPointF(float(100 * i + 50), 50), 0));
            curveclass::TCrossingPtList cps;
            std::vector<curveclass::TQSegment*> on;
            for (const int32_t k : c.index) {
                auto p = std::make_unique<curveclass::TCrossingPt>();
                p->Index = k;
                p->Seg = segs[rng() % segs.size()];
                on.push_back(p->Seg);
                cps.push_back(std::move(p));
            }
            const auto expect = ExpectedPairs(c.index, on, QSegFirst);
            const auto pairs = size_t(c.index.size() / 2);
            const uint64_t before = SerialSortWork().Entries.load();
            const auto got = L.BuildCrossingPairlist(cps);
            const uint64_t sorted = SerialSortWork().Entries.load() - before;
            ASSERT_EQ(got.size(), expect.size()) << c.name;
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i]->SegA, expect[i].first) << c.name << " pair " << i;
                EXPECT_EQ(got[i]->SegB, expect[i].second) << c.name << " pair " << i;
            }
            if (c.twoEach)
                EXPECT_EQ(sorted, pairs) << c.name << ": only the pairs are sorted";
            else
                EXPECT_EQ(sorted, pairs + c.index.size()) << c.name << ": the points are sorted too";
        }
        // the rational engine
        {
            qrseg::TSegList L;
            std::vector<qrseg::TQRSegment*> segs;
            for (int i = 0; i < 6; ++i)
                segs.push_back(L.AddLine(TPointF(float(1000 * i), 0), TPointF(float(1000 * i + 500), 500), 1));
            qrseg::TCrossingPtList cps;
            std::vector<qrseg::TQRSegment*> on;
            for (const int32_t k : c.index) {
                auto p = std::make_unique<qrseg::TCrossingPt>();
                p->Index = k;
                p->Seg = segs[rng() % segs.size()];
                on.push_back(p->Seg);
                cps.push_back(std::move(p));
            }
            const auto expect = ExpectedPairs(c.index, on, QRSegFirst);
            const auto pairs = size_t(c.index.size() / 2);
            const uint64_t before = SerialSortWork().Entries.load();
            // the rational engine takes two points of one index to a pair only
            std::vector<int32_t> byIndex = c.index;
            std::stable_sort(byIndex.begin(), byIndex.end());
            bool matched = true;
            for (size_t i = 0; i + 1 < byIndex.size(); i += 2)
                matched = matched && byIndex[i] == byIndex[i + 1];
            if (!matched) {
                EXPECT_ANY_THROW(L.BuildCrossingPairlist(cps)) << c.name;
                continue;
            }
            const auto got = L.BuildCrossingPairlist(cps);
            const uint64_t sorted = SerialSortWork().Entries.load() - before;
            ASSERT_EQ(got.size(), expect.size()) << c.name;
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i]->SegA, expect[i].first) << c.name << " pair " << i;
                EXPECT_EQ(got[i]->SegB, expect[i].second) << c.name << " pair " << i;
            }
            EXPECT_EQ(sorted, c.twoEach ? pairs : pairs + c.index.size()) << c.name;
        }
    }
}

// The sweep's sort of boxes by their left edges: counting passes over the float's bits give
// std::stable_sort's order for negative and positive keys, -0 beside 0, runs of one key, infinities
// and the smallest numbers; a key that is not a number leaves the list as it was and says so.
TEST(FloatBitsSort, GivesTheStableSortsOrderForEveryKindOfKey)
{
    struct TItem {
        float Key;
        int Id;
    };
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> wide(-1e6f, 1e6f);
    std::uniform_int_distribution<int> few(-3, 3);
    const float inf = std::numeric_limits<float>::infinity();
    const float tiny = std::numeric_limits<float>::denorm_min();
    std::vector<std::pair<const char*, std::vector<float>>> cases = {
        {"signed zeros", {0.0f, -0.0f, 1.0f, -0.0f, 0.0f, -1.0f, -0.0f}},
        {"limits", {inf, -inf, tiny, -tiny, 0.0f, std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                    std::numeric_limits<float>::min(), -inf, inf}},
        {"one key", std::vector<float>(50, 2.5f)},
    };
    std::vector<float> spread, runs;
    for (int i = 0; i < 5000; ++i) {
        spread.push_back(wide(rng));
        runs.push_back(float(few(rng)) * 0.5f);
    }
    cases.push_back({"spread", spread});
    cases.push_back({"runs of few keys", runs});
    for (const auto& [name, keys] : cases) {
        SCOPED_TRACE(name);
        std::vector<TItem> items;
        for (size_t i = 0; i < keys.size(); ++i)
            items.push_back({keys[i], int(i)});
        std::vector<TItem> expected = items;
        std::stable_sort(expected.begin(), expected.end(), [](const TItem& a, const TItem& b) { return a.Key < b.Key; });
        ASSERT_TRUE(StableSortByFloatBits(items, [](const TItem& t) { return t.Key; }));
        ASSERT_EQ(items.size(), expected.size());
        for (size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(items[i].Id, expected[i].Id) << i;
    }
    std::vector<TItem> withNaN{{1.0f, 0}, {std::numeric_limits<float>::quiet_NaN(), 1}, {-1.0f, 2}};
    EXPECT_FALSE(StableSortByFloatBits(withNaN, [](const TItem& t) { return t.Key; }));
    EXPECT_EQ(withNaN[0].Id, 0);
    EXPECT_EQ(withNaN[2].Id, 2);
}
