#pragma once
// Small helpers the frame's paint pass and the canvas tools share.
#include "foundation/geometry/Geometry2D.h"
#include "foundation/geometry/MatrixClass.h"

class TShape;
class TGLGraphics;

// Bounds grown outward to whole pixels.
TRect BoundsToIntRect(const TBounds2D& b);
// Finite and within 1e9 on every side: safe to turn into pixels.
bool FiniteRect(const TBounds2D& b);
// Draws one shape; a failure is logged and the shape skipped.
void DrawShapeGuarded(TShape* s, TGLGraphics* GR, const IMatrix& VM);
