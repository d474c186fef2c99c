// Drawing of the selection transform gizmo into a recording canvas, in device pixels: the box
// outline, the handles, the width and height dimension lines, and the angle while rotating.
#include "foundation/units/GlobalUnits.h"
#include "foundation/geometry/PtMath.h"
#include "render/gl/GLCanvasEx.h"
#include "render/gl/GLLayerUtils.h"
#include "render/gl/GLRepoClass.h"
#include "foundation/text/UserLocale.h"
#include <cmath>

namespace {

using ptmath::f32::Mid;

// With the default rounding mode, halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes
// 4.
TPoint RoundPt(const TPointF& p) { return {int32_t(std::nearbyint(p.X)), int32_t(std::nearbyint(p.Y))}; }

} // namespace

void TRepoLayerMaker::DrawRepo(TGLCanvasEx* cex)
{
    // Cleared before the guard, so an early return cannot leave the result of a previous paint
    // behind.
    FIsSmallDim = false;
    if (!cex || !FSrcValid || FNodes.empty())
        return;
    const TTransformedBounds T = GetRepoTB(true);
    // Tests the top and left sides against 20 pixels at the current scale. It must run before the
    // nodes are drawn, since DrawNode picks their radius from it.
    FSmallScreenRepo = 400 * Scale2() > PtDistSqr(T[0], T[1]) || 400 * Scale2() > PtDistSqr(T[3], T[0]);
    DrawFrame(cex);
    if (FIsForced && FRepoAction != raNone)
        return;
    // With no action running the dimensions are shown too; only a move or a rotation suppresses
    // them.
    if (FRepoAction == raAngle)
        DrawAlpha(cex);
    else if (FRepoAction != raMove && (FRepoStyle == rhSimple || FRepoStyle == rhAI2))
        DrawDims(cex);
    // Nodes come last to lie above the frame. Later nodes cover earlier ones, which agrees with
    // HitTest returning the last match.
    for (const auto& n : FNodes)
        DrawNode(cex, n.get());
}

void TRepoLayerMaker::DrawFrame(TGLCanvasEx* cex)
{
    if (!cex || !FSrcValid)
        return;
    const TTransformedBounds T = GetRepoTB(true);
    // The lengths are squared, so a side under about 1.7 pixels suppresses the frame. The side
    // from T[2] to T[3] needs no test, as an affine box has equal opposite sides.
    if (PtDistSqr(T[0], T[1]) < 3 || PtDistSqr(T[1], T[2]) < 3 || PtDistSqr(T[3], T[0]) < 3)
        return;
    uint32_t under = 0x80FFFFFF, over = 0x80202020;
    TGLDashStyle dash = dsDash;
    if (FRepoStyle == rhAI || FRepoStyle == rhAI2) {
        // A colour of 0 means there is no under pass; both branches below test for it.
        under = 0;
        over = 0xFF0080FF;
        dash = dsSolid;
    }
    if (FRepoOrtho) {
        const TRect r = BoundsToRect(QuadBounds(T));
        if (under)
            cex->DrawRect(r, under, dash);
        cex->DrawRect(r, over, dash);
        return;
    }
    for (uint32_t col : {under, over}) {
        if (!col)
            continue;
        // The last round reads T[4], which has to repeat T[0] for the outline to close.
        for (int i = 0; i < 4; ++i)
            cex->DrawLine2D(T[size_t(i)], T[size_t(i + 1)], col, 1, dash);
    }
}

