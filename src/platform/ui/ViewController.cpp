/*
 * Runs the life of a screen: its view is built on first use, its appearance callbacks follow a
 * four-state cycle, and it can be presented over a window or held by a navigation stack or a tab
 * bar. A change of screen follows one pattern: beginAppearance on the screen leaving and the one
 * arriving, then the swap of views, then endAppearance on both. In the two containers the swap is
 * layoutContent, which also runs whenever their ContainerView is laid out. Owners hold screens
 * strongly while links back to a parent or presenter are weak, so the links form no cycles.
 * Controllers need to be held by a shared pointer, because those links and the layout callbacks
 * come from weak_from_this().
 */
#include "platform/ui/ViewController.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace platform::ui {

namespace {

// Falls back to the raw name when demangling fails, so a name always comes back.
std::string demangle(const char* name) {
    int status = 0;
    char* out = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string s = (status == 0 && out) ? out : name;
    // __cxa_demangle allocates its result with malloc, so it is released with free once s holds a
    // copy; after a failure out is null and free does nothing.
    std::free(out);
    // The bare class name, without namespaces.
    auto pos = s.rfind("::");
    // For "app::ui::HomeScreen" rfind gives 7, and the text from 9 on is "HomeScreen".
    return pos == std::string::npos ? s : s.substr(pos + 2);
}

// The container view of a navigation or tab controller: its layout asks the
// controller to place the bar and the current screen.
class ContainerView : public View {
public:
    ContainerView(Rect frame, std::function<void()> layout) : View(frame), layout_(std::move(layout)) {}
    void layoutSubviews() override {
        if (layout_) layout_();
        // Bars follow the screens' items, which may change at any time
        // (noted where they change).
        setNeedsLayoutAgain();
    }

private:
    std::function<void()> layout_;
};

// Screens given before their container was held by a shared pointer (the
// root given to a constructor) get their parent at layout.
void adoptChildren(const std::shared_ptr<ViewController>& self, const std::vector<ViewControllerPtr>& children) {
    // Null while no shared pointer holds the controller yet; the next layout tries again.
    if (!self) return;
    for (auto& vc : children)
        if (vc->parentViewController() != self) vc->setParent(self);
}

// Made on the first layout: the area for the current screen, with the bar
// above it so that it keeps its touches.
void makeContainer(ViewPtr& container, const ViewPtr& host, const ViewPtr& bar) {
    // container is the controller's own member, passed by reference, so later layouts find it set
    // and add nothing twice.
    if (container) return;
    container = std::make_shared<View>();
    container->setPassesTouchesThrough(true);
    host->addSubview(container);
    host->addSubview(bar);
}

// Only the current screen's view stays in the container, across its width.
void showOnly(const ViewPtr& container, const ViewControllerPtr& current, double width) {
    ViewPtr shown = current ? current->view() : nullptr;
    // A copy of the list, so removing views below does not disturb the loop.
    auto subs = container->subviews();
    for (auto& s : subs)
        if (s != shown) s->removeFromSuperview();
    if (shown) {
        if (shown->superview() != container) container->addSubview(shown);
        // The frame is in the container's coordinates and takes its height, so callers size the
        // container before calling this.
        shown->setFrame({0, 0, width, container->frame().height});
    }
}

}  // namespace

ViewController::ViewController() = default;
ViewController::~ViewController() = default;

// typeid on a polymorphic object gives the dynamic type, so a subclass reports its own name
// without overriding this.
std::string ViewController::className() const { return demangle(typeid(*this).name()); }

// loading_ stops a loadView that calls view() from recursing; such a call gets view_ as it stands,
// which may still be null.
ViewPtr ViewController::view() {
    if (!view_ && !loading_) {
        loading_ = true;
        loadView();
        // Covers an override of loadView that sets no view.
        if (!view_) view_ = std::make_shared<View>(Screen::main().bounds());
        loading_ = false;
        // Runs after view_ is set, so view() called from viewDidLoad returns the finished view.
        viewDidLoad();
    }
    return view_;
}

