/*
 * Rewrites a parsed SVG tree in place, so that embedded pictures leave the text and rect elements
 * carrying an image index stand in for them. The constructor expands entities and parses the text;
 * the passes then edit that one pugixml tree, and WriteText serialises what is left. ExtractImages
 * has to run before ReplacePatternImages, because the pattern pass copies the xlink:href and
 * qvimageindex values that extraction writes. Without a parsed document the passes do nothing. The
 * passes share a pre-order tree walk whose callback decides whether to go down into a node.
 */
#include "text/SVGXMLUtils.h"
#include "text/SvgReader.h"
#include "document/files/DocBody.h"
#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <pugixml.hpp>
#include <cstring>

namespace {
// Every element from root, each before its children; visit returns whether to enter the children.
template <class F>
void WalkElements(pugi::xml_node root, F visit)
{
    // Iterative, so deeply nested input does not use up the call stack. The visitor may rename the
    // node or clear its children, since the first child is looked up after the visit, but it must
    // not remove the node itself: the walk goes on from it.
    pugi::xml_node n = root;
    while (n) {
        const bool enter = n.type() == pugi::node_element ? visit(n) : false;
        if (enter && n.first_child()) {
            n = n.first_child();
            continue;
        }
        // Climbs to the nearest ancestor with a next sibling. The test against root keeps a walk
        // of defs from running on into the siblings of defs.
        while (n && n != root && !n.next_sibling())
            n = n.parent();
        if (!n || n == root)
            break;
        n = n.next_sibling();
    }
}

void SetAttr(pugi::xml_node& n, const char* name, const QByteArray& value)
{
    pugi::xml_attribute a = n.attribute(name);
    if (!a)
        a = n.append_attribute(name);
    a.set_value(value.constData());
}

// Removes every attribute and child.
void ClearNode(pugi::xml_node& n)
{
    while (n.first_attribute())
        n.remove_attribute(n.first_attribute());
    while (n.first_child())
        n.remove_child(n.first_child());
}

pugi::xml_node FindNodeById(const QByteArray& id, pugi::xml_node defs, int64_t& walked)
{
    // Once a node is found the visitor refuses to enter children, but the walk still steps over
    // the remaining siblings on the way up, and those count in walked too. A null defs gives a
    // null node.
    pugi::xml_node found;
    WalkElements(defs, [&](pugi::xml_node& n) {
        ++walked;
        if (!found && id == n.attribute("id").value())
            found = n;
        return !found;
    });
    return found;
}

struct TByteWriter : pugi::xml_writer {
    QByteArray out;
    // pugixml delivers the output in chunks, so each call appends.
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), qsizetype(size)); }
};
} // namespace

// The first node of each id under defs, depth first.
struct TSvgXmlObj::TDefsIds {
    QHash<QByteArray, pugi::xml_node> first;
};

pugi::xml_node TSvgXmlObj::FindDefsNode(const QByteArray& id, pugi::xml_node& defs) const
{
    // The index exists just while ReplacePatternImages runs; at other times a lookup walks defs.
    if (!FDefsIds)
        return FindNodeById(id, defs, FDefsWalked);
    const pugi::xml_node n = FDefsIds->first.value(id);
    if (!n || id == n.attribute("id").value())
        return n;
    // Cleared by an earlier replacement, the node no longer holds its id: search again, once.
    const pugi::xml_node again = FindNodeById(id, defs, FDefsWalked);
    // A null result is stored as well, so the next lookup of a vanished id returns at once instead
    // of walking defs again.
    FDefsIds->first.insert(id, again);
    return again;
}

// --- Image list --------------------------------------------------------------------------------------

int32_t TSvgImageList::AddImage(std::unique_ptr<QImage> bm)
{
    if (!bm)
        return -1;
    // The index is the position in the list. Images are added at the end, so indexes already
    // written into the tree stay right until FreeAll.
    FList.push_back(std::make_shared<TSharedMSvgBM>(std::move(bm)));
    return int32_t(FList.size()) - 1;
}

ISharedMSvgBM TSvgImageList::GetImage(int32_t index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return FList[size_t(index)];
}

// The header repeats the number instead of including DocBody.h; changing one constant alone stops
// the build here.
static_assert(kSvgMaxTotalImagePixels == BodyMaxPicturePixels, "SVG pictures share the design picture budget");

