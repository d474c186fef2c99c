#include "curves/smoothing/CurveSmoother.h"
#include "platform/DefaultInitAllocator.h"
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Knot spacing guard: at least 0.001 in size, keeping the sign (0 counts as positive).
double SpacingGuard(double d)
{
    if (std::fabs(d) > 0.001)
        return d;
    return d < 0 ? -0.001 : 0.001;
}

void PivotGuard(double& z)
{
    if (std::fabs(z) <= 1e-12)
        z = z < 0 ? -1e-12 : 1e-12;
}

// A work row that is not cleared when it grows: the solve writes every entry it reads.
class TWorkRow {
public:
    double* data() { return FData.get(); }
    double& operator[](size_t i) { return FData[i]; }
    size_t capacity() const { return FCap; }
    void GrowTo(size_t n)
    {
        if (FCap >= n)
            return;
        FData.reset(new double[n]);
        FCap = n;
    }
    void Release()
    {
        FData.reset();
        FCap = 0;
    }

private:
    std::unique_ptr<double[]> FData;
    size_t FCap = 0;
};

struct TSplineWork {
    TWorkRow h, r, f, p, qx, qy, u, v, w;
    std::array<TWorkRow*, 9> All() { return {&h, &r, &f, &p, &qx, &qy, &u, &v, &w}; }
};

// Knots a thread keeps work rows for between solves; a longer spline's rows go when it is solved, so
// a long-lived thread never holds more than a few hundred kilobytes for the next one.
constexpr size_t KKeptKnots = size_t(1) << 13;

TSplineWork& ThreadSplineWork()
{
    thread_local TSplineWork work;
    return work;
}

float SegLen(const TPointF& a, const TPointF& b) { return float(std::hypot(double(b.X) - a.X, double(b.Y) - a.Y)); }

} // namespace

// --- Smoothing spline --------------------------------------------------------------------------

