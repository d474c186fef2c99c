/*
 * Reads and writes sockets, pipes and device files through poll, with limits on how long a silent
 * other side is waited for. The free functions wait inside the call, while TFdWriter keeps its
 * place between calls so that a caller can send a long text in steps: Begin once, then Step until
 * it no longer returns wsPending. TTcpClient owns one non-blocking socket and builds its Write and
 * Read on the free functions. Stall limits count from the last progress, not from the start, so a
 * slow but moving transfer is not cut off.
 */
#include "cutting/PosixIO.h"
#include "cutting/TCPDeviceClass.h"
#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

// Gives 1 when an asked event is there, 0 when the time ran out and -1 on an error or hang-up. A
// timeout of 0 or less looks once without waiting.
int PollFd(int fd, short Events, int32_t TimeoutMS)
{
    if (fd < 0)
        return -1;
    QElapsedTimer sw;
    sw.start();
    for (;;) {
        // The rest of the time is worked out anew on each round, so signals don't stretch the
        // wait: 100 ms interrupted after 30 goes on with 70.
        const int64_t left = TimeoutMS < 0 ? 0 : TimeoutMS - sw.elapsed();
        pollfd p{fd, Events, 0};
        const int r = ::poll(&p, 1, int(left < 0 ? 0 : left));
        if (r < 0) {
            if (errno == EINTR && sw.elapsed() < TimeoutMS)
                continue;
            return -1;
        }
        if (r == 0)
            return 0;
        if (p.revents & (POLLERR | POLLNVAL))
            return -1;
        // Tested before a hang-up is treated as failure, so data the other side sent before
        // closing can still be read.
        if (p.revents & Events)
            return 1;
        // POLLHUP without the asked event: the other side is gone.
        return -1;
    }
}

bool WriteAllFd(int fd, const char* Data, size_t Len, int32_t StallTimeoutMS, bool IsSocket)
{
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < Len) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
        // SIGPIPE would by default end the process.
        const ssize_t n =
            IsSocket ? ::send(fd, Data + done, Len - done, MSG_NOSIGNAL) : ::write(fd, Data + done, Len - done);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Reached only on a non-blocking descriptor. Each wait gets the full stall time again,
            // so the whole write may take far longer than StallTimeoutMS.
            if (PollFd(fd, POLLOUT, StallTimeoutMS) != 1)
                return false;
            continue;
        }
        return false; // an error, or a write that took nothing without saying why
    }
    return true;
}

bool WaitSendQueueDrained(int fd, int32_t StallTimeoutMS)
{
    if (fd < 0)
        return false;
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    int last = -1;
    for (;;) {
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0 || err != 0)
            return false;
        int pending = 0;
        if (::ioctl(fd, SIOCOUTQ, &pending) < 0)
            return true; // no queue to ask about: the bytes were handed over
        if (pending == 0)
            return true;
        // Only a queue shorter than the shortest seen so far counts as progress and restarts the
        // clock: 5000 to 3000 bytes does, another look at 3000 does not.
        if (last < 0 || pending < last) {
            last = pending;
            sinceProgress.restart();
        } else if (sinceProgress.elapsed() >= StallTimeoutMS) {
            return true;
        }
        // Errors and hang-ups are reported without being asked for; the wait is only a pause.
        pollfd p{fd, 0, 0};
        if (::poll(&p, 1, 10) > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)))
            return false;
    }
}

