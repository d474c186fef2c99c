// The small inversion road (up to 4 x 4, no allocation) against Eigen's full-pivot LU and its
// pseudo-inverse: the same bits on every matrix the fitters make and on hard ones (ties of the pivot
// search, near-singular, singular, non-finite), so that fits through either road never differ.
#include "curves/numeric/NumericPack.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

// Power sums of a fitter's normal equations: entry (j, k) is the sum of s^(j + k).
TDMatrix PowerSums(int n, int count, double span, std::mt19937& rng)
{
    std::uniform_real_distribution<double> u(0, 1);
    TDMatrix M(n);
    for (int i = 0; i < count; ++i) {
        const double s = span * (double(i) + 0.5 * u(rng)) / count;
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k)
                M(j, k) += std::pow(s, j + k);
    }
    return M;
}

void ExpectSameBits(const TDMatrix& A, const char* what, int index)
{
    TDMatrix fast = A, general = A;
    const int32_t fs = MatInvert(fast), gs = MatInvertGeneral(general);
    EXPECT_EQ(fs, gs) << what << " " << index;
    for (int r = 0; r < A.Size(); ++r)
        for (int c = 0; c < A.Size(); ++c) {
            const double f = fast(r, c), g = general(r, c);
            ASSERT_EQ(std::memcmp(&f, &g, sizeof f), 0)
                << what << " " << index << " entry (" << r << ", " << c << "): " << f << " against " << g;
        }
    if (A.Size() == 4) {
        double M[4][4];
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                M[r][c] = A(r, c);
        EXPECT_EQ(MatInvert4(M), gs) << what << " " << index;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(std::memcmp(&M[r][c], &general(r, c), sizeof(double)), 0)
                    << what << " " << index << " (4 x 4 road) entry (" << r << ", " << c << ")";
    }
}

} // namespace

TEST(NumericPack, SmallInversionGivesEigensBits)
{
    std::mt19937 rng(66);
    std::uniform_real_distribution<double> u(-1, 1);
    std::uniform_int_distribution<int> count(4, 60);
    // Normal equations of fits over spans from a thousandth to a few units.
    for (int i = 0; i < 3000; ++i) {
        const int n = 1 + i % 4;
        const double span = std::pow(10.0, -3 + 3.5 * (u(rng) + 1) / 2);
        ExpectSameBits(PowerSums(n, count(rng), span, rng), "power sums", i);
    }
    // General matrices, some scaled far from 1.
    for (int i = 0; i < 3000; ++i) {
        const int n = 1 + i % 4;
        TDMatrix M(n);
        const double scale = std::pow(10.0, int(u(rng) * 8));
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                M(r, c) = u(rng) * scale;
        ExpectSameBits(M, "general", i);
    }
    // Singular ones, which take the pseudo-inverse: products of lower rank, and the sums of a fit
    // over a few points close together in float parameters far from 0.
    for (int i = 0; i < 3000; ++i) {
        const int n = 1 + i % 4, rank = i / 4 % n;
        double B[4][4], C[4][4];
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                B[r][c] = u(rng), C[r][c] = u(rng);
        TDMatrix M(n);
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                for (int k = 0; k < rank; ++k)
                    M(r, c) += B[r][k] * C[k][c];
        ExpectSameBits(M, "low rank", i);
        const float base = float(u(rng) + 1) / 2, step = float(std::pow(10.0, -4 + (u(rng) + 1)));
        std::vector<float> t(size_t(5 + i % 20));
        for (size_t k = 0; k < t.size(); ++k)
            t[k] = base + step * (float(k) + 0.3f * float(u(rng)));
        TDMatrix S(n);
        for (float tk : t)
            for (int r = 0; r < n; ++r)
                for (int c = 0; c < n; ++c)
                    S(r, c) += std::pow(double(tk) - t[0], r + c);
        ExpectSameBits(S, "close float parameters", i);
    }
    // Ties for the pivot, exact zeros, singular and non-finite matrices.
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::vector<double>> hard = {
        {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
        {2, -2, 2, -2, 2, 2, -2, 2, -2, 2, 2, 2, 2, -2, 2, 2},
        {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0},
        {1, 2, 3, 4, 2, 4, 6, 8, 1, 0, 1, 0, 0, 1, 0, 1},     // rank 3
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},     // zero
        {1, 1e-17, 0, 0, 1e-17, 1, 0, 0, 0, 0, 1e-300, 0, 0, 0, 0, 1},
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16.000000000000004},
        {1, inf, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
        {1, 0, 0, 0, 0, nan, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
        {-0.0, 3, 3, -3, 3, -0.0, 3, 3, 3, 3, -0.0, 3, -3, 3, 3, -0.0},
    };
    for (size_t h = 0; h < hard.size(); ++h)
        for (int n = 1; n <= 4; ++n) {
            TDMatrix M(n);
            for (int r = 0; r < n; ++r)
                for (int c = 0; c < n; ++c)
                    M(r, c) = hard[h][size_t(r * 4 + c)];
            ExpectSameBits(M, "hard", int(h * 10 + size_t(n)));
        }
}
