#pragma once
// The ring rebuild's pool of segments not yet walked: one set per winding count, each in serial
// order, whose k-th remaining member is found in log n steps (a count tree, as TRankedSet) and
// whose members are taken out through a table by serial number instead of a search. Filled once,
// then only emptied. The serial numbers of one list lie close together: each set is then a bitmap
// over the numbers with counts per 64 and per 4096 words above it, so taking a member out writes
// a few words that stay in cache. When the numbers lie far apart, the sets are sorted and
// searched, with a count tree for the ranks.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

template <class P>
class TSerialBuckets {
public:
    struct TItem {
        uint64_t Serial;
        P* Ptr;
    };

    void Add(int32_t Key, uint64_t Serial, P* Ptr) { FAdded.push_back({Key, {Serial, Ptr}}); }

    // After the last Add: one set per key (ascending), repeats of a serial number in one set
    // dropped, as a set holds one.
    void Seal()
    {
        // the keys, each once, ascending: a list's keys are a few winding counts, kept in order as
        // they come (a run of one key looks once); many keys are sorted instead
        std::vector<int32_t> keys;
        bool few = true;
        for (size_t i = 0; i < FAdded.size() && few; ++i) {
            const int32_t k = FAdded[i].Key;
            if (i > 0 && k == FAdded[i - 1].Key)
                continue;
            const auto at = std::lower_bound(keys.begin(), keys.end(), k);
            if (at != keys.end() && *at == k)
                continue;
            if (keys.size() == 64)
                few = false;
            else
                keys.insert(at, k);
        }
        if (!few) {
            keys.clear();
            keys.reserve(FAdded.size());
            for (const auto& a : FAdded)
                keys.push_back(a.Key);
            std::sort(keys.begin(), keys.end());
            keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        }
        FBuckets.assign(keys.size(), {});
        for (size_t b = 0; b < keys.size(); ++b)
            FBuckets[b].Key = keys[b];
        if (FAdded.empty())
            return;
        uint64_t lo = FAdded[0].Item.Serial, hi = lo;
        for (const auto& a : FAdded) {
            lo = std::min(lo, a.Item.Serial);
            hi = std::max(hi, a.Item.Serial);
        }
        const uint64_t range = hi - lo + 1;
        FDense = range <= 4 * uint64_t(FAdded.size()) + 1024;
        if (FDense) {
            // Counting by serial number: each set comes out in order, a repeat keeps its first.
            FLow = lo;
            FSlot.assign(size_t(range), TSlot{});
            for (const auto& a : FAdded) {
                TSlot& s = FSlot[size_t(a.Item.Serial - lo)];
                if (s.Bucket < 0) {
                    s.Bucket = BucketOf(a.Key);
                    s.Ptr = a.Item.Ptr;
                } else if (FBuckets[size_t(s.Bucket)].Key != a.Key) {
                    FDense = false; // one serial number under two keys: sets sorted one by one
                    break;
                }
            }
        }
        if (FDense) {
            for (size_t k = 0; k < FSlot.size(); ++k) {
                TSlot& s = FSlot[k];
                if (s.Bucket < 0)
                    continue;
                auto& items = FBuckets[size_t(s.Bucket)].Items;
                s.Pos = uint32_t(items.size());
                items.push_back({FLow + k, s.Ptr});
            }
        } else {
            FSlot.clear();
            for (const auto& a : FAdded)
                FBuckets[size_t(BucketOf(a.Key))].Items.push_back(a.Item);
            for (auto& b : FBuckets) {
                std::sort(b.Items.begin(), b.Items.end(),
                          [](const TItem& x, const TItem& y) { return x.Serial < y.Serial; });
                b.Items.erase(std::unique(b.Items.begin(), b.Items.end(),
                                          [](const TItem& x, const TItem& y) { return x.Serial == y.Serial; }),
                              b.Items.end());
            }
        }
        FAdded.clear();
        FAdded.shrink_to_fit();
        const size_t words = (FSlot.size() + 63) / 64;
        FBitmap = FDense && FBuckets.size() * words <= FSlot.size() / 2 + 1024; // at most 4 bytes a number
        if (FBitmap) {
            for (auto& b : FBuckets) {
                b.Bits.assign(words, 0);
                b.L1.assign((words + 63) / 64, 0);
                b.L2.assign((words + 4095) / 4096, 0);
                b.Count = b.Items.size();
                for (const TItem& it : b.Items) {
                    const size_t off = size_t(it.Serial - FLow);
                    b.Bits[off >> 6] |= uint64_t(1) << (off & 63);
                    ++b.L1[off >> 12];
                    ++b.L2[off >> 18];
                }
                b.Items.clear();
                b.Items.shrink_to_fit();
            }
            return;
        }
        for (auto& b : FBuckets) {
            const size_t n = b.Items.size();
            b.Tree.assign(n + 1, 0);
            for (size_t i = 1; i <= n; ++i) {
                ++b.Tree[i];
                const size_t j = i + LowBit(i);
                if (j <= n)
                    b.Tree[j] += b.Tree[i];
            }
            b.Held.assign(n, 1);
            b.Count = n;
        }
    }

