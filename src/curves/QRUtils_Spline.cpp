/*
 * Holds one conic piece: a rational quadratic with ends FPta and FPtc, control point FPtb and
 * middle weight FW. The constructors first turn degenerate input into a line, and CalcField then
 * derives the implicit polynomial Fa to Fe, measured from FPta, that Field, HitTest and the
 * nearness tests read. A change to the points must therefore be followed by CalcField, as in
 * Transform and ScaleBy. Angle and area are worked out on first request and kept, with 0 meaning
 * not yet known. Pieces made with new come from a free list that belongs to the running thread.
 */
#include "curves/numeric/BrentOptim.h"
#include "curves/QRUtils.h"
#include "curves/numeric/RootSolver.h"
#include "foundation/geometry/PtMath.h"
#include <algorithm>
#include <cmath>

namespace {
using ptmath::Cross;
using ptmath::Len;
using ptmath::Sub;
} // namespace

namespace {
// A thread's freed piece blocks, linked through their first word.
struct TQRSplineBlocks {
    void* head = nullptr;
    int count = 0;
    // Goes false in the destructor; operator delete then hands blocks to the heap instead of
    // linking them into a list already emptied.
    bool alive = true;
    ~TQRSplineBlocks()
    {
        while (head) {
            // The link lies inside the block itself, so it must be read before the block is freed.
            void* next = *static_cast<void**>(head);
            ::operator delete(head);
            head = next;
        }
        count = 0;
        alive = false;
    }
};
// Address-checking builds keep none, so a use after free is still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kKeptQRBlocks = 0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int kKeptQRBlocks = 0;
#else
constexpr int kKeptQRBlocks = 16384;
#endif
#else
constexpr int kKeptQRBlocks = 16384;
#endif
thread_local TQRSplineBlocks qrBlocks;
// Counts only the requests the list could not serve; qrPiecesAllocated counts those it served as
// well, so the difference is the number of reuses.
thread_local int64_t qrHeapBlocks = 0;
thread_local int64_t qrPiecesAllocated = 0;
} // namespace

// Takes the newest kept block if there is one. The list holds blocks of exactly sizeof(TQRSpline),
// so a request of another size must go to the heap.
void* TQRSpline::operator new(std::size_t size)
{
    ++qrPiecesAllocated;
    TQRSplineBlocks& b = qrBlocks;
    if (size == sizeof(TQRSpline) && b.head) {
        void* p = b.head;
        b.head = *static_cast<void**>(p);
        --b.count;
        return p;
    }
    ++qrHeapBlocks;
    return ::operator new(size);
}

int64_t TQRSpline::BlocksFromHeap() { return qrHeapBlocks; }

int64_t TQRSpline::PiecesAllocated() { return qrPiecesAllocated; }

int TQRSpline::BlocksKept() { return kKeptQRBlocks; }

// The block joins the list of the thread that deletes it, whichever thread allocated it. Once
// kKeptQRBlocks are held, further blocks go back to the heap.
void TQRSpline::operator delete(void* p, std::size_t size) noexcept
{
    if (!p)
        return;
    TQRSplineBlocks& b = qrBlocks;
    if (size == sizeof(TQRSpline) && b.alive && b.count < kKeptQRBlocks) {
        *static_cast<void**>(p) = b.head;
        b.head = p;
        ++b.count;
        return;
    }
    ::operator delete(p);
}

TQRSpline::TQRSpline(const TPointF& aPta, const TPointF& aPtb, const TPointF& aPtc, float aW)
    : FW(aW), FPtc(aPtc), FPtb(aPtb), FPta(aPta)
{
    MakeLineIfDegenerate();
    CalcField();
}

// Field must belong to these same points and weight. If the piece collapses to a line, its control
// point and weight change, so the given coefficients no longer fit and are worked out anew.
TQRSpline::TQRSpline(const TPointF& aPta, const TPointF& aPtb, const TPointF& aPtc, float aW, const double (&Field)[5])
    : FW(aW), FPtc(aPtc), FPtb(aPtb), FPta(aPta)
{
    if (MakeLineIfDegenerate()) {
        CalcField();
        return;
    }
    Fa = Field[0];
    Fb = Field[1];
    Fc = Field[2];
    Fd = Field[3];
    Fe = Field[4];
}

