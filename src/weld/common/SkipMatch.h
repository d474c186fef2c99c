#pragma once
// The junctions two contours share, from their skip entries sorted by junction number (stably, so
// entries of one junction keep contour order): a merge of the two lists instead of a search of
// the second for every entry of the first. Both weld engines use it for the crossing pairs of two
// contours.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

// Fills hits with (skip index in A's contour, position in B) for every pair of entries of one
// junction, in the order of a loop over A's skip list with B's entries of that junction inside.
// jout(e) and skip(e) read an entry's junction number and skip index.
template <class Entries, class Jout, class Skip>
void MatchSkipEntries(const Entries& A, const Entries& B, Jout jout, Skip skip,
                      std::vector<std::pair<int32_t, int32_t>>& hits)
{
    hits.clear();
    size_t i = 0, j = 0;
    while (i < A.size() && j < B.size()) {
        const int32_t a = jout(A[i]), b = jout(B[j]);
        if (a < b) {
            ++i;
        } else if (b < a) {
            ++j;
        } else {
            size_t ie = i, je = j;
            while (ie < A.size() && jout(A[ie]) == a)
                ++ie;
            while (je < B.size() && jout(B[je]) == a)
                ++je;
            for (size_t p = i; p < ie; ++p)
                for (size_t q = j; q < je; ++q)
                    hits.emplace_back(skip(A[p]), int32_t(q));
            i = ie;
            j = je;
        }
    }
    std::sort(hits.begin(), hits.end());
}
