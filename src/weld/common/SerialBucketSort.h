#pragma once
// A stable sort of entries ordered first by a number (a segment's serial number, a record's index),
// then by a tie-break. Where the numbers lie close together (their range within about four times
// their count), as the serial numbers of one list's segments do, the entries go into one bucket per
// number in one pass (a counting sort keeps their order) and only each bucket is sorted by the full
// order (a long bucket by merging the runs it comes in, where they are few; else insertion sorts of
// short runs, merged): a star's edges carry a few dozen crossing records apiece, so the buckets are
// short. Otherwise it is std::stable_sort. Either way the result is the
// stable sort by `less`, provided `less` orders by the number first.
#include "weld/common/KeyedSort.h"
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

// Entries put in order and comparisons made by SerialBucketSort, over all threads.
struct TSerialSortWork {
    std::atomic<uint64_t> Entries{0};
    std::atomic<uint64_t> Comparisons{0};
};
inline TSerialSortWork& SerialSortWork()
{
    static TSerialSortWork w;
    return w;
}

// Stable sort of a[0, n) by the runs already in order: each run that does not fall, or falls
// strictly (reversed: no two of its entries are equal), is merged with its neighbours through
// scratch. A segment's crossing points come in a few such runs (its partners' order). False where
// a has more than kMaxRuns runs, its falling runs reversed (which keeps the order of equal entries).
template <class E, class Less>
bool StableSortByRuns(E* a, size_t n, std::vector<E>& scratch, Less& less)
{
    constexpr size_t kMaxRuns = 32;
    size_t ends[kMaxRuns]; // each run's end, ascending
    size_t runs = 0;
    for (size_t i = 0; i < n;) {
        if (runs == kMaxRuns)
            return false;
        size_t j = i + 1;
        if (j < n && less(a[j], a[j - 1])) {
            while (++j < n && less(a[j], a[j - 1])) {
            }
            std::reverse(a + i, a + j);
        } else {
            while (j < n && !less(a[j], a[j - 1]))
                ++j;
        }
        ends[runs++] = j;
        i = j;
    }
    if (runs == 1)
        return true;
    if (scratch.size() < n)
        scratch.resize(n);
    E* src = a;
    E* dst = scratch.data();
    while (runs > 1) {
        size_t kept = 0, lo = 0;
        for (size_t r = 0; r < runs; r += 2) {
            if (r + 1 == runs) {
                std::move(src + lo, src + ends[r], dst + lo);
                ends[kept++] = ends[r];
                break;
            }
            const size_t mid = ends[r], hi = ends[r + 1];
            std::merge(std::make_move_iterator(src + lo), std::make_move_iterator(src + mid),
                       std::make_move_iterator(src + mid), std::make_move_iterator(src + hi), dst + lo, less);
            ends[kept++] = hi;
            lo = hi;
        }
        runs = kept;
        std::swap(src, dst);
    }
    if (src != a)
        std::move(src, src + n, a);
    return true;
}

// Stable sort of a[0, n): insertion sort of short runs, then merges through scratch (kept by the
// caller, so the buckets of one sort share it).
template <class E, class Less>
void StableSortShortRuns(E* a, size_t n, std::vector<E>& scratch, Less& less)
{
    constexpr size_t kRun = 16;
    if (n > kRun && StableSortByRuns(a, n, scratch, less))
        return;
    for (size_t b = 0; b < n; b += kRun) {
        const size_t e = std::min(n, b + kRun);
        for (size_t i = b + 1; i < e; ++i) {
            if (!less(a[i], a[i - 1]))
                continue;
            E x = std::move(a[i]);
            size_t j = i;
            do {
                a[j] = std::move(a[j - 1]);
                --j;
            } while (j > b && less(x, a[j - 1]));
            a[j] = std::move(x);
        }
    }
    if (n <= kRun)
        return;
    if (scratch.size() < n)
        scratch.resize(n);
    E* src = a;
    E* dst = scratch.data();
    for (size_t w = kRun; w < n; w *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * w) {
            const size_t mid = std::min(lo + w, n), hi = std::min(lo + 2 * w, n);
            std::merge(std::make_move_iterator(src + lo), std::make_move_iterator(src + mid),
                       std::make_move_iterator(src + mid), std::make_move_iterator(src + hi), dst + lo, less);
        }
        std::swap(src, dst);
    }
    if (src != a)
        std::move(src, src + n, a);
}

