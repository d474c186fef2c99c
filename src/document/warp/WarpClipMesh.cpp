/*
 * Cuts textured triangles to a rectangle and paints them between 32-bit bitmaps.
 * AddRawClippedTrigTo turns each input triangle into zero or more triangles in a list.
 * PaintRawTrigs then moves their positions through a frame and hands them to one of two
 * rasterisers, which read the source through GetPixelClamped and write through SetPixelGuarded.
 * MakeWarpTexture and RenderClippedTexture work one level up: they allocate and clear a bitmap,
 * derive the frame that fits it, and let a Paint callback fill it. TPixelData holds bare pointers
 * into a QImage, so the image must outlive the mapping.
 */
#include "document/warp/WarpClipMesh.h"

#include "foundation/base/FloatMath.h"
#include "foundation/geometry/PosVector.h"
#include "weld/clipper/Clipper2Layer.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// Each 64-bit word carries four channels in 16-bit lanes, and this mask keeps the low byte of each
// lane. The spare upper byte gives a product of two bytes room, so one multiplication serves all
// four channels.
constexpr uint64_t LaneMask = 0x00FF00FF00FF00FFull;
constexpr uint64_t LaneAdd = 0x0001000100010001ull;

// Channels 0 and 2 in lanes 0 and 1, channels 1 and 3 in lanes 2 and 3.
inline uint64_t Spread(uint32_t c) { return (uint64_t(c) & 0x00FF00FFu) | ((uint64_t(c) & 0xFF00FF00u) << 24); }
// Undoes Spread. It expects each lane to hold at most 255, since higher bits would be masked off.
inline uint32_t Pack(uint64_t s) { return uint32_t(s & 0x00FF00FFu) | uint32_t((s >> 24) & 0xFF00FF00u); }
// Multiplies each lane by w (0 to 255) and divides by 255, truncating, without a division. The
// largest product, 65025, plus its own high byte 254 plus 1 is 65280, which still fits in 16 bits,
// so no lane carries into the next. For example 200 * 128 = 25600, then 25600 + 100 + 1 = 25701,
// and 25701 >> 8 = 100, the whole part of 25600 / 255.
inline uint64_t MulDiv255(uint64_t lanes, uint32_t w)
{
    uint64_t t = lanes * w;
    t = (t + ((t >> 8) & LaneMask) + LaneAdd) >> 8;
    return t & LaneMask;
}

// Round to nearest, ties to even, saturated to 64 bits (a degenerate slope never overflows).
int64_t RoundEven64(double x)
{
    // Only NaN differs from itself. It becomes 0 here because converting NaN to an integer is
    // undefined.
    if (!(x == x))
        return 0;
    // The limit lies just under 2^63 (about 9.22e18), so the cast after the clamp stays in range.
    constexpr double lim = 9.0e18;
    return int64_t(std::nearbyint(std::clamp(x, -lim, lim)));
}

// T + n * d, saturated to 64 bits (a span far off the left edge with a degenerate slope).
int64_t SatStep(int64_t T, int64_t n, int64_t d)
{
    int64_t step, r;
    // When the product itself overflows, the signs of n and d alone tell which end of the range to
    // return.
    if (__builtin_mul_overflow(n, d, &step))
        return (n < 0) != (d < 0) ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    // An overflowing sum has run in the direction of step, so the sign of step picks the limit.
    if (__builtin_add_overflow(T, step, &r))
        return step < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    return r;
}

// Drops the fraction towards zero and limits the result to 32 bits. Callers add 0.5 first, which
// rounds non-negative coordinates: 4.7 gives 5 and 4.3 gives 4.
int32_t TruncClamped(double x)
{
    if (!(x == x))
        return std::numeric_limits<int32_t>::min();
    return int32_t(std::clamp(std::trunc(x), -2147483648.0, 2147483647.0));
}

// One infinite or NaN coordinate would spread through the slopes and weights into every pixel, so
// the rasterisers and the clipper refuse the whole triangle up front.
bool FiniteTrig(const TVertexArray& t)
{
    for (const auto& v : t)
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.u) || !std::isfinite(v.v))
            return false;
    return true;
}

