/*
 * Warps the 0 to 200 square into a Coons patch, a surface spanned by four cubic edge curves that
 * share their corners. Twelve points in FWD describe the edges; ShowCP decides whether the inner
 * ones are Bezier handles or points on the curve, and IsFlag keeps the left and right edges
 * straight. PureWarpFunc evaluates the surface directly from the points, while RecalcCoefs expands
 * the same surface into polynomial coefficients that are stored with the shape. ResetPreset and
 * mouse drags change the points, and node 12 stands for the centre, which moves the whole shape.
 */
#include "document/warp/WarpCoons.h"

#include "curves/BezUtils.h"
#include "platform/Stream.h"
#include "render/gl/GLCanvasEx.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Indices into the point array. The first digit is the row and the second the column of a 4 x 4
// grid, whose four inner points do not exist. The numeric values are also used bare in the hit
// test, the drag code and the drawing, and they fix the order in the stream.
enum : int { P00 = 0, P01, P02, P03, P10, P13, P20, P23, P30, P31, P32, P33 };

const char* const PresetTexts[] = {
    // default (1, 7 and above)
    "<$000000000000000055558542000000005555054300000000000048430000000000000000555585420000484355558542000000005555054300004843555505430000000000004843555585420000484355550543000048430000484300004843$>",
    // 2
    "<$0000000000000000FF075742B9F557C2B0511043F23C5AC2B817474300000000603F67C2E2CE6E42598680430E90584252F64EC2753A1343F04F7A43063F16430000000000004843BFF6664207527D4316080A4391FC7F434ACA464301004843$>",
    // 3
    "<$000000000000000059778C4260860742EC96DB42E3CF6C420000484300000000FA23CEC2BB0753420000484355558542FD23CEC22D3E1343000048435555054300000000CD924643260A8B42D56725438C4DDC4271150C430000484300004843$>",
    // 4
    "<$00000000000000006C349F425997DB42843C0143678ADB42000048430000000000000000555585420000484355558542000000005555054300004843555505430000000000004843D0CF9F428722C842833C0143C5EBC6420000484300004843$>",
    // 5
    "<$0000000000000000C2518F42AB7B25C2A21F0243113D6E42000048430000000000000000555585420000484355558542000000005555054300004843555505430000000000004843555585420000484355550543000048430000484300004843$>",
    // 6
    "<$D2C69FC0A7591E42F52D8D427C302BC104690143AB7B25C13EFE4C43A5591E42B6BFB3C2B7F4C642931D91431D3EC642B4BFB3C2AE54C842941D9143460BC94296F388C0490E2043270A8B42D44551430469014321A151433EFE4C43FCB21F43$>",
};

struct TCubicD {
    double x[4], y[4]; // c0 + c1 w + c2 w2 + c3 w3
    TPointF Eval(double w) const
    {
        return {float(((x[3] * w + x[2]) * w + x[1]) * w + x[0]), float(((y[3] * w + y[2]) * w + y[1]) * w + y[0])};
    }
};

// Rewrites a Bezier curve as powers of its parameter, because RecalcCoefs adds and subtracts edges
// power by power.
TCubicD PowerFromBezier(const TPointF& a, const TPointF& b, const TPointF& c, const TPointF& d)
{
    TCubicD r;
    const double ax = a.X, bx = b.X, cx = c.X, dx = d.X, ay = a.Y, by = b.Y, cy = c.Y, dy = d.Y;
    r.x[0] = ax;
    r.x[1] = 3 * (bx - ax);
    r.x[2] = 3 * (cx - 2 * bx + ax);
    r.x[3] = dx - 3 * cx + 3 * bx - ax;
    r.y[0] = ay;
    r.y[1] = 3 * (by - ay);
    r.y[2] = 3 * (cy - 2 * by + ay);
    r.y[3] = dy - 3 * cy + 3 * by - ay;
    return r;
}

// The cubic through four points, the inner ones at centripetal parameters.
TCubicBezier ThroughCurve(const TPointF& q0, const TPointF& q1, const TPointF& q2, const TPointF& q3)
{
    // The double root of a squared distance is the square root of the distance. Gaps of 1, 4 and 1
    // become 1, 2 and 1, which puts the inner points at parameters 0.25 and 0.75.
    const double a = std::sqrt(std::sqrt(double(PtDistSqr(q0, q1))));
    const double b = std::sqrt(std::sqrt(double(PtDistSqr(q1, q2))));
    const double c = std::sqrt(std::sqrt(double(PtDistSqr(q2, q3))));
    const double s = a + b + c;
    float t1 = 1.0f / 3, t2 = 2.0f / 3;
    // If all four points coincide there is nothing to divide by, and the even thirds stay in
    // force.
    if (s > 3 * std::numeric_limits<double>::epsilon()) {
        t1 = float(a / s);
        t2 = float((a + b) / s);
    }
    return BzrThroughPtsAtT(q0, q1, q2, q3, t1, t2);
}

