#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

// What lies under the progress overlay: nothing (touches pass), a clear
// mask, or a black half-transparent one; every mask blocks touches.
enum class HudMask { None = 1, Clear = 2, Black = 3, Gradient = 4 };
enum class HudForm { Progress, Success, Error };

struct HudSnapshot {
    bool visible = false;
    HudForm form = HudForm::Progress;
    std::string text;
    HudMask mask = HudMask::None;
};

struct HudEvent {
    std::string action;  // "show", "success", "error", "dismiss"
    std::string text;
    HudMask mask = HudMask::None;
    double delay = 0;    // for success and error: when it closes by itself
    double time = 0;     // main-loop clock, seconds since 1970
};

// The one progress overlay of the application. Showing it again replaces its
// text; the success and error forms close by themselves after a delay on the
// main loop's clock (a later show or dismiss cancels that). Its state and
// recent history are readable.
class Hud {
public:
    static void show(const std::string& text = "", HudMask mask = HudMask::None);
    // The success or error form with its text, closing after delay seconds
    // (the overlay's own delay for the text when none is given). It keeps
    // the mask of the overlay it replaces.
    static void showSuccess(const std::string& text, std::optional<double> delay = std::nullopt);
    static void showError(const std::string& text, std::optional<double> delay = std::nullopt);
    static void dismiss();

    // What stands under the overlay's own forms: a state of the application
    // that is shown as long as it lasts (a session being logged out). While
    // standing gives a text, the overlay shows it (in progress, touches
    // blocked) whenever it has nothing of its own to show: a dismiss or a
    // success or error form closing brings it back rather than hiding the
    // overlay. Asked on the main loop at those moments, when it is set, and
    // at standingChanged; nothing (an empty function) takes it away.
    static void setStanding(std::function<std::optional<std::string>()> standing);
    // What standing gives may have changed: shown, changed or taken away
    // unless a form of the overlay's own shows.
    static void standingChanged();

    static bool isVisible();
    static HudSnapshot state();
    // The events, oldest first: at least the last kHistoryLimit / 2, at
    // most kHistoryLimit.
    static const std::vector<HudEvent>& history();
    static constexpr size_t kHistoryLimit = 512;
    static void clearHistory();
    // The overlay's own delay for a text.
    static double defaultDelay(const std::string& text);
};

class HudState;

}  // namespace platform::ui