namespace {

// One row of the five-band system's entries (u, v, w), from the pieces' spans h, their 3 / h (r)
// and f = -(r before + r), the weights of the knot before, this one and the one after.
inline void BandRow(double mu, double rm, double f0, double r0, double f1, double r1, double p0, double h0, double sm,
                    double s0, double sp, double& u, double& v, double& w)
{
    u = mu * (rm * rm * sm + f0 * f0 * s0 + r0 * r0 * sp) + p0;
    v = mu * (f0 * r0 * s0 + r0 * f1 * sp) + h0;
    w = mu * r0 * r1 * sp;
}

// One row of the factorisation from its entries and the two factored rows before it.
inline void FactorRow(double Uj, double Vj, double Wj, double u2, double w2, double u1, double v1, double w1,
                      double& uj, double& vj, double& wj)
{
    uj = Uj - u2 * w2 * w2 - u1 * v1 * v1;
    PivotGuard(uj);
    vj = (Vj - u1 * v1 * w1) / uj;
    wj = Wj / uj;
}

#if defined(__SSE2__)
// Lane 0 the x side's value at j, lane 1 the y side's.
inline __m128d LoadXY(const double* qx, const double* qy, int32_t j) { return _mm_loadh_pd(_mm_load_sd(qx + j), qy + j); }
inline __m128d KnotXY(const TSplinePt& k) { return _mm_setr_pd(k.x, k.y); }
inline void StoreXY(double* qx, double* qy, int32_t j, __m128d v)
{
    _mm_storel_pd(qx + j, v);
    _mm_storeh_pd(qy + j, v);
}
#endif

// The substitution for both right sides: factored rows 0..N-2 and the last row's pivot. With SSE2
// the two sides ride in the lanes of one register, each lane with the scalar operations in their
// order.
void SubstituteRows(int32_t N, const double* U, const double* V, const double* W, double lastU, double* qx, double* qy)
{
#if defined(__SSE2__)
    __m128d q2 = LoadXY(qx, qy, 0), q1 = LoadXY(qx, qy, 1);
    for (int32_t j = 2; j <= N - 1; ++j) {
        const __m128d qj = _mm_sub_pd(_mm_sub_pd(LoadXY(qx, qy, j), _mm_mul_pd(_mm_set1_pd(V[j - 1]), q1)),
                                      _mm_mul_pd(_mm_set1_pd(W[j - 2]), q2));
        StoreXY(qx, qy, j, qj);
        q2 = q1, q1 = qj;
    }
    // The division by the pivot, then the back substitution from the last row.
    const __m128d last = _mm_div_pd(LoadXY(qx, qy, N - 1), _mm_set1_pd(lastU));
    StoreXY(qx, qy, N - 1, last);
    qx[N] = 0;
    qy[N] = 0;
    __m128d b1 = last, b2 = _mm_setzero_pd();
    for (int32_t j = N - 2; j >= 1; --j) {
        const __m128d qj =
            _mm_sub_pd(_mm_sub_pd(_mm_div_pd(LoadXY(qx, qy, j), _mm_set1_pd(U[j])), _mm_mul_pd(_mm_set1_pd(V[j]), b1)),
                       _mm_mul_pd(_mm_set1_pd(W[j]), b2));
        StoreXY(qx, qy, j, qj);
        b2 = b1, b1 = qj;
    }
#else
    for (double* q : {qx, qy}) {
        double q2 = q[0], q1 = q[1];
        for (int32_t j = 2; j <= N - 1; ++j) {
            const double qj = q[j] - V[j - 1] * q1 - W[j - 2] * q2;
            q[j] = qj;
            q2 = q1, q1 = qj;
        }
        // The division by the pivot, then the back substitution from the last row.
        q[N - 1] = q[N - 1] / lastU;
        q[N] = 0;
        double b1 = q[N - 1], b2 = q[N];
        for (int32_t j = N - 2; j >= 1; --j) {
            const double qj = q[j] / U[j] - V[j] * b1 - W[j] * b2;
            q[j] = qj;
            b2 = b1, b1 = qj;
        }
    }
#endif
}

// The spans and their terms read from the work rows.
struct TArraySpans {
    const double *H, *R, *F;
    double h(int32_t i) const { return H[i]; }
    double r(int32_t i) const { return R[i]; }
    double f(int32_t i) const { return F[i]; }
};

// Knots one apart: every span is SpacingGuard(1) = 1, r = 3 / 1 = 3 and f = -(3 + 3) = -6.
struct TUnitSpans {
    double h(int32_t) const { return 1.0; }
    double r(int32_t) const { return 3.0; }
    double f(int32_t) const { return -6.0; }
};

// The knots' coefficients from the solved rows. With values, each inner knot j's value is read back
// on the way as well: piece j - 1 at its span (((a s + b) s + c) s + d as a float) and knot j's d,
// halved, as a float (the pieces' coefficients are those stored, so the bits are those of a read
// back after the solve).
static_assert(sizeof(TPointF) == 2 * sizeof(float), "a read back value is stored as two floats");
template <bool ReadBack = false, typename Spans>
void WriteKnots(TSplinePtArray& S, int32_t N, double mu, const double* qx, const double* qy, const Spans& sp,
                TPointF* values = nullptr)
{
    // Knot 0.
    {
        TSplinePt& k = S[0];
        const double h0 = sp.h(0);
        const double D1x = S[1].x - mu * (sp.f(1) * qx[1] + sp.r(1) * qx[2]) * S[1].Sig;
        const double D1y = S[1].y - mu * (sp.f(1) * qy[1] + sp.r(1) * qy[2]) * S[1].Sig;
        k.dx = k.x - mu * sp.r(0) * qx[1] * k.Sig;
        k.dy = k.y - mu * sp.r(0) * qy[1] * k.Sig;
        k.ax = qx[1] / (3 * h0);
        k.ay = qy[1] / (3 * h0);
        k.bx = 0;
        k.by = 0;
        k.cx = (D1x - k.dx) / h0 - qx[1] * h0 / 3;
        k.cy = (D1y - k.dy) / h0 - qy[1] * h0 / 3;
    }
    // The neighbours' values ride along in locals (the knots' stores could alias the rows).
#if defined(__SSE2__)
    // x in lane 0, y in lane 1, each lane with the scalar operations below in their order.
    const __m128d muv = _mm_set1_pd(mu);
    __m128d p0 = LoadXY(qx, qy, 0), p1 = LoadXY(qx, qy, 1), pc = _mm_setr_pd(S[0].cx, S[0].cy);
    double h0 = sp.h(0), r0 = sp.r(0);
    // The piece before's a, b and d (its c is pc before it moves on), for the read back.
    __m128d pa = _mm_setr_pd(S[0].ax, S[0].ay), pb = _mm_setr_pd(S[0].bx, S[0].by), pd = _mm_setr_pd(S[0].dx, S[0].dy);
    for (int32_t j = 1; j <= N - 1; ++j) {
        TSplinePt& k = S[size_t(j)];
        const __m128d p2 = LoadXY(qx, qy, j + 1);
        const double h1 = sp.h(j), r1 = sp.r(j), fj = sp.f(j);
        const __m128d a = _mm_div_pd(_mm_sub_pd(p2, p1), _mm_set1_pd(3 * h1));
        const __m128d c = _mm_add_pd(_mm_mul_pd(_mm_add_pd(p1, p0), _mm_set1_pd(h0)), pc);
        const __m128d sum = _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(r0), p0), _mm_mul_pd(_mm_set1_pd(fj), p1)),
                                       _mm_mul_pd(_mm_set1_pd(r1), p2));
        const __m128d d = _mm_sub_pd(_mm_setr_pd(k.x, k.y), _mm_mul_pd(_mm_mul_pd(muv, sum), _mm_set1_pd(k.Sig)));
        _mm_storel_pd(&k.ax, a);
        _mm_storeh_pd(&k.ay, a);
        _mm_storel_pd(&k.bx, p1);
        _mm_storeh_pd(&k.by, p1);
        _mm_storel_pd(&k.cx, c);
        _mm_storeh_pd(&k.cy, c);
        _mm_storel_pd(&k.dx, d);
        _mm_storeh_pd(&k.dy, d);
        if constexpr (ReadBack) {
            const __m128d s = _mm_set1_pd(h0);
            const __m128d e = _mm_add_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(pa, s), pb), s), pc), s), pd);
            const __m128d v = _mm_div_pd(_mm_add_pd(_mm_cvtps_pd(_mm_cvtpd_ps(e)), d), _mm_set1_pd(2.0));
            _mm_storel_pi(reinterpret_cast<__m64*>(&values[j]), _mm_cvtpd_ps(v));
            pa = a, pb = p1, pd = d;
        }
        pc = c;
        p0 = p1, p1 = p2, h0 = h1, r0 = r1;
    }
