#pragma once
// The SVG reader: SVG text to a tree of element objects, each with its own presentation state and
// geometry attributes as written (no inheritance; the import merges them on its walk). Shape
// elements give their outline in their own user units (BuildGPath).
//
// The text is hostile: entities come only from the internal DOCTYPE subset, are expanded once (never
// inside an expansion) and the expanded text is capped; element count and nesting depth are capped;
// reference chains (use, clipPath) end on a repeat or at a depth bound. Nothing is fetched.
#include "foundation/geometry/GPGraphicsPath.h"
#include "text/SvgCore.h"
#include "text/SvgPath.h"
#include <atomic>
#include <functional>
#include <QByteArray>
#include <QHash>
#include <memory>
#include <vector>

class TSvgReader;
namespace pugi {
class xml_document;
}

// Limits on what one document may make.
inline constexpr int32_t kSvgMaxTextBytes = 64 * 1024 * 1024;    // input text
inline constexpr int32_t kSvgMaxEntityGrowth = 16 * 1024 * 1024; // added by entity expansion
inline constexpr int32_t kSvgMaxElements = 250000;
inline constexpr int32_t kSvgMaxDepth = 256;
// Attributes of all elements, the declarations that class, style and id rules add included (a
// rule repeated thousands of times would otherwise be copied onto every element of its class).
inline constexpr int64_t kSvgMaxAttributes = 4 * 1000 * 1000;
// Declarations one element may take from class and id rules; more refuses the document before any
// is copied (a rule repeated thousands of times would otherwise be copied onto element after element
// until kSvgMaxAttributes is reached).
inline constexpr int32_t kSvgMaxRuleDeclarations = 1024;
// Rule declarations copied onto all elements, per byte of the (expanded) text: the copies cost about
// as much as reading the text.
inline constexpr int64_t kSvgRuleCopiesPerByte = 4;
inline constexpr int32_t kSvgMaxRefDepth = 32; // nested use and clip-path references
// Outlines built through references over a whole document: one per reference followed plus the
// path entries gathered, so that references fanning out (a clip path of ten uses of a clip path
// of ten uses ...) cannot take exponential time or memory.
inline constexpr int64_t kSvgMaxRefWork = 16 * 1024 * 1024;

// Why a document could not be read.
enum class TSvgReadError : uint8_t {
    None,
    Empty,            // no bytes
    Damaged,          // not well-formed XML, or no svg element
    TooLarge,         // more text than kSvgMaxTextBytes
    TooComplex,       // over the entity, element, depth, attribute or reference limits
    PicturesTooLarge, // embedded pictures declaring more pixels than kSvgMaxTotalImagePixels
};

// Replaces references to entities declared in the internal DOCTYPE subset (external ones are
// ignored) once, without expanding inside an expansion, and drops the DOCTYPE. False when the result
// would grow by more than maxGrowth bytes.
// Bytes looked at for the ";" of references are added to *scanned when given.
bool ExpandSvgEntities(const QByteArray& text, QByteArray& result, int32_t maxGrowth = kSvgMaxEntityGrowth,
                       int64_t* scanned = nullptr);
// Bytes of a document as UTF-8: a UTF-16 or UTF-8 byte-order mark decides, a first "<" in UTF-16
// without a mark is read as UTF-16 of that order, else UTF-8 as is.
QByteArray SvgTextToUtf8(const QByteArray& data);

// --- Parser tree ---------------------------------------------------------------------------------

struct TSvgAttrib {
    QByteArray name;    // lower case, a leading "xml:" dropped
    QByteArray rawName; // as written
    QByteArray value;   // as written (declarations trimmed)
};

// One node of the parsed document: an element (name not empty) or a run of text.
struct TSvgTreeEl {
    QByteArray name; // lower case; empty for text
    QByteArray text; // text runs and the text of style elements
    std::vector<TSvgAttrib> attribs;
    // Filled by TSvgParser; empty when the reader builds elements straight from the XML document
    // (one node at a time, its children read from xmlNode).
    std::vector<std::unique_ptr<TSvgTreeEl>> childs;
    const void* xmlNode = nullptr;
    // The value of the last attribute of that (lower-case) name; null when absent.
    const QByteArray* Attr(const char* lname) const;
};

