/*
 * Draws a colour wheel, a hue ring around a disc or square for saturation and value, and turns
 * drags of its two markers into colour changes. FCurrHue, FCurrSat and FCurrVal hold the colour;
 * painting maps them to screen points, and the mouse methods map screen points back. Ring and
 * field are kept in FCachedBM, which is dropped when colour, shape, scale or background changes
 * and rebuilt at the next paint. A drag runs MouseDown, MouseMove, MouseUp, with FCurrMouseNode
 * naming the marker held.
 */
#include "shell/dialogs/ColorWheelClassSR.h"

#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfSqrt2 = 0.707106781;

int32_t RoundI(double x) { return int32_t(std::nearbyint(x)); }

// std::clamp would let NaN through, so non-finite input becomes 0.
float Clamp01(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

// On the rim of the disc, rounding can push the argument just below 0, where sqrt would give NaN.
double SafeSqrt(double x) { return x > 0 ? std::sqrt(x) : 0.0; }

uint32_t Blend(uint32_t c, uint32_t bg, double weight)
{
    const uint32_t w = uint32_t(std::clamp(RoundI(255 * weight), 0, 255));
    const auto ch = [&](int shift) {
        const uint32_t x = ((c >> shift) & 255) * w + ((bg >> shift) & 255) * (255 - w);
        // Divides by 255 with shifts: channel 200 at full weight gives x = 51000, then 51000 + 199
        // + 1 = 51200, and 51200 / 256 = 200.
        return ((x + (x >> 8) + 1) >> 8) << shift;
    };
    return 0xFF000000u | ch(16) | ch(8) | ch(0);
}

float Dist(TPointF a, TPointF b) { return float(std::hypot(double(a.X) - b.X, double(a.Y) - b.Y)); }

// A value within 0.05 of 0, 0.5 or 1 lands on it.
float SnapHalf(float v)
{
    for (float t : {0.0f, 0.5f, 1.0f})
        if (std::fabs(v - t) <= 0.05f)
            return t;
    return v;
}

} // namespace

TColorWheelDrawerSR::TColorWheelDrawerSR(int32_t aPureSize, float aScale)
    : FPureSize(std::max(0, aPureSize)), FScale(aScale > 0 ? aScale : 1)
{
    FFixedHueColors = true;
    CalcGeometry();
}

bool TColorWheelDrawerSR::UpdateScale(float aScale, int32_t aPureSize)
{
    if (!(aScale > 0))
        aScale = 1;
    aPureSize = std::max(0, aPureSize);
    // Unchanged input keeps the bitmap; RenderToNativeCanvas relies on this, as it calls here at
    // each paint.
    if (aScale == FScale && aPureSize == FPureSize)
        return false;
    FCachedBM.reset();
    FScale = aScale;
    FPureSize = aPureSize;
    CalcGeometry();
    return true;
}

// Works from the outside in. Size 200 at scale 1 gives a ring from 93 in to 80, a disc of radius
// 68 and half a square's side of round(80 / 1.4142 - 5) = 52, whose corners stay inside the ring.
void TColorWheelDrawerSR::CalcGeometry()
{
    FSize = int32_t(std::ceil(double(FScale) * FPureSize));
    FHueRad2 = FSize / 2 - RoundI(7.0 * FScale);
    FHueRad1 = FHueRad2 - RoundI(13.0 * FScale);
    FSolidRad = FHueRad1 - RoundI(12.0 * FScale);
    FSquareRad = RoundI(FHueRad1 / std::sqrt(2.0) - 5);
}

TPointF TColorWheelDrawerSR::SVCentre() const { return {float(FSize / 2), float(FSize / 2)}; }

TPointF TColorWheelDrawerSR::HueCentre() const { return {FSize * 0.5f, FSize * 0.5f}; }