#else
    double x0 = qx[0], x1 = qx[1], y0 = qy[0], y1 = qy[1], h0 = sp.h(0), r0 = sp.r(0), pcx = S[0].cx, pcy = S[0].cy;
    for (int32_t j = 1; j <= N - 1; ++j) {
        TSplinePt& k = S[j];
        const double x2 = qx[j + 1], y2 = qy[j + 1], h1 = sp.h(j), r1 = sp.r(j), fj = sp.f(j);
        k.ax = (x2 - x1) / (3 * h1);
        k.ay = (y2 - y1) / (3 * h1);
        k.bx = x1;
        k.by = y1;
        k.cx = pcx = (x1 + x0) * h0 + pcx;
        k.cy = pcy = (y1 + y0) * h0 + pcy;
        k.dx = k.x - mu * (r0 * x0 + fj * x1 + r1 * x2) * k.Sig;
        k.dy = k.y - mu * (r0 * y0 + fj * y1 + r1 * y2) * k.Sig;
        if constexpr (ReadBack) {
            const TSplinePt& b = S[j - 1];
            const float ex = float(((b.ax * h0 + b.bx) * h0 + b.cx) * h0 + b.dx);
            const float ey = float(((b.ay * h0 + b.by) * h0 + b.cy) * h0 + b.dy);
            values[j] = {float((double(ex) + k.dx) / 2), float((double(ey) + k.dy) / 2)};
        }
        x0 = x1, x1 = x2, y0 = y1, y1 = y2, h0 = h1, r0 = r1;
    }
#endif
}