// Three compare-and-swap steps leave the vertices in order of rising y. Whole vertices are
// swapped, so each position keeps its texture coordinate.
void SortByY(TVertexArray& v)
{
    if (v[0].y > v[1].y)
        std::swap(v[0], v[1]);
    if (v[0].y > v[2].y)
        std::swap(v[0], v[2]);
    if (v[1].y > v[2].y)
        std::swap(v[1], v[2]);
}

// Texel fetch from 16.16 texture coordinates.
uint32_t Fetch(const TPixelData& Src, int64_t U, int64_t V, bool Bilinear)
{
    if (!Bilinear) {
        // Division truncates towards zero, and the clamp makes the narrowing to 32 bits harmless.
        // Results outside the bitmap, such as -1, are brought to the border by GetPixelClamped.
        const int64_t x = U / 65536, y = V / 65536;
        return GetPixelClamped(Src, int32_t(std::clamp<int64_t>(x, -1, INT32_MAX)),
                               int32_t(std::clamp<int64_t>(y, -1, INT32_MAX)));
    }
    // Finds the two neighbouring texels on one axis and the weight w of the upper one, i1. Texel
    // centres lie at half coordinates. For T = 131072 (coordinate 2.0, the border of texels 1 and
    // 2) a is (98305 >> 16) + 1 = 2, b is 1 and w is 127, so the two mix about evenly.
    auto axis = [](int64_t T, int32_t size, int32_t& i0, int32_t& i1, uint32_t& w) {
        int64_t a = 0;
        if (T - 0x7FFF > 0)
            a = ((T - 0x7FFF) >> 16) + 1;
        // Taken before a is limited to the last texel. With 4 texels and a = 4, b must be 3 so
        // that both neighbours are the border texel; limiting a first would give 2 and blend in
        // the wrong texel.
        int64_t b = a > 0 ? a - 1 : 0;
        a = std::min<int64_t>(a, size - 1);
        i1 = int32_t(std::max<int64_t>(a, 0));
        i0 = int32_t(std::min<int64_t>(b, INT32_MAX));
        w = uint32_t(((T + 0x7FFF) >> 8) & 255);
    };
    int32_t x0, x1, y0, y1;
    uint32_t wx, wy;
    axis(U, Src.Width, x0, x1, wx);
    axis(V, Src.Height, y0, y1, wy);
    // BlendARGB applies the weight to its first argument, so the x1 and y1 samples come first.
    // Swapping the arguments would mirror the interpolation within each texel.
    return BlendARGB(BlendARGB(GetPixelClamped(Src, x1, y1), GetPixelClamped(Src, x0, y1), wx),
                     BlendARGB(GetPixelClamped(Src, x1, y0), GetPixelClamped(Src, x0, y0), wx), wy);
}

struct TEdgeSlope {
    double dx = 0, du = 0, dv = 0;
};

// Change of x, u and v for one row downwards along the edge from a to b. The two y values must
// differ. The callers make sure by comparing the rounded rows first, since different rows imply
// different y.
TEdgeSlope Slope(const TVertex2& a, const TVertex2& b)
{
    const double inv = 1.0 / (double(b.y) - a.y);
    return {(double(b.x) - a.x) * inv, (double(b.u) - a.u) * inv, (double(b.v) - a.v) * inv};
}

// Paints one row from xl to xr. The texture position starts at the first pixel's centre, then
// advances by the fixed 16.16 steps dU and dV, which the caller computes once for the triangle.
// Both end pixels are included, so xl = 2.3 and xr = 5.6 paint pixels 2 to 6, and triangles
// sharing an edge can write the same pixel, the later one winning.
void DrawSpan(const TPixelData& Src, const TPixelData& Dst, int32_t y, float xl, float xr, float ul, float vl,
              double dudx, double dvdx, int64_t dU, int64_t dV, bool Bilinear)
{
    if (y < 0 || y >= Dst.Height)
        return;
    int32_t xs = TruncClamped(double(xl) + 0.5);
    const int32_t xe = TruncClamped(double(xr) + 0.5);
    if (xe < 0 || xs >= Dst.Width || xe < xs)
        return;
    // Distance from the true left edge to the centre of the first pixel. For xl = 2.3 the first
    // pixel is 2 and the offset is 0.2, so the texture does not jump by whole pixels as the edge
    // slides from row to row.
    const double off = double(xs) + 0.5 - xl;
    int64_t U = RoundEven64((ul + off * dudx) * 65536);
    int64_t V = RoundEven64((vl + off * dvdx) * 65536);
    // Jumps to column 0 in one step instead of walking the hidden pixels: xs = -3 advances the
    // texture by three steps. Widening xs before negating matters, as the lowest 32-bit value has
    // no 32-bit negative.
    if (xs < 0) {
        U = SatStep(U, -int64_t(xs), dU);
        V = SatStep(V, -int64_t(xs), dV);
        xs = 0;
    }
    const int32_t last = std::min(xe, Dst.Width - 1);
    for (int32_t x = xs; x <= last; ++x) {
        SetPixelGuarded(Dst, x, y, Fetch(Src, U, V, Bilinear));
        U = SatStep(U, 1, dU);
        V = SatStep(V, 1, dV);
    }
}

