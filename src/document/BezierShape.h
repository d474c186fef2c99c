#pragma once
// The drawn vector shape: an editable Bezier curve with an optional fill brush, stroke brush and
// gradient frame. It draws itself under a draw state, records a wireframe, exports into the
// graphics metafile, builds its job path for the cutter and stores itself (class id 1011).
// Job millimetres; the curve's own frame is the shape's JTM.
#include "curves/BezierCurve.h"
#include "document/files/BrushStream.h"
#include "document/ShapeBase.h"
#include "foundation/base/CutTool.h"
#include <cstring>
#include <memory>
#include <vector>

class TPathData;
class TGLPath;

// Colours of the tool layers.
inline constexpr uint32_t FoldToolColor = 0xFFC0C000;
inline constexpr uint32_t CutToolColor = 0xFF0000C0;
inline constexpr uint32_t CutLineColor = 0xFF000080;
inline constexpr uint32_t PerfToolColor = 0xFF008000;
inline constexpr uint32_t PerfExportColor = 0xFF000080;
inline constexpr uint32_t OutsideCutAreaColor = 0x70808080;
// Half a point in millimetres: the pen of exported outlines.
inline constexpr float ExportPenWidth = 0.17638889f;

// Dash and gap lengths (job millimetres) of dash presets 1 to 3; empty for any other number.
std::vector<float> DashPreset(int32_t dashNo);
// Tools 1, 2 and 5 are cut, creased or perforated and drawn only as lines.
inline bool IsToolLayer(int32_t toolNo) { return toolNo == ctFold || toolNo == ctCut || toolNo == ctPerf; }
// Whether the current print page is enabled (print-and-cut mode).
bool PrintPageEnabled();

class TBezierShape : public TShape {
public:
    // Takes the curve (may be nil) and its frame as JTM.
    explicit TBezierShape(TBezierCurvePtr aCurve = nullptr);

    static TRefPtr<TShape> LoadShapeFromStream(TStream& s, const TRHeader& beginHeader);
    bool LoadFromStream(TStream& s, const TRHeader& beginHeader);

    TBezierCurve* Curve() const { return FCurve.get(); }
    void SetCurve(TBezierCurvePtr curve);
    bool IsSolid() const { return FCurve && FCurve->IsSolid(); }
    void SetIsSolid(bool value);
    bool IsClosed() const { return !FCurve || FCurve->IsClosed() || FCurve->IsForceClose(); }
    TShapeFillBrush* FillBrush() const { return FPaint ? FPaint->Fill.get() : nullptr; }
    void SetFillBrush(std::unique_ptr<TShapeFillBrush> brush)
    {
        if (brush || FPaint)
            Paint().Fill = std::move(brush);
    }
    TShapeStrokeBrush* StrokeBrush() const { return FPaint ? FPaint->Stroke.get() : nullptr; }
    void SetStrokeBrush(std::unique_ptr<TShapeStrokeBrush> brush)
    {
        if (brush || FPaint)
            Paint().Stroke = std::move(brush);
    }
    // All zero until one is set.
    const TPosVector& GradPva() const { return FPaint ? FPaint->GradPva : kNoGradPva; }
    void SetGradPva(const TPosVector& f)
    {
        // Bit for bit, so that a negative zero is kept.
        if (FPaint || std::memcmp(&f, &kNoGradPva, sizeof(TPosVector)) != 0)
            Paint().GradPva = f;
    }
    bool HasGradPva() const;
    // The drawing path of the curve through the matrix; nil without a curve.
    std::unique_ptr<TGLPath> BuildPath(const IMatrix& M) const;

    uint32_t ClassID() const override { return cidBezierShape; }
    void SetCol(uint32_t colour) override;
    void SetDashNo(int32_t n) override;
    void SaveToStream(TStream& s) override;
    TRefPtr<TShape> Clone() const override;
    TRefPtr<TShape> FlatClone() const override { return Clone(); }
    // A warped shape holding a copy of the curve as its source (nil without a curve).
    TRefPtr<TShape> WarpClone(TWarpShape* warp) const override;
    void Transform(const TPosVector& frame) override;
    int32_t HitTest(float Jx, float Jy, float Tol) override;
    void DrawTo(TGLGraphics* gr, const IMatrix& VM) override;
    void DrawWFToCex(TGLCanvasEx* cex, const IMatrix& TM, const IMatrix& VM, uint32_t colour, uint32_t bgColour,
                     float penWidth) override;
    void RecalcBounds() override;
    void DumpJobGraphicPaths(std::vector<std::unique_ptr<TGPGraphicsPath>>& list, const IMatrix& TM) override;
    std::unique_ptr<TGPGraphicsPath> BuildJobGraphicsPath(const IMatrix& TM) override;
    void AddToGMF(TGMFMetafile* gmf, const IMatrix& VM) override;
    TBezierCurve* GetBzr() const override { return FCurve.get(); }
    TBezierCurve* GetBzrGeo() const override { return FCurve.get(); }
    // Takes ownership of the curve.
    void SetBzrGeo(TBezierCurve* curve) override { SetCurve(TBezierCurvePtr(curve)); }
    bool SupportsTools() const override { return true; }
    bool HasCutCurves() const override;
    bool SupportsWelding() const override { return true; }
    bool ExtractBezierChildRefs(TRefList& list, bool asClone) override;
    bool ExtractGeoChildRefs(TRefList& list, bool asClone) override;
    int64_t HeldBytes() const override;

protected:
    ~TBezierShape() override = default;
    // The curve keeps a copy of the shape's fill rule, which the welder reads.
    void FillRuleChanged() override;
    // Brushes and gradient frame copied into another Bezier-kind shape (new brushes start as None).
    void CopyBrushesTo(TBezierShape* target) const;
    // The fill and stroke brush chunks every Bezier kind stores.
    void WriteBrushChunks(TStream& s) const;
    // Kinds 20 and 21: a brush that cannot be parsed leaves the shape without a brush of that kind;
    // an empty payload fails the object.
    TChunkAction ReadBrushChunk(TStream& s, const TRHeader& h);
    // The stroke for drawing at view scale s (rule in the shape's notes); nil for none.
    std::unique_ptr<TStrokeBrush> DrawStroke(float s, const TDrawState* ds) const;
    std::unique_ptr<TStrokeBrush> ExportStroke(float s) const;

    // The fill brush taken out (nil when there is none); SetFillBrush puts one back.
    std::unique_ptr<TShapeFillBrush> TakeFillBrush() { return FPaint ? std::move(FPaint->Fill) : nullptr; }

    TBezierCurvePtr FCurve;

private:
    // Brushes and gradient frame, which most shapes do without: one block, made when one is set.
    struct TPaint {
        std::unique_ptr<TShapeFillBrush> Fill;
        std::unique_ptr<TShapeStrokeBrush> Stroke;
        TPosVector GradPva{};
    };
    static constexpr TPosVector kNoGradPva{};
    TPaint& Paint()
    {
        if (!FPaint)
            FPaint = std::make_unique<TPaint>();
        return *FPaint;
    }
    std::unique_ptr<TPaint> FPaint;
};

// A curve from platform path data: move-to starts a contour, line-to adds a line point, each
// cubic's three points are stored with the flags 2, 3, 3, close closes; solid and force-closed.
// Nil for nil.
TBezierCurvePtr PathDataToBezierCurve(const TPathData* path);
// A solid, not force-closed shape of that curve; nil for a path of fewer than two points.
TRefPtr<TBezierShape> PathDataToBezierShape(const TPathData* path);
