#pragma once
// Waits and transfers on POSIX descriptors (sockets, device nodes) that never block without
// bound: every wait goes through poll() with a time-out, interrupted waits resume with the time
// that is left, and writes go out with MSG_NOSIGNAL where the descriptor is a socket, so a peer that
// closes yields an error instead of SIGPIPE.
#include "cutting/GenericIODevice.h"
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>

// Waits until fd reports one of Events (POLLIN, POLLOUT) or an error; 1 ready, 0 time-out, -1 error.
int PollFd(int fd, short Events, int32_t TimeoutMS);

// Writes every byte. While the descriptor takes nothing it waits for it to become writable, at most
// StallTimeoutMS each time; false on an error, a closed peer or a stall longer than that.
bool WriteAllFd(int fd, const char* Data, size_t Len, int32_t StallTimeoutMS, bool IsSocket);

// Waits until the socket's send queue is empty, so that a peer that resets the connection before
// it took the last bytes is noticed. False when the connection fails meanwhile; true once the queue
// is empty or when it has not shrunk for StallTimeoutMS (a busy peer keeps its connection).
bool WaitSendQueueDrained(int fd, int32_t StallTimeoutMS);

// Waits up to TimeoutMS for data, then reads what is there without waiting again, at most MaxLen
// bytes. Empty when nothing arrived or on an error.
QByteArray ReadAvailableFd(int fd, int32_t TimeoutMS, size_t MaxLen, bool IsSocket);

// A write to a non-blocking descriptor that goes on in steps, for a caller that must never wait:
// each Step passes on what the descriptor takes at once. Bytes count as taken once they left the
// queue in front of the cutter, and the write is done when that queue is empty:
// - a socket: its send queue (what the peer has not acknowledged);
// - a pipe (the tests' stand-in for a device): what its reader has not read;
// - a device node (usblp): a non-blocking write returns while its transfer is still under way, and
//   the device turns writable again once it ended; closing the node earlier would cancel it.
// Nothing taken for the stall time (also while everything waits in the queue), an error or a
// closed peer fail the write.
class TFdWriter {
public:
    void Begin(const QByteArray& Data, int64_t NowMS);
    void Reset();
    // Ends the write as failed, keeping what the device took so far.
    void Fail() { FActive = false; }
    TWriteState Step(int fd, bool IsSocket, int32_t StallTimeoutMS, int64_t NowMS);
    int64_t Taken() const { return FTaken; }
    bool Active() const { return FActive; }
    // True while the descriptor's writability says when to step again: bytes wait to be handed
    // over, or a device's last transfer is under way.
    bool Handing() const { return FActive && (FPos < FData.size() || FDeviceBusy); }

private:
    QByteArray FData;
    qsizetype FPos = 0;
    int64_t FTaken = 0;
    int64_t FLastProgressMS = 0;
    qsizetype FLastChunk = 0; // what the last write handed over (a device's transfer under way)
    bool FDeviceBusy = false;
    bool FActive = false;
};

// A TCP client over a non-blocking IPv4 socket.
class TTcpClient {
public:
    TTcpClient() = default;
    ~TTcpClient();
    TTcpClient(const TTcpClient&) = delete;
    TTcpClient& operator=(const TTcpClient&) = delete;

    // Connects to the dotted IPv4 Host (as IsValidIPv4 accepts it) within TimeoutMS; false when
    // refused, unreachable or late. NoDelay turns Nagle's algorithm off. While it waits it looks
    // every LookMS whether Stop says to give up (then false); the time-out is measured on Clock
    // (default: the system's monotonic clock).
    bool Connect(const QString& Host, uint16_t Port, int32_t TimeoutMS, bool NoDelay,
                 const std::function<bool()>& Stop = {}, const TMsClock& Clock = {}, int32_t LookMS = 20);
    // True while the socket is open and the peer has not closed or reset it.
    bool Connected() const;
    void Disconnect();
    // Every byte handed over and taken by the peer's system (see WaitSendQueueDrained).
    bool Write(const QByteArray& Data, int32_t StallTimeoutMS);
    QByteArray Read(int32_t TimeoutMS);
    int Handle() const { return FSocket; }
    // Ends the connection with a reset, so that nothing still queued reaches the peer.
    void Abort();

private:
    int FSocket = -1;
};