// Barycentric weights (b, c) of V1 and V2 for point P of the triangle, with a fallback on edges.
void EdgeAwareWeights(const TVertexArray& va, double px, double py, double& b, double& c)
{
    const double e1x = double(va[1].x) - va[0].x, e1y = double(va[1].y) - va[0].y;
    const double e2x = double(va[2].x) - va[0].x, e2y = double(va[2].y) - va[0].y;
    const double det = e1x * e2y - e2x * e1y;
    // Returns the distance from P to the segment from vertex i to vertex j. It also sets t to the
    // distance of P from vertex i as a fraction of the edge length. A zero-length edge gives t = 0
    // and the distance to its single point.
    auto segDist = [&](int i, int j, double& t) {
        const double ax = va[size_t(i)].x, ay = va[size_t(i)].y;
        const double dx = double(va[size_t(j)].x) - ax, dy = double(va[size_t(j)].y) - ay;
        const double len2 = dx * dx + dy * dy;
        double k = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
        k = std::clamp(k, 0.0, 1.0);
        const double qx = ax + k * dx - px, qy = ay + k * dy - py;
        const double len = std::sqrt(len2);
        t = len > 0 ? std::hypot(px - ax, py - ay) / len : 0;
        return std::sqrt(qx * qx + qy * qy);
    };
    double t01, t12, t20;
    const double d01 = segDist(0, 1, t01), d12 = segDist(1, 2, t12), d20 = segDist(2, 0, t20);
    if (d01 > 0.1 && d12 > 0.1 && d20 > 0.1) {
        // A triangle with almost no area has no usable weights. Everything goes to V1, which
        // avoids dividing by a determinant near zero.
        if (std::fabs(det) <= 3 * std::numeric_limits<double>::epsilon() * std::max(1.0, std::fabs(det))) {
            b = 1;
            c = 0;
            return;
        }
        const double dx = px - va[0].x, dy = py - va[0].y;
        b = (dx * e2y - e2x * dy) / det;
        c = (e1x * dy - dx * e1y) / det;
        return;
    }
    // The nearest edge decides, and ties go to the earlier one. Each t runs from the edge's first
    // vertex, which is why the edge from V2 to V0 gives V2 the weight 1 - t20.
    if (d01 <= d12 && d01 <= d20) {
        b = t01;
        c = 0;
    } else if (d12 <= d20) {
        b = 1 - t12;
        c = t12;
    } else {
        b = 0;
        c = 1 - t20;
    }
}

// Tells whether a point is inside the triangle or at most one unit from one of its edges. The
// slack covers points that clipping has moved by rounding to hundredths.
bool InTriangle(const TVertexArray& va, double px, double py)
{
    auto side = [&](int i, int j, double x, double y) {
        return (double(va[size_t(j)].x) - va[size_t(i)].x) * (y - va[size_t(i)].y) -
               (double(va[size_t(j)].y) - va[size_t(i)].y) * (x - va[size_t(i)].x);
    };
    bool inside = true;
    for (int k = 0; k < 3; ++k) {
        const int i = k, j = (k + 1) % 3, o = (k + 2) % 3;
        // Compares the side of the edge on which the point lies with the side of the opposite
        // vertex. Multiplying the two makes the test independent of the winding, and the small
        // negative limit accepts points on the edge.
        inside = inside && side(i, j, px, py) * side(i, j, va[size_t(o)].x, va[size_t(o)].y) >= -0.0001;
    }
    if (inside)
        return true;
    for (int k = 0; k < 3; ++k) {
        const TVertex2& a = va[size_t(k)];
        const TVertex2& b = va[size_t((k + 1) % 3)];
        const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
        const double len2 = dx * dx + dy * dy;
        const double t = len2 > 0 ? std::clamp(((px - a.x) * dx + (py - a.y) * dy) / len2, 0.0, 1.0) : 0;
        if (std::hypot(a.x + t * dx - px, a.y + t * dy - py) <= 1)
            return true;
    }
    return false;
}

} // namespace

