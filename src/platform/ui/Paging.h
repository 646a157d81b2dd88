#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/loop/MainLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Controls.h"

namespace platform::ui {

class Carousel;

class CarouselDataSource {
public:
    virtual ~CarouselDataSource() = default;
    virtual int numberOfItems(Carousel&) = 0;
    // Shows item index in the carousel's picture view.
    virtual void configureItem(Carousel&, int index, ImageView& view) = 0;
};

class CarouselDelegate {
public:
    virtual ~CarouselDelegate() = default;
    virtual void didSelectItem(Carousel&, int /*index*/) {}
};

// The image carousel: one picture at a time with a page indicator, turning
// by itself every autoScrollInterval seconds (on the main loop's clock)
// and by swipes; a tap reports the picture shown.
class Carousel : public View {
public:
    explicit Carousel(Rect frame = {});
    ~Carousel() override;
    std::string kind() const override { return "Carousel"; }

    std::weak_ptr<CarouselDataSource> dataSource() const { return dataSource_; }
    void setDataSource(std::weak_ptr<CarouselDataSource> d) { dataSource_ = std::move(d); }
    std::weak_ptr<CarouselDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<CarouselDelegate> d) { delegate_ = std::move(d); }

    void reloadData();
    int numberOfItems() const { return count_; }
    int currentIndex() const { return current_; }
    void scrollToIndex(int i);
    double autoScrollInterval() const { return interval_; }
    // 0 stops the turning.
    void setAutoScrollInterval(double seconds);
    std::shared_ptr<PageControl> pageControl() const { return pageControl_; }
    // Where the indicator sits: any number the caller's component knows;
    // kept for reading back.
    int pageControlPosition() const { return pageControlPosition_; }
    void setPageControlPosition(int p) { pageControlPosition_ = p; }
    bool showsPageControl() const { return !pageControl_->isHidden(); }
    void setShowsPageControl(bool s) { pageControl_->setHidden(!s); }
    std::shared_ptr<ImageView> imageView() const { return imageView_; }

    bool handleTap(Point p) override;
    bool handleSwipe(int dx, int dy) override;
    void layoutSubviews() override;

private:
    void show(int i);
    void arm();
    std::weak_ptr<CarouselDataSource> dataSource_;
    std::weak_ptr<CarouselDelegate> delegate_;
    std::shared_ptr<ImageView> imageView_;
    std::shared_ptr<PageControl> pageControl_;
    int count_ = 0;
    int current_ = 0;
    double interval_ = 0;
    int pageControlPosition_ = 0;
    TimerToken timer_;
};

struct IntroPage {
    std::string title;
    std::string desc;
    std::string desc2;
    std::string imageName;
    ViewPtr customView;  // laid over the page (a start button, say)
};

class IntroView;

class IntroViewDelegate {
public:
    virtual ~IntroViewDelegate() = default;
    virtual void introDidFinish(IntroView&) {}
};

// The paged first-run intro: one page at a time with a page indicator;
// swiping past the last page (or finish()) closes it and tells the delegate.
class IntroView : public View {
public:
    IntroView(Rect frame, std::vector<IntroPage> pages);
    std::string kind() const override { return "IntroView"; }

    std::weak_ptr<IntroViewDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<IntroViewDelegate> d) { delegate_ = std::move(d); }
    const std::vector<IntroPage>& pages() const { return pages_; }
    int currentPage() const { return current_; }
    void setCurrentPage(int p);
    // Adds the intro to the view; it fades in over duration seconds.
    void showInView(const ViewPtr& parent, double duration);
    void finish();

    bool handleSwipe(int dx, int dy) override;
    void layoutSubviews() override;

private:
    std::vector<IntroPage> pages_;
    int current_ = 0;
    bool finished_ = false;
    std::weak_ptr<IntroViewDelegate> delegate_;
    std::shared_ptr<Label> title_, desc_, desc2_;
    std::shared_ptr<ImageView> image_;
    std::shared_ptr<PageControl> pageControl_;
    ViewPtr shownCustom_;
};

}  // namespace platform::ui
