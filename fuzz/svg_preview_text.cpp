// SVG text made safe for the preview renderer, from untrusted bytes; the result is cleaned again to
// check that cleaning leaves nothing more to remove, and that no style sheet or style attribute
// keeps an import in any spelling. Text the renderer does not read as CSS (a text element's words,
// an id, a namespace name) may say "@import".
#include "text/SvgPreviewText.h"

#include <QByteArray>
#include <pugixml.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
bool HasImport(const char* text)
{
    return QByteArray(text).toLower().contains("@import");
}

const char* LocalName(const char* name)
{
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

// Whether a style element's text or a style attribute of the cleaned document holds an import.
bool StylesHoldAnImport(const QByteArray& cleaned)
{
    pugi::xml_document doc;
    if (!doc.load_buffer(cleaned.constData(), size_t(cleaned.size()), pugi::parse_default, pugi::encoding_utf8))
        std::abort(); // the cleaner writes well-formed documents only
    std::vector<pugi::xml_node> stack{doc};
    while (!stack.empty()) {
        const pugi::xml_node n = stack.back();
        stack.pop_back();
        for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
            if (std::strcmp(LocalName(a.name()), "style") == 0 && HasImport(a.value()))
                return true;
        const bool sheet = n.type() == pugi::node_element && std::strcmp(LocalName(n.name()), "style") == 0;
        QByteArray sheetText;
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
            if (c.type() == pugi::node_element)
                stack.push_back(c);
            else if (sheet)
                sheetText += c.value();
        }
        if (HasImport(sheetText.constData()))
            return true;
    }
    return false;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArray once = SvgTextWithoutExternalRefs(bytes);
    if (once.isEmpty())
        return 0;
    if (SvgTextWithoutExternalRefs(once) != once)
        std::abort();
    if (StylesHoldAnImport(once))
        std::abort();
    return 0;
}
