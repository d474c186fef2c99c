#pragma once
// Device pixels of a widget drawn into a picture of its window at a screen scale.
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QtMath>

namespace corvane::test {

// The device rectangle of a widget at Origin (logical, in the window) of Size: its edges rounded, as
// the window assigns the pixels a neighbour shares at a fractional scale.
inline QRect DeviceRect(QPoint Origin, QSize Size, qreal Dpr)
{
    return QRect(QPoint(qRound(Origin.x() * Dpr), qRound(Origin.y() * Dpr)),
                 QPoint(qRound((Origin.x() + Size.width()) * Dpr) - 1, qRound((Origin.y() + Size.height()) * Dpr) - 1));
}

// Pixels of Image within Rect (device pixels) that still hold Marker.
inline int PixelsLeft(const QImage& Image, const QRect& Rect, QRgb Marker)
{
    int n = 0;
    for (int y = Rect.top(); y <= Rect.bottom(); ++y)
        for (int x = Rect.left(); x <= Rect.right(); ++x)
            n += Image.pixel(x, y) == Marker;
    return n;
}

} // namespace corvane::test
