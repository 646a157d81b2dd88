#pragma once

#include <memory>

#include "platform/ui/Controls.h"

namespace platform::ui {

class ScrollView;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) {}
    virtual void scrollViewDidEndDecelerating(ScrollView&) {}
};

class RefreshControl;

// Content larger than the view, moved by its offset. Paging scroll views
// stop at multiples of their size.
class ScrollView : public View {
public:
    explicit ScrollView(Rect frame = {});
    std::string kind() const override { return "ScrollView"; }

    Size contentSize() const { return contentSize_; }
    void setContentSize(Size s);
    Point contentOffset() const { return boundsOrigin(); }
    void setContentOffset(Point p, bool animated = false);
    EdgeInsets contentInset() const { return inset_; }
    void setContentInset(EdgeInsets e) { update(inset_, e); }
    bool isPagingEnabled() const { return paging_; }
    void setPagingEnabled(bool p) { paging_ = p; }
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool s) { scrollEnabled_ = s; }
    bool bounces() const { return bounces_; }
    void setBounces(bool b) { bounces_ = b; }
    bool showsVerticalScrollIndicator() const { return showsV_; }
    void setShowsVerticalScrollIndicator(bool s) { showsV_ = s; }
    bool showsHorizontalScrollIndicator() const { return showsH_; }
    void setShowsHorizontalScrollIndicator(bool s) { showsH_ = s; }

    std::weak_ptr<ScrollViewDelegate> scrollDelegate() const { return scrollDelegate_; }
    void setScrollDelegate(std::weak_ptr<ScrollViewDelegate> d) { scrollDelegate_ = std::move(d); }

    // The pull-to-refresh control, above the content.
    std::shared_ptr<RefreshControl> refreshControl() const { return refresh_; }
    void setRefreshControl(std::shared_ptr<RefreshControl> r);

    // The largest offset the content allows (never below zero).
    Point maxContentOffset() const;
    // Moves the least needed to show the rectangle (in content coordinates).
    void scrollRectToVisible(Rect r, bool animated);
    // The user drags the content by (dx, dy) points and lets go.
    void userScroll(double dx, double dy);
    // The user pulls the top of the content down past the refresh threshold.
    void userPullDown();

    void layoutSubviews() override;
    // A swipe scrolls by one screenful (a page when paging).
    bool handleSwipe(int dx, int dy) override;

protected:
    virtual void contentOffsetChanged() {}

private:
    Size contentSize_;
    EdgeInsets inset_;
    bool paging_ = false;
    bool scrollEnabled_ = true;
    bool bounces_ = true;
    bool showsV_ = true, showsH_ = true;
    std::weak_ptr<ScrollViewDelegate> scrollDelegate_;
    std::shared_ptr<RefreshControl> refresh_;
};

// The pull-to-refresh control of a list. A pull past the threshold starts
// it refreshing and sends ValueChanged; it keeps refreshing (with the list
// held down under it) until endRefreshing.
class RefreshControl : public Control {
public:
    RefreshControl();
    std::string kind() const override { return "RefreshControl"; }
    bool isRefreshing() const { return refreshing_; }
    void beginRefreshing();
    void endRefreshing();
    // The user pulls: ignored while refreshing.
    void pull();
    const std::string& title() const { return title_; }
    void setTitle(std::string t) { update(title_, std::move(t)); }
    std::string visibleText() const override { return refreshing_ ? title_ : ""; }

    static constexpr double kHeight = 60;

private:
    bool refreshing_ = false;
    std::string title_ = "加载中...";
};

}  // namespace platform::ui
