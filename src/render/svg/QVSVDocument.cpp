/*
 * Builds an SVG document as text in two lists, definitions in FDefs and drawing lines in FCanvas.
 * The Build functions turn colours, paths, matrices and brushes into attribute text; the Store
 * functions append a definition and hand back its id, which the Draw functions then put into the
 * elements they append. DocumentText joins both lists under one header, and EndSaving sends that
 * text to the stream given to BeginDocSaving. The lists and the id counter only ever grow, so each
 * document needs its own object.
 */
#include "render/svg/QVSVDocument.h"
#include "platform/Stream.h"
#include "render/pdf/QVPDFEngine.h"
#include <QBuffer>
#include <QImage>
#include <QImageWriter>

QString FormatSvgNumber(double value) { return QString::fromLatin1(FormatPdfNumber(value)); }

QString XmlEscape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // A single pass over the source, so the ampersands of entities already written are not escaped
    // again. Both halves of a surrogate pair reach the default branch and pass unchanged, which
    // keeps characters beyond U+FFFF whole.
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&apos;"); break;
        // Kept as references: a parser turns literal tabs and line breaks in a value into blanks.
        case '\t': out += QLatin1String("&#9;"); break;
        case '\n': out += QLatin1String("&#10;"); break;
        case '\r': out += QLatin1String("&#13;"); break;
        default:
            // Other control characters (and U+FFFE, U+FFFF) cannot appear in an XML 1.0 document.
            if (c.unicode() >= 0x20 && c.unicode() != 0xFFFE && c.unicode() != 0xFFFF)
                out += c;
        }
    }
    return out;
}

namespace {
QString N(double v) { return FormatSvgNumber(v); }
} // namespace