// --- Pixels ----------------------------------------------------------------------------------------

TPixelData TPixelData::Map(QImage& img)
{
    // Only the pixel size is checked. The channel order does not matter because the code here
    // treats the four bytes alike.
    if (img.isNull() || img.depth() != 32)
        return {};
    // The non-const bits() detaches a shared QImage, so painting through this mapping leaves other
    // copies of the image unchanged.
    return {reinterpret_cast<uint32_t*>(img.bits()), img.width(), img.height(), int32_t(img.bytesPerLine() / 4)};
}

// Uses constBits(), which does not detach, and casts const away only to fit the common struct. Use
// the result for reading only: a write would show up in every QImage sharing the data.
TPixelData TPixelData::MapConst(const QImage& img)
{
    if (img.isNull() || img.depth() != 32)
        return {};
    return {const_cast<uint32_t*>(reinterpret_cast<const uint32_t*>(img.constBits())), img.width(), img.height(),
            int32_t(img.bytesPerLine() / 4)};
}

uint32_t BlendARGB(uint32_t A, uint32_t B, uint32_t W)
{
    // Besides saving work, this keeps flat areas exact. The two truncated parts below can add up
    // to one less than the input: a channel of 100 on both sides at W = 128 gives 50 + 49 = 99.
    if (A == B)
        return A;
    W &= 255;
    // The weights add up to 255, so no channel sum exceeds 255 and the lanes can be added without
    // a carry. A channel that is 255 in both pixels stays 255, which keeps opaque pixels opaque.
    return Pack(MulDiv255(Spread(A), W) + MulDiv255(Spread(B), 255 - W));
}

// Coordinates outside the bitmap read the nearest border pixel, and an empty mapping reads as 0.
uint32_t GetPixelClamped(const TPixelData& Data, int32_t x, int32_t y)
{
    if (!Data.Bits || Data.Width <= 0 || Data.Height <= 0)
        return 0;
    x = std::clamp(x, 0, Data.Width - 1);
    y = std::clamp(y, 0, Data.Height - 1);
    return Data.Bits[size_t(y) * size_t(Data.Stride) + size_t(x)];
}

void SetPixelGuarded(const TPixelData& Data, int32_t x, int32_t y, uint32_t C)
{
    if (Data.Bits && x >= 0 && x < Data.Width && y >= 0 && y < Data.Height)
        Data.Bits[size_t(y) * size_t(Data.Stride) + size_t(x)] = C;
}

// --- Rasterisers -----------------------------------------------------------------------------------

