#include "curves/NumericPack.h"
#include <Eigen/Dense>
#include <cmath>

int32_t MatInvert(TDMatrix& M)
{
    const int32_t n = M.Size();
    if (n == 0)
        return 0;
    Eigen::MatrixXd A(n, n);
    bool finite = true;
    for (int32_t r = 0; r < n; ++r)
        for (int32_t c = 0; c < n; ++c) {
            A(r, c) = M(r, c);
            finite = finite && std::isfinite(M(r, c));
        }
    Eigen::MatrixXd R;
    int32_t status = 0;
    if (!finite) {
        R = Eigen::MatrixXd::Zero(n, n);
        status = 1;
    } else {
        Eigen::FullPivLU<Eigen::MatrixXd> lu(A);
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
