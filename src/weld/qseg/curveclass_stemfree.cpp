// Rings known to hold no stem, by their pieces.
#include "weld/qseg/StemFreeRings.h"
#include "weld/qseg/curveclass.h"
#include <algorithm>
#include <cstring>

namespace curveclass {

namespace {
uint64_t Mix(uint64_t x)
{
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// The ring's key does not depend on where it starts: the sum of its pieces' hashes, and its length.
uint64_t RingKey(uint64_t Sum, size_t Count) { return Sum ^ Mix(uint64_t(Count) + 0x9e3779b97f4a7c15ull); }
} // namespace

TStemFreeRings::TPiece TStemFreeRings::PieceOf(const TQSegment* s)
{
    TPiece p;
    std::memcpy(&p.W[0], &s->FStartPt, 8);
    std::memcpy(&p.W[2], &s->FCurvePt, 8);
    std::memcpy(&p.W[4], &s->FEndPt, 8);
    p.W[6] = uint32_t(s->FIsLine) | uint32_t(s->FIsDegen) << 1;
    return p;
}

uint64_t TStemFreeRings::HashOf(const TQSegment* s)
{
    // the start point alone: the ring's pieces are compared in full where the keys meet
    uint64_t x, y;
    uint32_t w[2];
    std::memcpy(w, &s->FStartPt, 8);
    x = w[0];
    y = w[1];
    return (x * 0x9e3779b97f4a7c15ull) ^ (y * 0xc2b2ae3d27d4eb4full);
}

bool TStemFreeRings::Same(const TPiece& a, const TPiece& b) { return std::memcmp(a.W, b.W, sizeof a.W) == 0; }

bool TStemFreeRings::Holds(const std::vector<TQSegment*>& Ring) const
{
    const size_t n = Ring.size();
    if (FKeys.empty() || n == 0)
        return false;
    if (!FSorted) {
        std::sort(FKeys.begin(), FKeys.end());
        FSorted = true;
    }
    uint64_t sum = 0;
    for (const TQSegment* s : Ring)
        sum += HashOf(s);
    const uint64_t key = RingKey(sum, n);
    auto it = std::lower_bound(FKeys.begin(), FKeys.end(), std::make_pair(key, uint32_t(0)));
    if (it == FKeys.end() || it->first != key)
        return false;
    const TPiece first = PieceOf(Ring.front());
    for (; it != FKeys.end() && it->first == key; ++it) {
        const size_t at = FStart[it->second];
        const size_t end = it->second + 1 < FStart.size() ? FStart[it->second + 1] : FPieces.size();
        if (end - at != n)
            continue;
        // the same pieces in the same cyclic order, from each place the first piece stands at
        // (a few: a ring of many equal pieces is searched instead)
        int tries = 0;
        for (size_t k = 0; k < n && tries < 8; ++k) {
            if (!Same(FPieces[at + k], first))
                continue;
            ++tries;
            size_t i = 1;
            for (; i < n; ++i)
                if (!Same(FPieces[at + (k + i) % n], PieceOf(Ring[i])))
                    break;
            if (i == n)
                return true;
        }
    }
    return false;
}

void TStemFreeRings::Note(TQSegment* First, size_t Count)
{
    if (!First || Count == 0)
        return;
    const size_t at = FPieces.size();
    uint64_t sum = 0;
    TQSegment* s = First;
    for (size_t i = 0; i < Count && s; ++i, s = s->FNext) {
        FPieces.push_back(PieceOf(s));
        sum += HashOf(s);
    }
    if (FPieces.size() - at != Count || s != First) {
        FPieces.resize(at);
        return;
    }
    FKeys.emplace_back(RingKey(sum, Count), uint32_t(FStart.size()));
    FSorted = FKeys.size() < 2 || (FSorted && FKeys[FKeys.size() - 2] < FKeys.back());
    FStart.push_back(at);
}

} // namespace curveclass
