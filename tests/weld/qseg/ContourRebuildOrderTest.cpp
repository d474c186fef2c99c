// Rebuilding the contour list of a plain-quadratic curve list whose segments are in any order:
// each ring becomes one contour starting at its oldest segment (lowest serial), and contours come
// in the order of those starts, whether the serials lie close together or far apart.
#include "weld/qseg/curveclass.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace curveclass;

namespace {

// Rings of 3 to 12 lines; with Spread, many segments are made and dropped between rings, so the
// serials of the list lie far apart.
void AddRings(TCurveList& L, int rings, bool spread, std::mt19937& rng)
{
    std::uniform_int_distribution<int> sides(3, 12);
    for (int r = 0; r < rings; ++r) {
        const int n = sides(rng);
        const float x = 100000.0f * float(r % 10), y = 100000.0f * float(r / 10);
        for (int i = 0; i < n; ++i) {
            const float a0 = float(i) / float(n) * 6.2831853f, a1 = float(i + 1) / float(n) * 6.2831853f;
            L.AddLine({x + 40000 * std::cos(a0), y + 40000 * std::sin(a0)},
                      {x + 40000 * std::cos(a1), y + 40000 * std::sin(a1)}, 0);
        }
        L.CloseCurrentContour();
        if (spread)
            for (int k = 0; k < 200; ++k)
                (void)TQSegment::CreateLine({0, 0}, {1000, 0}, 1);
    }
}

// The contours by brute force: repeatedly the lowest serial not yet taken, walked round its ring.
std::vector<std::vector<TQSegment*>> ExpectedContours(const TCurveList& L)
{
    std::vector<TQSegment*> bySerial = L.Flist;
    std::sort(bySerial.begin(), bySerial.end(),
              [](const TQSegment* a, const TQSegment* b) { return a->FSerial < b->FSerial; });
    std::vector<TQSegment*> taken;
    std::vector<std::vector<TQSegment*>> r;
    for (TQSegment* s : bySerial) {
        if (std::find(taken.begin(), taken.end(), s) != taken.end())
            continue;
        std::vector<TQSegment*> ring;
        TQSegment* w = s;
        do {
            ring.push_back(w);
            taken.push_back(w);
            w = w->FNext;
        } while (w != s);
        r.push_back(ring);
    }
    return r;
}

} // namespace

TEST(ContourRebuildOrder, ShuffledListGivesRingsFromTheirOldestSegment)
{
    for (bool spread : {false, true})
        for (uint32_t seed : {1u, 2u, 3u}) {
            std::mt19937 rng(seed);
            TCurveList L;
            AddRings(L, 40, spread, rng);
            std::shuffle(L.Flist.begin(), L.Flist.end(), rng);
            const auto expected = ExpectedContours(L);
            L.RebuildContourlist();
            ASSERT_EQ(L.FContourlist.size(), expected.size()) << "spread " << spread << " seed " << seed;
            for (size_t c = 0; c < expected.size(); ++c) {
                const TCurveContour& got = *L.FContourlist[c];
                ASSERT_EQ(size_t(got.GetCount()), expected[c].size()) << "contour " << c;
                for (size_t i = 0; i < expected[c].size(); ++i)
                    EXPECT_EQ(got.GetItem(int32_t(i)), expected[c][i]) << "contour " << c << " item " << i;
            }
        }
}
