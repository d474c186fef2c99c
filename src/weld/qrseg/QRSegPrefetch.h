#pragma once
// Hints that let the weld's passes overlap their cache misses: the segment lists are in sweep or
// junction order, not memory order, so a pass that reads each segment in turn otherwise waits for
// every one. Nothing here changes what a pass computes or the order it works in.
#include "weld/qrseg/QRSegClass.h"
#include <array>
#include <cstddef>
#include <utility>

namespace qrseg {

// How far ahead a walk along a list asks for the segment it will read; a hint only.
constexpr size_t PrefetchAhead = 8;
inline void PrefetchSeg(const TQRSegment* s)
{
#if defined(__GNUC__)
    __builtin_prefetch(s, 1);
#else
    (void)s;
#endif
}
// Every cache line of the segment, for work that reads its geometry as well.
inline void PrefetchWholeSeg(const TQRSegment* s)
{
#if defined(__GNUC__)
    const char* p = reinterpret_cast<const char*>(s);
    for (size_t k = 0; k < sizeof(TQRSegment); k += 64)
        __builtin_prefetch(p + k, 1);
    __builtin_prefetch(p + sizeof(TQRSegment) - 1, 1);
#else
    (void)s;
#endif
}

// Runs work on items in the order they are put in, a few puts late, so that the memory an item
// names can be asked for when it is put and has arrived by the time its work runs. Only the timing
// changes: every item runs, in order, before Finish returns.
template <typename TItem, typename TWork, size_t Lag = 8>
class TLaggedRun {
public:
    explicit TLaggedRun(TWork work) : FWork(std::move(work)) {}
    void Put(const TItem& item)
    {
        if (FCount == Lag) {
            const TItem due = FItems[FHead];
            FItems[FHead] = item;
            FHead = (FHead + 1) % Lag;
            FWork(due);
        } else {
            FItems[(FHead + FCount++) % Lag] = item;
        }
    }
    void Finish()
    {
        while (FCount > 0) {
            const TItem due = FItems[FHead];
            FHead = (FHead + 1) % Lag;
            --FCount;
            FWork(due);
        }
    }

private:
    TWork FWork;
    std::array<TItem, Lag> FItems{};
    size_t FHead = 0, FCount = 0;
};

} // namespace qrseg
