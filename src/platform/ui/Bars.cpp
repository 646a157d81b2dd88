/*
 * Turns bar items into placed views for toolbars, navigation bars and tab bars. A BarButtonItem
 * builds its button on the first view() call that needs one and keeps it, so later title and
 * enabled changes go straight to that button, and a tap comes back through trigger(). A Toolbar
 * stores its items and adds their views during layout, while NavigationBar::show() and
 * TabBar::setItems() place everything at once from the bar's current frame. These two reuse their
 * own buttons between calls, so old handlers are removed before new ones are added.
 */
#include "platform/ui/Bars.h"

#include <algorithm>

namespace platform::ui {

namespace {
// The two spaces and None have no wording and give an empty title.
std::string systemTitle(SystemItem item) {
    switch (item) {
        case SystemItem::Done: return "完成";
        case SystemItem::Cancel: return "取消";
        case SystemItem::Edit: return "编辑";
        case SystemItem::Save: return "存储";
        case SystemItem::Add: return "+";
        default: return "";
    }
}
}  // namespace

// Items need to be owned by a shared_ptr, as here, because view() hands the button a weak link to
// its item.
std::shared_ptr<BarButtonItem> BarButtonItem::withTitle(std::string title, std::function<void()> action) {
    auto item = std::make_shared<BarButtonItem>();
    item->title_ = std::move(title);
    item->action_ = std::move(action);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withCustomView(ViewPtr view) {
    auto item = std::make_shared<BarButtonItem>();
    item->customView_ = std::move(view);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::system(SystemItem sys, std::function<void()> action) {
    auto item = std::make_shared<BarButtonItem>();
    item->system_ = sys;
    item->action_ = std::move(action);
    return item;
}

// An unset title falls back to the system item's wording. A button already made changes its text
// but keeps its frame.
void BarButtonItem::setTitle(std::optional<std::string> t) {
    title_ = std::move(t);
    if (button_) button_->setTitle(title_.value_or(systemTitle(system_)));
}

void BarButtonItem::setEnabled(bool e) {
    enabled_ = e;
    if (button_) button_->setEnabled(e);
    // A custom view follows the flag only when it is a Control; for other views the flag still
    // blocks trigger().
    if (auto c = std::dynamic_pointer_cast<Control>(customView_)) c->setEnabled(e);
}

void BarButtonItem::trigger() const {
    if (enabled_ && action_) {
        // The copy keeps the callable alive while it runs, even if the action calls setAction() on
        // this item.
        auto fn = action_;
        fn();
    }
}

ViewPtr BarButtonItem::view() {
    if (customView_) return customView_;
    if (isSpace()) return nullptr;
    if (!button_) {
        std::string t = title_.value_or(systemTitle(system_));
        // A positive width_ wins. Otherwise the width follows the text with 32 as the floor: a
        // displayWidth of 2 gives 26, raised to 32, and one of 4 gives 44.
        double w = width_ > 0 ? width_ : std::max(32.0, displayWidth(t) * 9.0 + 8);
        button_ = std::make_shared<Button>(Rect{0, 0, w, 30}, ButtonType::System);
        button_->setTitle(t);
        button_->setEnabled(enabled_);
        // The button lives inside the item, so it links back weakly.
        std::weak_ptr<BarButtonItem> weak = weak_from_this();
        button_->addAction(ControlEvent::TouchUpInside, [weak] {
            if (auto self = weak.lock()) self->trigger();
        });
    }
    return button_;
}

Toolbar::Toolbar(Rect frame) : View(frame) {}

void Toolbar::setItems(std::vector<BarButtonItemPtr> items) {
    // The old views go before items_ is replaced, since the bar finds them through their items. An
    // item in both lists is added again by the next layout.
    for (auto& it : items_)
        if (auto v = it->view()) v->removeFromSuperview();
    items_ = std::move(items);
    setNeedsLayout();
}

void Toolbar::layoutSubviews() {
    // Fixed items keep their widths; flexible spaces share what is left.
    const double margin = 8;
    double fixed = 0;
    int flexible = 0;
    // The first pass measures, the second places. In a 320 wide bar with two 50 wide buttons
    // around one flexible space, fixed is 116 and room 196, so the buttons start at 8 and 262 and
    // the last one ends 8 short of the edge.
    for (auto& it : items_) {
        if (it->systemItem() == SystemItem::FlexibleSpace) ++flexible;
        else if (it->systemItem() == SystemItem::FixedSpace) fixed += it->width();
        else if (auto v = it->view()) fixed += v->frame().width + margin;
    }
    // When the items need more than the bar has, room is 0: flexible spaces collapse and the last
    // items run past the right edge.
    double room = std::max(0.0, frame().width - margin - fixed);
    double flex = flexible ? room / flexible : 0;
    double x = margin;
    for (auto& it : items_) {
        if (it->systemItem() == SystemItem::FlexibleSpace) {
            x += flex;
            continue;
        }
        if (it->systemItem() == SystemItem::FixedSpace) {
            x += it->width();
            continue;
        }
        auto v = it->view();
        if (!v) continue;
        if (v->superview().get() != this) addSubview(v);
        Rect f = v->frame();
        v->setFrame({x, (frame().height - f.height) / 2, f.width, f.height});
        x += f.width + margin;
    }
}

NavigationBar::NavigationBar(Rect frame) : View(frame) { setBackgroundColor(Color::white(0.97)); }

void NavigationBar::setTitleTextAttributes(Color color, Font font) {
    // Both values are stored as well as applied, because show() creates the label later and reads
    // them then.
    titleColor_ = color;
    titleFont_ = std::move(font);
    if (titleLabel_) {
        titleLabel_->setTextColor(color);
        titleLabel_->setFont(titleFont_);
    }
}

void NavigationBar::place(const ViewPtr& v, double x) {
    if (!v) return;
    if (v->superview().get() != this) addSubview(v);
    Rect f = v->frame();
    v->setFrame({x, (frame().height - f.height) / 2, f.width, f.height});
}

void NavigationBar::show(const NavigationItem& item, const std::string& fallbackTitle, std::function<void()> back) {
    const double margin = 8;
    double w = frame().width;
    // A space item has no view, so on the left it counts as missing and the back button can take
    // its place.
    ViewPtr left = item.leftBarButtonItem ? item.leftBarButtonItem->view() : nullptr;
    ViewPtr right = item.rightBarButtonItem ? item.rightBarButtonItem->view() : nullptr;
    ViewPtr title = item.titleView;
    if (!title) {
        if (!titleLabel_) {
            titleLabel_ = std::make_shared<Label>(Rect{0, 0, 160, 30});
            titleLabel_->setTextAlignment(TextAlignment::Center);
            titleLabel_->setTextColor(titleColor_);
            titleLabel_->setFont(titleFont_);
        }
        // Only an unset title uses the fallback; a title set to an empty string is shown empty.
        titleLabel_->setText(item.title.value_or(fallbackTitle));
        title = titleLabel_;
    }
    if (!left && back && !item.hidesBackButton) {
        if (!backButton_) {
            backButton_ = std::make_shared<Button>(Rect{0, 0, 56, 30}, ButtonType::System);
            backButton_->setTitle("< 返回");
        }
        // One back button serves successive calls; without this, a tap would also run the actions
        // of earlier ones.
        backButton_->removeActions(ControlEvent::TouchUpInside);
        backButton_->addAction(ControlEvent::TouchUpInside, std::move(back));
        left = backButton_;
    }
    // Whatever is no longer shown leaves the bar.
    auto subs = subviews();
    // The loop walks a copy of the subviews, so removing one does not disturb it.
    for (auto& s : subs)
        if (s != left && s != right && s != title) s->removeFromSuperview();
    place(left, margin);
    // The null test is needed here because the width is read before place() can check. In a 320
    // wide bar a 50 wide right view starts at 262 and a 160 wide title at 80.
    if (right) place(right, w - margin - right->frame().width);
    if (title) place(title, (w - title->frame().width) / 2);
}

TabBar::TabBar(Rect frame) : View(frame) { setBackgroundColor(Color::white(0.97)); }

void TabBar::setItems(const std::vector<TabBarItem>& items, int selected, std::function<void(int)> onTap) {
    // Surplus buttons leave the bar; the others are kept and fully set up again below.
    while (buttons_.size() > items.size()) {
        buttons_.back()->removeFromSuperview();
        buttons_.pop_back();
    }
    while (buttons_.size() < items.size()) buttons_.push_back(std::make_shared<Button>(Rect{}, ButtonType::Custom));
    // Four items in a 320 wide bar get 80 each, so index 2 starts at 160. An empty list skips the
    // division.
    double w = items.empty() ? 0 : frame().width / static_cast<double>(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        auto& b = buttons_[i];
        const auto& item = items[i];
        std::string title = item.title;
        if (item.badgeValue) title += "(" + *item.badgeValue + ")";
        b->setTitle(title);
        b->setTitleColor(Color::gray());
        b->setTitleColor(Color::rgb(0, 122, 255), ControlState::Selected);
        b->setImage(item.image);
        b->setImage(item.selectedImage ? item.selectedImage : item.image, ControlState::Selected);
        // A selected value outside the list, such as -1, leaves every button unselected.
        b->setSelected(static_cast<int>(i) == selected);
        b->removeActions(ControlEvent::TouchUpInside);
        int index = static_cast<int>(i);
        b->addAction(ControlEvent::TouchUpInside, [onTap, index] {
            if (onTap) onTap(index);
        });
        if (b->superview().get() != this) addSubview(b);
        b->setFrame({w * static_cast<double>(i), 0, w, frame().height});
    }
}

std::shared_ptr<Button> TabBar::buttonAt(int i) const {
    return i >= 0 && i < count() ? buttons_[static_cast<size_t>(i)] : nullptr;
}

}  // namespace platform::ui