// Skips CalcField, so the field must not be read until Transform or ScaleBy has worked it out.
TQRSpline::TQRSpline(const TPointF& aPta, const TPointF& aPtb, const TPointF& aPtc, float aW, TNoField)
    : FW(aW), FPtc(aPtc), FPtb(aPtb), FPta(aPta)
{
    MakeLineIfDegenerate();
}

namespace {
thread_local int64_t fieldsWorkedOut = 0;
} // namespace

int64_t TQRSpline::FieldsWorkedOut() { return fieldsWorkedOut; }

// A weight under 0.01, or a control point on either end, makes the piece a line with weight 0 and
// its control point at the chord's middle: ends (0,0) and (4,2) give (2,1). It must run before
// CalcField, which reads both values.
bool TQRSpline::MakeLineIfDegenerate()
{
    if (!(FW < 0.01f || PtDistSqr(FPta, FPtb) == 0 || PtDistSqr(FPtb, FPtc) == 0))
        return false;
    FW = 0;
    FIsline = true;
    FPtb = TPointF(float((double(FPta.X) + FPtc.X) / 2), float((double(FPta.Y) + FPtc.Y) / 2));
    return true;
}

void TQRSpline::CalcField()
{
    ++fieldsWorkedOut;
    QRFieldCoeffs(FPta, FPtb, FPtc, FW, Fa, Fb, Fc, Fd, Fe);
}

// The constructor works out the field again; the line flag is copied afterwards because it can
// also be set from outside the constructor.
std::unique_ptr<TQRSpline> TQRSpline::Clone() const
{
    auto c = std::make_unique<TQRSpline>(FPta, FPtb, FPtc, FW);
    c->FArea = FArea;
    c->FIsline = FIsline;
    return c;
}

void TQRSpline::Transform(const IMatrix& TM)
{
    if (!TM)
        return;
    FPta = TM->toPt(FPta);
    FPtb = TM->toPt(FPtb);
    FPtc = TM->toPt(FPtc);
    CalcField();
}

void TQRSpline::ScaleBy(float Scale)
{
    for (TPointF* p : {&FPta, &FPtb, &FPtc})
        *p = TPointF(float(double(p->X) * Scale), float(double(p->Y) * Scale));
    CalcField();
}

TPointF TQRSpline::EvalGr2(float T) const
{
    if (FIsline)
        return TPointF(0, 0);
    return QREvalGr2(FPta, FPtb, FPtc, T, FW);
}

// Signed curvature: gradient (1,0) with second derivative (0,1) gives -1, so a turn from +X
// towards +Y counts as negative.
double TQRSpline::EvalCurvature(float T) const
{
    if (FIsline || FW == 0)
        return 0;
    const TPointF v = EvalGrad(T), a = EvalGr2(T);
    const double den = std::pow(double(v.X) * v.X + double(v.Y) * v.Y, 1.5);
    const double num = double(a.X) * v.Y - double(v.X) * a.Y;
    // A radius above a million units counts as straight.
    if (std::fabs(den) > 1000000 * std::fabs(num))
        return 0;
    return num / den;
}

// Moves along the normal (v.Y, -v.X): with gradient (2,0) and Offset 3 the point drops by 3 in Y.
// Where the gradient is zero there is no normal, and the curve point itself is returned.
TPointF TQRSpline::EvalOffset(float T, float Offset) const
{
    const TPointF p = Eval(T), v = EvalGrad(T);
    const double l = Len(v);
    if (l == 0)
        return p;
    return TPointF(float(p.X + Offset * v.Y / l), float(p.Y - Offset * v.X / l));
}

// When the control point is closer to the start than 1/500 of the chord (250000 is 500 squared),
// its direction is mostly rounding, so the chord's is used: for a chord of 1000 that means closer
// than 2.
TPointF TQRSpline::StartGr() const
{
    if (double(PtDistSqr(FPta, FPtc)) > 250000.0 * PtDistSqr(FPta, FPtb))
        return Sub(FPtc, FPta);
    return Sub(FPtb, FPta);
}

// Points backwards, from the end towards the control point; callers that need the direction of
// travel must negate it.
TPointF TQRSpline::EndGr() const
{
    if (double(PtDistSqr(FPta, FPtc)) > 250000.0 * PtDistSqr(FPtc, FPtb))
        return Sub(FPta, FPtc);
    return Sub(FPtb, FPtc);
}