// Waits only for the first bytes, then takes what is already there, up to MaxLen. An empty result
// may mean a timeout, an error or a closed stream; the caller can't tell which from it.
QByteArray ReadAvailableFd(int fd, int32_t TimeoutMS, size_t MaxLen, bool IsSocket)
{
    QByteArray out;
    if (fd < 0 || MaxLen == 0 || PollFd(fd, POLLIN, TimeoutMS) != 1)
        return out;
    char buf[4096];
    while (size_t(out.size()) < MaxLen) {
        // Keeps the total within MaxLen: with 5000 allowed, the reads ask for at most 4096 and
        // then 904 bytes.
        const size_t want = std::min(sizeof buf, MaxLen - size_t(out.size()));
        const ssize_t n = IsSocket ? ::recv(fd, buf, want, MSG_DONTWAIT) : ::read(fd, buf, want);
        if (n > 0) {
            out.append(buf, n);
            if (!IsSocket)
                break; // a device read gives one report at a time
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break; // nothing more now, end of stream or an error
    }
    return out;
}

void TFdWriter::Begin(const QByteArray& Data, int64_t NowMS)
{
    // FPos counts bytes the descriptor accepted, FTaken those also believed to have left its
    // queue, so FTaken never passes FPos. NowMS starts the stall clock and must come from the same
    // clock as the times later given to Step.
    FData = Data;
    FPos = 0;
    FTaken = 0;
    FLastProgressMS = NowMS;
    FLastChunk = 0;
    FDeviceBusy = false;
    FActive = true;
}

// Afterwards Step reports wsDone, as 0 bytes taken equals the size of the empty data.
void TFdWriter::Reset()
{
    FData.clear();
    FPos = 0;
    FTaken = 0;
    FLastChunk = 0;
    FDeviceBusy = false;
    FActive = false;
}

// Writes what the descriptor accepts now, then estimates how much of it is still waiting and
// judges progress by the rest. Only sockets get MSG_DONTWAIT, so any other descriptor must be
// non-blocking already, or the write can hold the caller up.
TWriteState TFdWriter::Step(int fd, bool IsSocket, int32_t StallTimeoutMS, int64_t NowMS)
{
    if (!FActive)
        return FTaken == FData.size() ? wsDone : wsFailed;
    auto fail = [this] {
        FActive = false;
        return wsFailed;
    };
    if (fd < 0)
        return fail();
    while (FPos < FData.size()) {
        const char* p = FData.constData() + FPos;
        const size_t want = size_t(FData.size() - FPos);
        const ssize_t n = IsSocket ? ::send(fd, p, want, MSG_NOSIGNAL | MSG_DONTWAIT) : ::write(fd, p, want);
        if (n > 0) {
            FPos += n;
            FLastChunk = n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        return fail(); // an error, or a write that took nothing without saying why
    }
    int64_t pending = 0;
    FDeviceBusy = false;
    struct stat st {};
    if (!IsSocket && ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) {
        int unread = 0;
        // The unread count covers everything in the pipe, including bytes from before this text,
        // so it is capped at FPos to keep the taken count from going negative.
        if (::ioctl(fd, FIONREAD, &unread) == 0 && unread > 0)
            pending = std::min<int64_t>(unread, FPos);
    } else if (!IsSocket && S_ISCHR(st.st_mode) && FLastChunk > 0) {
        // A character device is not asked for a byte count here, so one that can't take more is
        // assumed to be still busy with the last chunk. After chunks of 64 and 36 bytes, pending
        // is 36 and 64 count as taken.
        pollfd p{fd, POLLOUT, 0};
        const int r = ::poll(&p, 1, 0);
        if (r < 0 || (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))))
            return fail(); // the device went away
        if (r == 0 || !(p.revents & POLLOUT)) {
            pending = std::min<int64_t>(FLastChunk, FPos);
            FDeviceBusy = true;
        }
    }
    if (IsSocket) {
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0 || err != 0)
            return fail();
        // With no events asked for, poll reports only errors and hang-ups, which would otherwise
        // go unnoticed while no bytes are being sent.
        pollfd p{fd, 0, 0};
        if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)))
            return fail();
        int queued = 0;
        if (::ioctl(fd, SIOCOUTQ, &queued) == 0 && queued > 0)
            pending = std::min<int64_t>(queued, FPos);
    }
    // With 1000 bytes accepted and 300 queued, 700 are taken. FTaken only grows, so a queue that
    // fills up again never counts as progress, and the stall clock restarts only on a new high.
    const int64_t taken = FPos - pending;
    if (taken > FTaken) {
        FTaken = taken;
        FLastProgressMS = NowMS;
    }
    if (FPos == FData.size() && pending == 0) {
        FActive = false;
        return wsDone;
    }
    // Bytes in our own send queue are not yet the cutter's: a queue that does not shrink is a stall
    // as much as a descriptor that takes nothing.
    if (NowMS - FLastProgressMS >= StallTimeoutMS)
        return fail();
    return wsPending;
}