void TRepoLayerMaker::DrawNode(TGLCanvasEx* cex, const TRepoNode* Node)
{
    if (!cex || !Node || Node->NodeStyle == nsHidden)
        return;
    const int32_t rad = !(FSrcHasW && FSrcHasH) ? 2 : FSmallScreenRepo ? 3 : -3;
    const TPoint pos = RoundPt(Node->ScreenPos);
    switch (Node->NodeType) {
    case raMove: {
        const int32_t a = int32_t(std::nearbyint(4 * FScale));
        const uint32_t col = Node->IsHot ? 0x80FF0000 : 0x80202020;
        // Asks whether an 8-pixel arm would stray by less than half a pixel. At 3 degrees it
        // strays 0.42 and the upright cross is used; at 4 degrees it strays 0.56 and the cross is
        // turned.
        if (std::abs(8 * std::sin(FRepoAngle)) < 0.5f) {
            for (uint32_t c : {0x80FFFFFFu, col}) {
                cex->HLine(pos.X - a, pos.Y, pos.X + a, c, dsSolid);
                cex->VLine(pos.X, pos.Y - a, pos.Y + a, c, dsSolid);
            }
        } else {
            const TPointF arm = PtRotate({float(a), 0}, FRepoAngle);
            const TPointF perp = PtPerp(arm);
            for (const TPointF& v : {arm, perp})
                for (uint32_t c : {0x80FFFFFFu, col})
                    cex->DrawLine2D(PtSub(Node->ScreenPos, v), PtAdd(Node->ScreenPos, v), c, 1, dsSolid);
        }
        break;
    }
    case raAngle: {
        // The rotation handle disappears while the box is being moved, sized or stretched.
        if (FRepoAction != raNone && FRepoAction != raAngle && FRepoAction != raSkew)
            break;
        if (Node->NodeStyle == nsCustom) {
            cex->BlackNode(pos, true, 1, 0xFF000000);
            break;
        }
        const TTransformedBounds T = GetRepoTB(true);
        const TPointF M = Mid(T[0], T[1]);
        // A handle closer than 10 scaled pixels to the top side is left out, dot included. This
        // also keeps PtUnitDir below from getting two equal points.
        if (PtDistSqr(M, Node->ScreenPos) < 100 * Scale2())
            break;
        const TPointF d = PtUnitDir(M, Node->ScreenPos);
        // The line leaves a gap at both ends: with the handle 40 pixels away at scale 1 it runs
        // from 16 to 30 pixels.
        const TPointF a = PtAdd(M, PtScale(d, 16 * FScale));
        const TPointF b = PtSub(Node->ScreenPos, PtScale(d, 10 * FScale));
        const bool vertical = std::abs(d.Y) > std::abs(d.X);
        for (uint32_t c : {0x80FFFFFFu, 0x80202020u}) {
            // A line within one pixel of upright or level is snapped to a single column or row.
            if (vertical && std::abs(a.X - b.X) <= 1)
                cex->VLine(RoundPt(a).X, RoundPt(a).Y, RoundPt(b).Y, c, dsSolid);
            else if (!vertical && std::abs(a.Y - b.Y) <= 1)
                cex->HLine(RoundPt(a).X, RoundPt(a).Y, RoundPt(b).X, c, dsSolid);
            else
                cex->DrawLine2D(a, b, c, 1, dsSolid);
        }
        cex->SolidDot(pos, Node->IsHot ? 0xFF90FF90 : 0xFF00FF00, 4);
        cex->DrawDot(pos, 0xFF000000, 4);
        break;
    }
    case raSize:
    case raStretch:
        if (FRepoStyle == rhAI || FRepoStyle == rhAI2)
            cex->WhiteNode(pos, false, 2, 0xFF0080FF);
        else
            cex->WhiteNode(pos, true, rad, Node->IsHot ? 0xFFC00000 : 0xFF000000);
        break;
    default: break;
    }
}

void TRepoLayerMaker::DrawAngleArc(TGLCanvasEx* cex, const TPointF& C, float Radius)
{
    // Also protects the division and acos below, whose argument would fall under -1 for a radius
    // below 0.25.
    if (Radius < 1)
        return;
    // Number of chords for a full circle that stray at most half a pixel from it. A radius of 30
    // gives acos(0.9833) = 0.183 and so 18 chords; a 90-degree turn then uses steps of 5 degrees.
    const int n = int(std::ceil(M_PI / std::acos(1 - 0.5 / Radius)));
    TGLPolygon poly;
    for (int i = 0; i <= n; ++i) {
        const double phi = double(FRepoAngle) * i / n;
        poly.push_back({float(C.X + Radius * std::cos(phi)), float(C.Y + Radius * std::sin(phi))});
    }
    // Adding the centre turns the arc into a wedge.
    poly.push_back(C);
    auto prim = std::make_unique<TGLDrawPoly>(0, poly);
    prim->SetPen(0x80C0C0C0, 1);
    cex->AddGLPrim(std::move(prim));
}

