/*
 * Turns two points and an optional label into the line segments and text of a dimension arrow.
 * AddArrowLine measures the label, has CalcGeometry place the pieces around that size, and records
 * the lines twice through RecordPass, under colour first, before adding the label. Style and
 * colours are read during that call, so they must be set beforehand. MakeArrowHead stands apart
 * and only builds an outline.
 */
#include "render/gl/GLLayerUtils.h"
#include "foundation/geometry/PtMath.h"
#include "render/gl/GLCanvasEx.h"
#include <cmath>

namespace {

using ptmath::f32::Add;

using ptmath::f32::Sub;

TPointF Mul(const TPointF& a, float s) { return {a.X * s, a.Y * s}; }

// Ends on half coordinates make a one-pixel horizontal or vertical line fill one pixel row instead
// of straddling two; 10.3 becomes 10.5.
TPointF PixelCentre(const TPointF& p) { return {float(std::nearbyint(p.X)) + 0.5f, float(std::nearbyint(p.Y)) + 0.5f}; }

} // namespace

TGLArrowMaker::TGLArrowMaker() { ResetDefaults(); }

void TGLArrowMaker::ResetDefaults()
{
    FSideBarHeight = 14;
    FArrowStyle = asTrig;
    FUnderColor = 0x80FFFFFF;
    FTextBGCol = 0xC0FFFFFF;
    FLineColor = 0x80000000;
    FTextColor = 0xFF404040;
    FDidTextFit = true;
}

float TGLArrowMaker::CalcTextAlpha(float Alpha)
{
    const double a = Alpha;
    // As a float, -pi/2 is slightly larger in magnitude than the double, so without this test a
    // line at -90 degrees would pass the next one and flip to +90.
    if (std::abs(a + M_PI / 2) < 0.01)
        return float(-M_PI / 2);
    // Half a turn more keeps the text on the line but upright: 135 degrees becomes 315, the same
    // as -45.
    if (std::abs(a) > M_PI / 2)
        return float(a + M_PI);
    return Alpha;
}

TArrowGeometry TGLArrowMaker::CalcGeometry(const TPointF& StartPt, const TPointF& EndPt, float TW, float TH,
                                           bool TopText) const
{
    constexpr float L = ArrowHeadLen, W = ArrowHeadHalfW;
    TArrowGeometry g;
    g.P1 = PixelCentre(StartPt);
    g.P2 = PixelCentre(EndPt);
    const TPointF d = Sub(g.P2, g.P1);
    g.Len = float(std::sqrt(double(d.X) * d.X + double(d.Y) * d.Y));
    // Coinciding ends give a zero direction, so there is no division by zero and the pieces
    // collapse onto the point.
    g.D = g.Len > 0 ? TPointF(d.X / g.Len, d.Y / g.Len) : TPointF(0, 0);
    g.N = {-g.D.Y, g.D.X};
    g.M = {(g.P1.X + g.P2.X) / 2, (g.P1.Y + g.P2.Y) / 2};

    // The heads take 8 pixels each, but the label may reach 2 into either: a 100 pixel line takes
    // labels narrower than 88.
    g.Fits = TW < g.Len - 2 * L + 4;
    g.TextPos = g.M;
    if (!g.Fits)
        g.TextPos = Add(g.M, Mul(g.N, TopText ? -TH : TH));
    g.IsShort = g.Len <= 2 * L + 4;

    if (g.IsShort) {
        g.S = g.E = g.M;
    } else if (FArrowStyle == asTrig) {
        g.S = Add(g.P1, Mul(g.D, L));
        g.E = Sub(g.P2, Mul(g.D, L));
    } else {
        g.S = g.P1;
        g.E = g.P2;
    }
    g.HasGap = g.Fits && !g.IsShort && TW > 0;
    if (g.HasGap) {
        g.G1 = Sub(g.M, Mul(g.D, TW / 2));
        g.G2 = Add(g.M, Mul(g.D, TW / 2));
    } else {
        g.G1 = g.G2 = g.M;
    }
    const TPointF ld = Mul(g.D, L), wn = Mul(g.N, W);
    if (!g.IsShort) {
        g.Head1[0] = Sub(Add(g.P1, ld), wn);
        g.Head1[1] = Add(Add(g.P1, ld), wn);
        g.Head2[0] = Sub(Sub(g.P2, ld), wn);
        g.Head2[1] = Add(Sub(g.P2, ld), wn);
    } else {
        // With 20 pixels or less the heads move outside the span and point inwards, their tips
        // still on P1 and P2.
        g.Head1[0] = Sub(Sub(g.P1, ld), wn);
        g.Head1[1] = Add(Sub(g.P1, ld), wn);
        g.Head2[0] = Sub(Add(g.P2, ld), wn);
        g.Head2[1] = Add(Add(g.P2, ld), wn);
    }
    const TPointF bar = Mul(g.N, FSideBarHeight / 2);
    g.Bar1[0] = Sub(g.P1, bar);
    g.Bar1[1] = Add(g.P1, bar);
    g.Bar2[0] = Sub(g.P2, bar);
    g.Bar2[1] = Add(g.P2, bar);
    return g;
}