void ViewController::loadView() { view_ = std::make_shared<View>(Screen::main().bounds()); }

std::shared_ptr<NavigationController> ViewController::navigationController() const {
    // The walk starts at the parent, so a navigation controller never reports itself, and the
    // nearest one wins.
    for (auto p = parent_.lock(); p; p = p->parent_.lock())
        if (auto nav = std::dynamic_pointer_cast<NavigationController>(p)) return nav;
    // A screen presented from inside a navigation stack has none of its own.
    return nullptr;
}

std::shared_ptr<TabBarController> ViewController::tabBarController() const {
    // For a screen in a navigation stack inside a tab, the first step meets the navigation
    // controller, the cast fails, and the second step finds the tab bar controller.
    for (auto p = parent_.lock(); p; p = p->parent_.lock())
        if (auto tab = std::dynamic_pointer_cast<TabBarController>(p)) return tab;
    return nullptr;
}

void ViewController::beginAppearance(bool appearing, bool animated) {
    if (appearing) {
        // A repeated begin is ignored, so viewWillAppear runs once per appearance. A screen that
        // is still Disappearing may turn back, and then gets viewDidAppear without
        // viewDidDisappear.
        if (appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared) return;
        appearance_ = Appearance::Appearing;
        // Kept for endAppearance, which takes no flag of its own.
        appearingAnimated_ = animated;
        // Loads the view first, so viewDidLoad comes before viewWillAppear.
        view();
        // Loading the view may already have sent this screen away again.
        if (appearance_ != Appearance::Appearing) return;
        viewWillAppear(animated);
    } else {
        if (appearance_ == Appearance::Disappeared || appearance_ == Appearance::Disappearing) return;
        appearance_ = Appearance::Disappearing;
        appearingAnimated_ = animated;
        viewWillDisappear(animated);
    }
    // The parent hears first, then the children on show. The list is returned by value and holds
    // strong pointers, so a callback may change the stack or tabs during the loop.
    for (auto& c : visibleChildren()) c->beginAppearance(appearing, animated);
}

// Completes whichever half beginAppearance started. The state is settled before the callback, so a
// callback that starts a new transition finds a finished one.
void ViewController::endAppearance() {
    if (appearance_ == Appearance::Appearing) {
        appearance_ = Appearance::Appeared;
        viewDidAppear(appearingAnimated_);
    } else if (appearance_ == Appearance::Disappearing) {
        appearance_ = Appearance::Disappeared;
        viewDidDisappear(appearingAnimated_);
    } else {
        // No transition is under way, so neither this screen nor its children are told anything.
        return;
    }
    for (auto& c : visibleChildren()) c->endAppearance();
}

