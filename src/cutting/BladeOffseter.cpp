/*
 * Turns a contour that the blade tip must follow into the path of the knife's axis, which leads
 * the tip by FBladeOffset. ApplyBladeOffsetInto first picks the cutting direction, then
 * CompensateOriented emits an entry pivot, offset points or pivot arcs for the corners, an exit
 * point and, on closed contours with a smooth start, an overcut. CurrBladeVec (pointing from axis
 * to tip) and FCurrentBladePos carry the blade's state from one contour to the next, so contours
 * must be processed in cutting order. ExitAfter works out that state without building the path.
 */
#include "cutting/BladeOffseter.h"
#include "foundation/geometry/PtMath.h"
#include <algorithm>
#include <bit>
#include <cmath>

namespace {
constexpr double kSharpAngle = 0.6108652381980153;  // 35 degrees
constexpr double kSmoothAngle = 0.4886921905584123; // 28 degrees
constexpr double kPivotAngle = 0.5235987901687622;  // 30 degrees

using ptmath::Len;

using ptmath::Sub;
TPointF SetLength(const TPointF& v, double d) { return PtSetLength(v, float(d)); }
TPointF Unit(const TPointF& v) { return PtSetLength(v, 1.0f); }

TPointF PlusScaled(const TPointF& p, const TPointF& v, double k)
{
    return TPointF(float(p.X + v.X * k), float(p.Y + v.Y * k));
}

TPointF Rotate(const TPointF& v, double angle) { return PtRotate(v, float(angle)); }
} // namespace

// A small ring cache in front of EdgeDirection, since consecutive corners share an edge and ask
// for the same angle again. The method is const but writes the cache fields, so one object must
// not be used from two threads at once.
double TBladeOffseter::Direction(const TPointF& v) const
{
    // Keyed by the bits: atan2 tells +0 from -0.
    const uint64_t key = uint64_t(std::bit_cast<uint32_t>(v.X)) << 32 | std::bit_cast<uint32_t>(v.Y);
    for (int32_t k = 0; k < FDirUsed; ++k)
        if (FDirKey[k] == key)
            return FDirAngle[k];
    const double a = EdgeDirection(v.X, v.Y);
    FDirKey[FDirNext] = key;
    FDirAngle[FDirNext] = a;
    FDirNext = (FDirNext + 1) % kDirections;
    // Until the ring first wraps, the used count equals the write index, so the search reads
    // filled slots only. A wrap to 0 means the ring is full, and max keeps the count there from
    // then on.
    FDirUsed = std::max(FDirUsed, FDirNext == 0 ? kDirections : FDirNext);
    return a;
}

double TBladeOffseter::Turn(const TPointF& a, const TPointF& b) const
{
    // Taken in its own statement because the evaluation order of function arguments is
    // unspecified; this fixes the order in which the cache is filled.
    const double from = Direction(a);
    return TurnBetweenDirections(from, Direction(b));
}

TPointF TBladeOffseter::SnapPt(const TPointF& p) const
{
    if (!FSnapToPlotterUnits)
        return p;
    // Rounds to the nearest whole plotter unit and converts back. With 40 units per mm, 1.26 mm
    // becomes 50.4, then 50, then 1.25 mm.
    return TPointF(float(std::nearbyint(double(p.X) * FPlotterXUnitsPerMM) / FPlotterXUnitsPerMM),
                   float(std::nearbyint(double(p.Y) * FPlotterYUnitsPerMM) / FPlotterYUnitsPerMM));
}

void TBladeOffseter::GetMiddlePts(const TSimpleContour* cc, int32_t ndx, TPointF& Pa, TPointF& Pb, TPointF& Pc) const
{
    GetMiddlePtsOf(cc, cc && cc->IsClosed(), ndx, Pa, Pb, Pc);
}

