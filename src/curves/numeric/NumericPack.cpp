#include "curves/numeric/NumericPack.h"
// Eigen's index checks off: the inversions index only inside their fixed sizes.
#ifndef EIGEN_NO_DEBUG
#define EIGEN_NO_DEBUG
#endif
#include <Eigen/Dense>
#include <cmath>
#include <limits>
#include <utility>

namespace {
// The inversion on a matrix type of Eigen's: small systems (the fitters' 4 x 4 and 6 x 6) use one
// with its storage inline, so a fit allocates nothing; the arithmetic is the same. knownSingular:
// the small LU below, which is Eigen's step for step, found the finite matrix singular, so Eigen's
// LU is not asked again.
template <typename Mat>
int32_t InvertAs(TDMatrix& M, bool knownSingular = false)
{
    const int32_t n = M.Size();
    Mat A(n, n);
    bool finite = true;
    for (int32_t r = 0; r < n; ++r)
        for (int32_t c = 0; c < n; ++c) {
            A(r, c) = M(r, c);
            finite = finite && std::isfinite(M(r, c));
        }
    Mat R(n, n);
    int32_t status = 0;
    if (!finite) {
        R.setZero();
        status = 1;
    } else if (knownSingular) {
        R = A.completeOrthogonalDecomposition().pseudoInverse();
        status = 1;
    } else {
        Eigen::FullPivLU<Mat> lu(A);
        if (lu.isInvertible()) {
            R = lu.inverse();
        } else {
            R = A.completeOrthogonalDecomposition().pseudoInverse();
            status = 1;
        }
    }
    for (int32_t r = 0; r < n; ++r)
        for (int32_t c = 0; c < n; ++c)
            M(r, c) = R(r, c);
    return status;
}
} // namespace

namespace {
// Eigen's full-pivot LU and the inverse it solves for, step for step with the same operations in
// the same order, on up to 4 x 4 doubles held in place: at these sizes the triangular solves run in
// one panel of scalar loops (unit lower: c(r) -= c(i) L(r, i); upper: c(i) *= 1 / U(i, i), then
// c(r) -= c(i) U(r, i)), so the results are those of InvertAs to the bit. False (A untouched) when
// the LU finds the matrix singular: the caller takes the general road.
template <int32_t n>
bool InvertSmallLUOf(double (&A)[4][4])
{
    double lu[4][4];
    #pragma GCC unroll 4
    for (int32_t r = 0; r < n; ++r)
        #pragma GCC unroll 4
        for (int32_t c = 0; c < n; ++c)
            lu[r][c] = A[r][c];
    int32_t rowT[4], colT[4];
    double maxPivot = 0;
    #pragma GCC unroll 4
    for (int32_t k = 0; k < n; ++k) {
        // The largest |entry| of the corner, column after column, the first of equals.
        int32_t br = k, bc = k;
        double best = std::fabs(lu[k][k]);
        #pragma GCC unroll 4
        for (int32_t c = k; c < n; ++c)
            #pragma GCC unroll 4
            for (int32_t r = (c == k ? k + 1 : k); r < n; ++r)
                if (std::fabs(lu[r][c]) > best)
                    best = std::fabs(lu[r][c]), br = r, bc = c;
        if (best == 0)
            return false;
        if (best > maxPivot)
            maxPivot = best;
        rowT[k] = br;
        colT[k] = bc;
        if (br != k)
            #pragma GCC unroll 4
            for (int32_t c = 0; c < n; ++c)
                std::swap(lu[k][c], lu[br][c]);
        if (bc != k)
            #pragma GCC unroll 4
            for (int32_t r = 0; r < n; ++r)
                std::swap(lu[r][k], lu[r][bc]);
        #pragma GCC unroll 4
        for (int32_t r = k + 1; r < n; ++r)
            lu[r][k] /= lu[k][k];
        #pragma GCC unroll 4
        for (int32_t c = k + 1; c < n; ++c)
            #pragma GCC unroll 4
            for (int32_t r = k + 1; r < n; ++r)
                lu[r][c] -= lu[k][c] * lu[r][k];
    }
    const double threshold = std::fabs(maxPivot) * (std::numeric_limits<double>::epsilon() * double(n));
    #pragma GCC unroll 4
    for (int32_t i = 0; i < n; ++i)
        if (!(std::fabs(lu[i][i]) > threshold))
            return false;
    // The permutations as Eigen accumulates the transpositions.
    int32_t p[4], q[4];
    #pragma GCC unroll 4
    for (int32_t i = 0; i < n; ++i)
        p[i] = q[i] = i;
    #pragma GCC unroll 4
    for (int32_t k = n - 1; k >= 0; --k)
        std::swap(p[k], p[rowT[k]]);
    #pragma GCC unroll 4
    for (int32_t k = 0; k < n; ++k)
        std::swap(q[k], q[colT[k]]);
    double x[4][4] = {}, inv[4];
    #pragma GCC unroll 4
    for (int32_t i = 0; i < n; ++i) {
        x[p[i]][i] = 1;
        inv[i] = 1.0 / lu[i][i];
    }
    #pragma GCC unroll 4
    for (int32_t j = 0; j < n; ++j) {
        #pragma GCC unroll 4
        for (int32_t i = 0; i < n; ++i) {
            const double b = x[i][j];
            #pragma GCC unroll 4
            for (int32_t r = i + 1; r < n; ++r)
                x[r][j] -= b * lu[r][i];
        }
        #pragma GCC unroll 4
        for (int32_t i = n - 1; i >= 0; --i) {
            const double b = x[i][j] *= inv[i];
            #pragma GCC unroll 4
            for (int32_t r = 0; r < i; ++r)
                x[r][j] -= b * lu[r][i];
        }
    }
    #pragma GCC unroll 4
    for (int32_t i = 0; i < n; ++i)
        #pragma GCC unroll 4
        for (int32_t c = 0; c < n; ++c)
            A[q[i]][c] = x[i][c];
    return true;
}

bool InvertSmallLU(double (&A)[4][4], int32_t n)
{
    switch (n) {
    case 1: return InvertSmallLUOf<1>(A);
    case 2: return InvertSmallLUOf<2>(A);
    case 3: return InvertSmallLUOf<3>(A);
    case 4: return InvertSmallLUOf<4>(A);
    default: return false;
    }
}

bool AllFinite(const double (&A)[4][4], int32_t n)
{
    for (int32_t r = 0; r < n; ++r)
        for (int32_t c = 0; c < n; ++c)
            if (!std::isfinite(A[r][c]))
                return false;
    return true;
}
// The same for the whole 4 x 4 without a branch per entry: x - x is +0 for a finite x and NaN for
// an infinite or NaN one, so the sum stays 0 exactly when every entry is finite.
bool AllFinite4(const double (&A)[4][4])
{
    double s = 0;
    #pragma GCC unroll 4
    for (int32_t r = 0; r < 4; ++r)
        #pragma GCC unroll 4
        for (int32_t c = 0; c < 4; ++c)
            s += A[r][c] - A[r][c];
    return s == 0;
}
} // namespace