bool SameBits(double a, double b)
{
    uint64_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

// Rows the table below has worked out on this thread (kept apart from the table, which may be let go).
int64_t& UnitRowsFactoredHere()
{
    thread_local int64_t factored = 0;
    return factored;
}

// Knots one apart (t(i + 1) - t(i) exactly 1) with one weight inside: the band rows 1..N-2 are the
// same for every such spline of that mu, first weight and inner weight, and so are their factored
// rows, which this per-thread table keeps (row 0 the zeros the factorisation starts from). A row
// reads the two rows before it only, so once what the next row reads of two neighbouring rows
// repeats what it read period rows earlier, every later row is the row period rows before it.
struct TUnitFactors {
    // Periods looked for, and the rows they are looked for in (the weights the tracer uses repeat
    // within a few hundred rows, with periods of one to a few dozen).
    static constexpr size_t kMaxPeriod = 64, kSearchRows = 2048;

    bool valid = false;
    double mu = 0, sig0 = 0, sig = 0;
    // Grow writes each row it adds, so resize leaves them unset.
    std::vector<double, TDefaultInitAllocator<double>> U, V, W;
    // Rows worked out (0..worked-1); from row worked on each row is row - period.
    size_t worked = 0, period = 0;

    void Reset(double m, double s0, double s)
    {
        valid = true;
        mu = m, sig0 = s0, sig = s;
        U.assign(1, 0.0);
        V.assign(1, 0.0);
        W.assign(1, 0.0);
        worked = 1;
        period = 0;
    }
    // Factored rows 0..rows-1.
    void Grow(size_t rows)
    {
        while (period == 0 && U.size() < rows) {
            const size_t j = U.size();
            double u, v, w;
            BandRow(mu, 3.0, -6.0, 3.0, -6.0, 3.0, 4.0, 1.0, j == 1 ? sig0 : sig, sig, sig, u, v, w);
            double uj, vj, wj;
            if (j == 1) {
                uj = u;
                PivotGuard(uj);
                vj = v / uj;
                wj = w / uj;
            } else
                FactorRow(u, v, w, U[j - 2], W[j - 2], U[j - 1], V[j - 1], W[j - 1], uj, vj, wj);
            ++UnitRowsFactoredHere();
            // Row j and the parts of row j - 1 the next row reads, against those p rows earlier.
            for (size_t p = 1; j <= kSearchRows && p <= kMaxPeriod && p + 2 <= j; ++p)
                if (SameBits(uj, U[j - p]) && SameBits(vj, V[j - p]) && SameBits(wj, W[j - p]) &&
                    SameBits(U[j - 1], U[j - 1 - p]) && SameBits(W[j - 1], W[j - 1 - p])) {
                    period = p;
                    break;
                }
            U.push_back(uj);
            V.push_back(vj);
            W.push_back(wj);
            worked = U.size();
        }
        if (U.size() >= rows)
            return;
        const size_t from = U.size();
        U.resize(rows);
        V.resize(rows);
        W.resize(rows);
        for (size_t j = from; j < rows; ++j) {
            U[j] = U[j - period];
            V[j] = V[j - period];
            W[j] = W[j - period];
        }
    }
    // After a long spline: the repeated rows are let go (copied again when asked), or the whole
    // table where the rows never repeated.
    void Trim(size_t keep)
    {
        if (U.size() <= keep)
            return;
        if (period == 0 || worked > keep) {
            *this = TUnitFactors(); // rebuilt as it was when a long spline comes again
            return;
        }
        U.resize(worked);
        V.resize(worked);
        W.resize(worked);
        U.shrink_to_fit();
        V.shrink_to_fit();
        W.shrink_to_fit();
    }
};

TUnitFactors& ThreadUnitFactors()
{
    thread_local TUnitFactors table;
    return table;
}

// The factorisation of an interpolating spline's rows (mu and every weight +0, every span finite):
// each weighted term of a band entry is then a signed zero added to an entry that is not -0 (p, or
// h of at least 0.001), so the entries are u = p, v = h and w = +0 exactly, and in FactorRow the
// terms with w2 and w1 are signed zeros taken from such entries. The rows are those of
// SolvePentadiagonal on the band rows, bit for bit.
void FactorInterpolatingRows(int32_t N, const double* P, const double* H, double* U, double* V, double* W)
{
    U[0] = 0;
    W[0] = 0;
    U[1] = P[1];
    PivotGuard(U[1]);
    V[1] = H[1] / U[1];
    W[1] = 0.0 / U[1];
    double u1 = U[1], v1 = V[1];
    for (int32_t j = 2; j <= N - 1; ++j) {
        double uj = P[j] - u1 * v1 * v1;
        PivotGuard(uj);
        const double vj = H[j] / uj;
        U[j] = uj;
        V[j] = vj;
        W[j] = 0.0 / uj;
        u1 = uj, v1 = vj;
    }
}

} // namespace

void TDataSmoother::SolvePentadiagonal(int32_t N, double* U, double* V, double* W, double* qx, double* qy)
{
    // The neighbours' values ride along in locals (the rows may alias as far as the compiler knows);
    // the operations and their order are the plain recurrences'.
    U[0] = 0;
    PivotGuard(U[1]);
    V[1] = V[1] / U[1];
    W[1] = W[1] / U[1];
    {
        double u2 = U[0], w2 = W[0], u1 = U[1], v1 = V[1], w1 = W[1];
        for (int32_t j = 2; j <= N - 1; ++j) {
            double uj, vj, wj;
            FactorRow(U[j], V[j], W[j], u2, w2, u1, v1, w1, uj, vj, wj);
            U[j] = uj;
            V[j] = vj;
            W[j] = wj;
            u2 = u1, w2 = w1;
            u1 = uj, v1 = vj, w1 = wj;
        }
    }
    SubstituteRows(N, U, V, W, U[N - 1], qx, qy);
}

void TDataSmoother::CalcSmoothSpline(TSplinePtArray& S, float Lamda) { SolveSmoothSpline(S, Lamda, true); }

void TDataSmoother::CalcSmoothSplineGeneral(TSplinePtArray& S, float Lamda) { SolveSmoothSpline(S, Lamda, false); }

void TDataSmoother::CalcSmoothSplineUnitKnots(TSplinePtArray& S, float Lamda) { SolveSmoothSpline(S, Lamda, true, true); }

bool TDataSmoother::CalcSmoothSplineUnitKnots(TSplinePtArray& S, float Lamda, TPointF* values)
{
    return SolveSmoothSpline(S, Lamda, true, true, values);
}

