/*
 * Reads, mirrors and generates cutter test command text, and turns a blade test code into an
 * offset. Mirroring cuts the text into single commands and passes them in order through
 * FlipBladeTestCommand, which shares one height between them. Generated coordinates are whole
 * numbers of 1/40 mm.
 */
#include "shell/cutter/CutterTestText.h"

#include "foundation/geometry/Geometry2D.h"
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <algorithm>
#include <cmath>

namespace {

// A calibration pattern is a few kilobytes; anything near this is not one.
constexpr qint64 KMaxBladeTestFileSize = 16 * 1024 * 1024;
// Coordinates beyond this many 1/40 mm (25 km) are clamped; real jobs are far inside.
constexpr double KMaxPlotterUnits = 1e9;

} // namespace

int64_t RoundHalfEven(double x)
{
    if (!std::isfinite(x))
        return 0;
    // Converting a double outside the integer's range is undefined, so the limit must come before
    // the cast below.
    x = std::clamp(x, -KMaxPlotterUnits, KMaxPlotterUnits);
    double f = std::floor(x);
    const double d = x - f;
    // An exact half goes to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5, with floor -3,
    // gives -2.
    if (d > 0.5 || (d == 0.5 && std::fmod(f, 2.0) != 0))
        f += 1;
    return int64_t(f);
}

namespace {

QByteArray R40(float v) { return QByteArray::number(qlonglong(RoundHalfEven(double(v) * 40))); }

// A whole number as the platform's integer parser takes it: an optional sign and decimal digits,
// within 32 bits.
bool ParseWholeNumber(const QByteArray& s, int64_t& n)
{
    qsizetype i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        neg = s[i++] == '-';
    if (i >= s.size())
        return false;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        v = v * 10 + (s[i] - '0');
        // Stops long digit strings before v can overflow. The extra 1 lets 2147483648 through for
        // the negative limit; the range check below rejects it when positive.
        if (v > int64_t(INT32_MAX) + 1)
            return false;
    }
    v = neg ? -v : v;
    if (v > INT32_MAX || v < INT32_MIN)
        return false;
    n = v;
    return true;
}

} // namespace

// --- Texts ------------------------------------------------------------------------------------------

float BladeTestResultToOffset(const QString& Code, bool Large)
{
    QString digits, letters;
    for (const QChar ch : Code.toUpper()) {
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'))
            digits += ch;
        else if (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z'))
            letters += ch;
    }
    // Zero stands for an unreadable code. Order and other characters do not matter, so "2-b" reads
    // as B2.
    if (letters.isEmpty() || digits.isEmpty() || letters.size() > 1)
        return 0;
    bool ok = false;
    const int n = digits.toInt(&ok);
    if (!ok || n >= 4 || letters[0] > QLatin1Char('D'))
        return 0;
    // A0 to D3 are 16 even steps from low to high. B2 is step 6, so t is 0.4 and the offset 0.35,
    // or 0.75 when Large.
    const float t = float((4.0 * (letters[0].unicode() - 'A') + n) / 15.0);
    const float low = Large ? 0.6f : 0.2f;
    const float high = Large ? 0.975f : 0.575f;
    float offset = t * high + (1 - t) * low;
    if (offset < 0 || offset > 5)
        offset = 0;
    return offset;
}

QByteArray FlipBladeTestCommand(const QByteArray& P, int64_t& H)
{
    const qsizetype c = P.indexOf(',');
    if (c < 0)
        return P;
    qsizetype e = P.indexOf(' ', c);
    if (e < 0)
        e = P.indexOf(';', c);
    if (e < 0)
        return P;
    int64_t n = 0;
    if (!ParseWholeNumber(P.mid(c + 1, e - c - 1), n))
        return P;
    if (P.contains("FSIZE")) {
        // The height applies to the commands after this one, so FSIZE must precede the moves. With
        // H 4000, "U1000,200 " becomes "U1000,3800 ".
        H = n;
        return P;
    }
    if (P.startsWith('U') || P.startsWith('D'))
        return P.left(c + 1) + QByteArray::number(qlonglong(H - n)) + P.mid(e);
    return P;
}

QByteArray FlipBladeTestText(const QByteArray& Text)
{
    QByteArray out;
    out.reserve(Text.size() + Text.size() / 8);
    int64_t h = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const char ch = Text[i];
        if (ch == ' ' || ch == '!' || ch == ';') {
            // The piece includes its terminator, so joining the pieces loses nothing.
            out += FlipBladeTestCommand(Text.mid(start, i + 1 - start), h);
            start = i + 1;
        }
    }
    if (start < Text.size())
        out += FlipBladeTestCommand(Text.mid(start), h);
    const QByteArray from = " U0,9080 !PG;";
    // Searched after mirroring, so the pattern holds mirrored values: "U0,0 " under a height of
    // 9080 has become "U0,9080 ". Only the first match is replaced.
    const qsizetype at = out.indexOf(from);
    if (at >= 0)
        out.replace(at, from.size(), " U4080,0 !PG;");
    return out;
}

QByteArray ReadBladeTestFile(const QString& Path)
{
    if (Path.isEmpty())
        return QByteArray();
    QFile f(Path);
    if (!QFileInfo(Path).isFile() || f.size() > KMaxBladeTestFileSize || !f.open(QIODevice::ReadOnly))
        return QByteArray();
    QTextStream in(&f);
    in.setAutoDetectUnicode(true);
    QString text;
    QString line;
    // Rejoining the lines gives every one CR LF, whatever ending the file used.
    while (in.readLineInto(&line))
        text += line + QStringLiteral("\r\n");
    return text.toLatin1();
}

QByteArray AreaTestText(const TBounds2D& U)
{
    const QByteArray t = R40(U.Min.Y), l = R40(U.Min.X), r = R40(U.Max.X), b = R40(U.Max.Y);
    // Y comes before X in each pair. The moves go round the four corners, back to the first and
    // then to 0,0; an edge at 10 mm is written as 400.
    return "IN;FSIZE" + b + "," + r + ";" + "U0,0 " + "U" + t + "," + l + " " + "U" + t + "," + r + " " + "U" + b +
           "," + r + " " + "U" + b + "," + l + " " + "U" + t + "," + l + " " + "U0,0 !PG;   ";
}
