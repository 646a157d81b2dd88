/*
 * Keeps a tree of views together with its geometry, touches, layout and text focus, records custom
 * strokes, and holds a per-thread journal of changes. Parents own their subviews through shared
 * pointers while each child points back weakly; finding the window, converting points and moving
 * focus all climb those back links, so they depend on the links being in place. Calls that alter
 * the tree or a frame note it in the journal, which either moves its revision or lists a label
 * whose text alone changed. Subviews are ordered from bottom to top, so the last one is asked
 * first for a touch.
 */
#include "platform/ui/View.h"

#include <algorithm>

#include "platform/ui/Views.h"
#include "platform/ui/Window.h"

namespace platform::ui {

void GraphicsContext::saveState() { saved_.push_back(state_); }

// Without a matching saveState this leaves the state as it is. Only the pen state is saved and
// restored, not the path being built.
void GraphicsContext::restoreState() {
    if (saved_.empty()) return;
    state_ = saved_.back();
    saved_.pop_back();
}

void GraphicsContext::setShadow(Size offset, double blur, Color color) {
    state_.shadowOffset = offset;
    state_.shadowBlur = blur;
    state_.shadowColor = color;
}

// Starts a new path; points gathered since the last strokePath are dropped.
void GraphicsContext::moveTo(Point p) {
    path_.clear();
    path_.push_back(p);
}

void GraphicsContext::lineTo(Point p) { path_.push_back(p); }

void GraphicsContext::strokePath() {
    // A path of fewer than two points records nothing. The state is copied into the stroke, so
    // later changes of colour or width leave recorded strokes as they were.
    if (path_.size() >= 2) strokes_.push_back({path_, state_});
    path_.clear();
}

namespace {

struct Journal {
    uint64_t revision = 1;
    uint64_t textSerial = 0;
    std::vector<DisplayChanges::Retexted> retexted;
};

Journal& journal() {
    thread_local Journal j;
    return j;
}

// Past this many labels retexted since the revision last moved, a change
// of text moves the revision too, so that the list stays short.
constexpr size_t kMostRetexted = 256;

}  // namespace

uint64_t DisplayChanges::revision() { return journal().revision; }

uint64_t DisplayChanges::textSerial() { return journal().textSerial; }

const std::vector<DisplayChanges::Retexted>& DisplayChanges::retexted() { return journal().retexted; }

void DisplayChanges::noteChange() {
    Journal& j = journal();
    ++j.revision;
    // The list holds only labels retexted at the current revision. Emptying it here also drops
    // pointers to labels that may be about to go, since the destructor of a view comes through
    // here.
    j.retexted.clear();
}

void DisplayChanges::noteText(Label& label) {
    Journal& j = journal();
    const uint64_t serial = ++j.textSerial;
    // A label already listed only gets a newer serial, which keeps it in the list once. The index
    // it remembers counts only while the revision still matches, and the entry must also point
    // back at this label, because revisions are counted per thread and equal numbers may come from
    // different journals.
    if (label.listedAt_ == j.revision && label.listIndex_ < j.retexted.size() && j.retexted[label.listIndex_].label == &label) {
        j.retexted[label.listIndex_].serial = serial;
        return;
    }
    // With 256 labels listed, a 257th moves the revision and empties the list instead of joining
    // it; the new revision already covers its text.
    if (j.retexted.size() >= kMostRetexted) {
        noteChange();
        return;
    }
    label.listedAt_ = j.revision;
    label.listIndex_ = j.retexted.size();
    j.retexted.push_back({&label, serial});
}

View::View(Rect frame) : frame_(frame) {}

// A view that goes takes what it showed with it; and a label it was may
// still be listed as retexted.
View::~View() { DisplayChanges::noteChange(); }

void View::setFrame(Rect frame) {
    if (frame == frame_) return;
    // Compared before frame_ is overwritten. A view that only moves keeps its layout, since its
    // subviews are placed relative to it.
    if (frame.width != frame_.width || frame.height != frame_.height) needsLayout_ = true;
    frame_ = frame;
    DisplayChanges::noteChange();
}

void View::setCenter(Point c) { setFrame({c.x - frame_.width / 2, c.y - frame_.height / 2, frame_.width, frame_.height}); }

void View::addSubview(std::shared_ptr<View> view) { insertSubview(std::move(view), subviews_.size()); }

void View::insertSubview(std::shared_ptr<View> view, size_t index) {
    // Adding a view to itself or to one of its own descendants would make a cycle of shared
    // pointers, so such calls, like null, change nothing.
    if (!view || view.get() == this || isDescendantOf(view.get())) return;
    // A view added again moves: take it out of its old place first, keeping
    // it alive meanwhile.
    std::shared_ptr<View> keep = view;
    if (auto old = view->superview()) {
        auto& sv = old->subviews_;
        auto it = std::find(sv.begin(), sv.end(), view);
        if (it != sv.end()) {
            // Taking the view out shifts later siblings down by one. With A, B, C, moving A to
            // index 2 leaves B, C and index 1, which gives B, A, C: A still lands just below C.
            if (old.get() == this && static_cast<size_t>(it - sv.begin()) < index && index > 0) --index;
            sv.erase(it);
        }
    }
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
    view->superview_ = weak_from_this();
    // While this view is still in its constructor no shared pointer holds it, so weak_from_this is
    // empty and the child gets no parent link. The flag makes repairLinks set it later.
    if (view->superview_.expired()) linksPending_ = true;
    // The added view is held by a shared pointer by now, so links its constructor could not make
    // can be made here.
    if (view->linksPending_) view->repairLinks();
    needsLayout_ = true;
    DisplayChanges::noteChange();
    view->didMoveToSuperview();
}

void View::insertSubviewBelow(std::shared_ptr<View> view, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& v) { return v.get() == sibling; });
    // The index is found before any move; insertSubview corrects it when the view already stands
    // lower among these subviews. An unknown sibling puts the view on top.
    insertSubview(std::move(view), it == subviews_.end() ? subviews_.size() : static_cast<size_t>(it - subviews_.begin()));
}