    // The sets in ascending key order; a set stays (empty) when its last member goes.
    size_t BucketCount() const { return FBuckets.size(); }
    int32_t KeyOf(size_t Bucket) const { return FBuckets[Bucket].Key; }
    size_t SizeOf(size_t Bucket) const { return FBuckets[Bucket].Count; }

    // The k-th held member (from 0, k < SizeOf) of a set, in serial order.
    const TItem& Nth(size_t Bucket, size_t k) const
    {
        const TBucket& b = FBuckets[Bucket];
        if (FBitmap) {
            size_t rem = k, i2 = 0, i1, w;
            while (rem >= b.L2[i2])
                rem -= b.L2[i2++];
            for (i1 = i2 * 64; rem >= b.L1[i1]; ++i1)
                rem -= b.L1[i1];
            for (w = i1 * 64;; ++w) {
                const size_t c = size_t(__builtin_popcountll(b.Bits[w]));
                if (rem < c)
                    break;
                rem -= c;
            }
            uint64_t bits = b.Bits[w];
            for (; rem > 0; --rem)
                bits &= bits - 1;
            const size_t off = w * 64 + size_t(__builtin_ctzll(bits));
            FNth = {FLow + off, FSlot[off].Ptr};
            return FNth;
        }
        size_t pos = 0, rem = k + 1, step = 1;
        while (step * 2 < b.Tree.size())
            step *= 2;
        for (; step > 0; step /= 2)
            if (pos + step < b.Tree.size() && b.Tree[pos + step] < rem) {
                pos += step;
                rem -= b.Tree[pos];
            }
        return b.Items[pos];
    }

    // Takes the member with this serial number out of the set of Key; nothing when it is not held
    // there.
    void Erase(int32_t Key, uint64_t Serial)
    {
        if (FBitmap) {
            if (Serial < FLow || Serial - FLow >= FSlot.size())
                return;
            const int32_t k = BucketOf(Key);
            if (size_t(k) >= FBuckets.size() || FBuckets[size_t(k)].Key != Key)
                return;
            TBucket& b = FBuckets[size_t(k)];
            const size_t off = size_t(Serial - FLow);
            const uint64_t bit = uint64_t(1) << (off & 63);
            if (!(b.Bits[off >> 6] & bit))
                return;
            b.Bits[off >> 6] &= ~bit;
            --b.L1[off >> 12];
            --b.L2[off >> 18];
            --b.Count;
            return;
        }
        if (FDense) {
            if (Serial < FLow || Serial - FLow >= FSlot.size())
                return;
            const TSlot& s = FSlot[size_t(Serial - FLow)];
            if (s.Bucket < 0 || FBuckets[size_t(s.Bucket)].Key != Key)
                return;
            EraseAt(FBuckets[size_t(s.Bucket)], s.Pos);
            return;
        }
        auto kb = std::lower_bound(FBuckets.begin(), FBuckets.end(), Key,
                                   [](const TBucket& b, int32_t k) { return b.Key < k; });
        if (kb == FBuckets.end() || kb->Key != Key)
            return;
        auto it = std::lower_bound(kb->Items.begin(), kb->Items.end(), Serial,
                                   [](const TItem& x, uint64_t v) { return x.Serial < v; });
        if (it == kb->Items.end() || it->Serial != Serial)
            return;
        EraseAt(*kb, uint32_t(it - kb->Items.begin()));
    }

private:
    struct TAdded {
        int32_t Key;
        TItem Item;
    };
    struct TBucket {
        int32_t Key = 0;
        std::vector<TItem> Items;
        std::vector<uint32_t> Tree;
        std::vector<uint8_t> Held;
        size_t Count = 0;
        // Bitmap form: a bit per serial number from FLow, members per 64 words and per 4096.
        std::vector<uint64_t> Bits;
        std::vector<uint32_t> L1, L2;
    };
    struct TSlot {
        P* Ptr = nullptr;
        int32_t Bucket = -1;
        uint32_t Pos = 0;
    };

    static size_t LowBit(size_t i) { return i & (~i + 1); }
    int32_t BucketOf(int32_t Key) const
    {
        return int32_t(std::lower_bound(FBuckets.begin(), FBuckets.end(), Key,
                                        [](const TBucket& b, int32_t k) { return b.Key < k; }) -
                       FBuckets.begin());
    }
    static void EraseAt(TBucket& b, uint32_t k)
    {
        if (!b.Held[k])
            return;
        b.Held[k] = 0;
        --b.Count;
        for (size_t i = size_t(k) + 1; i < b.Tree.size(); i += LowBit(i))
            --b.Tree[i];
    }

    std::vector<TAdded> FAdded;
    std::vector<TBucket> FBuckets;
    bool FDense = false;
    bool FBitmap = false;
    mutable TItem FNth{};
    uint64_t FLow = 0;
    std::vector<TSlot> FSlot;
};
