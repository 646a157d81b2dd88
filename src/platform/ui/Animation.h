#pragma once

#include <functional>

#include "platform/loop/MainLoop.h"

namespace platform::ui {

// Changes made in an animation take effect at once (as the phone's model
// values do); the completion runs when the animation would have ended, on
// the main loop's clock. Returns the timer of the completion.
TimerToken animate(double duration, const std::function<void()>& changes, std::function<void(bool)> completion = {},
                   double delay = 0);
// Runs fn after seconds on the main loop.
TimerToken runAfter(double seconds, std::function<void()> fn);

}  // namespace platform::ui
