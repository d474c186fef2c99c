/*
 * Runs a job on its own thread and publishes the outcome through atomics that other threads can
 * poll. Cancel only records the request and calls OnCancel, so a job may still end with true. The
 * destructor cancels and then joins, so what the job refers to must outlive the task.
 */
#include "cutting/DeviceTask.h"
#include "foundation/base/LogClass.h"
#include <QString>

TDeviceTask::TDeviceTask(TJob Job, std::function<void()> OnCancel, std::function<void()> OnDone)
    : FOnCancel(std::move(OnCancel))
{
    FThread = std::thread([this, Job = std::move(Job), OnDone = std::move(OnDone)] {
        bool ok = false;
        try {
            ok = Job && Job();
        } catch (...) {
            ok = false;
        }
        // The result is stored first, so whoever sees Finished also reads the final Result.
        FResult.store(ok);
        FFinished.store(true);
        // Outside the try: an exception from OnDone would end the program.
        if (OnDone)
            OnDone();
    });
}

TDeviceTask::TDeviceTask(TIODevice& Dev, std::function<bool(TIODevice&)> Job, std::function<void()> OnDone)
    : TDeviceTask([&Dev, Job = std::move(Job)] { return Job && Job(Dev); }, [&Dev] { Dev.CancelOpen(); },
                  std::move(OnDone))
{
}

TDeviceTask::~TDeviceTask()
{
    Cancel();
    Wait();
}

void TDeviceTask::Cancel()
{
    FCancelled.store(true);
    if (FOnCancel)
        FOnCancel();
}

void TDeviceTask::Wait()
{
    // Must not run on the worker, for instance from OnDone, as a thread cannot join itself.
    if (FThread.joinable())
        FThread.join();
}

bool CheckDeviceReady(TIODevice& Dev)
{
    try {
        if (!Dev.OpenDevice())
            return false;
        if (Dev.DeviceConnected())
            return true;
    } catch (...) {
        LogMsg(QStringLiteral("OpenCutterDevice failed"));
    }
    try {
        Dev.CloseDevice();
    } catch (...) {
    }
    return false;
}