TTcpClient::~TTcpClient() { Disconnect(); }

void TTcpClient::Abort()
{
    if (FSocket >= 0) {
        // Lingering for zero seconds makes close drop unsent data and reset the connection, where
        // Disconnect lets queued bytes still go out.
        linger lg{1, 0};
        ::setsockopt(FSocket, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
        ::close(FSocket);
        FSocket = -1;
    }
}

// Drops the present connection first, even if the new attempt then fails. The socket stays in a
// local until it is connected, so each failure after its creation has to close it, and FSocket
// never holds a half-open one.
bool TTcpClient::Connect(const QString& Host, uint16_t Port, int32_t TimeoutMS, bool NoDelay,
                         const std::function<bool()>& Stop, const TMsClock& Clock, int32_t LookMS)
{
    Disconnect();
    uint32_t addr = 0;
    if (!ParseIPv4(Host, addr))
        return false;
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    if (NoDelay) {
        // Sends small writes at once instead of holding them back to be joined with later ones.
        const int one = 1;
        ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(Port);
    sa.sin_addr.s_addr = htonl(addr);
    int r = ::connect(s, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    if (r < 0 && errno == EINTR)
        errno = EINPROGRESS; // the connection goes on in the background
    if (r < 0 && errno != EINPROGRESS) {
        ::close(s);
        return false;
    }
    if (r < 0) {
        // The caller's clock, if given, decides when the whole attempt times out; the single waits
        // in PollFd still run on real time.
        const auto now = [&Clock] {
            if (Clock)
                return Clock();
            return int64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count());
        };
        const int64_t start = now();
        for (;;) {
            const int64_t left = int64_t(TimeoutMS) - (now() - start);
            if ((Stop && Stop()) || left <= 0) {
                ::close(s);
                return false;
            }
            // Waits in slices of at most LookMS so that Stop is asked in between: with 1000 ms
            // left and LookMS 50, that is about every 50 ms. A LookMS below 1 counts as 1, which
            // keeps the loop from spinning.
            const int ready = PollFd(s, POLLOUT, int32_t(std::min<int64_t>(left, std::max(1, LookMS))));
            if (ready == 1)
                break;
            if (ready < 0) {
                ::close(s);
                return false;
            }
        }
        // A writable socket only means that the attempt has ended; SO_ERROR tells whether it
        // succeeded.
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) < 0 || err != 0) {
            ::close(s);
            return false;
        }
    }
    FSocket = s;
    return true;
}

bool TTcpClient::Connected() const
{
    if (FSocket < 0)
        return false;
    // Looks without waiting or reading, so received data stays in place. POLLRDHUP shows that the
    // other side closed its sending direction; one that vanished silently still counts as
    // connected until the system notices an error.
    pollfd p{FSocket, POLLRDHUP, 0};
    const int r = ::poll(&p, 1, 0);
    return !(r > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)));
}

void TTcpClient::Disconnect()
{
    if (FSocket >= 0) {
        ::shutdown(FSocket, SHUT_RDWR);
        ::close(FSocket);
        // The -1 makes a second call do nothing, so the destructor may follow an explicit
        // Disconnect or Abort without closing a descriptor number reused elsewhere.
        FSocket = -1;
    }
}

bool TTcpClient::Write(const QByteArray& Data, int32_t StallTimeoutMS)
{
    // The queue is looked at only once all bytes were accepted, and each of the two stages has its
    // own stall time. Without a connection FSocket is -1 and the first stage fails at once.
    return WriteAllFd(FSocket, Data.constData(), size_t(Data.size()), StallTimeoutMS, true) &&
           WaitSendQueueDrained(FSocket, StallTimeoutMS);
}

// Takes at most 65536 bytes per call; more stays in the socket for the next one.
QByteArray TTcpClient::Read(int32_t TimeoutMS) { return ReadAvailableFd(FSocket, TimeoutMS, 1u << 16, true); }
