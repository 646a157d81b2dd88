/*
 * Scrolls content by moving the origin of the view's bounds, so the content offset and that origin
 * are one value. Drags, swipes and requests to show a rectangle clamp a target and pass it to
 * setContentOffset, which tells the subclass hook first and the delegate second. The refresh
 * control uses the same route: it widens its scroll view's top inset while refreshing and takes
 * that space back at the end.
 */
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

ScrollView::ScrollView(Rect frame) : View(frame) { setClipsToBounds(true); }

void ScrollView::setContentSize(Size s) { update(contentSize_, s); }

// Left and top insets play no part here; callers use them, negated, as the lower limit. Content
// 1000 high with a bottom inset of 49 in a view 568 high gives 481.
Point ScrollView::maxContentOffset() const {
    return {std::max(0.0, contentSize_.width + inset_.right - frame().width),
            std::max(0.0, contentSize_.height + inset_.bottom - frame().height)};
}

void ScrollView::setContentOffset(Point p, bool) {
    // An unchanged offset ends here, so neither the hook nor the delegate hears of it.
    if (p == contentOffset()) return;
    setBoundsOrigin(p);
    setNeedsLayout();
    contentOffsetChanged();
    if (auto d = scrollDelegate_.lock()) d->scrollViewDidScroll(*this);
}

void ScrollView::scrollRectToVisible(Rect r, bool animated) {
    Point o = contentOffset();
    Rect b = bounds();
    if (r.maxY() > b.maxY()) o.y = r.maxY() - b.height;
    if (r.y < o.y) o.y = r.y;
    if (r.maxX() > b.maxX()) o.x = r.maxX() - b.width;
    if (r.x < o.x) o.x = r.x;
    Point m = maxContentOffset();
    o.x = std::clamp(o.x, -inset_.left, m.x);
    o.y = std::clamp(o.y, -inset_.top, m.y);
    setContentOffset(o, animated);
}

void ScrollView::userScroll(double dx, double dy) {
    if (!scrollEnabled_) return;
    // The view and its delegate are held to the end, since a callback may drop the last other
    // reference.
    auto keep = sharedSelf();
    auto d = scrollDelegate_.lock();
    if (d) d->scrollViewWillBeginDragging(*this);
    Point m = maxContentOffset();
    Point o = contentOffset();
    o.x = std::clamp(o.x + dx, -inset_.left, m.x);
    o.y = std::clamp(o.y + dy, -inset_.top, m.y);
    if (paging_) {
        double w = frame().width, h = frame().height;
        // Rounds to the nearest page: with w = 320, 200 becomes 320 and 150 becomes 0.
        if (w > 0) o.x = std::clamp(std::round(o.x / w) * w, 0.0, m.x);
        if (h > 0) o.y = std::clamp(std::round(o.y / h) * h, 0.0, m.y);
    }
    setContentOffset(o);
    if (d) d->scrollViewDidEndDragging(*this, true);
    if (d) d->scrollViewDidEndDecelerating(*this);
}

bool ScrollView::handleSwipe(int dx, int dy) {
    if (!scrollEnabled_) return false;
    Point m = maxContentOffset();
    // Content moves with the finger: a swipe to the left shows what is right.
    double mx = -dx * frame().width, my = -dy * frame().height;
    if ((mx == 0 || m.x <= 0) && (my == 0 || m.y <= 0)) return false;
    userScroll(mx, my);
    return true;
}

void ScrollView::userPullDown() {
    if (refresh_) refresh_->pull();
}

void ScrollView::setRefreshControl(std::shared_ptr<RefreshControl> r) {
    if (refresh_) refresh_->removeFromSuperview();
    refresh_ = std::move(r);
    setNeedsLayout();
}

void ScrollView::layoutSubviews() {
    if (refresh_) {
        if (refresh_->superview().get() != this) insertSubview(refresh_, 0);
        refresh_->setFrame({0, -RefreshControl::kHeight, frame().width, RefreshControl::kHeight});
    }
}

RefreshControl::RefreshControl() : Control(Rect{0, 0, 320, kHeight}) {}

void RefreshControl::beginRefreshing() {
    if (refreshing_) return;
    update(refreshing_, true);
    // The list stays pulled down so that the control shows.
    if (auto sv = std::dynamic_pointer_cast<ScrollView>(superview())) {
        EdgeInsets in = sv->contentInset();
        in.top += kHeight;
        sv->setContentInset(in);
        sv->setContentOffset({sv->contentOffset().x, -in.top});
    }
}

void RefreshControl::endRefreshing() {
    if (!refreshing_) return;
    update(refreshing_, false);
    if (auto sv = std::dynamic_pointer_cast<ScrollView>(superview())) {
        EdgeInsets in = sv->contentInset();
        in.top = std::max(0.0, in.top - kHeight);
        sv->setContentInset(in);
        // A list already scrolled further down keeps its place.
        if (sv->contentOffset().y < -in.top) sv->setContentOffset({sv->contentOffset().x, -in.top});
    }
}

void RefreshControl::pull() {
    if (refreshing_ || !isEnabled()) return;
    // Refreshing starts before the action is sent, so a handler may call endRefreshing at once.
    beginRefreshing();
    sendActions(ControlEvent::ValueChanged);
}

}  // namespace platform::ui