// Gives the corner at ndx with its two neighbours. The closed flag is passed in so that a caller
// can ask for wrap-around neighbours itself, as OverCutWalk does. An index out of range is
// clamped; an empty contour gives three origins and a single point gives itself three times.
void TBladeOffseter::GetMiddlePtsOf(const TSimpleContour* cc, bool closed, int32_t ndx, TPointF& Pa, TPointF& Pb,
                                    TPointF& Pc) const
{
    if (!cc || cc->Count() == 0) {
        Pa = Pb = Pc = TPointF(0, 0);
        return;
    }
    const int32_t n = cc->Count();
    if (n == 1) {
        Pa = Pb = Pc = cc->PtAt(0);
        return;
    }
    ndx = std::clamp(ndx, 0, n - 1);
    Pb = cc->PtAt(ndx);
    if (closed) {
        // A closed contour holds its first point again at n - 1, so the neighbour before index 0
        // is n - 2 and the one after n - 1 is 1. Using n - 1 or 0 here would give an edge of zero
        // length.
        Pa = cc->PtAt(ndx == 0 ? n - 2 : ndx - 1);
        Pc = cc->PtAt(ndx == n - 1 ? 1 : ndx + 1);
    } else if (ndx == 0) {
        Pc = cc->PtAt(1);
        // An open end has one neighbour; the other is its mirror image through Pb. The corner then
        // reads as straight, so it counts as smooth and its offset runs along the end edge.
        Pa = TPointF(2 * Pb.X - Pc.X, 2 * Pb.Y - Pc.Y);
    } else if (ndx == n - 1) {
        Pa = cc->PtAt(ndx - 1);
        Pc = TPointF(2 * Pb.X - Pa.X, 2 * Pb.Y - Pa.Y);
    } else {
        Pa = cc->PtAt(ndx - 1);
        Pc = cc->PtAt(ndx + 1);
    }
}

bool TBladeOffseter::IsSharp(const TPointF& Pta, const TPointF& Ptb, const TPointF& Ptc) const
{
    return SharpAt(Pta, Ptb, Ptc, Turn(Sub(Ptb, Pta), Sub(Ptc, Ptb)));
}

namespace {
// Distance of Ptb from the line through Pta and Ptc (v1 = Ptb - Pta).
double Deviation(const TPointF& Pta, const TPointF& Ptb, const TPointF& Ptc, const TPointF& v1)
{
    const TPointF ac = Sub(Ptc, Pta);
    const double lac = Len(ac.X, ac.Y);
    // When the path goes out and straight back, Pta equals Ptc and there is no line to measure
    // from, so the length of the first leg stands in for the distance.
    return lac == 0 ? Len(v1.X, v1.Y)
                    : std::fabs(double(ac.X) * (double(Ptb.Y) - Pta.Y) - double(ac.Y) * (double(Ptb.X) - Pta.X)) / lac;
}

// Whether the turn from v1 to v2 (as Turn measures it) is surely below the smooth angle, from the
// cross and dot products alone: true only with a millionth of a radian to spare, far more than
// the measured turn errs by (two atan2 and a float), so no answer differs from the measured one.
bool SurelySmooth(const TPointF& v1, const TPointF& v2)
{
    static const double kTan = std::tan(kSmoothAngle - 1e-6);
    const double cross = double(v1.X) * v2.Y - double(v1.Y) * v2.X; // products exact in double
    const double dot = double(v1.X) * v2.X + double(v1.Y) * v2.Y;
    // The test on dot rules out turns of 90 degrees or more, and edges of zero length; for those
    // the tangent comparison would say nothing about the angle.
    return dot > 0 && std::fabs(cross) < kTan * dot;
}
} // namespace

// A corner is sharp if it turns by more than 35 degrees, or if Ptb lies more than 0.5 off the
// chord however small the turn. For (0,0), (10,1), (20,0) the turn is only about 11 degrees, but
// the deviation is 1, so it is sharp. Between 28 and 35 degrees it is sharp only when both legs
// are longer than the blade offset.
bool TBladeOffseter::SharpAt(const TPointF& Pta, const TPointF& Ptb, const TPointF& Ptc, double turn) const
{
    const TPointF v1 = Sub(Ptb, Pta), v2 = Sub(Ptc, Ptb);
    const double t = std::fabs(turn);
    if (t > kSharpAngle)
        return true;
    if (Deviation(Pta, Ptb, Ptc, v1) > 0.5)
        return true;
    if (t <= kSmoothAngle || FBladeOffset <= 0)
        return false;
    return Len(v1.X, v1.Y) > FBladeOffset && Len(v2.X, v2.Y) > FBladeOffset;
}