TPointF Bernstein(double t, const TPointF& q0, const TPointF& q1, const TPointF& q2, const TPointF& q3)
{
    const double m = 1 - t;
    const double k0 = m * m * m, k1 = 3 * m * m * t, k2 = 3 * m * t * t, k3 = t * t * t;
    return {float(k0 * q0.X + k1 * q1.X + k2 * q2.X + k3 * q3.X), float(k0 * q0.Y + k1 * q1.Y + k2 * q2.Y + k3 * q3.Y)};
}

// The cubic through four points at parameters 0, 1/3, 2/3, 1.
TPointF Lagrange(double t, const TPointF& q0, const TPointF& q1, const TPointF& q2, const TPointF& q3)
{
    auto f = [t](double a, double b, double c, double d) {
        return 0.5 * (2 * a + t * (-11 * a + 18 * b - 9 * c + 2 * d) + t * t * (18 * a - 45 * b + 36 * c - 9 * d) +
                      t * t * t * (-9 * a + 27 * b - 27 * c + 9 * d));
    };
    return {float(f(q0.X, q1.X, q2.X, q3.X)), float(f(q0.Y, q1.Y, q2.Y, q3.Y))};
}

// Point at t on one edge. With control points shown, q1 and q2 are Bezier handles that the curve
// need not touch; otherwise the curve is led through them.
TPointF EdgeAt(bool showCP, double t, const TPointF& q0, const TPointF& q1, const TPointF& q2, const TPointF& q3)
{
    if (showCP)
        return Bernstein(t, q0, q1, q2, q3);
    const TCubicBezier bz = ThroughCurve(q0, q1, q2, q3);
    const TPointF m1 = Bernstein(1.0 / 3, bz.Pts[0], bz.Pts[1], bz.Pts[2], bz.Pts[3]);
    const TPointF m2 = Bernstein(2.0 / 3, bz.Pts[0], bz.Pts[1], bz.Pts[2], bz.Pts[3]);
    // A cubic is fixed by its values at four parameters, so interpolating the samples at 0, 1/3,
    // 2/3 and 1 gives back the same curve.
    return Lagrange(t, q0, m1, m2, q3);
}

// Puts the inner points of the left and right edges at one and two thirds between their corners,
// which makes both edges straight and evenly paced. Whatever those points held before is
// overwritten.
void SetThirds(std::array<TPointF, 12>& p)
{
    auto third = [](const TPointF& a, const TPointF& b, double k) {
        return TPointF{float(a.X + (double(b.X) - a.X) * k), float(a.Y + (double(b.Y) - a.Y) * k)};
    };
    p[P10] = third(p[P00], p[P30], 1.0 / 3);
    p[P20] = third(p[P00], p[P30], 2.0 / 3);
    p[P13] = third(p[P03], p[P33], 1.0 / 3);
    p[P23] = third(p[P03], p[P33], 2.0 / 3);
}

int HexVal(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

TPointF ScreenPt(const IMatrix& VM, const TPointF& p) { return VM ? VM->toPt(p) : p; }

} // namespace

TWarpShapeCoon::TWarpShapeCoon() { FWarpShapeData.WarpID = wkCoons; }

void TWarpShapeCoon::CopyFrom(const TWarpShape* GS)
{
    TWarpShape::CopyFrom(GS);
    // A shape of another class passes on only the base part; the points and coefficients here then
    // stay as they are.
    if (auto* c = dynamic_cast<const TWarpShapeCoon*>(GS)) {
        FWD = c->FWD;
        FCoefs = c->FCoefs;
    }
}

void TWarpShapeCoon::RecalcJtmFromSrc(const TBounds2D& aSrcBounds)
{
    TWarpShape::RecalcJtmFromSrc(aSrcBounds);
    if (BoundsValid(aSrcBounds))
        FWarpShapeData.SrcJTM = AffineBoundsToBounds(aSrcBounds, MakeBoundsXY(0, 0, 200, 200));
}

