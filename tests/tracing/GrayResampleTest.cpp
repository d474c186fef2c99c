// Enlargement, thresholding, masks and erosion of grey rows.
#include "tracing/RasterGrayTracer.h"
#include "platform/Exceptions.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <random>

namespace {
// Feeds the same source row n times; returns the last enlarged row k.
std::vector<uint8_t> Enlarge(TResampleMap& rs, const std::vector<uint8_t>& row, int n, int k)
{
    for (int i = 0; i < n; ++i) {
        rs.LoadPureBuffGray(row.data());
        rs.AddNextGrayScanRow();
        rs.RebuildScanBuff();
    }
    const uint8_t* r = rs.ScanRow(k);
    return std::vector<uint8_t>(r, r + rs.ScaleWidth());
}
} // namespace

TEST(GrayResample, ScaleIsClampedAndWidthPadded)
{
    EXPECT_EQ(TResampleMap(10, 7).Scale(), 4);
    EXPECT_EQ(TResampleMap(10, 0).Scale(), 1);
    EXPECT_EQ(TResampleMap(10, 3).ScaleWidth(), 34);
}

TEST(GrayResample, ConstantRowKeepsItsValueInsideAndFadesAtTheEnds)
{
    for (int s = 2; s <= 4; ++s) {
        TResampleMap rs(8, s);
        const auto out = Enlarge(rs, std::vector<uint8_t>(8, 200), 4, 0);
        // Inside, away from the zero borders, the weights sum to 65536: the value stays (shift
        // truncation may take off one).
        for (int x = 1 + 2 * s; x <= 6 * s; ++x)
            EXPECT_NEAR(out[size_t(x)], 200, 1) << "scale " << s << " column " << x;
        EXPECT_LT(out[1], 200);
        EXPECT_EQ(out[0], 0);
        EXPECT_EQ(out.back(), 0);
    }
}

TEST(GrayResample, ScaleOneCopiesSourcePixelToTheNextColumn)
{
    TResampleMap rs(5, 1);
    const auto out = Enlarge(rs, {10, 20, 30, 40, 50}, 3, 0); // the output lags two rows
    const std::vector<uint8_t> want{0, 10, 20, 30, 40, 50, 0, 0, 0};
    EXPECT_EQ(out, want);
}

TEST(GrayResample, ThresholdRulesWithAndWithoutMask)
{
    TResampleMap rs(4, 1);
    rs.FColTol = 22;
    Enlarge(rs, {22, 23, 255, 0}, 3, 0);
    std::vector<uint8_t> dst(size_t(rs.ScaleWidth()), 9);
    rs.LoadExternalScanBuff(0, dst.data(), int32_t(dst.size()));
    EXPECT_EQ(dst[1], 0); // equal to the tolerance: background without a mask
    EXPECT_EQ(dst[2], 1);
    std::vector<uint8_t> mask(size_t(rs.ScaleWidth()), 0);
    mask[3] = 254; // erases 255
    mask[4] = 255; // paints 0
    rs.RawLoadExternalScanBuff(0, mask.data(), dst.data(), int32_t(dst.size()));
    EXPECT_EQ(dst[1], 1); // equal to the tolerance: foreground under a mask byte 0
    EXPECT_EQ(dst[3], 0);
    EXPECT_EQ(dst[4], 1);
    mask[2] = 24; // a locked tolerance above 23
    rs.RawLoadExternalScanBuff(0, mask.data(), dst.data(), int32_t(dst.size()));
    EXPECT_EQ(dst[2], 0);
    EXPECT_THROW(rs.LoadExternalScanBuff(1, dst.data(), int32_t(dst.size())), EAssertionFailed);
    EXPECT_THROW(rs.LoadExternalScanBuff(-1, dst.data(), int32_t(dst.size())), EAssertionFailed);
}

