#pragma once
// What the artwork export needs of the editing frame beyond IEditorHost: the widget its options
// dialog is kept with, and the page's inner area and the whole job's bounds the dialog offers.
#include "foundation/geometry/Geometry2D.h"

class QWidget;

class IArtworkExportHost {
public:
    virtual ~IArtworkExportHost() = default;
    // The frame's hidden host widget (parent of the options dialog).
    virtual QWidget* Host() const = 0;
    virtual TBounds2D GetInnerArea() const = 0;
    virtual TBounds2D GetAllJobBounds() const = 0;
};
