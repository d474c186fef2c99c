#pragma once
// The object tree of an imported SVG drawing in job units: groups, shapes and images with their
// paths, brushes and transforms, as the import fills it before turning it into shapes.
#include "foundation/geometry/GPGraphicsPath.h"
#include "foundation/geometry/Geometry2D.h"
#include "foundation/geometry/PosVector.h"
#include "foundation/base/ReleaseObjClass.h"
#include "platform/PathData.h"
#include "platform/gui/Brush.h"
#include <QString>
#include <memory>
#include <vector>

class QImage;

class ISharedMSvgBMIntf {
public:
    virtual ~ISharedMSvgBMIntf() = default;
    virtual QImage* BM() const = 0;
    virtual std::shared_ptr<void> ReplacedContainer() const = 0;
    virtual void SetReplacedContainer(std::shared_ptr<void> I) = 0;
    // Stores NewBM and hands the previous bitmap to the caller.
    virtual std::unique_ptr<QImage> ReplaceBM(std::unique_ptr<QImage> NewBM) = 0;
};
using ISharedMSvgBM = std::shared_ptr<ISharedMSvgBMIntf>;

class TSharedMSvgBM final : public ISharedMSvgBMIntf {
public:
    explicit TSharedMSvgBM(std::unique_ptr<QImage> ABM);
    ~TSharedMSvgBM() override;
    QImage* BM() const override { return FBM.get(); }
    std::shared_ptr<void> ReplacedContainer() const override { return FReplacedcontainer; }
    void SetReplacedContainer(std::shared_ptr<void> I) override { FReplacedcontainer = std::move(I); }
    std::unique_ptr<QImage> ReplaceBM(std::unique_ptr<QImage> NewBM) override;

private:
    std::unique_ptr<QImage> FBM;
    std::shared_ptr<void> FReplacedcontainer;
};

class TMSvgObj : public TRefObj {
public:
    TMSvgObj();

    // Appends a child, taking over the share the caller hands in; null is ignored.
    void AddChild(TMSvgObj* aChild);
    // Null without children or out of range.
    TMSvgObj* GetChild(int32_t Index) const;
    int32_t ChildrenCount() const;
    // The children in order, each with the share the node held; the node has none afterwards.
    std::vector<TRefPtr<TMSvgObj>> TakeChildren();

    // The shape path's bounds, or ViewBounds without a shape path.
    TRectF Bounds() const;
    bool IsVisibleShape() const;
    // Depth first, last child first: drops every child that is not a visible shape.
    void FilterVis();
    // Bounds of the shape paths of nodes on a colour layer, this node and its descendants.
    TBounds2D ColorBounds() const;
    bool HasImages() const;
    // Adds the bounds of visible shape paths with an area, of this node and its descendants.
    void UpdateJobBounds(TBounds2D& B) const;

    uint32_t ColorLayer() const { return FColorLayer; }
    void SetColorLayer(uint32_t v) { FColorLayer = v; }
    TRectF JobViewBounds() const { return FJobViewBounds; }
    void SetJobViewBounds(const TRectF& v) { FJobViewBounds = v; }
    TBounds2D JobGeoBounds() const { return FJobGeoBounds; }
    void SetJobGeoBounds(const TBounds2D& v) { FJobGeoBounds = v; }
    int32_t qvImageIndex() const { return FqvImageIndex; }
    void SetqvImageIndex(int32_t v) { FqvImageIndex = v; }
    QString Name() const { return FName; }
    void SetName(const QString& v) { FName = v; }
    QString SvgID() const { return FSvgID; }
    void SetSvgID(const QString& v) { FSvgID = v; }
    TRectF ViewBounds() const { return FViewBounds; }
    void SetViewBounds(const TRectF& v) { FViewBounds = v; }
    const TMatrix& TransformMatrix() const { return FTransformMatrix; }
    void SetTransformMatrix(const TMatrix& v) { FTransformMatrix = v; }
    TGPGraphicsPath* ShapePath() const { return FShapePath.get(); }
    void SetShapePath(std::unique_ptr<TGPGraphicsPath> v) { Take(FShapePath, std::move(v)); }
    TGPGraphicsPath* ClipPath() const { return FClipPath.get(); }
    void SetClipPath(std::unique_ptr<TGPGraphicsPath> v) { Take(FClipPath, std::move(v)); }
    TBrush* Fill() const { return FFillBrush.get(); }
    void SetFill(std::unique_ptr<TBrush> v) { Take(FFillBrush, std::move(v)); }
    float FillOpacity() const { return FFillBrushOpacity; }
    void SetFillOpacity(float v) { FFillBrushOpacity = v; }
    TStrokeBrush* Stroke() const { return FStrokeBrush.get(); }
    void SetStroke(std::unique_ptr<TStrokeBrush> v) { Take(FStrokeBrush, std::move(v)); }
    float StrokeOpacity() const { return FStrokeBrushOpacity; }
    void SetStrokeOpacity(float v) { FStrokeBrushOpacity = v; }
    uint32_t FlatColor() const { return FFlatColor; }
    void SetFlatColor(uint32_t v) { FFlatColor = v; }
    float BlurValue() const { return FBlurValue; }
    void SetBlurValue(float v) { FBlurValue = v; }
    const TPosVector& GradientPosVector() const { return FGradientPosVector; }
    void SetGradientPosVector(const TPosVector& v) { FGradientPosVector = v; }

protected:
    ~TMSvgObj() override;
    // Takes ownership of the new object; the old one goes unless it is the same object.
    template <class T>
    static void Take(std::unique_ptr<T>& field, std::unique_ptr<T> v)
    {
        if (field.get() == v.get())
            (void)v.release();
        else
            field = std::move(v);
    }

    std::unique_ptr<TReleaseList> FList;
    uint32_t FColorLayer = 0;
    TRectF FJobViewBounds;
    TBounds2D FJobGeoBounds{};
    int32_t FqvImageIndex = -1;
    QString FName;
    QString FSvgID;
    TRectF FViewBounds{0, 0, 0, 0};
    TMatrix FTransformMatrix;
    std::unique_ptr<TGPGraphicsPath> FShapePath;
    std::unique_ptr<TGPGraphicsPath> FClipPath;
    std::unique_ptr<TBrush> FFillBrush;
    float FFillBrushOpacity = 1;
    std::unique_ptr<TStrokeBrush> FStrokeBrush;
    float FStrokeBrushOpacity = 1;
    uint32_t FFlatColor = 0;
    float FBlurValue = 0;
    TPosVector FGradientPosVector{};
};

class TMSvgImageObj : public TMSvgObj {
public:
    TMSvgImageObj() = default;
    // Identity without an image or with a zero-width or zero-height rectangle; otherwise the image
    // rectangle scaled onto the placement rectangle, then imgTransform.
    TMatrix imgTotalTransform() const;

    ISharedMSvgBM imgSharedBM;
    TRectF imgBounds;
    TRectF imgPureRect;
    TMatrix imgTransform;

protected:
    ~TMSvgImageObj() override;
};

// a applied first, then b (row vectors).
TMatrix MatrixMultiply(const TMatrix& a, const TMatrix& b);
