#pragma once
// Compose shapes: the editable description of text set on an arc or along a path while the text
// fit dialog runs (font, size, face, colour, text, geometry, and the frame JTM that places the
// shape in the job). The shape turns its text into glyph boxes, has a packer place them and keeps
// the outline of every placed glyph as one path, the pure text path, in shape millimetres (before
// JTM). Settings are plain fields: a caller that changes one invalidates the path (and the glyphs
// when text or font changed) itself.
#include "foundation/geometry/Geometry2D.h"
#include "foundation/geometry/PosVector.h"
#include "foundation/base/ReleaseObjClass.h"
#include "platform/PathData.h"
#include <QString>
#include <functional>
#include <memory>

class TGeoCurve;
class TProxyChar;

class TTextComposeShape : public TRefObj {
public:
    TTextComposeShape() = default;

    uint32_t Col() const { return FCol; }
    void SetCol(uint32_t v) { FCol = v; }
    const TPosVector& JTM() const { return FJTM; }
    void SetJTM(const TPosVector& v) { FJTM = v; }
    // Moves the frame's origin, keeping its vectors.
    void SetJTMOrigin(const TPointF& pt) { FJTM.OriginPt = pt; }
    const QString& FontName() const { return FFontName; }
    void SetFontName(const QString& v) { FFontName = v; }
    bool FontBold() const { return FFontBold; }
    void SetFontBold(bool v) { FFontBold = v; }
    bool FontItalic() const { return FFontItalic; }
    void SetFontItalic(bool v) { FFontItalic = v; }
    float FontSize() const { return FFontSize; }
    void SetFontSize(float v) { FFontSize = v; }
    // Vertical shift of every glyph in ems; positive moves down.
    float BaseShift() const { return FBaseShift; }
    void SetBaseShift(float v) { FBaseShift = v; }
    const QString& Text() const { return FText; }
    void SetText(const QString& v) { FText = v; }

    TReleaseList* Glyphs() const { return FGlyphs.get(); }
    void SetGlyphs(std::unique_ptr<TReleaseList> v) { FGlyphs = std::move(v); }
    // Null until built.
    TPathData* PureTextPath() const { return FPureTextPath.get(); }
    void SetPureTextPath(std::unique_ptr<TPathData> v) { FPureTextPath = std::move(v); }
    TBounds2D ApproxBounds() { return GetApproxBounds(); }

    // The text as the packer sees it: line breaks as carriage returns, tabs as blanks.
    virtual QString GetPackText() const;
    // Job bounds that hold the text whatever it says; InvalidBounds for the base kind.
    virtual TBounds2D GetApproxBounds();
    // A new object of the same kind with the same settings (no glyphs, no path).
    virtual TRefPtr<TTextComposeShape> Clone() const;
    virtual void Cloneto(TTextComposeShape* Target) const;
    // True when a pure text path with at least one glyph outline exists (built when missing).
    virtual bool ValidatePureTextPath() { return FPureTextPath != nullptr; }

    // True when glyph boxes exist (extracted when missing and the text is not empty).
    bool ValidateGlyphs();
    void InvalidateGlyphs();
    void InvalidatePureTextPath() { FPureTextPath.reset(); }

protected:
    ~TTextComposeShape() override = default;
    // The outline of a glyph box, shifted down by shift ems, turned by the proxy's angle, scaled by
    // the font size and moved to its cell origin, appended to the path.
    void AppendGlyph(TPathData& path, const TProxyChar* p, float shiftEm) const;
    // Every placed proxy of the lines, each shifted by its own amount; null for fewer than two
    // points.
    std::unique_ptr<TPathData> PlaceGlyphs(const TReleaseList* lines,
                                           const std::function<float(const TProxyChar*)>& shiftEm) const;

    TPosVector FJTM = IdentityPosVector;
    float FFontSize = 12.7f;
    bool FFontItalic = false;
    bool FFontBold = false;
    QString FFontName = QStringLiteral("Arial");
    float FBaseShift = 0;
    uint32_t FCol = 0xFF000000;
    QString FText;
    std::unique_ptr<TReleaseList> FGlyphs;
    std::unique_ptr<TPathData> FPureTextPath;
};

