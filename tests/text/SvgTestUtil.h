#pragma once
// Shared helpers of the SVG tests: path data as short text, SVG documents from inline text, and
// the job bounds of an imported tree's leaves.
#include "document/ShapeBase.h"
#include "platform/PathData.h"
#include <QBuffer>
#include <QImage>
#include <QByteArray>
#include <QString>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace svgtest {

// Every leaf's job bounds, in tree order.
inline std::vector<std::array<float, 4>> LeafBounds(const TShape* s)
{
    std::vector<std::array<float, 4>> out;
    std::function<void(const TShape*)> walk = [&](const TShape* n) {
        if (n->GetCount() == 0) {
            const TBounds2D& b = n->JobBounds();
            out.push_back({b.Min.X, b.Min.Y, b.Max.X, b.Max.Y});
        }
        for (int32_t i = 0; i < n->GetCount(); ++i)
            walk(n->GetChild(i));
    };
    walk(s);
    return out;
}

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

// A data URI of a w by h PNG of one colour.
inline QByteArray PngDataUri(int w, int h, QRgb color)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(color);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return "data:image/png;base64," + bytes.toBase64();
}

// A data URI of a PNG that declares w by h pixels and holds no picture data (header, an empty data
// chunk, end): its size is read, and decoding it fails without a pixel read.
inline QByteArray HeaderOnlyPngDataUri(uint32_t w, uint32_t h)
{
    auto be32 = [](QByteArray& out, uint32_t v) {
        for (int shift : {24, 16, 8, 0})
            out += char((v >> shift) & 0xFF);
    };
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    auto chunk = [&](const QByteArray& typeAndData) {
        be32(png, uint32_t(typeAndData.size() - 4));
        png += typeAndData;
        uint32_t crc = 0xFFFFFFFFu;
        for (char ch : typeAndData) {
            crc ^= uint8_t(ch);
            for (int k = 0; k < 8; ++k)
                crc = crc & 1 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
        }
        be32(png, crc ^ 0xFFFFFFFFu);
    };
    QByteArray ihdr = "IHDR";
    be32(ihdr, w);
    be32(ihdr, h);
    ihdr += QByteArray("\x08\x02\x00\x00\x00", 5); // 8-bit RGB, deflate, no filter, no interlace
    chunk(ihdr);
    chunk("IDAT");
    chunk("IEND");
    return "data:image/png;base64," + png.toBase64();
}

// A seeded generator of path texts in every spelling the grammar allows: both cases, implicit
// repeated parameter sets, separators of blanks, commas or none before a minus sign, numbers
// with leading dots and exponents, and arc flags packed without separators.
class PathTextGen {
public:
    // withArcs false leaves A commands out (for comparisons with a renderer whose arcs are
    // approximated differently).
    explicit PathTextGen(uint32_t seed, bool withArcs = true) : fState(seed * 2654435761u + 1), fArcs(withArcs) {}

    QByteArray Make()
    {
        QByteArray d;
        const int cmds = 1 + int(Next() % 12);
        AppendCommand(d, Next() % 2 ? 'M' : 'm', 1);
        for (int i = 0; i < cmds; ++i) {
            static const char kLetters[] = "MLHVCSQTZA";
            char c = kLetters[Next() % (fArcs ? 10 : 9)];
            if (c == 'A' && !fArcs)
                c = 'Z';
            if (Next() % 2)
                c = char(c + 32);
            AppendCommand(d, c, 1 + int(Next() % 3));
        }
        return d;
    }

private:
    uint32_t Next()
    {
        fState ^= fState << 13;
        fState ^= fState >> 17;
        fState ^= fState << 5;
        return fState;
    }

    QByteArray Num(double lo, double hi)
    {
        const double v = lo + (hi - lo) * (Next() % 100000) / 100000.0;
        QByteArray s;
        switch (Next() % 4) {
        case 0: s = QByteArray::number(std::round(v)); break;
        case 1: s = QByteArray::number(v, 'f', 2); break;
        case 2: s = QByteArray::number(v / 10, 'e', 3); break; // written with an exponent
        default: {
            // A leading dot: ".25" and "-.25".
            s = QByteArray::number(std::fmod(v, 1.0), 'f', 3);
            s.replace("0.", ".");
        }
        }
        return s;
    }

