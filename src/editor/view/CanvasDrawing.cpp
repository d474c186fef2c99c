/*
 * Helpers that keep bad bounds and failing shapes from upsetting the canvas; FiniteRect should
 * pass before BoundsToIntRect converts.
 */
#include "editor/view/CanvasDrawing.h"

#include "document/ShapeBase.h"
#include "foundation/base/LogClass.h"

#include <QString>
#include <cmath>
#include <exception>

// Rounds outwards so no partly covered pixel is lost: 1.2 to 5.1 becomes 1 to 6.
TRect BoundsToIntRect(const TBounds2D& b)
{
    return TRect(int32_t(std::floor(b.Min.X)), int32_t(std::floor(b.Min.Y)), int32_t(std::ceil(b.Max.X)),
                 int32_t(std::ceil(b.Max.Y)));
}

bool FiniteRect(const TBounds2D& b)
{
    // The limit of 1e9 stays within int32_t, and NaN fails the first tests.
    return std::isfinite(b.Min.X) && std::isfinite(b.Min.Y) && std::isfinite(b.Max.X) && std::isfinite(b.Max.Y) &&
           std::abs(b.Min.X) < 1e9f && std::abs(b.Min.Y) < 1e9f && std::abs(b.Max.X) < 1e9f && std::abs(b.Max.Y) < 1e9f;
}

void DrawShapeGuarded(TShape* s, TGLGraphics* GR, const IMatrix& VM)
{
    // An exception ends this shape's drawing and is logged; the caller can go on with the next.
    try {
        s->DrawTo(GR, VM);
    } catch (const std::exception& e) {
        LogMsg(QStringLiteral("Shape drawing failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        LogMsg(QStringLiteral("Shape drawing failed"));
    }
}
