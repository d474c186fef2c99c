#include "tracing/RealContourSmoother.h"

#include "curves/QR_Optimize.h"
#include "foundation/base/FloatMath.h"
#include <algorithm>
#include <cmath>

namespace {
// Chains of at least this many points get knots fitted by least squares.
constexpr int32_t kKnotFitMin = 64;

TCubicBezier StraightBzr(const TPointF& a, const TPointF& b)
{
    TCubicBezier z;
    z.Pts[0] = a;
    z.Pts[1] = PtLerp(a, b, 1.0f / 3);
    z.Pts[2] = PtLerp(a, b, 2.0f / 3);
    z.Pts[3] = b;
    BzrCalcCoeffs(z);
    return z;
}

TPointF EvalFit(const TCubicBezier& b, double s)
{
    return {float(((double(b.xc.A) * s + b.xc.B) * s + b.xc.C) * s + b.xc.D),
            float(((double(b.yc.A) * s + b.yc.B) * s + b.yc.C) * s + b.yc.D)};
}

TPointF EvalFitGrad(const TCubicBezier& b, double s)
{
    return {float((3.0 * b.xc.A * s + 2.0 * b.xc.B) * s + b.xc.C),
            float((3.0 * b.yc.A * s + 2.0 * b.yc.B) * s + b.yc.C)};
}
} // namespace

TRealContourSmoother::TRealContourSmoother()
{
    SetDefaults();
    FUseLogReducer = true;
}

void TRealContourSmoother::SetDefaults()
{
    FLapCount = 0;
    FSplineSig = 3.0f;
    FChordLevel = 2.0f;
    FQSTol = 0.1f;
    FQSFlat = 0.01f;
    FEdgeTol = 0.012f;
    FFlatTol = 0.02f;
    FMaxDev = 2.0f;
    FMaxSep = 8.0f;
    FMaxAngle = 20.0f;
}

TCubicBezierArray TRealContourSmoother::SmoothClosedContour(const TRealFragment* Fr)
{
    if (!Fr || Fr->GetCount() <= 4)
        return {};
    const int32_t n = Fr->GetCount() - 1;
    auto twice = Fr->Clone();
    twice->Append(*Fr);
    // The chain twice over has 2n pieces; the middle n are kept (only those are read out).
    if (twice->GetCount() - 1 < n + n / 2)
        return {};
    // Every knot entry is written before it is read (SmoothRawPts, then the spline built again).
    twice->FSpline.swap(FSplineSpare);
    TCubicBezierArray out = SmoothOpenPieces(twice.get(), n / 2, n, false);
    FSplineSpare.swap(twice->FSpline);
    return out;
}

int32_t TRealContourSmoother::SearchBending(float x, int32_t lo) const
{
    const int32_t last = int32_t(Fcra.size()) - 1;
    if (Fcra[size_t(lo)] >= x)
        return lo;
    if (x >= Fcra[size_t(last)])
        return last;
    int32_t hi = last;
    while (hi - lo > 1) {
        const int32_t mid = (lo + hi) / 2;
        if (Fcra[size_t(mid)] < x)
            lo = mid;
        else
            hi = mid;
    }
    return (x - Fcra[size_t(lo)] < Fcra[size_t(hi)] - x) ? lo : hi;
}