void DrawTexturedTriangle(const TVertexArray& Trig, const TPixelData& Src, const TPixelData& Dst, bool Bilinear)
{
    if (!Src.Bits || !Dst.Bits || !FiniteTrig(Trig))
        return;
    TVertexArray v = Trig;
    SortByY(v);
    auto all = [&](auto pred) { return pred(v[0]) && pred(v[1]) && pred(v[2]); };
    if (all([](const TVertex2& p) { return p.y < 0; }) || all([](const TVertex2& p) { return p.x < 0; }) ||
        all([&](const TVertex2& p) { return p.y > Dst.Height; }) ||
        all([&](const TVertex2& p) { return p.x > Dst.Width; }))
        return;
    // A row belongs to the triangle when it lies in Y0 up to but not including Y2, and row Y1 goes
    // to the lower half. Heights 1.2, 4.7 and 9.1 give 1, 5 and 9, so the halves paint rows 1 to 4
    // and 5 to 8 without gap or overlap.
    const int32_t Y0 = TruncClamped(double(v[0].y) + 0.5), Y1 = TruncClamped(double(v[1].y) + 0.5),
                  Y2 = TruncClamped(double(v[2].y) + 0.5);
    // Also protects the slope of the long edge: with Y2 above Y0 the two heights cannot be equal.
    if (Y2 <= Y0)
        return;
    const TEdgeSlope L = Slope(v[0], v[2]); // the long edge
    // The long edge at V1's row, and the texture gradients along x there.
    const double dy01 = double(v[1].y) - v[0].y;
    const double lx = v[0].x + L.dx * dy01, lu = v[0].u + L.du * dy01, lv = v[0].v + L.dv * dy01;
    // Decides on which side the long edge lies. At the height of V1 it passes either right or left
    // of V1, and this stays true for both halves.
    const bool longRight = lx > v[1].x;
    const double width = longRight ? lx - v[1].x : v[1].x - lx;
    // The width is the divisor of the texture gradients, so a sliver this thin is not painted.
    if (std::fabs(width) <= 0.0001)
        return;
    const double xl = longRight ? v[1].x : lx, xr = longRight ? lx : v[1].x;
    const double ul = longRight ? v[1].u : lu, ur = longRight ? lu : v[1].u;
    const double vl = longRight ? v[1].v : lv, vr = longRight ? lv : v[1].v;
    // The mapping from position to texture is affine, so the change per pixel along x is the same
    // on every row and is computed once, at the widest one.
    const double dudx = (ur - ul) / (xr - xl), dvdx = (vr - vl) / (xr - xl);
    const int64_t dU = RoundEven64(dudx * 65536), dV = RoundEven64(dvdx * 65536);

    if (Y0 < Y1) {
        const TEdgeSlope S = Slope(v[0], v[1]);
        const TEdgeSlope& left = longRight ? S : L;
        const TEdgeSlope& right = longRight ? L : S;
        int32_t y = Y0;
        // Distance from the top vertex to the centre of the first row, for example 1.5 - 1.2 =
        // 0.3. Both edges are advanced by it so that they are sampled at row centres.
        double off = double(Y0) + 0.5 - v[0].y;
        if (y < 0) { // rows above the bitmap are skipped in one step
            off += -double(y);
            y = 0;
        }
        float x0 = float(v[0].x + off * left.dx), x1 = float(v[0].x + off * right.dx);
        float u0 = float(v[0].u + off * left.du), w0 = float(v[0].v + off * left.dv);
        for (const int32_t last = std::min(Y1 - 1, Dst.Height - 1); y <= last; ++y) {
            DrawSpan(Src, Dst, y, x0, x1, u0, w0, dudx, dvdx, dU, dV, Bilinear);
            x0 = float(x0 + left.dx);
            x1 = float(x1 + right.dx);
            u0 = float(u0 + left.du);
            w0 = float(w0 + left.dv);
        }
    }
    if (Y1 < Y2) {
        const TEdgeSlope S = Slope(v[1], v[2]);
        const TEdgeSlope& left = longRight ? S : L;
        const TEdgeSlope& right = longRight ? L : S;
        int32_t y = Y2 - 1;
        // The same offset measured from the bottom vertex, and therefore usually negative: row 8
        // with the vertex at 9.1 gives 8.5 - 9.1 = -0.6. The loop runs upwards and subtracts the
        // slopes.
        double off = double(Y2) - 0.5 - v[2].y;
        if (y >= Dst.Height) { // rows below the bitmap are skipped in one step
            off -= double(y - (Dst.Height - 1));
            y = Dst.Height - 1;
        }
        float x0 = float(v[2].x + off * left.dx), x1 = float(v[2].x + off * right.dx);
        float u0 = float(v[2].u + off * left.du), w0 = float(v[2].v + off * left.dv);
        for (const int32_t first = std::max(Y1, 0); y >= first; --y) {
            DrawSpan(Src, Dst, y, x0, x1, u0, w0, dudx, dvdx, dU, dV, Bilinear);
            x0 = float(x0 - left.dx);
            x1 = float(x1 - right.dx);
            u0 = float(u0 - left.du);
            w0 = float(w0 - left.dv);
        }
    }
}

