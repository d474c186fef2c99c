#pragma once
// Few conics out of many: conversion of cubics into conic pieces, merging of runs of pieces within a
// tolerance, pieces from sampled points; curvature matching of corner-rounding conics; arc length
// to parameter lookup on one conic.
#include "curves/QRUtils.h"
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// Pieces held in one row: a reducer's input built in place, without an allocation per piece.
using TQRPieceRow = std::vector<TQRSpline>;

class TQRReducer {
public:
    // Bytes of run rows the calling thread keeps for its next reduction (bounded whatever it reduced).
    static size_t KeptRunBytes();
    TQRReducer() = default;
    virtual ~TQRReducer() = default;

    // Appends conic or line pieces approximating Bz to TL.
    void AppendBzr(const TCubicBezier& Bz, TQRSplineList& TL, float MinTol, float ErrTol);
    void AppendBzr(const TCubicBezier& Bz, TQRPieceRow& TL, float MinTol, float ErrTol);
    // The merges read the input pieces' points, weights, turns and areas, never their fields.
    // Only the output pieces are allocated (the merges tried are not).
    TQRSplineList ReduceFast(const TQRSplineList& aQuadList, float MaxErr);
    TQRSplineList ReduceFastLn(const TQRSplineList& aQuadList, float MaxErr);
    // The same for pieces in a row (their turns and areas are kept in them as worked out).
    TQRSplineList ReduceFast(TQRPieceRow& aRow, float MaxErr);
    TQRSplineList ReduceFastLn(TQRPieceRow& aRow, float MaxErr);
    TQRSplineList ReduceQuarters(const TQRSplineList& aQuadList, float MaxErr);
    // May move points of Pts (corner sharpening).
    TQRSplineList ReduceSampledPts(TPoint2DArray& Pts, int32_t Smoothing, float CornerAngle, float MaxErr,
                                   float ApproxErr);

    float MaxErr() const { return FMaxErr; }
    // Conics tried in place of a range of pieces since this reducer was made.
    int64_t MergeTries() const { return FMergeTries; }
    // Turns and joints added up to find where the merges from a piece must stop, since this
    // reducer was made.
    int64_t TurnTermsAdded() const { return FTurnTerms; }

private:
    void SetErr(float MaxErr);
    // TList: TQRSplineList or TQRPieceRow (defined where they are used).
    template <class TList>
    void AppendBzrTo(const TCubicBezier& Bz, TList& TL, float MinTol, float ErrTol);
    // Known: the piece was found not tiny for MinTol (BzrIsTiny) already.
    template <class TList>
    void PieceStep(const TCubicBezier& piece, TList& TL, float MinTol, float ErrTol, int& budget, bool known = false);
    template <class TList>
    int FindRun(TList& L, int s, bool monotone) const;
    // startGr: piece i's StartGr() (the tries from one piece share it).
    template <class TList>
    std::optional<TQRSpline> TryMergeRange(TList& L, int i, int j, const TPointF& startGr) const;
    // e, or the last piece of s .. e a merge may reach when their turns and joints add up to too much.
    int TurnCut(int s, int e) const;
    template <class TList>
    int MergeFrom(TList& L, int s, int e, bool bisect, TQRSplineList& out) const;
    template <class TList>
    TQRSplineList Reduce(TList& L, bool monotone, bool bisect) const;

    float FMaxErr = 0;
    float FMaxErr2 = 0;
    // The run Reduce works on, from piece FRunStart: each piece's |turn|, its |joint| with the one
    // before (0 for the first; FindRun fills them as it tests them), the points a merged piece must pass near (ends, quarters, middle).
    mutable int FRunStart = 0;
    mutable std::vector<double> FTurn, FJoint;
    // The running sum of the run's turns and joints from its start (FRunSumFinite: its last is finite).
    mutable std::vector<double> FRunSum;
    mutable bool FRunSumFinite = false;
    // The samples of the run in one row (doubles): of each piece its end, quarters and middle, and
    // its start unless that is the end of the piece before (FSampleOff: where each piece's begin).
    // Every piece's start is kept apart as well, for a try that begins with that piece.
    // Reduce borrows these rows from a spare kept per thread (grown only, written before read).
    mutable std::vector<double> FSampleX, FSampleY, FStartX, FStartY;
    mutable std::vector<size_t> FSampleOff;
    mutable std::vector<uint8_t> FStartShared;
    // Each piece's share of the area a merged piece must have: its own plus its chord's triangle.
    mutable std::vector<double> FAreaTerm;
    // The sample (index into the row) that the last failed try missed.
    mutable size_t FLastMiss = size_t(-1);
    mutable int64_t FMergeTries = 0;
    mutable int64_t FTurnTerms = 0;
};

class TQRCurvatureSolver {
public:
    float FindCurvatureParam(const TPointF& aPa, const TPointF& aPb, const TPointF& aPc, float w, float Tmin,
                             float Tmax, double TargetQ);
    float FindRadiusParam(const TPointF& aPa, const TPointF& aPb, const TPointF& aPc, float w, float Tmin, float Tmax,
                          double TargetRadius);
    // Joint position (0.1 to 0.9) on P2-P3 where the corner conics at P2 and P3 meet with equal curvature.
    float MatchCurvature(const TPointF& P1, const TPointF& P2, const TPointF& P3, const TPointF& P4, float MinW);
    void MatchCurvature2(const TPointF& P1, const TPointF& P2, const TPointF& P3, const TPointF& P4, const TPointF& P5,
                         float& T1, float& T2, float MinW);

private:
    TPointF Fpa, Fpb, Fpc, Fpd, Fpe;
    float FW = 0;
    double FTargetQ = 0;
};

class TQRLengthObj {
public:
    TQRLengthObj(const TPointF& aPa, const TPointF& aPb, const TPointF& aPc, float aw);
    const TPointF& Pta() const { return FPa; }
    const TPointF& Ptb() const { return FPb; }
    const TPointF& Ptc() const { return FPc; }
    float w() const { return Fw; }
    float TotalLength() const { return FTotalLength; }
    float GetLength(float T) const;
    float GetTVal(float aLength, float TMin, float TMax, float Tol);

private:
    TPointF FPa, FPb, FPc;
    float Fw;
    float FTotalLength;
    float FRequiredLength = 0;
};

// The conic weight for the corner P-Q-R, from the corner weight table (1 for zero legs).
float QRCornerWeight(const TPointF& P, const TPointF& Q, const TPointF& R);
// Entry (iy, ix) of the 33 x 65 corner weight table.
float QRCornerWeightTable(int iy, int ix);
