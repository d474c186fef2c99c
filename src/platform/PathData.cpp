/*
 * Builds outlines as one flat list of entries, each a kind and a point, and converts them to and
 * from SVG path text. The shape methods and the SVG reader go through MoveTo, LineTo, CurveTo and
 * ClosePath, so their entries have the same form: a cubic takes three CurveTo entries in a row,
 * and a Close entry carries a point too. Transforms and bounds can therefore treat every entry
 * alike. Text outlines come from a function that must be set before AddText can add anything.
 */
#include "platform/PathData.h"
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>

TPointF TMatrix::Map(const TPointF& p) const
{
    // The sums run in double and are rounded to float once at the end. m31 and m32 are the shift:
    // with m11 = m22 = 2, m12 = m21 = 0 and m31 = 5, the point (1, 1) maps to (7, 2 + m32).
    return TPointF(float(double(p.X) * m11 + double(p.Y) * m21 + m31),
                   float(double(p.X) * m12 + double(p.Y) * m22 + m32));
}

void TPathData::MoveTo(const TPointF& p) { FPoints.push_back({TPathPointKind::MoveTo, p}); }
void TPathData::LineTo(const TPointF& p) { FPoints.push_back({TPathPointKind::LineTo, p}); }

void TPathData::CurveTo(const TPointF& c1, const TPointF& c2, const TPointF& end)
{
    // The order matters: ToSvg reads the three entries as first control point, second control
    // point and end. The curve's start is not stored; it is the point of the entry before.
    FPoints.push_back({TPathPointKind::CurveTo, c1});
    FPoints.push_back({TPathPointKind::CurveTo, c2});
    FPoints.push_back({TPathPointKind::CurveTo, end});
}

TPointF TPathData::FigureStart() const
{
    // Searches from the back, so with several figures the latest MoveTo counts. A path without one
    // falls back to its first point.
    for (auto it = FPoints.rbegin(); it != FPoints.rend(); ++it)
        if (it->Kind == TPathPointKind::MoveTo)
            return it->Point;
    return FPoints.empty() ? TPointF() : FPoints.front().Point;
}

void TPathData::ClosePath()
{
    if (FPoints.empty())
        return;
    // Storing the figure's start makes LastPoint give the point where drawing goes on after
    // closing.
    FPoints.push_back({TPathPointKind::Close, FigureStart()});
}

TPointF TPathData::LastPoint() const { return FPoints.empty() ? TPointF() : FPoints.back().Point; }

void TPathData::AddPath(const TPathData& other)
{
    FPoints.insert(FPoints.end(), other.FPoints.begin(), other.FPoints.end());
}

void TPathData::Translate(float dx, float dy)
{
    for (auto& e : FPoints) {
        e.Point.X += dx;
        e.Point.Y += dy;
    }
}

void TPathData::ApplyMatrix(const TMatrix& m)
{
    // Mapping the control points of a cubic by an affine matrix maps the curve itself, so curves
    // need no special case.
    for (auto& e : FPoints)
        e.Point = m.Map(e.Point);
}

TRectF TPathData::GetBounds() const
{
    if (FPoints.empty())
        return TRectF();
    // Starts from the first point, not from zero, so a path far from the origin does not stretch
    // to it. Control points count too, so the box can exceed the curve: for (0,0), (0,10),
    // (10,10), (10,0) it is 10 high, though the curve only reaches 7.5.
    float l = FPoints[0].Point.X, r = l, t = FPoints[0].Point.Y, b = t;
    for (const auto& e : FPoints) {
        l = std::min(l, e.Point.X);
        r = std::max(r, e.Point.X);
        t = std::min(t, e.Point.Y);
        b = std::max(b, e.Point.Y);
    }
    return TRectF(l, t, r, b);
}

// Control-point distance of a cubic quarter ellipse.
static constexpr double kKappa = 0.5522847498307936;