// Tests every pixel of the triangle's box and computes its texture position from scratch, so no
// rounding error builds up along a row. The cost follows the area of the box, not of the triangle.
void DrawTexturedTrianglePrecise(const TVertexArray& Trig, const TPixelData& Src, const TPixelData& Dst, bool Bilinear)
{
    if (!Src.Bits || !Dst.Bits || !FiniteTrig(Trig))
        return;
    TVertexArray v = Trig;
    SortByY(v);
    // Moving the texture by half a texel puts texel centres on whole numbers. The floor then names
    // the left or upper neighbour and the fraction is the blend position: 3.5 becomes 3.0, which
    // reads texel 3 alone.
    for (auto& p : v) {
        p.u -= 0.5f;
        p.v -= 0.5f;
    }
    const float minX = std::min({v[0].x, v[1].x, v[2].x}), maxX = std::max({v[0].x, v[1].x, v[2].x});
    if (v[2].y < 0 || v[0].y >= Dst.Height || maxX < 0 || minX >= Dst.Width)
        return;
    // The box is cut to the destination, so a huge triangle costs no more than the bitmap's own
    // pixels.
    const int32_t bx0 = std::max(0, FloorS(minX)), bx1 = std::min(Dst.Width - 1, CeilS(maxX));
    const int32_t by0 = std::max(0, FloorS(v[0].y)), by1 = std::min(Dst.Height - 1, CeilS(v[2].y));
    const double e1x = double(v[1].x) - v[0].x, e1y = double(v[1].y) - v[0].y;
    const double e2x = double(v[2].x) - v[0].x, e2y = double(v[2].y) - v[0].y;
    const double det = e1x * e2y - e2x * e1y;
    // For a triangle without area the factor 1 replaces a division by a value near zero.
    const double inv = std::fabs(det) <= 3 * std::numeric_limits<double>::epsilon() ? 1.0 : 1.0 / det;
    for (int32_t y = by0; y <= by1; ++y)
        for (int32_t x = bx0; x <= bx1; ++x) {
            const double dx = x - double(v[0].x), dy = y - double(v[0].y);
            // Here c is the weight of v[1] and b that of v[2], the reverse of the naming in
            // EdgeAwareWeights.
            const double c = (dx * e2y - e2x * dy) * inv;
            const double b = (e1x * dy - dx * e1y) * inv;
            // The slack of 0.01 accepts pixels slightly outside, so rounding does not open seams
            // between neighbouring triangles. It is a fraction of the triangle's extent, not a
            // pixel distance.
            if (c < -0.01 || b < -0.01 || c + b > 1.01)
                continue;
            const double u = c * v[1].u + b * v[2].u + (1 - c - b) * v[0].u;
            const double w = c * v[1].v + b * v[2].v + (1 - c - b) * v[0].v;
            const int32_t ix = FloorS(float(u)), iy = FloorS(float(w));
            uint32_t col;
            if (!Bilinear) {
                col = GetPixelClamped(Src, ix, iy);
            } else {
                // Weight of the left texel, which BlendARGB takes first. A fraction of 0.25 gives
                // 0.75 * 255 = 191.25, rounded to 191.
                const uint32_t wx = uint32_t(RoundEven64((1 - (u - std::floor(u))) * 255));
                const uint32_t wy = uint32_t(RoundEven64((1 - (w - std::floor(w))) * 255));
                // Adding 1 to the largest 32-bit value would overflow. Staying put changes
                // nothing, as both indices are clamped to the border anyway.
                const int32_t ix1 = ix == INT32_MAX ? ix : ix + 1, iy1 = iy == INT32_MAX ? iy : iy + 1;
                const uint32_t top = BlendARGB(GetPixelClamped(Src, ix, iy), GetPixelClamped(Src, ix1, iy), wx);
                const uint32_t bottom = BlendARGB(GetPixelClamped(Src, ix, iy1), GetPixelClamped(Src, ix1, iy1), wx);
                col = BlendARGB(top, bottom, wy);
            }
            SetPixelGuarded(Dst, x, y, col);
        }
}

// --- Clipping --------------------------------------------------------------------------------------

void TClippedMesh::AddRawClippedTrig(const TVertexArray& VA, const TClipRectD& ClipBounds)
{
    AddRawClippedTrigTo(&FRawTrigs, VA, ClipBounds);
}

