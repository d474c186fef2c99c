#pragma once
// What the step-and-repeat command needs of the editing frame beyond IEditorHost.
#include "foundation/geometry/Geometry2D.h"

class IStepRepeatHost {
public:
    virtual ~IStepRepeatHost() = default;
    // Not offered on a registration-mark job nor on the clones of a cut job.
    virtual bool IsArmsJob() const = 0;
    virtual bool IsCutMode() const = 0;
    // The page's printable area in job millimetres (the copies are laid out on it).
    virtual TBounds2D GetInnerArea() const = 0;
};
