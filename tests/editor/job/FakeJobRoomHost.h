#pragma once
// The fake editing frame (FakeEditorHost.h) as the job rooms see it: IJobHost over the fake's list
// (a swap hands it over), every layer shown, no print area frame, no document switch, no pending
// background.
#include "../FakeEditorHost.h"
#include "editor/job/JobHost.h"

class TFakeJobRoomHost : public TFakeEditorHost, public IJobHost {
public:
    TRefList* SwapShapeList(TRefList* NewList) override
    {
        TRefList* old = List;
        List = NewList;
        return old;
    }
    bool CachedLayerIsHidden(TShapeDoc*, int32_t, bool) override { return false; }
    bool HasShapes() const override { return List && List->Count() > 0; }
    bool IsShapeLayerVisible(TShape*) override { return true; }
    void DrawPrintAreaFrame(QPainter&, const IMatrix&) override {}
    void SetActiveDoc(TShapeDoc*) override {}
    void BindShapeList(TShapeDoc*) override {}
    void ResetCanvasForNewDoc() override {}
    bool HasPrintArtwork() const override { return false; }
    void UpdateDocJobType() override {}
    bool BackgroundPending() const override { return false; }
    void BeginRenderHold() override {}
    void EndRenderHold() override {}
};
