#pragma once
// The graphics metafile: an in-memory list of drawing records in job millimetres (y down), filled
// by the shapes for one export, transformed to the page and read by the PDF and SVG writers and the
// renderer. Never stored.
#include "foundation/geometry/MatrixClass.h"
#include "foundation/geometry/PosVector.h"
#include "platform/PathData.h"
#include "platform/gui/Brush.h"
#include "render/canvas/SharedBitmapClass.h"
#include <QString>
#include <memory>
#include <vector>

// The cutter tool a path stands for; the Vis kinds stay visible in the output.
enum class TGmfShapeType : uint8_t {
    Default = 0,
    Cut = 1,
    Fold = 2,
    Perf = 3,
    VisCut = 4,
    VisFold = 5,
    VisPerf = 6,
    Mark = 7
};

class TGMFObj {
public:
    virtual ~TGMFObj() = default;
    // Maps the record's geometry through tm (null: identity); the base does nothing.
    virtual void Transform(const IMatrix& tm);
    bool Hidden = false;
};

// One filled and/or stroked path.
class TGMFShapeObj : public TGMFObj {
public:
    explicit TGMFShapeObj(std::unique_ptr<TPathData> APath);
    void Transform(const IMatrix& tm) override;

    TPathData* ShapePath() const { return FShapePath.get(); }
    void SetShapePath(std::unique_ptr<TPathData> APath);
    TBrush* FillBrush() const { return FFillBrush.get(); }
    void SetFillBrush(std::unique_ptr<TBrush> ABrush) { FFillBrush = std::move(ABrush); }
    TStrokeBrush* Stroke() const { return FStroke.get(); }
    void SetStroke(std::unique_ptr<TStrokeBrush> AStroke) { FStroke = std::move(AStroke); }

    void SetSimpleFill(uint32_t AColor);
    void SetSimpleStroke(uint32_t AColor, float PenWidth);
    // Mirrors a gradient fill's points (colours in reverse order, offsets 1 - offset).
    void ReverseGradColors();

    std::unique_ptr<TPathData> FShapePath;
    std::unique_ptr<TBrush> FFillBrush;
    std::unique_ptr<TStrokeBrush> FStroke;
    bool FWindingFill = false; // true: non-zero, false: even-odd
    TPosVector FGradPva{};     // gradient corners P0, P1, P2 in mm; zero without a gradient
    TGmfShapeType FShapeType = TGmfShapeType::Default;
};

// A record that carries a clip path.
class TGMFClipObj : public TGMFObj {
public:
    void Transform(const IMatrix& tm) override;
    TPathData* ClipPath() const { return FClipPath.get(); }
    std::unique_ptr<TPathData> FClipPath;
    bool FClipWindingFill = false;
};

// One raster image placed by its pixel frame, optionally clipped.
class TGMFImageObj : public TGMFClipObj {
public:
    TGMFImageObj(ISharedBM ASBM, const TPosVector& AJTM);
    void Transform(const IMatrix& tm) override;

    // The picture's corners in mm: top-left, top-right, bottom-left; with Flip bottom-left,
    // bottom-right, top-left.
    TPosVector CalcPva(bool Flip) const;
    QByteArray ImageRefID() const;
    void SetImageRefID(const QByteArray& Value);
    QImage* Bitmap() const;

    TPosVector FJTM; // pixel (u, v) lies at OriginPt + u WidthVec + v HeightVec
    ISharedBM FSBM;
};

class TGMFBeginClipPath : public TGMFClipObj {
public:
    explicit TGMFBeginClipPath(std::unique_ptr<TPathData> AClipPath) { FClipPath = std::move(AClipPath); }
};

class TGMFEndClipPath : public TGMFObj {};

class TGMFBeginGroup : public TGMFClipObj {
public:
    explicit TGMFBeginGroup(QString AName) : GroupName(std::move(AName)) {}
    QString GroupName;
};

class TGMFEndGroup : public TGMFObj {};

class TGMFMetafile {
public:
    TGMFMetafile();
    ~TGMFMetafile();
    TGMFMetafile(const TGMFMetafile&) = delete;
    TGMFMetafile& operator=(const TGMFMetafile&) = delete;

    // Null (nothing added) for a null path. A non-zero AFillCol without AFill becomes a solid fill.
    TGMFShapeObj* AddShape(std::unique_ptr<TPathData> APath, uint32_t AFillCol, bool AWindingFill,
                           std::unique_ptr<TBrush> AFill, std::unique_ptr<TStrokeBrush> AStroke,
                           const TPosVector* AGradPva);
    // Null (nothing added, AClipPath left with the caller) when ASBM is null or holds no bitmap.
    // Identical pictures share the instance held in SharedImagesList().
    TGMFImageObj* AddImage(const ISharedBM& ASBM, const TPosVector& AJTM, std::unique_ptr<TPathData>&& AClipPath,
                           bool AWindingFill);
    TGMFBeginGroup* AddGroup(const QString& AName);
    void EndGroup();
    // Appends any record (begin and end clip records have no adder of their own).
    TGMFObj* Add(std::unique_ptr<TGMFObj> obj);

    void Transform(const IMatrix& TM);
    int32_t Count() const { return int32_t(FList.size()); }
    TGMFObj* GetGItems(int32_t index) const;

    // Visible records of each kind in drawing order (empty when there is none); the records stay the
    // metafile's.
    std::vector<TGMFImageObj*> ExtractImages() const;
    std::vector<TGMFClipObj*> ExtractClipPaths() const;
    std::vector<TGMFShapeObj*> ExtractGradients() const;
    void HideImages();
    // Hides the Cut, Fold and Perf lines (the Vis kinds, Default and Mark stay).
    void HideNonVisCutTools();
    void UnHideAll();

    TPointF FPageSize{0, 0};
    float FOutputDPI = 11.811024f; // dots per millimetre (300 dpi)
    TSharedImages& SharedImagesList() { return *FSharedImages; }

private:
    std::vector<std::unique_ptr<TGMFObj>> FList;
    std::unique_ptr<TSharedImages> FSharedImages;
};
