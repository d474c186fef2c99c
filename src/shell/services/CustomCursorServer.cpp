/*
 * Shows a numbered cursor on one widget by choosing between two services. The custom one looks a
 * positive number up in the registry and passes what it cannot find, and every number from zero
 * down, to the fallback it owns. Both remember the last number, so a reading must come from the
 * one that handled it.
 */
#include "shell/services/CustomCursorServer.h"

#include "render/canvas/CustomCursorDataClass.h"

Qt::CursorShape TStandardCursorService::ShapeOf(int32_t ACursor)
{
    switch (ACursor) {
    case -1: return Qt::BlankCursor;
    case -3: return Qt::CrossCursor;
    case -4: return Qt::IBeamCursor;
    case -5: return Qt::SizeAllCursor;
    case -6: return Qt::SizeBDiagCursor;
    case -7: return Qt::SizeVerCursor;
    case -8: return Qt::SizeFDiagCursor;
    case -9: return Qt::SizeHorCursor;
    case -10: return Qt::UpArrowCursor;
    case -11: return Qt::WaitCursor;
    case -12: return Qt::DragMoveCursor;
    case -13: return Qt::ForbiddenCursor;
    case -14: return Qt::SplitHCursor;
    case -15: return Qt::SplitVCursor;
    case -16: return Qt::DragCopyCursor;
    case -17: return Qt::BusyCursor;
    case -18: return Qt::ForbiddenCursor;
    case -19: return Qt::BusyCursor;
    case -20: return Qt::WhatsThisCursor;
    case -21: return Qt::PointingHandCursor;
    case -22: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor; // 0 (default), -2 (arrow) and anything unknown
    }
}

void TStandardCursorService::SetCursor(int32_t ACursor)
{
    FCursor = ACursor;
    // The number is already stored, so GetCursor answers even without a widget or after the widget
    // has been destroyed, which empties the QPointer.
    if (!FTarget)
        return;
    // Unsetting lets the widget take its parent's cursor again; ShapeOf(0) would pin an arrow on
    // it.
    if (ACursor == 0)
        FTarget->unsetCursor();
    else
        FTarget->setCursor(ShapeOf(ACursor));
}

TCustomCursorServiceWin::TCustomCursorServiceWin(QWidget* Target, std::unique_ptr<ICursorService> Fallback)
    : FTarget(Target), FFallback(Fallback ? std::move(Fallback) : std::make_unique<TStandardCursorService>(Target))
{
}

void TCustomCursorServiceWin::SetCursor(int32_t ACursor)
{
    FCursor = int16_t(ACursor);
    if (ACursor > 0) {
        // A positive number with no registered data drops through to the fallback, which shows an
        // arrow; one with data but no icon resets the widget to its default.
        if (TzCustomCursorData* data = CustomCursorReg().GetCustomCursorData(ACursor)) {
            if (const QCursor* icon = data->CachedIcon()) {
                if (FTarget)
                    FTarget->setCursor(*icon);
            } else {
                FFallback->SetCursor(0);
            }
            return;
        }
    }
    FFallback->SetCursor(ACursor);
}

int32_t TCustomCursorServiceWin::GetCursor() const { return FCursor > 0 ? FCursor : FFallback->GetCursor(); }
