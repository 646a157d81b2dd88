#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/loop/MainLoop.h"
#include "platform/ui/Hud.h"
#include "platform/ui/Views.h"

namespace platform::ui {

// The overlay's state, kept by the application object.
class HudState {
public:
    HudSnapshot snapshot;
    std::vector<HudEvent> history;
    TimerToken closeTimer;
    // What stands under the overlay's own forms (Hud::setStanding), and
    // whether the overlay shows it now rather than a form of its own.
    std::function<std::optional<std::string>()> standing;
    bool standingShown = false;
    ViewPtr view;  // full-window container in the overlay layer
    std::shared_ptr<View> box;
    std::shared_ptr<Label> label;
    std::shared_ptr<Label> mark;
    std::shared_ptr<Spinner> spinner;
};

class SheetStack;
class AlertStack;

// The banner's state, kept by the application object.
class BannerState {
public:
    bool visible = false;
    std::string title, subtitle;
    std::function<void()> onTap;
    TimerToken hideTimer;
    ViewPtr view;
};

}  // namespace platform::ui