class TSvgParser {
public:
    // False for text that is not well-formed XML, too large, too deep or with too many elements.
    bool LoadFromBuffer(const QByteArray& data);
    void Clear() { FRoot.reset(); }
    // Null after a failed load, and once a reader has built its elements from it.
    const TSvgTreeEl* Root() const { return FRoot.get(); }
    // Work of the last load: elements built and rule declarations copied onto them.
    int32_t ElementsBuilt() const { return FElementsBuilt; }
    int64_t CopiedDeclarations() const { return FCopiedDeclarations; }
    // Why the last LoadFromBuffer failed (None after a success, and after a cancel).
    TSvgReadError Error() const { return FError; }
    // Once *cancel reads true, a load builds no further element and fails.
    void SetCancel(const std::atomic<bool>* cancel) { FCancel = cancel; }

private:
    friend class TSvgReader;
    // The size, entity and well-formedness checks and the XML parse; false (Error set) when they fail
    // or the load is cancelled. *textSize is the size of the text with entities expanded.
    bool ParseXml(const QByteArray& data, pugi::xml_document& doc, qsizetype* textSize);
    bool Cancelled() const { return FCancel && FCancel->load(std::memory_order_relaxed); }

    const std::atomic<bool>* FCancel = nullptr;
    std::unique_ptr<TSvgTreeEl> FRoot;
    int32_t FElementsBuilt = 0;
    int64_t FCopiedDeclarations = 0;
    TSvgReadError FError = TSvgReadError::None;
};

// --- Draw data -------------------------------------------------------------------------------------

// The SVG fill-rule property (the clipper layer has its own TFillRule).
enum class TSvgFillRule : uint8_t { EvenOdd = 0, NonZero = 1, NotGiven = 3 };

// An element's own presentation state; unset markers for what it does not say.
struct TDrawData {
    TColor32 currentColor = ColorUnset;
    TColor32 fillColor = ColorUnset;
    double fillOpacity = ValueUnset;
    TSvgFillRule fillRule = TSvgFillRule::NotGiven;
    QByteArray fillEl;
    TColor32 strokeColor = ColorUnset;
    double strokeOpacity = ValueUnset;
    TValue strokeWidth;
    QByteArray strokeEl;
    std::vector<double> dashArray;
    // The element's opacity; once merged, the product of its own and its ancestors'.
    double opacity = ValueUnset;
    QByteArray clipElRef;
    TMatrixD matrix = IdentityMatrixD;
    bool visible = true;
    // visibility: -1 not given (inherited), 0 hidden or collapse, 1 visible.
    int8_t visibility = -1;
};

// --- Elements --------------------------------------------------------------------------------------

class TSvgElement {
public:
    TSvgElement(TSvgElement* parent, const TSvgTreeEl* pe, TSvgReader* reader);
    virtual ~TSvgElement();
    TSvgElement(const TSvgElement&) = delete;
    TSvgElement& operator=(const TSvgElement&) = delete;

    int ChildCount() const { return int(fChilds.size()); }
    // Null outside 0..ChildCount - 1.
    TSvgElement* GetChild(int index) const;
    // The element an url(#id), #id or id text names, anywhere in the document; null when none.
    TSvgElement* FindRefElement(const QByteArray& ref) const;
    const QByteArray& Id() const { return fId; }
    const TDrawData& DrawData() const { return fDrawData; }
    TDrawData& DrawData() { return fDrawData; }
    const TValueRecWH& _ELRect() const { return elRectWH; }
    TSvgElement* Parent() const { return fParent; }
    TSvgReader* Reader() const { return fReader; }
    // The parser element it was built from; null once the reader has loaded (the parser tree is gone).
    const TSvgTreeEl* ParserEl() const { return fParserEl; }