// The point at t = 0.5. Weight 0 gives the chord's middle, weight 1 gives A/4 + B/2 + C/4.
TPointF TQRSpline::MidPt() const
{
    const double w = FW;
    return TPointF(float((FPta.X + 2 * w * FPtb.X + FPtc.X) / (2 * (w + 1))),
                   float((FPta.Y + 2 * w * FPtb.Y + FPtc.Y) / (2 * (w + 1))));
}

float TQRSpline::GetAngle()
{
    if (FAngle == 0)
        FAngle = PtAngleBetween(Sub(FPtb, FPta), Sub(FPtc, FPtb));
    return FAngle;
}

// Signed area between the curve and its chord. For weight 1 it comes out as 2/3 of the control
// triangle: (0,0), (1,1), (2,0) gives 2/3 in size. An area of exactly 0 is worked out again on
// every call.
float TQRSpline::GetArea()
{
    if (FArea == 0) {
        if (FW == 1)
            FArea =
                float((2 * Cross(FPta, FPtb) + 2 * Cross(FPtb, FPtc) + Cross(FPta, FPtc)) / 6 - Cross(FPta, FPtc) / 2);
        else
            FArea = float(double(PtTriArea(FPta, FPtb, FPtc)) * QRAreaRatioFromWeight(FW));
    }
    return FArea;
}

float TQRSpline::EstimateLength(float T) const
{
    if (FIsline)
        return float(T * Len(Sub(FPtc, FPta)));
    return QRLength(FPta, FPtb, FPtc, T, FW);
}

float TQRSpline::CalcLength(float T0, float T1) const
{
    if (FIsline)
        return float((double(T1) - T0) * Len(Sub(FPtc, FPta)));
    return QRLengthBetween(FPta, FPtb, FPtc, T0, T1, FW);
}

// Newton's method on arc length, whose derivative in t is the gradient's length. It starts from
// the plain ratio, which is already exact for a line: 4 of 10 gives 0.4. Ten steps at most, and a
// vanishing speed ends it early because the step divides by it.
float TQRSpline::GetLengthParam(float aLength, float Tol) const
{
    const float L = CalcLength(0, 1);
    if (aLength >= L || L == 0)
        return 1;
    double t = double(aLength) / L;
    if (!FIsline) {
        for (int i = 0; i < 10; ++i) {
            const double diff = double(CalcLength(0, float(t))) - aLength;
            if (std::fabs(diff) < Tol)
                break;
            const double speed = Len(EvalGrad(float(t)));
            if (speed < 1e-10)
                break;
            t -= diff / speed;
        }
    }
    return float(std::clamp(t, 0.0, 1.0));
}

// Returns the length left over: 12 asked of a piece 10 long gives the whole piece in QLeft, an
// empty QRight and 2 to carry on with. Otherwise both halves are set and the result is 0.
float TQRSpline::SplitAtLength(float aLength, float Tol, std::unique_ptr<TQRSpline>& QLeft,
                               std::unique_ptr<TQRSpline>& QRight) const
{
    QLeft.reset();
    QRight.reset();
    const float L = CalcLength(0, 1);
    if (aLength >= L) {
        QLeft = std::make_unique<TQRSpline>(FPta, FPtb, FPtc, FW);
        return float(double(aLength) - L);
    }
    const float t = GetLengthParam(aLength, Tol);
    if (FIsline) {
        const TPointF P = PtLerp(FPta, FPtc, t);
        QLeft = std::make_unique<TQRSpline>(FPta, PtLerp(FPta, P, 0.5f), P, 0.0f);
        QRight = std::make_unique<TQRSpline>(P, PtLerp(P, FPtc, 0.5f), FPtc, 0.0f);
        QLeft->FIsline = QRight->FIsline = true;
        return 0;
    }
    TPointF l0, l1, l2, r0, r1, r2;
    float wl, wr;
    QRSplitAt(FPta, FPtb, FPtc, t, FW, l0, l1, l2, r0, r1, r2, wl, wr);
    QLeft = std::make_unique<TQRSpline>(l0, l1, l2, wl);
    QRight = std::make_unique<TQRSpline>(r0, r1, r2, wr);
    return 0;
}

