#pragma once
// The shape path: the platform's path data with a tool id, a dash pattern, a fill rule and the
// object it came from. Shapes hand it to rendering, export, tracing and the cut job, and its
// stored record is part of the design-document body.
#include "foundation/base/FloatMath.h"
#include "foundation/geometry/MatrixClass.h"
#include "platform/PathData.h"
#include <cstdint>
#include <memory>
#include <vector>

class TStream;
class TRefObj;

using TDashArray = TSingleArray;

class TGPGraphicsPath : public TPathData {
public:
    using TPathData::TPathData;

    // true: non-zero winding fill; false: even-odd.
    bool FFillWinding = false;
    // Tool id of the shape the path was built from; set by the producer.
    int32_t FToolID = 0;
    // The object (shape) the path was made from; not owned.
    TRefObj* FSrcRef = nullptr;
    // Dash and gap lengths; empty for a solid line.
    TDashArray FDashArray;

    // Each Add opens a figure at its start point unless the path already ends there.
    void AddLine(float x0, float y0, float x1, float y1);
    void AddLine(const TPointF& p0, const TPointF& p1);
    void AddBezier(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3);
    void AddBezierPts(const TPointF& p0, const TPointF& p1, const TPointF& p2, const TPointF& p3);
    // One figure through the points; nothing for null or fewer than two points.
    void AddLines(const TPointF* pts, int32_t count);
    void AddLines(const std::vector<TPointF>& pts) { AddLines(pts.data(), int32_t(pts.size())); }
    void AddRectF(const TRectF& r);
    void gpAddRectangle(const TGPRectF& r);
    void gpAddRoundRect(const TGPRectF& r, float rx, float ry);
    void gpAddEllipse(const TGPRectF& r);
    void gpAddEllipse(float x, float y, float w, float h);
    // A line of text in "Arial" as outlines, its baseline near pt. Needs the text outliner of the
    // GUI platform layer; without it nothing is added.
    void SimpleAddText(float fontSize, const TPointF& pt, const QString& text);
    void CloseFigure() { ClosePath(); }
    // Nothing: the next Add opens a figure.
    void StartFigure() {}

    // False for an empty path or one ending in a Close; else whether the last point is p exactly.
    bool EqualsLastPt(const TPointF& p) const;
    void gpGetBounds(TGPRectF& r) const;
    // Every point through the matrix; nothing for null.
    void Transform(const IMatrix& tm);
    // The entries and the fill rule; tool id 0, no source, no dashes.
    std::unique_ptr<TGPGraphicsPath> Clone() const;
    static std::unique_ptr<TGPGraphicsPath> Clone(const TGPGraphicsPath* path);

    // Stored record, little-endian: fill rule byte, int32 entry count N >= 1, N entries of 12 bytes
    // (kind in the low byte of a 32-bit word, X, Y as floats). Nothing is written for an empty path.
    void SaveToStream(TStream* s) const;
    // Reads a record written by SaveToStream, or the older form with 9-byte entries (kind byte, X,
    // Y), which is recognised when the bytes after the count are exactly 9 N. recordSize is the
    // record's length when the caller knows it (a chunk payload); -1 takes what remains in the
    // stream. A count below 1 (an empty path is never written), entries that do not fit, or a kind
    // above 3 refuse the record: false, with the path, its fill rule and the stream position
    // unchanged. Otherwise true with the stream after the last entry.
    bool LoadFromStream(TStream* s, int64_t recordSize = -1);
};

TBounds2D GPRectToBounds(const TGPRectF& r);
TGPRectF RectFToGPRect(const TRectF& r);
// Opaque colour: alpha 255 in the top byte, then red, green, blue.
uint32_t MakeColorRGB(uint8_t r, uint8_t g, uint8_t b);
