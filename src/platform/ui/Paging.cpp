/*
 * Shows pages one at a time in two views that differ in where the content comes from and what
 * happens at the ends. The carousel asks a weakly held data source for its count and pictures,
 * wraps around, and turns by a one-shot timer that is armed again after each turn. The intro owns
 * its pages, stops at the first, and finishes when swiped past the last. Its page content is
 * filled in during layout, so changing the page only stores the index and requests a layout.
 */
#include "platform/ui/Paging.h"

#include <algorithm>

namespace platform::ui {

Carousel::Carousel(Rect frame) : View(frame) {
    imageView_ = std::make_shared<ImageView>(bounds());
    pageControl_ = std::make_shared<PageControl>();
    pageControl_->setUserInteractionEnabled(false);
    addSubview(imageView_);
    addSubview(pageControl_);
}

Carousel::~Carousel() { timer_.cancel(); }

// Must be called after the data source is set or its items change, since setting it loads nothing.
// A missing source counts as empty. The index is kept where possible: at index 4 with 3 items
// left, it becomes 2.
void Carousel::reloadData() {
    auto ds = dataSource_.lock();
    count_ = ds ? std::max(0, ds->numberOfItems(*this)) : 0;
    pageControl_->setNumberOfPages(count_);
    show(count_ == 0 ? 0 : std::min(current_, count_ - 1));
    arm();
}

// Expects an index already in range: reloadData clamps it and scrollToIndex wraps it.
void Carousel::show(int i) {
    current_ = i;
    pageControl_->setCurrentPage(i);
    if (count_ == 0) {
        imageView_->setImage(std::nullopt);
        return;
    }
    if (auto ds = dataSource_.lock()) ds->configureItem(*this, i, *imageView_);
}

void Carousel::scrollToIndex(int i) {
    if (count_ == 0) return;
    // The second modulo handles negative indexes, as % keeps the sign in C++: with 5 items, -1
    // gives 4 and 5 gives 0.
    show(((i % count_) + count_) % count_);
}

void Carousel::setAutoScrollInterval(double seconds) {
    interval_ = std::max(0.0, seconds);
    arm();
}

// Cancelling first keeps at most one turn pending. With fewer than two items or no interval the
// carousel stays still.
void Carousel::arm() {
    timer_.cancel();
    if (interval_ <= 0 || count_ < 2) return;
    // A strong pointer here would let the pending timer keep the carousel alive.
    std::weak_ptr<View> weak = weak_from_this();
    timer_ = MainLoop::main().postAfter(interval_, [weak] {
        auto self = std::static_pointer_cast<Carousel>(weak.lock());
        if (!self) return;
        self->scrollToIndex(self->current_ + 1);
        self->arm();
    });
}

bool Carousel::handleTap(Point) {
    if (count_ == 0) return false;
    // The delegate may let go of the carousel during the call, so it is held until the return.
    auto keep = sharedSelf();
    if (auto d = delegate_.lock()) d->didSelectItem(*this, current_);
    return true;
}

bool Carousel::handleSwipe(int dx, int) {
    if (count_ < 2 || dx == 0) return false;
    // A negative dx moves forward: from index 1, dx -1 shows index 2. The ends wrap.
    scrollToIndex(current_ - dx);
    arm();  // a swipe starts the interval again
    return true;
}

void Carousel::layoutSubviews() {
    Rect b = bounds();
    imageView_->setFrame(b);
    pageControl_->setFrame({0, b.height - 20, b.width, 20});
}

IntroView::IntroView(Rect frame, std::vector<IntroPage> pages) : View(frame), pages_(std::move(pages)) {
    setBackgroundColor(Color::white());
    image_ = std::make_shared<ImageView>();
    title_ = std::make_shared<Label>();
    title_->setFont(Font::boldSystem(20));
    title_->setTextAlignment(TextAlignment::Center);
    desc_ = std::make_shared<Label>();
    desc_->setTextAlignment(TextAlignment::Center);
    desc_->setNumberOfLines(0);
    desc2_ = std::make_shared<Label>();
    desc2_->setTextAlignment(TextAlignment::Center);
    pageControl_ = std::make_shared<PageControl>();
    pageControl_->setNumberOfPages(static_cast<int>(pages_.size()));
    for (auto v : std::vector<ViewPtr>{image_, title_, desc_, desc2_, pageControl_}) addSubview(v);
}

void IntroView::setCurrentPage(int p) {
    if (pages_.empty()) return;
    // With 3 pages, 7 becomes 2 and -1 becomes 0.
    current_ = std::clamp(p, 0, static_cast<int>(pages_.size()) - 1);
    pageControl_->setCurrentPage(current_);
    setNeedsLayout();
}

void IntroView::showInView(const ViewPtr& parent, double duration) {
    if (!parent) return;
    setFrame(parent->bounds());
    parent->addSubview(sharedSelf());
    setAlpha(1);
    animate(duration, {});
}

// The flag lets the delegate hear of the end once, even if finish() is called again. The view is
// held because leaving its parent may drop the last owner before the delegate is told.
void IntroView::finish() {
    if (finished_) return;
    finished_ = true;
    auto keep = sharedSelf();
    removeFromSuperview();
    if (auto d = delegate_.lock()) d->introDidFinish(*this);
}

bool IntroView::handleSwipe(int dx, int) {
    if (dx == 0 || pages_.empty()) return false;
    if (dx < 0 && current_ + 1 >= static_cast<int>(pages_.size())) {
        finish();
        return true;
    }
    // Swiping back on the first page stays there through the clamp, but still counts as handled.
    setCurrentPage(current_ - dx);
    return true;
}

void IntroView::layoutSubviews() {
    Rect b = bounds();
    if (pages_.empty()) return;
    const IntroPage& p = pages_[static_cast<size_t>(current_)];
    image_->setImageNamed(p.imageName);
    // The picture keeps its own size, centred across the width; without one the frame is empty.
    Size s = image_->image() ? image_->image()->size : Size{0, 0};
    image_->setFrame({(b.width - s.width) / 2, b.height * 0.15, s.width, s.height});
    title_->setText(p.title);
    title_->setFrame({20, b.height * 0.62, b.width - 40, 30});
    desc_->setText(p.desc);
    desc_->setFrame({20, b.height * 0.62 + 34, b.width - 40, 40});
    desc2_->setText(p.desc2);
    desc2_->setFrame({20, b.height * 0.62 + 76, b.width - 40, 24});
    pageControl_->setFrame({0, b.height - 40, b.width, 20});
    // A custom view shared by successive pages stays in place; another page's view is removed
    // before the new one is added.
    if (shownCustom_ && shownCustom_ != p.customView) shownCustom_->removeFromSuperview();
    shownCustom_ = p.customView;
    if (shownCustom_ && shownCustom_->superview().get() != this) addSubview(shownCustom_);
}

}  // namespace platform::ui