// Weighs the square roots of the gradient lengths at the two ends, 2w times each leg. Legs of 9
// and 1 give 3 / (3 + 1) = 0.75, so the cut moves away from the longer leg. The clamp keeps either
// part from becoming a sliver.
float TQRSpline::GetOptimalSplitPt() const
{
    const double e0 = std::sqrt(2 * double(FW) * Len(Sub(FPtb, FPta)));
    const double e1 = std::sqrt(2 * double(FW) * Len(Sub(FPtc, FPtb)));
    if (e0 + e1 < 1e-10)
        return 0.5f;
    return float(std::clamp(e0 / (e0 + e1), 0.03, 0.97));
}

float TQRSpline::GetOptimalSplitPtBetween(float T0, float T1) const
{
    const double e0 = std::sqrt(Len(EvalGrad(T0))), e1 = std::sqrt(Len(EvalGrad(T1)));
    if (e0 + e1 < 1e-10)
        return float((double(T0) + T1) / 2);
    return float(T0 + std::clamp(e0 / (e0 + e1), 0.03, 0.97) * (double(T1) - T0));
}

// The curve passes through FPta, the origin used here, so the polynomial needs no constant term.
void TQRSpline::Field(const TPointF& Pt, double& F, double& gx, double& gy) const
{
    const double x = double(Pt.X) - FPta.X, y = double(Pt.Y) - FPta.Y;
    F = Fa * x * x + Fb * x * y + Fc * y * y + Fd * x + Fe * y;
    gx = 2 * Fa * x + Fb * y + Fd;
    gy = 2 * Fc * y + Fb * x + Fe;
}

// F over its gradient's length is the first-order distance; squaring and multiplying out avoids
// the division. The field describes the whole conic, so a point near its continuation beyond the
// ends passes too.
bool TQRSpline::IsPtNear(const TPointF& Pt, double Tol2) const
{
    double F, gx, gy;
    Field(Pt, F, gx, gy);
    return Tol2 * (gx * gx + gy * gy) >= F * F;
}

double TQRSpline::ApproxDist2(const TPointF& Pt) const
{
    double F, gx, gy;
    Field(Pt, F, gx, gy);
    const double g2 = gx * gx + gy * gy;
    return g2 == 0 ? 0 : F * F / g2;
}

// MaxDist2 receives the squared distance. The ends are measured first, and an inner stationary
// point replaces them only if it is strictly nearer.
float TQRSpline::GetClosestPt(const TPointF& Pt, float& MaxDist2) const
{
    if (FIsline) {
        const float t = std::clamp(PtProjectParam(FPta, FPtc, Pt), 0.0f, 1.0f);
        MaxDist2 = PtDistSqr(PtLerp(FPta, FPtc, t), Pt);
        return t;
    }
    float t = 0;
    MaxDist2 = PtDistSqr(FPta, Pt);
    const float dc = PtDistSqr(FPtc, Pt);
    if (dc < MaxDist2) {
        t = 1;
        MaxDist2 = dc;
    }
    // Stationary points of |P(t) - Pt|^2: N . (N' D - N D') = 0 with P - Pt = N / D.
    const double w = std::fabs(double(FW) - 1) < 0.001 ? 1.0 : double(FW);
    // n[i] holds the factor of t^i in N. With the weight snapped to 1, D is constant and the
    // polynomial below drops to a cubic.
    double n[3][2];
    const TPointF pts[3] = {FPta, FPtb, FPtc};
    for (int k = 0; k < 2; ++k) {
        const double a = (k ? pts[0].Y : pts[0].X) - double(k ? Pt.Y : Pt.X);
        const double b = (k ? pts[1].Y : pts[1].X) - double(k ? Pt.Y : Pt.X);
        const double c = (k ? pts[2].Y : pts[2].X) - double(k ? Pt.Y : Pt.X);
        n[0][k] = a;
        n[1][k] = -2 * a + 2 * w * b;
        n[2][k] = a - 2 * w * b + c;
    }
    const double d0 = 1, d1 = 2 * w - 2, d2 = 2 - 2 * w;
    // The t^3 terms of N' D - N D' cancel, so m has three entries and the product ends at t^4.
    sfloat4 poly{};
    for (int k = 0; k < 2; ++k) {
        const double m0 = n[1][k] * d0 - n[0][k] * d1;
        const double m1 = 2 * n[2][k] * d0 - 2 * n[0][k] * d2;
        const double m2 = n[2][k] * d1 - n[1][k] * d2;
        const double m[3] = {m0, m1, m2};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                poly[size_t(i + j)] += n[i][k] * m[j];
    }
    TBrentQuarticRootObj obj(poly);
    sfloat4 roots{};
    const int cnt = obj.GetClampedRoots(0, 1, roots);
    for (int i = 0; i < cnt; ++i) {
        const double r = roots[size_t(i)];
        if (r > 0 && r < 1) {
            const float d = PtDistSqr(Eval(float(r)), Pt);
            if (d < MaxDist2) {
                MaxDist2 = d;
                t = float(r);
            }
        }
    }
    return t;
}