void ViewController::presentViewController(std::shared_ptr<ViewController> vc, bool animated, std::function<void()> completion) {
    // A screen presents one other at a time, and a screen already presented elsewhere is refused;
    // the completion does not run in these cases.
    if (!vc || presented_ || vc->presenting_.lock()) return;
    vc->view();
    std::shared_ptr<Window> window = Application::shared().keyWindow();
    // The window holding this screen's view is preferred; the key window serves when the view is
    // on none.
    if (view_ && view_->window()) {
        if (auto w = std::dynamic_pointer_cast<Window>(view_->window()->sharedSelf())) window = w;
    }
    auto self = weak_from_this().lock();
    presented_ = vc;
    vc->presenting_ = self;
    vc->lastPresentAnimated_ = animated;
    lastPresentAnimated_ = animated;
    // Read before addPresented, since afterwards the last entry would be vc itself.
    auto below = window->presented().empty() ? window->rootViewController() : window->presented().back();
    bool show = window->isVisibleWindow();
    // The callbacks bracket the change: will-disappear, will-appear, the window update,
    // did-disappear, did-appear. A window that is not visible gets the update without them.
    if (show && below) below->beginAppearance(false, animated);
    if (show) vc->beginAppearance(true, animated);
    window->addPresented(vc);
    if (show && below) below->endAppearance();
    if (show) vc->endAppearance();
    if (completion) completion();
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion) {
    // What this screen presented takes precedence; only when there is nothing does the screen
    // dismiss itself through its presenter.
    auto target = presented_;
    auto presenter = weak_from_this().lock();
    if (!target) {
        presenter = presenting_.lock();
        if (!presenter) {
            // Nothing to dismiss, yet the completion still runs so that a caller waiting on it
            // carries on.
            if (completion) completion();
            return;
        }
        target = presenter->presented_;
    }
    lastPresentAnimated_ = animated;
    std::shared_ptr<Window> window = Application::shared().keyWindow();
    if (target->view_ && target->view_->window()) {
        if (auto w = std::dynamic_pointer_cast<Window>(target->view_->window()->sharedSelf())) window = w;
    }
    // Everything presented above the target goes with it.
    std::vector<ViewControllerPtr> gone;
    // If A presents B and B presents C, dismissing from A gives gone = {B, C}, with C on top. Only
    // C gets disappearance callbacks, as B got its own when C covered it.
    for (auto p = target; p; p = p->presented_) gone.push_back(p);
    const auto& list = window->presented();
    auto it = std::find(list.begin(), list.end(), target);
    ViewControllerPtr below;
    // The screen uncovered is the entry just before the target, or the window's root when the
    // target is the first one. It is looked up before the removals below change the list.
    if (it == list.begin()) below = window->rootViewController();
    else if (it != list.end()) below = *(it - 1);
    bool show = window->isVisibleWindow();
    auto top = gone.back();
    if (show) top->beginAppearance(false, animated);
    if (show && below) below->beginAppearance(true, animated);
    for (auto& g : gone) window->removePresented(g);
    // target and gone still hold the screens, so a screen that dismisses itself survives until its
    // last callback here has run.
    presenter->presented_ = nullptr;
    target->presenting_.reset();
    if (show) top->endAppearance();
    if (show && below) below->endAppearance();
    if (completion) completion();
}

NavigationController::NavigationController() = default;

NavigationController::NavigationController(ViewControllerPtr root) {
    if (root) stack_.push_back(std::move(root));
}

ViewControllerPtr NavigationController::visibleViewController() const {
    auto top = topViewController();
    // Looks one presentation deep: a screen presented by the presented one is not returned.
    if (top && top->presentedViewController()) return top->presentedViewController();
    return top;
}

void NavigationController::loadView() {
    // The controller owns the view and the view owns the closure, so a strong pointer captured
    // here would keep both alive for good.
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto v = std::make_shared<ContainerView>(Screen::main().bounds(), [weak] {
        if (auto self = std::static_pointer_cast<NavigationController>(weak.lock())) self->layoutContent();
    });
    setView(v);
    // Screens pushed before the view existed belong to this controller now.
    for (auto& vc : stack_) vc->setParent(weak_from_this().lock());
}

std::shared_ptr<NavigationBar> NavigationController::navigationBar() {
    view();
    if (!bar_) bar_ = std::make_shared<NavigationBar>(Rect{0, 0, Screen::main().size.width, kNavigationBarHeight});
    return bar_;
}

// The animation flag is ignored. Before the view is loaded only the choice is stored, and the
// first layout applies it.
void NavigationController::setNavigationBarHidden(bool hidden, bool) {
    barHidden_ = hidden;
    if (isViewLoaded()) view()->setNeedsLayout();
}