void TRealContourSmoother::PlaceKnots(TRealFragment* Fr, Sarray u, bool allPoints)
{
    const int32_t n = Fr->GetCount();
    FBza.clear();
    FBZIa.clear();
    if (n < kKnotFitMin) {
        // Every point a knot: the pieces are the spline's own (read out by the caller).
        for (int32_t i = 0; i < n; ++i)
            FBZIa.push_back(i);
        return;
    }
    const float total = u.back();
    const float inv = total == 0 ? 1.0f : 1.0f / total;
    for (float& v : u)
        v *= inv;
    const float B = Fcra.back();
    const int32_t e = int32_t(std::trunc(B / FChordLevel));
    FBZIa.push_back(0);
    int32_t lo = 0;
    for (int32_t k = 1; k <= e - 2; ++k) {
        const int32_t idx = SearchBending(float(double(B) * k / e), lo);
        if (idx >= n - 2)
            break;
        if (idx != FBZIa.back())
            FBZIa.push_back(idx);
        lo = std::min(idx + 1, n - 1);
    }
    FBZIa.push_back(n - 1);

    const TPoint2DArray& P = Fr->FRawPts;
    const int32_t m = int32_t(FBZIa.size());
    std::vector<TPointF> pos(static_cast<size_t>(m)), tin(static_cast<size_t>(m)), tout(static_cast<size_t>(m));
    for (int32_t j = 0; j < m; ++j) {
        const int32_t a = FBZIa[size_t(std::max(j - 1, 0))], b = FBZIa[size_t(std::min(j + 1, m - 1))];
        const TCubicBezier fit = TDataSmoother::FitFreeBzr(P, u, a, b);
        const int32_t kj = FBZIa[size_t(j)];
        const double s = double(u[size_t(kj)]) - u[size_t(a)];
        if (j == 0) {
            pos[0] = P.front();
            const float span = u[size_t(FBZIa[1])] - u[size_t(kj)];
            tin[0] = tout[0] = PtScale(EvalFitGrad(fit, 0), span);
        } else if (j == m - 1) {
            pos[size_t(j)] = P.back();
            const float span = u[size_t(kj)] - u[size_t(FBZIa[size_t(j - 1)])];
            tin[size_t(j)] = tout[size_t(j)] = PtScale(EvalFitGrad(fit, s), span);
        } else {
            pos[size_t(j)] = EvalFit(fit, s);
            const TPointF g = EvalFitGrad(fit, s);
            tout[size_t(j)] = PtScale(g, u[size_t(FBZIa[size_t(j + 1)])] - u[size_t(kj)]);
            tin[size_t(j)] = PtScale(g, u[size_t(kj)] - u[size_t(FBZIa[size_t(j - 1)])]);
        }
    }
    for (int32_t j = 0; j + 1 < m; ++j)
        FBza.push_back(BzrFromPts(pos[size_t(j)], pos[size_t(j + 1)], tout[size_t(j)], tin[size_t(j + 1)]));

    // The points onto the Hermite arcs, evenly in parameter.
    for (int32_t j = 0; j + 1 < m; ++j) {
        const int32_t k0 = FBZIa[size_t(j)], k1 = FBZIa[size_t(j + 1)];
        for (int32_t i = k0; i < k1; ++i)
            Fr->FRawPts[size_t(i)] = BzrEval(FBza[size_t(j)], float(double(i - k0) / (k1 - k0)));
    }
    if (allPoints)
        Fr->BuildSpline(0);
    else
        Fr->BuildSplinePieces(0);
}