// Takes the chord from Pta to Ptc as the tangent at Ptb and moves the axis ahead along it. With
// offset 0.25, the points (0,0), (1,0), (2,0) give (1.25,0).
TPointF TBladeOffseter::GetSmoothOffsetPt(const TPointF& Pta, const TPointF& Ptb, const TPointF& Ptc) const
{
    if (FBladeOffset == 0)
        return Ptb;
    return PlusScaled(Ptb, Unit(Sub(Ptc, Pta)), FBladeOffset);
}

// Same answer as IsSharp, but skips the arctangents where cross and dot products settle it. On a
// false result *turn may be left unwritten, so read it only after true.
bool TBladeOffseter::SharpAtCorner(const TPointF& Pta, const TPointF& Ptb, const TPointF& Ptc, double* turn) const
{
    const TPointF v1 = Sub(Ptb, Pta), v2 = Sub(Ptc, Ptb);
    if (SurelySmooth(v1, v2)) { // the turn decides nothing: not above the sharp angle, not above the smooth
        const bool sharp = Deviation(Pta, Ptb, Ptc, v1) > 0.5;
        if (sharp && turn)
            *turn = Turn(v1, v2);
        return sharp;
    }
    const double t = Turn(v1, v2);
    if (turn)
        *turn = t;
    return SharpAt(Pta, Ptb, Ptc, t);
}

// Number of chords for a pivot arc, so that a chord strays from the arc by at most FPivotChordTol.
// The step is 2 acos(1 - tol / d): with d = 0.25 and tol = 0.01 it is about 0.568 rad, so a 90
// degree turn gives 2.77, truncated and raised to 3.
int32_t TBladeOffseter::PivotStepCount(double absTurn) const
{
    const double d = FBladeOffset;
    if (d <= 0 || FPivotChordTol < 0.0001f)
        return 1;
    // The step depends on offset and tolerance alone, so it is recomputed only when one of them
    // has changed since the last call.
    if (!(FStepOffset == FBladeOffset && FStepTol == FPivotChordTol)) {
        FStepOffset = FBladeOffset;
        FStepTol = FPivotChordTol;
        FStep = std::fabs(2 * std::acos(std::clamp(1.0 - FPivotChordTol / d, -1.0, 1.0)));
    }
    const double step = FStep;
    if (step == 0)
        return 1;
    // A huge blade or a turn that is not a number must not ask for endless (or undefined) steps.
    constexpr double kMaxPivotSteps = 1024;
    const double n = absTurn / step;
    if (!(n >= 0))
        return 1;
    // The cap is applied before the cast, because converting a double too large for int32_t is
    // undefined.
    return n >= kMaxPivotSteps ? int32_t(kMaxPivotSteps) : int32_t(n) + 1;
}

// Snapping an arc point to the nearest unit could push it off the radius. Instead, four
// neighbouring plotter grid points are compared and the one whose distance from C is closest to R
// wins. At 40 units per mm, X = 1.26 offers columns 50 and 51. A tiny radius, or a resolution of
// one unit per mm or less, returns P unchanged.
TPointF TBladeOffseter::RefineArcPt(const TPointF& P, const TPointF& C, double R) const
{
    if (R < 0.025 || FPlotterXUnitsPerMM <= 1 || FPlotterYUnitsPerMM <= 1)
        return P;
    const double c = std::trunc(double(P.X) * FPlotterXUnitsPerMM);
    const double e = std::trunc(double(P.Y) * FPlotterYUnitsPerMM);
    const double cand[4][2] = {{c, e}, {c + 1, e}, {c, e + 1}, {c + 1, e + 1}};
    TPointF best = P;
    double bestScore = 0;
    for (int k = 0; k < 4; ++k) {
        const TPointF g(float(cand[k][0] / FPlotterXUnitsPerMM), float(cand[k][1] / FPlotterYUnitsPerMM));
        const double r = Len(double(g.X) - C.X, double(g.Y) - C.Y) - R;
        const double score = r * r;
        if (k == 0 || score < bestScore) {
            best = g;
            bestScore = score;
        }
    }
    return best;
}

