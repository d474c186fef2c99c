#pragma once
// The drawing view as the rooms hold it: its transform from job millimetres to device pixels, the
// zoom to the whole design, the ruler grips and the diagnostic scroll log. The frame's viewport
// (editor/Viewport.h) is the one; each room that needs it is handed it when the frame makes it.
#include "foundation/geometry/MatrixClass.h"
#include <QString>

class IDrawingView {
public:
    virtual ~IDrawingView() = default;
    // Device pixels per millimetre.
    virtual float ViewScale() const = 0;
    // Job to native canvas pixels.
    virtual IMatrix ScreenVM() const = 0;
    // Fits the view to the design and redraws; false (nothing drawn) while the canvas is too small.
    virtual bool doZoomAll(float pad) = 0;
    // Screen points are native canvas pixels.
    virtual bool IsOverLeftRulerGrip(float X, float Y) const = 0;
    virtual bool IsOverTopRulerGrip(float X, float Y) const = 0;
    virtual void AddScrollLog(const QString& S) = 0;
};