void TRealContourSmoother::RunsAndCorners(TRealFragment* Fr, int32_t keepFirst, int32_t keepLast, bool allPoints)
{
    const int32_t n = Fr->GetCount();
    Sarray& q = FQArray;
    Fr->BuildQArrayInto(q);
    TRealFragment::SmoothSArray(q, 6);
    TRealFragment::SubtractSArray(q);
    auto cls = [&](int32_t i) { return q[size_t(i)] > FEdgeTol ? 1 : (q[size_t(i)] < -FEdgeTol ? -1 : 0); };
    TFragRangeArray runs;
    TFragRange cur{0, 0, 0};
    bool open = true;
    for (int32_t i = 1; i < n; ++i) {
        const int c = cls(i);
        if (c != cur.FRangeType) {
            cur.FEndIndex = i - 1;
            runs.push_back(cur);
            if (i == n - 1) {
                open = false;
                break;
            }
            cur = {i, i, c};
        }
    }
    if (open) {
        cur.FEndIndex = n - 1;
        runs.push_back(cur);
    }

    // A corner is tried where these runs allow it (what it then finds depends on the points).
    const int32_t cnt = int32_t(runs.size());
    auto cornerAt = [&](int32_t c) {
        const TFragRange &p = runs[size_t(c - 2)], &qr = runs[size_t(c)], &r = runs[size_t(c + 2)];
        return !(qr.FRangeType != 0 || qr.FEndIndex - qr.FStartIndex > FMaxSep || !(p.FStartIndex < p.FEndIndex - 1) ||
                 r.FStartIndex == r.FEndIndex || (p.FEndIndex - 1) - p.FStartIndex < FMaxSep ||
                 r.FEndIndex - r.FStartIndex < FMaxSep);
    };
    // Only the pieces keepFirst..keepLast are read out. A straightened run or a corner rewrites
    // pieces (and their points) from its first point to the one before its last, and reads its points
    // and pieces from the first to the last: going backwards, an action is done when what it may
    // write is read out or read by an action done after it; the span [lo, hi] holds all of that.
    std::vector<uint8_t>& needCorner = FNeedCorner;
    needCorner.assign(size_t(std::max(cnt, 0)), 0);
    int32_t lo = keepFirst, hi = keepLast;
    for (int32_t c = cnt - 3; c >= 2; --c) {
        if (!cornerAt(c))
            continue;
        const int32_t ib = runs[size_t(c - 2)].FEndIndex - 1, id = runs[size_t(c + 2)].FStartIndex;
        if (id - 1 < lo || ib > hi)
            continue;
        needCorner[size_t(c)] = 1;
        lo = std::min(lo, ib);
        hi = std::max(hi, id + 1);
    }

    // Runs straightened below: level, longer than four steps, writing a piece in [lo, hi].
    auto straightened = [&](const TFragRange& r) {
        return r.FRangeType == 0 && r.FEndIndex - r.FStartIndex > 4 && !(r.FEndIndex - 1 < lo || r.FStartIndex > hi);
    };
    if (!allPoints) {
        // The points read below, before any piece changes: a corner's lie within [lo, hi], a
        // straightened run's from its first to its last.
        int32_t a = lo, b = hi;
        for (const TFragRange& r : runs)
            if (straightened(r))
                a = std::min(a, r.FStartIndex), b = std::max(b, r.FEndIndex);
        Fr->ReadBackPoints(a, b);
    }

    // Straighten nearly straight runs.
    for (const TFragRange& r : runs) {
        // Runs do not overlap, so one straightened run never reads another's pieces.
        if (!straightened(r))
            continue;
        const TPointF A = Fr->GetPts(r.FStartIndex), Bp = Fr->GetPts(r.FEndIndex);
        const float d = std::sqrt(PtDistSqr(A, Bp));
        if (!(d > 0))
            continue;
        // The largest distance only grows: past 1 the run stays as it is.
        const TLineDistSqr line(A, Bp);
        float m = 0;
        for (int32_t i = r.FStartIndex + 1; i < r.FEndIndex && !(m > 1); ++i)
            m = std::max(m, line(Fr->GetPts(i)));
        if (m <= 1 && m <= FFlatTol * d) {
            const int32_t span = r.FEndIndex - r.FStartIndex;
            // Each piece's end is the next one's start (the same point, worked out once).
            TPointF p0 = PtLerp(A, Bp, float(double(0) / span));
            for (int32_t i = r.FStartIndex; i < r.FEndIndex; ++i) {
                const TPointF p1 = PtLerp(A, Bp, float(double(i + 1 - r.FStartIndex) / span));
                Fr->SetPieceFromBzr(i, StraightBzr(p0, p1), 0, 1);
                p0 = p1;
            }
        }
    }

    // Restore sharp corners.
    for (int32_t c = 2; c <= cnt - 3; ++c) {
        if (!needCorner[size_t(c)])
            continue;
        const TFragRange &p = runs[size_t(c - 2)], &qr = runs[size_t(c)], &r = runs[size_t(c + 2)];
        const int32_t ib = p.FEndIndex - 1, ia = std::max(p.FStartIndex, ib - 15);
        const int32_t ic = (qr.FStartIndex + qr.FEndIndex) / 2, id = r.FStartIndex;
        const int32_t ie = std::min(r.FEndIndex, r.FStartIndex + 15);
        const TCubicBezierArray cz = Fr->FitCorner(ia, ib, ic, id, ie);
        if (cz.size() != 2)
            continue;
        const TPointF corner = cz[0].Pts[3];
        if (PtDistSqr(corner, Fr->GetPts(ic)) > FMaxDev)
            continue;
        const TPointF L0 = Fr->GetPts(ib), L1 = Fr->GetPts(id - 1);
        const TLineDistSqr line(L0, L1);
        const float cd = line(corner);
        bool ok = true;
        for (int32_t i = ib; i < id && ok; ++i)
            ok = line(Fr->GetPts(i)) <= cd;
        if (!ok)
            continue;
        for (int32_t i = ib; i < ic; ++i)
            Fr->SetPieceFromBzr(i, cz[0], float(double(i - ib) / (ic - ib)), float(double(i - ib + 1) / (ic - ib)));
        for (int32_t i = ic; i < id; ++i)
            Fr->SetPieceFromBzr(i, cz[1], float(double(i - ic) / (id - ic)), float(double(i - ic + 1) / (id - ic)));
    }
}

TCubicBezierArray TRealContourSmoother::SmoothOpenContour(TRealFragment* Fr)
{
    if (!Fr || Fr->GetCount() < 2)
        return {};
    const int32_t n = Fr->GetCount();
    if (n <= 4)
        return {StraightBzr(Fr->FRawPts.front(), Fr->FRawPts.back())};
    return SmoothOpenPieces(Fr, 0, n - 1, true);
}