// --- Helpers ---------------------------------------------------------------------------------------

std::unique_ptr<QImage> DecodeImageDataUri(const QByteArray& href, bool& isPng, int64_t maxPixels, QSize* declared)
{
    isPng = false;
    // Reset first, so an early return leaves an invalid size and the caller charges nothing.
    if (declared)
        *declared = QSize();
    // The prefixes are matched in lower case and may stand anywhere in the text; 23 and 22 are
    // their lengths. If both kinds occur, PNG wins below.
    int jpg = href.indexOf("data:image/jpeg;base64,");
    int jpgLen = 23;
    if (jpg < 0) {
        jpg = href.indexOf("data:image/jpg;base64,");
        jpgLen = 22;
    }
    const int png = href.indexOf("data:image/png;base64,");
    QByteArray payload;
    if (png >= 0) {
        isPng = true;
        payload = href.mid(png + 22);
    } else if (jpg >= 0)
        payload = href.mid(jpg + jpgLen);
    if (payload.isEmpty())
        return nullptr;
    // Base64 decoding skips '#' and ';' but would take the 'x' and 'A' of a leftover "#xA;" as
    // digits, shifting all bytes after it. A line break is skipped whole.
    payload.replace("#xA;", "\r\n");
    QByteArray bytes = QByteArray::fromBase64(payload);
    if (bytes.isEmpty())
        return nullptr;
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf);
    // Only raster formats: a payload in another format (an SVG among them) is not decoded.
    const QByteArray format = reader.format();
    if (format != "png" && format != "jpeg" && format != "jpg")
        return nullptr;
    // Read from the header, before any pixel memory is allocated. The product below is taken in 64
    // bits, since 50000 x 50000 does not fit an int.
    const QSize sz = reader.size();
    if (declared)
        *declared = sz;
    // Decoded only when the header states a size within the limit.
    if (!sz.isValid() || sz.isEmpty() || int64_t(sz.width()) * sz.height() > maxPixels)
        return nullptr;
    auto img = std::make_unique<QImage>();
    // The limit is tested again on the decoded image, whose size need not match the header.
    if (!reader.read(img.get()) || img->isNull() || int64_t(img->width()) * img->height() > maxPixels)
        return nullptr;
    return img;
}

QByteArray RemoveStyleFill(const QByteArray& style)
{
    // Cuts from the first "fill=" through the next blank or semicolon, or to the end if there is
    // none: "fill=red;stroke=blue" becomes "stroke=blue".
    const int f = style.indexOf("fill=");
    if (f < 0)
        return style;
    int d = -1;
    for (int i = f + 5; i < style.size(); ++i)
        if (style[i] == ' ' || style[i] == ';') {
            d = i;
            break;
        }
    return d < 0 ? style.left(f) : style.left(f) + style.mid(d + 1);
}

// --- Document ----------------------------------------------------------------------------------------

TSvgXmlObj::TSvgXmlObj(const QByteArray& text)
{
    QByteArray expanded;
    // The size is tested before any conversion work. Entities are expanded here because pugixml
    // does not expand those a DOCTYPE declares.
    if (text.size() > kSvgMaxTextBytes || !ExpandSvgEntities(SvgTextToUtf8(text), expanded))
        return;
    auto doc = std::make_unique<pugi::xml_document>();
    // Line breaks inside attribute values become blanks, as XML attribute normalisation does.
    const pugi::xml_parse_result r =
        doc->load_buffer(expanded.constData(), size_t(expanded.size()), pugi::parse_default, pugi::encoding_utf8);
    // FDoc is set just for a successful parse with a root element, which is why the other methods
    // need no check beyond FDoc itself.
    if (r && doc->document_element())
        FDoc = std::move(doc);
}

// Defined here, where xml_document and TDefsIds are complete types, as the unique_ptr members need
// for deletion.
TSvgXmlObj::~TSvgXmlObj() = default;

