#pragma once
// Fill and stroke brushes of the drawing canvas: plain records that the canvas code turns into
// QBrush and QPen when it draws. Colours are 32-bit ARGB ($AARRGGBB).
#include "platform/Types.h"
#include <QImage>
#include <cstdint>
#include <vector>

enum class TBrushKind : uint8_t { None, Solid, Gradient, Bitmap };

enum class TGradientStyle : uint8_t { Linear, Radial };

struct TGradientPoint {
    uint32_t Color = 0xFF000000;
    float Offset = 0; // 0..1 along the gradient
};

// Placement of a radial gradient in the unit square of the filled area.
struct TGradientTransform {
    TPointF Position{0, 0};             // offset of the gradient origin from the centre
    TPointF Scale{1, 1};                // diameters of the ellipse
    TPointF RotationCenter{0.5f, 0.5f}; // centre of the ellipse
};

struct TGradient {
    TGradientStyle Style = TGradientStyle::Linear;
    std::vector<TGradientPoint> Points{{0xFF000000, 0.0f}, {0xFFFFFFFF, 1.0f}};
    // Linear axis in the unit square of the filled area (top to bottom by default).
    TPointF StartPosition{0, 0};
    TPointF StopPosition{0, 1};
    TGradientTransform RadialTransform;
};

// How a bitmap brush covers the filled area's bounds.
enum class TWrapMode : uint8_t {
    Tile,         // repeated from the bounds' top-left corner
    TileOriginal, // drawn once, unscaled, at the top-left corner
    TileStretch   // stretched over the bounds
};

struct TBrush {
    TBrushKind Kind = TBrushKind::Solid;
    uint32_t Color = 0xFF000000;
    TGradient Gradient;
    QImage Bitmap;
    TWrapMode WrapMode = TWrapMode::Tile;

    static TBrush MakeSolid(uint32_t color)
    {
        TBrush b;
        b.Color = color;
        return b;
    }
};

enum class TStrokeDash : uint8_t { Solid, Dash, Dot, DashDot, DashDotDot, Custom };
enum class TStrokeJoin : uint8_t { Miter, Round, Bevel };
enum class TStrokeCap : uint8_t { Flat, Round };

struct TStrokeBrush {
    TBrushKind Kind = TBrushKind::Solid;
    uint32_t Color = 0xFF000000;
    float Thickness = 1;
    TStrokeDash Dash = TStrokeDash::Solid;
    TStrokeJoin Join = TStrokeJoin::Miter;
    TStrokeCap Cap = TStrokeCap::Flat;
    // Custom dash: dash and gap lengths in multiples of the thickness, and the start offset.
    std::vector<float> CustomDash;
    float DashOffset = 0;

    void SetCustomDash(std::vector<float> dash, float offset)
    {
        Dash = TStrokeDash::Custom;
        CustomDash = std::move(dash);
        DashOffset = offset;
    }
};