// Result bits: 4 for F above 0, 2 for a point not beyond the chord on the side away from the
// control point, 1 for a point near the curve.
int32_t TQRSpline::HitTest(const TPointF& Pt, float Tol) const
{
    double F, gx, gy;
    Field(Pt, F, gx, gy);
    int32_t res = F > 0 ? 4 : 0;
    const double dx = double(FPtc.X) - FPta.X, dy = double(FPtc.Y) - FPta.Y;
    const double L = std::sqrt(dx * dx + dy * dy);
    if (L == 0)
        return res;
    const double ux = dx / L, uy = dy / L;
    const double px = double(Pt.X) - FPta.X, py = double(Pt.Y) - FPta.Y;
    const double bx = double(FPtb.X) - FPta.X, by = double(FPtb.Y) - FPta.Y;
    double r = ux * py - uy * px, hB = ux * by - uy * bx;
    const double s = ux * px + uy * py, sB = ux * bx + uy * by;
    // Flips the frame so that heights count as positive on the control point's side, whichever way
    // the piece bends.
    if (hB <= 0) {
        r = -r;
        hB = -hB;
    }
    if (r < -Tol)
        return res;
    res |= 2;
    // hB * w / (w + 1) is the curve's height at t = 0.5, its peak over the chord: hB 4 with weight
    // 1 gives 2. Above that bit 4 is dropped.
    if (r - Tol > hB * FW / (double(FW) + 1))
        return 2;
    if ((s < -Tol && s < sB - Tol) || (s > L + Tol && s > sB + Tol))
        return res;
    if (double(Tol) * Tol * (gx * gx + gy * gy) >= F * F)
        res |= 1;
    return res;
}

// Tests a box along the chord: its height is the curve's peak as in HitTest, and its length
// reaches to the control point's foot where that overhangs an end.
bool TQRSpline::IsInTightBounds(const TPointF& Pt, float Tol) const
{
    const float dx = FPtc.X - FPta.X, dy = FPtc.Y - FPta.Y;
    const float L = std::sqrt(dx * dx + dy * dy);
    if (L == 0)
        return false;
    const float ux = dx / L, uy = dy / L;
    const float px = Pt.X - FPta.X, py = Pt.Y - FPta.Y, bx = FPtb.X - FPta.X, by = FPtb.Y - FPta.Y;
    float r = ux * py - uy * px, hB = ux * by - uy * bx;
    const float s = ux * px + uy * py, sB = ux * bx + uy * by;
    if (hB <= 0) {
        r = -r;
        hB = -hB;
    }
    if (s < -Tol && s < sB - Tol)
        return false;
    if ((s > L + Tol && s > sB + Tol) || r < -Tol)
        return false;
    return r - Tol <= hB * FW / (FW + 1);
}

int32_t TQRSpline::Get_CrossingCount(const TPointF& aPt, float Tol, int RayDir) const
{
    return QRRayCrossingCount(FPta, FPtb, FPtc, aPt, FW, Tol, RayDir);
}

namespace {
// The two axis quadratics of the conic's principal frame: 2wm + (-4wm + 2o)t + 2(w-1)o t^2.
void AxisQuadratics(const TPointF& A, const TPointF& B, const TPointF& C, float w, double Fa, double Fb, double Fc,
                    sfloat4 (&q)[2])
{
    // Turning by this angle removes the field's xy term. Each quadratic is then the numerator of
    // one coordinate's derivative, zero where that coordinate is stationary; for weight 1 it is
    // linear, with root m / (2m - o).
    const double ang = -std::atan2(Fb, Fa - Fc) / 2;
    const double sn = std::sin(ang), cs = std::cos(ang);
    const double bx = double(B.X) - A.X, by = double(B.Y) - A.Y, cx = double(C.X) - A.X, cy = double(C.Y) - A.Y;
    const double m[2] = {bx * cs - by * sn, bx * sn + by * cs};
    const double o[2] = {cx * cs - cy * sn, cx * sn + cy * cs};
    for (int k = 0; k < 2; ++k) {
        q[k] = sfloat4{};
        q[k][0] = 2 * double(w) * m[k];
        q[k][1] = -4 * double(w) * m[k] + 2 * o[k];
        q[k][2] = 2 * (double(w) - 1) * o[k];
    }
}
} // namespace

