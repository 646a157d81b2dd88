/*
 * Keeps the values of the touch controls and turns taps into action calls. A tap comes in through
 * handleTap, which changes the control's value, if it has one, before sendActions runs the stored
 * actions, so an action reads the new value. A button picks what it shows by its current state,
 * with the normal state as the fallback. A segmented control is made of such buttons, whose
 * actions lead back to it. Fields change through update(), while edits to a button's maps or to
 * the segment list are reported by DisplayChanges::noteChange().
 */
#include "platform/ui/Controls.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

namespace {

// Sets or clears a value of one state; says whether that changed it.
template <class Map, class V>
bool setForState(Map& values, ControlState s, std::optional<V> value) {
    auto it = values.find(s);
    if (!value) {
        // Clearing a value that was not set changes nothing, so the caller reports no display
        // change.
        if (it == values.end()) return false;
        values.erase(it);
        return true;
    }
    // Setting an equal value counts as no change either.
    if (it != values.end() && it->second == *value) return false;
    values[s] = std::move(*value);
    return true;
}

}  // namespace

// The flags are independent and several may be set, so the order here decides: a control both
// disabled and selected reports Disabled, and a button then shows its Disabled values or the
// normal ones, not the Selected ones.
ControlState Control::state() const {
    if (!enabled_) return ControlState::Disabled;
    if (highlighted_) return ControlState::Highlighted;
    if (selected_) return ControlState::Selected;
    return ControlState::Normal;
}

void Control::addAction(ControlEvent event, std::function<void()> action) {
    // An empty function is dropped here, because calling one in sendActions would throw
    // std::bad_function_call.
    if (action) actions_.emplace(event, std::move(action));
}

void Control::removeActions(ControlEvent event) { actions_.erase(event); }

bool Control::hasActions(ControlEvent event) const { return actions_.count(event) > 0; }

void Control::sendActions(ControlEvent event) {
    // Copy first: an action may change the actions or release the control.
    std::vector<std::function<void()>> fns;
    // Equal keys of a multimap keep their insertion order, which makes the actions run in the
    // order they were added. With the copy, an action removed by an earlier one still runs this
    // time.
    auto range = actions_.equal_range(event);
    for (auto it = range.first; it != range.second; ++it) fns.push_back(it->second);
    // Held until the last action has returned, so the control outlives an action that lets go of
    // it.
    auto keep = sharedSelf();
    for (auto& fn : fns) fn();
}

bool Control::takesTouches() const { return View::takesTouches() && enabled_; }

// Both types store a Normal title color, which is what titleColor() falls back to for a state
// without its own.
Button::Button(Rect frame, ButtonType type) : Control(frame), type_(type) {
    if (type == ButtonType::System) {
        titleColors_[ControlState::Normal] = Color::rgb(0, 122, 255);
        titleFont_ = Font::system(15);
    } else {
        titleColors_[ControlState::Normal] = Color::white();
    }
}

std::string Button::title(ControlState s) const {
    auto it = titles_.find(s);
    // An empty title stored for a state is a value of its own and does not fall back; only
    // clearing it with nullopt brings the normal title back.
    if (it != titles_.end()) return it->second;
    it = titles_.find(ControlState::Normal);
    return it == titles_.end() ? "" : it->second;
}

void Button::setTitle(std::optional<std::string> title, ControlState s) {
    if (setForState(titles_, s, std::move(title))) DisplayChanges::noteChange();
}

Color Button::titleColor(ControlState s) const {
    auto it = titleColors_.find(s);
    if (it != titleColors_.end()) return it->second;
    it = titleColors_.find(ControlState::Normal);
    return it == titleColors_.end() ? Color::white() : it->second;
}

void Button::setTitleColor(Color c, ControlState s) {
    // The optional always holds a color, so a title color can be replaced but not cleared.
    if (setForState(titleColors_, s, std::optional<Color>(c))) DisplayChanges::noteChange();
}