bool TDataSmoother::SolveSmoothSpline(TSplinePtArray& S, float Lamda, bool unitRoad, bool unitKnown, TPointF* values)
{
    const int32_t n = int32_t(S.size());
    if (n < 2)
        return false;
    if (n == 2) {
        // Too few knots for the banded system: the straight piece through both points.
        const double h = SpacingGuard(S[1].t - S[0].t);
        TSplinePt& k = S[0];
        k.ax = k.bx = k.ay = k.by = 0;
        k.cx = (S[1].x - k.x) / h;
        k.cy = (S[1].y - k.y) / h;
        k.dx = k.x;
        k.dy = k.y;
        return false;
    }
    const int32_t N = n - 1;
    const double lam = double(Lamda < 0.01f ? 0.01f : Lamda);
    const double mu = 2 * (1 - lam) / (3 * lam);
    const size_t sz = size_t(N) + 1;
    // Work rows kept per thread: every entry 1..N-1 is written below before it is read, the ends
    // are the zeros the formulas expect.
    TSplineWork& work = ThreadSplineWork();
    struct TTrim {
        TSplineWork& W;
        size_t Size;
        ~TTrim()
        {
            if (Size > KKeptKnots)
                for (TWorkRow* a : W.All())
                    a->Release();
        }
    } trim{work, sz};
    for (TWorkRow* a : work.All()) {
        a->GrowTo(sz);
        (*a)[0] = 0;
        (*a)[size_t(N)] = 0;
    }
    TWorkRow &h = work.h, &r = work.r, &f = work.f, &p = work.p, &qx = work.qx, &qy = work.qy, &u = work.u,
             &v = work.v, &w = work.w;

    bool unit = unitRoad && N >= 3;
    for (int32_t i = 0; unit && !unitKnown && i < N; ++i)
        unit = S[size_t(i) + 1].t - S[size_t(i)].t == 1.0;
    for (int32_t i = 2; unit && !unitKnown && i <= N - 1; ++i)
        unit = SameBits(S[size_t(i)].Sig, S[1].Sig);
    if (unit) {
        // The right sides as below with h = 1; the factored rows 1..N-2 from the table, the last
        // row's pivot from its own entries (the end's weight).
        const double h1 = 1.0;
#if defined(__SSE2__)
        const __m128d three = _mm_set1_pd(3), hv = _mm_set1_pd(h1);
        __m128d g = _mm_div_pd(_mm_mul_pd(three, _mm_sub_pd(KnotXY(S[1]), KnotXY(S[0]))), hv);
        for (int32_t i = 1; i <= N - 1; ++i) {
            const __m128d nv = _mm_div_pd(_mm_mul_pd(three, _mm_sub_pd(KnotXY(S[size_t(i) + 1]), KnotXY(S[size_t(i)]))), hv);
            StoreXY(qx.data(), qy.data(), i, _mm_sub_pd(nv, g));
            g = nv;
        }
#else
        double gx = 3 * (S[1].x - S[0].x) / h1, gy = 3 * (S[1].y - S[0].y) / h1;
        for (int32_t i = 1; i <= N - 1; ++i) {
            const double nx = 3 * (S[size_t(i) + 1].x - S[size_t(i)].x) / h1;
            const double ny = 3 * (S[size_t(i) + 1].y - S[size_t(i)].y) / h1;
            qx[size_t(i)] = nx - gx;
            qy[size_t(i)] = ny - gy;
            gx = nx;
            gy = ny;
        }
#endif
        TUnitFactors& table = ThreadUnitFactors();
        struct TTrimTable {
            TUnitFactors& T;
            ~TTrimTable() { T.Trim(KKeptKnots); }
        } trimTable{table};
        const double sig = S[1].Sig;
        if (!table.valid || !SameBits(table.mu, mu) || !SameBits(table.sig0, S[0].Sig) || !SameBits(table.sig, sig))
            table.Reset(mu, S[0].Sig, sig);
        table.Grow(size_t(N) - 1);
        const double *U = table.U.data(), *V = table.V.data(), *W = table.W.data();
        double uN, vN, wN;
        BandRow(mu, 3.0, -6.0, 3.0, 0.0, 0.0, 4.0, 1.0, sig, sig, S[size_t(N)].Sig, uN, vN, wN);
        double lastU, lastV, lastW;
        FactorRow(uN, vN, wN, U[N - 3], W[N - 3], U[N - 2], V[N - 2], W[N - 2], lastU, lastV, lastW);
        SubstituteRows(N, U, V, W, lastU, qx.data(), qy.data());
        if (values)
            WriteKnots<true>(S, N, mu, qx.data(), qy.data(), TUnitSpans(), values);
        else
            WriteKnots(S, N, mu, qx.data(), qy.data(), TUnitSpans());
        return values != nullptr;
    }

    h[0] = SpacingGuard(S[1].t - S[0].t);
    r[0] = 3 / h[0];
    // For the interpolating spline's test below: the weights' bits together, the largest span.
    uint64_t sigBits = std::bit_cast<uint64_t>(S[0].Sig) | std::bit_cast<uint64_t>(S[1].Sig);
    double spanMax = std::fabs(h[0]);
    // Each piece's slope term 3 dx / h serves the knots at both its ends.
#if defined(__SSE2__)
    // x in lane 0, y in lane 1, each lane with the scalar operations in their order.
    const __m128d three = _mm_set1_pd(3);
    __m128d g = _mm_div_pd(_mm_mul_pd(three, _mm_sub_pd(KnotXY(S[1]), KnotXY(S[0]))), _mm_set1_pd(h[0]));
#else
    double gx = 3 * (S[1].x - S[0].x) / h[0], gy = 3 * (S[1].y - S[0].y) / h[0];
#endif
    for (int32_t i = 1; i <= N - 1; ++i) {
        h[i] = SpacingGuard(S[i + 1].t - S[i].t);
        r[i] = 3 / h[i];
        f[i] = -(r[i - 1] + r[i]);
        // From the guarded spacings, so that knots closer than the guard still give joined pieces.
        p[i] = 2 * (h[i - 1] + h[i]);
        sigBits |= std::bit_cast<uint64_t>(S[i + 1].Sig);
        spanMax = std::max(spanMax, std::fabs(h[i]));
#if defined(__SSE2__)
        const __m128d nv = _mm_div_pd(_mm_mul_pd(three, _mm_sub_pd(KnotXY(S[i + 1]), KnotXY(S[i]))), _mm_set1_pd(h[i]));
        StoreXY(qx.data(), qy.data(), i, _mm_sub_pd(nv, g));
        g = nv;
#else
        const double nx = 3 * (S[i + 1].x - S[i].x) / h[i], ny = 3 * (S[i + 1].y - S[i].y) / h[i];
        qx[i] = nx - gx;
        qy[i] = ny - gy;
        gx = nx;
        gy = ny;
#endif
    }
    // An interpolating spline (mu and every weight +0, as Lamda 1 with no weights; the spans, never
    // NaN after the guard, finite) has plain rows.
    if (SameBits(mu, 0.0) && sigBits == 0 && spanMax <= std::numeric_limits<double>::max()) {
        FactorInterpolatingRows(N, p.data(), h.data(), u.data(), v.data(), w.data());
        SubstituteRows(N, u.data(), v.data(), w.data(), u[size_t(N) - 1], qx.data(), qy.data());
    } else {
        for (int32_t i = 1; i <= N - 1; ++i)
            BandRow(mu, r[i - 1], f[i], r[i], f[i + 1], r[i + 1], p[i], h[i], S[i - 1].Sig, S[i].Sig, S[i + 1].Sig,
                    u[i], v[i], w[i]);
        SolvePentadiagonal(N, u.data(), v.data(), w.data(), qx.data(), qy.data());
    }
    WriteKnots(S, N, mu, qx.data(), qy.data(), TArraySpans{h.data(), r.data(), f.data()});
    return false;
}

