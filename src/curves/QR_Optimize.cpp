/*
 * Turns cubic curves into conic pieces and merges neighbouring pieces into fewer within an error
 * limit, then solves for curvature, radius and length along a conic. AppendBzr cuts a cubic and
 * halves its parts until each fits. Reduce takes runs from FindRun, stores their turns, areas and
 * sample points in rows borrowed from the thread, and lets MergeFrom replace stretches by single
 * conics with the help of TurnCut and TryMergeRange. Those rows are indexed from FRunStart and
 * hold one run at a time, and SetErr must have set the limit before Reduce starts. The last
 * function uses the radius solver to sort a piece's parameter range by its radius against an
 * offset.
 */
#include "curves/QR_Optimize.h"
#include "curves/numeric/BrentOptim.h"
#include "foundation/geometry/PtMath.h"
#include "platform/Exceptions.h"
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__GNUC__) && !defined(__AVX__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
// Defined only for x86 builds that are not compiled for AVX as a whole; FirstMissAvx gets its
// instructions from its own target attribute.
#define CV_WIDE_NEAR 1
#endif

namespace {

// A sharper joint between two pieces ends a run, so no merge ever smooths it over.
constexpr double kJointLimit = 0.5759586531581288; // 33 degrees
// TurnCut shortens any stretch that turns further than this before a merge is tried.
constexpr double kTurnLimit = 2.007128639793479;   // 115 degrees

using ptmath::Sub;
using ptmath::Mid;
using ptmath::Cross;

double Joint(const TQRSpline& a, const TQRSpline& b) { return PtAngleBetween(a.EvalGrad(1), b.EvalGrad(0)); }

// TQRSpline::IsPtNear with the piece's field read once: the same expressions, so the same answers.
class TNearTest {
public:
    // Copies the coefficients and the start point, so the piece may go away before the test does.
    // Tol2 is the squared tolerance.
    TNearTest(const TQRSpline& q, double Tol2) : FAx(q.Pta().X), FAy(q.Pta().Y), FTol2(Tol2)
    {
        q.FieldCoeffs(Fa, Fb, Fc, Fd, Fe);
    }
    bool operator()(const TPointF& Pt) const { return At(double(Pt.X), double(Pt.Y)); }
    bool At(double X, double Y) const
    {
        const double x = X - FAx, y = Y - FAy;
        const double F = Fa * x * x + Fb * x * y + Fc * y * y + Fd * x + Fe * y;
        const double gx = 2 * Fa * x + Fb * y + Fd;
        const double gy = 2 * Fc * y + Fb * x + Fe;
        return FTol2 * (gx * gx + gy * gy) >= F * F;
    }
    // The first index of from .. to - 1 whose point is not near, or to: two points at a time with
    // SSE2, each lane with At's operations in At's order (so At's answers).
    size_t FirstMiss(const double* X, const double* Y, size_t from, size_t to) const
    {
        size_t i = from;
#if defined(CV_WIDE_NEAR)
        // Four points at a time where the processor has AVX (the same lane operations).
        if (to - from >= 4 && HasAvx())
            i = FirstMissAvx(X, Y, from, to);
        if (i != to && to - i >= 4)
            return i;
#endif
#if defined(__SSE2__)
        const __m128d ax = _mm_set1_pd(FAx), ay = _mm_set1_pd(FAy);
        const __m128d a = _mm_set1_pd(Fa), b = _mm_set1_pd(Fb), c = _mm_set1_pd(Fc), d = _mm_set1_pd(Fd);
        const __m128d e = _mm_set1_pd(Fe), a2 = _mm_set1_pd(2 * Fa), c2 = _mm_set1_pd(2 * Fc);
        const __m128d tol2 = _mm_set1_pd(FTol2);
        // Products are grouped as in At, since another grouping could round differently and change
        // an answer close to the limit.
        for (; i + 2 <= to; i += 2) {
            const __m128d x = _mm_sub_pd(_mm_loadu_pd(X + i), ax), y = _mm_sub_pd(_mm_loadu_pd(Y + i), ay);
            __m128d F = _mm_add_pd(_mm_mul_pd(_mm_mul_pd(a, x), x), _mm_mul_pd(_mm_mul_pd(b, x), y));
            F = _mm_add_pd(F, _mm_mul_pd(_mm_mul_pd(c, y), y));
            F = _mm_add_pd(F, _mm_mul_pd(d, x));
            F = _mm_add_pd(F, _mm_mul_pd(e, y));
            const __m128d gx = _mm_add_pd(_mm_add_pd(_mm_mul_pd(a2, x), _mm_mul_pd(b, y)), d);
            const __m128d gy = _mm_add_pd(_mm_add_pd(_mm_mul_pd(c2, y), _mm_mul_pd(b, x)), e);
            const __m128d lhs = _mm_mul_pd(tol2, _mm_add_pd(_mm_mul_pd(gx, gx), _mm_mul_pd(gy, gy)));
            const int ok = _mm_movemask_pd(_mm_cmpge_pd(lhs, _mm_mul_pd(F, F)));
            // One bit per lane, set where the point is near. 3 means both are; 1 means only the
            // second failed, hence i + 1; 0 and 2 mean the first failed.
            if (ok != 3)
                return (ok & 1) ? i + 1 : i;
        }
#endif
        for (; i < to; ++i)
            if (!At(X[i], Y[i]))
                return i;
        return to;
    }

private:
#if defined(CV_WIDE_NEAR)
    static bool HasAvx()
    {
        static const bool has = __builtin_cpu_supports("avx");
        return has;
    }
    // From the first index of from .. to - 1 whose point is not near, or the index the last
    // (fewer than four) points start at when all before it are near.
    __attribute__((target("avx"))) size_t FirstMissAvx(const double* X, const double* Y, size_t from, size_t to) const
    {
        const __m256d ax = _mm256_set1_pd(FAx), ay = _mm256_set1_pd(FAy);
        const __m256d a = _mm256_set1_pd(Fa), b = _mm256_set1_pd(Fb), c = _mm256_set1_pd(Fc), d = _mm256_set1_pd(Fd);
        const __m256d e = _mm256_set1_pd(Fe), a2 = _mm256_set1_pd(2 * Fa), c2 = _mm256_set1_pd(2 * Fc);
        const __m256d tol2 = _mm256_set1_pd(FTol2);
        size_t i = from;
        for (; i + 4 <= to; i += 4) {
            const __m256d x = _mm256_sub_pd(_mm256_loadu_pd(X + i), ax), y = _mm256_sub_pd(_mm256_loadu_pd(Y + i), ay);
            __m256d F = _mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(a, x), x), _mm256_mul_pd(_mm256_mul_pd(b, x), y));
            F = _mm256_add_pd(F, _mm256_mul_pd(_mm256_mul_pd(c, y), y));
            F = _mm256_add_pd(F, _mm256_mul_pd(d, x));
            F = _mm256_add_pd(F, _mm256_mul_pd(e, y));
            const __m256d gx = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(a2, x), _mm256_mul_pd(b, y)), d);
            const __m256d gy = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(c2, y), _mm256_mul_pd(b, x)), e);
            const __m256d lhs = _mm256_mul_pd(tol2, _mm256_add_pd(_mm256_mul_pd(gx, gx), _mm256_mul_pd(gy, gy)));
            const int ok = _mm256_movemask_pd(_mm256_cmp_pd(lhs, _mm256_mul_pd(F, F), _CMP_GE_OS));
            // Inverting the mask leaves a bit for each failed lane, and the lowest one is the
            // first miss: ok 1011 in binary leaves 0100, so the answer is i + 2.
            if (ok != 15)
                return i + size_t(__builtin_ctz(unsigned(~ok) & 15u));
        }
        return i;
    }
