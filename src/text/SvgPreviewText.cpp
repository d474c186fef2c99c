#include "text/SvgPreviewText.h"
#include "text/SvgReader.h"
#include <pugixml.hpp>
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {
// ASCII only: CSS and URL schemes ignore ASCII case, and the C library's tolower follows the locale
// (a Turkish one keeps "I" or makes it a dotless i).
char AsciiLower(char ch) { return ch >= 'A' && ch <= 'Z' ? char(ch - 'A' + 'a') : ch; }
// A byte that continues a CSS name: letters, digits, '-', '_' and every byte of a non-ASCII character.
bool IsCssNameByte(char ch)
{
    return (AsciiLower(ch) >= 'a' && AsciiLower(ch) <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' || ch == '_' ||
           static_cast<unsigned char>(ch) >= 0x80;
}

bool StartsWithNoCase(const char* s, const char* prefix)
{
    for (; *prefix; ++s, ++prefix)
        if (!*s || AsciiLower(*s) != AsciiLower(*prefix))
            return false;
    return true;
}

const char* PreviewSkipBlanks(const char* s)
{
    while (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n')
        ++s;
    return s;
}

bool IsLocalReference(const char* v)
{
    v = PreviewSkipBlanks(v);
    return *v == '#' || StartsWithNoCase(v, "data:image/png") || StartsWithNoCase(v, "data:image/jpeg") ||
           StartsWithNoCase(v, "data:image/jpg");
}

// Every url( in the text names "#id".
bool UrlsAreLocal(const char* v)
{
    for (const char* p = v; (p = std::strstr(p, "url(")) != nullptr;) {
        p = PreviewSkipBlanks(p + 4);
        if (*p == '\'' || *p == '"')
            p = PreviewSkipBlanks(p + 1);
        if (*p != '#')
            return false;
    }
    // Upper or mixed case spellings are read by CSS too.
    for (const char* p = v; *p; ++p)
        if (StartsWithNoCase(p, "url(") && std::strncmp(p, "url(", 4) != 0)
            return false;
    return true;
}

const char* LocalName(const char* name)
{
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

// Elements a renderer draws from what the document holds (local names; SVG names are case-sensitive).
// Everything else, with all it holds, is dropped.
constexpr std::string_view kInertElements =
    " svg g defs symbol use switch title desc path rect circle ellipse line polyline polygon text tspan "
    "textPath image style a linearGradient radialGradient stop pattern clipPath mask marker filter "
    "feBlend feColorMatrix feComponentTransfer feFuncR feFuncG feFuncB feFuncA feComposite "
    "feConvolveMatrix feDiffuseLighting feDisplacementMap feDistantLight feDropShadow feFlood "
    "feGaussianBlur feMerge feMergeNode feMorphology feOffset fePointLight feSpecularLighting feSpotLight"
    " feTile feTurbulence ";

// Presentation properties: allowed as attributes and as declarations of a style.
constexpr std::string_view kInertProperties =
    " fill fill-opacity fill-rule stroke stroke-width stroke-opacity stroke-linecap stroke-linejoin "
    "stroke-miterlimit stroke-dasharray stroke-dashoffset opacity color display visibility overflow clip "
    "clip-path clip-rule mask filter stop-color stop-opacity flood-color flood-opacity lighting-color "
    "font font-family font-size font-style font-weight font-variant font-stretch font-size-adjust "
    "text-anchor text-decoration letter-spacing word-spacing line-height white-space dominant-baseline "
    "alignment-baseline baseline-shift writing-mode direction unicode-bidi marker marker-start marker-mid"
    " marker-end color-interpolation color-interpolation-filters color-rendering shape-rendering "
    "text-rendering image-rendering mix-blend-mode isolation paint-order vector-effect transform "
    "transform-origin enable-background solid-color solid-opacity ";

// Geometry and structure attributes (local names); href and style are checked apart.
constexpr std::string_view kInertAttributes =
    " id class x y x1 y1 x2 y2 cx cy r rx ry fx fy fr width height d points pathLength viewBox "
    "preserveAspectRatio version baseProfile offset gradientUnits gradientTransform spreadMethod "
    "patternUnits patternContentUnits patternTransform clipPathUnits maskUnits maskContentUnits "
    "filterUnits primitiveUnits stdDeviation dx dy rotate textLength lengthAdjust startOffset method "
    "spacing side in in2 result mode operator k1 k2 k3 k4 values type tableValues slope intercept "
    "amplitude exponent radius scale xChannelSelector yChannelSelector baseFrequency numOctaves seed "
    "stitchTiles order kernelMatrix divisor bias targetX targetY edgeMode kernelUnitLength preserveAlpha "
    "surfaceScale diffuseConstant specularConstant specularExponent azimuth elevation z pointsAtX "
    "pointsAtY pointsAtZ limitingConeAngle refX refY markerWidth markerHeight markerUnits orient space "
    "lang ";

// Whether name is one of the words of list (words between single spaces; the list starts and ends
// with one).
bool InList(std::string_view name, std::string_view list)
{
    if (name.empty() || name.find(' ') != std::string_view::npos)
        return false;
    for (size_t at = list.find(name); at != std::string_view::npos; at = list.find(name, at + 1))
        if (at > 0 && list[at - 1] == ' ' && at + name.size() < list.size() && list[at + name.size()] == ' ')
            return true;
    return false;
}

bool IsInertElement(std::string_view n) { return InList(n, kInertElements); }
bool IsInertProperty(std::string_view n) { return InList(n, kInertProperties); }
bool IsInertAttribute(std::string_view n) { return IsInertProperty(n) || InList(n, kInertAttributes); }

// A value with no escapes (CSS reads "\75rl(" as "url(") and no url( other than "#id".
bool IsInertValue(const char* v) { return !std::strchr(v, '\\') && UrlsAreLocal(v); }

std::string Trimmed(std::string_view s)
{
    const size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
    return a == std::string_view::npos ? std::string() : std::string(s.substr(a, b - a + 1));
}

std::string Lower(std::string s)
{
    for (char& ch : s)
        ch = AsciiLower(ch);
    return s;
}

// The declarations of a style attribute that name inert properties with inert values, joined by ";".
std::string InertDeclarations(const char* style)
{
    std::string out;
    const std::string_view all(style);
    size_t from = 0;
    while (from <= all.size()) {
        const size_t end = std::min(all.find(';', from), all.size());
        const std::string decl = Trimmed(all.substr(from, end - from));
        const size_t colon = decl.find(':');
        if (colon != std::string::npos && IsInertProperty(Lower(Trimmed(std::string_view(decl).substr(0, colon)))) &&
            IsInertValue(decl.c_str())) {
            if (!out.empty())
                out += ';';
            out += decl;
        }
        from = end + 1;
    }
    return out;
}

// A style sheet of plain rules: no at-rule (any case) but @media, no escape, no comment, only inert
// properties with inert values in its blocks.
bool IsInertStyleSheet(const char* text)
{
    if (std::strchr(text, '\\') || std::strstr(text, "/*") || !UrlsAreLocal(text))
        return false;
    for (const char* p = text; (p = std::strchr(p, '@')) != nullptr; ++p)
        if (!StartsWithNoCase(p + 1, "media") || IsCssNameByte(p[6]))
            return false;
    const std::string_view all(text);
    for (size_t open = all.find('{'); open != std::string_view::npos; open = all.find('{', open + 1)) {
        const size_t close = all.find_first_of("{}", open + 1);
        if (close == std::string_view::npos || all[close] == '{')
            continue; // a group (@media) opens another block: its rules are checked in turn
        const std::string_view block = all.substr(open + 1, close - open - 1);
        size_t from = 0;
        while (from <= block.size()) {
            const size_t end = std::min(block.find(';', from), block.size());
            const std::string decl = Trimmed(block.substr(from, end - from));
            const size_t colon = decl.find(':');
            if (!decl.empty() && (colon == std::string::npos ||
                                  !IsInertProperty(Lower(Trimmed(std::string_view(decl).substr(0, colon))))))
                return false;
            from = end + 1;
        }
    }
    return true;
}

bool IsNamespaceDeclaration(const char* name)
{
    return std::strcmp(name, "xmlns") == 0 || StartsWithNoCase(name, "xmlns:");
}

void Clean(pugi::xml_node root)
{
    std::vector<pugi::xml_node> drop;
    std::vector<pugi::xml_node> stack{root};
    while (!stack.empty()) {
        pugi::xml_node n = stack.back();
        stack.pop_back();
        if (n.type() == pugi::node_element && std::strcmp(LocalName(n.name()), "style") == 0) {
            // A style sheet is read as all its text together (what is dropped from between two
            // pieces joins them), so it is checked whole and holds nothing but text.
            std::string sheet;
            std::vector<pugi::xml_node> text;
            for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
                if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
                    sheet += c.value();
                    text.push_back(c);
                } else
                    drop.push_back(c);
            }
            if (!IsInertStyleSheet(sheet.c_str()))
                drop.insert(drop.end(), text.begin(), text.end());
            continue;
        }
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
            if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
                continue;
            if (c.type() != pugi::node_element || !IsInertElement(LocalName(c.name()))) {
                drop.push_back(c); // processing instructions, doctypes, comments, unknown elements
                continue;
            }
            std::vector<pugi::xml_attribute> attrs;
            for (pugi::xml_attribute a = c.first_attribute(); a; a = a.next_attribute()) {
                const char* local = LocalName(a.name());
                bool keep;
                if (IsNamespaceDeclaration(a.name()))
                    keep = true;
                else if (std::strcmp(local, "href") == 0)
                    keep = IsLocalReference(a.value()) && !std::strchr(a.value(), '\\');
                else if (std::strcmp(local, "style") == 0) {
                    const std::string kept = InertDeclarations(a.value());
                    if (kept != a.value())
                        a.set_value(kept.c_str());
                    keep = !kept.empty();
                } else
                    keep = IsInertAttribute(local) && IsInertValue(a.value());
                if (!keep)
                    attrs.push_back(a);
            }
            for (pugi::xml_attribute a : attrs)
                c.remove_attribute(a);
            stack.push_back(c);
        }
    }
    for (pugi::xml_node n : drop)
        n.parent().remove_child(n);
}

struct TSvgPreviewTextByteWriter : pugi::xml_writer {
    QByteArray out;
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), qsizetype(size)); }
};
} // namespace

QByteArray SvgTextWithoutExternalRefs(const QByteArray& stream)
{
    if (stream.isEmpty() || stream.size() > kSvgMaxTextBytes)
        return {};
    QByteArray expanded;
    if (!ExpandSvgEntities(SvgTextToUtf8(stream), expanded))
        return {};
    pugi::xml_document doc;
    // No DOCTYPE is left; pugixml expands only the predefined entities.
    const pugi::xml_parse_result r =
        doc.load_buffer(expanded.constData(), size_t(expanded.size()), pugi::parse_default, pugi::encoding_utf8);
    if (!r || !doc.document_element())
        return {};
    Clean(doc);
    TSvgPreviewTextByteWriter w;
    doc.save(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return w.out;
}