void TRepoLayerMaker::DrawAlpha(TGLCanvasEx* cex)
{
    if (!cex || !FSrcValid)
        return;
    const TTransformedBounds T = GetRepoTB(true);
    const TPointF C = Mid(T[0], T[2]);
    const float r = std::max(PtLength(PtSub(C, T[0])), 30.0f);
    // Keeps both arms between 30 and 50 pixels, so they are never shorter than the arc's radius of
    // 30: a half diagonal of 20 gives 30, 40 stays 40 and 200 gives 50.
    const float L = std::min(r, 50.0f);
    DrawAngleArc(cex, C, 30);
    cex->DrawLine2D(C, {C.X + L, C.Y}, 0xFF808080, 1.5f, dsSolid);
    cex->DrawLine2D(C, {float(C.X + L * std::cos(FRepoAngle)), float(C.Y + L * std::sin(FRepoAngle))}, 0xFF909090, 1.5f,
                    dsSolid);
    // The label sits 20 pixels from the centre towards the rotation handle; without that node
    // there is no label.
    if (const TRepoNode* handle = FindNode(raAngle, rzCenter)) {
        const TPointF at = PtAdd(C, PtScale(PtUnitDir(C, handle->ScreenPos), 20));
        const QString text = FormatUserNumber(double(FRepoAngle) * 180 / M_PI, 'f', 1, false) + QStringLiteral(" Deg");
        cex->SimpleText(text, at, 0xFF909090, 0, TGLArrowMaker::CalcTextAlpha(FRepoAngle), 1, 1, 12 * FScale);
    }
}

void TRepoLayerMaker::DrawDims(TGLCanvasEx* cex)
{
    if (!cex)
        return;
    const QString wText = FRepoWidth > 0.15f ? GlobalWorkSpace().LenToStr(FRepoWidth, 1) : QString();
    const QString hText = FRepoHeight > 0.15f ? GlobalWorkSpace().LenToStr(FRepoHeight, 1) : QString();
    if (wText.isEmpty() && hText.isEmpty())
        return;
    TGLArrowMaker am;
    am.SetTextColor(0xFF909090);
    am.SetTextBGCol(0);
    const TTransformedBounds T = GetRepoTB(true);
    const TPointF centre = Mid(T[0], T[2]);
    // Offsets the line 35 pixels (at the screen's scale) outwards from the box (not for a flat box) and
    // records it.
    auto dimLine = [&](const TPointF& start, const TPointF& end, const QString& text, bool highlight, bool flat) {
        TPointF n = PtPerp(PtUnitDir(start, end));
        // The normal is flipped when the centre shows that it points into the box. In a flat box
        // the centre lies practically on the line, so the sign would be rounding noise and the
        // normal is kept.
        const bool negate = !flat && PtCross(PtSub(end, start), PtSub(centre, start)) > 0;
        if (negate)
            n = PtScale(n, -1);
        am.SetTextColor(highlight ? 0xFF0080FF : 0xFF909090);
        am.AddArrowLine(cex, PtAdd(start, PtScale(n, 35 * FScale)), PtAdd(end, PtScale(n, 35 * FScale)), text,
                        12 * FScale, negate);
    };
    const bool stretching = FRepoAction == raStretch;
    if (!wText.isEmpty()) {
        // Flatness is judged by the other dimension: the width line looks at the height, and the
        // height line at the width.
        dimLine(T[3], T[2], wText, stretching && (FSrcAnchor == rzL || FSrcAnchor == rzR), FRepoHeight < 0.025f);
        // Read before the height line reuses the arrow maker, so the flag is about the width text.
        FIsSmallDim = !am.DidTextFit();
    }
    if (!hText.isEmpty())
        dimLine(T[3], T[0], hText, stretching && (FSrcAnchor == rzT || FSrcAnchor == rZB), FRepoWidth < 0.025f);
}