#endif
    float FAx, FAy;
    double FTol2;
    double Fa = 0, Fb = 0, Fc = 0, Fd = 0, Fe = 0;
};

// ---- Corner weight table ---------------------------------------------------------------------
// Only some entries of the table are known (rows y = 0, 0.5 and 1 at a few columns). The table
// below reproduces every known entry exactly; the rest is interpolated: monotone cubic (PCHIP)
// along each known row, then PCHIP across the three rows for every column.

struct TKnot {
    // Pchip needs at least two knots with strictly rising x, because it divides by their spacing.
    double x, v;
};

// Monotone cubic interpolation through the knots. Outside their range the nearest end value is
// returned, so nothing is extrapolated.
double Pchip(const std::vector<TKnot>& k, double x)
{
    const size_t n = k.size();
    if (x <= k.front().x)
        return k.front().v;
    if (x >= k.back().x)
        return k.back().v;
    size_t i = 0;
    while (x > k[i + 1].x)
        ++i;
    std::vector<double> d(n - 1), m(n);
    for (size_t j = 0; j + 1 < n; ++j)
        d[j] = (k[j + 1].v - k[j].v) / (k[j + 1].x - k[j].x);
    // The end knots have one neighbour only and take the slope of their single interval.
    m[0] = d[0];
    m[n - 1] = d[n - 2];
    // An inner slope is a weighted harmonic mean of the two intervals' slopes: with equal spacing,
    // 1 and 3 give 1.5. Where the slopes differ in sign or one is 0, the knot gets slope 0, which
    // keeps the curve from overshooting its data.
    for (size_t j = 1; j + 1 < n; ++j) {
        if (d[j - 1] * d[j] <= 0)
            m[j] = 0;
        else {
            const double h0 = k[j].x - k[j - 1].x, h1 = k[j + 1].x - k[j].x;
            const double w1 = 2 * h1 + h0, w2 = h1 + 2 * h0;
            m[j] = (w1 + w2) / (w1 / d[j - 1] + w2 / d[j]);
        }
    }
    if (n == 2)
        m[0] = m[1] = d[0];
    // Hermite form on the interval: t = 0 returns the left knot's value and t = 1 the right one's,
    // so the knots are met.
    const double h = k[i + 1].x - k[i].x, t = (x - k[i].x) / h;
    const double h00 = (1 + 2 * t) * (1 - t) * (1 - t), h10 = t * (1 - t) * (1 - t);
    const double h01 = t * t * (3 - 2 * t), h11 = t * t * (t - 1);
    return h00 * k[i].v + h10 * h * m[i] + h01 * k[i + 1].v + h11 * h * m[i + 1];
}

// Indexed v[iy][ix], with x = ix / 32 running from 0 to 2 and y = iy / 32 from 0 to 1.
struct TCornerTable {
    std::array<std::array<float, 65>, 33> v{};
    TCornerTable()
    {
        // known entries: column index ix = 32 x, rows iy = 0, 16, 32
        const std::vector<TKnot> r0 = {{0, 0.200},  {8, 0.203},  {16, 0.500}, {24, 1.067}, {32, 5.268},
                                       {40, 1.725}, {48, 1.263}, {56, 1.069}, {64, 1.000}};
        const std::vector<TKnot> r16 = {{0, 0.239}, {16, 0.439}, {32, 0.873}, {44, 1.019}, {64, 0.985}};
        const std::vector<TKnot> r32 = {{0, 0.433}, {16, 0.530}, {32, 0.707}, {48, 0.860}, {64, 1.005}};
        for (int ix = 0; ix <= 64; ++ix) {
            // Column 8, for instance, has a knot in the first row only (0.203); the other two rows
            // supply interpolated values, and these three then shape the whole column.
            const std::vector<TKnot> col = {{0, Pchip(r0, ix)}, {16, Pchip(r16, ix)}, {32, Pchip(r32, ix)}};
            for (int iy = 0; iy <= 32; ++iy)
                v[size_t(iy)][size_t(ix)] = float(Pchip(col, iy));
        }
        // the printed values, exactly as printed
        for (const auto& k : r0)
            v[0][size_t(k.x)] = float(k.v);
        for (const auto& k : r16)
            v[16][size_t(k.x)] = float(k.v);
        for (const auto& k : r32)
            v[32][size_t(k.x)] = float(k.v);
    }
};

// Built on the first call and shared afterwards; the language guarantees that a local static is
// initialised once even if threads race to it.
const TCornerTable& CornerTable()
{
    static const TCornerTable t;
    return t;
}

} // namespace

float QRCornerWeightTable(int iy, int ix)
{
    return CornerTable().v[size_t(std::clamp(iy, 0, 32))][size_t(std::clamp(ix, 0, 64))];
}

// Looks up the weight by the corner's shape alone: size, position and the order of the two ends do
// not matter. With P (0,0), Q (1,0) and R (1,1), x and y are both 1, which hits entry [32][32],
// 0.707, the weight of a quarter circle.
float QRCornerWeight(const TPointF& P0, const TPointF& Q, const TPointF& R0)
{
    TPointF P = P0, R = R0;
    double lp = std::sqrt(double(PtDistSqr(P, Q))), lr = std::sqrt(double(PtDistSqr(Q, R)));
    // The longer leg becomes the unit. The far end then lies within one unit of Q, which keeps x
    // in 0 to 2 and y in 0 to 1.
    if (lr > lp) {
        std::swap(P, R);
        std::swap(lp, lr);
    }
    // The longer leg is 0, so all three points coincide and there is no direction to divide out.
    if (lp == 0)
        return 1;
    const double ux = (double(Q.X) - P.X) / lp, uy = (double(Q.Y) - P.Y) / lp;
    const double rx = double(R.X) - P.X, ry = double(R.Y) - P.Y;
    double x = (ux * rx + uy * ry) / lp;
    double y = std::fabs(-uy * rx + ux * ry) / lp;
    // Rounding can carry the ratios slightly past their range, and the table indices below depend
    // on it.
    x = std::clamp(x, 0.0, 2.0);
    y = std::clamp(y, 0.0, 1.0);
    const double fx = 32 * x, fy = 32 * y;
    const int ix = std::min(int(fx), 64), iy = std::min(int(fy), 32);
    const int ix1 = std::min(ix + 1, 64), iy1 = std::min(iy + 1, 32);
    const double ax = fx - ix, ay = fy - iy;
    const auto& T = CornerTable().v;
    // Blends the four surrounding entries. On the last row or column the neighbour index stays put
    // and its share is 0.
    const double top = T[size_t(iy)][size_t(ix)] * (1 - ax) + T[size_t(iy)][size_t(ix1)] * ax;
    const double bot = T[size_t(iy1)][size_t(ix)] * (1 - ax) + T[size_t(iy1)][size_t(ix1)] * ax;
    return float(top * (1 - ay) + bot * ay);
}

