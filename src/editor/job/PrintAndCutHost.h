#pragma once
// What the print-and-cut work needs of the editing frame beyond IEditorHost: cut mode, page marks
// out of the selection, the page drawer, leaving node editing, centring the selection on the page,
// fitting the view, and holding the background render while an import settles.
class TPageDrawer;

class IPrintAndCutHost {
public:
    virtual ~IPrintAndCutHost() = default;
    virtual bool IsCutMode() const = 0;
    // Deselects page-mark groups; true when it deselected any.
    virtual bool DeselectPageMarks() = 0;
    virtual TPageDrawer* GetPageDrawer() const = 0;
    virtual void ExitNodeEdit() = 0;
    virtual void CenterSelectionOnPage() = 0;
    // Whether the view was fitted (and drawn).
    virtual bool doZoomAll(float pad) = 0;
    // While held, transforms of the selection leave the background to the next render.
    virtual void BeginRenderHold() = 0;
    virtual void EndRenderHold() = 0;
};
