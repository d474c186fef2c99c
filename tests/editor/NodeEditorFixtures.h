#pragma once
// Shared fixtures of the node editor tests: a view that records its layers, pointer records, and
// curves built from flagged points.
#include "editor/nodes/NodeEditor.h"
#include "foundation/geometry/MatrixClass.h"
#include "foundation/geometry/PosVector.h"
#include "render/gl/GLLayerManagerClass.h"

#include <map>
#include <memory>
#include <vector>

namespace corvane::test {

// A view of 400 x 300 pixels showing job millimetres at 10 pixels each, shifted by (5, 5).
class TTestView : public IGLViewLayer {
public:
    void SetCursor(TCursor c) override { Cursor = c; }
    IMatrix GetViewMatrix() override { return VM; }
    TBounds2D GetViewBounds() override { return VM->InvtoBounds(RectToBounds(Client)); }
    TRect GetClientRect() override { return Client; }
    float GetScale() override { return Scale; }
    TRect GetCoveredRect() override { return Covered; }
    void InvalidateArea(const TRect& R) override { Invalidated.push_back(R); }
    void BeginUpdate() override { ++Depth; }
    void EndUpdate() override { --Depth; }
    void UpdateLayer(int32_t LayerID, std::unique_ptr<TGLLayer> Layer) override
    {
        ++Updates[LayerID];
        if (Layer)
            Layers[LayerID] = std::move(Layer);
        else
            Layers.erase(LayerID);
    }
    void SetLayerVisibility(int32_t LayerID, bool Visible) override { Visibility[LayerID] = Visible; }
    bool SetLayerGroupVis(int32_t, int32_t, bool, bool, TRect&) override { return false; }
    bool SetLayerGroupEraseItem(int32_t, int32_t, bool, TRect&) override { return false; }

    TGLLayer* Layer(int32_t id) const
    {
        auto it = Layers.find(id);
        return it == Layers.end() ? nullptr : it->second.get();
    }
    TGLPrimList* Prims(int32_t id) const
    {
        auto* v = dynamic_cast<TVectorLayer*>(Layer(id));
        return v ? v->GLMetafile() : nullptr;
    }
    TPointF Screen(const TPointF& job) const { return VM->toPt(job); }

    IMatrix VM = TMatrixObj::Create(TViewMatrix(10, 0, 0, 10, 5, 5));
    TRect Client{0, 0, 400, 300};
    float Scale = 1; // device pixels per pixel of the screen
    TRect Covered{0, 0, 0, 0}; // a bar over the surface
    TCursor Cursor = 0;
    int32_t Depth = 0;
    std::map<int32_t, std::unique_ptr<TGLLayer>> Layers;
    std::map<int32_t, int32_t> Updates;
    std::map<int32_t, bool> Visibility;
    std::vector<TRect> Invalidated;
};

// A pointer record at a job point of the test view (0.1 mm per pixel).
inline TMouseData Mouse(float x, float y, TShiftState shift = ssLeft)
{
    TMouseData md;
    md.Pt = {x, y};
    md.Tol = 0.1f;
    md.Shift = shift;
    return md;
}

struct TFlaggedPt {
    float X, Y;
    int32_t Flag;
};

// A curve of the given points (pure coordinates) under the frame.
inline TBezierCurvePtr MakeCurve(const std::vector<TFlaggedPt>& pts, const TPosVector& JTM = IdentityPosVector)
{
    TBezierCurvePtr c = NewBezierCurve();
    c->SetJTM(JTM);
    c->BeginUpdate();
    for (const auto& p : pts)
        c->AddPurePt({p.X, p.Y}, p.Flag);
    c->EndUpdate();
    return c;
}

// Open polyline (0,0) - (10,0) - (10,10) - (20,10): three straight segments.
inline TBezierCurvePtr OpenPolyline() { return MakeCurve({{0, 0, 0x10}, {10, 0, 1}, {10, 10, 1}, {20, 10, 0x21}}); }

// Text menus measure every caption 40 x 16 pixels.
inline bool FixedMenuMetrics(const QString&, int32_t, float& w, float& h)
{
    w = 40;
    h = 16;
    return true;
}

// An editor on the curve, connected to the view, with fixed menu metrics and layers built, as
// the frame starts it.
inline std::unique_ptr<TNodeEditState> StartEditor(const TBezierCurve* c, TTestView& view, bool canAppend = false)
{
    auto e = std::make_unique<TNodeEditState>(c);
    e->SetMenuMeasurer(&FixedMenuMetrics);
    e->SetCurrCno(-1);
    e->SetCurrNode(-1);
    e->SetSubNode(-1);
    e->SetCurrTval(-1);
    e->Connect(&view, nullptr);
    e->SetCanAppend(canAppend);
    e->RebuildEditLayers();
    return e;
}

// One press, moves and release through the capture protocol; the release's result, or the
// press's refusal as the empty set.
inline TShapeEditResults Drag(TNodeEditStateBase& e, const std::vector<TMouseData>& path)
{
    if (path.empty() || !e.BeginCapture(path.front()))
        return 0;
    for (size_t i = 1; i < path.size(); ++i)
        e.DoCaptured(path[i]);
    return e.EndCapture(path.back());
}

inline TShapeEditResults Click(TNodeEditStateBase& e, float x, float y, TShiftState shift = ssLeft)
{
    return Drag(e, {Mouse(x, y, shift)});
}

} // namespace corvane::test
