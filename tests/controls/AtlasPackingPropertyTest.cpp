// Random packing runs: areas never overlap, stay inside the atlas, and a freely placed area takes
// the top-most, then left-most place whose one-pixel margin touches no other area.
#include "controls/kit/BitmapAtlas.h"
#include "platform/Exceptions.h"
#include <QRandomGenerator>
#include <optional>
#include <gtest/gtest.h>

namespace {

bool Overlap(const TRect& a, const TRect& b)
{
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

// The first place, row by row and left to right, where a w x h area grown by one pixel touches no
// area; x = 1 always counts as a place in a row, further ones only while the area ends left of the
// atlas's right edge. Empty when no place reaches down to the bottom.
std::optional<TRect> FirstFreePlace(const TAtlas& a, int w, int h)
{
    const auto areas = a.AreasToArray();
    for (int y = 1; y + h <= a.AtlasHeight(); ++y)
        for (int x = 1; x == 1 || x + w < a.AtlasWidth(); ++x) {
            const TRect grown(x - 1, y - 1, x + w + 1, y + h + 1);
            bool clear = true;
            for (const auto& [name, r] : areas)
                clear = clear && !Overlap(grown, r);
            if (clear)
                return TRect(x, y, x + w, y + h);
        }
    return std::nullopt;
}

} // namespace

TEST(AtlasPackingProperty, AreasNeverOverlapAndStayInside)
{
    QRandomGenerator rng(9001);
    for (int round = 0; round < 60; ++round) {
        const int W = 16 + int(rng.bounded(60)), H = 16 + int(rng.bounded(60));
        TAtlas atlas;
        atlas.SetAtlasImageSize(W, H, {1.0f});
        int failures = 0;
        for (int k = 0; failures < 6 && k < 200; ++k) {
            const int w = 1 + int(rng.bounded(std::max(1, W / 3)));
            const int h = 1 + int(rng.bounded(std::max(1, H / 3)));
            const int mode = int(rng.bounded(8)); // mostly free, sometimes a fixed axis or both
            const int fx = mode == 5 || mode == 7 ? int(rng.bounded(W - w)) : -1;
            const int fy = mode == 6 || mode == 7 ? int(rng.bounded(H - h)) : -1;
            const std::optional<TRect> expected = fx == -1 && fy == -1 ? FirstFreePlace(atlas, w, h) : std::nullopt;
            const QString name = QStringLiteral("a%1").arg(k);
            const int before = atlas.AreasCount();
            try {
                const TRect r = atlas.AllocateRect(name, w, h, fx, fy);
                ASSERT_EQ(r.Width(), w);
                ASSERT_EQ(r.Height(), h);
                if (fx != -1) {
                    ASSERT_EQ(r.Left, fx);
                }
                if (fy != -1) {
                    ASSERT_EQ(r.Top, fy);
                }
                if (fx == -1 && fy == -1) {
                    ASSERT_TRUE(expected.has_value()) << "placed where no place was free";
                    ASSERT_EQ(r, *expected);
                }
            } catch (const Exception&) {
                ++failures;
                ASSERT_EQ(atlas.AreasCount(), before) << "a failed allocation adds nothing";
                if (fx == -1 && fy == -1) {
                    ASSERT_FALSE(expected.has_value()) << "refused although a place was free";
                }
            }
        }
        const auto areas = atlas.AreasToArray();
        for (size_t i = 0; i < areas.size(); ++i) {
            const TRect& r = areas[i].second;
            ASSERT_GE(r.Left, 0);
            ASSERT_GE(r.Top, 0);
            ASSERT_LE(r.Right, W);
            ASSERT_LE(r.Bottom, H);
            for (size_t j = i + 1; j < areas.size(); ++j)
                ASSERT_FALSE(Overlap(r, areas[j].second))
                    << areas[i].first.toStdString() << " and " << areas[j].first.toStdString();
        }
    }
}