    // Applies every attribute of the parser element in order.
    void ApplyAttributes();
    // Builds the child elements; false when a limit of the reader was hit.
    virtual bool LoadChildren();
    // True when this element or one below it has an id attribute (a reference may reach it).
    bool IdWithin() const { return fIdWithin; }
    // Destroys the child at index (GetChild then gives null); for a walk that is done with a
    // subtree nothing can refer to.
    void DropChild(int index);

protected:
    friend class TSvgReader;
    // Handles one attribute (name in lower case); the base knows the ones every element takes.
    virtual void ApplyAttribute(const QByteArray& name, const QByteArray& value);
    bool AddChildFor(const TSvgTreeEl* pe);

    TSvgElement* fParent;
    const TSvgTreeEl* fParserEl;
    TSvgReader* fReader;
    std::vector<std::unique_ptr<TSvgElement>> fChilds;
    QByteArray fId;
    TDrawData fDrawData;
    TValueRecWH elRectWH;
    bool fIdWithin = false;
};

class TSvgRootElement : public TSvgElement {
public:
    using TSvgElement::TSvgElement;
    TRectWH viewboxWH;

protected:
    void ApplyAttribute(const QByteArray& name, const QByteArray& value) override;
};

class TDefsElement : public TSvgElement {
public:
    TDefsElement(TSvgElement* parent, const TSvgTreeEl* pe, TSvgReader* reader);
};

class TShapeElement : public TSvgElement {
public:
    TShapeElement(TSvgElement* parent, const TSvgTreeEl* pe, TSvgReader* reader);
    // The outline in the element's own user units, new and owned by the caller; null when none.
    virtual std::unique_ptr<TGPGraphicsPath> BuildGPath() const { return nullptr; }
    int32_t qvImageIndex() const { return FqvImageIndex; }
    void SetqvImageIndex(int32_t v) { FqvImageIndex = v; }

protected:
    void ApplyAttribute(const QByteArray& name, const QByteArray& value) override;
    int32_t FqvImageIndex = -1;
};

class TGroupElement : public TShapeElement {
public:
    using TShapeElement::TShapeElement;
};
class TSwitchElement : public TShapeElement {
public:
    using TShapeElement::TShapeElement;
};
class TMaskElement : public TShapeElement {
public:
    using TShapeElement::TShapeElement;
};

class TUseElement : public TShapeElement {
public:
    using TShapeElement::TShapeElement;
    std::unique_ptr<TGPGraphicsPath> BuildGPath() const override;
    // The shape element refEl names; null when none, another kind, or the use itself.
    TShapeElement* GetUseShapeEl() const;
    // The raw x and y, 0 when not given.
    TPointF GetUsePosition() const;
    QByteArray refEl;

protected:
    void ApplyAttribute(const QByteArray& name, const QByteArray& value) override;
};

class TSymbolElement : public TShapeElement {
public:
    TSymbolElement(TSvgElement* parent, const TSvgTreeEl* pe, TSvgReader* reader);
    TRectWH viewboxWH;

protected:
    void ApplyAttribute(const QByteArray& name, const QByteArray& value) override;
};

class TPathElement : public TShapeElement {
public:
    using TShapeElement::TShapeElement;
    std::unique_ptr<TGPGraphicsPath> BuildGPath() const override;
    // The outline of the last "d", written once when read (its segments are not kept).
    const std::vector<TPathPoint>& PathEntries() const { return fPathEntries; }

protected:
    void ApplyAttribute(const QByteArray& name, const QByteArray& value) override;
    std::vector<TPathPoint> fPathEntries;
};

class TPolyElement : public TShapeElement {
public:
    TPolyElement(TSvgElement* parent, const TSvgTreeEl* pe, TSvgReader* reader, bool isPolygon)
        : TShapeElement(parent, pe, reader), fIsPolygon(isPolygon)
    {
    }
    std::unique_ptr<TGPGraphicsPath> BuildGPath() const override;
    TPathD path;

protected:
    void ApplyAttribute(const QByteArray& name, const QByteArray& value) override;
    bool fIsPolygon;
};

class TLineElement : public TShapeElement {
public:
    using TShapeElement::TShapeElement;
    std::unique_ptr<TGPGraphicsPath> BuildGPath() const override;
    TPointD path[2];

protected:
    void ApplyAttribute(const QByteArray& name, const QByteArray& value) override;
};