QString TSVGDocQV::BuildColStr(uint32_t AColor)
{
    // The mask drops the alpha byte, which would otherwise widen the number past six digits;
    // 0x8000000A gives #00000a. BuildColOpacity carries the alpha separately.
    return QStringLiteral("#%1").arg(AColor & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

// 0x80FF0000 gives 128 / 255, written as 0.501961.
QString TSVGDocQV::BuildColOpacity(uint32_t AColor) { return N(((AColor >> 24) & 0xFF) / 255.0); }

QString TSVGDocQV::BuildFillMode(bool AWindingFill, const QString& SepChar)
{
    // Non-zero is SVG's default fill rule, so only even-odd has to be written.
    return AWindingFill ? QString() : QStringLiteral("fill-rule:evenodd") + SepChar;
}

QString TSVGDocQV::BuildGradStop(uint32_t ACol, float AOffset)
{
    return QStringLiteral("<stop style=\"stop-color:") + BuildColStr(ACol) + QStringLiteral(";stop-opacity:") +
           BuildColOpacity(ACol) + QStringLiteral(";\" offset=\"") + N(AOffset) + QStringLiteral("\" />");
}

QString TSVGDocQV::BuildGradientStops(const TGradient* AGrad, bool ReverseColors)
{
    if (!AGrad)
        return QString();
    QString s;
    const auto& pts = AGrad->Points;
    const int n = int(pts.size());
    for (int k = 0; k < n; ++k) {
        // Reversal walks the points from the back as well as mirroring the offsets, because SVG
        // expects stops in ascending order: offsets 0, 0.25, 1 come out as 0, 0.75, 1.
        const TGradientPoint& p = ReverseColors ? pts[size_t(n - 1 - k)] : pts[size_t(k)];
        const float offset = ReverseColors ? 1 - p.Offset : p.Offset;
        s += QLatin1Char('\t') + BuildGradStop(p.Color, offset) + QStringLiteral("\r\n");
    }
    return s;
}

// SVG applies the six numbers as x * WidthVec + y * HeightVec + OriginPt, so the frame's vectors
// are the images of the unit axes and their order here must not change.
QString TSVGDocQV::BuildMatrixTransform(const TPosVector& pv)
{
    return QStringLiteral("matrix(") + N(pv.WidthVec.X) + ',' + N(pv.WidthVec.Y) + ',' + N(pv.HeightVec.X) + ',' +
           N(pv.HeightVec.Y) + ',' + N(pv.OriginPt.X) + ',' + N(pv.OriginPt.Y) + ')';
}

QString TSVGDocQV::BuildPathStr(const TPathData* APath)
{
    if (!APath)
        return QString();
    QString s;
    // Puts the blank in front of a token rather than behind it, so the text has none at either end
    // and a figure begun after a close reads "z M".
    auto token = [&s](const QString& t) {
        if (!s.isEmpty())
            s += QLatin1Char(' ');
        s += t;
    };
    const int n = APath->Count();
    int i = 0;
    // Each case moves i on by itself; a new point kind needs a case that does so too, or the loop
    // never ends.
    while (i < n) {
        const TPathPoint& p = APath->Points(i);
        switch (p.Kind) {
        case TPathPointKind::MoveTo:
            token(QLatin1Char('M') + N(p.Point.X) + ' ' + N(p.Point.Y));
            ++i;
            break;
        case TPathPointKind::LineTo:
            token(QLatin1Char('L') + N(p.Point.X) + ' ' + N(p.Point.Y));
            ++i;
            break;
        case TPathPointKind::CurveTo:
            // A cubic takes this point and the next two as its control points and end point; only
            // the first one's kind is looked at. With fewer than two points left the curve is
            // dropped and the remaining points are tried one by one.
            if (i + 2 < n) {
                const TPointF& a = p.Point;
                const TPointF& b = APath->Points(i + 1).Point;
                const TPointF& c = APath->Points(i + 2).Point;
                token(QLatin1Char('C') + N(a.X) + ' ' + N(a.Y) + ' ' + N(b.X) + ' ' + N(b.Y) + ' ' + N(c.X) + ' ' +
                      N(c.Y));
                i += 3;
            } else {
                ++i;
            }
            break;
        case TPathPointKind::Close:
            // Coordinates end in a digit, so a trailing "z" can only come from an earlier close;
            // repeated closes therefore write one "z".
            if (!s.endsWith(QLatin1Char('z')))
                s += QLatin1Char('z');
            ++i;
            break;
        }
    }
    return s;
}

QString TSVGDocQV::BuildStrokeTags(const TStrokeBrush* AStroke)
{
    if (!AStroke)
        return QString();
    QString s = QStringLiteral("stroke:") + BuildColStr(AStroke->Color) + QStringLiteral(";stroke-width:") +
                N(AStroke->Thickness) + QLatin1Char(';');
    if (AStroke->Dash == TStrokeDash::Custom && AStroke->CustomDash.size() > 1) {
        QStringList d;
        // Custom dash lengths are multiples of the stroke thickness, while SVG wants user units: 3
        // and 1 at thickness 0.5 become "1.5, 0.5". A pattern of fewer than two lengths leaves the
        // stroke solid.
        for (float v : AStroke->CustomDash)
            d << N(v * AStroke->Thickness);
        s += QStringLiteral("stroke-dasharray:") + d.join(QStringLiteral(", ")) + QLatin1Char(';');
    }
    // Miter is SVG's default join, so only the round join is written out.
    if (AStroke->Join == TStrokeJoin::Round)
        s += QStringLiteral("stroke-linejoin:round;");
    return s;
}

QString TSVGDocQV::BuildStyleTags(const TBrush* AFill, const TStrokeBrush* AStroke, const TPosVector& GradPva,
                                  bool FillWinding)
{
    QString s;
    if (!AFill) {
        s = QStringLiteral("fill:none;");
    } else {
        if (AFill->Kind == TBrushKind::Gradient) {
            const QString id = StoreGradRef(AFill->Gradient, GradPva);
            // A gradient without colours fills nothing (SVG would paint black without a fill).
            s += id.isEmpty() ? QStringLiteral("fill:none;") : QStringLiteral("fill:url(#") + id + QStringLiteral(");");
        } else {
            s += QStringLiteral("fill:") + BuildColStr(AFill->Color) + QLatin1Char(';');
        }
        s += BuildFillMode(FillWinding, QStringLiteral(";"));
    }
    if (AStroke)
        s += BuildStrokeTags(AStroke);
    return s;
}

QString TSVGDocQV::BuildImageData64(const QImage* ABitmap)
{
    if (!ABitmap || ABitmap->isNull())
        return QString();
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    QImageWriter w(&buf, "png");
    // An encoding failure looks like a missing bitmap to the callers, so StoreImage and DrawImage
    // then add nothing rather than an element without data.
    if (!w.write(*ABitmap))
        return QString();
    const QByteArray b64 = png.toBase64();
    QString s;
    // Two characters of line break per 76 of data is one per 38: 7600 characters need 99 breaks,
    // 198 characters, and 202 are set aside.
    s.reserve(b64.size() + b64.size() / 38 + 2);
    for (qsizetype i = 0; i < b64.size(); i += 76) {
        // Breaks go between the pieces only, so no line break precedes the closing quote of the
        // attribute.
        if (i > 0)
            s += QStringLiteral("\r\n");
        s += QString::fromLatin1(b64.mid(i, 76));
    }
    return s;
}

// One counter serves all prefixes and is raised before use, so a new document may hold clip1,
// linearGradient2, Image3. No two ids share a number.
QString TSVGDocQV::NewDefID(const QString& prefix) { return prefix + QString::number(++FNextDefID); }

QString TSVGDocQV::StoreClipPath(const TPathData* APath, bool AWindingFill)
{
    // The path text is built before an id is taken, so an empty path uses up no number and leaves
    // no empty clip, which would hide whatever refers to it.
    const QString data = BuildPathStr(APath);
    if (data.isEmpty())
        return QString();
    const QString id = NewDefID(QStringLiteral("clip"));
    FDefs << QStringLiteral("<clipPath clipPathUnits=\"userSpaceOnUse\" id=\"") + id + QStringLiteral("\">");
    FDefs << QStringLiteral("\t<path ") + (AWindingFill ? QString() : QStringLiteral("clip-rule=\"evenodd\" ")) +
                 QStringLiteral("d=\"") + data + QStringLiteral("\"/>");
    FDefs << QStringLiteral("</clipPath>");
    return id;
}

// Stores the colours alone, without position. StoreGradRef adds a second gradient that takes over
// these stops through its xlink:href, so the id returned here is not the one to fill with.
QString TSVGDocQV::StoreGradStops(const TGradient& AGrad, bool Reverse)
{
    if (AGrad.Points.empty())
        return QString();
    const QString id = NewDefID(QStringLiteral("linearGradient"));
    FDefs << QStringLiteral("<linearGradient id=\"") + id + QStringLiteral("\">\r\n") +
                 BuildGradientStops(&AGrad, Reverse) + QStringLiteral("</linearGradient>");
    return id;
}

QString TSVGDocQV::StoreGradRef(const TGradient& AGrad, const TPosVector& GradPva)
{
    const bool radial = AGrad.Style == TGradientStyle::Radial;
    // SVG counts radial offsets from the centre outwards, while the brush's points run the other
    // way, hence the reversal. In a new document a radial gradient makes linearGradient1 for the
    // stops and then radialGradient2, whose id is returned.
    const QString stops = StoreGradStops(AGrad, radial);
    if (stops.isEmpty())
        return QString();
    // Both gradient kinds are laid out in unit coordinates, a line from x 0 to 1 or a circle of
    // radius 0.5 around (0.5, 0.5); this matrix, made from GradPva, carries them to their place on
    // the page.
    const QString m = BuildMatrixTransform(AffineFrom3Pts(IdentityPosVector, GradPva));
    if (radial) {
        const QString id = NewDefID(QStringLiteral("radialGradient"));
        FDefs << QStringLiteral("<radialGradient id=\"") + id + QStringLiteral("\" xlink:href=\"#") + stops +
                     QLatin1Char('"');
        FDefs << QStringLiteral(
            "\tcx=\"0.5\" cy=\"0.5\" fx=\"0.5\" fy=\"0.5\" r=\"0.5\" gradientUnits=\"userSpaceOnUse\"");
        FDefs << QStringLiteral("\tgradientTransform=\"") + m + QStringLiteral("\" />");
        return id;
    }
    const QString id = NewDefID(QStringLiteral("linearGradient"));
    // One element is spread over several list entries here. The CR LF that DocumentText puts after
    // each entry is the blank between the attributes, so the entries must stay adjacent and in
    // this order.
    FDefs << QStringLiteral("<linearGradient id=\"") + id + QLatin1Char('"');
    FDefs << QStringLiteral("\txlink:href=\"#") + stops + QLatin1Char('"');
    FDefs << QStringLiteral(
                 "x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\" gradientUnits=\"userSpaceOnUse\" gradientTransform=\"") +
                 m + QStringLiteral("\" />");
    return id;
}

QString TSVGDocQV::StoreImage(const QImage* ABitmap)
{
    const QString data = BuildImageData64(ABitmap);
    if (data.isEmpty())
        return QString();
    const QString id = NewDefID(QStringLiteral("Image"));
    // The stored picture measures one user unit per pixel, so the matrix given to DrawImageUse has
    // to scale it: a WidthVec of (0.1, 0) makes 200 pixels 20 mm wide.
    FDefs << QStringLiteral("<image width=\"") + QString::number(ABitmap->width()) + QStringLiteral("\" height=\"") +
                 QString::number(ABitmap->height()) + QStringLiteral("\" id=\"") + id + QLatin1Char('"');
    FDefs << QStringLiteral("xlink:href=\"data:image/png;base64,") + data + QStringLiteral("\"/>");
    return id;
}

QString TSVGDocQV::StoreImagePattern(const QString& AImgRef, float ImW, float ImH, const TPosVector& AJtm)
{
    if (AImgRef.isEmpty())
        return QString();
    const QString id = NewDefID(QStringLiteral("ImgPattern"));
    FDefs << QStringLiteral("<pattern id=\"") + id + QLatin1Char('"');
    // The viewBox equals the tile size, so the picture is not scaled inside the tile; size and
    // position on the page come from AJtm alone.
    FDefs << QStringLiteral("x=\"0\" y=\"0\" width=\"") + N(ImW) + QStringLiteral("\" height=\"") + N(ImH) +
                 QStringLiteral("\" viewBox=\"0 0 ") + N(ImW) + ' ' + N(ImH) + QStringLiteral("\" ") +
                 QStringLiteral("patternUnits=\"userSpaceOnUse\" patternTransform=\"") + BuildMatrixTransform(AJtm) +
                 QStringLiteral("\">");
    FDefs << QStringLiteral("\t<use xlink:href=\"#") + XmlEscape(AImgRef) + QStringLiteral("\"/>");
    FDefs << QStringLiteral("</pattern>");
    return id;
}

void TSVGDocQV::DrawPath(const TPathData* APath, const TBrush* AFill, const TStrokeBrush* AStroke, bool AFillWinding,
                         const TPosVector& AGradPva)
{
    if (!APath || (!AFill && !AStroke))
        return;
    // Built before the style because BuildStyleTags may store a gradient; an empty path thus
    // leaves no unused definition behind.
    const QString data = BuildPathStr(APath);
    if (data.isEmpty())
        return;
    FCanvas << QStringLiteral("<path style=\"") + BuildStyleTags(AFill, AStroke, AGradPva, AFillWinding) +
                   QStringLiteral("\" d=\"") + data + QStringLiteral("\"/>");
}

void TSVGDocQV::DrawImageUse(const TPosVector& JTM, const QString& UseID, const QString& ClipID)
{
    if (UseID.isEmpty())
        return;
    const QString m = BuildMatrixTransform(JTM);
    const QString use = XmlEscape(UseID);
    // A clip path is read in the coordinates of the element that carries it. On the outer group it
    // stays in page coordinates; on the use element itself, JTM would move and scale the clip
    // along with the picture.
    if (!ClipID.isEmpty()) {
        FCanvas << QStringLiteral("<g clip-path=\"url(#") + XmlEscape(ClipID) + QStringLiteral(")\">");
        FCanvas << QStringLiteral(" <use transform=\"") + m + QStringLiteral("\" xlink:href=\"#") + use +
                       QStringLiteral("\"/>");
        FCanvas << QStringLiteral("</g>");
    } else {
        FCanvas << QStringLiteral("<use transform=\"") + m + QLatin1Char('"');
        FCanvas << QStringLiteral("xlink:href=\"#") + use + QStringLiteral("\"/>");
    }
}

// Encodes the bitmap anew and embeds it in the drawing at every call. For a picture placed more
// than once, StoreImage with DrawImageUse keeps a single copy.
void TSVGDocQV::DrawImage(const QImage* ABitmap, const TPosVector& JTM, const QString& ClipID)
{
    const QString data = BuildImageData64(ABitmap);
    if (data.isEmpty())
        return;
    FCanvas << QStringLiteral("<image width=\"") + QString::number(ABitmap->width()) + QStringLiteral("\" height=\"") +
                   QString::number(ABitmap->height()) + QStringLiteral("\" x=\"0\" y=\"0\" transform=\"") +
                   BuildMatrixTransform(JTM) + QLatin1Char('"');
    if (!ClipID.isEmpty())
        FCanvas << QStringLiteral("clip-path=\"url(#") + XmlEscape(ClipID) + QStringLiteral(")\"");
    FCanvas << QStringLiteral("xlink:href=\"data:image/png;base64,") + data + QStringLiteral("\" />");
}

// AFillRef is the bare id, as StoreImagePattern or StoreGradRef returns it. A null or empty path
// still writes an element, whose empty d attribute draws nothing.
void TSVGDocQV::DrawPathFillUrl(const TPathData* APath, const QString& AFillRef)
{
    FCanvas << QStringLiteral("<path fill=\"url(#") + XmlEscape(AFillRef) + QStringLiteral(")\" stroke=\"none\" d=\"") +
                   BuildPathStr(APath) + QStringLiteral("\"/>");
}

void TSVGDocQV::SetPageSize(float AWidthMM, float AHeightMM)
{
    FPageWidth = AWidthMM;
    FPageHeight = AHeightMM;
}

QString TSVGDocQV::DocumentText() const
{
    // The same numbers serve as size in mm and as viewBox, which makes one user unit one
    // millimetre: 210 by 297 gives width 210mm and viewBox "0 0 210 297". SetPageSize must have
    // run by now, or the page is 0 by 0.
    const QString w = N(FPageWidth), h = N(FPageHeight);
    QStringList lines;
    lines << QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>")
          << QStringLiteral("<!-- Creator: Brimcote SVG Engine 2.0 -->") << QStringLiteral("<svg")
          << QStringLiteral(" width=\"") + w + QStringLiteral("mm\"")
          << QStringLiteral(" height=\"") + h + QStringLiteral("mm\"")
          << QStringLiteral(" viewBox=\"0 0 ") + w + ' ' + h + '"' << QStringLiteral(" version=\"1.1\"")
          << QStringLiteral(" xmlns:xlink=\"http://www.w3.org/1999/xlink\"")
          << QStringLiteral(" xmlns=\"http://www.w3.org/2000/svg\"")
          << QStringLiteral(" xmlns:svg=\"http://www.w3.org/2000/svg\">") << QStringLiteral("<defs>");
    lines += FDefs;
    lines << QStringLiteral("</defs>");
    lines += FCanvas;
    lines << QStringLiteral("</svg>");
    QString text;
    for (const QString& l : lines)
        text += l + QStringLiteral("\r\n");
    return text;
}

void TSVGDocQV::EndSaving()
{
    if (!FDstStream)
        return;
    // The encoding has to match the UTF-8 named in the XML declaration. The stream is borrowed and
    // kept, so it must still exist here, and a second call writes the whole document again.
    const QByteArray bytes = DocumentText().toUtf8();
    FDstStream->WriteBuffer(bytes.constData(), bytes.size());
}