void TGLArrowMaker::RecordPass(TGLCanvasEx* cex, const TArrowGeometry& g, uint32_t Col) const
{
    // Colour 0 switches the pass off.
    if (Col == 0)
        return;
    auto line = [&](const TPointF& a, const TPointF& b) { cex->DrawLine2D(a, b, Col, 1, dsSolid); };
    line(g.Bar1[0], g.Bar1[1]);
    line(g.Bar2[0], g.Bar2[1]);
    if (FArrowStyle == asTrig) {
        for (const auto& [tip, c] : {std::pair{g.P1, g.Head1}, std::pair{g.P2, g.Head2}}) {
            line(tip, c[0]);
            line(c[0], c[1]);
            line(c[1], tip);
        }
    } else if (FArrowStyle == asVShape) {
        for (const auto& [tip, c] : {std::pair{g.P1, g.Head1}, std::pair{g.P2, g.Head2}}) {
            line(c[1], tip);
            line(tip, c[0]);
        }
    }
    if (g.HasGap) {
        if (!(g.S == g.G1))
            line(g.S, g.G1);
        if (!(g.G2 == g.E))
            line(g.G2, g.E);
    } else {
        line(g.S, g.E);
    }
}

void TGLArrowMaker::AddArrowLine(TGLCanvasEx* cex, const TPointF& StartPt, const TPointF& EndPt, const QString& ws,
                                 float aTextSize, bool TopText)
{
    FDidTextFit = true;
    if (!cex)
        return;
    if (aTextSize <= 0)
        aTextSize = 12;
    const float alpha = CalcTextAlpha(float(std::atan2(double(EndPt.Y) - StartPt.Y, double(EndPt.X) - StartPt.X)));
    // The blanks count in the measured width, so they keep the line clear of the text.
    const QString label = ws.isEmpty() ? QString() : QLatin1Char(' ') + ws + QLatin1Char(' ');
    float tw = 0, th = 0;
    const TPointF mid{(StartPt.X + EndPt.X) / 2, (StartPt.Y + EndPt.Y) / 2};
    if (!label.isEmpty()) {
        // Measured at the midpoint; recorded at its final position below.
        const TGLSimpleText probe(label, mid, FTextColor, FTextBGCol, alpha, 1, 1, aTextSize);
        tw = probe.TextWidth();
        th = probe.TextHeight();
    }
    const TArrowGeometry g = CalcGeometry(StartPt, EndPt, tw, th, TopText);
    FDidTextFit = g.Fits;
    RecordPass(cex, g, FUnderColor);
    RecordPass(cex, g, FLineColor);
    if (!label.isEmpty())
        cex->AddGLPrim(
            std::make_unique<TGLSimpleText>(label, g.TextPos, FTextColor, FTextBGCol, alpha, 1, 1, aTextSize));
}

TPoint2DArray MakeArrowHead(const TPointF& Pt, float Angle, float Len, float HalfWidth)
{
    // The x values add up to zero, which puts the centroid on Pt, and the whole head is twice Len
    // long: 6 gives a base at -4 and a tip at 8.
    const TPointF local[3] = {{-2 * Len / 3, -HalfWidth}, {4 * Len / 3, 0}, {-2 * Len / 3, HalfWidth}};
    TPoint2DArray out;
    for (const TPointF& p : local) {
        const TPointF r = PtRotate(p, Angle);
        out.push_back({r.X + Pt.X, r.Y + Pt.Y});
    }
    out.push_back(out.front());
    return out;
}
