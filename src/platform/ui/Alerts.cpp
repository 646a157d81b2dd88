/*
 * Builds alerts, action sheets and a banner out of plain views and puts them on layers of the key
 * window. An alert or sheet goes from show to build, which lays out its views, then to press or a
 * dismissal in code, and then to close, which takes it off the window and off the application's
 * stack. That stack holds a shared pointer while the item is up, so a caller may show one and keep
 * no reference to it. Delegates are held weakly and locked anew for each call, since a callback
 * may release them. The banner has no object of its own: its static functions work on one state
 * kept in the application.
 */
#include "platform/ui/Alerts.h"

#include <algorithm>
#include <cmath>

#include "platform/loop/MainLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/HudState.h"
#include "platform/ui/Window.h"

namespace platform::ui {

namespace {

// The label gets a fixed width and as many lines as it needs; its height comes from measuring the
// text at that width, but is at least 20. Empty text gives height 0, so it takes no room in a
// layout.
std::shared_ptr<Label> makeLabel(const std::string& text, Font font, double width, Color color = Color::black()) {
    auto l = std::make_shared<Label>(Rect{0, 0, width, 0}, text);
    l->setFont(std::move(font));
    l->setTextColor(color);
    l->setTextAlignment(TextAlignment::Center);
    l->setNumberOfLines(0);
    Size s = l->sizeThatFits({width, 0});
    l->setFrame({0, 0, width, text.empty() ? 0 : std::max(s.height, 20.0)});
    return l;
}

// Covers the window's whole bounds; the box or panel becomes its subview, so removing this one
// view takes everything down.
ViewPtr makeDim(const Window& w, double alpha) {
    auto dim = std::make_shared<View>(w.bounds());
    dim->setBackgroundColor(Color::black().withAlpha(alpha));
    return dim;  // takes touches: nothing beneath can be reached
}

}  // namespace

// The cancel button goes in first, which fixes its index at 0: cancel "No" with others "Yes" and
// "Later" gives 0, 1, 2. Without a cancel title cancelIndex_ stays -1 and "Yes" is 0.
std::shared_ptr<AlertView> AlertView::create(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
                                             std::optional<std::string> cancelButtonTitle,
                                             std::vector<std::string> otherButtonTitles) {
    std::shared_ptr<AlertView> a(new AlertView());
    a->title_ = std::move(title);
    a->message_ = std::move(message);
    a->delegate_ = std::move(delegate);
    if (cancelButtonTitle) {
        a->buttons_.push_back(std::move(*cancelButtonTitle));
        a->cancelIndex_ = 0;
    }
    for (auto& t : otherButtonTitles) a->buttons_.push_back(std::move(t));
    return a;
}

// Returns the new button's index. Button views are made in build, which runs from show, so a title
// added while the alert is up gets no view until it is shown again.
int AlertView::addButtonWithTitle(std::string title) {
    buttons_.push_back(std::move(title));
    return numberOfButtons() - 1;
}

std::string AlertView::buttonTitleAtIndex(int i) const {
    return i >= 0 && i < numberOfButtons() ? buttons_[static_cast<size_t>(i)] : "";
}

// Checks against buttonViews_ and not buttons_, as the views exist just between build and close;
// outside that time each index gives null.
std::shared_ptr<Button> AlertView::buttonView(int i) const {
    return i >= 0 && i < static_cast<int>(buttonViews_.size()) ? buttonViews_[static_cast<size_t>(i)] : nullptr;
}

// Lays the box out from top to bottom with y as the running height, so y ends as the height of the
// box. With a title and a message of height 20 each and two buttons: 16 + 24 + 24 + 8 + 44 = 116.
void AlertView::build() {
    auto window = Application::shared().keyWindow();
    const double w = 270, pad = 16;
    auto dim = makeDim(*window, 0.4);
    auto box = std::make_shared<View>();
    box->setBackgroundColor(Color::white(0.97));
    box->setCornerRadius(7);
    box->setBorderWidth(1);
    double y = pad;
    for (auto& [text, font] : {std::pair{title_, Font::boldSystem(17)}, std::pair{message_, Font::system(13)}}) {
        // An empty title or message is left out along with the gap of 4 below it.
        if (text.empty()) continue;
        auto l = makeLabel(text, font, w - 2 * pad);
        l->setFrame({pad, y, w - 2 * pad, l->frame().height});
        box->addSubview(l);
        y += l->frame().height + 4;
    }
    y += 8;
    buttonViews_.clear();
    // Two buttons share one row, 135 wide each; any other number is stacked. Three buttons sit at
    // y, y + 44 and y + 88 and add 132 to the height.
    bool sideBySide = buttons_.size() == 2;
    // The alert owns its button views and they own these actions, so a shared pointer in the
    // action would form a cycle and keep the alert alive.
    std::weak_ptr<AlertView> weak = weak_from_this();
    for (size_t i = 0; i < buttons_.size(); ++i) {
        auto b = std::make_shared<Button>(Rect{}, ButtonType::System);
        b->setTitle(buttons_[i]);
        if (static_cast<int>(i) == cancelIndex_) b->setTitleFont(Font::boldSystem(17));
        int index = static_cast<int>(i);
        b->addAction(ControlEvent::TouchUpInside, [weak, index] {
            if (auto self = weak.lock()) self->press(index);
        });
        if (sideBySide) b->setFrame({i == 0 ? 0.0 : w / 2, y, w / 2, 44});
        else b->setFrame({0, y + 44.0 * static_cast<double>(i), w, 44});
        box->addSubview(b);
        buttonViews_.push_back(b);
    }
    y += sideBySide ? 44 : 44.0 * static_cast<double>(buttons_.size());
    Rect wb = window->bounds();
    // Centred on the window, but a box too tall for that starts no higher than 20 from the top. In
    // a window 568 high a box of 116 starts at 226.
    box->setFrame({(wb.width - w) / 2, std::max(20.0, (wb.height - y) / 2), w, y});
    dim->addSubview(box);
    view_ = dim;
}

// A second call while the alert is up does nothing, so it can't be on the stack twice. The alert
// must be owned by a shared pointer, as create returns it, because build and the stack both ask
// for one.
void AlertView::show() {
    if (visible_) return;
    auto& stack = Application::shared().alerts();
    visible_ = true;
    build();
    Application::shared().keyWindow()->layer(Window::Layer::Alert).addSubview(view_);
    stack.shown_.push_back(shared_from_this());
    // Taken before the push, so it is the index of the record added next; press uses it to note
    // which button was chosen.
    historyIndex_ = stack.history_.size();
    stack.history_.push_back({title_, message_, buttons_, -1});
}

// Erasing the stack's pointer may drop the last reference to this alert, so callers hold their own
// for as long as they still use it.
void AlertView::close() {
    visible_ = false;
    if (view_) view_->removeFromSuperview();
    view_.reset();
    buttonViews_.clear();
    auto& shown = Application::shared().alerts().shown_;
    shown.erase(std::remove_if(shown.begin(), shown.end(), [&](const auto& a) { return a.get() == this; }), shown.end());
}

// The delegate hears "clicked" and "will dismiss" while the alert is still up, and "did dismiss"
// once it is off the window and the stack. From that last call or the handler the same alert can
// therefore be shown again.
void AlertView::press(int index) {
    if (!visible_ || index < 0 || index >= numberOfButtons()) return;
    auto keep = shared_from_this();
    auto& history = Application::shared().alerts().history_;
    // The history can be cleared while the alert is open, which leaves the stored index past the
    // end.
    if (historyIndex_ < history.size()) history[historyIndex_].pressed = index;
    if (auto d = delegate_.lock()) d->alertViewClickedButtonAtIndex(*this, index);
    if (auto d = delegate_.lock()) d->alertViewWillDismissWithButtonIndex(*this, index);
    close();
    if (auto d = delegate_.lock()) d->alertViewDidDismissWithButtonIndex(*this, index);
    if (handler_) {
        // Runs a copy, so a handler that sets another handler on this alert doesn't destroy the
        // function being run.
        auto h = handler_;
        h(index);
    }
}

// The index is handed to the delegate as given, without a range check. The history record keeps -1
// and the handler is not run.
void AlertView::dismissWithClickedButtonIndex(int index, bool) {
    if (!visible_) return;
    auto keep = shared_from_this();
    if (auto d = delegate_.lock()) d->alertViewWillDismissWithButtonIndex(*this, index);
    close();
    if (auto d = delegate_.lock()) d->alertViewDidDismissWithButtonIndex(*this, index);
}

// With a destructive title, two others and a cancel title the indexes are 0, 1 and 2, and 3. The
// cancel button made here is an ordinary last row: separateCancel_ stays false, so build leaves no
// gap above it and later buttons are added after it.
std::shared_ptr<ActionSheet> ActionSheet::create(std::optional<std::string> title, std::weak_ptr<ActionSheetDelegate> delegate,
                                                 std::optional<std::string> cancelButtonTitle,
                                                 std::optional<std::string> destructiveButtonTitle,
                                                 std::vector<std::string> otherButtonTitles) {
    std::shared_ptr<ActionSheet> s(new ActionSheet());
    s->title_ = std::move(title);
    s->delegate_ = std::move(delegate);
    if (destructiveButtonTitle) s->destructiveIndex_ = s->addButtonWithTitle(std::move(*destructiveButtonTitle), SheetButtonStyle::Destructive);
    for (auto& t : otherButtonTitles) s->addButtonWithTitle(std::move(t));
    if (cancelButtonTitle) s->cancelIndex_ = s->addButtonWithTitle(std::move(*cancelButtonTitle), SheetButtonStyle::Cancel);
    return s;
}

int ActionSheet::addButtonWithTitle(std::string title, SheetButtonStyle style, std::function<void()> handler, ViewPtr rowView,
                                    double rowHeight) {
    // A separate cancel button stays last.
    Entry e{std::move(title), style, std::move(handler), std::move(rowView), rowHeight};
    // The new row takes the cancel button's place and pushes it down by one. With rows 0 and 1 and
    // cancel at 2, the new row gets 2 and cancel moves to 3.
    if (separateCancel_ && cancelIndex_ >= 0) {
        buttons_.insert(buttons_.begin() + cancelIndex_, std::move(e));
        return cancelIndex_++;
    }
    buttons_.push_back(std::move(e));
    return numberOfButtons() - 1;
}

// The first call appends a button and marks it as separate; later calls replace the title and
// handler of that same button, so its index stays. From then on new rows are inserted before it.
int ActionSheet::setCancelButton(std::string title, std::function<void()> handler) {
    if (separateCancel_ && cancelIndex_ >= 0) {
        auto& e = buttons_[static_cast<size_t>(cancelIndex_)];
        e.title = std::move(title);
        e.handler = std::move(handler);
        return cancelIndex_;
    }
    buttons_.push_back({std::move(title), SheetButtonStyle::Cancel, std::move(handler), nullptr, 0});
    cancelIndex_ = numberOfButtons() - 1;
    separateCancel_ = true;
    return cancelIndex_;
}

std::string ActionSheet::buttonTitleAtIndex(int i) const {
    return i >= 0 && i < numberOfButtons() ? buttons_[static_cast<size_t>(i)].title : "";
}

SheetButtonStyle ActionSheet::buttonStyleAtIndex(int i) const {
    return i >= 0 && i < numberOfButtons() ? buttons_[static_cast<size_t>(i)].style : SheetButtonStyle::Default;
}

// -1 clears the choice and other indexes out of range are ignored. The former cancel button goes
// back to Default, but only if it still has the Cancel style, so a style it got by another route
// is kept. Moving cancel from 3 to 1 makes 3 Default and 1 Cancel.
void ActionSheet::setCancelButtonIndex(int i) {
    if (i < -1 || i >= numberOfButtons()) return;
    if (cancelIndex_ >= 0 && buttons_[static_cast<size_t>(cancelIndex_)].style == SheetButtonStyle::Cancel)
        buttons_[static_cast<size_t>(cancelIndex_)].style = SheetButtonStyle::Default;
    cancelIndex_ = i;
    if (i >= 0) buttons_[static_cast<size_t>(i)].style = SheetButtonStyle::Cancel;
}

// Works as setCancelButtonIndex does, with the Destructive style.
void ActionSheet::setDestructiveButtonIndex(int i) {
    if (i < -1 || i >= numberOfButtons()) return;
    if (destructiveIndex_ >= 0 && buttons_[static_cast<size_t>(destructiveIndex_)].style == SheetButtonStyle::Destructive)
        buttons_[static_cast<size_t>(destructiveIndex_)].style = SheetButtonStyle::Default;
    destructiveIndex_ = i;
    if (i >= 0) buttons_[static_cast<size_t>(i)].style = SheetButtonStyle::Destructive;
}

std::shared_ptr<Button> ActionSheet::buttonView(int i) const {
    return i >= 0 && i < static_cast<int>(buttonViews_.size()) ? buttonViews_[static_cast<size_t>(i)] : nullptr;
}

// Stacks header or title, rows and separate cancel from y = 0, then places the panel so that its
// bottom edge meets the window's. Two rows of 44 and a separate cancel of 44 give 44 + 44 + 8 + 44
// = 140; in a window 568 high the panel starts at 428.
void ActionSheet::build() {
    auto window = Application::shared().keyWindow();
    Rect wb = window->bounds();
    auto dim = makeDim(*window, 0.4);
    auto panel = std::make_shared<View>();
    panel->setBackgroundColor(Color::white(0.97));
    panel->setBorderWidth(1);
    double y = 0;
    // A header view replaces the title and keeps its own height; just its width is fitted to the
    // window.
    if (header_) {
        header_->setFrame({0, 0, wb.width, header_->frame().height});
        panel->addSubview(header_);
        y += header_->frame().height;
    } else if (title_ && !title_->empty()) {
        auto l = makeLabel(*title_, Font::system(13), wb.width - 32, Color::gray());
        l->setFrame({16, 8, wb.width - 32, l->frame().height});
        panel->addSubview(l);
        y += l->frame().height + 16;
    }
    // Sized up front because views are stored under their button's index, while a separate cancel
    // button is laid out after all the rows.
    buttonViews_.assign(buttons_.size(), nullptr);
    std::weak_ptr<ActionSheet> weak = weak_from_this();
    auto makeButton = [&](size_t i, double top, double height) {
        const Entry& e = buttons_[i];
        auto b = std::make_shared<Button>(Rect{0, top, wb.width, height}, ButtonType::System);
        Color c = appearance_.normalTextColor;
        if (e.style == SheetButtonStyle::Disabled) c = appearance_.disabledTextColor;
        if (e.style == SheetButtonStyle::Destructive) c = appearance_.destructiveTextColor;
        if (e.style == SheetButtonStyle::Cancel) c = appearance_.cancelTextColor;
        b->setTitleColor(c);
        b->setTitleFont(appearance_.buttonFont);
        if (e.rowView) {
            e.rowView->setFrame({0, 0, wb.width, height});
            e.rowView->setUserInteractionEnabled(false);  // the row's button takes the touch
            b->addSubview(e.rowView);
        } else {
            b->setTitle(e.title);
        }
        int index = static_cast<int>(i);
        b->addAction(ControlEvent::TouchUpInside, [weak, index] {
            if (auto self = weak.lock()) self->press(index);
        });
        panel->addSubview(b);
        buttonViews_[i] = b;
    };
    for (size_t i = 0; i < buttons_.size(); ++i) {
        // Skipped here and placed below, after a gap of 8 and with its own height.
        if (separateCancel_ && static_cast<int>(i) == cancelIndex_) continue;
        const Entry& e = buttons_[i];
        // A row height of 0, the default, means the height from the appearance.
        double h = e.rowHeight > 0 ? e.rowHeight : appearance_.buttonHeight;
        makeButton(i, y, h);
        y += h;
    }
    if (separateCancel_ && cancelIndex_ >= 0) {
        y += 8;
        makeButton(static_cast<size_t>(cancelIndex_), y, appearance_.cancelButtonHeight);
        y += appearance_.cancelButtonHeight;
    }
    panel->setFrame({0, wb.height - y, wb.width, y});
    dim->addSubview(panel);
    view_ = dim;
}

void ActionSheet::show() {
    if (visible_) return;
    visible_ = true;
    build();
    Application::shared().keyWindow()->layer(Window::Layer::Sheet).addSubview(view_);
    Application::shared().sheets().shown_.push_back(shared_from_this());
}

// A disabled button returns before the delegate is told, so the sheet stays up.
void ActionSheet::press(int index) {
    if (!visible_ || index < 0 || index >= numberOfButtons()) return;
    if (buttons_[static_cast<size_t>(index)].style == SheetButtonStyle::Disabled) return;
    auto keep = shared_from_this();
    if (auto d = delegate_.lock()) d->actionSheetClickedButtonAtIndex(*this, index);
    close(index, true, true);
}

// Closes without running the button's handler; the delegate gets "will" and "did dismiss" but no
// click.
void ActionSheet::dismissWithClickedButtonIndex(int index, bool animated) {
    if (visible_) close(index, animated, false);
}

// The sheet leaves the window and the stack right after "will dismiss"; "did dismiss" and then the
// handler follow from a main loop timer. In between isVisible is already false.
void ActionSheet::close(int index, bool animated, bool runHandler) {
    auto keep = shared_from_this();
    if (auto d = delegate_.lock()) d->actionSheetWillDismissWithButtonIndex(*this, index);
    visible_ = false;
    if (view_) view_->removeFromSuperview();
    view_.reset();
    auto& shown = Application::shared().sheets().shown_;
    shown.erase(std::remove_if(shown.begin(), shown.end(), [&](const auto& s) { return s.get() == this; }), shown.end());
    std::function<void()> handler;
    // Copied now, so changes to the buttons during the wait don't alter what runs. An index out of
    // range gives no handler, though the delegate still receives it.
    if (runHandler && index >= 0 && index < numberOfButtons()) handler = buttons_[static_cast<size_t>(index)].handler;
    // Holding keep in the callback keeps the sheet alive until the timer has run, even if nobody
    // else refers to it.
    auto finish = [keep, index, handler] {
        if (auto d = keep->delegate_.lock()) d->actionSheetDidDismissWithButtonIndex(*keep, index);
        if (handler) handler();
    };
    // The sheet slides away over its animation time; what follows waits
    // until it has gone.
    double t = animated ? appearance_.animationDuration : 0;
    MainLoop::main().postAfter(t, finish);
}

namespace {

// The timer is cancelled first, so one left from an earlier banner can't hide the next. Title and
// subtitle stay, so they can still be read after the banner has gone.
void hideBanner(BannerState& b) {
    b.hideTimer.cancel();
    b.visible = false;
    if (b.view) b.view->removeFromSuperview();
    b.view.reset();
    b.onTap = nullptr;
}

}  // namespace

// One banner at a time: the old one is taken down first, with its timer and tap action, and its
// action doesn't run.
void Banner::show(const std::string& title, const std::string& subtitle, double duration, std::function<void()> onTap) {
    auto& b = Application::shared().banner();
    hideBanner(b);
    auto window = Application::shared().keyWindow();
    Rect wb = window->bounds();
    auto strip = std::make_shared<View>(Rect{0, 20, wb.width, 64});
    strip->setBackgroundColor(Color::rgb(40, 40, 40, 0.95));
    strip->setBorderWidth(1);
    auto t = std::make_shared<Label>(Rect{12, 8, wb.width - 24, 22}, title);
    t->setFont(Font::boldSystem(15));
    t->setTextColor(Color::white());
    auto s = std::make_shared<Label>(Rect{12, 32, wb.width - 24, 22}, subtitle);
    s->setFont(Font::system(13));
    s->setTextColor(Color::white());
    strip->addSubview(t);
    strip->addSubview(s);
    strip->setTapHandler([] {
        auto& st = Application::shared().banner();
        // Copied before hiding, which clears onTap. It runs after the banner is down, so the
        // action may show a new banner without having it hidden again.
        auto fn = st.onTap;
        hideBanner(st);
        if (fn) fn();
    });
    window->layer(Window::Layer::Sheet).addSubview(strip);
    b.visible = true;
    b.title = title;
    b.subtitle = subtitle;
    b.onTap = std::move(onTap);
    b.view = strip;
    // Held weakly, so the timer neither keeps the application alive nor touches a banner state
    // that went with it.
    std::weak_ptr<Application> app = Application::sharedPtr();
    b.hideTimer = MainLoop::main().postAfter(duration, [app] {
        if (auto a = app.lock()) hideBanner(a->banner());
    });
}

void Banner::hide() { hideBanner(Application::shared().banner()); }
bool Banner::isVisible() { return Application::shared().banner().visible; }
std::string Banner::title() { return Application::shared().banner().title; }
std::string Banner::subtitle() { return Application::shared().banner().subtitle; }

}  // namespace platform::ui
