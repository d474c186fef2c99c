/*
 * Supplies the default write steps, the clock and the tag reader that devices share. BeginWrite
 * stores the data, and the first ContinueWrite sends it all with one blocking WriteData; later
 * calls only repeat the outcome.
 */
#include "cutting/GenericIODevice.h"
#include <chrono>

void TIODevice::BeginWrite(const QByteArray& sData)
{
    FWriteData = sData;
    FWriteTaken = 0;
    FWritePending = true;
}

TWriteState TIODevice::ContinueWrite()
{
    if (!FWritePending)
        return FWriteTaken == FWriteData.size() ? wsDone : wsFailed;
    // Cleared before the call, so if WriteData throws, the next ContinueWrite reports failure
    // instead of sending the data twice.
    FWritePending = false;
    const bool ok = WriteData(FWriteData); // may raise: the caller counts that as a failure
    if (ok)
        FWriteTaken = FWriteData.size();
    return ok ? wsDone : wsFailed;
}

void TIODevice::CancelWrite() { FWritePending = false; }

void TIODevice::SetClock(TMsClock Clock) { FClock = std::move(Clock); }

int64_t TIODevice::NowMS() const
{
    if (FClock)
        return FClock();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

QByteArray ExtractTagValue(const QByteArray& Text, const QByteArray& Tag)
{
    if (Text.isEmpty() || Tag.isEmpty())
        return QByteArray();
    const QByteArray open = '<' + Tag + '>';
    const QByteArray close = "</" + Tag + '>';
    const qsizetype p = Text.indexOf(open);
    if (p < 0)
        return QByteArray();
    const qsizetype start = p + open.size();
    // Searching from start ignores a closing mark that stands before the opening one.
    const qsizetype e = Text.indexOf(close, start);
    if (e < 0)
        return QByteArray();
    return Text.mid(start, e - start);
}
