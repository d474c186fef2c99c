#pragma once
// Warped artwork: TWarpedShape (class id 2003) is a path shape whose curve is the outline of a
// source curve bent through its group's warp, and that may carry a picture or a gradient fill,
// drawn by bending a texture through a triangle mesh of the same warps. TWarpedGroup (class id
// 204) holds one warp and the warped shapes made with it. Job millimetres; the warped outline's
// frame is the warp's JobJTM, so moving the warp moves the outline without re-fitting it.
#include "document/BezierShape.h"
#include "document/warp/WarpChain.h"
#include "render/canvas/SharedBitmapClass.h"

class QImage;

class TWarpedShape : public TBezierShape {
public:
    explicit TWarpedShape(TBezierCurvePtr aCurve = nullptr);

    static TRefPtr<TShape> LoadShapeFromStream(TStream& s, const TRHeader& beginHeader);
    bool LoadFromStream(TStream& s, const TRHeader& beginHeader);

    const ISharedBM& FillSBM() const { return FFillSBM; }
    void SetFillSBM(const ISharedBM& v) { FFillSBM = v; }
    // The source outline in its own frame (owned).
    TBezierCurve* SrcBz() const { return FSrcBz.get(); }
    void SetSrcBz(TBezierCurvePtr c);
    // The group's warp. A share is held so that a copy that outlives its group never points at a
    // freed warp.
    TWarpShape* ParentWarp() const { return FParentWarp.Get(); }
    void SetParentWarp(TWarpShape* w) { FParentWarp = TRefPtr<TWarpShape>(w); }
    // Warps applied before the parent warp; may be nil.
    TWarpStack* WarpStack() const { return FWarpChain.Get(); }
    void SetWarpStack(TRefPtr<TWarpStack> chain) { FWarpChain = std::move(chain); }
    const TBounds2D& GradSrcBounds() const { return FGradSrcBounds; }
    void SetGradSrcBounds(const TBounds2D& b) { FGradSrcBounds = b; }
    TLogoData* pLD() { return &FLD; }
    const TLogoData& LD() const { return FLD; }
    void SetLD(const TLogoData& v) { FLD = v; }
    float OffetVal() const { return FLD.OffetVal; }
    float BleedOS() const { return FLD.BleedOS; }
    bool WantBleed() const { return FLD.WantBleed; }
    bool WantClip() const { return FLD.WantClip; }
    bool InnerBleed() const { return FLD.InnerBleed; }

    // Bends the source curve through the parent warp into the curve (nothing without either).
    void RebuildWarp();
    // Mean scale of the source frame followed by every warp's SrcJTM and JobJTM (chain, then
    // parent); 1 without a source curve.
    float CalcJtmWarpChainScale() const;
    // Curve job diagonal over the gradient source diagonal, at least 0.1; 1 without usable bounds.
    float GradientScale() const;
    // The gradient fill laid over GradSrcBounds as a bitmap of at most 256 pixels a side; null
    // when there is none to make.
    QImage MakeGradientTexture() const;

    uint32_t ClassID() const override { return cidWarpShape; }
    void SaveToStream(TStream& s) override;
    TRefPtr<TShape> Clone() const override;
    TRefPtr<TShape> FlatClone() const override;
    TRefPtr<TShape> WarpClone(TWarpShape* warp) const override;
    void Transform(const TPosVector& frame) override;
    void DrawTo(TGLGraphics* gr, const IMatrix& VM) override;
    void AddToGMF(TGMFMetafile* gmf, const IMatrix& VM) override;
    bool ExtractGeoChildRefs(TRefList& list, bool asClone) override;
    int64_t HeldBytes() const override;
    void AddHeldPictures(std::vector<const ISharedBMIntf*>& pictures) const override;

protected:
    ~TWarpedShape() override;
    // The chain's warps followed by the parent warp (a new stack of shares).
    TRefPtr<TWarpStack> TextureStack() const;
    void DrawTextureWarped(TGLGraphics* gr, const IMatrix& VM, bool picture, int32_t res, float opacity);
    void AddWarpedTextureToGMF(TGMFMetafile* gmf, const IMatrix& VM, const QImage& tex, const TPosVector& srcFrame,
                               int32_t res, std::unique_ptr<TPathData> clip, bool winding);

    TLogoData FLD;
    ISharedBM FFillSBM;
    TRefPtr<TWarpShape> FParentWarp;
    TBezierCurvePtr FSrcBz;
    TRefPtr<TWarpStack> FWarpChain;
    TBounds2D FGradSrcBounds = InvalidBounds;
};

class TWarpedGroup : public TShape {
public:
    TWarpedGroup();
    // A group borrowing the warp, of the warped clones of the flat shapes; nil without a warp or
    // shapes.
    static TRefPtr<TWarpedGroup> FromFlatShapes(TWarpShape* Warp, const TReleaseList* Flat);

    static TRefPtr<TShape> LoadShapeFromStream(TStream& s, const TRHeader& beginHeader);
    bool LoadFromStream(TStream& s, const TRHeader& beginHeader);

    const TReleaseList& Shapes() const { return FShapes; }
    // Appends the member, taking over the share the caller holds; nil is ignored.
    void AddShape(TRefPtr<TShape> shape);
    TShape* ShapeItem(int32_t index) const;
    TWarpShape* Warp() const { return FWarp.Get(); }
    void SetWarp(TRefPtr<TWarpShape> w) { FWarp = std::move(w); }

    // Every warped member re-bent through the group's warp; the warp's outline and the group's
    // bounds rebuilt.
    void RebuildWarpedShapes();
    bool HasLogoChildren() const;

    uint32_t ClassID() const override { return cidWarpGroup; }
    void SaveToStream(TStream& s) override;
    TRefPtr<TShape> Clone() const override;
    void FlattenTo(TRefList& list) const override;
    void Transform(const TPosVector& frame) override;
    int32_t HitTest(float Jx, float Jy, float Tol) override;
    void DrawTo(TGLGraphics* gr, const IMatrix& VM) override;
    void DrawWFToCex(TGLCanvasEx* cex, const IMatrix& TM, const IMatrix& VM, uint32_t colour, uint32_t bgColour,
                     float penWidth) override;
    void RecalcBounds() override;
    void RecalcZorder(int32_t& index) override;
    void SetColRecurs(uint32_t colour) override;
    bool ExtractGeoChildRefs(TRefList& list, bool asClone) override;
    // The members (which are not children to GetChild) and the warp record.
    int64_t HeldBytes() const override;
    void AddHeldPictures(std::vector<const ISharedBMIntf*>& pictures) const override;

protected:
    ~TWarpedGroup() override;

    TRefPtr<TWarpShape> FWarp;
    TReleaseList FShapes;
};
