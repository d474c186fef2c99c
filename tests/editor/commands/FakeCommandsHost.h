#pragma once
// The fake editing frame (FakeEditorHost.h) as the commands see it: ICommandsHost with the
// selection's bounds from the shapes, no transform, a drawing surface of nothing and no background.
#include "../FakeEditorHost.h"
#include "editor/commands/CommandsHost.h"

class TFakeCommandsHost : public TFakeEditorHost, public ICommandsHost {
public:
    bool Proportional = true;

    void RestrictSelToActiveColor() override {}
    TBounds2D GetSelectionBounds() const override { return GetSelectedJobBounds(); }
    void TransformSelection(const IMatrix&, bool) override {}
    bool ProportionalSize() const override { return Proportional; }
    void SelectShapesOfColor(uint32_t) override {}
    TRect GetClientRect() override { return TRect(0, 0, 0, 0); }
    void RenderViewBackground(QPainter&, const TRect&, const IMatrix&) override {}
};
