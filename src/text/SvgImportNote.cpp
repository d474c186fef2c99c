#include "text/SvgImportNote.h"
#include "render/canvas/SVGMetafileClass.h"
#include "text/SvgReader.h"
#include "foundation/TransText.h"
#include <QByteArray>
#include <QRegularExpression>

namespace {
// A text element of any namespace prefix.
bool HoldsText(const QByteArray& utf8)
{
    static const QRegularExpression re(QStringLiteral("<([A-Za-z_][\\w.-]*:)?text[\\s>/]"));
    return re.match(QString::fromUtf8(utf8)).hasMatch();
}
} // namespace

QString SvgNothingImportsNote(const QByteArray& stream, const TMSvgObj* tree, bool hasColours)
{
    if (tree && hasColours)
        return {};
    if (stream.trimmed().isEmpty())
        return TransStr(QStringLiteral("(__This file is empty.__)"));
    const QByteArray text = SvgTextToUtf8(stream);
    if (!tree) {
        if (!text.toLower().contains("<svg"))
            return TransStr(QStringLiteral("(__This file is not an SVG drawing.__)"));
        return TransStr(QStringLiteral("(__This SVG file could not be read: it is damaged or not well-formed.__)"));
    }
    if (tree->HasImages())
        return TransStr(QStringLiteral("(__This file holds only pictures, which give no shapes to cut.__)"));
    if (HoldsText(text))
        return TransStr(QStringLiteral("(__This file holds only text, which is not imported.__)"));
    return TransStr(QStringLiteral("(__This file holds nothing that imports: no filled or outlined shapes.__)"));
}
