#pragma once
// The graphics layer's drawing objects. This header stays free of GUI includes: the path object is
// used by the curve code, which links QtCore only.
#include "foundation/geometry/Geometry2D.h"
#include "foundation/geometry/MatrixClass.h"
#include "platform/PathData.h"
#include <memory>

// A new matrix object from the six affine coefficients of the platform matrix.
IMatrix MatrixToIMatrix(const TMatrix& M);
// The platform matrix of TM (the identity when TM is null).
TMatrix IMatrixToMatrix(const IMatrix& TM);

class TGLObj {
public:
    virtual ~TGLObj() = default;
};

// An owned platform path built figure by figure. The path data is created by the first adding
// operation. A figure is open between AddLine/AddBezier and the next ClosePath, AddEllipse or
// AddRectangle.
class TGLPath : public TGLObj {
public:
    TGLPath() = default;

    TPathData* PathData() const { return FPath.get(); }
    // Takes ownership; the previous path data is freed.
    void SetPathData(std::unique_ptr<TPathData> value);
    bool FillWinding() const { return FFillWinding; }
    void SetFillWinding(bool value) { FFillWinding = value; }
    bool InPath() const { return FInPath; }

    // Room for n entries in the path data, taken when the first entry comes (no path data before).
    void ReserveEntries(size_t n) { FReserve = n; }
    void StartPath();
    // A move to Pt1 unless a figure is open and ends exactly at Pt1; then a line to Pt2.
    void AddLine(const TPointF& Pt1, const TPointF& Pt2);
    // The same move rule, then a cubic through Pt2, Pt3 to Pt4.
    void AddBezier(const TPointF& Pt1, const TPointF& Pt2, const TPointF& Pt3, const TPointF& Pt4);
    void AddEllipse(const TRectF& R);
    void AddRectangle(const TRectF& r);
    void ClosePath();
    // B is EmptyBounds2D first; false without path data.
    bool GetPathBounds(TBounds2D& B) const;
    // Every point through TM (nothing without path data or matrix).
    void Transform(const IMatrix& TM);
    // Translates the path data by whole pixels (nothing without path data).
    void Offset(int32_t Dx, int32_t Dy);
    // Hands the path data to the caller; the path is empty afterwards.
    std::unique_ptr<TPathData> ReleasePathData();
    std::unique_ptr<TGLPath> Clone() const;

private:
    void EnsurePath();
    void MoveIfNeeded(const TPointF& Pt1);

    std::unique_ptr<TPathData> FPath;
    bool FInPath = false;
    bool FFillWinding = false;
    size_t FReserve = 0;
};
