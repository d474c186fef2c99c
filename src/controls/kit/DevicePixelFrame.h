#pragma once
// Style frames on the outermost device pixels of a widget. At a fractional screen scale a style's
// one-pixel lines fall between device pixels: a top or left line lands on the neighbour's pixel and is
// cut, a bottom or right one stays a pixel inside or under a child.
#include <QRect>
#include <functional>

class QPainter;
class QStyleOptionFrame;
class QWidget;

// True when the widget's screen scale is not a whole number.
bool HasFractionalScale(const QWidget& W);

// Calls Draw with P working in device pixels of W, device pixel 0 being the one W starts on, and the
// device rectangle that the logical rectangle R of W covers.
void PaintOnDevicePixels(const QWidget& W, QPainter& P, const QRect& R, const std::function<void(const QRect&)>& Draw);

// Paints the style's shaped frame described by Opt around the whole of W on its outermost device pixels.
void PaintShapedFrameOnDevicePixels(const QWidget& W, QPainter& P, QStyleOptionFrame Opt);