void NavigationController::layoutContent() {
    auto v = view();
    adoptChildren(weak_from_this().lock(), stack_);
    auto bar = navigationBar();
    makeContainer(container_, v, bar);
    Rect b = v->bounds();
    // The bar sits under the status bar when the controller fills the top
    // of the screen.
    double statusTop = std::max(0.0, Screen::main().statusBarHeight - v->frameInWindow().y);
    // With a statusBarHeight of 20, a view at window y 0 puts its bar at 20, while a view at y 50
    // gives max(0, -30) = 0.
    bar->setFrame({0, statusTop, b.width, kNavigationBarHeight});
    bar->setHidden(barHidden_);
    double top = barHidden_ ? statusTop : statusTop + kNavigationBarHeight;
    // The screen starts below the bar, or at statusTop when the bar is hidden. The height is held
    // at zero or more for views shorter than that offset.
    container_->setFrame({0, top, b.width, std::max(0.0, b.height - top)});
    auto current = topViewController();
    showOnly(container_, current, b.width);
    if (current) {
        // Bars follow the screens' items, which the screens change in
        // place at any time: each layout looks, and only a change is shown.
        const NavigationItem& item = current->navigationItem();
        // A missing item or view counts as an empty rectangle, so two missing ones compare equal.
        auto frameOf = [](const BarButtonItemPtr& i) {
            ViewPtr v = i ? i->view() : nullptr;
            return v ? v->frame() : Rect{};
        };
        BarShown shown{current.get(), item.leftBarButtonItem, item.rightBarButtonItem, frameOf(item.leftBarButtonItem),
                       frameOf(item.rightBarButtonItem), item.titleView ? item.titleView->frame() : Rect{}, item.titleView,
                       item.title, current->title(), item.hidesBackButton, stack_.size() > 1, bar->frame()};
        // barShown_ is empty before the first pass, so that one always fills the bar. The subview
        // count catches views added to or removed from the bar since, which the other fields would
        // not show.
        if (barShown_ == shown && bar->subviews().size() == barSubviewsShown_) return;
        std::function<void()> back;
        // At the root back stays empty, so the bar is given no back action.
        if (stack_.size() > 1) {
            std::weak_ptr<ViewController> weak = weak_from_this();
            back = [weak] {
                if (auto self = std::static_pointer_cast<NavigationController>(weak.lock())) self->popViewController(true);
            };
        }
        bar->show(item, current->title(), std::move(back));
        // Placing the views moves them: what is compared next time is
        // where they stand now.
        shown.leftFrame = frameOf(item.leftBarButtonItem);
        shown.rightFrame = frameOf(item.rightBarButtonItem);
        shown.titleFrame = item.titleView ? item.titleView->frame() : Rect{};
        barShown_ = std::move(shown);
        barSubviewsShown_ = bar->subviews().size();
    }
}

// Called after stack_ has changed, with the former top as from. Where both are the same screen, as
// when setViewControllers keeps the top, layout runs but no callbacks do.
void NavigationController::switchTop(const ViewControllerPtr& from, const ViewControllerPtr& to, bool animated) {
    if (!isViewLoaded()) return;
    bool show = isVisible();
    if (to) to->view();
    if (show && from && from != to) from->beginAppearance(false, animated);
    if (show && to && from != to) to->beginAppearance(true, animated);
    // Laid out at once rather than at the next drawing, so the views are already swapped when the
    // did-callbacks run.
    layoutContent();
    if (show && from && from != to) from->endAppearance();
    if (show && to && from != to) to->endAppearance();
}

void NavigationController::pushViewController(ViewControllerPtr vc, bool animated) {
    // A screen can be on the stack only once; pushing it again does nothing.
    if (!vc || std::find(stack_.begin(), stack_.end(), vc) != stack_.end()) return;
    auto from = topViewController();
    stack_.push_back(vc);
    // Set before switchTop, so viewDidLoad and viewWillAppear can already find the navigation
    // controller.
    vc->setParent(weak_from_this().lock());
    transitions_.push_back({"push", animated, vc->className()});
    switchTop(from, vc, animated);
}

ViewControllerPtr NavigationController::popViewController(bool animated) {
    if (stack_.size() <= 1) return nullptr;
    auto from = stack_.back();
    stack_.pop_back();
    auto to = topViewController();
    transitions_.push_back({"pop", animated, to ? to->className() : ""});
    switchTop(from, to, animated);
    // Cleared last, so the screen can still reach its navigation controller from its disappearance
    // callbacks.
    from->setParent(nullptr);
    return from;
}