void TPathData::AddRectangle(const TRectF& r, float rx, float ry)
{
    // Each radius is held to half its side so that opposite corners cannot overlap: a width of 10
    // turns an rx of 8 into 5. The sign of a radius is ignored.
    rx = std::min(std::fabs(rx), std::fabs(r.Width()) / 2);
    ry = std::min(std::fabs(ry), std::fabs(r.Height()) / 2);
    // A corner needs both radii; if either is zero the corners are square.
    if (rx <= 0 || ry <= 0) {
        MoveTo({r.Left, r.Top});
        LineTo({r.Right, r.Top});
        LineTo({r.Right, r.Bottom});
        LineTo({r.Left, r.Bottom});
        ClosePath();
        return;
    }
    // Control points lie this far from the arc's ends, towards the corner. With rx = 10, kx is
    // about 5.52, so the top right control point is about 4.48 left of the corner.
    const float kx = float(rx * kKappa), ky = float(ry * kKappa);
    MoveTo({r.Left + rx, r.Top});
    LineTo({r.Right - rx, r.Top});
    CurveTo({r.Right - rx + kx, r.Top}, {r.Right, r.Top + ry - ky}, {r.Right, r.Top + ry});
    LineTo({r.Right, r.Bottom - ry});
    CurveTo({r.Right, r.Bottom - ry + ky}, {r.Right - rx + kx, r.Bottom}, {r.Right - rx, r.Bottom});
    LineTo({r.Left + rx, r.Bottom});
    CurveTo({r.Left + rx - kx, r.Bottom}, {r.Left, r.Bottom - ry + ky}, {r.Left, r.Bottom - ry});
    LineTo({r.Left, r.Top + ry});
    CurveTo({r.Left, r.Top + ry - ky}, {r.Left + rx - kx, r.Top}, {r.Left + rx, r.Top});
    ClosePath();
}

void TPathData::AddEllipse(const TRectF& r)
{
    // Starts at the rightmost point and goes round in four quarter curves, by the Bottom side
    // first. For (0, 0, 20, 10) the centre is (10, 5) and the start (20, 5).
    const double cx = (double(r.Left) + r.Right) / 2, cy = (double(r.Top) + r.Bottom) / 2;
    const double rx = (double(r.Right) - r.Left) / 2, ry = (double(r.Bottom) - r.Top) / 2;
    const double kx = rx * kKappa, ky = ry * kKappa;
    auto P = [](double x, double y) { return TPointF(float(x), float(y)); };
    MoveTo(P(cx + rx, cy));
    CurveTo(P(cx + rx, cy + ky), P(cx + kx, cy + ry), P(cx, cy + ry));
    CurveTo(P(cx - kx, cy + ry), P(cx - rx, cy + ky), P(cx - rx, cy));
    CurveTo(P(cx - rx, cy - ky), P(cx - kx, cy - ry), P(cx, cy - ry));
    CurveTo(P(cx + kx, cy - ry), P(cx + rx, cy - ky), P(cx + rx, cy));
    ClosePath();
}

static TPathData::TextOutliner& Outliner()
{
    // One setting for the whole process, null until SetTextOutliner is called. Being local to the
    // function, it is initialised on first use, even if that comes from another static's
    // constructor.
    static TPathData::TextOutliner fn = nullptr;
    return fn;
}

void TPathData::SetTextOutliner(TextOutliner fn) { Outliner() = fn; }

bool TPathData::AddText(const QString& text, const QString& family, float size, const TRectF& layout)
{
    // The path stays as it is when there is no text or no outliner; otherwise the result is the
    // outliner's own.
    if (text.isEmpty() || !Outliner())
        return false;
    return Outliner()(*this, text, family, size, layout);
}

// Nine significant digits are enough to read the same float back: 0.1f is written as 0.100000001.
static QString Num(float v) { return QString::number(double(v), 'g', 9); }

