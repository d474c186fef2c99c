#pragma once
// A set of shapes made one print-and-cut unit (class id 1021): the members are printed, one cut
// outline around them is cut. Members are private copies owned by the group (not children of the
// document's tree); the cut outline carries the group's frame. Job millimetres.
#include "curves/BezierCurve.h"
#include "document/ShapeBase.h"

class TGLPath;

class TLogoGroup : public TShape {
public:
    // Takes the cut outline (may be nil); appends an unselected clone of every listed shape (the
    // listed shapes stay the caller's).
    explicit TLogoGroup(TBezierCurvePtr cutCurve = nullptr, const TReleaseList* shapes = nullptr);

    static TRefPtr<TShape> LoadShapeFromStream(TStream& s, const TRHeader& beginHeader);
    bool LoadFromStream(TStream& s, const TRHeader& beginHeader);

    TBezierCurve* CutCurve() const { return FCutCurve.get(); }
    const TReleaseList& InnerList() const { return FList; }
    std::unique_ptr<TGLPath> BuildPath(const IMatrix& M) const;

    uint32_t ClassID() const override { return cidLogoGroup; }
    void SaveToStream(TStream& s) override;
    TRefPtr<TShape> Clone() const override;
    void FlattenTo(TRefList& list) const override;
    void Transform(const TPosVector& frame) override;
    int32_t HitTest(float Jx, float Jy, float Tol) override;
    void DrawTo(TGLGraphics* gr, const IMatrix& VM) override;
    void DrawWFToCex(TGLCanvasEx* cex, const IMatrix& TM, const IMatrix& VM, uint32_t colour, uint32_t bgColour,
                     float penWidth) override;
    void RecalcBounds() override;
    std::unique_ptr<TGPGraphicsPath> BuildJobGraphicsPath(const IMatrix& TM) override;
    void AddToGMF(TGMFMetafile* gmf, const IMatrix& VM) override;
    bool IsLogo() const override { return true; }
    bool SupportsTools() const override { return true; }
    bool HasCutCurves() const override { return FCutCurve && FCutCurve->IsValid(); }
    void RecalcZorder(int32_t& index) override;
    // The cut curve and the inner shapes.
    int64_t HeldBytes() const override;
    void AddHeldPictures(std::vector<const ISharedBMIntf*>& pictures) const override;

protected:
    ~TLogoGroup() override = default;

    TBezierCurvePtr FCutCurve;
    TReleaseList FList;
};
