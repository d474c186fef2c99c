#pragma once
// The processor's count of instructions retired in user space (perf_event_open): a busy machine
// changes times but not these. Where the kernel or a sandbox refuses the counter, Works() is false,
// Why() says why, and every count is 0.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#if defined(__linux__)
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

class TInstructionCounter {
public:
    enum class TScope { ThisThread, WithThreadsStarted }; // the latter: threads started after it too
    enum class TMode { Running, StartStop };               // read with Now(), or from Start() to Stop()

    explicit TInstructionCounter(TScope Scope = TScope::ThisThread, TMode Mode = TMode::StartStop)
    {
#if defined(__linux__)
        perf_event_attr a{};
        a.size = sizeof a;
        a.type = PERF_TYPE_HARDWARE;
        a.config = PERF_COUNT_HW_INSTRUCTIONS;
        a.disabled = Mode == TMode::StartStop ? 1 : 0;
        a.inherit = Scope == TScope::WithThreadsStarted ? 1 : 0;
        a.exclude_kernel = 1;
        a.exclude_hv = 1;
        FFd = int(syscall(SYS_perf_event_open, &a, 0, -1, -1, 0));
        if (FFd < 0)
            FWhy = std::strerror(errno);
#else
        FWhy = "no perf_event_open on this system";
#endif
    }
    ~TInstructionCounter()
    {
#if defined(__linux__)
        if (FFd >= 0)
            close(FFd);
#endif
    }
    TInstructionCounter(const TInstructionCounter&) = delete;
    TInstructionCounter& operator=(const TInstructionCounter&) = delete;

    bool Works() const { return FFd >= 0; }
    const std::string& Why() const { return FWhy; }
    // The count so far (a running counter).
    uint64_t Now() const
    {
        uint64_t v = 0;
#if defined(__linux__)
        if (FFd < 0 || read(FFd, &v, sizeof v) != ssize_t(sizeof v))
            return 0;
#endif
        return v;
    }
    void Start()
    {
#if defined(__linux__)
        if (FFd >= 0) {
            ioctl(FFd, PERF_EVENT_IOC_RESET, 0);
            ioctl(FFd, PERF_EVENT_IOC_ENABLE, 0);
        }
#endif
    }
    // Instructions since Start.
    uint64_t Stop()
    {
#if defined(__linux__)
        if (FFd >= 0)
            ioctl(FFd, PERF_EVENT_IOC_DISABLE, 0);
#endif
        return Now();
    }

private:
    int FFd = -1;
    std::string FWhy;
};
