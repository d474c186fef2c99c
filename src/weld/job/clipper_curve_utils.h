#pragma once
// Bridge between geometry curves and Clipper 6.4 (with Z): contours are flattened into integer
// paths whose vertices carry, in Z, the number of the quadratic piece they were made from (0 for
// straight pieces, -1 for vertices Clipper makes at intersections); result paths are rebuilt into
// curves, runs of vertices on one source piece becoming one quadratic piece of it.
#include "foundation/geometry/Geometry2D.h"
#include <clipper.hpp>
#include <cstdint>
#include <memory>
#include <vector>

class TGeoCurve;
class TGeoContour;
class TQRSpline;
using TQRSplineList = std::vector<std::unique_ptr<TQRSpline>>;

namespace clipper_curve_utils {
// One flattened point (not the curve model's node record of the same name).
class TCurvePt {
public:
    TPointF Pt{};
    int32_t ct = 1;    // 1 straight piece (and the closing point), 2 curve piece
    float Tval = 0;    // parameter on its piece
    int32_t Index = 0; // piece number in the segment list, 0 for straight pieces
};
} // namespace clipper_curve_utils

// One source piece kept for rebuilding.
class TMiniSeg {
public:
    TPointF Pta{}, Ptb{}, Ptc{};
    float W = 1;
    static std::unique_ptr<TMiniSeg> CreateCurve(const TPointF& aPta, const TPointF& aPtb, const TPointF& aPtc,
                                                 float aW);
    std::unique_ptr<TMiniSeg> Clone() const;
};
// Shared by all flattenings of one operation; entry 0 stays empty so that Z = 0 names no piece.
using TMiniSegList = std::vector<std::unique_ptr<TMiniSeg>>;
using TFlatList = std::vector<clipper_curve_utils::TCurvePt>;

class TClipperMan {
public:
    TClipperMan();
    ~TClipperMan();

    int32_t MaxLevels() const { return FMaxLevels; }
    void SetMaxLevels(int32_t v) { FMaxLevels = v; }
    float FlatTolMM() const { return FFlatTolMM; }
    void SetFlatTolMM(float v) { FFlatTolMM = v; }
    float MinFlatDist() const { return FMinFlatDist; }
    void SetMinFlatDist(float v) { FMinFlatDist = v; }
    double IntScale() const { return FIntScale; }
    void SetIntScale(double x);
    double InvIntScale() const { return FInvIntScale; }
    bool StrictSimple() const { return FStrictSimple; }
    void SetStrictSimple(bool v) { FStrictSimple = v; }

    ClipperLib::IntPoint IntPt(const TPointF& Pt, int32_t Z) const;
    TPointF RealPt(const ClipperLib::IntPoint& P) const;

    // One union: BeginClipper, AddToClipper..., EndClipper. The paths are kept until EndClipper,
    // which leaves out (for a fill other than even-odd, see DropCoveredPaths) every path lying
    // inside other paths with room to spare, where every path winds once round its middle, all
    // the same way: such a path adds nothing to the union's outline.
    ClipperLib::Clipper* BeginClipper();
    void AddToClipper(const ClipperLib::Path& Path);
    void AddToClipper(const ClipperLib::Paths& Paths);
    void AddToClipper(ClipperLib::Paths&& Paths);
    ClipperLib::Paths EndClipper(ClipperLib::PolyFillType pft);
    // Process-wide, on by default: EndClipper leaves out the paths lying inside others (above).
    // Off: every path goes to Clipper's sweep (the reference).
    static bool& DropCoveredPaths();
    // Work of Clipper's sweeps on this thread since it started: crossings of edges it made a
    // vertex for (through ZFill).
    static uint64_t& SweepCrossings();
    // Paths EndClipper left out on this thread since it started.
    static uint64_t& CoveredPathsLeftOut();