TCubicBezierArray TRealContourSmoother::SmoothOpenPieces(TRealFragment* Fr, int32_t first, int32_t count,
                                                         bool allPoints)
{
    const int32_t n = Fr->GetCount();
    if (FLapCount != 0) {
        Sarray xs(static_cast<size_t>(n)), ys(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i)
            xs[size_t(i)] = Fr->FRawPts[size_t(i)].X, ys[size_t(i)] = Fr->FRawPts[size_t(i)].Y;
        TRealFragment::SmoothSArrayExtended(xs, FLapCount);
        TRealFragment::SmoothSArrayExtended(ys, FLapCount);
        for (int32_t i = 1; i < n - 1; ++i)
            Fr->FRawPts[size_t(i)] = {xs[size_t(i)], ys[size_t(i)]};
    }
    // The solve of BuildSpline(FSplineSig) would be overwritten whole by UpdateSplineT, which
    // reads only the knots' weights: SetSplineKnots(FSplineSig, false), UpdateSplineT and
    // UpdateRawPts (the spline is built again below, so its knots' stale points are never read).
    Fr->SmoothRawPts(FSplineSig);
    // Knot placement reads this spline only on short chains; on longer ones it reads the points
    // and builds the spline afresh (every entry written), so it is not built here. The lengths and
    // the bending they measure serve the placement on longer chains only.
    if (Fr->GetCount() < kKnotFitMin) {
        if (allPoints)
            Fr->BuildSpline(0);
        else
            Fr->BuildSplinePieces(0);
        Fcra.clear();
        PlaceKnots(Fr, {}, allPoints);
    } else {
        Sarray len = Fr->BuildLengthArray();
        Fr->BuildChordRatiosInto(Fcra, 8, 16, 2.0f, len);
        TRealFragment::AddupChordRatios(Fcra, 0.04f, 0.5f, 0, 0.5f);
        PlaceKnots(Fr, std::move(len), allPoints);
    }
    if (n >= 100)
        RunsAndCorners(Fr, first, first + count - 1, allPoints);

    TCubicBezierArray out;
    out.reserve(size_t(count));
    for (int32_t i = first; i < first + count; ++i)
        out.push_back(Fr->GetBzr(i));
    return out;
}

TCubicBezierArray TRealContourSmoother::SmoothMiniContour(const TRealFragment* Fr) const
{
    if (!Fr || Fr->GetCount() < 2)
        return {};
    TPoint2DArray kept{Fr->FRawPts.front()};
    for (int32_t i = 1; i < Fr->GetCount(); ++i)
        if (PtDistSqr(kept.back(), Fr->FRawPts[size_t(i)]) >= 1.0f)
            kept.push_back(Fr->FRawPts[size_t(i)]);
    kept.push_back(Fr->FRawPts.back());
    TCubicBezierArray out;
    for (size_t i = 1; i < kept.size(); ++i)
        out.push_back(StraightBzr(kept[i - 1], kept[i]));
    return out;
}

namespace {
constexpr size_t kKeptPieceRow = size_t(1) << 13;
} // namespace

TQRSplineList TRealContourSmoother::BuildQSplines(const TCubicBezierArray& Bza) const
{
    if (Bza.empty())
        return {};
    TQRReducer red;
    // The reducer's input in one row, its storage kept per thread for the next contour.
    thread_local TQRPieceRow spare;
    TQRPieceRow pieces;
    pieces.swap(spare);
    pieces.clear();
    pieces.reserve(Bza.size());
    for (const TCubicBezier& bz : Bza) {
        double t1, t2;
        bool flat = true;
        if (BzrChordParallelTs(bz, t1, t2)) {
            const double t = (t2 > 0 && t2 < 1) ? t2 : t1;
            const TPointF p = BzrEval(bz, float(t));
            const float chord = std::sqrt(PtDistSqr(bz.Pts[0], bz.Pts[3]));
            const float dist = PtLineDist(bz.Pts[0], bz.Pts[3], p);
            flat = chord > 0 ? FQSFlat > dist / chord : IsZeroUlps(dist);
        }
        // The reducer reads no field of its input (its output pieces work out their own). A piece of
        // weight 0 is a line whose middle point its constructor sets, so none is given.
        if (flat)
            pieces.emplace_back(bz.Pts[0], bz.Pts[0], bz.Pts[3], 0.0f, TQRSpline::TNoField{});
        else
            red.AppendBzr(bz, pieces, 0.000001f, 0.001f);
    }
    TQRSplineList out = FUseLogReducer ? red.ReduceFastLn(pieces, FQSTol) : red.ReduceFast(pieces, FQSTol);
    FMergeTries += red.MergeTries();
    // A very long contour's row is let go: a long-lived thread keeps little for the next one.
    if (pieces.capacity() <= kKeptPieceRow)
        spare.swap(pieces);
    return out;
}
