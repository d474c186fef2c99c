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

// Eigen's pseudo-inverse by complete orthogonal decomposition (column-pivoting Householder QR, then
// Householder reflections from the right), step for step on up to 4 x 4 doubles in place, for a
// finite matrix the small LU found singular: the same operations in the same order as InvertAs, so
// the same bits. At these sizes Eigen's sums of two to four terms run as below: a contiguous row of
// terms in two lanes ((t0 + t2) + (t1 + t3), a third term after the lanes), a strided one in order;
// its matrix-vector products start from zero, so a sum of zeros is +0.
double LaneSum(const double* t, int32_t len)
{
    if (len < 2)
        return t[0];
    double a0 = t[0], a1 = t[1];
    if (len >= 4)
        a0 += t[2], a1 += t[3];
    double r = a0 + a1;
    for (int32_t i = len >= 4 ? 4 : 2; i < len; ++i)
        r += t[i];
    return r;
}

double OrderSum(const double* t, int32_t len)
{
    double r = t[0];
    for (int32_t i = 1; i < len; ++i)
        r += t[i];
    return r;
}

// a[c][r]: columns of the n x n matrix being decomposed (Eigen's storage order).
template <int32_t n>
struct TSmallCod {
    double a[4][4];
    double hCoeffs[4] = {}, zCoeffs[4] = {};
    int32_t perm[4] = {};
    int32_t rank = 0;

    // The reflector zeroing x[1..len-1] (stride step), written in place; tau and beta out.
    static void MakeHouseholder(double* x, int32_t len, int32_t step, double& tau, double& beta)
    {
        double tailSq = 0;
        if (len > 1) {
            double t[4] = {};
            for (int32_t i = 1; i < len; ++i)
                t[i - 1] = x[i * step] * x[i * step];
            tailSq = step == 1 ? LaneSum(t, len - 1) : OrderSum(t, len - 1);
        }
        const double c0 = x[0];
        if (tailSq <= std::numeric_limits<double>::min()) {
            tau = 0;
            beta = c0;
            for (int32_t i = 1; i < len; ++i)
                x[i * step] = 0;
            return;
        }
        beta = std::sqrt(c0 * c0 + tailSq);
        if (c0 >= 0)
            beta = -beta;
        const double d = c0 - beta;
        for (int32_t i = 1; i < len; ++i)
            x[i * step] = x[i * step] / d;
        tau = (beta - c0) / beta;
    }

    // H = I - tau v v' (v = [1, e]) from the left on rows r0.. r0 + rows - 1 of the columns col(j),
    // j < cols; e contiguous. col(j)[r] is entry (r, j).
    template <typename Col>
    static void ApplyLeft(Col col, int32_t cols, int32_t r0, int32_t rows, const double* e, double tau)
    {
        if (rows == 1) {
            #pragma GCC unroll 4
            for (int32_t j = 0; j < cols; ++j)
                col(j)[r0] *= 1 - tau;
            return;
        }
        if (tau == 0)
            return;
        double tmp[4];
        #pragma GCC unroll 4
        for (int32_t j = 0; j < cols; ++j) {
            double t[4] = {};
            const double* b = col(j) + r0 + 1;
            #pragma GCC unroll 4
            for (int32_t i = 0; i + 1 < rows; ++i)
                t[i] = e[i] * b[i];
            tmp[j] = 0.0 + LaneSum(t, rows - 1);
        }
        #pragma GCC unroll 4
        for (int32_t j = 0; j < cols; ++j)
            tmp[j] += col(j)[r0];
        #pragma GCC unroll 4
        for (int32_t j = 0; j < cols; ++j)
            col(j)[r0] -= tau * tmp[j];
        double te[4];
        #pragma GCC unroll 4
        for (int32_t i = 0; i + 1 < rows; ++i)
            te[i] = tau * e[i];
        #pragma GCC unroll 4
        for (int32_t j = 0; j < cols; ++j) {
            double* b = col(j) + r0 + 1;
            #pragma GCC unroll 4
            for (int32_t i = 0; i + 1 < rows; ++i)
                b[i] -= tmp[j] * te[i];
        }
    }