int32_t MatInvert4(double (&M)[4][4])
{
    const bool finite = AllFinite4(M);
    if (finite && InvertSmallLUOf<4>(M))
        return 0;
    TDMatrix T(4);
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 4; ++c)
            T(r, c) = M[r][c];
    const int32_t status = InvertAs<Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, 0, 8, 8>>(T, finite);
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 4; ++c)
            M[r][c] = T(r, c);
    return status;
}

int32_t MatInvertGeneral(TDMatrix& M)
{
    const int32_t n = M.Size();
    if (n == 0)
        return 0;
    if (n <= 8)
        return InvertAs<Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, 0, 8, 8>>(M);
    return InvertAs<Eigen::MatrixXd>(M);
}

int32_t MatInvert(TDMatrix& M)
{
    const int32_t n = M.Size();
    if (n == 0)
        return 0;
    if (n <= 4) {
        double A[4][4];
        for (int32_t r = 0; r < n; ++r)
            for (int32_t c = 0; c < n; ++c)
                A[r][c] = M(r, c);
        if (AllFinite(A, n) && InvertSmallLU(A, n)) {
            for (int32_t r = 0; r < n; ++r)
                for (int32_t c = 0; c < n; ++c)
                    M(r, c) = A[r][c];
            return 0;
        }
    }
    return MatInvertGeneral(M);
}

TDVector MatVecMul(const TDMatrix& M, const TDVector& v)
{
    const int32_t n = M.Size();
    TDVector out(size_t(n), 0.0);
    for (int32_t r = 0; r < n; ++r) {
        double s = 0;
        for (int32_t c = 0; c < n && size_t(c) < v.size(); ++c)
            s += M(r, c) * v[size_t(c)];
        out[size_t(r)] = s;
    }
    return out;
}