// SerialBucketSort with `tie` ordering the entries of one bucket: it must order entries of one
// number as `less` does (without comparing the numbers again); the buckets' sorts ask it alone.
template <class E, class NumberOf, class Less, class TieLess>
void SerialBucketSortTies(std::vector<E>& v, NumberOf number, Less less, TieLess tie, bool Bucketed = true)
{
    const size_t n = v.size();
    if (n < 2)
        return;
    uint64_t comparisons = 0;
    auto counted = [&](const E& a, const E& b) {
        ++comparisons;
        return less(a, b);
    };
    auto countedTie = [&](const E& a, const E& b) {
        ++comparisons;
        return tie(a, b);
    };
    uint64_t lo = std::numeric_limits<uint64_t>::max(), hi = 0;
    for (const E& e : v) {
        const uint64_t k = number(e);
        lo = std::min(lo, k);
        hi = std::max(hi, k);
    }
    const uint64_t range = hi - lo;
    if (Bucketed && range <= 4 * uint64_t(n) + 64 && n < std::numeric_limits<uint32_t>::max()) {
        // ends[k] is first the count of the numbers below lo + k, then the end of bucket k
        std::vector<uint32_t> ends(size_t(range) + 2, 0);
        for (const E& e : v)
            ++ends[size_t(number(e) - lo) + 1];
        for (size_t k = 1; k < ends.size(); ++k)
            ends[k] += ends[k - 1];
        std::vector<E> out(n);
        for (E& e : v)
            out[ends[size_t(number(e) - lo)]++] = std::move(e);
        std::vector<E> scratch;
        size_t begin = 0;
        for (size_t k = 0; k <= size_t(range); ++k) {
            const size_t end = ends[k];
            if (end - begin > 1)
                StableSortShortRuns(out.data() + begin, end - begin, scratch, countedTie);
            begin = end;
        }
        v = std::move(out);
    } else {
        std::stable_sort(v.begin(), v.end(), counted);
    }
    SerialSortWork().Entries.fetch_add(n, std::memory_order_relaxed);
    SerialSortWork().Comparisons.fetch_add(comparisons, std::memory_order_relaxed);
}

// Bucketed false asks for std::stable_sort itself: where `less` is not a strict weak order (a
// parameter that is not a number), only that sort gives the order the callers expect.
template <class E, class NumberOf, class Less>
void SerialBucketSort(std::vector<E>& v, NumberOf number, Less less, bool Bucketed = true)
{
    SerialBucketSortTies(v, number, less, less, Bucketed);
}