// Splits the hue circle into six sectors, with f the position within one. H 0.5 with S and V 1
// gives h 3, sector 3, p 0 and q 1, so 0xFF00FFFF.
uint32_t TColorWheelDrawerSR::HSVToRGB(float H, float S, float V)
{
    double r = V, g = V, b = V;
    if (S != 0) {
        const double h = double(H) * 6;
        const double i = std::floor(h);
        const double f = h - i;
        const double p = V * (1.0 - S), q = V * (1.0 - S * f), t = V * (1.0 - S * (1.0 - f));
        // H 1 gives 6 % 6 = 0, the same red as H 0. The remainder of a negative number can be
        // negative, hence the correction.
        int sector = int(i) % 6;
        if (sector < 0)
            sector += 6;
        switch (sector) {
        case 0: r = V, g = t, b = p; break;
        case 1: r = q, g = V, b = p; break;
        case 2: r = p, g = V, b = t; break;
        case 3: r = p, g = q, b = V; break;
        case 4: r = t, g = p, b = V; break;
        default: r = V, g = p, b = q; break;
        }
    }
    const auto c = [](double x) { return uint32_t(std::clamp(RoundI(255 * x), 0, 255)); };
    return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
}

// The largest channel picks the third of the circle, the other two the place in it. 0xFF0080 gives
// h = (0 - 128) / 255 = -0.502, then -30.1 degrees, plus 360 is 329.9, so H is about 0.916.
void TColorWheelDrawerSR::RGBToHSV(uint32_t Col, float& H, float& S, float& V)
{
    const double R = (Col >> 16) & 255, G = (Col >> 8) & 255, B = Col & 255;
    const double mx = std::max({R, G, B}), mn = std::min({R, G, B});
    const double delta = mx - mn;
    const double s = mx > 0 ? delta * 255 / mx : 0;
    double h = -1;
    if (s != 0) {
        if (R == mx)
            h = (G - B) / delta;
        else if (G == mx)
            h = (B - R) / delta + 2;
        else
            h = (R - G) / delta + 4;
    }
    h *= 60;
    if (h < 0)
        h += 360;
    H = float(h / 360);
    S = float(s / 255);
    V = float(mx / 255);
}

uint32_t TColorWheelDrawerSR::GetCurrColor() const { return HSVToRGB(FCurrHue, FCurrSat, FCurrVal); }

void TColorWheelDrawerSR::SetNewColor(uint32_t Col)
{
    RGBToHSV(Col, FCurrHue, FCurrSat, FCurrVal);
    FCachedBM.reset();
}

void TColorWheelDrawerSR::SetCurrHue(float v)
{
    FCurrHue = Clamp01(v);
    FCachedBM.reset();
}

void TColorWheelDrawerSR::SetCurrSat(float v)
{
    FCurrSat = Clamp01(v);
    FCachedBM.reset();
}

void TColorWheelDrawerSR::SetCurrVal(float v)
{
    FCurrVal = Clamp01(v);
    FCachedBM.reset();
}

void TColorWheelDrawerSR::SetIsSquare(bool v)
{
    if (v == FIsSquare)
        return;
    FIsSquare = v;
    FCachedBM.reset();
}

void TColorWheelDrawerSR::Invalidate(bool NeedNewBitmap)
{
    if (NeedNewBitmap)
        FCachedBM.reset();
}

TPointF TColorWheelDrawerSR::GridMapXY(TPointF P)
{
    const double u = kHalfSqrt2 * (double(P.X) - P.Y), v = kHalfSqrt2 * (double(P.X) + P.Y);
    constexpr double k = 2.82842712;
    const double uu = u * u, vv = v * v;
    const double S = 0.5 + 0.25 * (SafeSqrt(2 + uu - vv + k * u) - SafeSqrt(2 + uu - vv - k * u));
    const double V = 0.5 - 0.25 * (SafeSqrt(2 - uu + vv + k * v) - SafeSqrt(2 - uu + vv - k * v));
    return {float(S), float(V)};
}

// Inverse of GridMapXY: S 1 and V 1 give x 1 and y -1, then u 0.707 and v -0.707, and turning back
// gives (0, -1), the top of the disc.
TPointF TColorWheelDrawerSR::UnGridMap(TPointF P)
{
    const double x = 2.0 * P.X - 1, y = 2.0 * (1.0 - P.Y) - 1;
    const double u = x * SafeSqrt(1 - y * y / 2), v = y * SafeSqrt(1 - x * x / 2);
    return {float(kHalfSqrt2 * (u + v)), float(kHalfSqrt2 * (v - u))};
}