bool TSvgXmlObj::WriteText(QByteArray& text) const
{
    if (!FDoc)
        return false;
    TByteWriter w;
    // Raw format adds no indentation or line breaks, so the text content keeps its spacing.
    FDoc->save(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    text = std::move(w.out);
    return true;
}

void TSvgXmlObj::RemoveAdobeaipfs()
{
    if (!FDoc)
        return;
    std::vector<pugi::xml_node> toEmpty;
    WalkElements(FDoc->document_element(), [&](pugi::xml_node& n) {
        const char* name = n.name();
        if (!strcmp(name, "metadata") || !strcmp(name, "i:aipgf") || !strcmp(name, "foreignObject")) {
            // Its children are not entered, so no collected node lies inside another and clearing
            // one cannot invalidate the rest.
            toEmpty.push_back(n);
            return false;
        }
        if (!strcmp(name, "g"))
            n.remove_attribute("i:extraneous");
        else if (!strcmp(name, "switch"))
            n.set_name("g");
        return true;
    });
    for (auto it = toEmpty.rbegin(); it != toEmpty.rend(); ++it) {
        ClearNode(*it);
        it->set_name("qvdeleted");
    }
}

bool TSvgXmlObj::ExtractNodeImage(pugi::xml_node& node)
{
    if (strcmp(node.name(), "image") != 0)
        return false;
    // SVG 2 drops the xlink prefix.
    pugi::xml_attribute href = node.attribute("xlink:href");
    if (!href)
        href = node.attribute("href");
    if (!href)
        return false;
    if (!QByteArray(href.value()).trimmed().toLower().startsWith("data:")) {
        ++FPicturesLinked;
        return false;
    }
    bool isPng = false;
    // Not negative: pixels are added to FDecodedPixels below only if they fit in the room left.
    const int64_t room = kSvgMaxTotalImagePixels - FDecodedPixels;
    QSize declared;
    auto bm = DecodeImageDataUri(QByteArray(href.value()), isPng, std::min(room, kSvgMaxImagePixels), &declared);
    // Charged from the size the header declares, before (and whether or not) it decodes.
    const int64_t pixels = declared.isValid() ? int64_t(declared.width()) * declared.height() : 0;
    // The total budget is tested before the cap per picture. With 100 million pixels used, 28
    // million remain: a 30 million picture ends extraction though it is under the cap. With
    // nothing used, a 50 million picture fits the room, so it is just counted as over the cap,
    // uncharged.
    if (pixels > room) {
        FPicturesOverBudget = true;
        return false;
    }
    if (pixels <= kSvgMaxImagePixels)
        FDecodedPixels += pixels;
    else
        ++FPicturesOverCap;
    if (!bm)
        return false;
    // Built before bm is moved into the list, for example "IMG_PNG(640 x 480)".
    const QByteArray info = QByteArray("IMG_") + (isPng ? "PNG" : "JPG") + "(" + QByteArray::number(bm->width()) +
                            " x " + QByteArray::number(bm->height()) + ")";
    const int32_t i = FImageList.AddImage(std::move(bm));
    SetAttr(node, "imginfo", info);
    // Takes the place of the base64 data. It goes to xlink:href even if the picture came from a
    // plain href, because the later passes read that name.
    SetAttr(node, "xlink:href", "NWXImgLinkTAG_" + QByteArray::number(i));
    SetAttr(node, "qvimageindex", QByteArray::number(i));
    if (pugi::xml_attribute st = node.attribute("style")) {
        const QByteArray s(st.value());
        if (s.contains("fill="))
            st.set_value(RemoveStyleFill(s).constData());
    }
    SetAttr(node, "fill", "#a0a0a0");
    return true;
}

int32_t TSvgXmlObj::ExtractImages()
{
    if (!FDoc)
        return 0;
    int32_t n = 0;
    WalkElements(FDoc->document_element(), [&](pugi::xml_node& node) {
        // Returning false ends the work but not the walk, which passes over the remaining siblings
        // without changing them.
        if (FPicturesOverBudget || (FCancel && FCancel->load(std::memory_order_relaxed)))
            return false;
        if (ExtractNodeImage(node))
            ++n;
        return true;
    });
    return n;
}

void TSvgXmlObj::ReplaceImageShapes()
{
    if (!FDoc)
        return;
    static const char* const kept[] = {"id",         "width",        "height",    "x",
                                       "y",          "transform",    "clip-path", "imginfo",
                                       "xlink:href", "qvimageindex", "style",     "fill"};
    WalkElements(FDoc->document_element(), [&](pugi::xml_node& node) {
        if (strcmp(node.name(), "image") != 0)
            return true;
        // Values are copied out first, since ClearNode destroys the attributes they are read from.
        // A picture that was not extracted becomes a rect as well, just without an index.
        std::vector<std::pair<const char*, QByteArray>> attrs;
        for (const char* a : kept) {
            const QByteArray v(node.attribute(a).value());
            if (!v.isEmpty())
                attrs.emplace_back(a, v);
        }
        node.set_name("rect");
        ClearNode(node);
        for (const auto& [name, value] : attrs)
            SetAttr(node, name, value);
        return false;
    });
}

void TSvgXmlObj::ReplacePatternNode(pugi::xml_node& node, pugi::xml_node& defs)
{
    QByteArray id;
    if (pugi::xml_attribute st = node.attribute("style")) {
        // Only the quoted form fill:"url(#id)" names a pattern here.
        const QByteArray s(st.value());
        const int f = s.indexOf("fill:\"url(#");
        if (f < 0)
            return;
        const int from = f + 11;
        const int close = s.indexOf(")\"", from);
        if (close < 0)
            return;
        id = s.mid(from, close - from);
    } else {
        const QByteArray fill(node.attribute("fill").value());
        const int f = fill.indexOf("url(#");
        if (f < 0)
            return;
        // For "url(#p1)", f is 0 and close is 7, so two characters from position 5 give "p1".
        const int close = fill.indexOf(')', f + 5);
        if (close < 0)
            return;
        id = fill.mid(f + 5, close - f - 5);
    }
    if (!defs)
        return;
    // Follows a chain: the pattern named by the fill, the element its xlink:href names, that
    // element's use child, and the image the use names. A broken link returns with the node
    // unchanged, because nothing is written until the whole chain is read.
    const pugi::xml_node p = FindDefsNode(id, defs);
    if (!p || strcmp(p.name(), "pattern") != 0)
        return;
    const pugi::xml_attribute pt = p.attribute("patternTransform");
    const QByteArray ptV(pt.value());
    auto stripHash = [](QByteArray v) {
        const int h = v.indexOf('#');
        if (h >= 0)
            v.remove(h, 1);
        return v;
    };
    const pugi::xml_attribute ph = p.attribute("xlink:href");
    if (!ph)
        return;
    const pugi::xml_node q = FindDefsNode(stripHash(QByteArray(ph.value())), defs);
    if (!q || !q.first_child())
        return;
    const pugi::xml_node u = q.child("use");
    const pugi::xml_attribute uh = u.attribute("xlink:href");
    if (!u || !uh)
        return;
    // Judged by its attributes and not its name, so an image that ReplaceImageShapes already made
    // a rect still matches.
    const pugi::xml_node img = FindDefsNode(stripHash(QByteArray(uh.value())), defs);
    if (!img)
        return;
    const QByteArray link(img.attribute("xlink:href").value()), index(img.attribute("qvimageindex").value()),
        w(img.attribute("width").value()), h(img.attribute("height").value());
    if (!img.attribute("xlink:href") || !img.attribute("qvimageindex") || w.isEmpty() || h.isEmpty())
        return;
    // The shape's own geometry, id and transform go. The new rect has the image's size and is
    // placed by the pattern's transform, if it has one.
    node.set_name("rect");
    ClearNode(node);
    SetAttr(node, "fill", "url(#" + link + ")");
    SetAttr(node, "qvimageindex", index);
    SetAttr(node, "width", w);
    SetAttr(node, "height", h);
    if (pt)
        SetAttr(node, "transform", ptV);
}

void TSvgXmlObj::ReplacePatternImages()
{
    if (!FDoc)
        return;
    pugi::xml_node defs = FDoc->document_element().child("defs");
    FDefsIds = std::make_unique<TDefsIds>();
    if (defs)
        WalkElements(defs, [&](pugi::xml_node& n) {
            ++FDefsWalked;
            const QByteArray id(n.attribute("id").value());
            // Keeps the first node of an id, the same one FindNodeById would return.
            if (!FDefsIds->first.contains(id))
                FDefsIds->first.insert(id, n);
            return true;
        });
    WalkElements(FDoc->document_element(), [&](pugi::xml_node& node) {
        ReplacePatternNode(node, defs);
        return true;
    });
    FDefsIds.reset();
}
