// TResampleMap of RasterGrayTracer: B-spline enlargement, thresholding and cross erosion of rows.
#include "tracing/RasterGrayTracer.h"

#include "platform/Exceptions.h"
#include <algorithm>
#include <cstring>

namespace {
constexpr const char* kUnit = "RasterGrayTracer";

struct TWeights {
    int32_t w0, w1, w2, w3;
};
// Uniform cubic B-spline weights (16-bit fixed point, each set sums to 65536) at t = k / scale.
const TWeights* WeightsFor(int32_t scale)
{
    static const TWeights s2[] = {{10922, 43691, 10923, 0}, {1365, 31403, 31403, 1365}};
    static const TWeights s3[] = {{10922, 43691, 10923, 0}, {3236, 37623, 24273, 404}, {404, 24273, 37623, 3236}};
    static const TWeights s4[] = {
        {10922, 43691, 10923, 0}, {4608, 40107, 20651, 170}, {1365, 31403, 31403, 1365}, {170, 20651, 40107, 4608}};
    switch (scale) {
    case 2: return s2;
    case 3: return s3;
    default: return s4;
    }
}

inline uint8_t Blend(const TWeights& w, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    return uint8_t((uint32_t(w.w0) * a + uint32_t(w.w1) * b + uint32_t(w.w2) * c + uint32_t(w.w3) * d) >> 16);
}
} // namespace

TResampleMap::TResampleMap(int32_t aPureWidth, int32_t aScale)
    : FPureWidth(std::max(aPureWidth, 0)), FScale(std::clamp(aScale, 1, 4))
{
    if (FPureWidth == 0)
        return;
    FScaleWidth = FPureWidth * FScale + 4;
    FPureBuff.assign(size_t(FPureWidth) + 3, 0);
    FGrayBuff.SetSize(FScaleWidth, 4);
    FGrayBuff.Clear(0);
    for (int i = 0; i < 4; ++i)
        FGrayScans[i] = FGrayBuff.Row(i);
    FScanBuff.SetSize(FScaleWidth, FScale);
    FScanBuff.Clear(0);
    for (auto& r : FSBA)
        r.assign(size_t(FScaleWidth) + 2, 0);
}

void TResampleMap::LoadPureBuffGray(const uint8_t* row)
{
    if (!row || FPureWidth == 0)
        return;
    std::memcpy(FPureBuff.data() + 1, row, size_t(FPureWidth));
}

void TResampleMap::AddNextGrayScanRow()
{
    if (FPureWidth == 0)
        return;
    uint8_t* oldest = FGrayScans[0];
    for (int i = 0; i < 3; ++i)
        FGrayScans[i] = FGrayScans[i + 1];
    FGrayScans[3] = oldest;
    uint8_t* out = oldest;
    const uint8_t* P = FPureBuff.data() + 1; // P[-1] is the leading zero
    if (FScale == 1) {
        // Source pixel j goes to column j + 1, as at the larger scales.
        std::memcpy(out + 1, P, size_t(FPureWidth));
        return;
    }
    const TWeights* W = WeightsFor(FScale);
    for (int32_t i = 0; i < FPureWidth; ++i) {
        uint8_t* o = out + 1 + i * FScale;
        for (int32_t k = 0; k < FScale; ++k)
            o[k] = Blend(W[k], P[i - 1], P[i], P[i + 1], P[i + 2]);
    }
}

void TResampleMap::RebuildScanBuff()
{
    if (FPureWidth == 0)
        return;
    if (FScale == 1) {
        std::memcpy(FScanBuff.Row(0), FGrayScans[1], size_t(FScaleWidth));
        return;
    }
    const TWeights* W = WeightsFor(FScale);
    const uint8_t *a = FGrayScans[0], *b = FGrayScans[1], *c = FGrayScans[2], *d = FGrayScans[3];
    for (int32_t k = 0; k < FScale; ++k) {
        uint8_t* o = FScanBuff.Row(k);
        for (int32_t x = 0; x < FScaleWidth; ++x)
            o[x] = Blend(W[k], a[x], b[x], c[x], d[x]);
    }
}

void TResampleMap::CheckRow(int32_t yindex) const { CV_ASSERT(yindex >= 0 && yindex < FScanBuff.Height(), kUnit); }

void TResampleMap::LoadExternalScanBuff(int32_t yindex, uint8_t* dst, int32_t dstLen) const
{
    LoadExternalScanBuffXpad(yindex, 0, dst, dstLen);
}

void TResampleMap::LoadExternalScanBuffXpad(int32_t yindex, int32_t xoffset, uint8_t* dst, int32_t dstLen) const
{
    RawLoadExternalScanBuffXpad(yindex, xoffset, nullptr, dst, dstLen);
}

void TResampleMap::RawLoadExternalScanBuff(int32_t yindex, const uint8_t* maskrow, uint8_t* dst, int32_t dstLen) const
{
    RawLoadExternalScanBuffXpad(yindex, 0, maskrow, dst, dstLen);
}

void TResampleMap::RawLoadExternalScanBuffXpad(int32_t yindex, int32_t xoffset, const uint8_t* maskrow, uint8_t* dst,
                                               int32_t dstLen) const
{
    CheckRow(yindex);
    if (!dst || xoffset < 0)
        return;
    const uint8_t* s = FScanBuff.Row(yindex);
    const int32_t n = std::min(FScaleWidth, dstLen - xoffset);
    const int32_t tol = FColTol;
    for (int32_t i = 0; i < n; ++i) {
        uint8_t v;
        if (!maskrow) {
            v = s[i] > tol ? 1 : 0; // unmasked: strictly above the tolerance
        } else {
            const uint8_t m = maskrow[i];
            if (m == 0)
                v = s[i] >= tol ? 1 : 0;
            else if (m == 254)
                v = 0;
            else if (m == 255)
                v = 1;
            else
                v = s[i] >= m ? 1 : 0;
        }
        dst[xoffset + i] = v;
    }
}

void TResampleMap::CycleSBA()
{
    const int32_t oldest = FSBAIndex[0];
    FSBAIndex[0] = FSBAIndex[1];
    FSBAIndex[1] = FSBAIndex[2];
    FSBAIndex[2] = oldest;
}

void TResampleMap::WriteSBAtoScanBuf(uint8_t* dst, int32_t dstLen) const
{
    const uint8_t* A = FSBA[FSBAIndex[0]].data() + 1;
    const uint8_t* B = FSBA[FSBAIndex[1]].data() + 1;
    const uint8_t* C = FSBA[FSBAIndex[2]].data() + 1;
    const int32_t n = std::min(FScaleWidth, dstLen);
    for (int32_t i = 0; i < n; ++i)
        dst[i] = (B[i] && A[i] && C[i] && B[i - 1] && B[i + 1]) ? 1 : 0;
}

void TResampleMap::LoadExternalScanBuffSBA(int32_t yindex, uint8_t* dst, int32_t dstLen)
{
    RawLoadExternalScanBuffSBA(yindex, nullptr, dst, dstLen);
}

void TResampleMap::RawLoadExternalScanBuffSBA(int32_t yindex, const uint8_t* maskrow, uint8_t* dst, int32_t dstLen)
{
    CheckRow(yindex);
    if (!dst)
        return;
    CycleSBA();
    RawLoadExternalScanBuffXpad(yindex, 1, maskrow, FSBA[FSBAIndex[2]].data(), FScaleWidth + 2);
    WriteSBAtoScanBuf(dst, dstLen);
}