// Loads one of the built-in point sets. Zero and negative numbers do nothing, 2 to 6 pick their
// own text, and all others use the first one. The text is decoded into a local buffer, so a bad
// digit leaves the shape untouched.
void TWarpShapeCoon::ResetPreset(int32_t presetNo)
{
    if (presetNo <= 0)
        return;
    const char* text = (presetNo >= 2 && presetNo <= 6) ? PresetTexts[presetNo - 1] : PresetTexts[0];
    uint8_t bytes[96] = {};
    int n = 0;
    // Skips the two opening characters and reads pairs of hex digits up to the closing dollar sign
    // or 96 bytes, that is 12 points of two 4-byte floats.
    for (const char* p = text + 2; *p && *p != '$' && n < 96; p += 2) {
        const int hi = HexVal(p[0]);
        const int lo = p[1] ? HexVal(p[1]) : -1;
        if (hi < 0 || lo < 0)
            return;
        bytes[n++] = uint8_t(hi * 16 + lo);
    }
    FWD = TWarpedCoonRec{};
    for (int i = 0; i < 24; ++i) {
        float f;
        std::memcpy(&f, bytes + 4 * i, 4); // little-endian singles
        if (i % 2 == 0)
            FWD.Pts[size_t(i / 2)].X = f;
        else
            FWD.Pts[size_t(i / 2)].Y = f;
    }
    FWD.ShowCP = 1;
    FWD.IsFlag = presetNo == 7;
    // The flag pushes the inner points of the top and bottom edges by 50 in opposite directions.
    // Both edges get the same wave, 200 apart.
    if (presetNo == 7) {
        FWD.Pts[P01].Y = -50;
        FWD.Pts[P02].Y = 50;
        FWD.Pts[P31].Y = 150;
        FWD.Pts[P32].Y = 250;
    }
    FCoefs.Valid = false;
    InvalidateGeo();
    RecalcCoefs();
}

void TWarpShapeCoon::RecalcCoefs()
{
    auto& p = FWD.Pts;
    // Comes before the edges are built, since the left and right curves are made from these
    // points.
    if (FWD.IsFlag)
        SetThirds(p);
    auto edge = [&](int a, int b, int c, int d) {
        if (FWD.ShowCP != 0)
            return PowerFromBezier(p[size_t(a)], p[size_t(b)], p[size_t(c)], p[size_t(d)]);
        const TCubicBezier bz = ThroughCurve(p[size_t(a)], p[size_t(b)], p[size_t(c)], p[size_t(d)]);
        return PowerFromBezier(bz.Pts[0], bz.Pts[1], bz.Pts[2], bz.Pts[3]);
    };
    const TCubicD T = edge(P00, P01, P02, P03), Bm = edge(P30, P31, P32, P33);
    const TCubicD L = edge(P00, P10, P20, P30), R = edge(P03, P13, P23, P33);
    FCoefs = TCachedCoon{};
    FCoefs.Valid = true;
    // Expands (1-t)T + tB + (1-s)L + sR minus the bilinear corner surface into powers of s and t,
    // for X first and then Y. Entries 0 to 3 belong to 1, s, s2 and s3, entries 4 to 7 to the same
    // times t, 8 and 9 to t2 and s t2, 10 and 11 to t3 and s t3. PureWarpFunc evaluates the same
    // formula, so change the two together.
    for (int k = 0; k < 2; ++k) {
        auto c = [&](const TCubicD& e, int i) { return k == 0 ? e.x[i] : e.y[i]; };
        auto q = [&](int i) { return k == 0 ? double(p[size_t(i)].X) : double(p[size_t(i)].Y); };
        double* o = FCoefs.C.data() + 12 * k;
        o[0] = c(T, 0) + c(L, 0) - q(P00);
        o[1] = c(T, 1) + c(R, 0) - c(L, 0) - (q(P03) - q(P00));
        o[2] = c(T, 2);
        o[3] = c(T, 3);
        o[4] = c(Bm, 0) - c(T, 0) + c(L, 1) - (q(P30) - q(P00));
        o[5] = c(Bm, 1) - c(T, 1) + c(R, 1) - c(L, 1) - (q(P00) - q(P03) - q(P30) + q(P33));
        o[6] = c(Bm, 2) - c(T, 2);
        o[7] = c(Bm, 3) - c(T, 3);
        o[8] = c(L, 2);
        o[9] = c(R, 2) - c(L, 2);
        o[10] = c(L, 3);
        o[11] = c(R, 3) - c(L, 3);
    }
}

