#pragma once
// A cutter on 127.0.0.1 that never answers a connect: a listener with a backlog of 0 that never
// accepts, its queue filled by one connection of its own, so the system drops every further
// connection request and a connect waits until its time-out (or until it gives up).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstdint>

class TDeafListener {
public:
    TDeafListener()
    {
        FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FListen, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        ::listen(FListen, 0);
        socklen_t len = sizeof sa;
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&sa), &len);
        FPort = ntohs(sa.sin_port);
        // The one connection the queue holds; it completes, so the queue is full afterwards.
        FFiller = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        (void)::connect(FFiller, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        pollfd p{FFiller, POLLOUT, 0};
        FFull = ::poll(&p, 1, 2000) == 1 && !(p.revents & (POLLERR | POLLHUP));
    }
    ~TDeafListener()
    {
        ::close(FFiller);
        ::close(FListen);
    }
    TDeafListener(const TDeafListener&) = delete;
    TDeafListener& operator=(const TDeafListener&) = delete;

    uint16_t Port() const { return FPort; }
    // False when the queue could not be filled (the test cannot run).
    bool Full() const { return FFull; }

private:
    int FListen = -1;
    int FFiller = -1;
    uint16_t FPort = 0;
    bool FFull = false;
};