TPointF TColorWheelDrawerSR::GetCurrScreenHuePoint() const
{
    const TPointF c = HueCentre();
    const double r = (FHueRad1 + FHueRad2) * 0.5, a = double(FCurrHue) * kTwoPi;
    return {float(c.X + r * std::cos(a)), float(c.Y + r * std::sin(a))};
}

TPointF TColorWheelDrawerSR::GetCurrScreenSVPoint() const
{
    const TPointF c = SVCentre();
    if (FIsSquare)
        return {float(c.X + (2.0 * FCurrSat - 1) * FSquareRad), float(c.Y + (1.0 - 2.0 * FCurrVal) * FSquareRad)};
    const TPointF d = UnGridMap({FCurrSat, FCurrVal});
    return {float(c.X + double(FSolidRad) * d.X), float(c.Y + double(FSolidRad) * d.Y)};
}

float TColorWheelDrawerSR::GetHueFromScreen(float x, float y) const
{
    const TPointF c = HueCentre();
    // atan2 gives -pi to pi, so angles above the centre need a full turn added. Straight up is -pi
    // / 2, then 3 pi / 2, which gives 0.75.
    double a = std::atan2(double(y) - c.Y, double(x) - c.X);
    if (a < 0)
        a += kTwoPi;
    return float(a / kTwoPi);
}

TPointF TColorWheelDrawerSR::GetSVPointFromScreen(float x, float y) const
{
    const TPointF c = SVCentre();
    if (FIsSquare) {
        if (FSquareRad == 0)
            return {0, 0};
        const double S = 0.5 + (double(x) - c.X) * 0.5 / FSquareRad, V = 0.5 - (double(y) - c.Y) * 0.5 / FSquareRad;
        return {float(std::clamp(S, -1.0, 1.0)), float(std::clamp(V, -1.0, 1.0))};
    }
    if (FSolidRad == 0)
        return {0, 0};
    double dx = (double(x) - c.X) / FSolidRad, dy = (double(y) - c.Y) / FSolidRad;
    const double r = std::hypot(dx, dy);
    // A point outside the disc is pulled to the rim along its radius, so a drag may leave the
    // disc: (3, 4) becomes (0.6, 0.8).
    if (r > 1) {
        dx /= r;
        dy /= r;
    }
    return GridMapXY({float(dx), float(dy)});
}

