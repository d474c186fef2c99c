#pragma once
// The state behind the trace wizard: source bitmap, painted mask shapes, colour picks, the view onto
// the bitmap with its display masks, and the three stages trace (bitmap to fragment graph), smooth
// (graph to conic contours) and offset (contours to one welded cutting contour). Geometry is in
// source pixels (x right, y down), areas in square source pixels; the view maps a source point
// (x, y) to (VS x + VSX, VS y + VSY) device pixels. Errors raised by a stage are caught at its entry
// point, logged and reported; the stage then answers false and leaves the model as it was.
#include "curves/CompoundGeo.h"
#include "curves/GeoCurveClass.h"
#include "foundation/geometry/MatrixClass.h"
#include "tracing/ContourImageTracer.h"
#include "tracing/ContourTraceBrush.h"
#include "tracing/ByteMap.h"
#include <QImage>
#include <QString>
#include <functional>
#include <memory>

class TGeoContourManager;
class TRenderCanvas;
class TTraceFragSmoothing;

// Progress, ProgressMax, AbortFlag (set to stop).
using TSmoothProgressEvent = std::function<void(int32_t, int32_t, bool&)>;

enum class TMaskDisplayMode { None, RedBlueTint, BlackWhite, ImgGridBG };

class TContourTraceModel {
public:
    TContourTraceModel();
    ~TContourTraceModel();
    TContourTraceModel(const TContourTraceModel&) = delete;
    TContourTraceModel& operator=(const TContourTraceModel&) = delete;

    // --- Source and view ---------------------------------------------------------------------
    const QImage* SrcBM() const { return FSrcBM.isNull() ? nullptr : &FSrcBM; }
    void SetSrcBM(const QImage& bm);
    bool SrcHasAlpha() const { return FSrcHasAlpha; }
    bool UseSrcAlpha = true;
    TMaskBlobStack* MaskStack() const { return FMaskStack.Get(); }
    TGeoContourManager* GeoMan() const { return FGeoMan.get(); }
    TCompoundGeo* AutoGeos() const { return FAutoGeos.Get(); }
    void SetAutoGeos(TRefPtr<TCompoundGeo> g) { FAutoGeos = std::move(g); }
    TGeoCurve* GeoRes() const { return FGeoRes.get(); }
    void SetGeoRes(std::unique_ptr<TGeoCurve> g) { FGeoRes = std::move(g); }
    bool WantHoles = true;
    float MinArea = 100;
    // Smoothed contours (outlines and holes alike) whose area is under this many square source
    // pixels are left out of AutoGeos: dots, small letters and counters of text at 300 dpi go.
    static constexpr float kAutoMinArea = 100;
    uint8_t CurrTol255 = 16;
    float SmoothValue = 0.6f;
    TColorMatchList ColorMatchList;
    bool UseColorList = false;
    TTraceProgressEvent OnTraceProgressEvent;
    TSmoothProgressEvent OnSmoothProgressEvent;
    // Threads that smooth fragments and filter the smoothed curves (0: one per core, at most 16;
    // 1: the calling thread alone). The contours are the same for every count.
    int32_t Workers = 0;
    // Fragments the last smoothing took from the run started while tracing (0: it smoothed them
    // all afresh, as when the smoothing level changed in between).
    int32_t SmoothedWhileTracing() const { return FSmoothedWhileTracing; }
    bool AbortFlag() const { return FAbortFlag; }
    void SetAbortFlag(bool v) { FAbortFlag = v; }
    // Reports a failure of a stage (after it was logged); the text of the last one stays readable.
    std::function<void(const QString&)> OnError;
    const QString& LastError() const { return FLastError; }

    float VS = 1, VSX = 0, VSY = 0;
    IMatrix GetVM() const;
    int32_t ViewWidth() const { return FViewWidth; }
    int32_t ViewHeight() const { return FViewHeight; }
    void SetViewWidth(int32_t v);
    void SetViewHeight(int32_t v);
    TRect FullArea;
    const TRect& ViewArea() const { return FViewArea; }
    const QImage& ViewBM() const { return FViewBM; }
    bool ViewMapped() const { return FViewMapped; }
    TByteMap* AMask() const { return FAMask.get(); }
    TByteMap* BMask() const { return FBmask.get(); }
    TByteMap* CMask() const { return FCMask.get(); }
    TContourImageTracer* Tracer() const { return FTracer.Get(); }

