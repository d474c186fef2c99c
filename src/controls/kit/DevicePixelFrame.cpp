/*
 * Runs drawing code in a painter whose unit is one device pixel and whose origin sits on a whole
 * pixel, so that one-pixel frame lines stay sharp at fractional scales.
 */
#include "controls/kit/DevicePixelFrame.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTransform>
#include <QWidget>
#include <cmath>

bool HasFractionalScale(const QWidget& W)
{
    const qreal dpr = W.devicePixelRatioF();
    return dpr != std::floor(dpr);
}

void PaintOnDevicePixels(const QWidget& W, QPainter& P, const QRect& R, const std::function<void(const QRect&)>& Draw)
{
    const qreal dpr = W.devicePixelRatioF();
    P.save();
    P.scale(1 / dpr, 1 / dpr);
    const QTransform t = P.deviceTransform();
    P.translate(qRound(t.dx()) - t.dx(), qRound(t.dy()) - t.dy());
    // A logical edge of W onto the device pixel edge the window rounds it to.
    const auto edge = [dpr](qreal origin, int v) { return qRound(origin + v * dpr) - qRound(origin); };
    // QRect's right and bottom are inclusive, so the edge after the last pixel is converted and 1
    // taken off: at scale 1.5 and origin 0, logical columns 0 to 9 become device columns 0 to 14.
    const QRect d(QPoint(edge(t.dx(), R.left()), edge(t.dy(), R.top())),
                  QPoint(edge(t.dx(), R.right() + 1) - 1, edge(t.dy(), R.bottom() + 1) - 1));
    Draw(d);
    P.restore();
}

void PaintShapedFrameOnDevicePixels(const QWidget& W, QPainter& P, QStyleOptionFrame Opt)
{
    PaintOnDevicePixels(W, P, W.rect(), [&](const QRect& r) {
        Opt.rect = r;
        W.style()->drawControl(QStyle::CE_ShapedFrame, &Opt, &P, &W);
    });
}
