#pragma once
// First stage of the SVG import: SVG text to the SVG metafile tree, with every shape path, clip path,
// gradient frame and image placed in job millimetres (user units through the element transforms,
// minus the view box origin, times the import scale s in mm per user unit), brushes and a flat
// colour per node. Hostile input gives nil, never an exception; node and path sizes are capped.
#include "foundation/base/ReleaseObjClass.h"
#include "render/canvas/SVGMetafileClass.h"
#include "text/SvgReader.h"
#include <QByteArray>
#include <QStringList>
#include <atomic>
#include <memory>

class TRenderCanvas;
class TSvgImageList;

inline constexpr int32_t kSvgMaxNodes = 200000;
inline constexpr int64_t kSvgMaxPathEntries = 4000000; // all shape paths of one tree
inline constexpr int64_t kSvgMaxFlatColorPixels = 1000000;
// All flat colours of one tree: once spent, each further node renders at most
// kSvgMinFlatColorPixels (the mean colour barely changes with the resolution).
inline constexpr int64_t kSvgMaxFlatColorTotal = 50 * 1000 * 1000;
inline constexpr int64_t kSvgMinFlatColorPixels = 1024;
// The editor's own bound (TShape::kTransformLimit): a shape with a point past it in job
// millimetres, or one that is not finite, is left out of the tree.
inline constexpr float kSvgMaxShapeCoordinate = 1e30f;
// Elements walked through use references over a whole tree (a use's target and everything under
// it, once per use followed): past it a further use gives no node. Uses of uses fan out, so a small
// file could otherwise ask for an exponential walk of elements that make no node.
inline constexpr int64_t kSvgMaxUseElements = 1000 * 1000;

// Pixels per inch the creator words of the text imply: 72 or 90.
float GetSvgDefaultDpi(const QByteArray& text);
// The stream's text as UTF-8 (a byte-order mark decides its encoding).
QByteArray ReadSvgStreamText(const QByteArray& stream);
float GetSvgStreamDpi(const QByteArray& stream);

// Work one import did, against the caps above.
struct TSvgLoadCounts {
    int64_t refWork = 0;         // outlines built through references (kSvgMaxRefWork)
    int64_t flatColorPixels = 0; // rendered for flat colours (kSvgMaxFlatColorTotal)
    int32_t nodes = 0;           // metafile nodes made (kSvgMaxNodes)
    int32_t picturesOverCap = 0; // embedded pictures left out for a size over kSvgMaxImagePixels
    int32_t picturesLinked = 0;  // pictures linked from outside the file, each kept as a box
    int32_t shapesOverRange = 0; // shapes (and pictures) left out past kSvgMaxShapeCoordinate
    bool overBudget = false;     // the rest left out once kSvgMaxNodes or kSvgMaxPathEntries was reached
    int32_t readerElements = 0;  // elements of the parser tree built (a cancel stops them early)
    int64_t useElements = 0;     // elements walked through use references (kSvgMaxUseElements)
    // Set by the caller: once it reads true, the reading stops at its next check (between stages,
    // before each embedded picture, at each element of the reader and each node of the walk) and the
    // load gives nil with no reason.
    const std::atomic<bool>* cancel = nullptr;
};

// The whole first stage; nil for anything that cannot be read, and then *error (when given) says why.
// The caller holds the result's share.
TRefPtr<TMSvgObj> LoadSvgMetafile(const QByteArray& stream, float dpi, bool withImages,
                                  TSvgLoadCounts* counts = nullptr, TSvgReadError* error = nullptr);
// Raises when the text has no svg root; *error (when given) says why the reader refused it.
TRefPtr<TMSvgObj> BuildSvgObjTree(const QByteArray& stream, float scale, bool withImages,
                                  TSvgLoadCounts* counts = nullptr, TSvgReadError* error = nullptr);
// Every point of the path finite and within kSvgMaxShapeCoordinate of the origin.
bool PathWithinShapeLimit(const TPathData& p);
// The root's view box (left, top, right, bottom) in user units; 800 by 600 when it has none.
TRectF GetSvgViewBox(TSvgReader& reader);

// A gradient and its frame (origin, end of x side, end of y side) in user units; false for a fill
// that names no gradient with two stops.
bool BuildSvgGradient(const TSvgElement* el, const TDrawData& dd, TGradient& gradient, TPosVector& frame);
// The matrix that maps the gradient's unit square onto its frame (origin, end of x side, end of y side).
TMatrix SvgGradientMatrix(const TPosVector& frame);
void ApplySvgDash(const TDrawData& dd, TStrokeBrush& stroke, float scale);
// The mean colour of the node's own drawing (alpha and unpremultiplied channels), 0 when nothing
// is drawn; rendered over the node's bounds only, at most maxPixels pixels (their number is added
// to *usedPixels when given).
uint32_t CalcFlatColor(const TMSvgObj* node, int64_t maxPixels = kSvgMaxFlatColorPixels, int64_t* usedPixels = nullptr);
void DrawSvgObj(const TMSvgObj* node, TRenderCanvas& canvas);

// Size of the drawing from the svg tag's width, height and viewBox.
class TSvgSizeReader {
public:
    explicit TSvgSizeReader(float aDef90DPI) : FDefaultUnits90(aDef90DPI) {}
    float DefaultUnits90() const { return FDefaultUnits90; }
    TPointF JobScale() const { return FJobScale; }

    bool LoadJobSizeFromStream(const QByteArray& stream);
    bool LoadJobSizeFromFile(const QString& fileName);
    // True when both scales came from a width, a height and a view box; a percentage width or
    // height counts as no size.
    bool LoadJobSize(const QByteArray& text);
    // The items of the first "<svg" tag, or an empty list when there is none.
    static QList<QByteArray> LoadSVGTag(const QByteArray& text, bool& found);
    // Millimetres per view-box unit of a size text; numbers always with ".".
    float ParseSizeScale(const QByteArray& size, const QByteArray& boxSize) const;

private:
    float DefaultScale() const { return FDefaultUnits90 > 1 ? 25.4f / FDefaultUnits90 : 0.2822222f; }
    float FDefaultUnits90;
    TPointF FJobScale{0, 0};
};
