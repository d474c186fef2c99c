#pragma once
// Drag-knife compensation: turns the path the blade tip must follow into the path of the cutter's
// axis (axis ahead of the tip by the blade offset, pivot arcs at sharp corners, entry pivot from
// the previous blade orientation, overcut past the start of closed contours).
#include "cutting/SimpleContour.h"

class TBladeOffseter {
public:
    TBladeOffseter() = default;
    static std::unique_ptr<TBladeOffseter> create() { return std::make_unique<TBladeOffseter>(); }

    float BladeOffset() const { return FBladeOffset; }
    void SetBladeOffset(float v) { FBladeOffset = v; }
    float SharpDevTol() const { return FSharpDevTol; }
    void SetSharpDevTol(float v) { FSharpDevTol = v; }
    float OverCut() const { return FOverCut; }
    void SetOverCut(float v) { FOverCut = v; }
    float PivotChordTol() const { return FPivotChordTol; }
    void SetPivotChordTol(float v) { FPivotChordTol = v; }
    float PivotBoostMM() const { return FPivotBoostMM; }
    void SetPivotBoostMM(float v) { FPivotBoostMM = v; }
    float PlotterYUnitsPerMM() const { return FPlotterYUnitsPerMM; }
    void SetPlotterYUnitsPerMM(float v) { FPlotterYUnitsPerMM = v; }
    float PlotterXUnitsPerMM() const { return FPlotterXUnitsPerMM; }
    void SetPlotterXUnitsPerMM(float v) { FPlotterXUnitsPerMM = v; }
    bool SnapToPlotterUnits() const { return FSnapToPlotterUnits; }
    void SetSnapToPlotterUnits(bool v) { FSnapToPlotterUnits = v; }
    bool IsJobAxis() const { return FIsJobAxis; }
    void SetIsJobAxis(bool v) { FIsJobAxis = v; }
    float MinSwapDistMM() const { return FMinSwapDistMM; }
    void SetMinSwapDistMM(float v) { FMinSwapDistMM = v; }
    TPointF CurrentBladePos() const { return FCurrentBladePos; }
    void SetCurrentBladePos(const TPointF& v) { FCurrentBladePos = v; }
    bool CO_DontFlip() const { return FCO_DontFlip; }
    void SetCO_DontFlip(bool v) { FCO_DontFlip = v; }
    bool CO_PivotOnEntry() const { return FCO_PivotOnEntry; }
    void SetCO_PivotOnEntry(bool v) { FCO_PivotOnEntry = v; }
    bool CO_NoEntryPivot() const { return FCO_NoEntryPivot; }
    void SetCO_NoEntryPivot(bool v) { FCO_NoEntryPivot = v; }
    bool CO_NoAutoCycle() const { return FCO_NoAutoCycle; }
    void SetCO_NoAutoCycle(bool v) { FCO_NoAutoCycle = v; }

