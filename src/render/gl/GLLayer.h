#pragma once
// Display-list primitives of the drawing view: small drawing records in device pixels, each with
// an integer bounding rectangle (pen widths not included), a visibility flag and a group number.
#include "foundation/geometry/GLTypes.h"
#include <QString>
#include <memory>
#include <vector>

class TGLGraphics;
class TGLPath;
class TGLPen;
class TGLPrimList;

class TGLBasePrim {
public:
    virtual ~TGLBasePrim() = default;
};

class TGLPrim : public TGLBasePrim {
public:
    TGLPrim() = default;

    virtual void Render(TGLGraphics* GR);
    // Moves BoundsRect when it is valid; every kind then moves its own geometry.
    virtual void Offset(int32_t Dx, int32_t Dy);

    const TGLFillRec& FillRec() const { return FFillRec; }
    void SetFillRec(const TGLFillRec& v) { FFillRec = v; }
    uint32_t FillCol() const { return FFillRec.FillCol; }
    void SetFillCol(uint32_t v) { FFillRec.FillCol = v; }
    uint32_t PenCol() const { return FFillRec.PenCol; }
    void SetPenCol(uint32_t v) { FFillRec.PenCol = v; }
    float PenWidth() const { return FFillRec.PenWidth; }
    void SetPenWidth(float v) { FFillRec.PenWidth = v; }
    TGLDashStyle DashStyle() const { return FFillRec.DashStyle; }
    void SetDashStyle(TGLDashStyle v) { FFillRec.DashStyle = v; }
    const TRect& BoundsRect() const { return FBoundsRect; }
    void SetBoundsRect(const TRect& v) { FBoundsRect = v; }
    bool PenAfter() const { return FPenAfter; }
    void SetPenAfter(bool v) { FPenAfter = v; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool v) { FVisible = v; }
    int32_t GroupNo() const { return FGroupNo; }
    void SetGroupNo(int32_t v) { FGroupNo = v; }

    bool HasFill() const { return FFillRec.FillCol != 0; }
    bool HasPen() const { return FFillRec.PenCol != 0; }
    // Colour and width; the dash style stays.
    void SetPen(uint32_t aCol, float aWidth);
    void ResetFillRec() { FFillRec = TGLFillRec(); }
    // The pen of this primitive, nullptr without a pen colour.
    std::unique_ptr<TGLPen> BuildPen() const;

protected:
    // Stroke and fill in the order PenAfter asks for.
    template <typename StrokeFn, typename FillFn>
    void PaintInOrder(TGLGraphics* GR, StrokeFn stroke, FillFn fill);

    TGLFillRec FFillRec;
    TRect FBoundsRect = GLEmptyAccumRect;
    bool FPenAfter = false;
    bool FVisible = true;
    int32_t FGroupNo = -1;
};

class TGLIntLine : public TGLPrim {
public:
    TGLIntLine(const TPoint& aPt1, const TPoint& aPt2, uint32_t aPenCol, float PW);
    void Render(TGLGraphics* GR) override;
    void Offset(int32_t Dx, int32_t Dy) override;
    TPoint Pt1, Pt2;
};

class TGLIntRect : public TGLPrim {
public:
    explicit TGLIntRect(const TRect& aRect);
    void Render(TGLGraphics* GR) override;
    void Offset(int32_t Dx, int32_t Dy) override;
    TRect Rect;
};

class TGLIntEllipse : public TGLPrim {
public:
    explicit TGLIntEllipse(const TRect& aRect);
    void Render(TGLGraphics* GR) override;
    void Offset(int32_t Dx, int32_t Dy) override;
    TRect Rect;
};

class TGLLine : public TGLPrim {
public:
    TGLLine(const TPointF& aPt1, const TPointF& aPt2, uint32_t aPenCol, float PW);
    void Render(TGLGraphics* GR) override;
    void Offset(int32_t Dx, int32_t Dy) override;
    TPointF Pt1, Pt2;
};

class TGLDrawPath : public TGLPrim {
public:
    // The path is freed with the primitive when IsOwned.
    TGLDrawPath(TGLPath* aPath, bool IsOwned);
    // Pen aPenCol of width 1, with a band of UnderCol and UnderPenW under the stroke.
    static std::unique_ptr<TGLDrawPath> createWithUnderPen(TGLPath* aPath, uint32_t aPenCol, uint32_t UnderCol,
                                                           float UnderPenW, bool IsOwned);
    ~TGLDrawPath() override;
    TGLDrawPath(const TGLDrawPath&) = delete;
    TGLDrawPath& operator=(const TGLDrawPath&) = delete;