std::optional<Image> Button::image(ControlState s) const {
    auto it = images_.find(s);
    if (it != images_.end()) return it->second;
    it = images_.find(ControlState::Normal);
    if (it == images_.end()) return std::nullopt;
    return it->second;
}

void Button::setImage(std::optional<Image> image, ControlState s) {
    if (setForState(images_, s, std::move(image))) DisplayChanges::noteChange();
}

std::optional<Image> Button::backgroundImage(ControlState s) const {
    auto it = backgroundImages_.find(s);
    if (it != backgroundImages_.end()) return it->second;
    it = backgroundImages_.find(ControlState::Normal);
    if (it == backgroundImages_.end()) return std::nullopt;
    return it->second;
}

void Button::setBackgroundImage(std::optional<Image> image, ControlState s) {
    if (setForState(backgroundImages_, s, std::move(image))) DisplayChanges::noteChange();
}

bool Button::handleTap(Point) {
    if (!isEnabled()) return true;  // a disabled button swallows the touch
    sendActions(ControlEvent::TouchUpInside);
    // True ends the climb through the superviews in Driver::tap.
    return true;
}

std::string Button::visibleText() const {
    std::string t = currentTitle();
    if (!t.empty()) return t;
    if (auto img = currentImage()) return img->name;
    return "";
}

Size Button::sizeThatFits(Size) const {
    // A title of display width 3 in a font of size 15 takes 3 * 15 * 0.55 = 24.75 by 15 * 1.2 =
    // 18, which rounds up to 25 by 18 without insets. A picture adds its width to the title's,
    // while the taller of the two sets the height.
    double w = displayWidth(currentTitle()) * titleFont_.size * 0.55;
    double h = titleFont_.size * 1.2;
    if (auto img = currentImage()) {
        w += img->size.width;
        h = std::max(h, img->size.height);
    }
    return {std::ceil(w + contentInsets_.left + contentInsets_.right), std::ceil(h + contentInsets_.top + contentInsets_.bottom)};
}

// Takes only the origin of the given frame; the size is fixed at 51 by 31.
Switch::Switch(Rect frame) : Control(Rect{frame.x, frame.y, 51, 31}) {}

// Sends no action; only a tap does.
void Switch::setOn(bool on, bool) { update(on_, on); }

bool Switch::handleTap(Point) {
    if (!isEnabled()) return true;
    update(on_, !on_);
    sendActions(ControlEvent::ValueChanged);
    sendActions(ControlEvent::TouchUpInside);
    return true;
}

SegmentedControl::SegmentedControl(std::vector<std::string> items, Rect frame) : Control(frame), items_(std::move(items)) {
    // Creates the buttons without adding them as subviews; layoutSubviews does that later.
    rebuild();
}

std::string SegmentedControl::titleForSegment(int i) const {
    return i >= 0 && i < numberOfSegments() ? items_[static_cast<size_t>(i)] : "";
}

void SegmentedControl::setTitleForSegment(const std::string& title, int i) {
    if (i < 0 || i >= numberOfSegments()) return;
    // Both the list and the button are changed: the button shows the title now, and the list
    // carries it into the next rebuild.
    update(items_[static_cast<size_t>(i)], title);
    buttons_[static_cast<size_t>(i)]->setTitle(title);
}

void SegmentedControl::insertSegment(const std::string& title, int at) {
    at = std::clamp(at, 0, numberOfSegments());
    items_.insert(items_.begin() + at, title);
    // Keeps the same segment selected: with 1 selected, inserting at 0 makes it 2, and inserting
    // at 2 leaves it 1. No selection (-1) stays as it is, since the place is at least 0.
    if (selected_ >= at) ++selected_;
    DisplayChanges::noteChange();
    rebuild();
}

void SegmentedControl::removeAllSegments() {
    items_.clear();
    // Cleared before rebuild(), which reads the selection.
    selected_ = -1;
    DisplayChanges::noteChange();
    rebuild();
}

void SegmentedControl::setSelectedSegmentIndex(int i) {
    // An index out of range, not just -1, clears the selection; the loop then deselects every
    // button.
    update(selected_, (i >= 0 && i < numberOfSegments()) ? i : -1);
    for (size_t k = 0; k < buttons_.size(); ++k) buttons_[k]->setSelected(static_cast<int>(k) == selected_);
}

