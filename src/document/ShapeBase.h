#pragma once
// The base of every shape in a document (TShape) with its shape block, name, selection and
// ordering marks, the virtual interface through which the document, drawing, export and the cut
// job treat all shapes alike, and the small classes that travel with shapes: the draw state, the
// document layer and the unit-level values of the shape kinds. Job coordinates are millimetres;
// a shape's own ("pure") coordinates reach job space through its frame JTM.
#include "document/files/DocBody.h"
#include "document/files/DocRecords.h"
#include "foundation/geometry/MatrixClass.h"
#include "foundation/base/ReleaseObjClass.h"
#include "platform/Types.h"
#include <QString>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

class TStream;
class TGLGraphics;
class TGLCanvasEx;
class TGMFMetafile;
class TGPGraphicsPath;
class TPathData;
class TBezierCurve;
class TWarpShape;
class TShape;
class ISharedBMIntf;

// Drawing options handed to DrawTo through the graphics target.
class TDrawState {
public:
    TDrawState() = default;
    std::unique_ptr<TDrawState> Clone() const { return std::make_unique<TDrawState>(*this); }
    // Every field of other; nothing for null.
    void RestoreFrom(const TDrawState* other);

    // Marks a graphics target's draw-state pointer as one of these.
    uint32_t FSignature = 0x54534457;
    TRectF ClipRect;
    bool IsFinal = false; // output without editing aids (export, print, previews)
    bool IsCutMode = false;
    bool IsArmsJob = false;  // a registration-mark job is drawn
    bool IsCutOnly = false;  // the cut-layer view
    bool IsFillOnly = false; // fills outside final output
    bool IsLogoOnly = false; // narrows a registration-mark job to the tool layers
    float ImageAlpha = 1;
    bool IsWireFrame = false; // outline preview
    bool ForceDashedGeo = false;
    bool IgnoreImages = false;
};

// The graphics target's draw state, or nil.
TDrawState* GetDrawState(const TGLGraphics* gr);

// One layer of a document.
class TLayer : public TRefObj {
public:
    TLayer() = default;
    TRefPtr<TLayer> Clone() const;

    int32_t LayerID = 0;
    QString LayerName;
    bool IsLocked = false;
    bool IsHidden = false;
    int32_t index = 0;
    bool IsActive = false;
    bool IsNotExpanded = false;
    bool Selected = false;
};

// Unit-level values read by the shape kinds while they draw and bound themselves.
struct TShapeUnitState {
    bool GlobalCutMode = false;       // the document editor is in cut mode
    TRectF CutAreaRect;               // mat or page area in job millimetres
    float CurrentMarkPadding = 12.5f; // current page media's mark padding
    bool CurrentHasPageMarks = false;
    // Asked by a logo before it draws; false skips the logo. The one who sets it restores it.
    bool (*LogoRenderFilter)(const TShape* shape) = nullptr;
};
TShapeUnitState& ShapeUnit();
void ResetShapeUnitState();
inline constexpr float ArmsMarkLength = 12.5f;
bool GetHasPageMarks();
void SetHasPageMarks(bool value);

class TShape : public TRefObj {
public:
    // --- Shape block ---------------------------------------------------------------------------
    TShapeData* pSD() { return &FSD; }
    const TShapeData& SD() const { return FSD; }
    const TBounds2D& PureBounds() const { return FSD.PureBounds; }
    void SetPureBounds(const TBounds2D& b) { FSD.PureBounds = b; }
    uint32_t Col() const { return FSD.Col; }
    const TPosVector& JTM() const { return FSD.JTM; }
    void SetJTM(const TPosVector& f) { FSD.JTM = f; }
    const TBounds2D& JobBounds() const { return FSD.JobBounds; }
    void SetJobBounds(const TBounds2D& b) { FSD.JobBounds = b; }
    const TPosVector& JobPVA() const { return FSD.JobPVA; }
    bool IsRound() const { return FSD.IsRound; }
    bool IsLine() const { return FSD.IsLine; }
    bool IsWireframe() const { return FSD.IsWireframe; }
    void SetIsWireframe(bool v) { FSD.IsWireframe = v; }
    bool IsWindingFill() const { return FSD.ISWindingFill; }
    // The fill rule the shape is drawn, hit and welded with.
    void SetIsWindingFill(bool v)
    {
        FSD.ISWindingFill = v;
        FillRuleChanged();
    }
    int32_t LayerID() const { return FSD.LayerID; }
    void SetLayerID(int32_t v) { FSD.LayerID = v; }
    bool IsLocked() const { return FSD.IsLocked; }
    void SetIsLocked(bool v) { FSD.IsLocked = v; }
    bool IsHidden() const { return FSD.IsHidden; }
    void SetIsHidden(bool v) { FSD.IsHidden = v; }
    int32_t ToolNo() const { return FSD.ToolNo; }
    void SetToolNo(int32_t v) { FSD.ToolNo = v; }
    int32_t DashNo() const { return FSD.DashNo; }
    const QString& Name() const { return FName; }
    void SetName(const QString& v) { FName = v; }
    int32_t Count() const { return GetCount(); }

