#pragma once
// The node editor's pictures: node boxes and dots, handle arrows, end arrows and the segment-point
// cross, recorded on a canvas in screen pixels; the handle pick points; and the node gizmo that
// floats beside the current node.
#include "curves/BezUtils.h"
#include "editor/view/ViewInterfaces.h"
#include <memory>
#include <vector>

class TAlphaLayer;
class TBezierNode;
class TGLCanvasEx;
class TGLLayer;

struct TNodeMetric {
    uint32_t Color = 0xFF0080FF;
    int32_t Size = 2; // half size in pixels
    bool Solid = false;
    bool Round = false;
};

// Node colours.
inline constexpr uint32_t NodeBlue = 0xFF0080FF;
inline constexpr uint32_t NodeHalo = 0x80FFFFFF;
inline constexpr uint32_t NodeHandleCol = 0xC00080FF;

class TNodePainter {
public:
    // States 1 cold, 2 hot, 3 primary, 4 selected; false for others.
    bool cexGetNodeSize_Apt(int32_t NodeState, TNodeMetric& NM) const;
    void cexDrawNode_NodeState(TGLCanvasEx* cex, const TPointF& Pt, const TNodeMetric& NM) const;
    void cexDrawNode_Apt_Cold(TGLCanvasEx* cex, const TPointF& Pt) const;
    void cexDrawNode_Apt_Hot(TGLCanvasEx* cex, const TPointF& Pt) const;
    void cexDrawNode_Apt_Prim(TGLCanvasEx* cex, const TPointF& Pt) const;
    void cexDrawNode_Apt_Sel(TGLCanvasEx* cex, const TPointF& Pt) const;
    // A handle from the anchor Pt1 to its end Pt2; nothing under one pixel.
    void cexDrawNode_BzHandle(TGLCanvasEx* cex, const TPointF& Pt1, const TPointF& Pt2, bool IsSolid,
                              bool IsMinor) const;
    void cexDrawNode_Tval(TGLCanvasEx* cex, const TPointF& Pt) const;
    void cexDrawNode_EndPt(TGLCanvasEx* cex, const TPointF& Pt, float Alpha, bool IsSolid) const;
    void cexDrawBzr(TGLCanvasEx* cex, const TCubicBezier& Bz, uint32_t Col, uint32_t UCol, float UPenW) const;
    // Nil: no gizmo pictures are registered under the ids.
    std::unique_ptr<TAlphaLayer> BuildMenuGizmoLayer(const TPointF& sPt, bool IsHot, bool CanFade, int32_t LID) const;

    // Picture ids of the gizmo in the shared bitmap registry.
    static constexpr int32_t GizmoColdBitmapID = 0;
    static constexpr int32_t GizmoHotBitmapID = 0;
};

// A handle end as shown and picked on screen.
class TPivotNode {
public:
    TPivotNode(const TPointF& Pt, const TPointF& Pt1, float aAlpha, const TBezierNode* aBp, int32_t aNi, int32_t aSi)
        : sApt(Pt), sPt(Pt1), Alpha(aAlpha), BP(aBp), Ni(aNi), Si(aSi)
    {
    }
    TPointF sApt;
    TPointF sPt;
    float Alpha;
    const TBezierNode* BP; // not owned
    int32_t Ni;
    int32_t Si; // 1 left handle, 2 right handle
};
using TPivotNodeList = std::vector<std::unique_ptr<TPivotNode>>;

class TNodeGizmo {
public:
    TPointF ScreenPt;
    TPointF JobPt;
    int32_t LayerID = 410;
    bool IsHot = false;
    TRect Bounds{0, 0, -1, -1};
    int32_t ActionID = 1; // 1 opens the node menu
};

class TNodeGizmoList {
public:
    void AddGizmo(std::unique_ptr<TNodeGizmo> Gizmo);
    void RemoveGizmo(IGLViewLayer* VL, int32_t ActionID);
    TNodeGizmo* FindGizmo(int32_t ActionID) const;
    // Removes every gizmo's layer through VL (when given) and frees the gizmos.
    void ClearAll(IGLViewLayer* VL);
    int32_t HitTest(const TPointF& SPt) const;
    int32_t Count() const { return int32_t(FList.size()); }
    TNodeGizmo* Item(int32_t i) const { return FList[size_t(i)].get(); }

private:
    std::vector<std::unique_ptr<TNodeGizmo>> FList;
};