std::shared_ptr<Button> SegmentedControl::segmentButton(int i) const {
    return i >= 0 && i < numberOfSegments() ? buttons_[static_cast<size_t>(i)] : nullptr;
}

// Makes one button for each item, in the same order, so that an index means the same segment in
// both lists. Each action holds its index from here, so inserting a segment needs a full rebuild.
void SegmentedControl::rebuild() {
    for (auto& b : buttons_) b->removeFromSuperview();
    buttons_.clear();
    for (size_t i = 0; i < items_.size(); ++i) {
        auto b = std::make_shared<Button>(Rect{}, ButtonType::Custom);
        b->setTitle(items_[i]);
        b->setTitleColor(tint_);
        b->setSelected(static_cast<int>(i) == selected_);
        int index = static_cast<int>(i);
        // The button owns its action; a shared pointer to the button in it would be a cycle that
        // keeps the button alive.
        std::weak_ptr<Button> wb = b;
        b->addAction(ControlEvent::TouchUpInside, [wb, index] {
            auto button = wb.lock();
            if (!button) return;
            // The control is found through the button's superview, so a button not yet added by
            // layoutSubviews does nothing when tapped.
            if (auto self = std::dynamic_pointer_cast<SegmentedControl>(button->superview())) self->tapSegment(index);
        });
        buttons_.push_back(b);
    }
    setNeedsLayout();
}

// Splits the width evenly: three segments in a width of 300 get 100 each, at x 0, 100 and 200.
void SegmentedControl::layoutSubviews() {
    // Buttons are added here, once the control is held by a shared pointer.
    double w = buttons_.empty() ? 0 : frame().width / static_cast<double>(buttons_.size());
    for (size_t i = 0; i < buttons_.size(); ++i) {
        auto& b = buttons_[i];
        // Only a button that is not yet a child is added, so a repeated layout just moves the
        // buttons.
        if (b->superview().get() != this) addSubview(b);
        b->setFrame({w * static_cast<double>(i), 0, w, frame().height});
    }
}

void SegmentedControl::tapSegment(int i) {
    // The buttons have enabled flags of their own, so the flag of the whole control is checked
    // here.
    if (!isEnabled() || i == selected_) return;
    setSelectedSegmentIndex(i);
    sendActions(ControlEvent::ValueChanged);
}

CheckBox::CheckBox(Rect frame, std::string text, bool checked) : Control(frame), checked_(checked), text_(std::move(text)) {}

bool CheckBox::handleTap(Point) {
    if (!isEnabled()) return true;
    update(checked_, !checked_);
    sendActions(ControlEvent::ValueChanged);
    return true;
}

PageControl::PageControl(Rect frame) : Control(frame) {}

void PageControl::setNumberOfPages(int n) {
    // The count goes first, since the clamp of the current page reads it: going from 5 pages on
    // page 4 to 2 pages leaves page 1. The inner max keeps the upper bound at 0 when there are no
    // pages.
    update(pages_, std::max(0, n));
    update(current_, std::clamp(current_, 0, std::max(0, pages_ - 1)));
}

void PageControl::setCurrentPage(int p) { update(current_, std::clamp(p, 0, std::max(0, pages_ - 1))); }

bool PageControl::handleTap(Point) {
    if (!isEnabled()) return true;
    // On the last page a tap changes nothing and sends nothing, yet it still counts as handled.
    if (current_ + 1 < pages_) {
        update(current_, current_ + 1);
        sendActions(ControlEvent::ValueChanged);
    }
    return true;
}

std::string PageControl::visibleText() const {
    if (pages_ == 0 || (pages_ == 1 && hidesForSingle_)) return "";
    std::string s;
    // Three pages with the second one current give ".*.".
    for (int i = 0; i < pages_; ++i) s += (i == current_) ? "*" : ".";
    return s;
}

}  // namespace platform::ui