// ---- TQRReducer -------------------------------------------------------------------------------

void TQRReducer::SetErr(float MaxErr)
{
    FMaxErr = MaxErr;
    // FindRun and TryMergeRange compare squared distances with this value, so it must change
    // together with FMaxErr.
    FMaxErr2 = float(double(MaxErr) * MaxErr);
}

namespace {
// A piece of a list or of a row, and a new piece at the end of either.
TQRSpline& Piece(const TQRSplineList& L, size_t i) { return *L[i]; }
// With these two overloads the templates below can walk a list of pointers and a row of plain
// values alike.
TQRSpline& Piece(TQRPieceRow& L, size_t i) { return L[i]; }

template <class... TArgs>
TQRSpline& AddPiece(TQRSplineList& L, TArgs&&... args)
{
    L.push_back(std::make_unique<TQRSpline>(std::forward<TArgs>(args)...));
    return *L.back();
}

template <class... TArgs>
TQRSpline& AddPiece(TQRPieceRow& L, TArgs&&... args)
{
    return L.emplace_back(std::forward<TArgs>(args)...);
}

// PtSegDist(P0, P3, P1) > tol || PtSegDist(P0, P3, P2) > tol with the chord's terms taken once.
bool ControlPointOff(const TPointF* P, float tol)
{
    const TSegClosest chord(P[0], P[3]);
    auto off = [&](const TPointF& p) { return float(std::sqrt(double(chord.DistSqr(p)))) > tol; };
    return off(P[1]) || off(P[2]);
}
} // namespace

template <class TList>
void TQRReducer::PieceStep(const TCubicBezier& piece, TList& TL, float MinTol, float ErrTol, int& budget, bool known)
{
    // A tiny piece adds nothing, so the next piece may start slightly away from the last one's
    // end. The caller sets known when the size has been checked already.
    if (!known && BzrIsTiny(piece, MinTol))
        return;
    // Every piece looked at costs one, across the whole recursion for one cubic. From 40, the 41st
    // piece brings the budget to -1, and from there on nothing is split, which bounds the work.
    --budget;
    const TPointF* P = piece.Pts;
    if (ControlPointOff(P, ErrTol)) {
        TPointF A, B, C;
        float w;
        if (BzrToQR(piece, A, B, C, w)) {
            // The fit's field coefficients are the piece's own (the same points and weight).
            double field[5];
            bool measured = false;
            // With the budget spent the fit is accepted unmeasured; measured then stays false and
            // the new piece has to work out its own field.
            if (budget < 0 || QRBzrFitError(A, B, C, w, piece, field, measured) <= double(ErrTol) * ErrTol) {
                if (measured)
                    AddPiece(TL, A, B, C, w, field);
                else
                    AddPiece(TL, A, B, C, w);
                return;
            }
        }
        if (budget >= 0) {
            TCubicBezier l, r;
            BzrSplit(piece, 0.5f, l, r);
            // Left before right, so that the pieces stay in the order of the curve.
            PieceStep(l, TL, MinTol, ErrTol, budget);
            PieceStep(r, TL, MinTol, ErrTol, budget);
            return;
        }
    }
    // Reached when both inner control points lie within ErrTol of the chord, or when no conic was
    // found and the budget is spent.
    AddPiece(TL, P[0], Mid(P[0], P[3]), P[3], 0.0f).SetIsLine(true);
}

void TQRReducer::AppendBzr(const TCubicBezier& Bz, TQRSplineList& TL, float MinTol, float ErrTol)
{
    AppendBzrTo(Bz, TL, MinTol, ErrTol);
}

void TQRReducer::AppendBzr(const TCubicBezier& Bz, TQRPieceRow& TL, float MinTol, float ErrTol)
{
    AppendBzrTo(Bz, TL, MinTol, ErrTol);
}

template <class TList>
void TQRReducer::AppendBzrTo(const TCubicBezier& Bz, TList& TL, float MinTol, float ErrTol)
{
    // Each end's tangent leg stretched by 1.5 gives the control point of a parabola if the cubic
    // is one in disguise. (0,0), (2,4), (4,4), (6,0) gives (3,6) from both ends, so one piece of
    // weight 1 is enough and no splitting is needed.
    const TPointF* P = Bz.Pts;
    const TPointF E1(float(P[0].X + 1.5 * (double(P[1].X) - P[0].X)), float(P[0].Y + 1.5 * (double(P[1].Y) - P[0].Y)));
    const TPointF E2(float(P[3].X + 1.5 * (double(P[2].X) - P[3].X)), float(P[3].Y + 1.5 * (double(P[2].Y) - P[3].Y)));
    if (double(PtDistSqr(E1, E2)) <= double(MinTol) * MinTol) {
        AddPiece(TL, P[0], Mid(E1, E2), P[3], 1.0f);
        return;
    }
    TCubicBezier o[3];
    int n = BzrSplitAtInflexions(Bz, MinTol, o[0], o[1], o[2]);
    if (n == 0)
        return;
    // Only a cubic left whole by the inflexion split is divided by its turn as well.
    if (n == 1)
        n = BzrSplitByTurn(o[0], o[0], o[1], o[2]);
    // Shared by all parts of this cubic, not granted to each.
    int budget = 40;
    // One piece is Bz itself (both splits copy it whole), which BzrSplitAtInflexions found not tiny.
    for (int i = 0; i < n; ++i)
        PieceStep(o[i], TL, MinTol, ErrTol, budget, n == 1);
}