void TBladeOffseter::AddPivot(const TPointF& Pta, const TPointF& Ptb, const TPointF& Ptc, TSimpleContour* ccOut,
                              bool ForcePivot) const
{
    if (!ccOut)
        return;
    const double d = FBladeOffset;
    if (d == 0) {
        ccOut->AddPt(SnapPt(Ptb));
        return;
    }
    PivotAt(Pta, Ptb, Ptc, Turn(Sub(Ptb, Pta), Sub(Ptc, Ptb)), ccOut, ForcePivot);
}

// Emits the axis positions while the blade turns by t about the tip at Ptb, from the incoming
// heading to the outgoing one. The turn t must be the one from Ptb - Pta to Ptc - Ptb. Without
// ForcePivot, a turn below 30 degrees gives a single point ahead on the outgoing edge, and a
// negative offset raises that limit to a full circle.
void TBladeOffseter::PivotAt(const TPointF& Pta, const TPointF& Ptb, const TPointF& Ptc, double t,
                             TSimpleContour* ccOut, bool ForcePivot) const
{
    const double d = FBladeOffset;
    const TPointF Vin = Sub(Ptb, Pta), Vout = Sub(Ptc, Ptb);
    const double limit = d < 0 ? 2 * M_PI : kPivotAngle;
    if (!(ForcePivot || std::fabs(t) >= limit)) {
        ccOut->AddPt(SnapPt(PlusScaled(Ptb, Unit(Vout), d)));
        return;
    }
    const int32_t n = PivotStepCount(std::fabs(t));
    double R = d;
    TPointF B0 = SetLength(Vin, d);
    if (n > 0) {
        const double r = std::fabs(t) / n;
        // tan(r/4) * d * sin(r/2) equals d * (1 - cos(r/2)), the height of the arc above one
        // chord; w is half of it. Growing the radius by w lets the chords straddle the true arc
        // instead of lying inside it. With d = 0.25 and r = 30 degrees, w is about 0.0043 and the
        // radius becomes 0.2543.
        const double w = std::fabs(std::tan(r / 4) * (d * std::sin(r / 2))) / 2;
        if (w > 0.001 && w < 0.1 * d) {
            R = d + w;
            B0 = SetLength(Vin, d + w);
        } else {
            R = w;
        }
    }
    // n steps give n + 1 points, both ends included. Only the first is pushed outwards by
    // FPivotBoostMM. The two ends snap to the nearest unit, while the points between them are
    // chosen by radius.
    for (int32_t i = 0; i <= n; ++i) {
        TPointF P = Rotate(B0, n > 0 ? t * i / n : 0);
        if (i == 0 && FPivotBoostMM != 0)
            P = PlusScaled(P, Unit(P), FPivotBoostMM);
        P = TPointF(Ptb.X + P.X, Ptb.Y + P.Y);
        if (i == 0 || i == n)
            P = SnapPt(P);
        else
            P = RefineArcPt(P, Ptb, R);
        ccOut->AddPt(P);
    }
}

// Returns null for a missing contour or one with fewer than two points. With a zero offset the
// result is a plain copy and CurrBladeVec stays as it was; otherwise cIn itself may be reversed or
// lose a start point.
std::unique_ptr<TSimpleContour> TBladeOffseter::ApplyBladeOffset(TSimpleContour* cIn, TPointF& CurrBladeVec)
{
    if (!cIn || cIn->Count() < 2)
        return nullptr;
    if (IsZeroUlps(FBladeOffset)) {
        auto res = cIn->Clone();
        FCurrentBladePos = res->LastPt();
        return res;
    }
    auto res = std::make_unique<TSimpleContour>();
    ApplyBladeOffsetInto(cIn, CurrBladeVec, *res);
    return res;
}

