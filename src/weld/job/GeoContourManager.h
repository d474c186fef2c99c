#pragma once
// Contour manager: self-weld, weld and offset of geometry curves (job millimetres) through polygon
// clipping. Closed contours are offset by the plain-quadratic engine's raw offset and cleaned by a
// Clipper union; curves are rebuilt from the vertices' source tags.
#include "foundation/geometry/Geometry2D.h"
#include "foundation/base/ReleaseObjClass.h"
#include "weld/qseg/curveclass.h"
#include <clipper.hpp>
#include <memory>
#include <vector>

class TGeoCurve;
class TGeoContour;
class TCompoundGeo;
class TClipperMan;
class TUniqueGeo;
class TContourProxy;

class TGeoContourManager {
public:
    TGeoContourManager();
    ~TGeoContourManager();

    TCompoundGeo* RawGeo() const { return FRawGeo.Get(); }
    void SetRawGeo(TRefPtr<TCompoundGeo> Value);
    bool StrictSimple() const { return FStrictSimple; }
    void SetStrictSimple(bool v) { FStrictSimple = v; }
    double InvIntScale() const { return FInvIntScale; }
    double IntScale() const { return FIntScale; }
    void SetIntScale(double v);
    int32_t MaxLevels() const { return FMaxLevels; }
    void SetMaxLevels(int32_t v) { FMaxLevels = v; }
    float FlatTolMM() const { return FFlatTolMM; }
    void SetFlatTolMM(float v) { FFlatTolMM = v; }
    float MinFlatDist() const { return FMinFlatDist; }
    void SetMinFlatDist(float v) { FMinFlatDist = v; }
    bool LineCapRound() const { return FLineCapRound; }
    void SetLineCapRound(bool v) { FLineCapRound = v; }
    curveclass::TOutlineStyle OffsetStyle() const { return FOffsetStyle; }
    void SetOffsetStyle(curveclass::TOutlineStyle v) { FOffsetStyle = v; }

    // A new bridge with this manager's scale, tolerances and simple-output flag.
    std::unique_ptr<TClipperMan> NewClipperMan() const;

    std::unique_ptr<TGeoCurve> Geo_SelfWeldQuick(TGeoCurve* SrcGeo, ClipperLib::PolyFillType pft, bool SkipSinglePaths);
    std::unique_ptr<TGeoCurve> WeldGeos(TCompoundGeo* cg, bool WantHoles);
    std::unique_ptr<TGeoCurve> Geo_OffsetWeld(TGeoCurve* SrcGeo, float val, bool AllowHoles);
    std::unique_ptr<TGeoCurve> RemoveInnerHoles(TGeoCurve* G);
    // Closed outlines of open lines (end caps square, or round with LineCapRound).
    std::unique_ptr<TGeoCurve> Geo_OffsetWeldOpen(TGeoCurve* SrcGeo, float Offset2);
    std::unique_ptr<TGeoCurve> Geo_Offset_OpenLine(TGeoContour* GC, float val, bool RoundEnds);

    // Unique-geometry operations: the raw geometry's distinct contour groups are welded and offset
    // once and placed again at every copy.
    const std::vector<std::unique_ptr<TUniqueGeo>>& UniqueGeoList() const { return FUniqueGeoList; }
    bool BuildUniqueGeoList();
    std::unique_ptr<TGeoCurve> Geo_ContourGroupWeld(const std::vector<TContourProxy*>& TL);
    std::unique_ptr<TGeoCurve> Geo_ContourGroupOpenLines(const std::vector<TContourProxy*>& TL);
    void Rebuild_Offsets(float Offset2, bool WantHoles, bool WantLines);
    std::unique_ptr<TGeoCurve> WeldOffsets(bool WantHoles);
    std::unique_ptr<TGeoCurve> WeldOffsetsGM2(TGeoContourManager* a, bool WantHoles);

private:
    TRefPtr<TCompoundGeo> FRawGeo;
    std::vector<std::unique_ptr<TUniqueGeo>> FUniqueGeoList;
    bool FStrictSimple = true;
    double FInvIntScale = 0.001;
    double FIntScale = 1000.0;
    int32_t FMaxLevels = 8;
    float FFlatTolMM = 0.1f;
    float FMinFlatDist = 0.1f;
    bool FLineCapRound = false;
    curveclass::TOutlineStyle FOffsetStyle = curveclass::osRound;
};