QString TPathData::ToSvg() const
{
    QStringList parts;
    for (size_t i = 0; i < FPoints.size(); ++i) {
        const auto& e = FPoints[i];
        switch (e.Kind) {
        case TPathPointKind::MoveTo: parts << QStringLiteral("M%1,%2").arg(Num(e.Point.X), Num(e.Point.Y)); break;
        case TPathPointKind::LineTo: parts << QStringLiteral("L%1,%2").arg(Num(e.Point.X), Num(e.Point.Y)); break;
        case TPathPointKind::CurveTo:
            // A curve needs its two following entries; an incomplete one at the end of the list is
            // left out.
            if (i + 2 < FPoints.size()) {
                parts << QStringLiteral("C%1,%2 %3,%4 %5,%6")
                             .arg(Num(e.Point.X), Num(e.Point.Y), Num(FPoints[i + 1].Point.X),
                                  Num(FPoints[i + 1].Point.Y), Num(FPoints[i + 2].Point.X),
                                  Num(FPoints[i + 2].Point.Y));
                // Skips the two entries just written; the loop's own step passes the first.
                i += 2;
            }
            break;
        case TPathPointKind::Close: parts << QStringLiteral("Z"); break;
        }
    }
    return parts.join(QLatin1Char(' '));
}

namespace {
// Holds a reference to the text, which must outlive the lexer.
struct SvgLexer {
    const QString& s;
    int i = 0;
    void SkipSep()
    {
        while (i < s.size() && (s[i].isSpace() || s[i] == QLatin1Char(',')))
            ++i;
    }
    bool AtNumber()
    {
        SkipSep();
        if (i >= s.size())
            return false;
        const QChar c = s[i];
        return c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('+') || c == QLatin1Char('.');
    }
    bool Number(double& v)
    {
        SkipSep();
        const int start = i;
        if (i < s.size() && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+')))
            ++i;
        bool digits = false, dot = false;
        // A second dot or a sign ends the number, so "1.5.5" reads as 1.5 and .5, and "10-5" as 10
        // and -5.
        while (i < s.size()) {
            const QChar c = s[i];
            if (c.isDigit()) {
                digits = true;
                ++i;
            } else if (c == QLatin1Char('.') && !dot) {
                dot = true;
                ++i;
            } else
                break;
        }
        // The exponent is taken only when a digit follows; otherwise the "e" stays unread and i
        // remains behind the mantissa.
        if (digits && i < s.size() && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
            int j = i + 1;
            if (j < s.size() && (s[j] == QLatin1Char('-') || s[j] == QLatin1Char('+')))
                ++j;
            if (j < s.size() && s[j].isDigit()) {
                i = j;
                while (i < s.size() && s[i].isDigit())
                    ++i;
            }
        }
        if (!digits)
            return false;
        bool ok = false;
        v = s.mid(start, i - start).toDouble(&ok);
        return ok && std::isfinite(v);
    }
};
} // namespace

// Appends to the entries already there. False means malformed text; the commands completed before
// the fault stay in the path.
bool TPathData::FromSvg(const QString& text)
{
    SvgLexer lx{text};
    double cx = 0, cy = 0, sx = 0, sy = 0; // current point, figure start
    double lcx = 0, lcy = 0;               // last control point for S and T
    QChar prevCmd;
    QChar cmd;
    // A coordinate that turns infinite as float (also through relative moves or reflections) ends
    // the text as malformed; the entries of that command are taken back.
    bool outOfRange = false;
    auto P = [&outOfRange](double x, double y) {
        const double lim = double(std::numeric_limits<float>::max());
        // Written as a negated test so that NaN, which fails every comparison, is refused as well.
        if (!(std::fabs(x) <= lim && std::fabs(y) <= lim)) {
            outOfRange = true;
            return TPointF();
        }
        return TPointF(float(x), float(y));
    };
    while (true) {
        const size_t entriesBefore = FPoints.size();
        lx.SkipSep();
        if (lx.i >= text.size())
            return true;
        const QChar c = text[lx.i];
        // A letter starts a new command; without one the last command repeats with further
        // numbers. Numbers cannot come first or follow Z, which takes none.
        if (c.isLetter()) {
            cmd = c;
            ++lx.i;
        } else if (cmd.isNull() || cmd == QLatin1Char('Z') || cmd == QLatin1Char('z')) {
            return false;
        }
        const bool rel = cmd.isLower();
        // Taken before the command moves the current point, so all pairs of a relative curve count
        // from its start.
        const double ox = rel ? cx : 0, oy = rel ? cy : 0;
        double v[6];
        auto read = [&](int n) {
            for (int k = 0; k < n; ++k)
                if (!lx.Number(v[k]))
                    return false;
            return true;
        };
        switch (cmd.toUpper().unicode()) {
        case 'M':
            if (!read(2))
                return false;
            cx = ox + v[0], cy = oy + v[1];
            sx = cx, sy = cy;
            MoveTo(P(cx, cy));
            cmd = rel ? QLatin1Char('l') : QLatin1Char('L'); // further pairs are lines
            break;
        case 'L':
            if (!read(2))
                return false;
            cx = ox + v[0], cy = oy + v[1];
            LineTo(P(cx, cy));
            break;
        case 'H':
            if (!read(1))
                return false;
            cx = ox + v[0];
            LineTo(P(cx, cy));
            break;
        case 'V':
            if (!read(1))
                return false;
            cy = (rel ? cy : 0) + v[0];
            LineTo(P(cx, cy));
            break;
        case 'C':
            if (!read(6))
                return false;
            CurveTo(P(ox + v[0], oy + v[1]), P(ox + v[2], oy + v[3]), P(ox + v[4], oy + v[5]));
            lcx = ox + v[2], lcy = oy + v[3];
            cx = ox + v[4], cy = oy + v[5];
            break;
        case 'S': {
            if (!read(4))
                return false;
            // Only a preceding cubic has a control point to mirror; otherwise the current point
            // serves. With cx = 10 and lcx = 8 the mirrored x is 12.
            const bool refl = prevCmd.toUpper() == QLatin1Char('C') || prevCmd.toUpper() == QLatin1Char('S');
            const double c1x = refl ? 2 * cx - lcx : cx, c1y = refl ? 2 * cy - lcy : cy;
            CurveTo(P(c1x, c1y), P(ox + v[0], oy + v[1]), P(ox + v[2], oy + v[3]));
            lcx = ox + v[0], lcy = oy + v[1];
            cx = ox + v[2], cy = oy + v[3];
            break;
        }
        case 'Q':
        case 'T': {
            double qx, qy, ex, ey;
            if (cmd.toUpper() == QLatin1Char('Q')) {
                if (!read(4))
                    return false;
                qx = ox + v[0], qy = oy + v[1], ex = ox + v[2], ey = oy + v[3];
            } else {
                if (!read(2))
                    return false;
                const bool refl = prevCmd.toUpper() == QLatin1Char('Q') || prevCmd.toUpper() == QLatin1Char('T');
                qx = refl ? 2 * cx - lcx : cx, qy = refl ? 2 * cy - lcy : cy;
                ex = ox + v[0], ey = oy + v[1];
            }
            // Raises the quadratic to an equal cubic, whose control points lie two thirds of the
            // way from each end to the quadratic's. Start 0, control 3 and end 6 give 2 and 4.
            CurveTo(P(cx + 2.0 / 3 * (qx - cx), cy + 2.0 / 3 * (qy - cy)),
                    P(ex + 2.0 / 3 * (qx - ex), ey + 2.0 / 3 * (qy - ey)), P(ex, ey));
            // Keeps the quadratic's own control point, not a cubic one, because a following T
            // mirrors it.
            lcx = qx, lcy = qy;
            cx = ex, cy = ey;
            break;
        }
        case 'Z':
            ClosePath();
            // A relative command after Z counts from the figure's start.
            cx = sx, cy = sy;
            break;
        default: return false;
        }
        if (outOfRange) {
            // Drops the whole command, including the placeholder points P returned.
            FPoints.resize(entriesBefore);
            return false;
        }
        prevCmd = cmd;
    }
}