std::vector<ViewControllerPtr> NavigationController::popToViewController(const ViewControllerPtr& vc, bool animated) {
    auto it = std::find(stack_.begin(), stack_.end(), vc);
    // Also returns nothing when vc is already on top, and records no transition.
    if (it == stack_.end() || it + 1 == stack_.end()) return {};
    auto from = stack_.back();
    // From A, B, C, D, going to B returns {C, D}; only D, the old top, gets disappearance
    // callbacks. The copy is taken before the erase so that the screens stay alive.
    std::vector<ViewControllerPtr> popped(it + 1, stack_.end());
    stack_.erase(it + 1, stack_.end());
    transitions_.push_back({"popTo", animated, vc->className()});
    switchTop(from, vc, animated);
    for (auto& p : popped) p->setParent(nullptr);
    return popped;
}

std::vector<ViewControllerPtr> NavigationController::popToRootViewController(bool animated) {
    if (stack_.size() <= 1) return {};
    auto from = stack_.back();
    std::vector<ViewControllerPtr> popped(stack_.begin() + 1, stack_.end());
    stack_.resize(1);
    transitions_.push_back({"popToRoot", animated, stack_.front()->className()});
    switchTop(from, stack_.front(), animated);
    for (auto& p : popped) p->setParent(nullptr);
    return popped;
}

void NavigationController::setViewControllers(std::vector<ViewControllerPtr> vcs, bool animated) {
    auto from = topViewController();
    // Only screens absent from the new list lose their parent.
    for (auto& old : stack_)
        if (std::find(vcs.begin(), vcs.end(), old) == vcs.end()) old->setParent(nullptr);
    stack_ = std::move(vcs);
    auto self = weak_from_this().lock();
    for (auto& vc : stack_) vc->setParent(self);
    auto to = topViewController();
    transitions_.push_back({"set", animated, to ? to->className() : ""});
    switchTop(from, to, animated);
}

std::vector<ViewControllerPtr> NavigationController::visibleChildren() const {
    // Screens further down are left out, so appearance changes of the controller reach the top
    // screen alone.
    if (auto top = topViewController()) return {top};
    return {};
}

TabBarController::TabBarController() = default;

void TabBarController::loadView() {
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto v = std::make_shared<ContainerView>(Screen::main().bounds(), [weak] {
        if (auto self = std::static_pointer_cast<TabBarController>(weak.lock())) self->layoutContent();
    });
    setView(v);
    for (auto& vc : tabs_) vc->setParent(weak_from_this().lock());
}

// Does not load the view, so the bar can be asked for early; layoutContent gives it its place and
// items.
std::shared_ptr<TabBar> TabBarController::tabBar() {
    if (!bar_) bar_ = std::make_shared<TabBar>(Rect{0, 0, Screen::main().size.width, kTabBarHeight});
    return bar_;
}

ViewControllerPtr TabBarController::selectedViewController() const {
    return selected_ >= 0 && selected_ < static_cast<int>(tabs_.size()) ? tabs_[static_cast<size_t>(selected_)] : nullptr;
}

void TabBarController::setViewControllers(std::vector<ViewControllerPtr> vcs) {
    auto from = selectedViewController();
    bool show = isVisible() && isViewLoaded();
    // Every old tab is cleared first, and those also in the new list get their parent back below.
    for (auto& old : tabs_) old->setParent(nullptr);
    tabs_ = std::move(vcs);
    auto self = weak_from_this().lock();
    for (auto& vc : tabs_) vc->setParent(self);
    // With index 3 selected and two new tabs, clamp gives 1. The empty case is kept apart because
    // clamp requires its upper bound not to be below its lower one, and here that would be -1.
    selected_ = tabs_.empty() ? 0 : std::clamp(selected_, 0, static_cast<int>(tabs_.size()) - 1);
    auto to = selectedViewController();
    if (show && from && from != to) from->beginAppearance(false, false);
    if (show && to && from != to) to->beginAppearance(true, false);
    if (isViewLoaded()) layoutContent();
    if (show && from && from != to) from->endAppearance();
    if (show && to && from != to) to->endAppearance();
}

