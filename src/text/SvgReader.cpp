/*
 * Turns the bytes of an SVG document into element objects and folds their presentation state
 * together for a drawing walk. The text becomes UTF-8, internal entities are expanded, pugixml
 * parses the result, and TTreeBuilder makes one TSvgTreeEl at a time with the style rules read so
 * far applied. TSvgParser keeps those nodes as a tree, while TSvgReader hands each to its element
 * object and lets it go. Both loaders share ParseXml and the builder, so the same limits and
 * cascade hold for both. Order matters: a style element must be ended before its next sibling
 * begins. A failed or cancelled load leaves no tree behind.
 */
#include "text/SvgReader.h"
#include <QHash>
#include <QStringDecoder>
#include <algorithm>
#include <cstring>
#include <pugixml.hpp>

// --- Text ------------------------------------------------------------------------------------------

QByteArray SvgTextToUtf8(const QByteArray& data)
{
    if (data.startsWith("\xEF\xBB\xBF"))
        return data.mid(3);
    if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF")) {
        QStringDecoder dec(data.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        // The mark has done its work once the order is chosen, so its two bytes are cut off and
        // the text starts with its first real character.
        const QString s = dec.decode(QByteArrayView(data).sliced(2));
        return s.toUtf8();
    }
    // UTF-16 without a byte-order mark: a document starts with "<", so its first unit tells the order.
    if (data.size() >= 4 && (data.startsWith(QByteArray("<\0", 2)) || data.startsWith(QByteArray("\0<", 2)))) {
        // Bytes 3C 00 put the low byte first, so little-endian; 00 3C is big-endian. The lengths
        // of 2 above are needed because a plain C string would end at the zero byte.
        QStringDecoder dec(data[0] == '<' ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        return QString(dec.decode(data)).toUtf8();
    }
    return data;
}

namespace {
bool IsXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// End of a quoted run starting at i (the quote); -1 when unterminated.
int SkipQuoted(const QByteArray& t, int i)
{
    // Only the same kind of quote closes the run, so "it's" is one run. For a run of two
    // characters opened at 0, the closing quote is at 3 and the result is 4, the first index after
    // it.
    const int e = t.indexOf(t[i], i + 1);
    return e < 0 ? -1 : e + 1;
}
} // namespace

// Works in two passes: the first finds the end of the DOCTYPE and collects its entities, the
// second copies the rest with the references replaced. result is written only on success, and
// *scanned is added to, not reset.
bool ExpandSvgEntities(const QByteArray& text, QByteArray& result, int32_t maxGrowth, int64_t* scanned)
{
    const int dt = text.indexOf("<!DOCTYPE");
    if (dt < 0) {
        result = text;
        return true;
    }
    // The DOCTYPE runs to its ">", past an internal subset in brackets.
    QHash<QByteArray, QByteArray> entities;
    int i = dt + 9, subsetStart = -1, subsetEnd = -1;
    // Quoted literals are stepped over whole, so a ">" or "[" inside a public or system identifier
    // does not end the search.
    while (i < text.size() && text[i] != '>' && text[i] != '[') {
        if (text[i] == '"' || text[i] == '\'') {
            i = SkipQuoted(text, i);
            if (i < 0)
                return false;
        } else
            ++i;
    }
    if (i < text.size() && text[i] == '[') {
        subsetStart = ++i;
        while (i < text.size() && text[i] != ']') {
            if (text[i] == '"' || text[i] == '\'') {
                i = SkipQuoted(text, i);
                if (i < 0)
                    return false;
            } else if (text.mid(i, 4) == "<!--") {
                // Comments are skipped so that a "]" or a lone apostrophe inside one neither ends
                // the subset nor opens a quoted run.
                const int e = text.indexOf("-->", i + 4);
                if (e < 0)
                    return false;
                i = e + 3;
            } else
                ++i;
        }
        subsetEnd = i;
        while (i < text.size() && text[i] != '>')
            ++i;
    }
    // Reached with i at the end when the "]" or the ">" never came; an unclosed DOCTYPE is
    // refused.
    if (i >= text.size())
        return false;
    const int dtEnd = i + 1;

    if (subsetStart >= 0) {
        const QByteArray subset = text.mid(subsetStart, subsetEnd - subsetStart);
        int p = 0;
        while ((p = subset.indexOf("<!ENTITY", p)) >= 0) {
            p += 8;
            while (p < subset.size() && IsXmlBlank(subset[p]))
                ++p;
            bool parameter = false;
            // A parameter entity is still read through to its value, so that the value is skipped
            // as a unit; only the storing is left out.
            if (p < subset.size() && subset[p] == '%') {
                parameter = true;
                ++p;
                while (p < subset.size() && IsXmlBlank(subset[p]))
                    ++p;
            }
            const int ns = p;
            while (p < subset.size() && !IsXmlBlank(subset[p]) && subset[p] != '>' && subset[p] != '"' &&
                   subset[p] != '\'')
                ++p;
            const QByteArray name = subset.mid(ns, p - ns);
            while (p < subset.size() && IsXmlBlank(subset[p]))
                ++p;
            // An external entity has the S of SYSTEM or the P of PUBLIC here instead of a quote,
            // so nothing is stored and the search for the next declaration goes on.
            if (p < subset.size() && (subset[p] == '"' || subset[p] == '\'')) {
                const int e = SkipQuoted(subset, p);
                if (e < 0)
                    return false;
                // External (SYSTEM, PUBLIC) and parameter entities are never taken; the first
                // declaration of a name holds, as in XML.
                if (!parameter && !name.isEmpty() && !entities.contains(name))
                    entities.insert(name, subset.mid(p + 1, e - p - 2));
                // Resuming after the closing quote keeps a "<!ENTITY" inside a value from being
                // read as a declaration. With the opening quote at 10 and e at 14, the value
                // stored above is the 2 bytes at 11 and 12.
                p = e;
            }
        }
    }

    const QByteArray body = text.mid(dtEnd);
    QByteArray out = text.left(dt);
    out.reserve(text.size());
    // Growth is measured against the whole input, the dropped DOCTYPE included, so the body may
    // grow by maxGrowth plus the length of the DOCTYPE.
    const qsizetype limit = qsizetype(text.size()) + maxGrowth;
    int k = 0;
    while (k < body.size()) {
        // With no entities declared the whole body goes out in one append, and no reference is
        // looked at.
        const int amp = entities.isEmpty() ? -1 : body.indexOf('&', k);
        if (amp < 0) {
            out.append(body.constData() + k, body.size() - k);
            break;
        }
        out.append(body.constData() + k, amp - k);
        // A name is at most 255 bytes: the ";" is looked for no further, so text full of "&"
        // without a ";" stays linear to scan.
        const int window = int(std::min<qsizetype>(body.size() - amp - 1, 256));
        if (scanned)
            *scanned += window;
        const void* hit = window > 0 ? memchr(body.constData() + amp + 1, ';', size_t(window)) : nullptr;
        const int semi = hit ? int(static_cast<const char*>(hit) - body.constData()) : -1;
        // Rules out an empty name ("&;") and keeps names within 255 bytes. For "&a;" at 0, semi is
        // 2 and the name is the one byte at 1.
        if (semi > amp + 1 && semi - amp <= 256) {
            const auto it = entities.constFind(body.mid(amp + 1, semi - amp - 1));
            if (it != entities.constEnd()) {
                // The value goes straight to the output while k moves on in the body, so
                // references inside a value are never expanded. That is what stops entities built
                // from other entities from multiplying.
                out.append(it.value());
                // Tested after each expansion, so the output can pass the limit by no more than
                // one value and the text copied before it.
                if (out.size() > limit)
                    return false;
                k = semi + 1;
                continue;
            }
        }
        // An undeclared name, usually a predefined one such as "&amp;" or a character reference,
        // keeps its "&" for the XML parser to resolve. The scan resumes right after it.
        out.append('&');
        k = amp + 1;
    }
    // Text copied after the last expansion has not been measured yet, so the total is tested once
    // more.
    if (out.size() > limit)
        return false;
    result = std::move(out);
    return true;
}

// --- Parser ----------------------------------------------------------------------------------------

const QByteArray* TSvgTreeEl::Attr(const char* lname) const
{
    // Searching from the back is what makes the cascade work: Begin appends rule and style
    // declarations after the written attributes, so a fill from the style attribute hides an
    // earlier fill attribute without removing it.
    for (auto it = attribs.rbegin(); it != attribs.rend(); ++it)
        if (it->name == lname)
            return &it->value;
    return nullptr;
}

namespace {
// A rule's declarations, read once when its style element closes.
using TCssRules = QHash<QByteArray, std::vector<TSvgAttrib>>;

// Declarations "name: value; ..." appended as attributes, values trimmed.
void AppendDeclarations(const QByteArray& decls, std::vector<TSvgAttrib>& attribs)
{
    for (const QByteArray& d : decls.split(';')) {
        const int colon = d.indexOf(':');
        // Drops pieces without a colon or without a name, such as the empty piece after a final
        // ";".
        if (colon <= 0)
            continue;
        const QByteArray raw = d.left(colon).trimmed();
        if (raw.isEmpty())
            continue;
        // Only the first colon separates, so further colons stay in the value. Duplicates are
        // kept, as Attr finds the last one.
        attribs.push_back({SvgLower(raw), raw, d.mid(colon + 1).trimmed()});
    }
}

// The rules of a style element: single-name selectors, stopping at the first rule it cannot read.
TCssRules ParseCss(const QByteArray& css)
{
    QByteArray t;
    // Comments out first.
    for (int i = 0; i < css.size();) {
        if (css.mid(i, 2) == "/*") {
            const int e = css.indexOf("*/", i + 2);
            // An unclosed comment swallows the rest of the sheet; what came before it is still
            // read.
            if (e < 0)
                break;
            i = e + 2;
        } else
            t.append(css[i++]);
    }
    TCssRules rules;
    auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    auto isNameChar = [&](char c) { return isAlpha(c) || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == ':'; };
    int i = 0;
    for (;;) {
        std::vector<QByteArray> selectors;
        for (;;) {
            while (i < t.size() && uint8_t(t[i]) <= 32)
                ++i;
            // The normal end of the sheet, and also the stop at anything that cannot start a
            // selector, such as "@" or "*". The rules gathered so far are kept.
            if (i >= t.size() || !(isAlpha(t[i]) || t[i] == '.' || t[i] == '#'))
                return rules;
            // The leading "." or "#" stays in the key, which is why Begin looks up "." plus the
            // class and "#" plus the id. "circle, .A {" gives the keys "circle" and ".a".
            const int s = i++;
            while (i < t.size() && isNameChar(t[i]))
                ++i;
            selectors.push_back(SvgLower(t.mid(s, i - s)));
            while (i < t.size() && uint8_t(t[i]) <= 32)
                ++i;
            if (i < t.size() && t[i] == ',') {
                ++i;
                continue;
            }
            if (i < t.size() && t[i] == '{')
                break;
            // Anything but "," or "{" after a name, such as the second name in "g .a", ends the
            // reading here.
            return rules;
        }
        const int close = t.indexOf('}', i + 1);
        if (close < 0)
            return rules;
        const QByteArray decls = t.mid(i + 1, close - i - 1).trimmed();
        // A selector met again adds to its entry, so within one sheet the later declaration wins
        // by its place in the list.
        for (const QByteArray& sel : selectors)
            AppendDeclarations(decls, rules[sel]);
        i = close + 1;
    }
}

// Makes tree nodes from XML nodes under the document's limits. For each element the caller runs
// Begin, then its children, then End; one builder must serve the whole document, since the rules
// and counters carry over from element to element. Once failed is set, the caller must stop and
// discard what it has.
struct TTreeBuilder {
    TCssRules rules;
    int32_t count = 0;
    int64_t attributes = 0;
    int64_t copied = 0;     // rule declarations copied onto elements
    int64_t copyBudget = 0; // at most this many in all
    const std::atomic<bool>* cancel = nullptr;
    bool failed = false;

    // Appends a rule's declarations; false (nothing copied) when the element would then hold more
    // than kSvgMaxRuleDeclarations from rules or the document's budget would be spent.
    bool CopyRule(const std::vector<TSvgAttrib>& decls, int64_t& fromRules, std::vector<TSvgAttrib>& attribs)
    {
        // fromRules is the running total of one element. Two classes of 600 declarations each pass
        // at 600 and are refused at 1200, over the 1024 allowed. The sum is not taken back on
        // refusal, because the whole load then fails.
        fromRules += int64_t(decls.size());
        if (fromRules > kSvgMaxRuleDeclarations || copied + int64_t(decls.size()) > copyBudget)
            return false;
        attribs.insert(attribs.end(), decls.begin(), decls.end());
        copied += int64_t(decls.size());
        return true;
    }

    // The element alone: name, attributes with the rules applied, and the text of its text children.
    std::unique_ptr<TSvgTreeEl> Begin(const pugi::xml_node& n, int depth)
    {
        // Allows twice kSvgMaxElements, 500000 nodes, and text runs are not counted. A cancel sets
        // the same flag as a limit, so the loaders ask Cancelled to tell them apart.
        if (++count > kSvgMaxElements * 2 || depth > kSvgMaxDepth ||
            (cancel && cancel->load(std::memory_order_relaxed))) {
            failed = true;
            return nullptr;
        }
        auto el = std::make_unique<TSvgTreeEl>();
        el->name = SvgLower(QByteArray(n.name()));
        if (el->name.isEmpty())
            el->name = "?"; // an element always has a name
        // Only the "xml:" prefix is dropped, so "xml:space" is found as "space", while a name such
        // as "xlink:href" keeps its prefix.
        for (const pugi::xml_attribute& a : n.attributes()) {
            QByteArray raw(a.name());
            QByteArray name = SvgLower(raw);
            if (name.startsWith("xml:"))
                name = name.mid(4);
            el->attribs.push_back({name, raw, QByteArray(a.value())});
        }
        // Class rules, then the style attribute, then the id rule.
        const QByteArray* cls = el->Attr("class");
        const QByteArray* style = el->Attr("style");
        const QByteArray* id = el->Attr("id");
        // Copies are taken because the pointers lead into el->attribs, which grows below and may
        // move its contents.
        const QByteArray clsV = cls ? *cls : QByteArray(), styleV = style ? *style : QByteArray(),
                         idV = id ? *id : QByteArray();
        int64_t fromRules = 0;
        // simplified turns runs of white space into single spaces, so the split gives clean names.
        // Classes apply in the order written, the later one winning.
        if (!rules.isEmpty())
            for (const QByteArray& c : clsV.simplified().split(' '))
                if (!c.isEmpty())
                    if (auto it = rules.constFind("." + SvgLower(c)); it != rules.constEnd())
                        if (!CopyRule(it.value(), fromRules, el->attribs)) {
                            failed = true;
                            return nullptr;
                        }
        // These declarations were written on the element itself, so they count toward the
        // attribute total but not toward the rule limits.
        if (!styleV.isEmpty())
            AppendDeclarations(styleV, el->attribs);
        if (!idV.isEmpty() && !rules.isEmpty())
            if (auto it = rules.constFind("#" + SvgLower(idV)); it != rules.constEnd())
                if (!CopyRule(it.value(), fromRules, el->attribs)) {
                    failed = true;
                    return nullptr;
                }
        attributes += int64_t(el->attribs.size());
        if (attributes > kSvgMaxAttributes) {
            failed = true;
            return nullptr;
        }
        // Takes only direct text children, joined in order, so End sees the whole sheet when a
        // style element mixes plain text and CDATA.
        for (const pugi::xml_node& c : n.children())
            if (IsText(c))
                el->text.append(c.value());
        return el;
    }

    static bool IsText(const pugi::xml_node& c)
    {
        return c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata;
    }

    static std::unique_ptr<TSvgTreeEl> TextRun(const pugi::xml_node& c)
    {
        auto te = std::make_unique<TSvgTreeEl>();
        te->text = QByteArray(c.value());
        return te;
    }

    // After the element's children: rules of a style element replace earlier ones and reach the
    // elements after it.
    void End(const TSvgTreeEl& el)
    {
        if (el.name == "style")
            rules = ParseCss(el.text);
    }

    // Builds a whole subtree by recursion. Begin checks the depth before going further down, which
    // bounds the stack, and text runs are kept between the elements so that mixed content stays in
    // order.
    std::unique_ptr<TSvgTreeEl> Build(const pugi::xml_node& n, int depth)
    {
        auto el = Begin(n, depth);
        if (failed)
            return nullptr;
        for (const pugi::xml_node& c : n.children()) {
            if (c.type() == pugi::node_element) {
                auto ce = Build(c, depth + 1);
                if (failed)
                    return nullptr;
                el->childs.push_back(std::move(ce));
            } else if (IsText(c))
                el->childs.push_back(TextRun(c));
        }
        // Runs before the parent moves on to its next child, so new rules are in place for the
        // following siblings.
        End(*el);
        return el;
    }
};
} // namespace

// Shared first stage of both loaders. The results of the previous load are cleared up front, so an
// early return cannot leave them showing.
bool TSvgParser::ParseXml(const QByteArray& data, pugi::xml_document& doc, qsizetype* textSize)
{
    Clear();
    FElementsBuilt = 0;
    FCopiedDeclarations = 0;
    FError = TSvgReadError::None;
    if (data.isEmpty()) {
        FError = TSvgReadError::Empty;
        return false;
    }
    if (data.size() > kSvgMaxTextBytes) {
        FError = TSvgReadError::TooLarge;
        return false;
    }
    QByteArray text;
    if (!ExpandSvgEntities(SvgTextToUtf8(data), text)) {
        FError = TSvgReadError::TooComplex;
        return false;
    }
    if (Cancelled())
        return false;
    // A well-formed document is read as it is; otherwise the element tree starts at the first
    // "<svg", anything before it skipped.
    FError = TSvgReadError::Damaged;
    // load_buffer parses a copy of its own, so doc stays valid after text goes out of scope.
    pugi::xml_parse_result r =
        doc.load_buffer(text.constData(), size_t(text.size()), pugi::parse_default, pugi::encoding_utf8);
    if (!r || !doc.document_element()) {
        // The lower-case copy serves only the search; lower-casing bytes keeps their positions, so
        // the index fits the original text.
        const int start = text.toLower().indexOf("<svg");
        if (start < 0)
            return false;
        doc.reset();
        r = doc.load_buffer(text.constData() + start, size_t(text.size() - start), pugi::parse_default,
                            pugi::encoding_utf8);
        if (!r || !doc.document_element())
            return false;
    }
    // The error was set to Damaged in advance for the returns above; a cancel must not report it.
    if (Cancelled()) {
        FError = TSvgReadError::None;
        return false;
    }
    *textSize = text.size();
    FError = TSvgReadError::None;
    return true;
}

bool TSvgParser::LoadFromBuffer(const QByteArray& data)
{
    pugi::xml_document doc;
    qsizetype textSize = 0;
    if (!ParseXml(data, doc, &textSize))
        return false;
    TTreeBuilder b;
    // A text of 100000 bytes may have 400000 declarations copied; from 1000000 bytes on, the cap
    // of 4000000 holds.
    b.copyBudget = std::min<int64_t>(kSvgMaxAttributes, kSvgRuleCopiesPerByte * textSize);
    b.cancel = FCancel;
    FRoot = b.Build(doc.document_element(), 0);
    // The counters are taken before the failure test, so they also tell how far a refused load
    // got.
    FElementsBuilt = b.count;
    FCopiedDeclarations = b.copied;
    if (b.failed) {
        FRoot.reset();
        FError = Cancelled() ? TSvgReadError::None : TSvgReadError::TooComplex;
        return false;
    }
    if (FRoot)
        FError = TSvgReadError::None;
    return FRoot != nullptr;
}

// --- Reader ----------------------------------------------------------------------------------------

// The elements are built as the XML document is read: the parser-tree node of an element lives only
// while its element object and children are built, so no whole copy of the document sits beside them.
struct TSvgReader::TStream {
    TTreeBuilder builder;
    // Level of the nodes being visited, with the root at 0; it stands in for the depth argument of
    // Build.
    int depth = 0;
};

TSvgReader::TSvgReader() = default;

TSvgReader::~TSvgReader() { Clear(); }

void TSvgReader::Clear()
{
    fRootElement.reset();
    fSvgParser.Clear();
    // The id list and the build chain hold plain pointers into the tree just destroyed, so they
    // must be emptied with it.
    fIdList.clear();
    fElementCount = 0;
    fBuildChain.clear();
    fRefWork = 0;
    currentColor = 0xFF000000;
}

// Begins the root itself, then lets the elements pull their children through VisitChildren while
// fStream is set. All of this must happen while doc is alive, since the xmlNode handles point into
// it.
bool TSvgReader::LoadFromBuffer(const QByteArray& data)
{
    Clear();
    fReadError = TSvgReadError::None;
    pugi::xml_document doc;
    qsizetype textSize = 0;
    if (!fSvgParser.ParseXml(data, doc, &textSize)) {
        fReadError = fSvgParser.Error();
        return false;
    }
    TStream st;
    st.builder.copyBudget = std::min<int64_t>(kSvgMaxAttributes, kSvgRuleCopiesPerByte * textSize);
    st.builder.cancel = fSvgParser.FCancel;
    const pugi::xml_node top = doc.document_element();
    std::unique_ptr<TSvgTreeEl> root = st.builder.Begin(top, 0);
    bool loaded = !st.builder.failed;
    if (loaded && root->name != "svg") {
        // The whole document's limits are checked first, as for a parser tree: a document over them
        // is refused as too complex rather than as damaged.
        TTreeBuilder whole;
        whole.copyBudget = st.builder.copyBudget;
        whole.cancel = st.builder.cancel;
        whole.Build(top, 0);
        fSvgParser.FElementsBuilt = whole.count;
        fSvgParser.FCopiedDeclarations = whole.copied;
        const bool cancelled = Cancelled() || fSvgParser.Cancelled();
        Clear();
        fReadError = !whole.failed ? TSvgReadError::Damaged
                     : cancelled   ? TSvgReadError::None
                                   : TSvgReadError::TooComplex;
        // When only the root has the wrong name, the XML itself was fine, so the parser reports no
        // error and the reader alone reports Damaged.
        fSvgParser.FError = whole.failed ? fReadError : TSvgReadError::None;
        return false;
    }
    if (loaded) {
        // Marks the node as one whose children come from the XML document, since its childs list
        // stays empty here.
        root->xmlNode = top.internal_object();
        // Points at a local, so it is set back to null below whether or not the children loaded.
        fStream = &st;
        fRootElement = std::make_unique<TSvgRootElement>(nullptr, root.get(), this);
        CountElement();
        fRootElement->ApplyAttributes();
        loaded = fRootElement->LoadChildren();
        fStream = nullptr;
        // The elements hold all they need.
        fRootElement->fParserEl = nullptr;
    }
    fSvgParser.FElementsBuilt = st.builder.count;
    fSvgParser.FCopiedDeclarations = st.builder.copied;
    if (!loaded) {
        const bool cancelled = Cancelled() || fSvgParser.Cancelled();
        Clear();
        fReadError = cancelled ? TSvgReadError::None : TSvgReadError::TooComplex;
        // Loading can also stop at a limit of the elements, such as CountElement, which is not the
        // parser's error.
        fSvgParser.FError = st.builder.failed ? fReadError : TSvgReadError::None;
        return false;
    }
    return true;
}

bool TSvgReader::VisitChildren(const TSvgTreeEl* pe, const std::function<bool(const TSvgTreeEl&)>& f)
{
    if (!pe)
        return true;
    // Without a stream the finished childs are walked. A text run has no xmlNode and takes this
    // path too, with nothing to visit.
    if (!fStream || !pe->xmlNode) {
        for (const auto& c : pe->childs)
            if (!f(*c))
                return false;
        return true;
    }
    TTreeBuilder& b = fStream->builder;
    const pugi::xml_node n(static_cast<pugi::xml_node_struct*>(const_cast<void*>(pe->xmlNode)));
    // Children of the root get 1, as in Build. The loop leaves by break and not by return, so the
    // level is always lowered again after it.
    const int depth = ++fStream->depth;
    bool ok = true;
    for (const pugi::xml_node& c : n.children()) {
        if (c.type() == pugi::node_element) {
            std::unique_ptr<TSvgTreeEl> ce = b.Begin(c, depth);
            if (b.failed) {
                ok = false;
                break;
            }
            ce->xmlNode = c.internal_object();
            // f may visit the children of ce in turn, so the recursion runs through this call; ce
            // is destroyed at the end of the round, and f must not keep a pointer to it.
            if (!f(*ce)) {
                ok = false;
                break;
            }
            // Comes after f, so that a style element's rules reach only what follows it.
            b.End(*ce);
        } else if (TTreeBuilder::IsText(c)) {
            if (!f(*TTreeBuilder::TextRun(c))) {
                ok = false;
                break;
            }
        }
    }
    --fStream->depth;
    return ok;
}

TSvgElement* TSvgReader::FindById(const QByteArray& id) const
{
    if (id.isEmpty())
        return nullptr;
    return fIdList.value(SvgLower(id), nullptr);
}

void TSvgReader::RegisterId(const QByteArray& id, TSvgElement* el)
{
    const QByteArray k = SvgLower(id);
    // insert alone would replace the entry, so the test is what lets the first element keep its
    // id.
    if (!k.isEmpty() && !fIdList.contains(k))
        fIdList.insert(k, el);
}

// Call LeaveBuild only after a true result: on false nothing was pushed, and a pop would remove
// another element's entry. A refusal for a repeat has still spent one unit of work.
bool TSvgReader::EnterBuild(const TSvgElement* el) const
{
    if (int(fBuildChain.size()) >= kSvgMaxRefDepth || !SpendRefWork(1) ||
        std::find(fBuildChain.begin(), fBuildChain.end(), el) != fBuildChain.end())
        return false;
    fBuildChain.push_back(el);
    return true;
}

TRectWH TSvgReader::GetViewbox(int containerWidth, int containerHeight)
{
    if (!fRootElement)
        return {};
    const TValueRecWH& wh = fRootElement->_ELRect();
    TRectWH r{0, 0, wh.width.GetValue(containerWidth), wh.height.GetValue(containerHeight)};
    if (fRootElement->viewboxWH.IsEmpty()) {
        if (r.IsEmpty())
            r = {0, 0, double(containerWidth), double(containerHeight)};
        // Changes the root for later calls. If its own size is empty and the container is 200 by
        // 100, that box is stored, and a later call for another container takes the branch below
        // and gives 200 by 100 again.
        fRootElement->viewboxWH = r;
    } else if (r.IsEmpty())
        r = fRootElement->viewboxWH;
    return r;
}

// --- Draw data -------------------------------------------------------------------------------------

void MergeDrawData(TDrawData& drawDat, const TSvgElement* el)
{
    if (!el)
        return;
    // Unset markers in e leave the inherited value alone. The record's clipElRef, visible and
    // currentColor are not touched here.
    const TDrawData& e = el->DrawData();
    TSvgReader* rd = el->Reader();
    // The current colour lives on the reader, so it outlasts this element until it is set again; a
    // walk that leaves a subtree has to allow for that. It is set before the paints below so that
    // an element's own colour applies to its own fill and stroke.
    if (e.currentColor != ColorUnset && rd)
        rd->currentColor = e.currentColor;
    const TColor32 cur = rd ? rd->currentColor : 0xFF000000;
    if (e.fillRule != TSvgFillRule::NotGiven)
        drawDat.fillRule = e.fillRule;
    // The marker is resolved to a real colour here, so what descendants inherit is the colour and
    // not the keyword.
    if (e.fillColor == ColorCurrent)
        drawDat.fillColor = cur;
    else if (e.fillColor != ColorUnset)
        drawDat.fillColor = e.fillColor;
    if (e.fillOpacity != ValueUnset)
        drawDat.fillOpacity = e.fillOpacity;
    if (!e.fillEl.isEmpty())
        drawDat.fillEl = e.fillEl;
    if (e.strokeColor == ColorCurrent)
        drawDat.strokeColor = cur;
    else if (e.strokeColor != ColorUnset)
        drawDat.strokeColor = e.strokeColor;
    if (e.strokeOpacity != ValueUnset)
        drawDat.strokeOpacity = e.strokeOpacity;
    if (e.strokeWidth.IsValid())
        drawDat.strokeWidth = e.strokeWidth;
    if (!e.strokeEl.isEmpty())
        drawDat.strokeEl = e.strokeEl;
    if (!e.dashArray.empty())
        drawDat.dashArray = e.dashArray;
    // Opacity multiplies where the other values replace: 0.5 within 0.5 gives 0.25. An unset
    // inherited opacity counts as 1.
    if (e.opacity != ValueUnset)
        drawDat.opacity = (drawDat.opacity == ValueUnset ? 1.0 : drawDat.opacity) * e.opacity;
    if (e.visibility >= 0)
        drawDat.visibility = e.visibility;
    // The element's own matrix is the first operand; the product depends on the order, so the two
    // must not be swapped.
    if (e.matrix != IdentityMatrixD)
        drawDat.matrix = MatrixMultiplyD(e.matrix, drawDat.matrix);
}

double DrawDataFillOpacity(const TDrawData& dd)
{
    return (dd.fillOpacity == ValueUnset ? 1.0 : dd.fillOpacity) * (dd.opacity == ValueUnset ? 1.0 : dd.opacity);
}

double DrawDataStrokeOpacity(const TDrawData& dd)
{
    return (dd.strokeOpacity == ValueUnset ? 1.0 : dd.strokeOpacity) * (dd.opacity == ValueUnset ? 1.0 : dd.opacity);
}

bool DrawDataHasFill(const TDrawData& dd)
{
    // A colour of exactly 0 counts as no fill unless a fill reference is given.
    return DrawDataFillOpacity(dd) != 0 && (dd.fillColor != 0 || !dd.fillEl.isEmpty());
}

bool DrawDataHasStroke(const TDrawData& dd)
{
    if (DrawDataStrokeOpacity(dd) == 0)
        return false;
    const bool widthGiven = dd.strokeWidth.IsValid();
    // A paint reference decides before the colour is looked at; a missing width is then accepted,
    // while a given one must be above 0.
    if (!dd.strokeEl.isEmpty())
        return !widthGiven || dd.strokeWidth.rawVal > 0;
    if (dd.strokeColor == 0)
        return false;
    // With neither colour nor width nothing asks for a stroke. A width alone does, and is judged
    // by the line below.
    if (dd.strokeColor == ColorUnset && !widthGiven)
        return false;
    return !widthGiven || dd.strokeWidth.rawVal > 0;
}

TMatrix DrawDataToMatrix(const TDrawData& dd)
{
    // Rows and columns keep their places, so m[0][2] becomes m13; only the precision drops from
    // double to float.
    const TMatrixD& m = dd.matrix;
    TMatrix r;
    r.m11 = float(m[0][0]);
    r.m12 = float(m[0][1]);
    r.m13 = float(m[0][2]);
    r.m21 = float(m[1][0]);
    r.m22 = float(m[1][1]);
    r.m23 = float(m[1][2]);
    r.m31 = float(m[2][0]);
    r.m32 = float(m[2][1]);
    r.m33 = float(m[2][2]);
    return r;
}
