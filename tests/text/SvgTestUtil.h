#pragma once
// Shared helpers of the SVG tests: path data as short text and SVG documents from inline text.
#include "platform/PathData.h"
#include <QByteArray>
#include <QString>
#include <string>

namespace svgtest {

// "M10 10 L20 10 C1 2 3 4 5 6 Z": each entry's kind and point, numbers to 6 significant digits,
// so a comparison tolerates single-precision rounding only in the last digit shown.
inline std::string DumpPath(const TPathData* p)
{
    if (!p)
        return "nil";
    QString s;
    const auto& e = p->Entries();
    for (size_t i = 0; i < e.size(); ++i) {
        auto num = [](float v) { return QString::number(double(v), 'g', 6); };
        const TPathPoint& pt = e[i];
        if (!s.isEmpty())
            s += ' ';
        switch (pt.Kind) {
        case TPathPointKind::MoveTo: s += "M" + num(pt.Point.X) + " " + num(pt.Point.Y); break;
        case TPathPointKind::LineTo: s += "L" + num(pt.Point.X) + " " + num(pt.Point.Y); break;
        case TPathPointKind::Close: s += "Z"; break;
        case TPathPointKind::CurveTo:
            s += "C" + num(pt.Point.X) + " " + num(pt.Point.Y);
            for (int k = 1; k < 3 && i + 1 < e.size(); ++k) {
                ++i;
                s += " " + num(e[i].Point.X) + " " + num(e[i].Point.Y);
            }
            break;
        }
    }
    return s.toStdString();
}

inline QByteArray Doc(const char* body, const char* rootAttrs = "")
{
    return QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" ") +
           rootAttrs + ">" + body + "</svg>";
}

} // namespace svgtest
