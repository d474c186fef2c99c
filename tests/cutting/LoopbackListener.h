#pragma once
// A TCP listener on 127.0.0.1 at an ephemeral port, for the network cutter tests. It accepts one
// peer on a thread and collects the bytes until the peer closes, or closes at once when asked. A
// listener that holds reads nothing until StartReading, then collects.
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <QByteArray>
#include <mutex>

class TLoopbackListener {
public:
    enum TMode { lmCollect, lmCloseAtOnce, lmNeverRead, lmCloseMidSend, lmHoldThenCollect };

    explicit TLoopbackListener(TMode mode = lmCollect) : FMode(mode)
    {
        FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sa.sin_port = 0;
        ::bind(FListen, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        ::listen(FListen, 4);
        socklen_t len = sizeof sa;
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&sa), &len);
        FPort = ntohs(sa.sin_port);
        FThread = std::thread([this] { Run(); });
    }
    ~TLoopbackListener()
    {
        FStop = true;
        FThread.join();
        ::close(FListen);
    }

    uint16_t Port() const { return FPort; }
    int Accepted() const { return FAccepted; }
    // A holding listener begins to read (and collects until the peer closes or resets).
    void StartReading() { FRelease = true; }
    // Waits up to ms for the peer to close (a bound for a hang only), then gives what arrived.
    QByteArray Received(int ms = 30000)
    {
        for (int waited = 0; !FPeerDone && waited < ms; waited += 5)
            ::usleep(5000);
        std::lock_guard<std::mutex> g(FLock);
        return FData;
    }

    // A port on 127.0.0.1 that nobody listens on now: bound, then closed.
    static uint16_t ClosedPort()
    {
        TLoopbackListener l(lmCloseAtOnce);
        return l.Port();
    }

private:
    void Run()
    {
        while (!FStop) {
            pollfd p{FListen, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int c = ::accept(FListen, nullptr, nullptr);
            if (c < 0)
                continue;
            ++FAccepted;
            if (FMode == lmCloseMidSend) {
                // The first bytes arrive (the writer is past its open), then the reset.
                pollfd q{c, POLLIN, 0};
                while (!FStop && ::poll(&q, 1, 20) <= 0) {}
                char first[1024];
                (void)::recv(c, first, sizeof first, 0);
            }
            if (FMode == lmCloseAtOnce || FMode == lmCloseMidSend) {
                linger lg{1, 0}; // reset, so the writer learns at once
                ::setsockopt(c, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
                ::close(c);
                continue;
            }
            if (FMode == lmNeverRead || FMode == lmHoldThenCollect) {
                int small = 4096;
                ::setsockopt(c, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
                while (!FStop && !(FMode == lmHoldThenCollect && FRelease))
                    ::usleep(5000);
                if (FMode == lmNeverRead || FStop) {
                    ::close(c);
                    return;
                }
            }
            char buf[8192];
            for (;;) {
                pollfd q{c, POLLIN, 0};
                if (::poll(&q, 1, 20) <= 0) {
                    if (FStop)
                        break;
                    continue;
                }
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                std::lock_guard<std::mutex> g(FLock);
                FData.append(buf, n);
            }
            ::close(c);
            FPeerDone = true;
        }
    }

    TMode FMode;
    int FListen = -1;
    uint16_t FPort = 0;
    std::thread FThread;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FRelease{false};
    std::atomic<bool> FPeerDone{false};
    std::atomic<int> FAccepted{0};
    std::mutex FLock;
    QByteArray FData;
};