TEST(GrayResample, ErosionRemovesThinLinesAndKeepsBlockCentres)
{
    auto run = [](const std::vector<std::vector<uint8_t>>& rows) {
        TResampleMap rs(int(rows[0].size()), 1);
        std::vector<std::vector<uint8_t>> out;
        std::vector<uint8_t> zero(rows[0].size(), 0);
        std::vector<std::vector<uint8_t>> all = rows;
        for (int i = 0; i < 4; ++i)
            all.push_back(zero);
        for (const auto& r : all) {
            rs.LoadPureBuffGray(r.data());
            rs.AddNextGrayScanRow();
            rs.RebuildScanBuff();
            std::vector<uint8_t> dst(size_t(rs.ScaleWidth()), 0);
            rs.LoadExternalScanBuffSBA(0, dst.data(), int32_t(dst.size()));
            out.push_back(dst);
        }
        int ones = 0;
        for (const auto& r : out)
            for (uint8_t v : r)
                ones += v;
        return ones;
    };
    EXPECT_EQ(run({{0, 0, 0}, {0, 255, 0}, {0, 0, 0}}), 0);
    EXPECT_EQ(run({{0, 0, 0, 0, 0}, {255, 255, 255, 255, 255}, {0, 0, 0, 0, 0}}), 0);
    EXPECT_EQ(
        run({{0, 0, 0, 0, 0}, {0, 255, 255, 255, 0}, {0, 255, 255, 255, 0}, {0, 255, 255, 255, 0}, {0, 0, 0, 0, 0}}),
        1);
}

// Rows of runs (uniform stretches of 0, 255 or any grey, 1 to 20 long, so that the eight-byte
// stretches the resampler skips start and end at every offset) against the blend, threshold and
// erosion worked out pixel by pixel.
TEST(GrayResample, RowsMatchThePixelByPixelBlend)
{
    // Uniform cubic B-spline weights at t = k / s (16-bit fixed point), by scale and k.
    static const int kWeights[5][4][4] = {
        {},
        {},
        {{10922, 43691, 10923, 0}, {1365, 31403, 31403, 1365}},
        {{10922, 43691, 10923, 0}, {3236, 37623, 24273, 404}, {404, 24273, 37623, 3236}},
        {{10922, 43691, 10923, 0}, {4608, 40107, 20651, 170}, {1365, 31403, 31403, 1365}, {170, 20651, 40107, 4608}}};
    auto weights = [](int s, int k) { return kWeights[s][k]; };
    auto blend = [](const int* w, int a, int b, int c, int d) {
        return uint8_t((uint32_t(w[0]) * a + uint32_t(w[1]) * b + uint32_t(w[2]) * c + uint32_t(w[3]) * d) >> 16);
    };
    std::mt19937 rng(55);
    for (const int width : {5, 37, 64, 101})
        for (int s = 1; s <= 4; ++s) {
            SCOPED_TRACE(testing::Message() << "width " << width << " scale " << s);
            TResampleMap rs(width, s);
            rs.FColTol = int32_t(rng() % 256);
            const int SW = rs.ScaleWidth();
            std::vector<std::vector<uint8_t>> hist(4, std::vector<uint8_t>(size_t(SW), 0)); // oldest first
            std::vector<std::vector<uint8_t>> win(3, std::vector<uint8_t>(size_t(SW) + 2, 0));
            for (int row = 0; row < 12; ++row) {
                std::vector<uint8_t> src;
                while (int(src.size()) < width) {
                    const int kind = int(rng() % 3), len = 1 + int(rng() % 20);
                    const uint8_t v = kind == 0 ? 0 : kind == 1 ? 255 : uint8_t(rng() % 256);
                    src.insert(src.end(), size_t(len), v);
                }
                src.resize(size_t(width));
                // Horizontal enlargement: pixel i to columns 1 + i s + k, zeros around the row.
                std::vector<uint8_t> h(size_t(SW), 0);
                auto P = [&](int i) { return i < 0 || i >= width ? 0 : int(src[size_t(i)]); };
                for (int i = 0; i < width; ++i)
                    for (int k = 0; k < s; ++k)
                        h[size_t(1 + i * s + k)] =
                            s == 1 ? uint8_t(P(i)) : blend(weights(s, k), P(i - 1), P(i), P(i + 1), P(i + 2));
                hist.erase(hist.begin());
                hist.push_back(h);
                rs.LoadPureBuffGray(src.data());
                rs.AddNextGrayScanRow();
                rs.RebuildScanBuff();
                for (int k = 0; k < s; ++k) {
                    std::vector<uint8_t> want(static_cast<size_t>(SW)), thr(static_cast<size_t>(SW));
                    for (int x = 0; x < SW; ++x) {
                        want[size_t(x)] = s == 1 ? hist[1][size_t(x)]
                                                 : blend(weights(s, k), hist[0][size_t(x)], hist[1][size_t(x)],
                                                         hist[2][size_t(x)], hist[3][size_t(x)]);
                        thr[size_t(x)] = want[size_t(x)] > rs.FColTol ? 1 : 0;
                    }
                    ASSERT_EQ(std::vector<uint8_t>(rs.ScanRow(k), rs.ScanRow(k) + SW), want) << "row " << row;
                    std::vector<uint8_t> got(size_t(SW), 7);
                    rs.LoadExternalScanBuff(k, got.data(), SW);
                    ASSERT_EQ(got, thr) << "row " << row;
                    // Erosion window: the thresholded row at offset 1, the middle one eroded.
                    win.erase(win.begin());
                    win.push_back(std::vector<uint8_t>(size_t(SW) + 2, 0));
                    std::copy(thr.begin(), thr.end(), win[2].begin() + 1);
                    std::vector<uint8_t> eroded(static_cast<size_t>(SW));
                    for (int x = 0; x < SW; ++x)
                        eroded[size_t(x)] = win[1][size_t(x) + 1] && win[0][size_t(x) + 1] && win[2][size_t(x) + 1] &&
                                                    win[1][size_t(x)] && win[1][size_t(x) + 2]
                                                ? 1
                                                : 0;
                    rs.LoadExternalScanBuffSBA(k, got.data(), SW);
                    ASSERT_EQ(got, eroded) << "row " << row;
                }
            }
        }
}

