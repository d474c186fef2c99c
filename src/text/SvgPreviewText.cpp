#include "text/SvgPreviewText.h"
#include "text/SvgReader.h"
#include <pugixml.hpp>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {
bool StartsWithNoCase(const char* s, const char* prefix)
{
    for (; *prefix; ++s, ++prefix)
        if (!*s || std::tolower(static_cast<unsigned char>(*s)) != std::tolower(static_cast<unsigned char>(*prefix)))
            return false;
    return true;
}

const char* SkipBlanks(const char* s)
{
    while (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n')
        ++s;
    return s;
}

bool IsLocalReference(const char* v)
{
    v = SkipBlanks(v);
    return *v == '#' || StartsWithNoCase(v, "data:image/png") || StartsWithNoCase(v, "data:image/jpeg") ||
           StartsWithNoCase(v, "data:image/jpg");
}

// Every url( in the text names "#id".
bool UrlsAreLocal(const char* v)
{
    for (const char* p = v; (p = std::strstr(p, "url(")) != nullptr;) {
        p = SkipBlanks(p + 4);
        if (*p == '\'' || *p == '"')
            p = SkipBlanks(p + 1);
        if (*p != '#')
            return false;
    }
    // Upper or mixed case spellings are read by CSS too.
    for (const char* p = v; *p; ++p)
        if (StartsWithNoCase(p, "url(") && std::strncmp(p, "url(", 4) != 0)
            return false;
    return true;
}

bool IsHrefName(const char* name)
{
    const char* colon = std::strrchr(name, ':');
    return std::strcmp(colon ? colon + 1 : name, "href") == 0;
}

void Clean(pugi::xml_node root)
{
    std::vector<pugi::xml_node> drop;
    std::vector<pugi::xml_node> stack{root};
    while (!stack.empty()) {
        pugi::xml_node n = stack.back();
        stack.pop_back();
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
            if (c.type() == pugi::node_pi || c.type() == pugi::node_doctype) {
                drop.push_back(c);
                continue;
            }
            if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
                // Style sheets: an @import or a foreign url() drops the text.
                if (StartsWithNoCase(n.name(), "style") &&
                    (std::strstr(c.value(), "@import") || !UrlsAreLocal(c.value())))
                    drop.push_back(c);
                continue;
            }
            if (c.type() != pugi::node_element)
                continue;
            const char* name = c.name();
            const char* local = std::strrchr(name, ':') ? std::strrchr(name, ':') + 1 : name;
            if (StartsWithNoCase(local, "script") || StartsWithNoCase(local, "foreignObject") ||
                StartsWithNoCase(local, "iframe")) {
                drop.push_back(c);
                continue;
            }
            std::vector<pugi::xml_attribute> attrs;
            for (pugi::xml_attribute a = c.first_attribute(); a; a = a.next_attribute())
                if ((IsHrefName(a.name()) && !IsLocalReference(a.value())) || !UrlsAreLocal(a.value()) ||
                    StartsWithNoCase(a.name(), "on"))
                    attrs.push_back(a);
            for (pugi::xml_attribute a : attrs)
                c.remove_attribute(a);
            stack.push_back(c);
        }
    }
    for (pugi::xml_node n : drop)
        n.parent().remove_child(n);
}

struct TByteWriter : pugi::xml_writer {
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
    TByteWriter w;
    doc.save(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return w.out;
}
