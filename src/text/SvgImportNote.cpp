#include "text/SvgImportNote.h"
#include "render/canvas/SVGMetafileClass.h"
#include "text/SvgReader.h"
#include "foundation/text/TransText.h"
#include <QByteArray>
#include <QRegularExpression>
#include <vector>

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

bool SvgNodeTransparent(const TMSvgObj* node)
{
    return node && node->ShapePath() && !dynamic_cast<const TMSvgImageObj*>(node) && !node->Fill() &&
           !node->Stroke() && (node->FillOpacity() <= 0 || node->StrokeOpacity() <= 0);
}

TSvgFlattening CountSvgFlattening(const TMSvgObj* tree)
{
    TSvgFlattening f;
    // The tree may be deep: walked with a stack of its own.
    std::vector<const TMSvgObj*> todo;
    if (tree)
        todo.push_back(tree);
    while (!todo.empty()) {
        const TMSvgObj* n = todo.back();
        todo.pop_back();
        for (int32_t i = 0; i < n->ChildrenCount(); ++i)
            if (const TMSvgObj* c = n->GetChild(i))
                todo.push_back(c);
        if (!n->ShapePath() || dynamic_cast<const TMSvgImageObj*>(n))
            continue;
        if (SvgNodeTransparent(n)) {
            ++f.Transparent;
            continue;
        }
        if (n->Fill() && n->Fill()->Kind == TBrushKind::Gradient)
            ++f.Gradients;
        if ((n->Fill() && n->FillOpacity() < 1) || (n->Stroke() && n->StrokeOpacity() < 1))
            ++f.Translucent;
    }
    return f;
}

QString SvgFlattenedNote(const TSvgFlattening& f, bool keepsGradients, bool keepsTranslucency)
{
    QStringList parts;
    if (f.Gradients > 0 && !keepsGradients)
        parts << TransStr(QStringLiteral("(__Color gradients in this file import as flat colors.__)"));
    if (f.Translucent > 0 && !keepsTranslucency)
        parts << TransStr(QStringLiteral("(__See-through colors in this file import as solid colors.__)"));
    if (f.Transparent > 0)
        parts << TransStrSubst(QStringLiteral("(__Left out: [number] invisible shape(s) in this file (opacity 0).__)"),
                               {QString::number(f.Transparent)});
    return parts.join(QLatin1Char(' '));
}