double TDataSmoother::PieceSpan(const TSplinePtArray& S, int32_t j)
{
    return SpacingGuard(S[size_t(j) + 1].t - S[size_t(j)].t);
}

double TDataSmoother::KnotValueX(const TSplinePtArray& S, int32_t k)
{
    const TSplinePt& p = S[size_t(k) - 1];
    const double s = PieceSpan(S, k - 1);
    return ((((p.ax * s + p.bx) * s + p.cx) * s + p.dx) + S[size_t(k)].dx) / 2;
}

double TDataSmoother::KnotValueY(const TSplinePtArray& S, int32_t k)
{
    const TSplinePt& p = S[size_t(k) - 1];
    const double s = PieceSpan(S, k - 1);
    return ((((p.ay * s + p.by) * s + p.cy) * s + p.dy) + S[size_t(k)].dy) / 2;
}

// --- Filters -----------------------------------------------------------------------------------

void TDataSmoother::Smooth_Bilaplacian(TPoint2DArray& Pts, int32_t Level)
{
    const int32_t n = int32_t(Pts.size());
    if (n < 5)
        return;
    for (int32_t pass = 0; pass < Level; ++pass) {
        const TPoint2DArray old = Pts;
        for (int32_t j = 2; j <= n - 3; ++j) {
            const double ex =
                ((double(old[j - 1].X) + old[j + 1].X) - 0.25 * (double(old[j - 2].X) + old[j + 2].X)) * (2.0 / 3);
            const double ey =
                ((double(old[j - 1].Y) + old[j + 1].Y) - 0.25 * (double(old[j - 2].Y) + old[j + 2].Y)) * (2.0 / 3);
            Pts[j] = {float((old[j].X + ex) / 2), float((old[j].Y + ey) / 2)};
        }
    }
}

