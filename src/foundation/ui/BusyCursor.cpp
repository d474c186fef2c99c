/*
 * Counts the busy scopes that are open and pushes a wait cursor for each when a GUI application
 * exists.
 */
#include "foundation/ui/BusyCursor.h"
#include <QCursor>
#include <QGuiApplication>

namespace {
int32_t gBusyDepth = 0;
}

TBusyCursor::TBusyCursor()
{
    ++gBusyDepth;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        FShown = true;
    }
}

TBusyCursor::~TBusyCursor()
{
    --gBusyDepth;
    // Pops only what this object's constructor pushed, which keeps the override cursor stack
    // balanced.
    if (FShown)
        QGuiApplication::restoreOverrideCursor();
}

int32_t TBusyCursor::Depth() { return gBusyDepth; }