    void Decompose()
    {
        const double eps = std::numeric_limits<double>::epsilon();
        double upd[4], dir[4], t[4] = {};
        #pragma GCC unroll 4
        for (int32_t k = 0; k < n; ++k) {
            #pragma GCC unroll 4
            for (int32_t r = 0; r < n; ++r)
                t[r] = a[k][r] * a[k][r];
            dir[k] = upd[k] = std::sqrt(LaneSum(t, n));
        }
        double maxNorm = upd[0];
        for (int32_t k = 1; k < n; ++k)
            maxNorm = std::max(maxNorm, upd[k]);
        const double thresholdHelper = (maxNorm * eps) * (maxNorm * eps) / double(n);
        const double downdateThreshold = std::sqrt(eps);
        int32_t nonzero = n;
        double maxPivot = 0;
        int32_t trans[4];
        #pragma GCC unroll 4
        for (int32_t k = 0; k < n; ++k) {
            int32_t big = k;
            for (int32_t j = k + 1; j < n; ++j)
                if (upd[j] > upd[big])
                    big = j;
            if (nonzero == n && upd[big] * upd[big] < thresholdHelper * double(n - k))
                nonzero = k;
            trans[k] = big;
            if (big != k) {
                for (int32_t r = 0; r < n; ++r)
                    std::swap(a[k][r], a[big][r]);
                std::swap(upd[k], upd[big]);
                std::swap(dir[k], dir[big]);
            }
            double beta;
            MakeHouseholder(&a[k][k], n - k, 1, hCoeffs[k], beta);
            a[k][k] = beta;
            if (std::fabs(beta) > maxPivot)
                maxPivot = std::fabs(beta);
            ApplyLeft([this, k](int32_t j) { return a[k + 1 + j]; }, n - k - 1, k, n - k, &a[k][k + 1], hCoeffs[k]);
            for (int32_t j = k + 1; j < n; ++j) {
                if (upd[j] == 0)
                    continue;
                double tq = std::fabs(a[j][k]) / upd[j];
                tq = (1 + tq) * (1 - tq);
                tq = tq < 0 ? 0 : tq;
                const double ratio = upd[j] / dir[j];
                if (tq * (ratio * ratio) <= downdateThreshold) {
                    for (int32_t r = k + 1; r < n; ++r)
                        t[r - k - 1] = a[j][r] * a[j][r];
                    dir[j] = upd[j] = std::sqrt(LaneSum(t, n - k - 1));
                } else
                    upd[j] *= std::sqrt(tq);
            }
        }
        for (int32_t k = 0; k < n; ++k)
            perm[k] = k;
        for (int32_t k = 0; k < n; ++k)
            std::swap(perm[k], perm[trans[k]]);

        const double limit = std::fabs(maxPivot) * (eps * double(n));
        rank = 0;
        for (int32_t i = 0; i < nonzero; ++i)
            rank += std::fabs(a[i][i]) > limit;
        // [R11 R12] = [T11 0] Z by reflections from the right, the last row of R11 first.
        for (int32_t k = rank - 1; k >= 0 && rank < n; --k) {
            const int32_t last = rank - 1;
            if (k != last)
                for (int32_t r = 0; r <= k; ++r)
                    std::swap(a[k][r], a[last][r]);
            double beta;
            MakeHouseholder(&a[last][k], n - rank + 1, 4, zCoeffs[k], beta);
            a[last][k] = beta;
            if (k > 0)
                ApplyRight(k, last, zCoeffs[k], k);
            if (k != last)
                for (int32_t r = 0; r <= k; ++r)
                    std::swap(a[k][r], a[last][r]);
        }
    }

    // The reflector of row k's tail (columns rank .. n-1) from the right on rows 0 .. rows-1 of
    // columns c0 .. n-1.
    void ApplyRight(int32_t rows, int32_t c0, double tau, int32_t k)
    {
        const int32_t cols = n - c0;
        if (cols == 1) {
            for (int32_t r = 0; r < rows; ++r)
                a[c0][r] *= 1 - tau;
            return;
        }
        if (tau == 0)
            return;
        double e[4], tmp[4];
        for (int32_t j = 0; j + 1 < cols; ++j)
            e[j] = a[c0 + 1 + j][k];
        for (int32_t r = 0; r < rows; ++r) {
            double t[4] = {};
            for (int32_t j = 0; j + 1 < cols; ++j)
                t[j] = a[c0 + 1 + j][r] * e[j];
            tmp[r] = 0.0 + OrderSum(t, cols - 1);
        }
        for (int32_t r = 0; r < rows; ++r)
            tmp[r] += a[c0][r];
        for (int32_t r = 0; r < rows; ++r)
            a[c0][r] -= tau * tmp[r];
        for (int32_t r = 0; r < rows; ++r)
            tmp[r] = tau * tmp[r];
        for (int32_t j = 0; j + 1 < cols; ++j)
            for (int32_t r = 0; r < rows; ++r)
                a[c0 + 1 + j][r] -= e[j] * tmp[r];
    }