template <class TList>
int TQRReducer::FindRun(TList& L, int s, bool monotone) const
{
    // Returns the last index of the run that starts at s, or -1 when s is past the end. FJoint is
    // filled on the way: entry k is the joint angle in front of piece s + k, and entry 0 is 0.
    const int n = int(L.size());
    if (s >= n)
        return -1;
    // Nearly straight pieces may bend either way through noise, so their sign is ignored and only
    // curved pieces decide the run's direction.
    auto flat = [&](const TQRSpline& q) { return PtLineDistSqr(q.Pta(), q.Ptc(), q.Ptb()) <= FMaxErr2; };
    double sum = 0;
    if (!flat(Piece(L, size_t(s))))
        sum = Piece(L, size_t(s)).Angle();
    int e = s;
    FJoint.assign(1, 0);
    for (int i = s + 1; i < n; ++i) {
        TQRSpline& prev = Piece(L, size_t(i - 1));
        TQRSpline& cur = Piece(L, size_t(i));
        const double joint = std::fabs(Joint(prev, cur));
        if (joint > kJointLimit)
            break;
        FJoint.push_back(joint);
        if (!flat(cur)) {
            const double a = cur.Angle();
            // The sum is 0 until the first curved piece. After that each one must bend the same
            // way, since a single conic cannot hold an S shape.
            if (sum != 0 && ((a > 0) != (sum > 0)))
                break;
            sum += a;
        }
        // Chords that reverse in X or Y mark an extreme, which ReduceQuarters wants to keep as a
        // joint.
        if (monotone) {
            const TPointF c0 = Sub(prev.Ptc(), prev.Pta()), c1 = Sub(cur.Ptc(), cur.Pta());
            if (double(c0.X) * c1.X < 0 || double(c0.Y) * c1.Y < 0)
                break;
        }
        e = i;
    }
    return e;
}

template <class TList>
std::optional<TQRSpline> TQRReducer::TryMergeRange(TList& L, int i, int j, const TPointF& startGr) const
{
    ++FMergeTries;
    // One object returned on every road (no copy on the way out); a failed try resets it.
    std::optional<TQRSpline> cand;
    const TQRSpline& lastPiece = Piece(L, size_t(j));
    // The candidate starts and ends where the range does. Its control point is where the two end
    // tangents meet, and without such a point there is no candidate.
    const TPointF A = Piece(L, size_t(i)).Pta(), C = lastPiece.Ptc();
    TPointF B;
    if (!TangentMeetPt(A, startGr, C, lastPiece.EndGr(), B))
        return cand;
    const size_t from0 = size_t(i - FRunStart), last = size_t(j - FRunStart);
    // Cross(C, A) / 2 closes the outline, so S is the area between the range and its chord.
    // Straight pieces (0,0) to (2,0) to (2,2) add 0 and 2, and the closing term is 0: S is 2, that
    // triangle's area.
    double S = Cross(C, A) / 2;
    for (size_t k = from0; k <= last; ++k)
        S += FAreaTerm[k];
    // The weight is chosen so that the merged piece covers the same area over the chord as the
    // pieces it replaces.
    const float w = QRWeightFromAreaRatio(S, PtTriArea(A, B, C));
    cand.emplace(A, B, C, w);
    const TNearTest near(*cand, FMaxErr2);
    // Every sample must pass, so the order of the checks changes nothing but the work: the sample
    // that stopped the last try (the tries of a run share most pieces) goes first.
    const size_t from = FSampleOff[from0], to = FSampleOff[last + 1];
    bool pass = !(FLastMiss >= from && FLastMiss < to && !near.At(FSampleX[FLastMiss], FSampleY[FLastMiss]));
    // The first piece's start, when the row has it only as the end of the piece before.
    if (pass && FStartShared[from0] && !near.At(FStartX[from0], FStartY[from0]))
        pass = false;
    if (pass) {
        // The offsets bound exactly the samples of pieces i to j; one miss rejects the candidate,
        // and its index is kept for the next try.
        const size_t miss = near.FirstMiss(FSampleX.data(), FSampleY.data(), from, to);
        if (miss != to) {
            FLastMiss = miss;
            pass = false;
        }
    }
    if (!pass)
        cand.reset();
    return cand;
}

// Returns the last piece, never before s, that a merge from s may reach. A range turning more than
// kTurnLimit is divided into k + 1 equal shares and only the first is kept: a total of 4.2 gives k
// = 2 and a share of 1.4, so the cut falls before the piece that takes the running sum above 1.4.
int TQRReducer::TurnCut(int s, int e) const
{
    const double* turn = FTurn.data() - FRunStart;
    const double* joint = FJoint.data() - FRunStart;
    // The cut follows from total, the sum of the turns and joints in this order, through
    // total > kTurnLimit, trunc(total / kTurnLimit) and the first running sum above
    // total / (k + 1); each of these is monotone in total. The run's running sums give total
    // within B (sums of n terms of at least 0 lie within n 2^-53 of their true sum: twice for
    // the run's sums, once for total, and the two roundings of R; B has more than enough).
    // Where every decision is the same at both ends of R +- B, it is total's; else total is
    // taken in full. So the range's turns are added only as far as the cut, not to its end.
    if (FRunSumFinite) {
        const double* runSum = FRunSum.data() - FRunStart;
        // The difference of the running sums leaves out piece s itself; adding turn[s] brings it
        // back without the joint in front of it, which is not part of the range.
        const double R = (runSum[e] - runSum[s]) + turn[s];
        const double B = (4.0 * (e - FRunStart + 1) + 16) * 0x1p-53 * (runSum[e] + R);
        const double lo = R - B, hi = R + B;
        if (hi <= kTurnLimit)
            return e;
        if (lo > kTurnLimit) {
            const double k = std::trunc(lo / kTurnLimit);
            // If the two ends of the interval give different share counts, nothing is decided here
            // and the full sum below settles it.
            if (k == std::trunc(hi / kTurnLimit)) {
                const double limitLo = lo / (k + 1), limitHi = hi / (k + 1);
                double run = 0;
                for (int i = s; i <= e; ++i) {
                    run += turn[i] + (i > s ? joint[i] : 0);
                    // Above the upper limit the cut is certain. A sum between the two limits could
                    // go either way, so the loop stops and leaves the decision to the exact path.
                    if (run > limitHi) {
                        FTurnTerms += i - s + 1;
                        return i > s ? i - 1 : s;
                    }
                    if (run > limitLo) {
                        FTurnTerms += i - s + 1;
                        break;
                    }
                }
            }
        }
    }
    double total = 0;
    for (int k = s; k <= e; ++k)
        total += turn[k] + (k > s ? joint[k] : 0);
    FTurnTerms += e - s + 1;
    // The same rule with the exact total. Since last starts at s, a first piece that exceeds its
    // share by itself is still returned.
    if (total > kTurnLimit) {
        const double k = std::trunc(total / kTurnLimit);
        const double limit = total / (k + 1);
        double run = 0;
        int last = s;
        for (int i = s; i <= e; ++i) {
            run += turn[i] + (i > s ? joint[i] : 0);
            ++FTurnTerms;
            if (run > limit)
                break;
            last = i;
        }
        e = last;
    }
    return e;
}

