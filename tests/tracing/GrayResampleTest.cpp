// Enlargement, thresholding, masks and erosion of grey rows.
#include "tracing/RasterGrayTracer.h"
#include "platform/Exceptions.h"
#include <gtest/gtest.h>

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