void TDataSmoother::SmoothArray_3ptAverage(Sarray& ss, int32_t Level)
{
    const int32_t n = int32_t(ss.size());
    if (n < 2)
        return;
    for (int32_t pass = 0; pass < Level; ++pass) {
        const Sarray old = ss;
        ss[0] = (2 * old[0] + old[1]) / 3;
        ss[n - 1] = (old[n - 2] + 2 * old[n - 1]) / 3;
        for (int32_t j = 1; j <= n - 2; ++j)
            ss[j] = (old[j - 1] + old[j] + old[j + 1]) * (1.0f / 3);
    }
}

TPoint2DArray TDataSmoother::SmoothCubicPts(const TPoint2DArray& Pts, const Sarray& SmoothArray)
{
    const int32_t n = int32_t(Pts.size());
    if (n < 2)
        return {};
    TPoint2DArray out = Pts;
    TSplinePtArray S(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const double sg = size_t(i) < SmoothArray.size() ? double(SmoothArray[i]) : 0.0;
        S[i].x = Pts[i].X;
        S[i].y = Pts[i].Y;
        S[i].Sig = sg * sg;
        S[i].t = i == 0 ? 0 : S[i - 1].t + SegLen(Pts[i - 1], Pts[i]);
    }
    CalcSmoothSpline(S, 0.5f);
    for (int32_t i = 1; i <= n - 2; ++i)
        out[i] = {float(KnotValueX(S, i)), float(KnotValueY(S, i))};
    return out;
}

// --- Per-point arrays --------------------------------------------------------------------------

Sarray TDataSmoother::BuildLarray(const TPoint2DArray& Pts)
{
    Sarray L(Pts.size(), 0.0f);
    for (size_t i = 1; i < Pts.size(); ++i)
        L[i] = L[i - 1] + std::sqrt(SegLen(Pts[i - 1], Pts[i]));
    return L;
}

Sarray TDataSmoother::BuildTarray(const TPoint2DArray& Pts, int32_t i1, int32_t i2)
{
    if (i2 < i1)
        return {};
    Sarray T(size_t(i2 - i1) + 1, 0.0f);
    for (int32_t k = 1; k <= i2 - i1; ++k)
        T[k] = T[k - 1] + std::sqrt(SegLen(Pts[i1 + k - 1], Pts[i1 + k]));
    const float total = T.back();
    if (total != 0) {
        const float inv = 1.0f / total;
        for (float& t : T)
            t *= inv;
    }
    return T;
}

Sarray TDataSmoother::BuildKarray(const TPoint2DArray& Pts)
{
    const int32_t n = int32_t(Pts.size());
    Sarray K(size_t(n), 1.0f);
    for (int32_t i = 1; i < n - 1; ++i) {
        const float a = SegLen(Pts[i - 1], Pts[i]), b = SegLen(Pts[i], Pts[i + 1]), c = SegLen(Pts[i - 1], Pts[i + 1]);
        K[i] = (a + b + 0.01f) / (c + 0.01f);
    }
    return K;
}

Sarray TDataSmoother::BuildAngleArray(const TPoint2DArray& Pts)
{
    const int32_t n = int32_t(Pts.size());
    Sarray A(size_t(n), 0.0f);
    if (n < 2)
        return A;
    A[0] = float(std::atan2(double(Pts[1].Y) - Pts[0].Y, double(Pts[1].X) - Pts[0].X));
    for (int32_t i = 1; i <= n - 2; ++i)
        A[i] = A[i - 1] + PtAngleBetween(PtSub(Pts[i], Pts[i - 1]), PtSub(Pts[i + 1], Pts[i]));
    A[n - 1] = A[n - 2];
    return A;
}

Sarray TDataSmoother::BuildDeltaArray(const Sarray& ss)
{
    Sarray D(ss.size(), 0.0f);
    for (size_t i = 0; i + 1 < ss.size(); ++i)
        D[i] = ss[i + 1] - ss[i];
    return D;
}

Sarray TDataSmoother::BuildCulmativeArray(const Sarray& ss, float MinStep)
{
    Sarray C(ss.size(), 0.0f);
    if (ss.empty())
        return C;
    C[0] = ss[0];
    for (size_t i = 1; i < ss.size(); ++i)
        C[i] = C[i - 1] + std::fabs(ss[i]) + MinStep;
    return C;
}

TPoint2DArray TDataSmoother::CopyPtRange(const TPoint2DArray& Pts, int32_t i1, int32_t i2)
{
    if (i2 < i1)
        return {};
    return TPoint2DArray(Pts.begin() + i1, Pts.begin() + i2 + 1);
}

