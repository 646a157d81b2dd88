#pragma once

#include <functional>

#include "platform/ui/View.h"

// What a web screen puts over its page when the page cannot be loaded: as
// large as the application frame, light grey (RGB 239, 239, 244), the
// picture "error_disconnect_bg" centred across the width with its lower
// edge 72 pt above the vertical middle, under it (14 pt lower) the
// localized "QNNetworkDisconnect" across the width, and under that (18 pt
// lower) the button "再试一次", 180 x 46 pt, centred, which runs retry.
// The view's test id is "retryView", the button's "retryButton".
platform::ui::ViewPtr makeWebRetryView(std::function<void()> retry);
