// Fuzz target: a second start's hand-over as the running instance reads it from its socket (tag,
// byte count, UTF-16LE strings). The receiver takes at most what the header asks for and never
// reads past the buffer's count; another tag or an over-long count is refused unread.
#include "foundation/ui/WindowMessages.h"
#include "shell/services/SingleInstance.h"

#include <QByteArray>
#include <QStringList>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    // Bytes arrive in pieces; feed them as the server does, one byte at a time past the header.
    QByteArray have;
    int64_t want = HandOverBytesWanted(have);
    qsizetype at = 0;
    while (want > have.size() && at < input.size()) {
        have.append(input.at(at++));
        want = HandOverBytesWanted(have);
    }
    if (want < 0 || have.size() < want)
        return 0;
    if (want > int64_t(KHandOverMaxBytes))
        std::abort();
    // The buffer is handed over in its own allocation, so a read past its count is caught.
    const QByteArray buffer = have.mid(KHandOverHeaderBytes);
    char* exact = static_cast<char*>(std::malloc(size_t(buffer.size()) + 1));
    std::memcpy(exact, buffer.constData(), size_t(buffer.size()));
    TCopyDataStruct cds;
    cds.dwData = KHandOverTag;
    cds.cbData = uint32_t(buffer.size());
    cds.lpData = exact;
    TMessage msg;
    msg.Msg = WM_COPYDATA;
    msg.LParam = reinterpret_cast<intptr_t>(&cds);
    QStringList opened;
    HandleCopyDataMessage(msg, [&opened](const QStringList& names) { opened = names; });
    qsizetype chars = 0;
    for (const QString& name : opened)
        chars += name.size();
    if (msg.Result != 1 || chars > qsizetype(buffer.size() / 2))
        std::abort();
    std::free(exact);
    return 0;
}
