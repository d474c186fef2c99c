#pragma once
// The zigzag design of the large-design walks: paths of many points across the page, as shapes in
// the editor's list or as the SVG a generated pattern is.
#include "document/BezierShape.h"
#include <QByteArray>
#include <random>

namespace bench_design {

// One open path of N points zigzagging from (X, Y) across W, H high.
inline TRefPtr<TBezierShape> Zigzag(float X, float Y, float W, float H, int N)
{
    TBezierCurvePtr c = NewBezierCurve();
    c->BeginUpdate();
    c->ReservePts(N);
    c->MoveTo({X, Y});
    for (int i = 1; i < N; ++i)
        c->Lineto({X + W * float(i) / float(N - 1), i % 2 ? Y + H : Y});
    c->EndUpdate();
    auto s = MakeRef<TBezierShape>(std::move(c));
    s->SetCol(0xFF000000);
    return s;
}

// Paths of points zigzagging across the page in short relative steps, as a generated pattern is.
inline QByteArray ZigzagSvg(int paths, int points)
{
    std::mt19937 rng(98);
    std::uniform_int_distribution<int> dx(1, 4), dy(1, 9);
    QByteArray s = "<svg xmlns='http://www.w3.org/2000/svg' width='1000mm' height='1000mm' viewBox='0 0 10000 10000'>";
    s.reserve(qsizetype(paths) * points * 5 + 4096);
    for (int i = 0; i < paths; ++i) {
        s += "<path fill='none' stroke='#" + QByteArray::number(0x102030 + i * 977 % 0xE0E0E0, 16).rightJustified(6, '0') +
             "' d='M" + QByteArray::number(100 + i % 40 * 240) + ' ' + QByteArray::number(100 + i / 40 * 260) + 'l';
        for (int k = 1; k < points; ++k)
            s += QByteArray::number(dx(rng)) + (k % 2 ? "," : ",-") + QByteArray::number(dy(rng)) + ' ';
        s += "'/>";
    }
    return s + "</svg>";
}

} // namespace bench_design
