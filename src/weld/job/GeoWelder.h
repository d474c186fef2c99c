#pragma once
// Front end of the plain-quadratic weld engine: geometry curves (job millimetres) are mapped into
// the engine's 2^24 grid as curve lists, welded, self-welded, punched out or offset, and mapped back.
#include "foundation/geometry/Geometry2D.h"
#include "foundation/base/ReleaseObjClass.h"
#include "weld/qseg/curveclass.h"
#include <memory>
#include <vector>

class TGeoCurve;
class TCompoundGeo;
class TQRSpline;
using TQRSplineList = std::vector<std::unique_ptr<TQRSpline>>;

class TGeoWelder {
public:
    TGeoWelder() = default;

    // Frame
    const TBounds2D& SrcBounds() const { return FSrcBounds; }
    void SetSrcBounds(const TBounds2D& B);
    double BigScale() const { return FBigScale; }
    void SetBigScale(double v) { FBigScale = v; }
    void SetInflatedSrcBounds(const TBounds2D& B);
    // Chooses the frame once for a whole command from the union of its geometries, before the
    // first weld; later operations keep it. False (and no frame) for bounds without extent or
    // reaching beyond 1 km from the origin.
    bool SetCommandFrame(const TBounds2D& UnionBounds);
    TPointF UnFlattenPt(const TPointF& Pt) const;
    static void RemoveTinyQRSplines(TQRSplineList& TL, float Tol);

    // Conversions
    std::unique_ptr<curveclass::TCurveList> ConvertGeoToBigCurveList(TGeoCurve* Geo, bool Reverse);
    std::unique_ptr<curveclass::TCurveList> ConvertGeosToBigCurveList(TCompoundGeo* Geos, bool Reverse);
    std::unique_ptr<curveclass::TCurveList> ConvertGeosToBigCurveList(const std::vector<TGeoCurve*>& TL, bool Reverse);
    std::unique_ptr<TGeoCurve> ConvertBigCurvesToGeo(curveclass::TCurveList* BigCurves, int32_t wc);
    void AppendBigContour(TGeoCurve& G, curveclass::TCurveContour& c) const;
    std::unique_ptr<curveclass::TCurveList> BeginCurveList();
    void AddtoCurvelist(curveclass::TCurveList* DstCurves, TGeoCurve* Geo, bool Reverse);
    void EndCurvelist(curveclass::TCurveList* DstCurves);

    // Operations (results belong to the caller; nil means nothing)
    std::unique_ptr<TGeoCurve> AltWeldGeo(TGeoCurve* Geo);
    std::unique_ptr<TGeoCurve> AltWeldGeos(TCompoundGeo* Geos);
    std::unique_ptr<TGeoCurve> SimpleWeldGeo(TGeoCurve* Geo);
    std::unique_ptr<TGeoCurve> SimpleWeldGeos(TCompoundGeo* Geos, int32_t wc);
    std::unique_ptr<TGeoCurve> SelfWeldGeo(TGeoCurve* Geo);
    std::unique_ptr<TGeoCurve> SelfWeldGeo1(TGeoCurve* Geo);
    TRefPtr<TCompoundGeo> PunchOutGeos(TGeoCurve* SrcGeo, TCompoundGeo* TargetGeos, bool RevSrc);
    TRefPtr<TCompoundGeo> SimplifyGeos(TCompoundGeo* Geos);
    std::unique_ptr<TGeoCurve> OffsetGeo(TGeoCurve* Geo, float Offset, float Tol, curveclass::TOutlineStyle OStyle);
    std::unique_ptr<TGeoCurve> OffsetGeos(TCompoundGeo* SrcGeos, float Offset, float Tol,
                                          curveclass::TOutlineStyle OStyle);
    std::unique_ptr<curveclass::TCurveList> MultiWeld(curveclass::TCurveList* aSrcCurves);
    std::unique_ptr<TGeoCurve> ReduceGeoNodes(TGeoCurve* Geo, float Smooth, float MaxErr);

    // Process-wide, on by default: the union of several shapes takes a shape that is one ring
    // that cannot cross or touch itself as the alternate weld would hand it back, without running
    // the weld. Off: every shape goes through the alternate weld (the reference the shortcut is
    // checked against).
    static bool& SkipSimpleAltWeld();
    // Process-wide, on by default: the union of several shapes, and the weld of one shape's
    // self-welded offset rings, leave out before the weld a ring lying inside other rings with
    // room to spare, where every ring turns the same way (it adds nothing to the outline). Off:
    // every ring goes to the weld (the reference).
    static bool& DropCoveredRings();
    // Process-wide, on by default: the outward offset of several shapes grows a shape of one closed
    // ring with a positive area, two of whose straight pieces cross, by its raw outline cleaned by
    // Clipper's union of its positive windings (its pieces rebuilt from the flattened runs), not by
    // the self-weld, whose crossing search is slow where many pieces run within the snap distance
    // of each other (a star polygon's rim); outwards both give the filled region grown. Off: every
    // shape goes through the self-weld (the reference).
    static bool& OffsetCrossingRingsByClipper();
    // True when L is a single ring whose pieces cannot cross or touch: pieces that meet at a joint
    // leave it at least 30 degrees apart (their control cones do not overlap), the boxes of any
    // other two, grown by two snap distances, are apart, and every piece is at least four snap
    // distances long, on the grid and not degenerate.
    static bool IsSingleSimpleRing(const curveclass::TCurveList& L);

private:
    bool ChooseFrame(const TBounds2D& B);
    void AddContours(curveclass::TCurveList* L, TGeoCurve* Geo, bool Reverse, bool RemoveTiny);
    // With StemFree, the weld notes there the rings its stem cut found nothing in.
    void SelfAltWeldInPlace(std::unique_ptr<curveclass::TCurveList>& L,
                            const std::shared_ptr<curveclass::TStemFreeRings>& StemFree = nullptr);
    std::unique_ptr<TGeoCurve> OffsetBigList(TGeoCurve* Geo, std::unique_ptr<curveclass::TCurveList> L, float Offset,
                                             curveclass::TOutlineStyle OStyle);
    std::unique_ptr<TGeoCurve> OffsetCrossingRing(TGeoCurve* Geo, curveclass::TCurveList* L, float Offset, float Tol,
                                                  curveclass::TOutlineStyle OStyle);
    std::unique_ptr<curveclass::TCurveList> WeldTwoLists(curveclass::TCurveList* a, curveclass::TCurveList* b,
                                                         bool Reverse);

    double FBigScale = 1.0;
    TBounds2D FSrcBounds{{0, 0}, {16777216.0f, 16777216.0f}};
};