// A stable sort of entries ordered first by two numbers (a record's two segments), then by a
// tie-break; `less` must order by the first number, then the second. Where both lie close together,
// two counting passes (by the second number, then, keeping that order, by the first) put the entries
// in order of the two, and only each run of one pair of numbers (a record or two) is sorted by
// `less`. Otherwise it is SerialBucketSort by the first number.
template <class E, class FirstOf, class SecondOf, class Less>
void SerialPairBucketSort(std::vector<E>& v, FirstOf first, SecondOf second, Less less, bool Bucketed = true)
{
    const size_t n = v.size();
    if (n < 2)
        return;
    uint64_t lo1 = std::numeric_limits<uint64_t>::max(), hi1 = 0, lo2 = lo1, hi2 = 0;
    for (const E& e : v) {
        const uint64_t a = first(e), b = second(e);
        lo1 = std::min(lo1, a);
        hi1 = std::max(hi1, a);
        lo2 = std::min(lo2, b);
        hi2 = std::max(hi2, b);
    }
    const uint64_t limit = 4 * uint64_t(n) + 64;
    if (!Bucketed || hi1 - lo1 > limit || hi2 - lo2 > limit || n >= std::numeric_limits<uint32_t>::max()) {
        SerialBucketSort(v, first, less, Bucketed);
        return;
    }
    std::vector<E> tmp(n);
    auto pass = [n](auto number, uint64_t lo, uint64_t range, std::vector<E>& from, std::vector<E>& to) {
        std::vector<uint32_t> ends(size_t(range) + 2, 0);
        for (const E& e : from)
            ++ends[size_t(number(e) - lo) + 1];
        for (size_t k = 1; k < ends.size(); ++k)
            ends[k] += ends[k - 1];
        for (size_t i = 0; i < n; ++i)
            to[ends[size_t(number(from[i]) - lo)]++] = std::move(from[i]);
    };
    pass(second, lo2, hi2 - lo2, v, tmp);
    pass(first, lo1, hi1 - lo1, tmp, v);
    uint64_t comparisons = 0;
    auto counted = [&](const E& a, const E& b) {
        ++comparisons;
        return less(a, b);
    };
    std::vector<E> scratch;
    size_t b = 0;
    for (size_t i = 1; i <= n; ++i)
        if (i == n || first(v[i]) != first(v[b]) || second(v[i]) != second(v[b])) {
            if (i - b > 1)
                StableSortShortRuns(v.data() + b, i - b, scratch, counted);
            b = i;
        }
    SerialSortWork().Entries.fetch_add(n, std::memory_order_relaxed);
    SerialSortWork().Comparisons.fetch_add(comparisons, std::memory_order_relaxed);
}

// SerialBucketSort of records held by pointer (or any movable handle), on keys copied once as
// StableSortByKey does; numberOfKey gives a key's number, and a key for which ordered is false
// (one holding a parameter that is not a number) makes it std::stable_sort.
template <class P, class MakeKey, class NumberOfKey, class Less, class Ordered>
void SerialBucketSortByKey(std::vector<P>& v, MakeKey key, NumberOfKey numberOfKey, Less less, Ordered ordered)
{
    SortRecordsByKey(v, key, [&](auto& e) {
        bool bucketed = true;
        for (const auto& x : e)
            bucketed = bucketed && ordered(x.K);
        SerialBucketSort(
            e, [&numberOfKey](const auto& x) { return uint64_t(numberOfKey(x.K)); },
            [&less](const auto& a, const auto& b) { return less(a.K, b.K); }, bucketed);
    });
}

// The segments of crossing points that come two to a record (the points of record k carry Index k),
// in the order a stable sort by Index puts them: where every index below half the count is named
// exactly twice, each point goes straight to its place, with no sort; otherwise the points are
// sorted by Index, stably (Sorted, when given, tells which). Points (std::unique_ptr to a record
// with Index and Seg) are left where they are in the first case.
template <class PointList>
auto SegmentsInIndexOrder(PointList& pts, bool* Sorted = nullptr)
{
    using TSeg = decltype(pts.front()->Seg);
    const size_t n = pts.size();
    std::vector<TSeg> at(n, nullptr);
    bool twoEach = n % 2 == 0;
    if (twoEach) {
        std::vector<uint8_t> filled(n / 2, 0);
        for (size_t i = 0; i < n; ++i) {
            const auto k = pts[i]->Index;
            if (k < 0 || size_t(k) >= n / 2 || filled[size_t(k)] == 2) {
                twoEach = false;
                break;
            }
            at[2 * size_t(k) + filled[size_t(k)]++] = pts[i]->Seg;
        }
    }
    if (!twoEach) {
        SerialBucketSortByKey(
            pts, [](const auto& c) { return c->Index; }, [](auto k) { return uint64_t(k); },
            [](auto a, auto b) { return a < b; }, [](auto) { return true; });
        for (size_t i = 0; i < n; ++i)
            at[i] = pts[i]->Seg;
    }
    if (Sorted)
        *Sorted = !twoEach;
    return at;
}