class TCircleElement : public TShapeElement {
public:
    using TShapeElement::TShapeElement;
    std::unique_ptr<TGPGraphicsPath> BuildGPath() const override;
    TValuePt centerPt;
    TValue radius;

protected:
    void ApplyAttribute(const QByteArray& name, const QByteArray& value) override;
};

class TEllipseElement : public TShapeElement {
public:
    using TShapeElement::TShapeElement;
    std::unique_ptr<TGPGraphicsPath> BuildGPath() const override;
    TValuePt centerPt;
    TValuePt radius;

protected:
    void ApplyAttribute(const QByteArray& name, const QByteArray& value) override;
};

class TRectElement : public TShapeElement {
public:
    TRectElement(TSvgElement* parent, const TSvgTreeEl* pe, TSvgReader* reader);
    std::unique_ptr<TGPGraphicsPath> BuildGPath() const override;
    TValuePt radius;

protected:
    void ApplyAttribute(const QByteArray& name, const QByteArray& value) override;
};

class TTextElement : public TShapeElement {
public:
    using TShapeElement::TShapeElement;
    bool LoadChildren() override;
};
class TTSpanElement : public TTextElement {
public:
    using TTextElement::TTextElement;
};
class TSubtextElement : public TShapeElement {
public:
    using TShapeElement::TShapeElement;
    QByteArray text;
};
class TTextPathElement : public TSubtextElement {
public:
    using TSubtextElement::TSubtextElement;
};
class TMarkerElement : public TShapeElement {
public:
    TMarkerElement(TSvgElement* parent, const TSvgTreeEl* pe, TSvgReader* reader);
};

class TClipPathElement : public TShapeElement {
public:
    TClipPathElement(TSvgElement* parent, const TSvgTreeEl* pe, TSvgReader* reader);
    std::unique_ptr<TGPGraphicsPath> BuildGPath() const override;
};

class TFillElement : public TSvgElement {
public:
    using TSvgElement::TSvgElement;
    QByteArray refEl;
    uint32_t units = 0; // 0 not given, 1 userSpaceOnUse, 2 objectBoundingBox

protected:
    void ApplyAttribute(const QByteArray& name, const QByteArray& value) override;
};

class TPatternElement : public TFillElement {
public:
    TPatternElement(TSvgElement* parent, const TSvgTreeEl* pe, TSvgReader* reader);
    TRectWH pattBoxWH;

protected:
    void ApplyAttribute(const QByteArray& name, const QByteArray& value) override;
};

struct TSvgColorStop {
    double offset = 0;
    TColor32 color = 0xFF000000;
};
using TSvgColorStops = std::vector<TSvgColorStop>;

class TGradientElement : public TFillElement {
public:
    using TFillElement::TFillElement;
    bool LoadChildren() override;
    // Gives target what it lacks of this gradient.
    void DoAssignTo(TSvgElement* target) const { CopyMissingTo(target); }
    TSvgColorStops stops;
    int spreadMethod = 0;

protected:
    virtual void CopyMissingTo(TSvgElement* target) const;
    void ApplyAttribute(const QByteArray& name, const QByteArray& value) override;
    void AppendStop(TColor32 color, double offset);
};

class TLinGradElement : public TGradientElement {
public:
    using TGradientElement::TGradientElement;
    TValuePt startPt, endPt;

protected:
    void CopyMissingTo(TSvgElement* target) const override;
    void ApplyAttribute(const QByteArray& name, const QByteArray& value) override;
};

class TRadGradElement : public TGradientElement {
public:
    using TGradientElement::TGradientElement;
    TValuePt radius, F, C;

protected:
    void CopyMissingTo(TSvgElement* target) const override;
    void ApplyAttribute(const QByteArray& name, const QByteArray& value) override;
};

class TGradStopElement : public TSvgElement {
public:
    using TSvgElement::TSvgElement;
    double offset = 0;
    TColor32 color = 0xFF000000;

protected:
    void ApplyAttribute(const QByteArray& name, const QByteArray& value) override;
};

