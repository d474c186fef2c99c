/*
 * Holds the non-template parts of the multicast event: raising its assertion failures with a fixed
 * unit name, and logging observers left attached at destruction.
 */
#include "foundation/hub/MultiEvent.h"
#include "platform/Exceptions.h"
#include <QtGlobal>

static const char* const KMultiEventUnit = "QVSrc\\Legacy\\MultiEvent";

void MultiEventDetail::Fail(const char* message, int line)
{
    throw EAssertionFailed(QString::fromLatin1(message), QString::fromLatin1(KMultiEventUnit), line);
}

void MultiEventDetail::ReportStillAttached(int32_t count)
{
    qWarning("Not all observers were detached (%d left, %s, line 215)", int(count), KMultiEventUnit);
}