// Rows without uniform stretches (noise) are blended eight or sixteen columns at a time at the
// trace's level 2: one at a time only in the last few columns of a row.
TEST(GrayResample, NoisyRowsAreBlendedManyColumnsAtOnce)
{
    std::mt19937 rng(8);
    for (const int width : {9, 37, 64, 101, 500}) {
        TResampleMap rs(width, 2);
        const int rows = 10;
        for (int row = 0; row < rows; ++row) {
            std::vector<uint8_t> src(static_cast<size_t>(width));
            for (uint8_t& v : src)
                v = uint8_t(rng() % 256);
            rs.LoadPureBuffGray(src.data());
            rs.AddNextGrayScanRow();
            rs.RebuildScanBuff();
        }
        // Per row: under eight source pixels across and under eight columns down, two values each.
        EXPECT_LE(rs.ScalarBlends(), rows * (2 * 8 + 2 * 8)) << "width " << width;
    }
}

// A blank source row is not written again into a row that holds blank enlarged values already
// (rows cycle through four buffers), nor are blank ends where the row holds zeros; every row still
// reads as the row enlarged on its own.
TEST(GrayResample, BlankRowsAreNotRewrittenIntoBlankBuffers)
{
    std::mt19937 rng(21);
    for (const int width : {5, 37, 300})
        for (int s = 1; s <= 4; ++s) {
            SCOPED_TRACE(testing::Message() << "width " << width << " scale " << s);
            TResampleMap rs(width, s);
            bool blank[4] = {true, true, true, true}; // the buffers' rows, oldest first
            int64_t kept = 0;
            for (int row = 0; row < 200; ++row) {
                const bool isBlank = rng() % 3 != 0;
                std::vector<uint8_t> src(size_t(width), 0);
                if (!isBlank) {
                    // Ink between blank stretches of any length at either end.
                    const int a = int(rng() % size_t(width)), b = a + 1 + int(rng() % size_t(width - a));
                    for (int i = a; i < b; i += 1 + int(rng() % 7))
                        src[size_t(i)] = uint8_t(1 + rng() % 255);
                }
                if (isBlank && blank[0] && s > 1)
                    ++kept;
                std::rotate(blank, blank + 1, blank + 4);
                blank[3] = isBlank;
                rs.LoadPureBuffGray(src.data());
                rs.AddNextGrayScanRow();
                TResampleMap fresh(width, s);
                fresh.LoadPureBuffGray(src.data());
                fresh.AddNextGrayScanRow();
                ASSERT_TRUE(std::equal(rs.GrayScan(3), rs.GrayScan(3) + rs.ScaleWidth(), fresh.GrayScan(3))) << "row " << row;
            }
            EXPECT_EQ(rs.UniformRowsKept(), kept);
            if (s > 1) {
                EXPECT_GT(kept, 5);
            }
        }
}
