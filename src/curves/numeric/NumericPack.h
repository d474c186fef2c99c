#pragma once
// Small dense linear algebra for the least-squares fitters: zero-filled vectors and square matrices
// of doubles indexed from 0, inversion with a status, matrix-vector product.
#include <cstddef>
#include <cstdint>
#include <vector>

using TDVector = std::vector<double>;

class TDMatrix {
public:
    explicit TDMatrix(int32_t n = 0) : FN(n), FV(size_t(n) * size_t(n), 0.0) {}
    int32_t Size() const { return FN; }
    double& operator()(int32_t r, int32_t c) { return FV[size_t(r) * FN + c]; }
    double operator()(int32_t r, int32_t c) const { return FV[size_t(r) * FN + c]; }

private:
    int32_t FN;
    std::vector<double> FV;
};

// Replaces M by its inverse and returns 0. A singular (or non-finite) M is replaced by its
// least-squares pseudo-inverse and the result is 1, so callers that ignore the status still get the
// minimum-norm solution.
int32_t MatInvert(TDMatrix& M);
// The same on a 4 x 4 matrix held in place (M[row][column]), without allocating; up to 4 x 4 both
// give Eigen's full-pivot LU inverse to the bit, by a hand-written LU when it finds M invertible,
// and Eigen's pseudo-inverse to the bit, written out likewise, when the LU finds it singular.
int32_t MatInvert4(double (&M)[4][4]);
// Always through Eigen (the reference the small road is checked against).
int32_t MatInvertGeneral(TDMatrix& M);
TDVector MatVecMul(const TDMatrix& M, const TDVector& v);
