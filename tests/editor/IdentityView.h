#pragma once
// A view of 400 x 300 pixels at one pixel per job millimetre; layers and cursors are dropped. For
// tests of the frame's tools through fake hosts.
#include "editor/view/ViewInterfaces.h"
#include "foundation/geometry/MatrixClass.h"

namespace corvane::test {

class TIdentityView : public IGLViewLayer {
public:
    void SetCursor(TCursor) override {}
    IMatrix GetViewMatrix() override { return TMatrixObj::Create(); }
    TBounds2D GetViewBounds() override { return TBounds2D{{0, 0}, {400, 300}}; }
    TRect GetClientRect() override { return TRect(0, 0, 400, 300); }
    float GetScale() override { return 1; }
    void InvalidateArea(const TRect&) override {}
    void BeginUpdate() override {}
    void EndUpdate() override {}
    void UpdateLayer(int32_t, std::unique_ptr<TGLLayer>) override {}
    void SetLayerVisibility(int32_t, bool) override {}
    bool SetLayerGroupVis(int32_t, int32_t, bool, bool, TRect&) override { return false; }
    bool SetLayerGroupEraseItem(int32_t, int32_t, bool, TRect&) override { return false; }
};

} // namespace corvane::test
