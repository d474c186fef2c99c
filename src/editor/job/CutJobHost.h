#pragma once
// The editing frame as the cut job (TCutJob) sees it beyond IEditorHost: the working list's
// exchange for the job list, the frame's layer attribute cache, the page and a few queries of the
// working list. The frame implements it.
#include "foundation/geometry/Geometry2D.h"
#include <cstdint>

class TPageDrawer;
class TRefList;
class TShapeDoc;

class ICutJobHost {
public:
    virtual ~ICutJobHost() = default;

    // List becomes the working list (its share handed over); the old one is answered with its share.
    // Nothing is redrawn or recounted.
    virtual TRefList* SwapShapeList(TRefList* List) = 0;
    // The frame's layer attribute cache: emptied; and LayerID's attributes read from Doc into it
    // when Reload or when it holds another layer; whether that layer is hidden.
    virtual void ResetLayerAttrCache() = 0;
    virtual bool CachedLayerIsHidden(TShapeDoc* Doc, int32_t LayerID, bool Reload) = 0;
    // The counted selection and its colour are taken again from the working list.
    virtual void RecountSelection() = 0;

    // The document editor's page drawer (nil without an editor) and its inner area in job mm.
    virtual TPageDrawer* GetPageDrawer() const = 0;
    virtual TBounds2D GetInnerArea() const = 0;
    virtual bool IsCutMode() const = 0;
    // The working list is one registration-mark group.
    virtual bool IsArmsJob() const = 0;
    // The page is on and the working list holds print artwork.
    virtual bool IsArmsLogo() const = 0;
    virtual bool HasShapes() const = 0;
    virtual bool HasPagemarks(bool OnlyIfSelected) const = 0;
};