// Like ApplyBladeOffset, but fills a contour the caller can reuse. It must not be cIn, because
// StartOut clears it before the points are read.
bool TBladeOffseter::ApplyBladeOffsetInto(TSimpleContour* cIn, TPointF& CurrBladeVec, TSimpleContour& out)
{
    if (!cIn || cIn->Count() < 2)
        return false;
    if (IsZeroUlps(FBladeOffset)) {
        ++ContoursCompensated();
        StartOut(cIn, out);
        for (const TSimplePt& p : cIn->List())
            out.AddPt(p.x, p.y);
        FCurrentBladePos = out.LastPt();
        return true;
    }
    OrientForEntry(cIn, CurrBladeVec);
    return CompensateOriented(cIn, CurrBladeVec, out);
}

void TBladeOffseter::StartOut(const TSimpleContour* cIn, TSimpleContour& out) const
{
    out.Clear();
    out.SetBlockNo(cIn->BlockNo());
    out.SetFlag(cIn->Flag());
    out.SetToolNo(cIn->ToolNo());
    if (!out.DashArray().empty())
        out.SetDashArray({});
}

void TBladeOffseter::OrientForEntry(TSimpleContour* cIn, const TPointF& CurrBladeVec) const
{
    if (!cIn || cIn->Count() < 2)
        return;
    // Direction by angle: start where the blade needs the smaller turn.
    {
        const int32_t n = cIn->Count();
        // CurrBladeVec points backwards from axis to tip, so its negative is the current heading.
        // It is compared with the first edge as seen from either end of the contour.
        const TPointF V(-CurrBladeVec.X, -CurrBladeVec.Y);
        const double a = std::fabs(Turn(V, Sub(cIn->PtAt(1), cIn->PtAt(0))));
        const double b = std::fabs(Turn(V, Sub(cIn->PtAt(n - 2), cIn->PtAt(n - 1))));
        if (b < a && !FCO_DontFlip)
            cIn->ReverseDirection();
    }
    // Direction by distance for open contours.
    if (!cIn->IsClosed() && FMinSwapDistMM > 0) {
        const double d0 = PtDistSqr(FCurrentBladePos, cIn->FirstPt());
        const double d1 = PtDistSqr(FCurrentBladePos, cIn->LastPt());
        // Runs after the angle choice and can undo it. With 12 mm to the first point, 3 mm to the
        // last and a limit of 5, the 9 mm saved reverses the contour.
        if (d0 > d1 && std::sqrt(d0) - std::sqrt(d1) > FMinSwapDistMM && !FCO_DontFlip)
            cIn->ReverseDirection();
    }
    // Comes last because the reversals above decide which end is the start.
    cIn->RemoveFirstColinearStartPt();
}

// The axis position when the tip reaches the last point: along the tangent if the corner is
// smooth, straight on along the last edge if it is sharp. CompensateOriented and ExitAfter both
// use it, so their exit points agree.
TPointF TBladeOffseter::LastAxisPt(const TSimpleContour* cIn, bool closed) const
{
    TPointF Pa, Pb, Pc;
    GetMiddlePtsOf(cIn, closed, cIn->Count() - 1, Pa, Pb, Pc);
    if (!SharpAtCorner(Pa, Pb, Pc, nullptr))
        return SnapPt(GetSmoothOffsetPt(Pa, Pb, Pc));
    return SnapPt(PlusScaled(Pb, Unit(Sub(Pb, Pa)), FBladeOffset));
}