void TabBarController::setSelectedIndex(int i) {
    // Choosing the current tab again causes no callbacks and no layout.
    if (i < 0 || i >= static_cast<int>(tabs_.size()) || i == selected_) return;
    auto from = selectedViewController();
    selected_ = i;
    auto to = selectedViewController();
    bool show = isVisible() && isViewLoaded();
    if (show) {
        // Loads the new tab's view before the old tab is told that it is leaving.
        to->view();
        from->beginAppearance(false, false);
        to->beginAppearance(true, false);
    }
    if (isViewLoaded()) layoutContent();
    if (show) {
        from->endAppearance();
        to->endAppearance();
    }
}

void TabBarController::userSelect(int i) {
    if (i < 0 || i >= static_cast<int>(tabs_.size())) return;
    // A strong copy, so the screen passed to the delegate outlives a delegate that replaces the
    // tabs.
    auto vc = tabs_[static_cast<size_t>(i)];
    auto d = delegate_.lock();
    if (d && !d->tabBarControllerShouldSelect(*this, *vc)) return;
    // Returns quietly when i is already selected, so the delegate's did-select is still called for
    // a tap on the current tab.
    setSelectedIndex(i);
    if (d) d->tabBarControllerDidSelect(*this, *vc);
}

void TabBarController::layoutContent() {
    auto v = view();
    adoptChildren(weak_from_this().lock(), tabs_);
    auto bar = tabBar();
    makeContainer(container_, v, bar);
    Rect b = v->bounds();
    // For a height of 480 and a bar height of 49, the screen gets 431 and the bar starts at y 431.
    container_->setFrame({0, 0, b.width, std::max(0.0, b.height - kTabBarHeight)});
    bar->setFrame({0, b.height - kTabBarHeight, b.width, kTabBarHeight});
    auto current = selectedViewController();
    showOnly(container_, current, b.width);
    // The tabs' items change in place at any time: each layout looks, and
    // only a change is shown.
    auto shownAs = [](const ViewControllerPtr& t) {
        // A copy, so filling in the screen's title leaves the tab's own item untouched.
        TabBarItem item = t->tabBarItem();
        if (item.title.empty()) item.title = t->title();
        return item;
    };
    // selectedShown_ starts at -1, which selected_ never is, so the first layout always fills the
    // bar. The sizes are compared here so that the loop can index itemsShown_ within range.
    bool same = selectedShown_ == selected_ && barFrameShown_ == bar->frame() && itemsShown_.size() == tabs_.size();
    for (size_t i = 0; same && i < tabs_.size(); ++i) {
        const TabBarItem& item = tabs_[i]->tabBarItem();
        // The stored items have their titles filled in: an untitled item on a screen titled "Home"
        // was stored as "Home". The copy for that comparison is made only when the title is empty.
        same = item == itemsShown_[i] || (item.title.empty() && shownAs(tabs_[i]) == itemsShown_[i]);
    }
    if (same) return;
    std::vector<TabBarItem> items;
    for (auto& t : tabs_) items.push_back(shownAs(t));
    itemsShown_ = items;
    selectedShown_ = selected_;
    barFrameShown_ = bar->frame();
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Taps go through userSelect, so the delegate can refuse them; the weak pointer makes a tap do
    // nothing once the controller is gone.
    bar->setItems(items, selected_, [weak](int i) {
        if (auto self = std::static_pointer_cast<TabBarController>(weak.lock())) self->userSelect(i);
    });
}

std::vector<ViewControllerPtr> TabBarController::visibleChildren() const {
    // Only the selected tab follows the controller on and off the window.
    if (auto s = selectedViewController()) return {s};
    return {};
}

}  // namespace platform::ui