    void Sep(QByteArray& d, const QByteArray& next)
    {
        if (d.isEmpty())
            return;
        const char last = d.back();
        if ((last >= 'A' && last <= 'Z') || (last >= 'a' && last <= 'z')) {
            if (Next() % 2)
                d += ' ';
            return;
        }
        const uint32_t k = Next() % 4;
        if (k == 0 && next.startsWith('-'))
            return; // "10-5"
        d += k == 1 ? "," : k == 2 ? " , " : " ";
    }

    void Add(QByteArray& d, const QByteArray& n)
    {
        Sep(d, n);
        d += n;
    }

    void AppendCommand(QByteArray& d, char c, int sets)
    {
        d += (Next() % 2) ? QByteArray(" ") + c : QByteArray(1, c);
        const char up = char(c & ~0x20);
        if (up == 'Z')
            return;
        for (int s = 0; s < sets; ++s) {
            int nums = 2;
            switch (up) {
            case 'H':
            case 'V': nums = 1; break;
            case 'C': nums = 6; break;
            case 'S':
            case 'Q': nums = 4; break;
            case 'A': {
                Add(d, Num(1, 60));
                Add(d, Num(1, 60));
                Add(d, Num(-180, 180));
                // Flags: packed ("01"), or with separators.
                const char f1 = Next() % 2 ? '1' : '0', f2 = Next() % 2 ? '1' : '0';
                if (Next() % 2)
                    d += QByteArray(" ") + f1 + f2;
                else
                    d += QByteArray(" ") + f1 + "," + f2;
                nums = 2;
                break;
            }
            default: break;
            }
            for (int k = 0; k < nums; ++k)
                Add(d, Num(-100, 100));
        }
    }

    uint32_t fState;
    bool fArcs;
};

// A drawing 200 mm square of `paths` small triangles in groups of perGroup, in four colours.
inline QByteArray GroupedPathsSvg(int paths, int perGroup)
{
    const char* colours[] = {"#c03030", "#30c030", "#3030c0", "#c0c030"};
    QByteArray s = "<svg xmlns='http://www.w3.org/2000/svg' width='200mm' height='200mm' viewBox='0 0 1000 1000'><g>";
    for (int i = 0; i < paths; ++i) {
        if (i > 0 && i % perGroup == 0)
            s += "</g><g>";
        s += "<path fill='" + QByteArray(colours[i % 4]) + "' d='M" + QByteArray::number(i % 990) + ' ' +
             QByteArray::number((i / 990) % 990) + " l8 0 l-4 7z'/>";
    }
    return s + "</g></svg>";
}

// A drawing 200 mm square whose uses double at each of `levels` levels: level 0 is one small square
// (and `idle` empty defs beside it, which make no node), level k two uses of level k - 1 side by
// side, and the drawing one use of the last level: 2^levels squares from a file of a few hundred
// bytes.
inline QByteArray UseChainSvg(int levels, int idle = 0)
{
    QByteArray s = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                   "width='200mm' height='200mm' viewBox='0 0 1000 1000'><defs><g id='u0'>"
                   "<rect width='3' height='3' fill='#3060c0'/>";
    for (int i = 0; i < idle; ++i)
        s += "<defs/>";
    s += "</g>";
    for (int k = 1; k <= levels; ++k) {
        const QByteArray prev = "#u" + QByteArray::number(k - 1);
        // Rows alternate with columns so the squares spread over a square.
        const QByteArray shift = QByteArray::number(4 << ((k - 1) / 2));
        s += "<g id='u" + QByteArray::number(k) + "'><use xlink:href='" + prev + "'/><use xlink:href='" + prev +
             (k % 2 ? "' x='" : "' y='") + shift + "'/></g>";
    }
    return s + "</defs><use xlink:href='#u" + QByteArray::number(levels) + "'/></svg>";
}

} // namespace svgtest