// Triangles fully inside are appended unchanged and those fully beyond one side are dropped. The
// rest are clipped as integer polygons, given texture coordinates from the original triangle and
// split into a fan. Triangles with a non-finite coordinate add nothing.
void TClippedMesh::AddRawClippedTrigTo(TRawTrigList* TL, const TVertexArray& VA, const TClipRectD& R)
{
    if (!TL || !FiniteTrig(VA))
        return;
    auto in = [&](const TVertex2& p) { return R.Left <= p.x && p.x <= R.Right && R.Top <= p.y && p.y <= R.Bottom; };
    if (in(VA[0]) && in(VA[1]) && in(VA[2])) {
        TL->push_back({VA});
        return;
    }
    auto all = [&](auto pred) { return pred(VA[0]) && pred(VA[1]) && pred(VA[2]); };
    // Catches only triangles with all three vertices beyond the same side. One that passes a
    // corner of the rectangle gets through and is left to the clipper.
    if (all([&](const TVertex2& p) { return p.x < R.Left; }) || all([&](const TVertex2& p) { return p.x > R.Right; }) ||
        all([&](const TVertex2& p) { return p.y < R.Top; }) || all([&](const TVertex2& p) { return p.y > R.Bottom; }))
        return;
    // Two decimal places, as integers for the rectangle clipper.
    auto toInt = [](double d) { return int64_t(std::llround(std::clamp(d * 100, -4.0e18, 4.0e18))); };
    TPath64 path;
    for (const auto& p : VA)
        path.emplace_back(toInt(p.x), toInt(p.y));
    const TPath64 clipped = RectClip(TRect64(toInt(R.Left), toInt(R.Top), toInt(R.Right), toInt(R.Bottom)), path);
    std::vector<std::pair<double, double>> pts;
    pts.reserve(clipped.size());
    for (const auto& p : clipped)
        pts.emplace_back(double(p.X) / 100, double(p.Y) / 100);
    // Only the first point is checked. It would be the hub of the fan, so a stray one would spoil
    // every triangle produced.
    if (pts.size() > 2 && !InTriangle(VA, pts[0].first, pts[0].second))
        pts.erase(pts.begin());
    if (pts.size() < 3)
        return;
    std::vector<TVertex2> out;
    out.reserve(pts.size());
    for (const auto& [px, py] : pts) {
        double b, c;
        EdgeAwareWeights(VA, px, py, b, c);
        const double a = 1 - b - c;
        out.push_back({float(px), float(py), float(a * VA[0].u + b * VA[1].u + c * VA[2].u),
                       float(a * VA[0].v + b * VA[1].v + c * VA[2].v)});
    }
    // Splitting from the first point works because a triangle cut by a rectangle is convex. Five
    // points give the three triangles 0-1-2, 0-2-3 and 0-3-4.
    for (size_t k = 1; k + 1 < out.size(); ++k)
        TL->push_back({{out[0], out[k], out[k + 1]}});
}

