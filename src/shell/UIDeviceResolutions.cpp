/*
 * Sorts the main screen into a numbered size class on each call, without caching; the yes/no
 * questions all compare that one number.
 */
#include "shell/UIDeviceResolutions.h"

#include "platform/ui/Screen.h"

int UIDeviceResolutions::currentResolution() {
    const auto& screen = platform::ui::Screen::main();
    // A screen with no idiom counts as a phone.
    bool phone = !screen.idiom || *screen.idiom == platform::ui::Idiom::Phone;
    if (!phone) return screen.scale ? 7 : 6;
    // A missing scale counts as 1. A height of 568 at scale 2 gives 1136 and class 3, since the
    // limits are inclusive; 667 at scale 2 gives 1334 and class 4.
    double pixels = screen.size.height * screen.scale.value_or(1.0);
    if (pixels <= 960) return 2;
    if (pixels <= 1136) return 3;
    if (pixels <= 1334) return 4;
    return 5;
}

bool UIDeviceResolutions::isRunningBeforeiPhone5() { return currentResolution() == 2; }

bool UIDeviceResolutions::isRunningOniPhone5OrAfter() {
    int r = currentResolution();
    return r == 3 || r == 4 || r == 5;
}

bool UIDeviceResolutions::isRunningOniPhone6OrAfter() {
    int r = currentResolution();
    return r == 4 || r == 5;
}

bool UIDeviceResolutions::isRunningOniPhone6Plus() { return currentResolution() == 5; }