    // --- Virtual interface -----------------------------------------------------------------------
    virtual uint32_t ClassID() const { return cidTestShape; }
    virtual TShape* GetChild(int32_t index) const;
    virtual int32_t GetCount() const { return 0; }
    virtual void SetCol(uint32_t colour) { FSD.Col = colour; }
    virtual void SetDashNo(int32_t n) { FSD.DashNo = n; }
    // Writes the shape as one object of the body; the base writes nothing.
    virtual void SaveToStream(TStream& s);
    // A new shape (holding its owner share), nil when the kind cannot clone.
    virtual TRefPtr<TShape> Clone() const;
    virtual TRefPtr<TShape> FlatClone() const;
    // Appends FlatClone, when there is one.
    virtual void FlattenTo(TRefList& list) const;
    // The warped form of the shape under the warp; nil in the base (warped shapes bring theirs).
    virtual TRefPtr<TShape> WarpClone(TWarpShape* warp) const;
    // JTM := JTM followed by frame, then RecalcBounds. Every kind leaves the shape as it was when
    // TransformKeepsFinite(frame) is false.
    virtual void Transform(const TPosVector& frame);
    // Whether the frame is finite and keeps the shape's job bounds (and so its points, with a
    // wide margin for control points off the outline) within kTransformLimit of the origin: a
    // shape never holds a point past the float range, which the readers would refuse.
    bool TransformKeepsFinite(const TPosVector& frame) const;
    static constexpr float kTransformLimit = 1e30f;
    // -1 and 0 mean no hit, larger values are hits.
    virtual int32_t HitTest(float Jx, float Jy, float Tol);
    virtual void DrawTo(TGLGraphics* gr, const IMatrix& VM);
    virtual void DrawWFToCex(TGLCanvasEx* cex, const IMatrix& TM, const IMatrix& VM, uint32_t colour, uint32_t bgColour,
                             float penWidth);
    virtual void RecalcBounds();
    virtual void DumpJobGraphicPaths(std::vector<std::unique_ptr<TGPGraphicsPath>>& list, const IMatrix& TM);
    virtual std::unique_ptr<TGPGraphicsPath> BuildJobGraphicsPath(const IMatrix& TM);
    virtual void AddToGMF(TGMFMetafile* gmf, const IMatrix& VM);
    virtual void SetColRecurs(uint32_t colour);
    virtual TBezierCurve* GetBzr() const { return nullptr; }
    virtual TBezierCurve* GetBzrGeo() const { return nullptr; }
    virtual void SetBzrGeo(TBezierCurve* curve);
    virtual bool IsLogo() const { return false; }
    virtual bool SupportsTools() const { return false; }
    virtual bool HasCutCurves() const { return false; }
    virtual bool SupportsWelding() const { return false; }
    virtual void RecalcZorder(int32_t& index);
    // Registration-mark group (groups answer from their data).
    virtual bool IsArmsGroup() const { return false; }
    virtual bool IsGroup() const { return false; }
    // Group type 2: drawn dashed and last, left out of export and job paths.
    virtual bool IsPageMarksGroup() const { return false; }
    // Bezier kinds append themselves (or a clone); groups other than mark groups recurse. True when
    // something was appended. Warped kinds override.
    virtual bool ExtractBezierChildRefs(TRefList& list, bool asClone);
    virtual bool ExtractGeoChildRefs(TRefList& list, bool asClone);
    // The memory the shape holds itself, children and shared pictures left out (an estimate for
    // the undo budget; kinds with curves add theirs).
    virtual int64_t HeldBytes() const;
    // Appends the pictures the shape holds itself, children left out; kinds whose members are not
    // children add their members' (ShapeTreePictures). A picture may be appended more than once.
    virtual void AddHeldPictures(std::vector<const ISharedBMIntf*>& pictures) const;

