#pragma once
// Device work on a worker thread, so that the window's thread never waits on a device: the
// readiness check before a send (which may connect for up to the connect time-out), the open the
// send dialog makes and the connection dialog's probes. What the job uses is the caller's, but
// while the task runs only the worker touches it (Cancel is the one call safe from elsewhere).
#include "cutting/GenericIODevice.h"
#include <atomic>
#include <functional>
#include <thread>

class TDeviceTask {
public:
    using TJob = std::function<bool()>;

    // Starts Job on a worker thread. Cancel asks it to give up through OnCancel, which must be safe
    // from any thread. OnDone runs on the worker right after the job ended (Finished is then true);
    // it may post to the window's thread, never touch its widgets.
    TDeviceTask(TJob Job, std::function<void()> OnCancel, std::function<void()> OnDone = {});
    // Job(Dev) on the worker; Cancel is Dev.CancelOpen (an open under way gives up at its next look).
    TDeviceTask(TIODevice& Dev, std::function<bool(TIODevice&)> Job, std::function<void()> OnDone = {});
    // Cancels and waits for the worker.
    ~TDeviceTask();
    TDeviceTask(const TDeviceTask&) = delete;
    TDeviceTask& operator=(const TDeviceTask&) = delete;

    bool Finished() const { return FFinished.load(); }
    // The job's answer once Finished; false when the job threw.
    bool Result() const { return FResult.load(); }
    void Cancel();
    bool Cancelled() const { return FCancelled.load(); }
    // Waits for the worker; after it what the job used is the caller's again.
    void Wait();

private:
    std::function<void()> FOnCancel;
    std::atomic<bool> FFinished{false};
    std::atomic<bool> FResult{false};
    std::atomic<bool> FCancelled{false};
    std::thread FThread;
};

// The readiness check before a send: OpenDevice (false when it fails), then DeviceConnected; when
// that is false or a call throws, CloseDevice. True when the device can be written to.
bool CheckDeviceReady(TIODevice& Dev);
