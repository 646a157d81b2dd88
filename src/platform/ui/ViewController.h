#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Bars.h"

namespace platform::ui {

class NavigationController;
class TabBarController;

// A screen. Its view is made on first use (loadView, then viewDidLoad); the
// appearance callbacks follow the screen on and off the window.
class ViewController : public std::enable_shared_from_this<ViewController> {
public:
    ViewController();
    virtual ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // The class name, for tests and the terminal front end.
    virtual std::string className() const;

    ViewPtr view();
    bool isViewLoaded() const { return static_cast<bool>(view_); }
    void setView(ViewPtr v) { view_ = std::move(v); }

    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    virtual void didReceiveMemoryWarning() {}

    const std::string& title() const { return title_; }
    void setTitle(std::string t) {
        if (t == title_) return;
        title_ = std::move(t);
        DisplayChanges::noteChange();
    }
    // The items are changed in place, through these: the bars show what
    // they hold at the next drawing.
    NavigationItem& navigationItem() {
        DisplayChanges::noteChange();
        return navItem_;
    }
    const NavigationItem& navigationItem() const { return navItem_; }
    TabBarItem& tabBarItem() {
        DisplayChanges::noteChange();
        return tabItem_;
    }

    // The controllers around this one (null when none).
    std::shared_ptr<ViewController> parentViewController() const { return parent_.lock(); }
    std::shared_ptr<NavigationController> navigationController() const;
    std::shared_ptr<TabBarController> tabBarController() const;
    std::shared_ptr<ViewController> presentedViewController() const { return presented_; }
    std::shared_ptr<ViewController> presentingViewController() const { return presenting_.lock(); }

    // Modal presentation over the whole window. The completion runs once the
    // screen is shown (at once: transitions take no time here).
    void presentViewController(std::shared_ptr<ViewController> vc, bool animated, std::function<void()> completion = {});
    // Dismisses the screen presented by this one, or this one when it was
    // presented.
    void dismissViewController(bool animated, std::function<void()> completion = {});
    bool lastPresentationAnimated() const { return lastPresentAnimated_; }

    // Whether the screen is on the window (between viewWillAppear and
    // viewWillDisappear).
    bool isVisible() const { return appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared; }

    // Weak pointer to this screen as one of its interfaces (for delegates).
    template <class T>
    std::weak_ptr<T> weakAs() {
        return std::dynamic_pointer_cast<T>(weak_from_this().lock());
    }

    // Container plumbing, used by the containers and the window.
    virtual std::vector<std::shared_ptr<ViewController>> visibleChildren() const { return {}; }
    void beginAppearance(bool appearing, bool animated);
    void endAppearance();
    void setParent(const std::shared_ptr<ViewController>& p) { parent_ = p; }

protected:
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    Appearance appearance() const { return appearance_; }
    // Lives as long as this controller: a view that calls back into its
    // controller checks it first (the view may be asked for while the
    // controller is still being constructed, before any weak pointer to it
    // exists).
    std::weak_ptr<void> aliveToken() const { return alive_; }

private:
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    ViewPtr view_;
    bool loading_ = false;
    std::string title_;
    NavigationItem navItem_;
    TabBarItem tabItem_;
    std::weak_ptr<ViewController> parent_;
    std::shared_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> presenting_;
    Appearance appearance_ = Appearance::Disappeared;
    bool appearingAnimated_ = false;
    bool lastPresentAnimated_ = false;
};

using ViewControllerPtr = std::shared_ptr<ViewController>;

// A record of a navigation step, for tests.
struct Transition {
    std::string kind;  // "push", "pop", "popTo", "popToRoot", "set"
    bool animated = false;
    std::string screen;  // class name of the screen pushed or left on top
};

// A stack of screens under a navigation bar.
class NavigationController : public ViewController {
public:
    NavigationController();
    explicit NavigationController(ViewControllerPtr root);
    std::string className() const override { return "NavigationController"; }

    const std::vector<ViewControllerPtr>& viewControllers() const { return stack_; }
    ViewControllerPtr topViewController() const { return stack_.empty() ? nullptr : stack_.back(); }
    // The top screen, or what it presented.
    ViewControllerPtr visibleViewController() const;

    void pushViewController(ViewControllerPtr vc, bool animated);
    // Returns the screen taken off, or null at the root.
    ViewControllerPtr popViewController(bool animated);
    // Returns the screens taken off; nothing when vc is not on the stack.
    std::vector<ViewControllerPtr> popToViewController(const ViewControllerPtr& vc, bool animated);
    std::vector<ViewControllerPtr> popToRootViewController(bool animated);
    void setViewControllers(std::vector<ViewControllerPtr> vcs, bool animated);

    std::shared_ptr<NavigationBar> navigationBar();
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);

    const std::vector<Transition>& transitions() const { return transitions_; }

    void loadView() override;
    std::vector<ViewControllerPtr> visibleChildren() const override;

private:
    friend class NavigationView;
    void switchTop(const ViewControllerPtr& from, const ViewControllerPtr& to, bool animated);
    void layoutContent();
    std::vector<ViewControllerPtr> stack_;
    std::shared_ptr<NavigationBar> bar_;
    ViewPtr container_;
    bool barHidden_ = false;
    std::vector<Transition> transitions_;
    // What the bar was last made to show: a layout that finds the same
    // leaves it as it is.
    struct BarShown {
        const void* screen = nullptr;
        BarButtonItemPtr left, right;
        Rect leftFrame, rightFrame, titleFrame;
        ViewPtr titleView;
        std::optional<std::string> title;
        std::string fallbackTitle;
        bool hidesBackButton = false, back = false;
        Rect barFrame;
        bool operator==(const BarShown&) const = default;
    };
    std::optional<BarShown> barShown_;
    size_t barSubviewsShown_ = 0;
};

class TabBarControllerDelegate {
public:
    virtual ~TabBarControllerDelegate() = default;
    virtual bool tabBarControllerShouldSelect(TabBarController&, ViewController&) { return true; }
    virtual void tabBarControllerDidSelect(TabBarController&, ViewController&) {}
};

// Screens side by side, one shown at a time, chosen by the tab bar. The
// delegate hears of the user's choices only; setting the index in code tells
// it nothing.
class TabBarController : public ViewController {
public:
    TabBarController();
    std::string className() const override { return "TabBarController"; }

    const std::vector<ViewControllerPtr>& viewControllers() const { return tabs_; }
    void setViewControllers(std::vector<ViewControllerPtr> vcs);
    int selectedIndex() const { return selected_; }
    void setSelectedIndex(int i);
    ViewControllerPtr selectedViewController() const;
    std::weak_ptr<TabBarControllerDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<TabBarControllerDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<TabBar> tabBar();

    // A tap on tab i by the user.
    void userSelect(int i);

    void loadView() override;
    std::vector<ViewControllerPtr> visibleChildren() const override;

private:
    friend class TabView;
    void layoutContent();
    std::vector<ViewControllerPtr> tabs_;
    int selected_ = 0;
    std::weak_ptr<TabBarControllerDelegate> delegate_;
    std::shared_ptr<TabBar> bar_;
    ViewPtr container_;
    // The items and the choice the bar was last made to show.
    std::vector<TabBarItem> itemsShown_;
    int selectedShown_ = -1;
    Rect barFrameShown_;
};

}  // namespace platform::ui