    // Shapes of every kind alive in the process.
    static int64_t LiveCount();

    // --- Non-virtual ---------------------------------------------------------------------------
    // Colour, marks, name, flags, layer, lock, tool and dash onto target (through its setters).
    void CloneShapeDataTo(TShape* target) const;
    static TShapeData* GetpSD(TShape* shape) { return shape ? &shape->FSD : nullptr; }
    void SetFlagRecurs(int32_t value);
    void SetLayerIndexRecurs(int32_t value);
    bool SetWindingFillRecurs(bool value);
    void ExtractMatchingShapeRefs(TRefList& list, bool allowLogos, bool allowArmsJob, bool allowGroups,
                                  bool allowChildren, bool allowOpenGeo, bool allowClosedGeo);

    TShapeData FSD;
    QString FName;
    bool Selected = false;
    int32_t Flag = 0;
    int32_t Zorder = 0;
    int32_t LayerIndex = -1;

protected:
    TShape();
    ~TShape() override;
    // After the fill rule changed: a kind that keeps a copy of the rule brings it up to date.
    virtual void FillRuleChanged() {}
    // Shape block and name chunks shared by every kind's stored form.
    void WriteShapeBlock(TStream& s) const;
    void WriteName(TStream& s) const;
    // Copies block, marks, name and object id for a clone.
    void CopyBaseTo(TShape* target) const;
    // A text chunk inside the shape's object: tag 202 becomes the name (first line), other tags
    // are read and dropped.
    TChunkAction ReadNameChunk(TStream& s, const TRHeader& h);
    // The curve's path through TM as this shape's job path (tool id ToolNo, source this, even-odd);
    // nil without a curve.
    std::unique_ptr<TGPGraphicsPath> BuildCurveJobPath(TBezierCurve* curve, const IMatrix& TM);
};

// The loader of a kind: a new shape of class T that reads itself behind the begin header, or nil
// (the half-built shape released) when it fails or raises.
template <class T>
TRefPtr<TShape> LoadNewShape(TStream& s, const TRHeader& beginHeader)
{
    TRefPtr<T> shape = MakeRef<T>();
    try {
        if (shape->LoadFromStream(s, beginHeader))
            return shape;
    } catch (const std::exception&) {
    }
    return nullptr;
}

// Appends the cut outline record of a logo or registration-mark group: no fill, a hairline stroke
// of FF0080FF, record type Cut.
void AddCutOutlineRecord(TGMFMetafile* gmf, std::unique_ptr<TPathData> path, bool winding);

// A heap block's bookkeeping beside its contents (a typical allocator's).
inline constexpr int64_t kHeapBlockOverhead = 16;
// The memory of a curve with its points and contours (each its own heap block); 0 for nil.
int64_t CurveHeldBytes(const TBezierCurve* c);
// Appends the pictures of s and of its descendants.
void ShapeTreePictures(const TShape* s, std::vector<const ISharedBMIntf*>& pictures);
// The bytes of a picture's pixels; 0 without one.
int64_t PictureBytes(const ISharedBMIntf* picture);

// Shape-list helpers (lists hold one share per entry).
inline TShape* ShapeAt(const TReleaseList& list, int32_t i) { return list.ItemAs<TShape>(i); }
void AddShapeRef(TRefList& list, TShape* shape);           // appends a borrowed share
void AddShapeOwned(TRefList& list, TRefPtr<TShape> shape); // appends the held share

int32_t CompareShapeZorder(const TShape* a, const TShape* b);
// From empty bounds: the union of the job bounds of shapes of that colour and of registration-mark
// groups.
TBounds2D CalcColJobBounds(const TReleaseList& list, uint32_t colour);

// Muted colour of the editing view: each of red, green and blue above 127 halfway back to 128.
uint32_t SoftenColor(uint32_t c);
// Red, green and blue times 3/4, alpha kept.
uint32_t DarkenColor34(uint32_t c);
// First, then second; a nil matrix counts as the identity (nil when both are nil).
IMatrix ComposeMatrices(const IMatrix& first, const IMatrix& second);
IMatrix FrameMatrix(const TPosVector& f);
// The shape-path type of an export record for a shape's tool number.
uint8_t ToolToGmfShapeType(int32_t toolNo);
