#include "curves/NumericPack.h"
#include <Eigen/Dense>
#include <cmath>

namespace {
// The inversion on a matrix type of Eigen's: small systems (the fitters' 4 x 4 and 6 x 6) use one
// with its storage inline, so a fit allocates nothing; the arithmetic is the same.
template <typename Mat>
int32_t InvertAs(TDMatrix& M)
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

int32_t MatInvert(TDMatrix& M)
{
    const int32_t n = M.Size();
    if (n == 0)
        return 0;
    if (n <= 8)
        return InvertAs<Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, 0, 8, 8>>(M);
    return InvertAs<Eigen::MatrixXd>(M);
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
