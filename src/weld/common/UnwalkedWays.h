#pragma once
// The ring rebuild's ways on at a junction: those that no ring has taken yet (a negative contour
// number) need their exit angles compared only when there are two or more.
#include <cstddef>

// How many of the segments in ways are unwalked (in count), and the last of them (nil for none).
template <class Seg, class Range>
Seg* LastUnwalkedWay(const Range& ways, size_t& count)
{
    Seg* last = nullptr;
    count = 0;
    for (Seg* s : ways)
        if (s->FContourIndex < 0) {
            last = s;
            ++count;
        }
    return last;
}