    // The compensated axis path of cIn (which may be reversed and get a new start in place);
    // CurrBladeVec (unit vector axis -> tip) is read at the start and left at the contour's end.
    std::unique_ptr<TSimpleContour> ApplyBladeOffset(TSimpleContour* cIn, TPointF& CurrBladeVec);
    // The same path written into out (emptied first, its room kept; block, flag and tool taken from
    // cIn); false where ApplyBladeOffset gives nothing. For callers that compensate many contours
    // in turn.
    bool ApplyBladeOffsetInto(TSimpleContour* cIn, TPointF& CurrBladeVec, TSimpleContour& out);
    // ApplyBladeOffsetInto in two steps, for callers that compensate a run of contours on several
    // threads: OrientForEntry turns cIn for the blade coming in along CurrBladeVec from
    // CurrentBladePos (reversed where the smaller turn or, for an open contour, the nearer end
    // says so, a closed contour's start moved off a straight edge); CompensateOriented writes the
    // compensated path of the oriented contour. ExitAfter gives the blade vector and position
    // CompensateOriented leaves after an oriented contour, which do not depend on the vector it
    // comes in with; false where nothing is compensated (no offset, fewer than two points) and
    // where they may depend on it (a point of the path on an axis).
    void OrientForEntry(TSimpleContour* cIn, const TPointF& CurrBladeVec) const;
    bool CompensateOriented(TSimpleContour* cIn, TPointF& CurrBladeVec, TSimpleContour& out);
    bool ExitAfter(const TSimpleContour* cIn, TPointF& CurrBladeVec, TPointF& BladePos) const;
    // Contours compensated on this thread so far (by any of the calls above).
    static uint64_t& ContoursCompensated();
    bool IsSharp(const TPointF& Pta, const TPointF& Ptb, const TPointF& Ptc) const;
    // The same answer, measuring the turn (as AngleBetweenXY) only where the answer needs it or a
    // caller asks for it: a sharp corner's turn goes to *turn when given.
    bool SharpAtCorner(const TPointF& Pta, const TPointF& Ptb, const TPointF& Ptc, double* turn) const;
    void GetMiddlePts(const TSimpleContour* cc, int32_t ndx, TPointF& Pa, TPointF& Pb, TPointF& Pc) const;
    TPointF GetSmoothOffsetPt(const TPointF& Pta, const TPointF& Ptb, const TPointF& Ptc) const;
    void AddPivot(const TPointF& Pta, const TPointF& Ptb, const TPointF& Ptc, TSimpleContour* ccOut,
                  bool ForcePivot) const;
    void AddEndPivot(TSimpleContour* cIn, const TSimpleContour* cNext, TPointF& CurrBladeVec, float Amount) const;
    void AddEndPivotApprox(TSimpleContour* cIn, TPointF& CurrBladeVec, float Amount) const;
    // The contour cut at its sharp vertices, each piece overshooting its ends by OverShoot;
    // nullopt for no contour or no overshoot.
    std::optional<TSimpleContourVec> SplitSharpContours(const TSimpleContour* cIn, float OverShoot) const;

    TPointF SnapPt(const TPointF& p) const;
    int32_t PivotStepCount(double absTurn) const;

private:
    void StartOut(const TSimpleContour* cIn, TSimpleContour& out) const;
    // The axis point at the oriented contour's last point, where the blade leaves it.
    TPointF LastAxisPt(const TSimpleContour* cIn, bool closed) const;
    // The overcut past the start of a closed contour from the last axis point: addAxis(p) for each
    // axis point, CurrBladeVec left at its end.
    template <class Emit>
    void OverCutWalk(const TSimpleContour* cIn, TPointF lastAxis, TPointF& CurrBladeVec, Emit addAxis) const;
    void AddEndPivotTo(TSimpleContour* cIn, const TPointF& dir1, const TPointF& dir2, TPointF& CurrBladeVec,
                       float Amount) const;
    TPointF RefineArcPt(const TPointF& P, const TPointF& C, double R) const;
    void GetMiddlePtsOf(const TSimpleContour* cc, bool closed, int32_t ndx, TPointF& Pa, TPointF& Pb,
                        TPointF& Pc) const;
    // IsSharp and AddPivot given the turn at Ptb.
    bool SharpAt(const TPointF& Pta, const TPointF& Ptb, const TPointF& Ptc, double turn) const;

    void PivotAt(const TPointF& Pta, const TPointF& Ptb, const TPointF& Ptc, double turn, TSimpleContour* ccOut,
                 bool ForcePivot) const;
    // AngleBetweenXY(a, b) from the two directions' atan2, which are remembered for the last few
    // vectors: the compensation turns from each edge into the next, then from that one on, and
    // again for a pivot at the same corner.
    double Turn(const TPointF& a, const TPointF& b) const;
    double Direction(const TPointF& v) const;

    static constexpr int32_t kDirections = 4;
    mutable uint64_t FDirKey[kDirections] = {};
    mutable double FDirAngle[kDirections] = {};
    mutable int32_t FDirUsed = 0;
    mutable int32_t FDirNext = 0;
    // The angle of one pivot step for the offset and chord tolerance it was worked out for.
    mutable float FStepOffset = 0, FStepTol = 0;
    mutable double FStep = 0;

    float FBladeOffset = 0;
    float FSharpDevTol = 0.5f;
    float FOverCut = 0;
    float FPivotChordTol = 0.025f;
    float FPivotBoostMM = 0;
    float FPlotterYUnitsPerMM = 40;
    float FPlotterXUnitsPerMM = 40;
    bool FSnapToPlotterUnits = true;
    bool FIsJobAxis = false;
    float FMinSwapDistMM = 0;
    TPointF FCurrentBladePos;
    bool FCO_DontFlip = false;
    bool FCO_PivotOnEntry = false;
    bool FCO_NoEntryPivot = false;
    bool FCO_NoAutoCycle = false;
};
