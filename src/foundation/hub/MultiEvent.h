#pragma once
// A multicast event: observers are comparable delegates (object and method), signalled from the
// most recently attached to the first. Attaching twice or detaching a stranger fails an assertion.
#include "foundation/hub/Delegate.h"
#include <cstdint>
#include <vector>

namespace MultiEventDetail {
[[noreturn]] void Fail(const char* message, int line);
void ReportStillAttached(int32_t count);
} // namespace MultiEventDetail

template <class D>
class TMultiEvent {
public:
    TMultiEvent() = default;
    TMultiEvent(const TMultiEvent&) = delete;
    TMultiEvent& operator=(const TMultiEvent&) = delete;
    // Observers still attached are a fault of their owners; a destructor cannot raise, so it is
    // reported on the log channel and the list is freed.
    virtual ~TMultiEvent()
    {
        if (!FObservers.empty())
            MultiEventDetail::ReportStillAttached(Count());
    }

    void Attach(const D& Observer)
    {
        if (IndexOf(Observer) >= 0)
            MultiEventDetail::Fail("This observer was already attached to this event", 191);
        FObservers.push_back(Observer);
    }
    void Detach(const D& Observer)
    {
        const int32_t i = IndexOf(Observer);
        if (i < 0)
            MultiEventDetail::Fail("The observer was not attached to this event", 230);
        FObservers.erase(FObservers.begin() + i);
    }
    int32_t Count() const { return int32_t(FObservers.size()); }
    const D& GetEvent(int32_t Index) const { return FObservers.at(size_t(Index)); }

protected:
    // Searches from the last observer to the first.
    int32_t IndexOf(const D& Observer) const
    {
        for (int32_t i = Count() - 1; i >= 0; --i)
            if (FObservers[size_t(i)] == Observer)
                return i;
        return -1;
    }
    // Calls every observer attached when the signal starts, newest first. An observer may detach
    // observers while it runs; those not yet called are then skipped.
    template <class... A>
    void SignalAll(const A&... args)
    {
        const std::vector<D> observers = FObservers;
        for (auto it = observers.rbegin(); it != observers.rend(); ++it)
            if (IndexOf(*it) >= 0)
                (*it)(args...);
    }

private:
    std::vector<D> FObservers;
};
