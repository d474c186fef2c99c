#pragma once
// Brushes as the design-document body stores them: the subset of the class library's binary
// component stream ("TPF0", one object of class "TSaver" whose property "SaveObject" is the brush)
// that this system writes. Floats are 80-bit extended values, converted by hand. The reader walks
// untrusted bytes: every length is checked against what is left, unknown value types end the parse.
#include "platform/gui/Brush.h"
#include <QByteArray>
#include <cstdint>
#include <memory>

// A fill or stroke brush with the kind it was created with: entries equal to that starting kind are
// not written. Brushes the system makes start as None; those read from a body as Gradient (fill)
// or Solid (stroke).
struct TShapeFillBrush : TBrush {
    TBrushKind DefaultKind = TBrushKind::None;
};
struct TShapeStrokeBrush : TStrokeBrush {
    TBrushKind DefaultKind = TBrushKind::None;
};

QByteArray FillBrushToComponentStream(const TBrush& brush, TBrushKind defaultKind);
QByteArray StrokeBrushToComponentStream(const TStrokeBrush& brush, TBrushKind defaultKind);
// Null when the stream does not parse. The result starts as the reader's brush (fill: Gradient,
// colour 0; stroke: Solid, colour 0, thickness 1) and takes the entries found.
std::unique_ptr<TShapeFillBrush> FillBrushFromComponentStream(const QByteArray& data);
std::unique_ptr<TShapeStrokeBrush> StrokeBrushFromComponentStream(const QByteArray& data);

// x87 extended precision: sign and 15-bit exponent (bias 16383) in the top two bytes, then a 64-bit
// significand with an explicit integer bit; little-endian.
void DoubleToExtended80(double v, uint8_t out[10]);
double Extended80ToDouble(const uint8_t in[10]);
