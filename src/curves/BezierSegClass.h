#pragma once
// One path piece in flat list form (a cubic, or a straight segment held as a cubic) with a
// sub-path start mark, and the warper that maps segment lists through a point function.
#include "curves/BezUtils.h"
#include <functional>
#include <memory>
#include <vector>

struct TBezierSeg {
    TCubicBezier FBz;
    int32_t FUpdatecount = 0;
    bool FIsFirst = false;
    bool FIsLine = false;

    TPointF& PtA() { return FBz.Pts[0]; }
    TPointF& PtB() { return FBz.Pts[1]; }
    TPointF& PtC() { return FBz.Pts[2]; }
    TPointF& PtD() { return FBz.Pts[3]; }
    const TPointF& PtA() const { return FBz.Pts[0]; }
    const TPointF& PtB() const { return FBz.Pts[1]; }
    const TPointF& PtC() const { return FBz.Pts[2]; }
    const TPointF& PtD() const { return FBz.Pts[3]; }

    // The "constructors" keep the fields they do not name.
    void Create(const TPointF& APtA, const TPointF& APtB, const TPointF& APtC, const TPointF& APtD);
    void Create(const TCubicBezier& ABz);
    void CreateLine(const TPointF& APtA, const TPointF& APtD);

    void BeginUpdate() { ++FUpdatecount; }
    void EndUpdate();
    TPointF Eval(float T) const { return BzrEval(FBz, T); }
    TPointF EvalGr(float T) const { return BzrEvalGrad(FBz, T); }
    // Writes only the curve parts of BL and BR, then EndUpdate on each.
    void Split(float T, TBezierSeg& BL, TBezierSeg& BR) const;
    bool IsDegen(float Tol2) const;
    bool IsFlat(float Tol) const;
    float GetSignedArea() const;
    void Transform(const IMatrix& TM);
};

using TBezierSegList = std::vector<TBezierSeg>;
using TWarpPointFunc = std::function<TPointF(const TPointF&)>;

// Each segment mapped through WarpFunc and subdivided (at most 9 levels) until the mapped cubic
// follows the mapped curve within Tol. Null for a null or empty list, no function, or no output.
std::unique_ptr<TBezierSegList> WarpBezierSegs(const TBezierSegList* Segs, float Tol, const TWarpPointFunc& WarpFunc);
