#include "platform/loop/RepeatingTimer.h"

#include <algorithm>

namespace platform {

namespace {
// The shortest period the loop is asked for, as the phone's timers have one.
constexpr double kMinimumInterval = 0.0001;
}  // namespace

RepeatingTimer::RepeatingTimer(double interval, Callback callback, MainLoop& loop)
    : interval_(std::max(interval, kMinimumInterval)), callback_(std::move(callback)), loop_(loop) {}

RepeatingTimer::~RepeatingTimer() { token_.cancel(); }

std::shared_ptr<RepeatingTimer> RepeatingTimer::schedule(double interval, Callback callback, MainLoop& loop) {
    std::shared_ptr<RepeatingTimer> timer(new RepeatingTimer(interval, std::move(callback), loop));
    timer->nextDue_ = loop.clock().monotonic() + timer->interval_;
    timer->arm();
    return timer;
}

void RepeatingTimer::arm() {
    const double now = loop_.clock().monotonic();
    // A loop that was busy for longer than a period skips the ticks it
    // missed rather than running them back to back.
    while (nextDue_ < now) nextDue_ += interval_;
    // The loop holds the timer until the tick has run or was cancelled.
    token_ = loop_.postAfter(nextDue_ - now, [self = shared_from_this()] { self->tick(); });
}

void RepeatingTimer::tick() {
    if (!valid_.load()) return;
    nextDue_ += interval_;
    arm();
    // The callback may invalidate this timer or drop its last handle: keep
    // a copy of the callback and of the timer for the call.
    auto keep = shared_from_this();
    Callback callback = callback_;
    if (callback) callback(*this);
}

void RepeatingTimer::fire() {
    if (!valid_.load()) return;
    auto keep = shared_from_this();
    Callback callback = callback_;
    if (callback) callback(*this);
}

void RepeatingTimer::invalidate() {
    valid_.store(false);
    token_.cancel();
    callback_ = nullptr;
}

}  // namespace platform