void View::insertSubviewAbove(std::shared_ptr<View> view, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& v) { return v.get() == sibling; });
    insertSubview(std::move(view), it == subviews_.end() ? subviews_.size() : static_cast<size_t>(it - subviews_.begin()) + 1);
}

void View::removeFromSuperview() {
    auto parent = superview();
    if (!parent) {
        superview_.reset();
        return;
    }
    // Resigning finds the window through the superview link, so it has to happen before that link
    // is cut.
    if (isFirstResponder()) resignFirstResponder();
    // The caller may hold the only other reference; keep this view alive
    // until the removal is complete.
    auto keep = sharedSelf();
    auto& sv = parent->subviews_;
    sv.erase(std::remove_if(sv.begin(), sv.end(), [&](const auto& v) { return v.get() == this; }), sv.end());
    superview_.reset();
    parent->needsLayout_ = true;
    DisplayChanges::noteChange();
    didMoveToSuperview();
}

void View::bringSubviewToFront(const View* child) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& v) { return v.get() == child; });
    if (it == subviews_.end()) return;
    // This copy owns the view between the erase and the insertion, when the list may have held the
    // last reference.
    auto v = *it;
    subviews_.erase(it);
    subviews_.push_back(v);
    DisplayChanges::noteChange();
}

void View::sendSubviewToBack(const View* child) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& v) { return v.get() == child; });
    if (it == subviews_.end()) return;
    auto v = *it;
    subviews_.erase(it);
    subviews_.insert(subviews_.begin(), v);
    DisplayChanges::noteChange();
}

bool View::isDescendantOf(const View* ancestor) const {
    if (!ancestor) return false;
    for (const View* v = this; v; v = v->superview_.lock().get())
        if (v == ancestor) return true;
    return false;
}

std::shared_ptr<View> View::viewWithTag(int tag) {
    // Views start with tag 0, so a search for 0 gives this view itself unless it was given another
    // tag.
    if (tag_ == tag) return sharedSelf();
    for (auto& s : subviews_)
        if (auto f = s->viewWithTag(tag)) return f;
    return nullptr;
}

Window* View::window() const {
    const View* v = this;
    std::shared_ptr<View> hold;
    while (v) {
        if (auto w = dynamic_cast<const Window*>(v)) return const_cast<Window*>(w);
        // The new parent is locked before the old hold is released, and hold then keeps it alive
        // while v points at it.
        hold = v->superview_.lock();
        v = hold.get();
    }
    return nullptr;
}

bool View::pointInside(Point p) const { return bounds().contains(p); }

bool View::takesTouches() const { return !hidden_ && alpha_ > 0.01 && userInteraction_; }

