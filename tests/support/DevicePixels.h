#pragma once
// Device pixels of a widget drawn into a picture of its window at a screen scale.
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <QtMath>
#include <string>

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

// The sides of a frame drawn on the outermost device pixels of Rect whose middle pixel in Image still
// holds Marker or shows the colour just inside the frame (near the bottom left corner): "top left" etc.
inline std::string FrameSidesMissing(const QImage& Image, const QRect& Rect, QRgb Marker)
{
    const QRgb inside = Image.pixel(Rect.left() + 4, Rect.bottom() - 4);
    const QPoint mid = Rect.center();
    const struct {
        const char* Name;
        QPoint At;
    } sides[] = {{"top", {mid.x(), Rect.top()}},
                 {"bottom", {mid.x(), Rect.bottom()}},
                 {"left", {Rect.left(), mid.y()}},
                 {"right", {Rect.right(), mid.y()}}};
    std::string missing;
    for (const auto& s : sides)
        if (const QRgb c = Image.pixel(s.At); c == Marker || c == inside)
            missing += (missing.empty() ? "" : " ") + std::string(s.Name);
    return missing;
}

// Window drawn with its children into a picture of its device pixels that starts out all Marker.
inline QImage RenderOverMarker(QWidget& Window, QRgb Marker)
{
    const qreal dpr = Window.devicePixelRatioF();
    QImage img(Window.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Marker);
    Window.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

// The sides of Child's frame missing from Window drawn at its screen scale (see FrameSidesMissing).
inline std::string ChildFrameSidesMissing(QWidget& Window, const QWidget& Child)
{
    const QRgb marker = qRgb(255, 0, 255);
    const QImage img = RenderOverMarker(Window, marker);
    return FrameSidesMissing(img, DeviceRect(Child.mapTo(&Window, QPoint(0, 0)), Child.size(), img.devicePixelRatio()),
                             marker);
}

} // namespace corvane::test
