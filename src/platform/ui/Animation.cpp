/*
 * Applies changes at once and leaves just the completion to a main loop timer; without a
 * completion no timer is started and an empty token is returned.
 */
#include "platform/ui/Animation.h"

#include <algorithm>

namespace platform::ui {

TimerToken animate(double duration, const std::function<void()>& changes, std::function<void(bool)> completion, double delay) {
    if (changes) changes();
    if (!completion) return {};
    // Negative times count as 0: delay -1 with duration 0.3 waits 0.3 seconds.
    return MainLoop::main().postAfter(std::max(0.0, delay) + std::max(0.0, duration), [completion] { completion(true); });
}

TimerToken runAfter(double seconds, std::function<void()> fn) { return MainLoop::main().postAfter(seconds, std::move(fn)); }

}  // namespace platform::ui
