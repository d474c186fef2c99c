#pragma once
// The print-and-cut picture (class id 1012): a bitmap shared by content hash, placed by the
// shape's frame, with a base outline (silhouette: clips the picture, carries the bleed) and a cut
// outline (what the cutter cuts), both in the picture's pixel space. Only the cut outline reaches
// the cut job; picture, bleed and base outline are printed.
#include "curves/BezierCurve.h"
#include "document/ShapeBase.h"
#include "render/canvas/SharedBitmapClass.h"

class TGLPath;

// Colour of the cut outline on screen and of the path FlattenTo makes of it.
uint32_t LogoToolColor(int32_t toolNo);
// Margin of the print page's marks, millimetres.
inline constexpr float PrintMarkMargin = 12.5f;
// The area a printed shape must lie in (the cut area, shrunk by the print margin when a print page
// without page marks is in use and shrink is asked).
TBounds2D PrintableArea(bool shrink);

class TLogoShape : public TShape {
public:
    // Keeps a reference to the bitmap, held through the process-wide shared-image store (an image
    // already stored with the same pixels is used instead, and the body writer can clear its name),
    // and takes both curves (each may be nil); the frame comes from the base outline when there is
    // one.
    TLogoShape(ISharedBM image = nullptr, TBezierCurvePtr baseCurve = nullptr, TBezierCurvePtr cutCurve = nullptr);

    static TRefPtr<TShape> LoadShapeFromStream(TStream& s, const TRHeader& beginHeader);
    bool LoadFromStream(TStream& s, const TRHeader& beginHeader);

    TBezierCurve* BaseCurve() const { return FBaseCurve.get(); }
    void SetBaseCurve(TBezierCurvePtr c);
    TBezierCurve* CutCurve() const { return FCutCurve.get(); }
    void SetCutCurve(TBezierCurvePtr c);
    TBezierCurvePtr ReleaseCutCurve() { return std::move(FCutCurve); }
    const ISharedBM& Image() const { return FImage; }
    TLogoData* pLD() { return &FLD; }
    const TLogoData& LD() const { return FLD; }
    float OffetVal() const { return FLD.OffetVal; }
    void SetOffetVal(float v) { FLD.OffetVal = v; }
    float BleedOS() const { return FLD.BleedOS; }
    void SetBleedOS(float v) { FLD.BleedOS = v; }
    bool WantBleed() const { return FLD.WantBleed; }
    void SetWantBleed(bool v) { FLD.WantBleed = v; }
    bool WantClip() const { return FLD.WantClip; }
    void SetWantClip(bool v) { FLD.WantClip = v; }
    bool InnerBleed() const { return FLD.InnerBleed; }
    void SetInnerBleed(bool v) { FLD.InnerBleed = v; }

    std::unique_ptr<TGLPath> BuildPath(TBezierCurve* curve, const IMatrix& M) const;
    // The cut outline alone as a silhouette (not used by the system's own drawing).
    void DrawSolidTo(TGLGraphics* gr, const IMatrix& VM);

    uint32_t ClassID() const override { return cidLogoShape; }
    void SaveToStream(TStream& s) override;
    TRefPtr<TShape> Clone() const override;
    TRefPtr<TShape> FlatClone() const override;
    void FlattenTo(TRefList& list) const override;
    // A warped picture holding a copy of the base outline as its source (nil without one).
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
    TBezierCurve* GetBzrGeo() const override { return FBaseCurve.get(); }
    void SetBzrGeo(TBezierCurve* curve) override { SetBaseCurve(TBezierCurvePtr(curve)); }
    bool IsLogo() const override { return true; }
    bool SupportsTools() const override { return FCutCurve != nullptr; }
    bool HasCutCurves() const override { return FCutCurve && FCutCurve->IsValid(); }
    bool SupportsWelding() const override { return true; }
    bool ExtractGeoChildRefs(TRefList& list, bool asClone) override;
    // The curves; the picture is shared by content and counted once by whoever counts pictures.
    int64_t HeldBytes() const override;
    void AddHeldPictures(std::vector<const ISharedBMIntf*>& pictures) const override;

protected:
    ~TLogoShape() override = default;
    bool IsInside() const;

    TLogoData FLD;
    TBezierCurvePtr FBaseCurve;
    TBezierCurvePtr FCutCurve;
    ISharedBM FImage;
};