TPointF TWarpShapeCoon::PureWarpFunc(float u, float v) const
{
    // Input outside the square is pulled to its border, so points beyond it land on an edge curve.
    const double s = std::clamp(double(u) / 200, 0.0, 1.0);
    const double t = std::clamp(double(v) / 200, 0.0, 1.0);
    const auto& p = FWD.Pts;
    const bool cp = FWD.ShowCP != 0;
    const TPointF top = EdgeAt(cp, s, p[P00], p[P01], p[P02], p[P03]);
    const TPointF bottom = EdgeAt(cp, s, p[P30], p[P31], p[P32], p[P33]);
    const TPointF left = EdgeAt(cp, t, p[P00], p[P10], p[P20], p[P30]);
    const TPointF right = EdgeAt(cp, t, p[P03], p[P13], p[P23], p[P33]);
    auto blend = [&](float tp, float bt, float lf, float rt, float a, float b, float c, float d) {
        // Adds the surface between top and bottom to the one between left and right, then takes
        // away the bilinear surface of the corners, which both contain. At s = t = 0 this is P00 +
        // P00 - P00 = P00, so the patch meets its corners exactly.
        return (1 - t) * tp + t * bt + (1 - s) * lf + s * rt -
               ((1 - t) * ((1 - s) * double(a) + s * double(b)) + t * ((1 - s) * double(c) + s * double(d)));
    };
    return {float(blend(top.X, bottom.X, left.X, right.X, p[P00].X, p[P03].X, p[P30].X, p[P33].X)),
            float(blend(top.Y, bottom.Y, left.Y, right.Y, p[P00].Y, p[P03].Y, p[P30].Y, p[P33].Y))};
}

bool TWarpShapeCoon::LoadFromStream(TStream* MS)
{
    const TWarpShapeRec keep = FWarpShapeData;
    if (!LoadRecord(MS, wkCoons))
        return false;
    float f[24];
    int32_t showCP = 0;
    uint8_t isFlag = 0;
    TCachedCoon cache;
    // The 193 bytes are 24 doubles and one flag byte. They are checked for in advance because the
    // reads below report no failure themselves.
    bool ok = ReadFloats(*MS, f, 24) && MS->TryReadI32(showCP) && MS->TryReadU8(isFlag) && MS->Remaining() >= 193;
    if (ok) {
        for (double& d : cache.C) {
            d = MS->ReadF64();
            ok = ok && std::isfinite(d);
        }
        cache.Valid = MS->ReadU8() != 0;
    }
    // The members are assigned only after everything has been read and the coefficients found
    // finite. Until then only the base record has changed, and it is put back here.
    if (!ok) {
        FWarpShapeData = keep;
        return false;
    }
    for (int i = 0; i < 12; ++i)
        FWD.Pts[size_t(i)] = {f[2 * i], f[2 * i + 1]};
    FWD.ShowCP = showCP;
    FWD.IsFlag = isFlag != 0;
    FCoefs = cache;
    return true;
}

// The order of the fields is the stream format and must match LoadFromStream: points, ShowCP,
// IsFlag, coefficients, valid flag.
std::unique_ptr<TMemoryStream> TWarpShapeCoon::SaveToStream() const
{
    auto ms = SaveRecord();
    for (const TPointF& p : FWD.Pts) {
        ms->WriteF32(p.X);
        ms->WriteF32(p.Y);
    }
    ms->WriteI32(FWD.ShowCP);
    ms->WriteU8(FWD.IsFlag ? 1 : 0);
    for (double d : FCoefs.C)
        ms->WriteF64(d);
    ms->WriteU8(FCoefs.Valid ? 1 : 0);
    return ms;
}

// Returns the node under the pointer: 0 to 11 for the points, 12 for the centre, -1 for none.
int32_t TWarpShapeCoon::GetNodeAt(const TPointF& JobPt, float Tol)
{
    const TPosVector& J = FWarpShapeData.JobJTM;
    const float r = 8 * Tol;
    // Holds a squared distance and starts at the square of the hit radius, so Tol = 0.5 gives 4 *
    // 4 = 16.
    float best = r * r;
    int32_t result = -1;
    if (HitBetter(JobPt, PosVecToPt(J, PureWarpFunc(100, 100)), best))
        result = 12;
    for (int i = 0; i < 12; ++i) {
        // In a flag these four points are derived by SetThirds, so they cannot be grabbed.
        if (FWD.IsFlag && i >= 4 && i <= 7)
            continue;
        if (HitBetter(JobPt, PosVecToPt(J, FWD.Pts[size_t(i)]), best))
            result = i;
    }
    return result;
}