// Continues a closed contour past its start until FOverCut of axis travel is used up, one lap is
// done or a sharp corner is reached. With 1.0 to go and axis steps of 0.6 and 0.8, the first is
// taken whole and the second is cut at f = 0.4 / 0.8 = 0.5. Axis points go to addAxis, so the same
// walk serves a real path and a mere prediction.
template <class Emit>
void TBladeOffseter::OverCutWalk(const TSimpleContour* cIn, TPointF lastAxis, TPointF& CurrBladeVec, Emit addAxis) const
{
    const double d = FBladeOffset;
    const int32_t n = cIn->Count();
    TPointF Pa, Pb, Pc;
    double h = FOverCut;
    TPointF prevAxis = lastAxis;
    TPointF prevTip = cIn->FirstPt();
    int32_t ndx = 0;
    while (h > 0.025 && ndx < n - 1) {
        GetMiddlePtsOf(cIn, true, ndx, Pa, Pb, Pc);
        const bool sharp = SharpAtCorner(Pa, Pb, Pc, nullptr);
        const TPointF P = sharp ? PlusScaled(Pb, Unit(Sub(Pb, Pa)), d) : GetSmoothOffsetPt(Pa, Pb, Pc);
        CurrBladeVec = Unit(Sub(Pb, P));
        const double s = Len(double(P.X) - prevAxis.X, double(P.Y) - prevAxis.Y);
        if (h - 0.025 > s) {
            h -= s;
            addAxis(SnapPt(P));
            if (sharp)
                break;
            // Keeps the unsnapped point, so that rounding to plotter units does not build up over
            // the walk.
            prevAxis = P;
            prevTip = Pb;
            ++ndx;
            continue;
        }
        if (h < 0.025)
            break;
        double f = SafeDivS(float(h), float(s));
        if (f <= 0)
            break;
        // The remaining length may exceed the step by up to 0.025, so the ratio can pass 1; the
        // clamp stops the axis at P.
        f = std::min(f, 1.0);
        const TPointF axis = SnapPt(PlusScaled(prevAxis, Sub(P, prevAxis), f));
        addAxis(axis);
        // The tip moves by the same fraction along its own edge, so the blade vector matches the
        // partial axis step.
        const TPointF tip = PlusScaled(prevTip, Sub(Pb, prevTip), f);
        CurrBladeVec = Unit(Sub(tip, axis));
        break;
    }
}

// Expects cIn already oriented, and leaves FCurrentBladePos alone. False means that the outputs
// must not be relied on, even though they may have been written.
bool TBladeOffseter::ExitAfter(const TSimpleContour* cIn, TPointF& CurrBladeVec, TPointF& BladePos) const
{
    if (!cIn || cIn->Count() < 2 || IsZeroUlps(FBladeOffset))
        return false;
    // A point is not added where it equals the last one, and 0 equals -0: a point with a zero
    // coordinate may leave the path's last point the one before it, with the other sign.
    bool onAxis = false;
    auto at = [&](const TPointF& p) {
        onAxis = onAxis || p.X == 0 || p.Y == 0;
        BladePos = p;
    };
    const bool closed = cIn->IsClosed();
    at(LastAxisPt(cIn, closed));
    CurrBladeVec = Unit(Sub(cIn->LastPt(), BladePos));
    if (closed) {
        TPointF Pa, Pb, Pc;
        GetMiddlePtsOf(cIn, closed, 0, Pa, Pb, Pc);
        if (!SharpAtCorner(Pa, Pb, Pc, nullptr))
            OverCutWalk(cIn, BladePos, CurrBladeVec, at);
    }
    return !onAxis;
}

// One counter per thread, so counting needs no lock. The reference lets a caller reset it.
uint64_t& TBladeOffseter::ContoursCompensated()
{
    static thread_local uint64_t count = 0;
    return count;
}