    void InvalidateZoom();
    void ValidateZoom();
    void ZoomToAll();
    void ZoomToBounds(const TRectF& R);
    void ZoomIn();
    void ZoomOut();
    void ValidateABMap();

    // --- Masks and display layers ------------------------------------------------------------
    void RebuildAMask();
    void RebuildBMask();
    void RebuildCMask();
    void ClearCMask() { FCMask.reset(); }
    void AddToBMask(const TMaskBlob* blob);
    std::unique_ptr<QImage> BuildTolLayer(uint8_t aMaskTol255, TMaskDisplayMode aDisplayMode) const;
    std::unique_ptr<QImage> BuildGeoLayer(float aOpacity) const;
    void DrawGeoContour(TRenderCanvas* aCanvas, const TGeoContour* GC, float Ox, float Oy, uint32_t Col,
                        bool Dashed = false) const;
    static void RenderCheckerGrid(QImage& bd, int32_t Ga32, int32_t Gb32);

    // --- Stages --------------------------------------------------------------------------------
    bool PerformTrace();
    bool PerformSmooth();
    void ProcessNewSrcGeos();
    void NewContour_BuildUniqueGeoList();
    std::unique_ptr<TGeoCurve> BuildBaseGeo();
    std::unique_ptr<TGeoCurve> FilterOffsetAndWeldGeos(TCompoundGeo* cg, float Offset2, float aMinArea, bool aWantHoles,
                                                       bool WantFinalHoles);
    TGeoCurve* BuildFilteredGeoRes() const { return GeoRes(); }
    uint32_t EstimateBleedColorFromGeo();
    // The smoother weight for a smoothing level 0..1: 1 + 499 s^k, k = ln(499 / 2) / ln 2.
    static float SplineSigForLevel(float s);

    // --- Geometry filters (new objects, nil when nothing is left) ------------------------------
    static TRefPtr<TCompoundGeo> GetFilteredBaseGeo(TCompoundGeo* SrcGC, bool aWantHoles, float aMinArea);
    static std::unique_ptr<TGeoCurve> FilterGeoCopy(const TGeoCurve* GSrc, bool aWantHoles, float aMinArea);
    static std::unique_ptr<TGeoCurve> FilterGeoResCopy(const TGeoCurve* GSrc);
    static void SmoothFilterGeo(TGeoCurve* G, float Tol);
    static std::unique_ptr<TGeoCurve> RemoveSmallSegs(const TGeoCurve* G, float Tol);

private:
    void Report(const QString& stage, const QString& what);
    bool PickValue(uint32_t argb, uint8_t& v) const;
    QImage SourceDrawnInView(bool transparent) const;
    // The filtered smoothed contours (MinArea read as a side) merged into one curve; nil when none.
    TRefPtr<TCompoundGeo> MergedBaseGeo() const;

    QImage FSrcBM;
    bool FSrcHasAlpha = false;
    TRefPtr<TMaskBlobStack> FMaskStack;
    std::unique_ptr<TGeoContourManager> FGeoMan;
    TRefPtr<TCompoundGeo> FAutoGeos;
    std::unique_ptr<TGeoCurve> FGeoRes;
    bool FAbortFlag = false;
    QString FLastError;
    int32_t FViewWidth = 0, FViewHeight = 0;
    TRect FViewArea;
    QImage FViewBM;
    // The source averaged to the view area's size while it is shown smaller (kept while panning).
    mutable QImage FShrunkSrc;
    bool FViewMapped = false;
    bool FViewValid = false;
    std::unique_ptr<TByteMap> FAMask, FBmask, FCMask;
    TRefPtr<TContourImageTracer> FTracer;
    std::unique_ptr<TTraceFragSmoothing> FEarlySmoothing; // of FTracer's fragments; goes before it
    int32_t FSmoothedWhileTracing = 0;
};
