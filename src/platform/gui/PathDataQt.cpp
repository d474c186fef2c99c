/*
 * Converts between the platform's path entries and QPainterPath, and uses that to supply text
 * outlines. QtOutlineText lets Qt lay out the glyphs, converts them with PainterPathToPathData,
 * then scales and moves them before adding them to the target. InstallQtTextOutliner has to run
 * before path data can obtain outlines from here.
 */
#include "platform/gui/PathDataQt.h"
#include <QFont>
#include <QFontMetricsF>
#include <QPainterPath>

QPainterPath PathDataToPainterPath(const TPathData& path, bool fillWinding)
{
    QPainterPath qp;
    qp.setFillRule(fillWinding ? Qt::WindingFill : Qt::OddEvenFill);
    const auto& e = path.Entries();
    for (size_t i = 0; i < e.size(); ++i) {
        switch (e[i].Kind) {
        case TPathPointKind::MoveTo: qp.moveTo(e[i].Point.ToQt()); break;
        case TPathPointKind::LineTo: qp.lineTo(e[i].Point.ToQt()); break;
        case TPathPointKind::CurveTo:
            // A cubic needs its two following entries; an incomplete one at the end of the path is
            // skipped.
            if (i + 2 < e.size()) {
                qp.cubicTo(e[i].Point.ToQt(), e[i + 1].Point.ToQt(), e[i + 2].Point.ToQt());
                // Steps over the other two points of the cubic; the loop's own increment passes
                // the first.
                i += 2;
            }
            break;
        case TPathPointKind::Close: qp.closeSubpath(); break;
        }
    }
    return qp;
}

TPathData PainterPathToPathData(const QPainterPath& qp)
{
    TPathData out;
    bool open = false;
    TPointF start;
    for (int i = 0; i < qp.elementCount(); ++i) {
        const QPainterPath::Element el = qp.elementAt(i);
        const TPointF p(float(el.x), float(el.y));
        switch (el.type) {
        case QPainterPath::MoveToElement:
            // Qt's elements have no close marker, since closeSubpath only draws a line back to the
            // start. So when a new figure begins, the previous one gets a Close entry if its last
            // point equals its start exactly.
            if (open && out.LastPoint() == start && out.Count() > 1)
                out.ClosePath();
            out.MoveTo(p);
            start = p;
            open = true;
            break;
        case QPainterPath::LineToElement: out.LineTo(p); break;
        case QPainterPath::CurveToElement:
            if (i + 2 < qp.elementCount()) {
                const auto e1 = qp.elementAt(i + 1), e2 = qp.elementAt(i + 2);
                out.CurveTo(p, TPointF(float(e1.x), float(e1.y)), TPointF(float(e2.x), float(e2.y)));
                i += 2;
            }
            break;
        case QPainterPath::CurveToDataElement: break;
        }
    }
    return out;
}

QStringList TextLines(const QString& Text)
{
    // The pair is replaced first; otherwise "a\r\nb" would give three lines instead of two. Empty
    // text gives one empty line.
    return QString(Text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n').split(u'\n');
}

// Outlines at a large pixel size, scaled down: independent of the screen's resolution.
static bool QtOutlineText(TPathData& target, const QString& text, const QString& family, float size,
                          const TRectF& layout)
{
    constexpr int kRef = 1000;
    QFont font; // without a family: the program's default font, as the text is measured in
    if (!family.isEmpty())
        font.setFamily(family);
    font.setPixelSize(kRef);
    const QFontMetricsF fm(font);
    QPainterPath qp;
    // A line break starts a new line below (a painter path's text is one line).
    const QStringList lines = TextLines(text);
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (!lines[i].isEmpty())
            qp.addText(QPointF(0, fm.ascent() + double(i) * fm.lineSpacing()), font, lines[i]);
    TPathData glyphs = PainterPathToPathData(qp);
    // Size 12 gives a scale of 0.012. The offsets in m31 and m32 apply after scaling, so they stay
    // in layout units; the layout's right and bottom edges neither wrap nor clip the text.
    const float s = size / kRef;
    TMatrix m;
    m.m11 = s;
    m.m22 = s;
    m.m31 = layout.Left;
    m.m32 = layout.Top;
    glyphs.ApplyMatrix(m);
    target.AddPath(glyphs);
    return true;
}

void InstallQtTextOutliner() { TPathData::SetTextOutliner(&QtOutlineText); }
