// Stroking geometry curves on the render canvas. These members of the curve classes live with the
// rendering code so that the curve library itself needs no GUI headers.
#include "curves/GeoCurveClass.h"
#include "curves/QRUtils.h"
#include "foundation/geometry/GPGraphicsPath.h"
#include "render/canvas/RenderCanvas.h"

namespace {
// Ends a branch after 40 halvings if the fit error has not come down to the tolerance by then.
constexpr int kMaxSplitDepth = 40;

TPointF MapBy(const TMatrixArray& m, const TPointF& p)
{
    // The sums run in double and are narrowed once at the end. With m = {2, 0, 0, 2, 10, 5} the
    // point (3, 4) maps to (16, 13).
    return TPointF(float(double(m[0]) * p.X + double(m[2]) * p.Y + m[4]),
                   float(double(m[1]) * p.X + double(m[3]) * p.Y + m[5]));
}

void DrawQR(TRenderCanvas* aCanvas, const TPointF& Pa, const TPointF& Pb, const TPointF& Pc, float w, float MaxErr2,
            int depth)
{
    const TCubicBezier Bz = QRToBzr(Pa, Pb, Pc, w);
    // One cubic is drawn if it fits well enough; otherwise the curve is halved and both halves,
    // which share the weight w2, are tried again. The first half goes first, so the pieces run
    // from Pa to Pc, each stroked as its own path.
    if (MaxErr2 >= QRBzrFitError(Pa, Pb, Pc, w, Bz) || depth >= kMaxSplitDepth) {
        TGPGraphicsPath path;
        path.AddBezierPts(Bz.Pts[0], Bz.Pts[1], Bz.Pts[2], Bz.Pts[3]);
        aCanvas->DrawPath(&path, aCanvas->Stroke(), 1);
        return;
    }
    TPointF L1, M, R1;
    float w2;
    QRSplitHalf(Pa, Pb, Pc, w, L1, M, R1, w2);
    DrawQR(aCanvas, Pa, L1, M, w2, MaxErr2, depth + 1);
    DrawQR(aCanvas, M, R1, Pc, w2, MaxErr2, depth + 1);
}
} // namespace

void TGeoContour::DrawCurveDataTo(TRenderCanvas* aCanvas, const TPointF& Pa, const TPointF& Pb, const TPointF& Pc,
                                  float w, float MaxErr2)
{
    DrawQR(aCanvas, Pa, Pb, Pc, w, MaxErr2, 0);
}

void TGeoContour::DrawToClippedCanvas(TRenderCanvas* aCanvas, const TBounds2D& ClipBounds, const IMatrix& TM) const
{
    // The end index is inclusive, so equal indices mean a single point, which draws nothing.
    if (FEndIndex - FStartIndex <= 0)
        return;
    const TMatrixArray m = TM ? TM->GetMatrixArray() : TMatrixArray{1, 0, 0, 1, 0, 0};
    auto map = [&](int32_t i) { return MapBy(m, FOwner->JobPt(i)); };
    TPointF P = map(FStartIndex);
    for (int32_t i = FStartIndex + 1; i <= FEndIndex; ++i) {
        if (IsControl(i)) {
            const int32_t n = GetNextI(i);
            if (n < 0)
                continue;
            const TPointF Q = map(i), R = map(n);
            const TBounds2D b = BoundsAddPt(BoundsAddPt(BoundsAddPt(InvalidBounds, P), Q), R);
            // A curve whose three points lie clear of the clip is skipped, but P still moves on to
            // R so that the next segment starts in the right place.
            if (BoundsOverlapTol(b, ClipBounds, 0))
                DrawCurveDataTo(aCanvas, P, Q, R, DecodeNodeWeight(GetNode(i)->w), 0.25f);
            P = R;
        } else if (!IsControl(i - 1)) {
            const TPointF R = map(i);
            aCanvas->DrawLine(P, R, 1);
            P = R;
        }
    }
    if (IsClosedLine())
        aCanvas->DrawLine(P, map(FStartIndex), 1);
}

void TGeoCurve::DrawTo(TRenderCanvas* aCanvas, const TBounds2D& ClipBounds, const IMatrix& TM)
{
    // Whole contours are tested in job coordinates against ClipBounds, while single curves are
    // tested after mapping and so need the clip mapped by the same matrix.
    const TBounds2D B = TM ? TM->toBounds(ClipBounds) : ClipBounds;
    for (auto& k : FContourList)
        if (BoundsOverlapTol(k->JobBounds(), ClipBounds, 0))
            k->DrawToClippedCanvas(aCanvas, B, TM);
}