    void Render(TGLGraphics* GR) override;
    void Offset(int32_t Dx, int32_t Dy) override;
    TGLPath* Path() const { return FPath; }
    bool HasUnderPen() const { return FHasUnderPen; }
    // Appends a move-to (IsFirst) or line-to to the path data; the bounds stay as they are.
    void pdLineTo(const TPointF& Pt, bool IsFirst);

private:
    TGLPath* FPath;
    bool FIsOwned;
    bool FHasUnderPen = false;
    uint32_t FUnderPenCol = 0;
    float FUnderPenWidth = 0;
};

class TGLDrawPoly : public TGLPrim {
public:
    TGLDrawPoly(uint32_t aFill, const TGLPolygon& aPoly);
    static std::unique_ptr<TGLDrawPoly> createWithUnderPen(const TGLPolygon& aPoly, uint32_t aPenCol, uint32_t UnderCol,
                                                           float UnderPenW);
    void Render(TGLGraphics* GR) override;
    void Offset(int32_t Dx, int32_t Dy) override;
    const TGLPolygon& Poly() const { return FPoly; }
    bool HasUnderPen() const { return FHasUnderPen; }

private:
    TGLPolygon FPoly;
    bool FHasUnderPen = false;
    uint32_t FUnderPenCol = 0;
    float FUnderPenWidth = 0;
};

class TGLSimpleText : public TGLPrim {
public:
    // Measures the text off screen (size 12 when aTextSize is not above 0) for the bounds.
    TGLSimpleText(const QString& ws, const TPointF& Pt, uint32_t Col, uint32_t BGCol, float RotA, int32_t ALX,
                  int32_t ALY, float aTextSize);
    void Render(TGLGraphics* GR) override;
    void Offset(int32_t Dx, int32_t Dy) override;
    const QString& Text() const { return FText; }
    const TPointF& Pos() const { return FPos; }
    float TextWidth() const { return FTextW; }
    float TextHeight() const { return FTextH; }
    float TextSize() const { return FTextSize; }

private:
    QString FText;
    TPointF FPos;
    uint32_t FCol;
    uint32_t FBGCol;
    float FRotA;
    int32_t FALX, FALY;
    float FTextW = 0, FTextH = 0, FTextSize = 12;
};

// A display list: owns its primitives; Bounds is the union of their valid bounds.
class TGLPrimList {
public:
    TGLPrimList() = default;
    ~TGLPrimList();
    TGLPrimList(const TGLPrimList&) = delete;
    TGLPrimList& operator=(const TGLPrimList&) = delete;

    // Takes ownership; nullptr is ignored. Returns the primitive.
    TGLPrim* AddPrim(std::unique_ptr<TGLPrim> GL);
    void ClearAll();
    int Count() const { return int(FList.size()); }
    const TRect& Bounds() const { return FBounds; }
    // nullptr out of range.
    TGLPrim* GetItem(int index) const;
    // The first primitive with that group number; nullptr for GID < 0 or none.
    TGLPrim* GetGroup(int32_t GID) const;
    // Moves every primitive; the empty accumulator bounds stay as they are.
    void Offset(int32_t Dx, int32_t Dy);
    // Visible primitives in recording order.
    void RenderTo(TGLGraphics* GR) const;
    bool SetGroupVis(int32_t GID, bool Value, TRect& R);
    // Hides group GID and shows every other primitive; R collects the bounds of those changed.
    bool SetGroupEraseItem(int32_t GID, TRect& R);

private:
    std::vector<std::unique_ptr<TGLPrim>> FList;
    TRect FBounds = GLEmptyAccumRect;
};

class TGLGroup : public TGLPrim {
public:
    explicit TGLGroup(int32_t aGroupID);
    void Render(TGLGraphics* GR) override;
    void Offset(int32_t Dx, int32_t Dy) override;
    TGLPrim* AddPrim(std::unique_ptr<TGLPrim> GL);
    TGLPrimList& ChildPrims() { return FPrimlist; }
    const TGLPrimList& ChildPrims() const { return FPrimlist; }

private:
    TGLPrimList FPrimlist;
};
