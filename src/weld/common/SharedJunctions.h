#pragma once
// The junctions every two contours share, found once for all contours from one grouping of their
// skip entries by junction number, instead of a merge of both skip lists for every pair of
// contours: a contour meets many neighbours, and each merge walks all its entries again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class TSharedJunctions {
public:
    // Lists[k]: contour k's skip entries, sorted by junction number; jout(e) and skip(e) read an
    // entry's junction number and skip index.
    template <class List, class JoutFn, class SkipFn>
    TSharedJunctions(const std::vector<const List*>& Lists, JoutFn jout, SkipFn skip)
    {
        const size_t nc = Lists.size();
        struct TEntry {
            int32_t Jno, Contour, Pos, Skip;
        };
        std::vector<TEntry> all;
        for (size_t k = 0; k < nc; ++k)
            for (size_t p = 0; p < Lists[k]->size(); ++p) {
                const auto& e = (*Lists[k])[p];
                all.push_back({jout(e), int32_t(k), int32_t(p), skip(e)});
            }
        // Grouped by junction; within one, any order will do (every bucket is sorted at the end).
        std::sort(all.begin(), all.end(), [](const TEntry& a, const TEntry& b) { return a.Jno < b.Jno; });
        FStart.assign(nc + 1, 0);
        auto eachMeeting = [&all](auto&& fn) {
            for (size_t a = 0; a < all.size();) {
                size_t b = a;
                while (b < all.size() && all[b].Jno == all[a].Jno)
                    ++b;
                for (size_t x = a; x < b; ++x)
                    for (size_t y = a; y < b; ++y)
                        if (all[x].Contour != all[y].Contour)
                            fn(all[x], all[y]);
                a = b;
            }
        };
        eachMeeting([this](const TEntry& x, const TEntry&) { ++FStart[size_t(x.Contour) + 1]; });
        for (size_t k = 0; k < nc; ++k)
            FStart[k + 1] += FStart[k];
        FHits.resize(size_t(FStart[nc]));
        std::vector<int32_t> fill(FStart.begin(), FStart.end() - 1);
        eachMeeting([this, &fill](const TEntry& x, const TEntry& y) {
            FHits[size_t(fill[size_t(x.Contour)]++)] = {y.Contour, x.Skip, y.Pos};
        });
        for (size_t k = 0; k < nc; ++k)
            std::sort(FHits.begin() + FStart[k], FHits.begin() + FStart[k + 1]);
    }

    // As MatchSkipEntries of contour A's and contour B's lists: (skip index in A's contour,
    // position in B's list) for every two entries of one junction, ascending. A and B differ.
    void Hits(int32_t A, int32_t B, std::vector<std::pair<int32_t, int32_t>>& hits) const
    {
        hits.clear();
        const auto end = FHits.begin() + FStart[size_t(A) + 1];
        auto it = std::lower_bound(FHits.begin() + FStart[size_t(A)], end, THit{B, INT32_MIN, INT32_MIN});
        for (; it != end && it->Partner == B; ++it)
            hits.emplace_back(it->Skip, it->Pos);
    }

private:
    struct THit {
        int32_t Partner, Skip, Pos;
        bool operator<(const THit& o) const
        {
            return Partner != o.Partner ? Partner < o.Partner : Skip != o.Skip ? Skip < o.Skip : Pos < o.Pos;
        }
    };
    std::vector<int32_t> FStart; // contour k's hits: [FStart[k], FStart[k + 1]) of FHits
    std::vector<THit> FHits;
};