    // Flattening (AutoClose on unless given).
    ClipperLib::Path FlattenGeoPath(TGeoContour* GC, TMiniSegList& TLSegs);
    ClipperLib::Path FlattenGeoPath(TGeoContour* GC, TMiniSegList& TLSegs, const TPointF& OffsetPt);
    ClipperLib::Path FlattenGeoPath(TGeoContour* GC, TMiniSegList& TLSegs, bool AutoClose);
    ClipperLib::Paths FlattenGeoPaths(TGeoCurve* G, TMiniSegList& TLSegs);
    ClipperLib::Paths FlattenGeoPaths(TGeoCurve* G, TMiniSegList& TLSegs, const TPointF& OffsetPt);
    ClipperLib::Path FlattenGeoPathNonQuad(TGeoContour* GC, TMiniSegList& TLSegs, bool AutoClose);
    TFlatList BuildFlatList(const TQRSplineList& Segs, TMiniSegList& TLSegs, bool AutoClose);
    TFlatList BuildFlatListEx(const TQRSplineList& Segs, TMiniSegList& TLSegs, bool AutoClose);

    // Unions in a clipper of their own; a library failure gives an empty result.
    ClipperLib::Paths WeldPath(const ClipperLib::Path& Path, ClipperLib::PolyFillType pft);
    ClipperLib::Paths WeldPaths(const ClipperLib::Paths& Paths, ClipperLib::PolyFillType pft);
    ClipperLib::Paths WeldPaths(const ClipperLib::Paths& Paths, bool AltFill);

    // Rebuilding.
    void UnflattenGeoContour(TGeoCurve* G, const ClipperLib::Path& Path, const TMiniSegList& TLSegs);
    std::unique_ptr<TGeoCurve> UnflattenGeoPath(const ClipperLib::Path& Path, const TMiniSegList& TLSegs);
    std::unique_ptr<TGeoCurve> UnflattenGeoPaths(const ClipperLib::Paths& Paths, const TMiniSegList& TLSegs);
    std::unique_ptr<TGeoCurve> UnflattenGeoPathsNoHoles(const ClipperLib::Paths& Paths, const TMiniSegList& TLSegs);

    bool FilterInsetPaths(ClipperLib::Paths& Paths, const TBounds2D& BSrc, float Offset2, float osTol) const;
    TBounds2D RealPathBounds(const ClipperLib::Path& Path) const;

    // The Z-fill callback: vertices made at intersections get Z = -1.
    static void ZFill(ClipperLib::IntPoint& e1bot, ClipperLib::IntPoint& e1top, ClipperLib::IntPoint& e2bot,
                      ClipperLib::IntPoint& e2top, ClipperLib::IntPoint& pt);
    // Process-wide, off by default: rebuilding solves for the nearest point of its piece at every
    // tagged vertex, also where a point of the piece found by a few Newton steps is near enough
    // (the reference the rebuilt curves are checked against).
    static bool& CheckEveryRunPoint();
    // Whether the path P0, P1, P2 turns by less than one radian at P1 (the directions' angle
    // difference, folded into 0..pi).
    static bool GentleTurn(const TPointF& P0, const TPointF& P1, const TPointF& P2);
    // The control point of the piece lo..hi of the quadratic A, B, C.
    static TPointF PieceControlPt(const TPointF& A, const TPointF& B, const TPointF& C, double lo, double hi);

private:
    ClipperLib::Path ToPath(const TFlatList& L) const;
    void Subdivide(TFlatList& out, const TPointF& P0, const TPointF& P1, const TPointF& P2, float t0, float t1,
                   int32_t level, int32_t index, float w);

    int32_t FMaxLevels = 8;
    float FFlatTolMM = 0.1f;
    float FMinFlatDist = 0.1f;
    double FIntScale = 1.0;
    double FInvIntScale = 1.0;
    bool FStrictSimple = true;
    std::unique_ptr<ClipperLib::Clipper> FCurrClipper;
    ClipperLib::Paths FPending; // the paths of the union begun, until EndClipper
};
