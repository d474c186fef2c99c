/*
 * Writes drawing calls as PDF content operators, operands first. Each call formats one command and
 * passes it to Add; the compound calls, such as DrawXObject and Ellipse, are built from the simple
 * ones. Text joins the command list into the content stream. Operators take effect in the order
 * issued, so colours, widths and matrices must be set before the painting they apply to.
 */
#include "render/pdf/QVPDFCanvas.h"
#include "platform/Stream.h"
#include "render/pdf/QVPDFEngine.h"

namespace {
QByteArray Nums(std::initializer_list<float> vals)
{
    QByteArray s;
    for (float v : vals) {
        if (!s.isEmpty())
            s += ' ';
        s += FormatPdfNumber(v);
    }
    return s;
}

QByteArray ColorNums(uint32_t c)
{
    // Red, green and blue come from the low three bytes and the top byte is ignored: 0xFFFF8000
    // gives 1, about 0.502 and 0.
    return FormatPdfNumber(((c >> 16) & 0xFF) / 255.0) + ' ' + FormatPdfNumber(((c >> 8) & 0xFF) / 255.0) + ' ' +
           FormatPdfNumber((c & 0xFF) / 255.0);
}
} // namespace

void TPdfCanvas::ConcatToCTM(float a, float b, float c, float d, float e, float f)
{
    // PDF puts the new matrix in front of the current one: later coordinates pass through it
    // first, then through the earlier ones.
    Add(Nums({a, b, c, d, e, f}) + " cm");
}

void TPdfCanvas::SetFillCol(uint32_t AColor) { Add(ColorNums(AColor) + " rg"); }

void TPdfCanvas::SetStrokeCol(uint32_t AColor) { Add(ColorNums(AColor) + " RG"); }

void TPdfCanvas::SetLineWidth(float linewidth) { Add(FormatPdfNumber(linewidth) + " w"); }

void TPdfCanvas::SetDash(const std::vector<float>& DashArray)
{
    // An empty array gives "[] 0 d", a solid line. The space after the last number is harmless to
    // PDF syntax.
    QByteArray s = "[";
    for (float v : DashArray)
        s += FormatPdfNumber(v) + ' ';
    Add(s + "] 0 d");
}

void TPdfCanvas::SetLineJoin(TStrokeJoin linejoin) { Add(linejoin == TStrokeJoin::Round ? "1 j" : "0 j"); }

void TPdfCanvas::SetLineCap(TStrokeCap linecap) { Add(linecap == TStrokeCap::Round ? "1 J" : "0 J"); }

void TPdfCanvas::MoveTo(float x, float y) { Add(Nums({x, y}) + " m"); }

void TPdfCanvas::LineTo(float x, float y) { Add(Nums({x, y}) + " l"); }

void TPdfCanvas::CurveToC(float x1, float y1, float x2, float y2, float x3, float y3)
{
    Add(Nums({x1, y1, x2, y2, x3, y3}) + " c");
}

void TPdfCanvas::Rectangle(float x, float y, float width, float height) { Add(Nums({x, y, width, height}) + " re"); }

void TPdfCanvas::DoClip(bool Winding)
{
    // The clip operator only marks the path; the clip takes effect with the path-ending operator
    // after it. NewPath ends the path without painting it.
    Winding ? Clip() : EoClip();
    NewPath();
}

void TPdfCanvas::DrawXObject(float X, float Y, float AWidth, float AHeight, const QByteArray& AXObjectName)
{
    GSave();
    // An image XObject occupies the unit square, so this makes it AWidth by AHeight with its
    // origin corner at (X, Y).
    ConcatToCTM(AWidth, 0, 0, AHeight, X, Y);
    ExecuteXObject(AXObjectName);
    GRestore();
}

void TPdfCanvas::Ellipse(float x, float y, float width, float height)
{
    // Curve handle length as a fraction of the radius: a width of 20 gives rx 10 and handles of
    // about 5.52.
    const float k = 0.5522848f;
    const float rx = width / 2, ry = height / 2;
    const float cx = x + rx, cy = y + ry;
    const float kx = k * rx, ky = k * ry;
    // Starts at the middle of the x side and returns there in four quarter curves. No Closepath is
    // emitted.
    MoveTo(x, cy);
    CurveToC(x, cy - ky, cx - kx, y, cx, y);
    CurveToC(cx + kx, y, x + width, cy - ky, x + width, cy);
    CurveToC(x + width, cy + ky, cx + kx, y + height, cx, y + height);
    CurveToC(cx - kx, y + height, x, cy + ky, x, cy);
}

void TPdfCanvas::AddPathData(const TPathData& APath)
{
    const int n = APath.Count();
    int i = 0;
    while (i < n) {
        const TPathPoint& p = APath.Points(i);
        switch (p.Kind) {
        case TPathPointKind::MoveTo:
            MoveTo(p.Point);
            ++i;
            break;
        case TPathPointKind::LineTo:
            LineTo(p.Point);
            ++i;
            break;
        case TPathPointKind::Close:
            Closepath();
            ++i;
            break;
        case TPathPointKind::CurveTo:
            // A curve takes three consecutive points: with a move and three curve points, n is 4
            // and i is 1, so it just fits. Points of a cut-off curve are skipped one by one, which
            // keeps the loop advancing.
            if (i + 2 < n) {
                CurveToC(p.Point, APath.Points(i + 1).Point, APath.Points(i + 2).Point);
                i += 3;
            } else {
                ++i;
            }
            break;
        }
    }
}

QByteArray TPdfCanvas::Text() const
{
    QByteArray s;
    // The line break keeps one command's operator apart from the next one's operands.
    for (const QByteArray& l : FCmdList)
        s += l + "\r\n";
    return s;
}

std::unique_ptr<TMemoryStream> TPdfCanvas::SaveCanvasStream() const { return std::make_unique<TMemoryStream>(Text()); }

void AddPathToPdfCanvas(const TPathData* APath, TPdfCanvas* ACanvas)
{
    if (APath && ACanvas)
        ACanvas->AddPathData(*APath);
}