QImage As32Bit(const QImage& img)
{
    if (img.isNull() || img.depth() == 32)
        return img;
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void PaintRawTrigs(const QImage& Src, QImage& Dst, const TPosVector& Frame, const TRawTrigList& Trigs, bool Fast)
{
    // Must stay a named local, because the mapping s points into it. It also holds a reference to
    // the pixels, so if Src and Dst share data, mapping Dst detaches it and the reads still see
    // the unpainted source.
    const QImage src = As32Bit(Src);
    const TPixelData s = TPixelData::MapConst(src);
    const TPixelData d = TPixelData::Map(Dst);
    if (!s.Bits || !d.Bits)
        return;
    for (const TRawTrig& t : Trigs) {
        TVertexArray va = t.VA;
        // Only positions go through the frame. Texture coordinates already refer to source pixels
        // and stay as they are.
        for (auto& p : va) {
            const TPointF q = PosVecToPt(Frame, {p.x, p.y});
            p.x = q.X;
            p.y = q.Y;
        }
        if (Fast)
            DrawTexturedTriangle(va, s, d, true);
        else
            DrawTexturedTrianglePrecise(va, s, d, true);
    }
}

float WarpTextureScale(const QImage& src, float w, float h, float refW, float refH, float ViewScale, int32_t MaxImgSize)
{
    // Starts from the view scale and raises it if the source's longer side has more pixels. A 1000
    // x 500 source with refW = 200 at view scale 2 covers 400 pixels, so e becomes 1000 / 200 = 5.
    float e = ViewScale;
    if (src.height() > src.width()) {
        if (src.height() > refH * e)
            e = float(src.height()) / refH;
    } else if (src.width() > refW * e) {
        e = float(src.width()) / refW;
    }
    // The size limit comes last and so wins over resolution. With w = 900 and a limit of 4096, e =
    // 5 would need 4500 pixels and falls to about 4.55. The height is then tested with the reduced
    // scale.
    if (w * e > MaxImgSize)
        e = float(MaxImgSize) / w;
    if (h * e > MaxImgSize)
        e = float(MaxImgSize) / h;
    return e;
}

void RenderClippedTexture(QPainter* ACanvas, const TBounds2D& ScreenBounds, const TBounds2D& ViewBounds,
                          const TPosVector& Frame, float AOpacity, const TTexturePainter& Paint)
{
    if (!ACanvas)
        return;
    const TBounds2D C = BoundsIntersection(ScreenBounds, ViewBounds);
    if (!BoundsValid(C))
        return;
    // Rounding up keeps a partly covered last row or column. The limit below bounds the memory
    // that one call can ask for.
    const int32_t w = CeilS(BoundsWidth(C)), h = CeilS(BoundsHeight(C));
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384)
        return;
    QImage bm(w, h, QImage::Format_ARGB32_Premultiplied);
    if (bm.isNull())
        return;
    // A QImage created by size starts with undefined pixels, and the painter covers only part of
    // them, so the rest must be made transparent first.
    bm.fill(0);
    TPosVector shifted = Frame;
    // Moves the frame so that C.Min falls on pixel (0, 0); drawImage puts the bitmap back at
    // C.Min. A frame origin of (130, 80) with C.Min at (100, 50) becomes (30, 30).
    shifted.OriginPt = PtSub(shifted.OriginPt, C.Min);
    Paint(bm, shifted);
    ACanvas->save();
    ACanvas->setRenderHint(QPainter::SmoothPixmapTransform, false);
    ACanvas->setOpacity(AOpacity);
    ACanvas->drawImage(QPointF(C.Min.X, C.Min.Y), bm);
    ACanvas->restore();
}

bool MakeWarpTexture(const QImage& ASrcBM, const TBounds2D& B, float refW, float refH, const TPosVector& DstJTM,
                     float ViewScale, int32_t MaxImgSize, QImage& WarpBM, TPosVector& WarpJTM,
                     const TTexturePainter& Paint)
{
    const float w = BoundsWidth(B), h = BoundsHeight(B);
    // Written as a negation so that NaN sizes are refused along with zero and negative ones.
    if (!(w > 0) || !(h > 0))
        return false;
    const float e = WarpTextureScale(ASrcBM, w, h, refW, refH, ViewScale, MaxImgSize);
    // The two extra pixels are the border, one on each side, so a side can exceed MaxImgSize by 2.
    const int32_t bw = RoundCurrent(double(w) * e) + 2, bh = RoundCurrent(double(h) * e) + 2;
    if (bw <= 0 || bh <= 0)
        return false;
    WarpBM = QImage(bw, bh, QImage::Format_ARGB32_Premultiplied);
    if (WarpBM.isNull())
        return false;
    WarpBM.fill(0);
    // Scales by e and places B.Min on pixel (1, 1), just inside the border. With B.Min.X = 10 and
    // e = 2 the origin is -19, and 10 * 2 - 19 = 1.
    Paint(WarpBM, {{1 - B.Min.X * e, 1 - B.Min.Y * e}, {e, 0}, {0, e}});
    // Uses the exact extents w * e and h * e, not the rounded bitmap size, so that the matrix is
    // the true inverse of the painting frame and the picture does not stretch by a fraction of a
    // pixel.
    const TCornerTriple from{{1, 1}, {w * e + 1, 1}, {1, h * e + 1}};
    WarpJTM = AffineFrom3Pts(from, PosVecMapCorners(DstJTM, BoundsToCorners(B)));
    return true;
}
