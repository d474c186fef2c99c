/*
 * Converts between a paint box's logical units and device pixels, and boils dirty areas down to a
 * short list of pixel rectangles. ValidateScaleAndSize stores the scale and bounds that the other
 * mapping methods read, so it has to run before them and again after a move, resize or scale
 * change. Positions, matrix and repaint areas share one origin, the truncated device position of
 * the top left corner, and so agree on where native pixel 0 lies.
 */
#include "controls/kit/NativePaintboxWrapper.h"

#include "foundation/base/FloatMath.h"

#include <algorithm>
#include <cmath>

namespace {

// Clamps before the cast, because converting an out-of-range double to int32_t is undefined.
int32_t TruncI(double v) { return int32_t(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0)); }
int32_t RoundI(double v) { return int32_t(std::clamp(std::nearbyint(v), -2147483648.0, 2147483647.0)); }

} // namespace

bool TRectObj::Overlaps(const TRect& R1) const
{
    return R1.Top <= R.Bottom && R1.Bottom >= R.Top && R1.Right >= R.Left && R1.Left <= R.Right;
}

TRect TRectObj::Intersect(const TRect& R1) const
{
    return {std::min(R.Left, R1.Left), std::min(R.Top, R1.Top), std::max(R.Right, R1.Right),
            std::max(R.Bottom, R1.Bottom)};
}

TPoint TNativePaintboxWrapper::NativeOrigin() const
{
    return {TruncI(double(FClientBounds.Left) * FScale), TruncI(double(FClientBounds.Top) * FScale)};
}

bool TNativePaintboxWrapper::ValidateScaleAndSize(float aScale, const TRectF& aAbsRect)
{
    bool changed = false;
    if (aScale != FScale) {
        FScale = aScale;
        changed = true;
    }
    FClientBounds = aAbsRect;
    // Rounds the edges, not the width: at scale 1.5 the edges 1 and 4 become 2 and 6, a width of
    // 4. Moved by 1 they become 3 and 8, so a mere move can change the native size.
    const int32_t l = RoundI(double(aAbsRect.Left) * aScale), t = RoundI(double(aAbsRect.Top) * aScale);
    const int32_t r = RoundI(double(aAbsRect.Right) * aScale), b = RoundI(double(aAbsRect.Bottom) * aScale);
    const int32_t w = r - l, h = b - t;
    if (w != FNativeWidth || h != FNativeHeight) {
        FNativeWidth = w;
        FNativeHeight = h;
        changed = true;
    }
    return changed;
}

TPointF TNativePaintboxWrapper::GetNativePos(float x, float y) const
{
    const TPoint o = NativeOrigin();
    // Truncates in window pixels before taking the origin off: at scale 1.5 with Left 1 the origin
    // is 1, and x = 1 gives 2.5, then 2, then native 1.
    return {float(TruncI(o.X + double(x) * FScale) - o.X), float(TruncI(o.Y + double(y) * FScale) - o.Y)};
}

void TNativePaintboxWrapper::ConvertToNativePos(float& x, float& y) const
{
    const TPointF p = GetNativePos(x, y);
    x = p.X;
    y = p.Y;
}

TRectF TNativePaintboxWrapper::GetInvalidateRect(const TRect& r) const
{
    return {r.Left / FScale, r.Top / FScale, r.Right / FScale, r.Bottom / FScale};
}

QTransform TNativePaintboxWrapper::GetNativeMatrix() const
{
    if (FScale == 0)
        return {};
    const TPoint o = NativeOrigin();
    const double k = 1.0 / FScale;
    // Pixel n lands at (n + origin) / scale: with scale 2 and origin 10, pixel 4 goes to 7.
    return QTransform(k, 0, 0, k, o.X * k, o.Y * k);
}

TRepaintRectArray TNativePaintboxWrapper::GetNativeRepaintAreas(const std::vector<TRectF>* rects) const
{
    TRepaintRectArray kept;
    if (!rects || rects->empty())
        return kept;
    const TPoint o = NativeOrigin();
    for (const TRectF& r : *rects) {
        // Rounds outwards so that partly covered pixels are repainted too.
        TRect n{FloorS(float(r.Left * FScale - o.X)), FloorS(float(r.Top * FScale - o.Y)),
                CeilS(float(r.Right * FScale - o.X)), CeilS(float(r.Bottom * FScale - o.Y))};
        n = {std::max(n.Left, 0), std::max(n.Top, 0), std::min(n.Right, FNativeWidth),
             std::min(n.Bottom, FNativeHeight)};
        if (n.Right > n.Left && n.Bottom > n.Top)
            kept.push_back(n);
    }
    if (kept.size() <= 1)
        return kept;
    TRepaintRectArray merged;
    for (const TRect& k : kept) {
        TRectObj cur(k);
        bool changed = true;
        // A grown cur may reach a rectangle it passed over before, so the scan repeats until
        // nothing more is absorbed. Going backwards keeps the lower indexes valid after an erase.
        while (changed) {
            changed = false;
            for (int i = int(merged.size()) - 1; i >= 0; --i)
                if (cur.Overlaps(merged[size_t(i)])) {
                    cur.R = cur.Intersect(merged[size_t(i)]);
                    merged.erase(merged.begin() + i);
                    changed = true;
                }
        }
        merged.push_back(cur.R);
    }
    return merged;
}

float PointerPixelCentre(float Origin, float v, float Scale, int32_t NativeZero)
{
    if (!(Scale > 0))
        return v;
    const double s = Scale;
    // The 1/64 pixel makes up for a position just short of a pixel's corner: at scale 1.5 and
    // origin 0, v = 6.66 gives 9.99, which counts as pixel 10. With NativeZero 0 the result is
    // 10.5 / 1.5 = 7.
    const double device = std::floor(double(Origin) * s + double(v) * s + 1.0 / 64);
    return float((device + 0.5 - NativeZero) / s);
}