std::shared_ptr<View> View::hitTest(Point p) {
    // A point outside this view ends the search here, so a subview that sticks out of its parent
    // gets no touches on the part outside.
    if (!takesTouches() || !pointInside(p)) return nullptr;
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        const auto& s = *it;
        // From this view's coordinates into the subview's, scroll offset included: a point at y
        // 120 over a subview at y 100 scrolled by 50 becomes 70.
        Point local{p.x - s->frame_.x + s->boundsOrigin_.x, p.y - s->frame_.y + s->boundsOrigin_.y};
        if (auto hit = s->hitTest(local)) return hit;
    }
    // Null lets the caller's loop go on to the sibling beneath.
    return passThrough_ ? nullptr : sharedSelf();
}

bool View::handleTap(Point) {
    if (tapHandler_) {
        auto fn = tapHandler_;  // the handler may replace itself
        fn();
        return true;
    }
    return false;
}

Point View::convertToWindow(Point p) const {
    Point out{p.x - boundsOrigin_.x + frame_.x, p.y - boundsOrigin_.y + frame_.y};
    auto parent = superview();
    // Stops below the window, whose own position therefore does not count: the result is relative
    // to the window's top left corner.
    while (parent && !dynamic_cast<Window*>(parent.get())) {
        out.x += parent->frame_.x - parent->boundsOrigin_.x;
        out.y += parent->frame_.y - parent->boundsOrigin_.y;
        parent = parent->superview();
    }
    return out;
}

Rect View::frameInWindow() const {
    if (dynamic_cast<const Window*>(this)) return {0, 0, frame_.width, frame_.height};
    // The bounds' origin cancels out in the conversion, leaving the frame's corner: with x 10 and
    // an offset of 50, 50 - 50 + 10 = 10.
    Point o = convertToWindow(boundsOrigin_);
    return {o.x, o.y, frame_.width, frame_.height};
}

Rect View::visibleRectInWindow() const {
    Rect r = frameInWindow();
    for (auto p = superview(); p; p = p->superview()) {
        bool isWindow = dynamic_cast<Window*>(p.get()) != nullptr;
        // The window cuts whatever its clipping flag says; other ancestors cut only when they
        // clip.
        if (isWindow || p->clipsToBounds_) r = r.intersection(p->frameInWindow());
    }
    return r;
}

bool View::isEffectivelyHidden() const {
    for (const View* v = this; v; v = v->superview_.lock().get())
        if (v->hidden_ || v->alpha_ <= 0.01) return true;
    return false;
}

void View::repairLinks() {
    auto self = weak_from_this();
    // Still under construction: the pending flag stays set, so a later call tries again.
    if (self.expired()) return;
    linksPending_ = false;
    for (auto& s : subviews_) {
        if (s->superview_.lock().get() != this) s->superview_ = self;
        if (s->linksPending_) s->repairLinks();
    }
}

void View::layoutIfNeeded() {
    if (linksPending_) repairLinks();
    if (needsLayout_) {
        // Cleared before the layout runs, so a mark set during it survives for the next call.
        needsLayout_ = false;
        layoutSubviews();
    }
    // Copy: layout may add or remove views.
    auto subs = subviews_;
    // A view added to this one meanwhile waits for the next call; one removed is still laid out,
    // kept alive by the copy.
    for (auto& s : subs) s->layoutIfNeeded();
}

void View::sizeToFit() {
    // The base sizeThatFits answers with the current size, so without an override nothing changes.
    Size s = sizeThatFits({0, 0});
    setFrame({frame_.x, frame_.y, s.width, s.height});
}

GraphicsContext View::draw() {
    GraphicsContext ctx;
    drawRect(ctx, bounds());
    return ctx;
}

bool View::becomeFirstResponder() {
    if (!canBecomeFirstResponder()) return false;
    Window* w = window();
    if (!w) return false;
    auto current = w->firstResponder();
    if (current.get() == this) return true;
    // The present holder may refuse to resign, and then it keeps the focus. It gives it up before
    // this view takes it, so the window never has two.
    if (current && !current->resignFirstResponder()) return false;
    w->setFirstResponder(sharedSelf());
    return true;
}

bool View::resignFirstResponder() {
    Window* w = window();
    // Clears the focus only when this view holds it; otherwise another view's focus is left alone
    // and the answer is still true.
    if (w && w->firstResponder().get() == this) w->setFirstResponder(nullptr);
    return true;
}

bool View::isFirstResponder() const {
    Window* w = window();
    return w && w->firstResponder().get() == this;
}

bool View::endEditing(bool) {
    Window* w = window();
    if (!w) return true;
    auto fr = w->firstResponder();
    // A responder outside this subtree is left alone and counts as success; one inside decides the
    // result by its own answer.
    if (fr && fr->isDescendantOf(this)) return fr->resignFirstResponder();
    return true;
}

}  // namespace platform::ui
