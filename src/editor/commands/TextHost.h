#pragma once
// What the text commands need of the editing frame beyond IEditorHost. The frame implements it.
#include "foundation/geometry/Geometry2D.h"
#include "foundation/geometry/MatrixClass.h"
#include "platform/Types.h"
#include <cstdint>

class QPainter;

class ITextHost {
public:
    virtual ~ITextHost() = default;
    // A registration-mark job takes no text.
    virtual bool IsArmsJob() const = 0;
    // Ends node editing, the pen and the sketch, back to object mode.
    virtual void ExitNodeEdit() = 0;
    // The page's printable area in job millimetres (a new text is centred on it).
    virtual TBounds2D GetInnerArea() const = 0;
    // The colour of the first selected shape as last counted (a new text's colour).
    virtual uint32_t CurrSelColor() const = 0;
    // The frame's background over a device rectangle through VM (behind the text-fit preview).
    virtual void RenderViewBackground(QPainter& Canvas, const TRect& R, const IMatrix& VM) = 0;
};
