#pragma once
// Conversions between the editable Bezier curve and the drawing path, the shape path, segment
// record lists and the platform's path data, and the warp of a whole curve.
#include "curves/BezierCurve.h"
#include "curves/BezierSegClass.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include "foundation/geometry/GLPathObject.h"
#include <memory>
#include <typeinfo>

// A contour's point in job coordinates, then through the optional matrix. The contour has an
// owner whenever the walk calls it.
class TJobPointMap {
public:
    TJobPointMap(const TBezierContour* Contour, const IMatrix& TM)
        : FJTM(Contour->Owner() ? &Contour->Owner()->JTM() : nullptr), FTM(TM.get())
    {
        // The plain matrix object maps here, as its toPt does, without a call a point.
        if (FTM && typeid(*FTM) == typeid(TMatrixObj)) {
            FView = FTM->GetViewMatrix();
            FByView = true;
        }
    }
    TPointF operator()(const TBezierCurvePoint& p) const
    {
        const TPointF q = PosVecToPt(*FJTM, p.PurePt);
        if (FByView)
            return MapByView(FView, q.X, q.Y);
        return FTM ? FTM->toPt(q) : q;
    }

private:
    const TPosVector* FJTM;
    const IMatrixIntf* FTM;
    TViewMatrix FView;
    bool FByView = false;
};

// Walks contours in job coordinates (then through the optional matrix) into a drawing path.
class TBezierPathBuilder {
public:
    std::unique_ptr<TGLPath> BuildPath(TBezierCurve* Bezier, const IMatrix& TM);
    std::unique_ptr<TGLPath> BuildContourPath(TBezierContour* Contour, const IMatrix& TM);
    void AddContourToPath(TGLPath* Path, TBezierContour* Contour, const IMatrix& TM);

private:
    bool FAutoClose = false;
};

// Walks contours in job coordinates (then through the optional matrix) into segment records; a
// closed sub-path whose end is not its start gets a closing line.
class TBezierSegsBuilder {
public:
    std::unique_ptr<TBezierSegList> BuildSegs(TBezierCurve* Bezier, const IMatrix& TM);
    std::unique_ptr<TBezierSegList> BuildContourSegs(TBezierContour* Contour, const IMatrix& TM);
    void AddContourToSegs(TBezierSegList* Segs, TBezierContour* Contour, const IMatrix& TM);

private:
    void Append(const TBezierSeg& seg, const TPointF& c0);

    bool FAutoClose = false;
    TBezierSegList* FSegs = nullptr;
    TPointF FStartPt;
    bool FHaveFirst = false;
};

std::unique_ptr<TGLPath> BezierCurveToGLPath(TBezierCurve* curve, const IMatrix& TM);
// A shape path holding a copy of the drawing path's data; null when there is none.
std::unique_ptr<TGPGraphicsPath> BezierCurveToPathData(TBezierCurve* curve, const IMatrix& TM);
inline std::unique_ptr<TGPGraphicsPath> GetCurvePathData(TBezierCurve* curve, const IMatrix& TM)
{
    return BezierCurveToPathData(curve, TM);
}
std::unique_ptr<TBezierSegList> BezierCurveToSegs(TBezierCurve* curve, const IMatrix& TM);
// BezierSegsToCurve with the frame read from TM (identity when null); null for a null or empty list.
TBezierNodeCurvePtr SegsToCurve(const TBezierSegList* Segs, const IMatrix& TM);
// The curve's job outline bent by WarpFunc, stored as pure points under JTM; null when nothing results.
TBezierNodeCurvePtr WarpBezierCurve(TBezierCurve* curve, const TPosVector& JTM, const TWarpPointFunc& WarpFunc,
                                    float Tol);
// A node curve from path data (each point through TM); a cubic's end point keeps node type 3.
TBezierNodeCurvePtr BuildNodeCurveFromPath(const TPathData* path, const IMatrix& TM);
