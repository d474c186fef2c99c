#pragma once
// Bitmaps and rows the tracing tests build: discs, rings, logos, 0/1 pictures fed to the fragment
// builder with the background border it expects.
#include "tracing/RasterGrayTracer.h"
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <random>
#include <string>
#include <vector>

namespace tracefix {

// Rows of '.' (0) and digits; fed with one background column on each side and closed at the bottom.
inline std::unique_ptr<TFragList> TraceRows(const std::vector<std::string>& rows)
{
    const int w = rows.empty() ? 0 : int(rows[0].size()) + 2;
    auto fl = std::make_unique<TFragList>(w);
    int y = 0;
    for (const std::string& r : rows) {
        uint8_t* s = fl->FScanBuff();
        std::fill(s, s + w, uint8_t(0));
        for (size_t x = 0; x < r.size(); ++x)
            s[x + 1] = r[x] == '.' ? 0 : uint8_t(r[x] - '0');
        fl->UpdateScanline(y++);
    }
    std::fill(fl->FScanBuff(), fl->FScanBuff() + w, uint8_t(0));
    fl->UpdateScanline(y);
    return fl;
}

// White (or transparent) picture with black shapes drawn antialiased.
inline QImage WhiteImage(int w, int h, bool transparent = false)
{
    QImage im(w, h, QImage::Format_ARGB32);
    im.fill(transparent ? Qt::transparent : Qt::white);
    return im;
}

inline QImage DiscImage(int w, int h, double cx, double cy, double r, bool transparent = false, QColor ink = Qt::black)
{
    QImage im = WhiteImage(w, h, transparent);
    QPainter p(&im);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(cx, cy), r, r);
    return im;
}

inline QImage RingImage(int w, int h, double cx, double cy, double r1, double r2)
{
    QImage im = WhiteImage(w, h);
    QPainter p(&im);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addEllipse(QPointF(cx, cy), r1, r1);
    path.addEllipse(QPointF(cx, cy), r2, r2);
    path.setFillRule(Qt::OddEvenFill);
    p.fillPath(path, Qt::black);
    return im;
}

// A logo (ring, bar and a square with a round hole), antialiased, with seeded noise of +-amp.
inline QImage NoisyLogo(int w, int h, int amp, uint32_t seed)
{
    QImage im = WhiteImage(w, h);
    {
        QPainter p(&im);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addEllipse(QPointF(w * 0.3, h * 0.35), w * 0.2, w * 0.2);
        path.addEllipse(QPointF(w * 0.3, h * 0.35), w * 0.1, w * 0.1);
        path.addRect(w * 0.6, h * 0.15, w * 0.3, h * 0.3);
        path.addEllipse(QPointF(w * 0.75, h * 0.3), w * 0.06, w * 0.06);
        path.addRect(w * 0.1, h * 0.75, w * 0.8, h * 0.08);
        path.setFillRule(Qt::OddEvenFill);
        p.fillPath(path, QColor(20, 30, 120));
    }
    if (amp > 0) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> d(-amp, amp);
        for (int y = 0; y < h; ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(im.scanLine(y));
            for (int x = 0; x < w; ++x) {
                const int n = d(rng);
                auto c = [&](int v) { return std::clamp(v + n, 0, 255); };
                row[x] = qRgba(c(qRed(row[x])), c(qGreen(row[x])), c(qBlue(row[x])), 255);
            }
        }
    }
    return im;
}

} // namespace tracefix
