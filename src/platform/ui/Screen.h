#pragma once

#include <optional>

#include "platform/ui/Geometry.h"

namespace platform::ui {

enum class Idiom { Phone, Pad };

// The device's main screen. The phone of the default run is 320 x 568
// points at scale 2; tests may set other values (or none, for a platform
// that cannot report them).
struct Screen {
    Size size{320, 568};
    std::optional<double> scale = 2.0;
    std::optional<Idiom> idiom = Idiom::Phone;
    double statusBarHeight = 20;

    static Screen& main();
    Rect bounds() const { return {0, 0, size.width, size.height}; }
    // The screen less the status bar.
    Rect applicationFrame() const { return {0, statusBarHeight, size.width, size.height - statusBarHeight}; }
};

inline constexpr double kNavigationBarHeight = 44;
inline constexpr double kTabBarHeight = 49;
inline constexpr double kToolbarHeight = 44;

}  // namespace platform::ui
