// Merged repaint areas on random dirty rectangles: inside the native area, apart from each other
// (not even touching), and covering every clipped dirty rectangle.
#include "controls/kit/NativePaintboxWrapper.h"

#include <gtest/gtest.h>
#include <random>

TEST(NativePaintboxMerge, RandomDirtyRectanglesMergeIntoSeparateCoveringAreas)
{
    std::mt19937 rng(7109);
    auto u = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    for (int round = 0; round < 300; ++round) {
        TNativePaintboxWrapper w;
        const float scale = round % 3 == 0 ? 1.5f : 1.0f;
        w.ValidateScaleAndSize(scale, {u(0, 20), u(0, 20), 200, 150});
        std::vector<TRectF> dirty;
        for (int i = 0; i < 1 + int(rng() % 8); ++i) {
            const float x = u(-50, 250), y = u(-50, 200);
            dirty.push_back({x, y, x + u(0.5f, 60), y + u(0.5f, 60)});
        }
        const TRepaintRectArray got = w.GetNativeRepaintAreas(&dirty);
        const TRect area = w.NativeRect();
        SCOPED_TRACE("round " + std::to_string(round));
        for (size_t i = 0; i < got.size(); ++i) {
            const TRect& r = got[i];
            EXPECT_TRUE(r.Left >= area.Left && r.Top >= area.Top && r.Right <= area.Right && r.Bottom <= area.Bottom);
            EXPECT_TRUE(r.Right > r.Left && r.Bottom > r.Top);
            for (size_t j = i + 1; j < got.size(); ++j)
                EXPECT_FALSE(TRectObj(r).Overlaps(got[j])) << i << " and " << j;
        }
        // Each dirty rectangle's native pixels inside the area lie in one merged area.
        for (const TRectF& d : dirty) {
            const std::vector<TRectF> one{d};
            for (const TRect& c : w.GetNativeRepaintAreas(&one)) {
                bool covered = false;
                for (const TRect& r : got)
                    covered =
                        covered || (c.Left >= r.Left && c.Top >= r.Top && c.Right <= r.Right && c.Bottom <= r.Bottom);
                EXPECT_TRUE(covered);
            }
        }
        if (HasFailure())
            return;
    }
}
