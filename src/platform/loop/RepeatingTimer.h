#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "platform/loop/MainLoop.h"

namespace platform {

// A timer that fires every interval seconds on a main loop until it is
// invalidated, as the phone's repeating timers do. Its ticks fall due at
// start + n * interval on the loop's clock, so a late tick does not push
// the later ones back (ticks missed altogether are skipped), and a test
// moves it with MainLoop::advance like any other timer.
//
// The loop keeps a scheduled timer running whether or not anyone holds the
// handle; a callback should therefore hold its owner weakly, and the owner
// invalidates the timer when it goes away. Scheduling, firing and
// invalidating belong to the loop's thread.
class RepeatingTimer : public std::enable_shared_from_this<RepeatingTimer> {
public:
    using Callback = std::function<void(RepeatingTimer&)>;

    // The first tick comes interval seconds from now.
    static std::shared_ptr<RepeatingTimer> schedule(double interval, Callback callback, MainLoop& loop = MainLoop::main());

    // Runs the callback now, outside the schedule; the next tick stays
    // where it was. Nothing once the timer is invalid.
    void fire();
    // Stops the timer for good: no tick follows, not even one already due,
    // and the callback (with whatever it holds) is released.
    void invalidate();
    bool isValid() const { return valid_.load(); }
    double interval() const { return interval_; }

    RepeatingTimer(const RepeatingTimer&) = delete;
    RepeatingTimer& operator=(const RepeatingTimer&) = delete;
    ~RepeatingTimer();

private:
    RepeatingTimer(double interval, Callback callback, MainLoop& loop);
    void arm();
    void tick();

    double interval_;
    Callback callback_;
    MainLoop& loop_;
    double nextDue_ = 0;  // the loop clock's monotonic time of the next tick
    TimerToken token_;
    std::atomic<bool> valid_{true};
};

}  // namespace platform