TPointF TDataSmoother::GetGradient(const TPoint2DArray& Pts, int32_t index)
{
    const int32_t n = int32_t(Pts.size());
    const int32_t a = std::max(index - 1, 0), b = std::min(index + 1, n - 1);
    const TPointF C = PtSub(Pts[b], Pts[a]);
    if (index == a || index == b)
        return C;
    const float d1 = std::sqrt(SegLen(Pts[a], Pts[index])), d2 = std::sqrt(SegLen(Pts[index], Pts[b]));
    // A point repeated by a neighbour has no parabola through it: the chord gives the direction of
    // travel (the formula would give a zero vector).
    if (d1 == 0 || d2 == 0)
        return C;
    const double tau = double(d1) / (double(d1) + d2);
    const double prod = tau * (tau - 1);
    const double sgn = prod > 0 ? 1 : (prod < 0 ? -1 : 0);
    const double ka = (tau - 1) * (tau - 1), ki = 2 * tau - 1, kb = tau * tau;
    return {float((ka * Pts[a].X + ki * Pts[index].X - kb * Pts[b].X) * sgn),
            float((ka * Pts[a].Y + ki * Pts[index].Y - kb * Pts[b].Y) * sgn)};
}

// --- Split searches ----------------------------------------------------------------------------

int32_t TDataSmoother::GetIntervalMax(const Sarray& sa, int32_t i1, int32_t i2)
{
    if (i2 < i1 + 1)
        return i1;
    int32_t best = i1;
    for (int32_t k = i1 + 1; k <= i2; ++k)
        if (sa[k] > sa[best])
            best = k;
    return best;
}

namespace {
float MeanOf(const Sarray& sa, int32_t i1, int32_t i2)
{
    double s = 0;
    for (int32_t k = i1; k <= i2; ++k)
        s += sa[k];
    return i2 >= i1 ? float(s / (i2 - i1 + 1)) : 0.0f;
}
} // namespace

int32_t TDataSmoother::GetLeftMin(const Sarray& sa, int32_t i1, int32_t i2, int32_t i)
{
    if (i - 1 < i1)
        return i;
    const float m = MeanOf(sa, i1, i2);
    bool met = false;
    int32_t count = 0;
    for (int32_t k = i - 1; k >= i1; --k) {
        if (!met && sa[k] <= m)
            met = true;
        if (met) {
            ++count;
            if (count > 5 || sa[k] > sa[k + 1])
                return k;
        }
    }
    return i1;
}

int32_t TDataSmoother::GetRightMin(const Sarray& sa, int32_t i1, int32_t i2, int32_t i)
{
    if (i + 1 > i2)
        return i;
    const float m = MeanOf(sa, i1, i2);
    bool met = false;
    int32_t count = 0;
    for (int32_t k = i + 1; k <= i2; ++k) {
        if (!met && sa[k] <= m)
            met = true;
        if (met) {
            ++count;
            if (count > 5 || sa[k] > sa[k - 1])
                return k;
        }
    }
    return i2;
}

int32_t TDataSmoother::GetLeftZero(const Sarray& aa, int32_t imin, int32_t i)
{
    const float a = aa[i];
    int32_t result = i;
    for (int32_t j = i - 1; j >= imin; --j) {
        if (aa[j] * a <= 0 || (aa[j] - aa[j + 1]) * (aa[j + 1] * a) < 0)
            return result;
        result = j;
    }
    return imin;
}

int32_t TDataSmoother::GetRightZero(const Sarray& aa, int32_t i, int32_t imax)
{
    const float a = aa[i];
    int32_t result = i;
    for (int32_t j = i + 1; j <= imax; ++j) {
        if (aa[j] * a <= 0 || (aa[j] - aa[j - 1]) * (aa[j - 1] * a) < 0)
            return result;
        result = j;
    }
    return imax;
}

int32_t TDataSmoother::TraverseRight(int32_t i1, int32_t i2, float TargetVal, const Sarray& ss)
{
    if (i2 < i1 + 1)
        return i1;
    int32_t k = i1;
    for (int32_t j = i1 + 1; j <= i2; ++j) {
        if (ss[j] > TargetVal)
            return k;
        k = j;
    }
    return i2;
}

int32_t TDataSmoother::TraverseLeft(int32_t i1, int32_t i2, float TargetVal, const Sarray& ss)
{
    // Mirror of TraverseRight: the first index k such that every entry ss(k .. i2 - 1) is at most
    // TargetVal.
    if (i2 < i1 + 1)
        return i2;
    int32_t k = i2;
    for (int32_t j = i2 - 1; j >= i1; --j) {
        if (ss[j] > TargetVal)
            return k;
        k = j;
    }
    return i1;
}

int64_t TDataSmoother::UnitRowsFactored() { return UnitRowsFactoredHere(); }

size_t TDataSmoother::KeptWorkBytes()
{
    size_t bytes = 0;
    for (TWorkRow* a : ThreadSplineWork().All())
        bytes += a->capacity() * sizeof(double);
    const TUnitFactors& t = ThreadUnitFactors();
    return bytes + (t.U.capacity() + t.V.capacity() + t.W.capacity()) * sizeof(double);
}
