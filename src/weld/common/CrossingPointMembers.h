#pragma once
// The crossing records of a weld gathered by their point (bit for bit), for both engines' search
// for segments that pass through another pair's crossing: for each point the (segment, parameter)
// pairs its records name, each listed once with the segment it is paired with there. A segment
// near a point then asks once about each member instead of once about each side of each record
// (a star's rim points hold dozens of records naming a dozen segments).
#include "foundation/geometry/Geometry2D.h"
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

template <class Seg>
class TCrossingPointMembers {
public:
    struct TMember {
        Seg* S;
        float T;
        uint32_t TBits; // T's bits, -0 as 0 (the records seen take them as one)
        Seg* Partner;   // the segment every record naming it there pairs it with; nil: several
    };

    // Records (Seg1, T1, Seg2, T2 and GetIntersectionPt()) in list order. False, and nothing built,
    // where a record has a parameter that is not a number or no segment: those never count as equal
    // records, so the caller's search record by record must run. Points off the finite plane are
    // left out (they lie in no box).
    template <class RecordList>
    bool Build(RecordList& records)
    {
        const size_t n = records.size();
        if (n > UINT32_MAX / 2)
            return false;
        std::vector<uint32_t> pointOf(n, UINT32_MAX);
        // a point for each record at most: the lists are sized once
        std::vector<uint64_t> keys;
        keys.reserve(n);
        FPts.reserve(n);
        std::vector<uint32_t> start;
        start.reserve(n + 1);
        start.push_back(0);
        size_t size = 64;
        while (size < 2 * n)
            size *= 2;
        // a point's number + 1 by its bits, open addressing; 0: empty
        std::vector<uint32_t> table(size, 0);
        for (size_t k = 0; k < n; ++k) {
            auto* I = records[k].get();
            if (std::isnan(I->T1) || std::isnan(I->T2) || !I->Seg1 || !I->Seg2)
                return false;
            const TPointF P = I->GetIntersectionPt();
            if (!std::isfinite(P.X) || !std::isfinite(P.Y))
                continue;
            uint32_t x, y;
            std::memcpy(&x, &P.X, sizeof x);
            std::memcpy(&y, &P.Y, sizeof y);
            const uint64_t key = uint64_t(x) << 32 | y;
            const uint64_t h = key * 0x9E3779B97F4A7C15ull;
            size_t at = size_t(h ^ (h >> 31)) & (size - 1);
            while (table[at] && keys[table[at] - 1] != key)
                at = (at + 1) & (size - 1);
            if (!table[at]) {
                keys.push_back(key);
                FPts.push_back(P);
                start.push_back(0);
                table[at] = uint32_t(keys.size());
            }
            pointOf[k] = table[at] - 1;
            ++start[table[at]];
        }
        for (size_t j = 1; j < start.size(); ++j)
            start[j] += start[j - 1];
        std::vector<uint32_t> recsOf(start.back());
        {
            std::vector<uint32_t> fill(start.begin(), start.end() - 1);
            for (size_t k = 0; k < n; ++k)
                if (pointOf[k] != UINT32_MAX)
                    recsOf[fill[pointOf[k]]++] = uint32_t(k);
        }
        FPoints.reserve(FPts.size() + 1);
        FMembers.reserve(2 * n);
        for (size_t j = 0; j + 1 < start.size(); ++j) {
            const auto* first = records[recsOf[start[j]]].get();
            TPoint pt{uint32_t(FMembers.size()), {first->Seg1, first->Seg2}};
            for (size_t r = start[j]; r < start[j + 1]; ++r) {
                const auto* I = records[recsOf[r]].get();
                for (Seg*& c : pt.Common)
                    if (c && c != I->Seg1 && c != I->Seg2)
                        c = nullptr;
                Add(pt.First, I->Seg1, I->T1, I->Seg2);
                Add(pt.First, I->Seg2, I->T2, I->Seg1);
            }
            if (pt.Common[0] == pt.Common[1])
                pt.Common[1] = nullptr;
            FPoints.push_back(pt);
        }
        FPoints.push_back({uint32_t(FMembers.size()), {nullptr, nullptr}});
        return true;
    }

    // The points, numbered in the order the list first names them.
    const std::vector<TPointF>& Points() const { return FPts; }
    // True when every record of point j names s (the search passes such a point by for s).
    bool AllName(size_t j, const Seg* s) const { return FPoints[j].Common[0] == s || FPoints[j].Common[1] == s; }
    // Point j's members, in the order its records (in list order) name them.
    const TMember* MembersBegin(size_t j) const { return FMembers.data() + FPoints[j].First; }
    const TMember* MembersEnd(size_t j) const { return FMembers.data() + FPoints[j + 1].First; }

private:
    struct TPoint {
        uint32_t First; // members [First, next point's First)
        Seg* Common[2]; // segments every record of the point names
    };
    void Add(uint32_t first, Seg* s, float t, Seg* other)
    {
        const float z = t == 0 ? 0.0f : t;
        uint32_t bits;
        std::memcpy(&bits, &z, sizeof bits);
        for (TMember *m = FMembers.data() + first, *end = FMembers.data() + FMembers.size(); m != end; ++m)
            if (m->S == s && m->TBits == bits) {
                if (m->Partner != other)
                    m->Partner = nullptr;
                return;
            }
        FMembers.push_back({s, t, bits, other});
    }
    std::vector<TPointF> FPts;
    std::vector<TPoint> FPoints;
    std::vector<TMember> FMembers;
};
