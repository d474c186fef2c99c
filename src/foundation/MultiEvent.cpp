/*
 * Throws EAssertionFailed with the given message and line, whereas observers left attached only
 * cause a Qt warning and execution continues.
 */
#include "foundation/MultiEvent.h"
#include "platform/Exceptions.h"
#include <QtGlobal>

static const char* const KUnit = "QVSrc\\Legacy\\MultiEvent";

void MultiEventDetail::Fail(const char* message, int line)
{
    throw EAssertionFailed(QString::fromLatin1(message), QString::fromLatin1(KUnit), line);
}

void MultiEventDetail::ReportStillAttached(int32_t count)
{
    qWarning("Not all observers were detached (%d left, %s, line 215)", int(count), KUnit);
}