class TTextComposeArc : public TTextComposeShape {
public:
    TTextComposeArc() = default;

    float Radius() const { return FRadius; }
    void SetRadius(float v) { FRadius = v; }
    // Vertical shift in ems of the glyphs placed on the lower half.
    float BottomAdjust() const { return FBottomAdjust; }
    void SetBottomAdjust(float v) { FBottomAdjust = v; }
    // 0 split, 1 above, 2 below.
    int32_t Style() const { return FStyle; }
    void SetStyle(int32_t v) { FStyle = v; }
    // Radians; -pi/2 is the top of the circle.
    float StartAngle() const { return FStartAngle; }
    void SetStartAngle(float v) { FStartAngle = v; }
    float LineSpace() const { return FLineSpace; }
    void SetLineSpace(float v) { FLineSpace = v; }
    bool Centered() const { return FCentered; }
    void SetCentered(bool v) { FCentered = v; }

    TBounds2D GetApproxBounds() override;
    TRefPtr<TTextComposeShape> Clone() const override;
    void Cloneto(TTextComposeShape* Target) const override;
    bool ValidatePureTextPath() override;

protected:
    ~TTextComposeArc() override = default;

    float FRadius = 60;
    float FBottomAdjust = 0;
    int32_t FStyle = 0;
    float FStartAngle = -1.5707963267948966f;
    float FLineSpace = 1;
    bool FCentered = true;
};

class TTextComposePath : public TTextComposeShape {
public:
    TTextComposePath();

    // The curve the user chose, in shape coordinates; owned. Setting it keeps the offset curve and
    // the pure text path until they are invalidated.
    TGeoCurve* BaseGeo() const { return FBaseGeo.get(); }
    void SetBaseGeo(std::unique_ptr<TGeoCurve> v);
    // The curve the text runs on; owned.
    TGeoCurve* OffsetGeo() const { return FOffsetGeo.get(); }
    void SetOffsetGeo(std::unique_ptr<TGeoCurve> v);
    // Fraction of the curve length from the curve's reference point.
    float StartPos() const { return FStartPos; }
    void SetStartPos(float v) { FStartPos = v; }
    // The path packer's align mode (0 centred, -1 from the start).
    int32_t Alignment() const { return FAlignment; }
    void SetAlignment(int32_t v) { FAlignment = v; }
    float Offset() const { return FOffset; }
    void SetOffset(float v) { FOffset = v; }
    bool Flipped() const { return FFlipped; }
    void SetFlipped(bool v) { FFlipped = v; }
    // Job point where the text starts; (2147483648, 2147483648) until computed.
    TPointF JobStartPt() const { return FJobStartPt; }

    QString GetPackText() const override;
    TBounds2D GetApproxBounds() override;
    TRefPtr<TTextComposeShape> Clone() const override;
    void Cloneto(TTextComposeShape* Target) const override;
    bool ValidatePureTextPath() override;

    bool ValidateOffsetGeo();
    void InvalidateOffsetGeo();
    void UpdateJobStartPt();

protected:
    ~TTextComposePath() override;

    std::unique_ptr<TGeoCurve> FBaseGeo;
    std::unique_ptr<TGeoCurve> FOffsetGeo;
    float FStartPos = 0;
    int32_t FAlignment = 0;
    float FOffset = 0;
    bool FFlipped = false;
    TPointF FJobStartPt{2147483648.0f, 2147483648.0f};
};

// The curve text on a path may follow, made from a document curve under its frame: quadratic pieces
// (tolerance 0.5); a closed curve self-welded, an open one traced out and back as one hollow
// outline. Nil for nil or when nothing is left.
std::unique_ptr<TGeoCurve> BuildTextPathBaseGeo(TGeoCurve* Curve, const TPosVector& Frame);
// The outer contour of the curve offset outward by max(Offset, 0.5) with round corners, as a closed
// curve under Frame; nil for nil or when the offset leaves nothing. The hollow outline of an open
// line (a thin line), which encloses nothing to offset, is its own offset curve. The input is kept.
std::unique_ptr<TGeoCurve> OffsetTextBaseGeo(TGeoCurve* Curve, const TPosVector& Frame, float Offset);
