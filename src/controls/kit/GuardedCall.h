#pragma once
// Runs an event handler so that a failure inside it is logged and goes no further: no exception
// may leave a Qt event handler.
#include "foundation/base/LogClass.h"
#include <QString>
#include <exception>

template <class F>
void GuardedCall(const QString& what, F&& f)
{
    try {
        f();
    } catch (const std::exception& ex) {
        LogMsg(what + QStringLiteral(": ") + QString::fromUtf8(ex.what()));
    }
}