template <class TList>
int TQRReducer::MergeFrom(TList& L, int s, int e, bool bisect, TQRSplineList& out) const
{
    // Appends exactly one piece to out and returns the index of the first piece not yet covered.
    // That is at least s + 1, so the loop in Reduce always moves on.
    if (s == e) {
        out.push_back(Piece(L, size_t(s)).Clone());
        return s + 1;
    }
    e = TurnCut(s, e);
    if (e == s) {
        out.push_back(Piece(L, size_t(s)).Clone());
        return s + 1;
    }
    int top = e;
    // What the bisection learnt is not tried again: its last failure and its last success (lo).
    int failed = -1, merged = -1;
    std::optional<TQRSpline> mergedPiece;
    // Every range tried here begins with piece s, so its start tangent is taken once.
    const TPointF startGr = Piece(L, size_t(s)).StartGr();
    // Used for ranges of 21 pieces and more. From s = 0 and e = 40 the tries may go 20 good, 30
    // bad, 25 good, 27 bad, 26 good. The scan below then starts at 27, skips it as failed, and
    // takes the stored piece for 26 without another try.
    if (bisect && e - s > 19) {
        int lo = s + 1, hi = e;
        while (hi - lo > 1) {
            const int mid = (lo + hi) / 2;
            if (auto m = TryMergeRange(L, s, mid, startGr)) {
                lo = merged = mid;
                mergedPiece = std::move(m);
            } else
                hi = failed = mid;
        }
        // hi is either the shortest length known to fail or the untested end e, so the scan has to
        // start there and not at lo.
        top = hi;
    }
    // Goes from the longest range to shorter ones and stops at the first success; if even two
    // pieces will not merge, piece s is copied unchanged.
    for (int j = top; j >= s + 1; --j) {
        if (j == failed)
            continue;
        if (j == merged) {
            out.push_back(std::make_unique<TQRSpline>(*mergedPiece));
            return j + 1;
        }
        if (auto m = TryMergeRange(L, s, j, startGr)) {
            out.push_back(std::make_unique<TQRSpline>(*m));
            return j + 1;
        }
    }
    out.push_back(Piece(L, size_t(s)).Clone());
    return s + 1;
}

namespace {
// A run's rows, lent to each Reduce of the thread and only ever grown: every entry a run reads is
// written for that run first, so a reducer neither allocates nor zeroes them anew.
constexpr size_t KKeptRunRows = size_t(1) << 13;

// Per piece: turn, running sum, area term, start point, the start's shared flag and the offset of
// its first sample. The sample arrays hold up to five entries for each piece.
struct TRunRows {
    std::vector<double> turn, runSum, area, sampleX, sampleY, startX, startY;
    std::vector<size_t> sampleOff;
    std::vector<uint8_t> startShared;
};

// Never shrinks, so a row may be longer than the current run. Its size() says nothing about the
// run; use the run's own count.
template <typename T>
void GrowTo(std::vector<T>& v, size_t n)
{
    if (v.size() < n)
        v.resize(n);
}
} // namespace

namespace {
TRunRows& ThreadRunRows()
{
    thread_local TRunRows spare;
    return spare;
}
} // namespace

// Adds up what the calling thread's spare rows have reserved. While a Reduce is running its rows
// are swapped out, so the figure is meaningful between calls.
size_t TQRReducer::KeptRunBytes()
{
    const TRunRows& r = ThreadRunRows();
    return (r.turn.capacity() + r.runSum.capacity() + r.area.capacity() + r.sampleX.capacity() + r.sampleY.capacity() +
            r.startX.capacity() + r.startY.capacity()) *
               sizeof(double) +
           r.sampleOff.capacity() * sizeof(size_t) + r.startShared.capacity();
}

template <class TList>
TQRSplineList TQRReducer::Reduce(TList& L, bool monotone, bool bisect) const
{
    // The rows go back to the thread's spare however Reduce ends.
    struct TLend {
        const TQRReducer& R;
        TRunRows& spare = ThreadRunRows();
        explicit TLend(const TQRReducer& r) : R(r) { Swap(); }
        ~TLend()
        {
            Swap();
            // A very long run's rows are let go: a long-lived thread keeps little for the next one.
            if (spare.turn.size() > KKeptRunRows || spare.sampleX.size() > KKeptRunRows * 8)
                spare = TRunRows();
        }
        // Swapping is its own inverse, so the constructor borrows and the destructor returns with
        // the same code and without copying. Reduce changes these members although it is const, so
        // two threads must not run the same reducer at once.
        void Swap()
        {
            R.FTurn.swap(spare.turn);
            R.FRunSum.swap(spare.runSum);
            R.FAreaTerm.swap(spare.area);
            R.FSampleX.swap(spare.sampleX);
            R.FSampleY.swap(spare.sampleY);
            R.FStartX.swap(spare.startX);
            R.FStartY.swap(spare.startY);
            R.FSampleOff.swap(spare.sampleOff);
            R.FStartShared.swap(spare.startShared);
        }
    } lend(*this);
    TQRSplineList out;
    // At most one piece per piece of L.
    out.reserve(L.size());
    // A run's joints (FindRun) at most one per piece of L, so they are never moved.
    FJoint.reserve(L.size() + 1);
    int s = 0;
    while (true) {
        // The next run starts where the last merge stopped, and -1 means the list is used up.
        const int e = FindRun(L, s, monotone);
        if (e < 0)
            break;
        // Turns, joints and sample points of the run, once: the merges try many ranges of it.
        FRunStart = s;
        // A sample index from the previous run means nothing here; the largest size_t lies outside
        // every range, so the first try skips that shortcut.
        FLastMiss = size_t(-1);
        // FindRun records a joint before it has finished testing the piece, so a run may leave one
        // entry too many: if piece 3 of a run from 0 fails, FJoint has four entries for three
        // pieces.
        FJoint.resize(size_t(e - s) + 1);
        // A run of one piece needs no rows, because MergeFrom copies it without reading them.
        if (e > s) {
            const size_t count = size_t(e - s) + 1;
            GrowTo(FTurn, count);
            GrowTo(FRunSum, count);
            GrowTo(FAreaTerm, count);
            GrowTo(FStartX, count);
            GrowTo(FStartY, count);
            GrowTo(FStartShared, count);
            GrowTo(FSampleOff, count + 1);
            GrowTo(FSampleX, 5 * count);
            GrowTo(FSampleY, 5 * count);
            // Taken after the last GrowTo, which may move the storage.
            double* const sx = FSampleX.data();
            double* const sy = FSampleY.data();
            size_t at = 0;
            for (size_t k = 0; k < count; ++k) {
                TQRSpline& q = Piece(L, size_t(s) + k);
                FTurn[k] = std::fabs(q.Angle());
                const TPointF start = q.Pta();
                // Only an exactly equal point may be dropped; it is already a sample as the end of
                // the piece before.
                const bool shared = k > 0 && start == Piece(L, size_t(s) + k - 1).Ptc();
                // Three pieces joined end to end store 5, 4 and 4 samples, giving offsets 0, 5, 9
                // and, after the loop, 13.
                FSampleOff[k] = at;
                FStartX[k] = start.X;
                FStartY[k] = start.Y;
                FStartShared[k] = shared;
                // The start must come first, since a shared start is skipped by beginning at index
                // 1.
                const TPointF pts[5] = {start, q.Ptc(), q.Eval(0.25f), q.Eval(0.75f), q.Eval(0.5f)};
                for (size_t m = shared ? 1 : 0; m < 5; ++m, ++at) {
                    sx[at] = pts[m].X;
                    sy[at] = pts[m].Y;
                }
                // Area over the piece's own chord plus the chord's share of the outline, ready for
                // TryMergeRange to add up.
                FAreaTerm[k] = double(q.Area()) + Cross(q.Pta(), q.Ptc()) / 2;
            }
            FSampleOff[count] = at;
            // Each entry includes the joint in front of its piece, which TurnCut relies on when it
            // subtracts two of them.
            double sum = 0;
            for (size_t k = 0; k < count; ++k) {
                sum += FTurn[k] + FJoint[k];
                FRunSum[k] = sum;
            }
            FRunSumFinite = std::isfinite(sum);
        }
        // Several merges may be needed to use up one run, and all of them read the rows filled
        // above.
        while (s <= e)
            s = MergeFrom(L, s, e, bisect, out);
    }
    return out;
}

