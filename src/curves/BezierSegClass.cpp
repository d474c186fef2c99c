/*
 * Builds, splits and measures single path pieces, and bends lists of them through a point
 * function. The methods here that change points also recalculate the coefficients, either directly
 * or when an update bracket closes. The warp fits a cubic through four mapped samples of a piece
 * and halves the piece until the fit holds, appending the results in path order to one shared
 * list.
 */
#include "curves/BezierSegClass.h"
#include <algorithm>

void TBezierSeg::Create(const TPointF& APtA, const TPointF& APtB, const TPointF& APtC, const TPointF& APtD)
{
    FBz.Pts[0] = APtA;
    FBz.Pts[1] = APtB;
    FBz.Pts[2] = APtC;
    FBz.Pts[3] = APtD;
    BzrCalcCoeffs(FBz);
}

void TBezierSeg::Create(const TCubicBezier& ABz)
{
    FBz = ABz;
    BzrCalcCoeffs(FBz);
}

void TBezierSeg::CreateLine(const TPointF& APtA, const TPointF& APtD)
{
    FBz.Pts[0] = APtA;
    FBz.Pts[3] = APtD;
    FBz.Pts[1] = PtLerp(APtA, APtD, 0.33333334f);
    FBz.Pts[2] = PtLerp(APtA, APtD, 0.6666667f);
    BzrCalcCoeffs(FBz);
    FIsLine = true;
}

void TBezierSeg::EndUpdate()
{
    // Split calls this with no BeginUpdate before it, so the count can fall below zero; it is put
    // back to 0 and the coefficients are still calculated.
    if (--FUpdatecount <= 0) {
        FUpdatecount = 0;
        BzrCalcCoeffs(FBz);
    }
}

void TBezierSeg::Split(float T, TBezierSeg& BL, TBezierSeg& BR) const
{
    BzrSplit(FBz, T, BL.FBz, BR.FBz);
    BL.EndUpdate();
    BR.EndUpdate();
}

bool TBezierSeg::IsDegen(float Tol2) const
{
    return PtDistSqr(PtA(), PtD()) <= Tol2 && PtDistSqr(PtA(), PtB()) <= Tol2 && PtDistSqr(PtA(), PtC()) <= Tol2;
}

bool TBezierSeg::IsFlat(float Tol) const
{
    // Three times the offset of each inner control point from its third of the chord; both are 0
    // for an evenly spaced straight piece.
    const float ux = float(3.0 * PtB().X - 2.0 * PtA().X - PtD().X),
                uy = float(3.0 * PtB().Y - 2.0 * PtA().Y - PtD().Y);
    const float vx = float(3.0 * PtC().X - 2.0 * PtD().X - PtA().X),
                vy = float(3.0 * PtC().Y - 2.0 * PtD().Y - PtA().Y);
    // With A (0,0), B (1,1), C (2,1), D (3,0) m is 9, so the piece is flat from Tol 0.75 up.
    const double m = std::max(double(ux) * ux, double(vx) * vx) + std::max(double(uy) * uy, double(vy) * vy);
    return m <= 16.0 * Tol * Tol;
}

float TBezierSeg::GetSignedArea() const
{
    if (FIsLine)
        return float((double(PtA().X) * PtD().Y - double(PtD().X) * PtA().Y) / 2);
    return BzrSignedArea(FBz);
}

void TBezierSeg::Transform(const IMatrix& TM)
{
    BeginUpdate();
    for (TPointF& p : FBz.Pts)
        p = TM->toPt(p);
    EndUpdate();
}

namespace {
void WarpStep(const TBezierSeg& S, int depth, float tol2, const TWarpPointFunc& F, TBezierSegList& out)
{
    const TPointF A = F(S.PtA()), D = F(S.PtD());
    const TPointF B = F(BzrEval(S.FBz, 0.33333334f)), C = F(BzrEval(S.FBz, 0.6666667f));
    const TCubicBezier N = BzrThrough4Pts(A, B, C, D);
    // A short chord alone does not make a short piece: a loop ends where it starts.
    bool accept = (PtDistSqr(A, D) < tol2 && PtDistSqr(A, B) < tol2 && PtDistSqr(A, C) < tol2) || depth > 8;
    if (!accept) {
        float worst = 0;
        // Samples t from 0.05 to 0.95 and stops early once the error reaches the tolerance.
        for (int i = 1; i <= 19 && worst < tol2; ++i) {
            const float t = float(0.05 * i);
            worst = std::max(worst, PtDistSqr(F(BzrEval(S.FBz, t)), BzrEval(N, t)));
        }
        accept = worst <= tol2;
    }
    if (accept) {
        TBezierSeg n;
        n.Create(N);
        n.FIsFirst = S.FIsFirst;
        out.push_back(n);
        return;
    }
    TBezierSeg L, R;
    S.Split(0.5f, L, R);
    // Only the left half can start a sub-path. It also goes first, which keeps the output in path
    // order.
    L.FIsFirst = S.FIsFirst;
    WarpStep(L, depth + 1, tol2, F, out);
    WarpStep(R, depth + 1, tol2, F, out);
}
} // namespace

std::unique_ptr<TBezierSegList> WarpBezierSegs(const TBezierSegList* Segs, float Tol, const TWarpPointFunc& WarpFunc)
{
    if (!Segs || Segs->empty() || !WarpFunc)
        return nullptr;
    const float tol2 = float(double(Tol) * Tol);
    auto out = std::make_unique<TBezierSegList>();
    for (const TBezierSeg& s : *Segs) {
        const TBezierSeg local = s;
        WarpStep(local, 0, tol2, WarpFunc, *out);
    }
    if (out->empty())
        return nullptr;
    return out;
}
