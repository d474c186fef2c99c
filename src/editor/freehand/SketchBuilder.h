#pragma once
// The freehand sketch builder: thins pointer positions (job coordinates) into sketch points, cuts
// the stroke into runs at sharp turns, fits each run with conic pieces in screen pixels, closes
// the stroke when its ends meet on screen, and hands back a path. Its pixel thresholds are turned
// into job distances through the view scale s (pixels per job unit): 6/s, 0.5/s and 0.25/s, so a
// stroke keeps its on-screen detail at every zoom.
#include "foundation/geometry/Geometry2D.h"
#include "foundation/geometry/MatrixClass.h"
#include <memory>
#include <vector>

class TGPGraphicsPath;
class TQRSpline;
using TQRSplineList = std::vector<std::unique_ptr<TQRSpline>>;

struct TSketchPt {
    TPointF Pt;          // job coordinates
    bool Corner = false; // starts or ends a run
};
using TSketchPtArray = std::vector<TSketchPt>;

class TSketchBuilder {
public:
    // Pointer travel (screen pixels) that makes a new sketch point, the bulge (pixels) that keeps
    // a near point as the sketch point instead, the turn (radians) that ends a run, the fitting
    // tolerance (pixels), the screen gap that closes the stroke and the path tolerance (pixels).
    static constexpr float NearPixels = 6.0f;
    static constexpr float BulgePixels = 0.5f;
    static constexpr float CornerTurn = 1.1780972f;
    static constexpr float FitPixels = 4.0f;
    static constexpr float ClosePixels = 28.0f;
    static constexpr float PathPixels = 0.25f;

    TSketchBuilder();
    ~TSketchBuilder();
    TSketchBuilder(const TSketchBuilder&) = delete;
    TSketchBuilder& operator=(const TSketchBuilder&) = delete;

    // False only for a position equal to the last one taken.
    bool AppendSketchPt(const TPointF& MousePt);
    // Ends the current run: fits it and appends its pieces to the stroke.
    void FlushSketchPts();
    // The fitted pieces of the current run; empty for fewer than two sketch points.
    TQRSplineList BuildSketchSegs() const;
    // Pieces in job coordinates fitted in screen pixels within PixSmooth; empty for fewer than two.
    TQRSplineList ConvertPtsToCurve(const TPoint2DArray& Pts, float PixSmooth) const;
    // With at least two sketch points the last one becomes Pt, a corner: the stroke ends where the
    // button was released. Right after a run break (one point) nothing changes.
    void ReplaceLastSketchPt(const TPointF& Pt);
    bool CanAutoClose() const;
    // The stroke's path in job coordinates, or nil without pieces. Closes the stroke onto its
    // start when CanAutoClose.
    std::unique_ptr<TGPGraphicsPath> EndSketchPts();
    void ClearSketchPts();

    // Nothing sets it: sketch shapes stay outlines even when their contour is closed.
    bool IsAutoClose() const { return FIsAutoClose; }
    const TSketchPtArray& NearPts() const { return FNearPts; }
    const TSketchPtArray& SketchPts() const { return FSketchPts; }
    // Nil until the first run was flushed.
    const TQRSplineList* SketchList() const { return FSketchList.get(); }
    // The view matrix (job to screen); an identity matrix when none is set.
    IMatrix VM() const;
    void SetVM(IMatrix v) { FVM = std::move(v); }

private:
    // Pixels per job unit of the view; 1 for a degenerate matrix.
    float ViewScale() const;

    bool FIsAutoClose = false;
    TSketchPtArray FNearPts;
    TSketchPtArray FSketchPts;
    std::unique_ptr<TQRSplineList> FSketchList;
    IMatrix FVM;
};