std::unique_ptr<QImage> TColorWheelDrawerSR::RenderBitmap(uint32_t BGCol, uint32_t Col) const
{
    // The margins taken off in CalcGeometry can use up a small size: 60 at scale 1 leaves a disc
    // radius of -2, and nothing is rendered.
    if (FSize <= 0 || FSolidRad <= 0)
        return nullptr;
    auto bm = std::make_unique<QImage>(FSize, FSize, QImage::Format_ARGB32_Premultiplied);
    if (bm->isNull())
        return nullptr;
    float hue = 0, sat = 0, val = 0;
    RGBToHSV(Col, hue, sat, val);
    if (sat == 0)
        hue = FCurrHue; // a grey keeps the wheel's own hue
    const uint32_t bg = 0xFF000000u | BGCol;
    const int32_t c = FSize / 2;
    // Squared radii save a root per pixel. The In and Out values lie one pixel from their edge and
    // bound the strip in which the colour fades into the background.
    const double solid2 = double(FSolidRad) * FSolidRad, solidIn2 = double(FSolidRad - 1) * (FSolidRad - 1);
    const double h1 = double(FHueRad1) * FHueRad1, h1Out = double(FHueRad1 + 1) * (FHueRad1 + 1);
    const double h2 = double(FHueRad2) * FHueRad2, h2In = double(FHueRad2 - 1) * (FHueRad2 - 1);
    for (int32_t row = 0; row < FSize; ++row) {
        auto* line = reinterpret_cast<uint32_t*>(bm->scanLine(row));
        const int32_t dy = row - c;
        for (int32_t col = 0; col < FSize; ++col) {
            const int32_t dx = col - c;
            const double r2 = double(dx) * dx + double(dy) * dy;
            uint32_t px = bg;
            if (FIsSquare && std::abs(dx) <= FSquareRad && std::abs(dy) <= FSquareRad && FSquareRad > 0) {
                px = HSVToRGB(hue, float(0.5 + dx * 0.5 / FSquareRad), float(0.5 - dy * 0.5 / FSquareRad));
            } else if (!FIsSquare && r2 < solid2) {
                const TPointF sv = GridMapXY({float(double(dx) / FSolidRad), float(double(dy) / FSolidRad)});
                px = HSVToRGB(hue, sv.X, sv.Y);
                if (r2 > solidIn2)
                    px = Blend(px, bg, 1 - (r2 - solidIn2) / (solid2 - solidIn2));
            } else if (r2 > h1 && r2 < h2) {
                double a = std::atan2(double(dy), double(dx));
                if (a < 0)
                    a += kTwoPi;
                // Fixed S and V keep the ring the same whatever the current colour is.
                px = HSVToRGB(float(a / kTwoPi), 0.95f, 0.85f);
                if (r2 < h1Out)
                    px = Blend(px, bg, (r2 - h1) / (h1Out - h1));
                if (r2 > h2In)
                    px = Blend(px, bg, 1 - (r2 - h2In) / (h2 - h2In));
            }
            line[col] = px;
        }
    }
    return bm;
}

void TColorWheelDrawerSR::RenderToCanvas(uint32_t BGCol, QPainter& Canvas)
{
    const float scale = Canvas.device() ? float(Canvas.device()->devicePixelRatioF()) : 1.0f;
    Canvas.save();
    // Undoes the device's own scaling, so that one unit is one device pixel. At ratio 2 a size of
    // 200 becomes a bitmap of 400, drawn pixel for pixel.
    Canvas.scale(1.0 / scale, 1.0 / scale);
    RenderToNativeCanvas(BGCol, Canvas, scale);
    Canvas.restore();
}

void TColorWheelDrawerSR::RenderToNativeCanvas(uint32_t BGCol, QPainter& Canvas, float Scale)
{
    FPaintPending = false;
    // Has to run before the cache is used: a new scale changes the geometry and drops the bitmap.
    UpdateScale(Scale, FPureSize);
    if (FPureSize == 0)
        return;
    // The background is blended into the bitmap's edges, so one made for another colour cannot be
    // reused.
    if (FCachedBM && FCachedBG != BGCol)
        FCachedBM.reset();
    if (!FCachedBM) {
        FCachedBM = RenderBitmap(BGCol, GetCurrColor());
        FCachedBG = BGCol;
    }
    Canvas.save();
    Canvas.setRenderHint(QPainter::Antialiasing, true);
    if (FCachedBM)
        Canvas.drawImage(QPointF(0, 0), *FCachedBM);
    const TPointF c = SVCentre();
    Canvas.setBrush(Qt::NoBrush);
    Canvas.setOpacity(0.7);
    Canvas.setPen(QPen(QColor::fromRgba(0xFF202020), FScale));
    Canvas.drawEllipse(
        QRectF(QPointF(c.X - FHueRad2 + 0.5, c.Y - FHueRad2 + 0.5), QPointF(c.X + FHueRad2, c.Y + FHueRad2)));
    Canvas.drawEllipse(
        QRectF(QPointF(c.X - FHueRad1, c.Y - FHueRad1), QPointF(c.X + FHueRad1 + 0.5, c.Y + FHueRad1 + 0.5)));
    Canvas.setOpacity(1);
    const auto disc = [&](TPointF at, double r, uint32_t fill, uint32_t outline, bool withOutline) {
        Canvas.setBrush(QColor::fromRgba(fill));
        Canvas.setPen(withOutline ? QPen(QColor::fromRgba(outline), FScale) : QPen(Qt::NoPen));
        Canvas.drawEllipse(QPointF(at.X, at.Y), r, r);
    };
    const bool svDrag = FCurrMouseNode == TColorWheelSRNode::SVNode;
    const double svR = (FIsSquare ? (svDrag ? 7.5 : 6.5) : (svDrag ? 10.0 : 8.5)) * FScale;
    const TPointF sv = GetCurrScreenSVPoint();
    disc({sv.X + 3, sv.Y + 3}, svR, 0x40000000, 0, false);
    disc(sv, svR, GetCurrColor(), 0xFFFFFFFF, true);
    const double hueR = (FCurrMouseNode == TColorWheelSRNode::HueNode ? 9.5 : 8.5) * FScale;
    const TPointF hp = GetCurrScreenHuePoint();
    disc({hp.X + 3, hp.Y + 3}, hueR, 0x10000000, 0, false);
    disc(hp, hueR, HSVToRGB(FCurrHue, 1, 1), 0xFF404040, true);
    Canvas.restore();
}