TQRSplineList TQRReducer::ReduceFast(const TQRSplineList& aQuadList, float MaxErr)
{
    SetErr(MaxErr);
    return Reduce(aQuadList, false, false);
}

TQRSplineList TQRReducer::ReduceFastLn(const TQRSplineList& aQuadList, float MaxErr)
{
    // Bisection on: in a long range it replaces most of the one-by-one tries from the far end.
    SetErr(MaxErr);
    return Reduce(aQuadList, false, true);
}

TQRSplineList TQRReducer::ReduceFast(TQRPieceRow& aRow, float MaxErr)
{
    SetErr(MaxErr);
    return Reduce(aRow, false, false);
}

TQRSplineList TQRReducer::ReduceFastLn(TQRPieceRow& aRow, float MaxErr)
{
    SetErr(MaxErr);
    return Reduce(aRow, false, true);
}

TQRSplineList TQRReducer::ReduceQuarters(const TQRSplineList& aQuadList, float MaxErr)
{
    // Cuts curved pieces at their X and Y extremes and then merges in monotone mode, so that
    // merged pieces do not run across a reversal.
    SetErr(MaxErr);
    TQRSplineList cut;
    for (const auto& qp : aQuadList) {
        TQRSpline& q = *qp;
        if (q.IsLine()) {
            cut.push_back(q.Clone());
            continue;
        }
        const TPointF A = q.Pta(), B = q.Ptb(), C = q.Ptc();
        const float w = q.w();
        const float tx = QRXExtremeParam(A, B, C, w), ty = QRYExtremeParam(A, B, C, w);
        // A negative parameter means there is no such extreme. With X only, t1 is that extreme and
        // t2 is 1; with Y only, both are equal and t2 becomes 1 below; with neither they are 0 and
        // 1, and no cut is made at an extreme.
        float t1 = tx >= 0 ? tx : (ty >= 0 ? ty : 0);
        float t2 = ty >= 0 ? ty : 1;
        if (t1 > t2)
            std::swap(t1, t2);
        if (t2 > 0.999f || t2 == t1)
            t2 = 1;
        if (t1 > 0.001f && t1 < 0.999f) {
            TPointF l0, l1, l2, r0, r1, r2;
            float wl, wr;
            QRSplitAt(A, B, C, t1, w, l0, l1, l2, r0, r1, r2, wl, wr);
            cut.push_back(std::make_unique<TQRSpline>(l0, l1, l2, wl));
            // With a second cut, the middle and last parts are taken from the original piece, so
            // t2 keeps its meaning; the right half of the first split is then not used.
            if (t2 < 1) {
                TPointF p0, p1, p2;
                float ws;
                QRSubSpline(A, B, C, t1, t2, w, p0, p1, p2, ws);
                cut.push_back(std::make_unique<TQRSpline>(p0, p1, p2, ws));
                QRSubSpline(A, B, C, t2, 1, w, p0, p1, p2, ws);
                cut.push_back(std::make_unique<TQRSpline>(p0, p1, p2, ws));
            } else
                cut.push_back(std::make_unique<TQRSpline>(r0, r1, r2, wr));
        } else if (std::fabs(q.Angle()) > 0.7853981633974483) {
            // Not cut at an extreme but turning more than 45 degrees: the piece is still divided
            // in two.
            const float t = q.GetOptimalSplitPt();
            TPointF l0, l1, l2, r0, r1, r2;
            float wl, wr;
            QRSplitAt(A, B, C, t, w, l0, l1, l2, r0, r1, r2, wl, wr);
            cut.push_back(std::make_unique<TQRSpline>(l0, l1, l2, wl));
            cut.push_back(std::make_unique<TQRSpline>(r0, r1, r2, wr));
        } else
            cut.push_back(q.Clone());
    }
    return Reduce(cut, true, false);
}