// Takes at most one root per axis, so v cannot overflow. Results are in rising order, and -1 marks
// a missing one.
int32_t TQRSpline::GetTurningPts(double& T1, double& T2) const
{
    T1 = T2 = -1;
    sfloat4 q[2];
    AxisQuadratics(FPta, FPtb, FPtc, FW, Fa, Fb, Fc, q);
    double v[2];
    int n = 0;
    for (auto& k : q) {
        double r1, r2;
        if (QuadRootsInRange(k, r1, r2, 0))
            v[n++] = r1;
    }
    if (n == 2 && v[1] < v[0])
        std::swap(v[0], v[1]);
    if (n > 0)
        T1 = v[0];
    if (n > 1)
        T2 = v[1];
    return n;
}

// Unlike GetTurningPts it accepts roots outside the piece: of -3 and 0.4 the one nearer 0 is kept,
// and one beyond 1000 in size is dropped.
int32_t TQRSpline::GetInflexionPts(double& T0, double& T1) const
{
    T0 = T1 = -1;
    sfloat4 q[2];
    AxisQuadratics(FPta, FPtb, FPtc, FW, Fa, Fb, Fc, q);
    double v[2];
    int n = 0;
    for (auto& k : q) {
        double r[2];
        const int c = SolveQuadratic(k[0], k[1], k[2], r, 0);
        if (c == 0)
            continue;
        double best = r[0];
        if (c > 1 && std::fabs(r[1]) < std::fabs(best))
            best = r[1];
        if (std::fabs(best) <= 1000)
            v[n++] = best;
    }
    if (n == 2 && v[1] < v[0])
        std::swap(v[0], v[1]);
    if (n > 0)
        T0 = v[0];
    if (n > 1)
        T1 = v[1];
    return n;
}

// Shifts both ends along their normals, takes the control point from the mitre, and picks the
// weight that carries the conic through the true offset point at MidVal. Turns above 157.5 degrees
// are refused, as is a negative weight; NewSeg is then empty.
bool TQRSpline::BuildOffsetCopy(float Offset, std::unique_ptr<TQRSpline>& NewSeg, float& MidVal)
{
    NewSeg.reset();
    MidVal = 0.5f;
    if (std::fabs(GetAngle()) > 2.748893571891069)
        return false;
    const TPointF g = StartGr();
    const TPointF P0 = PtOffsetNormal(FPta, g, Offset);
    const TPointF P1 = PtMiterPt(FPta, FPtb, FPtc, -Offset);
    const TPointF e = EndGr();
    const TPointF P2 = PtOffsetNormal(FPtc, TPointF(-e.X, -e.Y), Offset);
    MidVal = GetOptimalSplitPt();
    const TPointF M = EvalOffset(MidVal, Offset);
    const float w = QRWeightThroughPt(P0, P1, P2, M);
    if (w < 0)
        return false;
    NewSeg = std::make_unique<TQRSpline>(P0, P1, P2, w);
    return true;
}

// This piece is the offset candidate and aOldSeg its source. Only three inner points are checked:
// for 0 to 0.6 they lie at 0.3, 0.4 and 0.2.
bool TQRSpline::IsOffsetWithinTol(const TQRSpline& aOldSeg, float T0, float T1, float Offset, double Tol2) const
{
    const double t0 = T0, t1 = T1;
    for (double t : {(t0 + t1) / 2, (t0 + 2 * t1) / 3, (2 * t0 + t1) / 3})
        if (!IsPtNear(aOldSeg.EvalOffset(float(t), Offset), Tol2))
            return false;
    return true;
}

void TQRSpline::FieldCoeffs(double& a, double& b, double& c, double& d, double& e) const
{
    a = Fa;
    b = Fb;
    c = Fc;
    d = Fd;
    e = Fe;
}