    // The pseudo-inverse (x[c][r]) as Eigen solves for it against the identity.
    void PseudoInverse(double (&x)[4][4]) const
    {
        #pragma GCC unroll 4
        for (int32_t c = 0; c < n; ++c)
            #pragma GCC unroll 4
            for (int32_t r = 0; r < n; ++r)
                x[c][r] = 0;
        if (rank == 0)
            return;
        double q[4][4];
        #pragma GCC unroll 4
        for (int32_t c = 0; c < n; ++c)
            #pragma GCC unroll 4
            for (int32_t r = 0; r < n; ++r)
                q[c][r] = c == r ? 1 : 0;
        // Q' from the first reflector on.
        for (int32_t k = 0; k < rank; ++k)
            ApplyLeft([&q](int32_t j) { return q[j]; }, n, k, n - k, &a[k][k + 1], hCoeffs[k]);
        // T11 z = (Q' I)(0 .. rank-1, :), the last row first.
        #pragma GCC unroll 4
        for (int32_t c = 0; c < n; ++c)
            for (int32_t r = 0; r < rank; ++r)
                x[c][r] = q[c][r];
        for (int32_t i = rank - 1; i >= 0; --i) {
            const double inv = 1.0 / a[i][i];
            #pragma GCC unroll 4
            for (int32_t c = 0; c < n; ++c) {
                const double b = x[c][i] *= inv;
                for (int32_t r = 0; r < i; ++r)
                    x[c][r] -= b * a[i][r];
            }
        }
        // Z' [z; 0].
        if (rank < n) {
            const int32_t last = rank - 1;
            for (int32_t k = 0; k < rank; ++k) {
                if (k != last)
                    for (int32_t c = 0; c < n; ++c)
                        std::swap(x[c][k], x[c][last]);
                double e[4];
                for (int32_t j = 0; j < n - rank; ++j)
                    e[j] = a[rank + j][k];
                ApplyLeft([&x](int32_t j) { return x[j]; }, n, last, n - rank + 1, e, zCoeffs[k]);
                if (k != last)
                    for (int32_t c = 0; c < n; ++c)
                        std::swap(x[c][k], x[c][last]);
            }
        }
        // Rows back in place: row i goes to row perm[i].
        double y[4][4];
        #pragma GCC unroll 4
        for (int32_t c = 0; c < n; ++c)
            #pragma GCC unroll 4
            for (int32_t r = 0; r < n; ++r)
                y[c][perm[r]] = x[c][r];
        #pragma GCC unroll 4
        for (int32_t c = 0; c < n; ++c)
            #pragma GCC unroll 4
            for (int32_t r = 0; r < n; ++r)
                x[c][r] = y[c][r];
    }
};

// Replaces the finite n x n corner of A by Eigen's pseudo-inverse of it.
template <int32_t n>
void PseudoInverseSmallOf(double (&A)[4][4])
{
    TSmallCod<n> cod;
    for (int32_t r = 0; r < n; ++r)
        for (int32_t c = 0; c < n; ++c)
            cod.a[c][r] = A[r][c];
    cod.Decompose();
    double x[4][4];
    cod.PseudoInverse(x);
    for (int32_t r = 0; r < n; ++r)
        for (int32_t c = 0; c < n; ++c)
            A[r][c] = x[c][r];
}

void PseudoInverseSmall(double (&A)[4][4], int32_t n)
{
    switch (n) {
    case 1: PseudoInverseSmallOf<1>(A); break;
    case 2: PseudoInverseSmallOf<2>(A); break;
    case 3: PseudoInverseSmallOf<3>(A); break;
    default: PseudoInverseSmallOf<4>(A); break;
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
    if (!AllFinite4(M)) {
        // Eigen's answer to a non-finite matrix: zeros.
        for (int32_t r = 0; r < 4; ++r)
            for (int32_t c = 0; c < 4; ++c)
                M[r][c] = 0;
        return 1;
    }
    if (InvertSmallLUOf<4>(M))
        return 0;
    PseudoInverseSmallOf<4>(M);
    return 1;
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
        if (AllFinite(A, n)) {
            const bool lu = InvertSmallLU(A, n);
            if (!lu)
                PseudoInverseSmall(A, n);
            for (int32_t r = 0; r < n; ++r)
                for (int32_t c = 0; c < n; ++c)
                    M(r, c) = A[r][c];
            return lu ? 0 : 1;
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