// Requires a contour already put through OrientForEntry. On return CurrBladeVec and
// FCurrentBladePos describe the blade at the end of the path, overcut included.
bool TBladeOffseter::CompensateOriented(TSimpleContour* cIn, TPointF& CurrBladeVec, TSimpleContour& out)
{
    if (!cIn || cIn->Count() < 2)
        return false;
    ++ContoursCompensated();
    const double d = FBladeOffset;
    TSimpleContour* const res = &out;
    StartOut(cIn, out);

    const int32_t n = cIn->Count();
    const bool closed = cIn->IsClosed();
    TPointF Pa, Pb, Pc;
    GetMiddlePtsOf(cIn, closed, 0, Pa, Pb, Pc);
    // A point behind the start along the old blade direction. AddPivot then sees the old heading
    // as the incoming edge and turns the blade from it towards target.
    const TPointF Pt0 = PlusScaled(Pb, CurrBladeVec, d);
    const bool startSharp = SharpAtCorner(Pa, Pb, Pc, nullptr);
    const TPointF target = startSharp ? Pc : GetSmoothOffsetPt(Pa, Pb, Pc);
    if (!FCO_NoEntryPivot)
        AddPivot(Pt0, Pb, target, res, true);

    for (int32_t ndx = 1; ndx < n - 1; ++ndx) {
        GetMiddlePtsOf(cIn, closed, ndx, Pa, Pb, Pc);
        double t = 0; // measured once for both questions, and only where a pivot needs it
        // SharpAtCorner writes t whenever it returns true, so the pivot below never uses the
        // initial 0. The pivot is forced, since a corner judged sharp by its deviation may turn by
        // less than 30 degrees.
        if (!SharpAtCorner(Pa, Pb, Pc, &t))
            res->AddPt(SnapPt(GetSmoothOffsetPt(Pa, Pb, Pc)));
        else
            PivotAt(Pa, Pb, Pc, t, res, true);
    }
    // The last corner: where the blade leaves the contour, worked out alone by ExitAfter.
    res->AddPt(LastAxisPt(cIn, closed));

    CurrBladeVec = Unit(Sub(cIn->LastPt(), res->LastPt()));
    if (closed && !startSharp)
        OverCutWalk(cIn, res->LastPt(), CurrBladeVec, [res](const TPointF& p) { res->AddPt(p); });
    FCurrentBladePos = res->LastPt();
    return true;
}

// Turns the blade in advance at the end of a cut, towards whichever of two headings needs the
// smaller turn, by the share Amount of it. For turns of 80 and -100 degrees and Amount 0.5 it
// pivots 40 degrees. Results under 0.0873 rad, about 5 degrees, are skipped.
void TBladeOffseter::AddEndPivotTo(TSimpleContour* cIn, const TPointF& dir1, const TPointF& dir2, TPointF& CurrBladeVec,
                                   float Amount) const
{
    const TPointF V(-CurrBladeVec.X, -CurrBladeVec.Y);
    const double t1 = Turn(V, dir1), t2 = Turn(V, dir2);
    double t = std::fabs(t2) < std::fabs(t1) ? t2 : t1;
    t *= Amount;
    if (std::fabs(t) < 0.0873)
        return;
    const TPointF E = cIn->LastPt();
    const TPointF B = SetLength(CurrBladeVec, FBladeOffset);
    // The tip is the last axis point plus the blade vector. Pta lies one more blade length behind
    // it, so the incoming edge equals the present heading and the arc starts from the current axis
    // position.
    const TPointF Ptb(E.X + B.X, E.Y + B.Y);
    const TPointF Pta(Ptb.X + B.X, Ptb.Y + B.Y);
    const TPointF R = Rotate(B, t);
    AddPivot(Pta, Ptb, TPointF(Ptb.X - R.X, Ptb.Y - R.Y), cIn, true);
    CurrBladeVec = R;
}

void TBladeOffseter::AddEndPivot(TSimpleContour* cIn, const TSimpleContour* cNext, TPointF& CurrBladeVec,
                                 float Amount) const
{
    if (!cIn || !cNext || Amount == 0 || (CurrBladeVec.X == 0 && CurrBladeVec.Y == 0) || FBladeOffset == 0 ||
        cIn->Count() == 0 || cNext->Count() < 2)
        return;
    const int32_t m = cNext->Count();
    // Offers the first edge from both ends of the next contour, because OrientForEntry may still
    // reverse it.
    AddEndPivotTo(cIn, Sub(cNext->PtAt(1), cNext->PtAt(0)), Sub(cNext->PtAt(m - 2), cNext->PtAt(m - 1)), CurrBladeVec,
                  Amount);
}

