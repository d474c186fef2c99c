#pragma once
// The SVG 1.1 writer: definitions (clip paths, gradients, images, patterns) and drawing lines
// collected as text, written as one standalone document in millimetres.
#include "foundation/geometry/PosVector.h"
#include "platform/PathData.h"
#include "platform/gui/Brush.h"
#include <QString>
#include <QStringList>

class QImage;
class TStream;

// Same rule as the PDF numbers: "%.6f" without a locale, trailing zeros and point removed.
QString FormatSvgNumber(double value);
// The text with &, <, >, " and ' replaced by their XML entities.
QString XmlEscape(const QString& text);

class TSVGDocQV {
public:
    TSVGDocQV() = default;

    // "#rrggbb" of the low 24 bits, lower case.
    static QString BuildColStr(uint32_t AColor);
    // Alpha over 255.
    static QString BuildColOpacity(uint32_t AColor);
    // Empty for a non-zero fill; "fill-rule:evenodd" and SepChar for even-odd.
    static QString BuildFillMode(bool AWindingFill, const QString& SepChar);
    static QString BuildGradStop(uint32_t ACol, float AOffset);
    // A tab, the stop and CR LF per point; reversed with offsets 1 - offset when ReverseColors.
    static QString BuildGradientStops(const TGradient* AGrad, bool ReverseColors);
    // "matrix(w.x,w.y,h.x,h.y,o.x,o.y)" of a frame.
    static QString BuildMatrixTransform(const TPosVector& pv);
    // "M0 0 L1 0 L1 1 L0 1z": move, line and cubic tokens joined by blanks, "z" appended directly.
    static QString BuildPathStr(const TPathData* APath);
    static QString BuildStrokeTags(const TStrokeBrush* AStroke);
    // The style attribute's value; a gradient fill stores its definitions.
    QString BuildStyleTags(const TBrush* AFill, const TStrokeBrush* AStroke, const TPosVector& GradPva,
                           bool FillWinding);
    // PNG in base64, broken with CR LF after every 76 characters; empty without a bitmap.
    static QString BuildImageData64(const QImage* ABitmap);

    // Each returns the new definition's id, or empty when nothing was stored.
    // Even-odd clips carry clip-rule="evenodd" on their path.
    QString StoreClipPath(const TPathData* APath, bool AWindingFill = true);
    QString StoreGradRef(const TGradient& AGrad, const TPosVector& GradPva);
    QString StoreImage(const QImage* ABitmap);
    QString StoreImagePattern(const QString& AImgRef, float ImW, float ImH, const TPosVector& AJtm);

    void DrawPath(const TPathData* APath, const TBrush* AFill, const TStrokeBrush* AStroke, bool AFillWinding,
                  const TPosVector& AGradPva);
    void DrawImageUse(const TPosVector& JTM, const QString& UseID, const QString& ClipID);
    void DrawImage(const QImage* ABitmap, const TPosVector& JTM, const QString& ClipID);
    void DrawPathFillUrl(const TPathData* APath, const QString& AFillRef);
    // A drawing line as it is (group elements of the metafile writer).
    void AddCanvasLine(const QString& line) { FCanvas.append(line); }

    void SetPageSize(float AWidthMM, float AHeightMM);
    void BeginDocSaving(TStream* AStream) { FDstStream = AStream; }
    // Writes the document as UTF-8, every line followed by CR LF; nothing without a stream.
    void EndSaving();
    // The document text as EndSaving writes it.
    QString DocumentText() const;

    const QStringList& Defs() const { return FDefs; }
    const QStringList& CanvasLines() const { return FCanvas; }

private:
    QString NewDefID(const QString& prefix);
    QString StoreGradStops(const TGradient& AGrad, bool Reverse);

    float FPageWidth = 0;
    float FPageHeight = 0;
    QStringList FDefs;
    QStringList FCanvas;
    int32_t FNextDefID = 0;
    TStream* FDstStream = nullptr;
};