TQRSplineList TQRReducer::ReduceSampledPts(TPoint2DArray& Pts, int32_t Smoothing, float CornerAngle, float MaxErr,
                                           float ApproxErr)
{
    // Splits the samples at corners, turns each stretch between corners into a line or a smoothed
    // chain of parabolas, and merges each chain. Pts itself is altered by the corner step. Fewer
    // than two points give an empty result.
    SetErr(MaxErr);
    TQRSplineList out;
    const int n = int(Pts.size());
    if (n < 2)
        return out;
    auto isCorner = [&](int i) {
        return std::fabs(PtAngleBetween(Sub(Pts[size_t(i)], Pts[size_t(i - 1)]),
                                        Sub(Pts[size_t(i + 1)], Pts[size_t(i)]))) > CornerAngle;
    };
    // Stops at n - 3 because point i + 2 is read.
    for (int i = 1; i <= n - 3; ++i) {
        if (isCorner(i))
            continue;
        // Finds corners flattened by sampling. With a CornerAngle of 60 degrees, two turns of 45
        // pass singly but make 90 together, so point i moves to where the outer edges meet and
        // becomes one sharp corner.
        const TPointF d1 = Sub(Pts[size_t(i)], Pts[size_t(i - 1)]), d2 = Sub(Pts[size_t(i + 2)], Pts[size_t(i + 1)]);
        if (std::fabs(PtAngleBetween(d1, d2)) > CornerAngle) {
            TPointF m;
            if (TangentMeetPt(Pts[size_t(i - 1)], d1, Pts[size_t(i + 2)], TPointF(-d2.X, -d2.Y), m))
                Pts[size_t(i)] = m;
        }
    }
    // The first and last samples always bound a stretch, whatever their angle.
    std::vector<int> corners{0};
    for (int i = 1; i <= n - 2; ++i)
        if (isCorner(i))
            corners.push_back(i);
    corners.push_back(n - 1);
    for (size_t c = 0; c + 1 < corners.size(); ++c) {
        const int c0 = corners[c], c1 = corners[c + 1];
        bool straight = c1 - c0 <= 2;
        if (!straight) {
            straight = true;
            for (int k = c0 + 1; k < c1 && straight; ++k)
                straight = PtOnSegTol(Pts[size_t(c0)], Pts[size_t(c1)], Pts[size_t(k)], MaxErr);
        }
        if (straight) {
            auto line = std::make_unique<TQRSpline>(Pts[size_t(c0)], Mid(Pts[size_t(c0)], Pts[size_t(c1)]),
                                                    Pts[size_t(c1)], 0.0f);
            line->SetIsLine(true);
            out.push_back(std::move(line));
            continue;
        }
        std::vector<TPointF> p(Pts.begin() + c0, Pts.begin() + c1 + 1), scratch = p;
        const int m = int(p.size());
        // Moves each inner point towards a 1/8, 3/4, 1/8 average, more timidly the further it
        // would go. (2,4) between (0,0) and (4,0) has (2,3) as its average; the step is divided by
        // 1 + 1, so it lands on (2, 3.5). The end points are left alone.
        auto pass = [&](const std::vector<TPointF>& src, std::vector<TPointF>& dst, double step) {
            for (int k = 1; k < m - 1; ++k) {
                const TPointF &a = src[size_t(k - 1)], &q0 = src[size_t(k)], &c = src[size_t(k + 1)];
                const double qx = 0.125 * (double(a.X) + c.X) + 0.75 * q0.X,
                             qy = 0.125 * (double(a.Y) + c.Y) + 0.75 * q0.Y;
                const double dx = qx - q0.X, dy = qy - q0.Y;
                const double f = step / (dx * dx + dy * dy + 1);
                dst[size_t(k)] = TPointF(float(q0.X + dx * f), float(q0.Y + dy * f));
            }
        };
        // Each round smooths and then pushes back with a step of -1, which counters the shrinking
        // that smoothing alone would cause. The copy supplies scratch with the end points that
        // pass does not write.
        for (int s = 0; s < Smoothing; ++s) {
            scratch = p;
            pass(p, scratch, 1);
            pass(scratch, p, -1);
        }
        TQRSplineList quads;
        // Inner samples become control points and the middles between them become joints, so
        // neighbours share a tangent. Four points give two pieces meeting at the middle of the
        // second and third; the outer ends stay on the samples.
        for (int k = 1; k <= m - 2; ++k) {
            const TPointF start = k == 1 ? p[0] : Mid(p[size_t(k - 1)], p[size_t(k)]);
            const TPointF end = k == m - 2 ? p[size_t(m - 1)] : Mid(p[size_t(k)], p[size_t(k + 1)]);
            quads.push_back(std::make_unique<TQRSpline>(start, p[size_t(k)], end, 1.0f));
        }
        TQRSplineList red = ReduceFast(quads, ApproxErr);
        for (auto& q : red)
            out.push_back(std::move(q));
    }
    // ReduceFast above replaced the limit with ApproxErr, so the caller's value is put back.
    SetErr(MaxErr);
    return out;
}

// ---- TQRCurvatureSolver -----------------------------------------------------------------------

float TQRCurvatureSolver::FindCurvatureParam(const TPointF& aPa, const TPointF& aPb, const TPointF& aPc, float w,
                                             float Tmin, float Tmax, double TargetQ)
{
    Fpa = aPa;
    Fpb = aPb;
    Fpc = aPc;
    FW = w;
    FTargetQ = TargetQ;
    if (Tmin > Tmax)
        std::swap(Tmin, Tmax);
    auto g = [&](double t) { return QRCurvature(Fpa, Fpb, Fpc, float(t), FW) - FTargetQ; };
    const double g0 = g(Tmin), g1 = g(Tmax);
    // The same sign at both ends shows no crossing to search for, and -1 reports that. A zero at
    // either end still goes on to the root finder.
    if (g0 * g1 > 0)
        return -1;
    return float(BrentRoot(Tmin, Tmax, g0, g1, 1e-8, g));
}

float TQRCurvatureSolver::FindRadiusParam(const TPointF& aPa, const TPointF& aPb, const TPointF& aPc, float w,
                                          float Tmin, float Tmax, double TargetRadius)
{
    // A target radius of practically 0 is refused before any work is done.
    if (std::fabs(TargetRadius) < 1e-30)
        return -1;
    Fpa = aPa;
    Fpb = aPb;
    Fpc = aPc;
    FW = w;
    FTargetQ = TargetRadius;
    if (Tmin > Tmax)
        std::swap(Tmin, Tmax);
    auto h = [&](double t) { return QRRadius(Fpa, Fpb, Fpc, float(t), FW) - FTargetQ; };
    const double h0 = h(Tmin), h1 = h(Tmax);
    // An end that meets the target exactly is returned directly, Tmax first if both do; otherwise
    // equal signs mean nothing was found.
    if (h0 * h1 >= 0) {
        if (h1 == 0)
            return Tmax;
        if (h0 == 0)
            return Tmin;
        return -1;
    }
    return float(BrentRoot(Tmin, Tmax, h0, h1, 1e-5, h));
}

float TQRCurvatureSolver::MatchCurvature(const TPointF& P1, const TPointF& P2, const TPointF& P3, const TPointF& P4,
                                         float MinW)
{
    // Slides a joint S along the line P2 to P3 and returns its place as a fraction, chosen so that
    // the conics P1, P2, S and S, P3, P4 have the same curvature where they meet.
    Fpa = P1;
    Fpb = P2;
    Fpc = P3;
    Fpd = P4;
    FW = MinW;
    auto err = [&](double x) {
        const TPointF S(float(Fpb.X + x * (double(Fpc.X) - Fpb.X)), float(Fpb.Y + x * (double(Fpc.Y) - Fpb.Y)));
        const float a = std::max(QRCornerWeight(Fpa, Fpb, S), FW);
        const float b = std::max(QRCornerWeight(S, Fpc, Fpd), FW);
        const double k1 = QRCurvature(Fpa, Fpb, S, 1, a), k2 = QRCurvature(S, Fpc, Fpd, 0, b);
        // Comparing logarithms measures the ratio, not the size: 2 against 1 and 20 against 10
        // both give about 0.48 after squaring. Signs are ignored, and the tiny term keeps log away
        // from 0.
        const double d = std::log(std::fabs(k1) + 1e-30) - std::log(std::fabs(k2) + 1e-30);
        return d * d;
    };
    double x = 0.5;
    BrentMinimize(0.1, 0.5, 0.9, 0.001, err, x);
    return float(x);
}