bool TWarpShapeCoon::DoMouseMove(const TPointF& JobPt, float, TShiftState Shift)
{
    const int32_t n = FActiveNode;
    if (n < 0 || n > 12)
        return false;
    const TPosVector J = FWarpShapeData.JobJTM;
    // The movement since the last event, not since the button went down. For that reason each
    // branch stores JobPt in FFirstJpt; otherwise the same distance would be added again on the
    // next event.
    const TPointF d = PtSub(JobPt, FFirstJpt);
    if (n == 12) {
        TPosVector moved = J;
        moved.OriginPt = PtAdd(J.OriginPt, d);
        SetJobJTM(moved);
        FFirstJpt = JobPt;
        return true;
    }
    auto& p = FWD.Pts;
    // The pointer moves in job space while the points live in the shape's own space. The node is
    // mapped out, shifted by d and mapped back, so it follows the pointer under rotation and
    // scaling too.
    const TPointF Nj = PosVecToPt(J, p[size_t(n)]);
    const TPointF target = PosVecFromPt(J, PtAdd(Nj, d));
    FFirstJpt = JobPt;
    if (Shift & ssShift) {
        const TPointF D = PtSub(target, PosVecFromPt(J, Nj));
        auto move = [&](std::initializer_list<int> ids) {
            for (int i : ids)
                p[size_t(i)] = PtAdd(p[size_t(i)], D);
        };
        // With Shift, a corner takes its two neighbouring inner points along, and an inner point
        // moves together with its counterpart on the opposite edge, for example P01 with P31.
        switch (n) {
        case 0: move({P00, P01, P10}); break;
        case 1:
        case 9: move({P01, P31}); break;
        case 2:
        case 10: move({P02, P32}); break;
        case 3: move({P03, P02, P13}); break;
        case 4:
        case 5: move({P10, P13}); break;
        case 6:
        case 7: move({P20, P23}); break;
        case 8: move({P30, P31, P20}); break;
        case 11: move({P33, P32, P23}); break;
        }
        return true;
    }
    p[size_t(n)] = target;
    // Moving a corner of a flag changes its straight sides, so their inner points are placed anew
    // before the coefficients are rebuilt.
    if (FWD.IsFlag)
        SetThirds(p);
    FCoefs.Valid = false;
    RecalcCoefs();
    return true;
}

void TWarpShapeCoon::Cex_DrawLayers(TGLCanvasEx* Cex, const IMatrix& VM)
{
    if (!Cex)
        return;
    const TPosVector& J = FWarpShapeData.JobJTM;
    Cex_DrawMesh(Cex, PosVecCompose(J, MatrixObjToPosVec(VM)));
    auto screen = [&](int i) { return ScreenPt(VM, PosVecToPt(J, FWD.Pts[size_t(i)])); };
    // Each pair joins a corner to the inner point next to it. The first four lie on the top and
    // bottom edges and the last four on the sides, so a flag draws just the first four. Reordering
    // the table would break that.
    static const int lines[8][2] = {{0, 1}, {3, 2}, {8, 9}, {11, 10}, {0, 4}, {3, 5}, {8, 6}, {11, 7}};
    const int nLines = FWD.IsFlag ? 4 : 8;
    for (int k = 0; k < nLines; ++k) {
        const TPointF a = screen(lines[k][0]), b = screen(lines[k][1]);
        // The light solid line goes underneath the coloured dashes, which keeps the handle visible
        // on dark and bright artwork.
        Cex->DrawLine2D(a, b, 0x80FFFFFF, 1, dsSolid);
        const bool hot = FHotNode >= 0 && lines[k][1] == FActiveNode;
        Cex->DrawLine2D(a, b, hot ? 0xFF0080FF : 0x60004080, 1, dsLongDash);
    }
    DrawMoveCross(Cex, VM, PosVecToPt(J, PureWarpFunc(100, 100)),
                  FHotNode == 12 || (FHotNode <= 0 && FActiveNode == 12));
    // The markers come last so that they lie on top of the mesh and the handle lines. The points
    // skipped are the same ones that GetNodeAt ignores.
    for (int i = 0; i < 12; ++i) {
        if (FWD.IsFlag && i >= 4 && i <= 7)
            continue;
        const bool corner = i == 0 || i == 3 || i == 8 || i == 11;
        DrawHandleMarker(Cex, VM, PosVecToPt(J, FWD.Pts[size_t(i)]), !corner, i == FHotNode || i == FActiveNode);
    }
}
