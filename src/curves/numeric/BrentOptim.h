#pragma once
// Brent's root finder and minimiser, and a quartic root object that isolates roots with a Sturm
// chain before refining them.
#include "curves/numeric/RootSolver.h"
#include <utility>

// A borrowed reference to a callable double(double); the callable must outlive the reference.
class TRealFunc {
public:
    template <class F>
    TRealFunc(const F& f)
        : FObj(const_cast<void*>(static_cast<const void*>(&f))),
          FCall([](void* o, double x) { return (*static_cast<const F*>(o))(x); })
    {
    }
    double operator()(double x) const { return FCall(FObj, x); }

private:
    void* FObj;
    double (*FCall)(void*, double);
};

// Root of f in [x1, x2] given f(x1) = f1 and f(x2) = f2 of opposite signs (else an assertion
// "roots not bracketed" fails). Where 100 steps of interpolation do not converge, the bracket is
// halved until it is within the tolerance.
double BrentRoot(double x1, double x2, double f1, double f2, double tol, TRealFunc f);
// Minimum of f bracketed by ax < bx < cx (or reversed); xmin receives its position.
double BrentMinimize(double ax, double bx, double cx, double tol, TRealFunc f, double& xmin);

class TBrentQuarticRootObj {
public:
    explicit TBrentQuarticRootObj(const sfloat4& aCoeffs);
    // Number of distinct real roots in (xMin, xMax].
    int NumRoots(double xMin, double xMax) const;
    // Roots in [xMin, xMax] written to Roots from index 0; returns their count.
    int GetClampedRoots(double xMin, double xMax, sfloat4& Roots) const;
    bool IsCubic() const { return FisCubic; }

private:
    int SignChanges(double x) const;
    double F(double x) const;
    void Isolate(double a, double b, sfloat4& roots, int& found) const;

    sfloat4 FCoeffs{};
    sfloat4 FSturm[5]{};
    bool FisCubic = false;
};