// For use without a next contour: aims at the nearer of the two directions of one axis, X if
// FIsJobAxis is set, otherwise Y.
void TBladeOffseter::AddEndPivotApprox(TSimpleContour* cIn, TPointF& CurrBladeVec, float Amount) const
{
    if (!cIn || Amount == 0 || (CurrBladeVec.X == 0 && CurrBladeVec.Y == 0) || FBladeOffset == 0 || cIn->Count() == 0)
        return;
    if (FIsJobAxis)
        AddEndPivotTo(cIn, TPointF(1, 0), TPointF(-1, 0), CurrBladeVec, Amount);
    else
        AddEndPivotTo(cIn, TPointF(0, 1), TPointF(0, -1), CurrBladeVec, Amount);
}

// Cuts the contour at its sharp corners into separate pieces, each lengthened at both ends by
// OverShoot. No value means that splitting does not apply; without sharp corners the result is one
// plain copy, not lengthened.
std::optional<TSimpleContourVec> TBladeOffseter::SplitSharpContours(const TSimpleContour* cIn, float OverShoot) const
{
    if (!cIn || OverShoot == 0)
        return std::nullopt;
    TSimpleContourVec pieces;
    const int32_t n = cIn->Count();
    std::vector<int32_t> sharp;
    // Stops before the last point: on a closed contour it repeats the first, and on an open one it
    // is an end, not a corner.
    for (int32_t i = 0; i <= n - 2; ++i) {
        TPointF Pa, Pb, Pc;
        GetMiddlePts(cIn, i, Pa, Pb, Pc);
        if (IsSharp(Pa, Pb, Pc))
            sharp.push_back(i);
    }
    if (sharp.empty()) {
        if (auto c = cIn->Clone())
            pieces.push_back(std::move(c));
        return pieces;
    }
    auto piece = [&](const std::vector<int32_t>& idx) {
        if (idx.size() < 2)
            return;
        auto c = std::make_unique<TSimpleContour>();
        c->SetToolNo(cIn->ToolNo());
        c->SetFlag(cIn->Flag());
        c->SetBlockNo(cIn->BlockNo());
        const TPointF s0 = cIn->PtAt(idx[0]), s1 = cIn->PtAt(idx[1]);
        // Moves the start back along the first edge; the end is moved forward likewise. A piece
        // from (0,0) to (10,0) with OverShoot 0.5 runs from (-0.5,0) to (10.5,0). Points between
        // keep their exact coordinates.
        c->AddPt(SnapPt(PlusScaled(s0, Unit(Sub(s0, s1)), OverShoot)));
        for (size_t k = 1; k + 1 < idx.size(); ++k)
            c->AddPt(cIn->PtAt(idx[k]));
        const TPointF e1 = cIn->PtAt(idx[idx.size() - 1]), e0 = cIn->PtAt(idx[idx.size() - 2]);
        c->AddPt(SnapPt(PlusScaled(e1, Unit(Sub(e1, e0)), OverShoot)));
        pieces.push_back(std::move(c));
    };
    auto range = [](int32_t a, int32_t b) {
        std::vector<int32_t> r;
        for (int32_t i = a; i <= b; ++i)
            r.push_back(i);
        return r;
    };
    const bool closed = cIn->IsClosed();
    if (!closed && sharp.front() > 0)
        piece(range(0, sharp.front()));
    for (size_t k = 1; k < sharp.size(); ++k)
        piece(range(sharp[k - 1], sharp[k]));
    if (closed) {
        // Joins the tail to the head across the closing point, leaving out n - 1, which repeats
        // index 0. With n = 5 and a single sharp corner at 2, the piece is 2, 3, 0, 1, 2.
        std::vector<int32_t> wrap = range(sharp.back(), n - 2);
        for (int32_t i = 0; i <= sharp.front(); ++i)
            wrap.push_back(i);
        piece(wrap);
    } else if (sharp.back() < n - 1) {
        piece(range(sharp.back(), n - 1));
    }
    return pieces;
}