class TFilterElement : public TSvgElement {
public:
    TFilterElement(TSvgElement* parent, const TSvgTreeEl* pe, TSvgReader* reader);
};
class TFeBaseElement : public TSvgElement {
public:
    TFeBaseElement(TSvgElement* parent, const TSvgTreeEl* pe, TSvgReader* reader);

protected:
    // Flood colours and opacities are the primitive's own, not a fill.
    void ApplyAttribute(const QByteArray& name, const QByteArray& value) override;
};

// A new element object of the class for the parser element's name (a plain TSvgElement when unknown).
std::unique_ptr<TSvgElement> CreateSvgElement(TSvgElement* parent, const TSvgTreeEl* pe, TSvgReader* reader);

// --- Reader ----------------------------------------------------------------------------------------

class TSvgReader {
public:
    TSvgReader();
    ~TSvgReader();
    TSvgReader(const TSvgReader&) = delete;
    TSvgReader& operator=(const TSvgReader&) = delete;

    // True when the text parsed and its outermost element is svg; RootElement is null otherwise.
    bool LoadFromBuffer(const QByteArray& data);
    // Why the last LoadFromBuffer failed (None after a success).
    TSvgReadError ReadError() const { return fReadError; }
    void Clear();
    // The root's size relative to the container; stores it as the root's view box when that is empty.
    TRectWH GetViewbox(int containerWidth, int containerHeight);

    TSvgRootElement* RootElement() const { return fRootElement.get(); }
    const TSvgParser& Parser() const { return fSvgParser; }
    // Work spent through references so far (see SpendRefWork).
    int64_t RefWork() const { return fRefWork; }
    TColor32 qvCurrColor() const { return currentColor; }
    void SetqvCurrColor(TColor32 c) { currentColor = c; }

    // Lookup by id, case ignored; the first element with an id keeps it.
    TSvgElement* FindById(const QByteArray& id) const;
    void RegisterId(const QByteArray& id, TSvgElement* el);
    // Counts a new element object; false once the document holds too many, or once the load is
    // cancelled.
    bool CountElement() { return ++fElementCount <= kSvgMaxElements && !Cancelled(); }
    // Once *cancel reads true, the load stops at its next element and fails (ReadError None).
    void SetCancel(const std::atomic<bool>* cancel)
    {
        fCancel = cancel;
        fSvgParser.SetCancel(cancel);
    }
    bool Cancelled() const { return fCancel && fCancel->load(std::memory_order_relaxed); }

    // Guards against reference cycles while outlines are built: Enter is false when el is already
    // being built or the chain is too deep.
    bool EnterBuild(const TSvgElement* el) const;
    void LeaveBuild() const { fBuildChain.pop_back(); }
    // Calls f for each child node of pe in order (elements and text runs), each alive only during its
    // call; false when f gave false or a limit of the reading was hit.
    bool VisitChildren(const TSvgTreeEl* pe, const std::function<bool(const TSvgTreeEl&)>& f);
    // Counts work done through references; false once the document's budget is spent.
    bool SpendRefWork(int64_t n) const
    {
        fRefWork += n;
        return fRefWork <= kSvgMaxRefWork;
    }

    TColor32 currentColor = 0xFF000000;

private:
    struct TStream;
    TSvgParser fSvgParser;
    TStream* fStream = nullptr; // while LoadFromBuffer builds the elements
    const std::atomic<bool>* fCancel = nullptr;
    TSvgReadError fReadError = TSvgReadError::None;
    QHash<QByteArray, TSvgElement*> fIdList;
    std::unique_ptr<TSvgRootElement> fRootElement;
    int32_t fElementCount = 0;
    mutable std::vector<const TSvgElement*> fBuildChain;
    mutable int64_t fRefWork = 0;
};

// Merges an element's own draw data into an inherited record (changed in place).
void MergeDrawData(TDrawData& drawDat, const TSvgElement* el);
// The opacity a fill or stroke is drawn with: its own times the element's (1 when neither is given).
double DrawDataFillOpacity(const TDrawData& dd);
double DrawDataStrokeOpacity(const TDrawData& dd);
bool DrawDataHasFill(const TDrawData& dd);
bool DrawDataHasStroke(const TDrawData& dd);
TMatrix DrawDataToMatrix(const TDrawData& dd);