TColorWheelSRNode TColorWheelDrawerSR::NodeHitTest(float x, float y) const
{
    const TPointF p{x, y};
    const float d1 = Dist(p, GetCurrScreenSVPoint()), d2 = Dist(p, GetCurrScreenHuePoint());
    const float L = 9 * FScale;
    // The hue marker wins only when strictly nearer; at equal distance the next test picks the
    // other one.
    if (d2 < std::min(L, d1))
        return TColorWheelSRNode::HueNode;
    if (d1 < L)
        return TColorWheelSRNode::SVNode;
    return TColorWheelSRNode::None;
}

TColorWheelSRNode TColorWheelDrawerSR::MouseDown(float x, float y)
{
    FCurrMouseNode = NodeHitTest(x, y);
    FDidChange = false;
    FFirstPt = {x, y};
    FMouseOffset = {0, 0};
    if (FCurrMouseNode != TColorWheelSRNode::None) {
        const TPointF m =
            FCurrMouseNode == TColorWheelSRNode::SVNode ? GetCurrScreenSVPoint() : GetCurrScreenHuePoint();
        // The distance from the marker's centre to the grab point. MouseMove subtracts it for the
        // SV marker, which then does not jump to the pointer.
        FMouseOffset = {x - m.X, y - m.Y};
    }
    return FCurrMouseNode;
}

bool TColorWheelDrawerSR::MouseMove(float x, float y, bool ShiftDown)
{
    // FFirstPt is the last accepted point, so slow movement adds up until it reaches one pixel.
    if (FCurrMouseNode == TColorWheelSRNode::None || Dist({x, y}, FFirstPt) < 1)
        return false;
    FDidChange = true;
    if (FCurrMouseNode == TColorWheelSRNode::SVNode) {
        TPointF sv = GetSVPointFromScreen(x - FMouseOffset.X, y - FMouseOffset.Y);
        if (ShiftDown)
            sv = {SnapHalf(sv.X), SnapHalf(sv.Y)};
        SetCurrSat(sv.X);
        SetCurrVal(sv.Y);
    } else {
        float h = GetHueFromScreen(x, y);
        // Snaps to 24 steps of 15 degrees: 0.26 * 24 = 6.24, rounded to 6, gives 0.25.
        if (ShiftDown)
            h = float(std::nearbyint(double(h) * 24) / 24);
        // With V at 0 every hue shows as black; full V and S make the chosen one visible.
        if (FCurrVal == 0) {
            SetCurrVal(1);
            SetCurrSat(1);
        }
        SetCurrHue(h);
    }
    FFirstPt = {x, y};
    return true;
}

bool TColorWheelDrawerSR::MouseUp(float x, float y, bool ShiftDown)
{
    // The last move has to be handled before the node is cleared, or MouseMove would ignore it.
    // The result tells whether a move was accepted since MouseDown.
    MouseMove(x, y, ShiftDown);
    FCurrMouseNode = TColorWheelSRNode::None;
    return FDidChange;
}
