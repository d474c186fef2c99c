/*
 * Works out what to tell the user about an SVG import: why nothing came in, or what was lost on
 * the way. Two sources feed it. The file's text is searched byte by byte for elements and filter
 * references, which also works when the file could not be read as a drawing; the finished object
 * tree is walked to count gradients, see-through paint and invisible shapes. The counts then
 * become translated sentences, and an empty string means there is nothing to report.
 */
#include "text/SvgImportNote.h"
#include "render/canvas/SVGMetafileClass.h"
#include "text/SvgReader.h"
#include "foundation/text/TransText.h"
#include <QByteArray>
#include <vector>

namespace {
// Bytes above 127 count as name bytes, so a prefix in UTF-8 letters is passed over whole. The
// colon does not, which ends a prefix.
bool IsNameByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '-' || (static_cast<unsigned char>(c) & 0x80);
}

// An element named name (lower case, as SVG spells it) of any namespace prefix: "<text",
// "<svg:text", followed by a space, ">" or "/".
bool HoldsElement(const QByteArray& utf8, const QByteArray& name)
{
    const char* d = utf8.constData();
    const qsizetype n = utf8.size();
    const qsizetype len = name.size();
    for (qsizetype at = utf8.indexOf(name); at >= 0; at = utf8.indexOf(name, at + len)) {
        const qsizetype end = at + len;
        // The name must end here, so "<textPath" does not count as "text". A name cut off by the
        // end of the data does not count either.
        if (end >= n || !(d[end] == '>' || d[end] == '/' || d[end] == ' ' || d[end] == '\t' || d[end] == '\r' ||
                          d[end] == '\n' || d[end] == '\f'))
            continue;
        qsizetype b = at - 1;
        if (b >= 0 && d[b] == ':') { // a prefix: name bytes back to the "<"
            --b;
            const qsizetype prefixEnd = b;
            while (b >= 0 && IsNameByte(d[b]))
                --b;
            // The prefix must not be empty and must begin with a letter or underscore: "<svg:text"
            // passes, "<:text" and "<1a:text" do not.
            if (b == prefixEnd || !(d[b + 1] == '_' || (d[b + 1] >= 'a' && d[b + 1] <= 'z') ||
                                    (d[b + 1] >= 'A' && d[b + 1] <= 'Z')))
                continue;
        }
        // Only an opening tag has "<" directly before the name or prefix; in "</text>" it is a
        // slash.
        if (b >= 0 && d[b] == '<')
            return true;
    }
    return false;
}

bool HoldsText(const QByteArray& utf8) { return HoldsElement(utf8, QByteArrayLiteral("text")); }

bool IsSpaceByte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// A "filter" attribute or style property whose value is a url(...) reference.
bool HoldsEffects(const QByteArray& utf8)
{
    const char* d = utf8.constData();
    const qsizetype n = utf8.size();
    for (qsizetype at = utf8.indexOf("filter"); at >= 0; at = utf8.indexOf("filter", at + 6)) {
        // Rules out "<filter" and longer names such as "backdrop-filter". The test for 0 comes
        // first because there is no byte before the start.
        if (at == 0 ||
            !(IsSpaceByte(d[at - 1]) || d[at - 1] == ';' || d[at - 1] == '"' || d[at - 1] == '\'' || d[at - 1] == '{'))
            continue;
        qsizetype i = at + 6;
        while (i < n && IsSpaceByte(d[i]))
            ++i;
        // Accepts both filter="url(#b)" and style="filter: url(#b)". A name such as filterUnits
        // stops here, at its "U", and filter:none fails the last test.
        if (i >= n || (d[i] != '=' && d[i] != ':'))
            continue;
        ++i;
        while (i < n && (IsSpaceByte(d[i]) || d[i] == '"' || d[i] == '\''))
            ++i;
        if (i + 4 <= n && qstrnicmp(d + i, "url(", 4) == 0)
            return true;
    }
    return false;
}
} // namespace

bool SvgHoldsEffects(const QByteArray& stream) { return HoldsEffects(SvgTextToUtf8(stream)); }

bool SvgHoldsText(const QByteArray& stream) { return HoldsText(SvgTextToUtf8(stream)); }

bool SvgHoldsPictures(const QByteArray& stream) { return HoldsElement(SvgTextToUtf8(stream), QByteArrayLiteral("image")); }

QString SvgNothingImportsNote(const QByteArray& stream, const TMSvgObj* tree, bool hasColours)
{
    return SvgNothingImportsNote(stream, tree != nullptr, tree && !hasColours && tree->HasImages(), hasColours);
}

// The tests run from the most basic reason to the most general, and the first that fits is the
// answer. The text is converted only once it is needed.
QString SvgNothingImportsNote(const QByteArray& stream, bool read, bool holdsPictures, bool hasColours)
{
    if (read && hasColours)
        return {};
    if (stream.trimmed().isEmpty())
        return TransStr(QStringLiteral("(__This file is empty.__)"));
    const QByteArray text = SvgTextToUtf8(stream);
    if (!read) {
        // An unreadable file with an svg tag, in any letter case, is called damaged; without one
        // it is called no SVG at all.
        if (!text.toLower().contains("<svg"))
            return TransStr(QStringLiteral("(__This file is not an SVG drawing.__)"));
        return TransStr(QStringLiteral("(__This SVG file could not be read: it is damaged or not well-formed.__)"));
    }
    if (holdsPictures)
        return TransStr(QStringLiteral("(__This file holds only pictures, which give no shapes to cut.__)"));
    if (HoldsText(text))
        return TransStr(QStringLiteral("(__This file holds only text, which is not imported.__)"));
    return TransStr(QStringLiteral("(__This file holds nothing that imports: no filled or outlined shapes.__)"));
}

// Both brushes are missing here, so the opacity is what tells a shape hidden by opacity 0 from one
// that simply has no paint.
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
        // The children are already on the stack, so a group without an outline is skipped without
        // losing what it holds.
        if (!n->ShapePath() || dynamic_cast<const TMSvgImageObj*>(n))
            continue;
        if (SvgNodeTransparent(n)) {
            ++f.Transparent;
            continue;
        }
        if (n->Fill() && n->Fill()->Kind == TBrushKind::Gradient)
            ++f.Gradients;
        // Independent of the gradient count: a gradient fill at opacity 0.5 adds one to both.
        if ((n->Fill() && n->FillOpacity() < 1) || (n->Stroke() && n->StrokeOpacity() < 1))
            ++f.Translucent;
    }
    return f;
}

// Gradients and see-through colours are mentioned only when the caller cannot keep them; the other
// losses are reported whenever they occur. The Text and Effects flags are not set by
// CountSvgFlattening, so the caller fills them in.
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
    if (f.Text)
        parts << TransStr(QStringLiteral("(__Text in this file is not imported.__)"));
    if (f.Effects)
        parts << TransStr(QStringLiteral(
            "(__Effects in this file (blur, shadow) are left out: those shapes import sharp and solid.__)"));
    return parts.join(QLatin1Char(' '));
}
