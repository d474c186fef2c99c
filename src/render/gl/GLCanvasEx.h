#pragma once
// The recorder shapes and tools draw into: every drawing call appends one display-list primitive
// (optionally inside a numbered group). Calls outside BeginRecording/EndRecording are ignored and
// return nullptr.
#include "render/gl/GLLayer.h"
#include <memory>

class TPathData;

class TGLCanvasEx {
public:
    TGLCanvasEx() = default;
    ~TGLCanvasEx();
    TGLCanvasEx(const TGLCanvasEx&) = delete;
    TGLCanvasEx& operator=(const TGLCanvasEx&) = delete;

    // Factor from logical to device pixels for handle radii.
    float Scale() const { return FScale; }
    bool IsRecording() const { return FPrims != nullptr; }

    // Scale aScale (1 for exactly 0); a list being recorded is kept and extended.
    void BeginRecording(float aScale);
    // Closes the open group and hands out the list (nullptr when nothing is being recorded).
    std::unique_ptr<TGLPrimList> EndRecording();
    // Into the open group, else the list. Returns the primitive (nullptr and freed when not recording).
    TGLPrim* AddGLPrim(std::unique_ptr<TGLPrim> Prim);
    // Closes the open group; GID >= 0 opens a new one. Groups do not nest.
    void BeginGroup(int32_t GID);
    // Appends the open group when it holds anything; an empty group is dropped.
    void EndGroup();

    // Handle radius in device pixels: ceiling of Scale x Rad, or -Round(Scale x |Rad|) for Rad < 0.
    int32_t ScaleRad(int32_t Rad) const;
    // (x - r, y - r, x + r, y + r); a negative r gives a box one pixel wider and taller.
    static TRect BoxAround(const TPoint& Pt, int32_t r);
    static TGLFillRec BuildFillRec(uint32_t FillCol, uint32_t PenCol);

    TGLIntRect* DrawBox(const TPoint& Pt, uint32_t Col, int32_t Rad);
    TGLIntRect* SolidBox(const TPoint& Pt, uint32_t Col, int32_t Rad);
    TGLIntEllipse* DrawDot(const TPoint& Pt, uint32_t Col, int32_t Rad);
    TGLIntEllipse* SolidDot(const TPoint& Pt, uint32_t Col, int32_t Rad);
    TGLIntLine* HLine(int32_t x1, int32_t y, int32_t x2, uint32_t Col, TGLDashStyle DashStyle);
    TGLIntLine* VLine(int32_t x, int32_t y1, int32_t y2, uint32_t Col, TGLDashStyle DashStyle);
    TGLIntLine* Line(const TPoint& Pt1, const TPoint& Pt2, uint32_t Col, TGLDashStyle DashStyle);
    TGLIntLine* FatLine(const TPoint& Pt1, const TPoint& Pt2, uint32_t Col, float PenWidth);
    TGLIntRect* DrawRect(const TRect& R, uint32_t Col, TGLDashStyle DashStyle);
    TGLIntRect* DrawFatRect(const TRect& R, uint32_t Col, float PenWidth);
    TGLLine* DrawLine2D(const TPointF& Pt1, const TPointF& Pt2, uint32_t Col, float PenWidth, TGLDashStyle Dash);
    TGLSimpleText* SimpleText(const QString& ws, const TPointF& Pt, uint32_t Col, uint32_t BGCol, float RotA,
                              int32_t ALX, int32_t ALY, float aTextSize);
    // The primitive owns Path.
    TGLDrawPath* DrawFillPath(std::unique_ptr<TGLPath> Path, const TGLFillRec& FillRec, bool PenAfter);
    TGLDrawPath* DrawUnderPath(std::unique_ptr<TGLPath> Path, uint32_t PenCol, float PenWidth, uint32_t UnderCol,
                               float UnderPenW);
    // A path primitive with a copy of pd (empty for nullptr), added to the list even while a group
    // is open.
    TGLDrawPath* AddPath(const TPathData* pd);
    // Node handles: a coloured square or dot with a white rim (black node) or the reverse.
    void BlackNode(const TPoint& Pt, bool IsDot, int32_t Rad, uint32_t KCol);
    void WhiteNode(const TPoint& Pt, bool IsDot, int32_t Rad, uint32_t KCol);
    // A rotated square handle: a white square grown by Pad under a KCol square.
    void RotBox2D(const TPointF& Pt, float RotA, int32_t Rad, int32_t Pad, uint32_t KCol);

private:
    template <typename T>
    T* Add(std::unique_ptr<T> p)
    {
        return static_cast<T*>(AddGLPrim(std::move(p)));
    }

    std::unique_ptr<TGLPrimList> FPrims;
    std::unique_ptr<TGLGroup> FCurrGroup;
    float FScale = 1;
};