void TQRCurvatureSolver::MatchCurvature2(const TPointF& P1, const TPointF& P2, const TPointF& P3, const TPointF& P4,
                                         const TPointF& P5, float& T1, float& T2, float MinW)
{
    // Places two joints, T1 between P2 and P3 and T2 between P3 and P4. Each one's best place
    // depends on the other, so they are improved in turn from the middle.
    T1 = T2 = 0.5f;
    auto errFor = [&](const TPointF& a, const TPointF& b, const TPointF& c, const TPointF& d) {
        // Captures by value, since the returned function is called after errFor has finished.
        return [=](double x) {
            const TPointF S(float(b.X + x * (double(c.X) - b.X)), float(b.Y + x * (double(c.Y) - b.Y)));
            const float wa = std::max(QRCornerWeight(a, b, S), MinW);
            const float wb = std::max(QRCornerWeight(S, c, d), MinW);
            const double k1 = QRCurvature(a, b, S, 1, wa), k2 = QRCurvature(S, c, d, 0, wb);
            const double e = std::log(std::fabs(k1) + 1e-30) - std::log(std::fabs(k2) + 1e-30);
            return e * e;
        };
    };
    for (int pass = 0; pass < 51; ++pass) {
        const float o1 = T1, o2 = T2;
        const TPointF J2(float(P3.X + double(T2) * (double(P4.X) - P3.X)),
                         float(P3.Y + double(T2) * (double(P4.Y) - P3.Y)));
        auto e1 = errFor(P1, P2, P3, J2);
        double x = 0.5;
        BrentMinimize(0.05, 0.5, 0.95, 1e-4, e1, x);
        T1 = float(x);
        // Uses the T1 just found, so the second search already sees the first one's progress.
        const TPointF J1(float(P2.X + double(T1) * (double(P3.X) - P2.X)),
                         float(P2.Y + double(T1) * (double(P3.Y) - P2.Y)));
        auto e2 = errFor(J1, P3, P4, P5);
        BrentMinimize(0.05, 0.5, 0.95, 1e-4, e2, x);
        T2 = float(x);
        // Ends once neither joint moves by more than about 0.001; the pass count bounds the loop
        // if they never settle.
        if (std::fabs(double(T1) - o1) <= 0.001 && std::fabs(double(T2) - o2) < 0.001)
            break;
    }
}

// ---- TQRLengthObj -----------------------------------------------------------------------------

TQRLengthObj::TQRLengthObj(const TPointF& aPa, const TPointF& aPb, const TPointF& aPc, float aw)
    : FPa(aPa), FPb(aPb), FPc(aPc), Fw(aw), FTotalLength(QRLengthBetween(aPa, aPb, aPc, 0, 1, aw))
{
}

float TQRLengthObj::GetLength(float T) const { return QRLengthBetween(FPa, FPb, FPc, 0, T, Fw); }

// The parameter at which the length from the start reaches aLength: -1 for a negative length, 1
// when it is within Tol of the total or beyond.
float TQRLengthObj::GetTVal(float aLength, float TMin, float TMax, float Tol)
{
    FRequiredLength = aLength;
    if (aLength < 0)
        return -1;
    if (aLength >= FTotalLength - Tol)
        return 1;
    auto f = [&](double t) { return double(GetLength(float(t))) - FRequiredLength; };
    // At 0 and 1 the values follow from the known total and need no length calculation: total 10
    // and aLength 4 give -4 and 6. TMin and TMax must enclose the answer, because the root finder
    // needs a change of sign.
    const double f0 = TMin == 0 ? -double(aLength) : f(TMin);
    const double f1 = TMax == 1 ? double(FTotalLength) - aLength : f(TMax);
    return float(BrentRoot(TMin, TMax, f0, f1, Tol, f));
}

// ---- TQRSpline::GetInvalidOffsetRanges (rests on the curvature solver) ------------------------

bool TQRSpline::GetInvalidOffsetRanges(float Offset, float& Ta0, float& Ta1, float& Tb0, float& Tb1)
{
    // All four at 1 stands for two empty ranges. They stay so when the offset has the same sign as
    // the turn, or when either is 0, and the result is then false.
    Ta0 = Ta1 = Tb0 = Tb1 = 1;
    const double ang = GetAngle();
    if (ang * Offset >= 0)
        return false;
    const double absOff = std::fabs(double(Offset));
    // The solver compares signed radii, so the target takes the sign of the piece's turn.
    const double R = ang < 0 ? -absOff : absOff;
    double v1, v2;
    const int nv = GetTurningPts(v1, v2);
    // The turning points are where curvature peaks or dips, so between two bounds the radius runs
    // one way and crosses the offset at most once. A missing turning point is -1 and fails the
    // test for v above 0.
    std::vector<double> bounds{0};
    for (double v : {v1, v2})
        if (nv > 0 && v > 0 && v < 1)
            bounds.push_back(v);
    bounds.push_back(1);
    std::sort(bounds.begin(), bounds.end());
    auto radius = [&](double t) { return std::fabs(QRRadius(Pta(), Ptb(), Ptc(), float(t), w())); };
    struct TSpan {
        double a, b;
    };
    std::vector<TSpan> flagged;
    TQRCurvatureSolver solver;
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
        const double a = bounds[i], b = bounds[i + 1];
        if (b <= a)
            continue;
        const double ra = radius(a), rb = radius(b);
        // Spans whose radius is at least absOff are collected and those at or below it are passed
        // over. In a mixed span only part counts: with absOff 5 and radii 8 at a and 3 at b, it
        // runs from a to the t where the radius is 5.
        if (ra <= absOff && rb <= absOff)
            continue;
        if (ra >= absOff && rb >= absOff) {
            flagged.push_back({a, b});
            continue;
        }
        double t = -1;
        try {
            t = solver.FindRadiusParam(Pta(), Ptb(), Ptc(), w(), float(a), float(b), R);
        } catch (const Exception&) {
            t = -1;
        }
        if (t < 0)
            continue;
        if (ra >= absOff)
            flagged.push_back({a, t});
        else
            flagged.push_back({t, b});
    }
    // merge touching neighbours: first with second, second with third, then first with third, so
    // that three touching spans become one
    for (size_t i = 0; i + 1 < flagged.size();) {
        // Exact comparison works because neighbouring spans take their common end from the same
        // entry of bounds.
        if (flagged[i].b == flagged[i + 1].a) {
            flagged[i].b = flagged[i + 1].b;
            flagged.erase(flagged.begin() + long(i + 1));
        } else
            ++i;
    }
    // No span reached the offset's radius, so the ranges stay empty and the result is true.
    if (flagged.empty())
        return true;
    Ta0 = float(flagged[0].a);
    Ta1 = float(flagged[0].b);
    if (flagged.size() > 1) {
        Tb0 = float(flagged[1].a);
        Tb1 = float(flagged[1].b);
    }
    // False when a single span covers the whole piece, true when only part of it was collected.
    return !(flagged[0].a == 0 && flagged[0].b == 1);
}
