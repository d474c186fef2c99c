#pragma once
// Cutters that read slowly, for the send tests: a TCP peer on 127.0.0.1 and a reader of a FIFO node
// (the fake USB device), each on a thread of its own; every wait is bounded.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// A peer on 127.0.0.1 that reads Chunk bytes every PauseMS and, with StopAfter, resets the
// connection after that many bytes.
class TSlowPeer {
public:
    TSlowPeer(int Chunk, int PauseMS, qsizetype StopAfter = -1)
    {
        FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FListen, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        ::listen(FListen, 1);
        socklen_t len = sizeof sa;
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&sa), &len);
        FPort = ntohs(sa.sin_port);
        FThread = std::thread([=, this] { Run(Chunk, PauseMS, StopAfter); });
    }
    ~TSlowPeer()
    {
        FStop = true;
        FThread.join();
        ::close(FListen);
    }
    uint16_t Port() const { return FPort; }
    // The bytes read so far (any thread).
    qsizetype ReadSoFar() const { return FCount; }
    QByteArray Received(int ms = 10000)
    {
        for (int waited = 0; !FDone && waited < ms; waited += 5)
            ::usleep(5000);
        return FData;
    }

private:
    void Run(int Chunk, int PauseMS, qsizetype StopAfter)
    {
        pollfd p{FListen, POLLIN, 0};
        bool waiting = true;
        for (int i = 0; i < 500 && !FStop && (waiting = ::poll(&p, 1, 20) <= 0); ++i) {}
        // Nobody came (or the peer is told to stop): an accept would wait for ever.
        const int c = waiting ? -1 : ::accept(FListen, nullptr, nullptr);
        if (c < 0) {
            FDone = true;
            return;
        }
        int small = 4096;
        ::setsockopt(c, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        std::vector<char> buf(size_t(std::max(Chunk, 1)));
        while (!FStop) {
            pollfd q{c, POLLIN, 0};
            if (::poll(&q, 1, 20) <= 0)
                continue;
            const ssize_t n = ::recv(c, buf.data(), buf.size(), 0);
            if (n <= 0)
                break;
            FData.append(buf.data(), n);
            FCount += n;
            if (StopAfter >= 0 && FData.size() >= StopAfter) {
                linger lg{1, 0};
                ::setsockopt(c, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
                break;
            }
            ::usleep(PauseMS * 1000);
        }
        ::close(c);
        FDone = true;
    }
    int FListen = -1;
    uint16_t FPort = 0;
    std::thread FThread;
    std::atomic<bool> FStop{false}, FDone{false};
    std::atomic<qsizetype> FCount{0};
    QByteArray FData;
};

// Reads a FIFO node slowly on a thread until its writer side is gone or Limit bytes arrived.
class TSlowFifoReader {
public:
    TSlowFifoReader(const QString& node, int Chunk, int PauseMS, qsizetype Limit)
    {
        FThread = std::thread([=, this] {
            const int fd = ::open(QFile::encodeName(node).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            std::vector<char> buf(static_cast<size_t>(Chunk));
            // About 20 s without a byte ends it (a bound for a hang only: before the writer's open,
            // on a loaded machine, nothing arrives for a while).
            for (int idle = 0; fd >= 0 && idle < 4000 && FData.size() < Limit && !FStop;) {
                FInRead = true;
                const ssize_t n = ::read(fd, buf.data(), buf.size());
                if (n > 0) {
                    FData.append(buf.data(), n);
                    FCount += n;
                }
                FInRead = false;
                if (n > 0) {
                    idle = 0;
                    ::usleep(PauseMS * 1000);
                } else {
                    ++idle;
                    ::usleep(5000);
                }
            }
            if (fd >= 0)
                ::close(fd);
        });
    }
    ~TSlowFifoReader() { Stop(); }
    // The bytes read so far (any thread).
    qsizetype ReadSoFar() const { return FCount; }
    // Whether a read is under way whose bytes may have left the pipe but are not yet counted; asked
    // before ReadSoFar, false means the count holds every byte read before the question.
    bool ReadUnderWay() const { return FInRead; }
    QByteArray Stop()
    {
        FStop = true;
        if (FThread.joinable())
            FThread.join();
        return FData;
    }
    QByteArray Join()
    {
        if (FThread.joinable())
            FThread.join();
        return FData;
    }

private:
    std::thread FThread;
    std::atomic<bool> FStop{false};
    std::atomic<qsizetype> FCount{0};
    std::atomic<bool> FInRead{false};
    QByteArray FData;
};
