#pragma once
// What the page-media and page-marks commands need of the editing frame beyond IEditorHost.
#include "foundation/geometry/Geometry2D.h"

class TPageDrawer;

class IPageMarkHost {
public:
    virtual ~IPageMarkHost() = default;
    // A registration-mark job keeps its page and marks as they are.
    virtual bool IsArmsJob() const = 0;
    // The list holds a print-and-cut logo (the page drawer's margins depend on it).
    virtual bool IsArmsLogo() const = 0;
    // A page-marks group is in the list (a selected one with OnlyIfSelected).
    virtual bool HasPagemarks(bool OnlyIfSelected) const = 0;
    // The page or mat drawer of the view; may be nil.
    virtual TPageDrawer* GetPageDrawer() const = 0;
    // The page's printable area in job millimetres.
    virtual TBounds2D GetInnerArea() const = 0;
    // Fits the view to the design; whether it was fitted.
    virtual bool doZoomAll(float pad) = 0;
};
