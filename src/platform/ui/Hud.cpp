/*
 * Drives one progress overlay whose state and views live in the application's HudState, so the
 * static functions here hold nothing themselves. A call updates the snapshot, records an event and
 * then lets place() build or refresh the views from that snapshot. Success and error forms also
 * arm a close timer, which hide() and later forms cancel. When a form goes away, hide() asks the
 * standing function whether a text of its own should take the place. standingShown tells the two
 * sources apart, and it is true only while the snapshot is visible.
 */
#include "platform/ui/Hud.h"

#include <algorithm>

#include "platform/ui/Application.h"
#include "platform/ui/HudState.h"
#include "platform/ui/Window.h"

namespace platform::ui {

namespace {

double now() { return MainLoop::main().clock().now(); }

// The history covers the recent events only: a long run shows the overlay
// at every join. The oldest half goes at once, so that trimming is rare.
void record(HudState& h, HudEvent e) {
    // With the limit of 512, the 513th event first drops the oldest 256, leaving 257 after the
    // push.
    if (h.history.size() >= Hud::kHistoryLimit) {
        h.history.erase(h.history.begin(), h.history.begin() + Hud::kHistoryLimit / 2);
    }
    h.history.push_back(std::move(e));
}

// Brings the views in line with h.snapshot, so callers must fill the snapshot first. The views are
// built once and reused; frames, colours and text are set anew on each call.
void place(HudState& h) {
    auto window = Application::shared().keyWindow();
    Rect wb = window->bounds();
    if (!h.view) {
        h.view = std::make_shared<View>(wb);
        h.box = std::make_shared<View>();
        h.box->setBackgroundColor(Color::black().withAlpha(0.8));
        h.box->setCornerRadius(10);
        h.box->setBorderWidth(1);
        h.label = std::make_shared<Label>();
        h.label->setTextColor(Color::white());
        h.label->setFont(Font::boldSystem(16));
        h.label->setTextAlignment(TextAlignment::Center);
        h.label->setNumberOfLines(0);
        h.mark = std::make_shared<Label>();
        h.mark->setTextColor(Color::white());
        h.mark->setTextAlignment(TextAlignment::Center);
        h.spinner = std::make_shared<Spinner>(SpinnerStyle::WhiteLarge);
        h.view->addSubview(h.box);
        h.box->addSubview(h.spinner);
        h.box->addSubview(h.mark);
        h.box->addSubview(h.label);
    }
    auto& layer = window->layer(Window::Layer::Overlay);
    // hide() takes the view out of its layer, so it is put back here; a view already in this layer
    // keeps its place.
    if (h.view->superview().get() != &layer) layer.addSubview(h.view);
    const auto& s = h.snapshot;
    h.view->setFrame(wb);
    // Without a mask touches go through to the screen.
    h.view->setUserInteractionEnabled(s.mask != HudMask::None);
    // A Clear mask keeps this clear colour yet still blocks touches. Gradient is drawn as an even
    // dim, slightly lighter than Black.
    Color dim = Color::clear();
    if (s.mask == HudMask::Black) dim = Color::black().withAlpha(0.5);
    if (s.mask == HudMask::Gradient) dim = Color::black().withAlpha(0.4);
    h.view->setBackgroundColor(dim);
    const double w = 200;
    h.label->setText(s.text);
    // The label has 12 points on each side, so the text wraps within 176 of the box's 200.
    Size ts = h.label->sizeThatFits({w - 24, 0});
    double textH = s.text.empty() ? 0 : std::max(20.0, ts.height);
    // Without text the box is 24 + 37 + 16 = 77 high; a text of the least height, 20, adds 8 + 20
    // and makes it 105.
    double height = 24 + 37 + (textH > 0 ? 8 + textH : 0) + 16;
    h.box->setFrame({(wb.width - w) / 2, (wb.height - height) / 2, w, height});
    h.spinner->setFrame({(w - 37) / 2, 24, 37, 37});
    // The mark and the spinner share one frame, so the mark is emptied while the spinner runs.
    h.mark->setFrame({(w - 37) / 2, 24, 37, 37});
    h.label->setFrame({12, 24 + 37 + 8, w - 24, textH});
    if (s.form == HudForm::Progress) {
        h.spinner->startAnimating();
        h.mark->setText("");
    } else {
        h.spinner->stopAnimating();
        h.mark->setText(s.form == HudForm::Success ? "✓" : "✗");
    }
    h.view->setHidden(false);
}

// Shows what stands under the overlay's forms, or hides the overlay when
// nothing does; a form of the overlay's own is left as it is.
void showStanding(HudState& h) {
    if (h.snapshot.visible && !h.standingShown) return;
    const std::optional<std::string> text = h.standing ? h.standing() : std::nullopt;
    if (!text) {
        // Nothing was standing before either, so no dismiss event is recorded.
        if (!h.standingShown) return;
        h.standingShown = false;
        h.snapshot.visible = false;
        record(h, {"dismiss", "", h.snapshot.mask, 0, now()});
        if (h.view) h.view->removeFromSuperview();
        return;
    }
    // An unchanged text adds no event and no layout, so standingChanged may be called freely.
    if (h.standingShown && h.snapshot.text == *text) return;
    h.standingShown = true;
    h.snapshot = {true, HudForm::Progress, *text, HudMask::Clear};
    record(h, {"show", *text, HudMask::Clear, 0, now()});
    place(h);
}

// Both flags must be cleared before showStanding: a visible form would make it return at once, and
// standingShown with an equal text would leave the removed view off the screen. No event is
// recorded here, so a form closed by its timer leaves no "dismiss" in the history.
void hide(HudState& h) {
    h.closeTimer.cancel();
    h.snapshot.visible = false;
    h.standingShown = false;
    if (h.view) h.view->removeFromSuperview();
    showStanding(h);
}

void showForm(HudForm form, const std::string& text, std::optional<double> delay) {
    auto& h = Application::shared().hud();
    h.closeTimer.cancel();
    // The snapshot still holds the last overlay's mask after a hide, so it is kept only if
    // something is visible, the standing text included.
    if (!h.snapshot.visible) h.snapshot.mask = HudMask::None;
    h.standingShown = false;
    h.snapshot.visible = true;
    h.snapshot.form = form;
    h.snapshot.text = text;
    double d = delay.value_or(Hud::defaultDelay(text));
    record(h, {form == HudForm::Success ? "success" : "error", text, h.snapshot.mask, d, now()});
    place(h);
    // The timer holds the application weakly: it neither prolongs its life nor touches the state
    // once it is gone.
    std::weak_ptr<Application> app = Application::sharedPtr();
    h.closeTimer = MainLoop::main().postAfter(d, [app] {
        if (auto a = app.lock()) hide(a->hud());
    });
}

}  // namespace

void Hud::show(const std::string& text, HudMask mask) {
    auto& h = Application::shared().hud();
    // A close timer left from a success or error form would otherwise take this overlay down
    // early.
    h.closeTimer.cancel();
    h.standingShown = false;
    h.snapshot = {true, HudForm::Progress, text, mask};
    record(h, {"show", text, mask, 0, now()});
    place(h);
}

void Hud::showSuccess(const std::string& text, std::optional<double> delay) { showForm(HudForm::Success, text, delay); }

void Hud::showError(const std::string& text, std::optional<double> delay) { showForm(HudForm::Error, text, delay); }

void Hud::dismiss() {
    auto& h = Application::shared().hud();
    // Recorded before hide(), which may add a "show" for the standing text; the history then reads
    // dismiss, show. The event is recorded even if nothing was visible.
    record(h, {"dismiss", "", h.snapshot.mask, 0, now()});
    hide(h);
}

void Hud::setStanding(std::function<std::optional<std::string>()> standing) {
    auto& h = Application::shared().hud();
    h.standing = std::move(standing);
    showStanding(h);
}

void Hud::standingChanged() { showStanding(Application::shared().hud()); }

bool Hud::isVisible() { return Application::shared().hud().snapshot.visible; }

HudSnapshot Hud::state() { return Application::shared().hud().snapshot; }

// This is the live list, not a copy: later events change it, and trimming shifts its entries.
const std::vector<HudEvent>& Hud::history() { return Application::shared().hud().history; }

void Hud::clearHistory() { Application::shared().hud().history.clear(); }

double Hud::defaultDelay(const std::string& text) {
    // A length of 10 gives 1.1, raised to 1.5 seconds; 50 gives 3.5; from 75 on the delay stays at
    // 5.
    double d = 0.5 + 0.06 * static_cast<double>(utf8Length(text));
    return std::clamp(d, 1.5, 5.0);
}

}  // namespace platform::ui
