/*
 * Checks which life cycle calls screens get, and in what order, as they are pushed, popped, put in
 * tabs, presented or made a window's root, and that bars redraw after their items change. Probe
 * screens append their calls to one log per test. take() hands out the entries so far and empties
 * the log, so each comparison covers just the steps since the last; where its result is ignored,
 * it clears away a set-up step.
 */
#include "ui/UiFixture.h"

using namespace platform::ui;

namespace {

// A screen that writes its life cycle into a shared log.
class Probe : public ViewController {
public:
    Probe(std::string name, std::shared_ptr<CallLog> log) : name_(std::move(name)), log_(std::move(log)) {}
    // The given name doubles as the class name, which is how it gets into the delegate's log and
    // the recorded transitions.
    std::string className() const override { return name_; }
    void viewDidLoad() override { log_->add(name_ + ".load"); }
    // A trailing * marks an animated change, here and in the three calls below, so A.willAppear*
    // and A.willAppear are told apart.
    void viewWillAppear(bool a) override { log_->add(name_ + ".willAppear" + (a ? "*" : "")); }
    void viewDidAppear(bool a) override { log_->add(name_ + ".didAppear" + (a ? "*" : "")); }
    void viewWillDisappear(bool a) override { log_->add(name_ + ".willDisappear" + (a ? "*" : "")); }
    void viewDidDisappear(bool a) override { log_->add(name_ + ".didDisappear" + (a ? "*" : "")); }

private:
    std::string name_;
    std::shared_ptr<CallLog> log_;
};

using Calls = std::vector<std::string>;

}  // namespace

class NavigationTest : public UiFixture {
protected:
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    std::shared_ptr<Probe> make(const std::string& n) { return std::make_shared<Probe>(n, log); }
    Calls take() {
        Calls c = log->calls;
        log->calls.clear();
        return c;
    }
};

TEST_F(NavigationTest, PushAndPopRunTheLifeCycleInOrderAndRecordAnimation) {
    auto a = make("A"), b = make("B"), c = make("C");
    auto nav = std::make_shared<NavigationController>(a);
    window->setRootViewController(nav);
    EXPECT_EQ(take(), (Calls{"A.load", "A.willAppear", "A.didAppear"}));

    // The pushed screen loads before either screen hears of the change; both then hear "will"
    // before either hears "did".
    nav->pushViewController(b, true);
    EXPECT_EQ(take(), (Calls{"B.load", "A.willDisappear*", "B.willAppear*", "A.didDisappear*", "B.didAppear*"}));
    EXPECT_EQ(b->navigationController(), nav);
    nav->pushViewController(c, false);
    take();
    nav->pushViewController(c, false);  // already there: nothing
    EXPECT_TRUE(take().empty());

    EXPECT_EQ(nav->popViewController(false), c);
    EXPECT_EQ(take(), (Calls{"C.willDisappear", "B.willAppear", "C.didDisappear", "B.didAppear"}));
    EXPECT_EQ(c->navigationController(), nullptr);

    nav->pushViewController(c, false);
    take();
    auto popped = nav->popToRootViewController(false);
    EXPECT_EQ(popped, (std::vector<ViewControllerPtr>{b, c}));
    // Only the screen on top and the one revealed hear of it.
    EXPECT_EQ(take(), (Calls{"C.willDisappear", "A.willAppear", "C.didDisappear", "A.didAppear"}));
    EXPECT_EQ(nav->popViewController(false), nullptr);

    std::vector<std::string> kinds;
    // Each entry becomes its kind, a * if animated, and the screen shown afterwards, so popping C
    // reads pop:B. Two calls left no entry because they changed nothing: the repeated push of C
    // and the pop at the root.
    for (auto& t : nav->transitions()) kinds.push_back(t.kind + (t.animated ? "*" : "") + ":" + t.screen);
    EXPECT_EQ(kinds, (std::vector<std::string>{"push*:B", "push:C", "pop:B", "push:C", "popToRoot:A"}));
}

// Going back to B in a stack of A, B, C, D removes the two above it. C was not showing before or
// after, so it is told nothing.
TEST_F(NavigationTest, PopToAScreenKeepsWhatLiesBelowIt) {
    auto a = make("A"), b = make("B"), c = make("C"), d = make("D");
    auto nav = std::make_shared<NavigationController>(a);
    window->setRootViewController(nav);
    for (auto& s : {b, c, d}) nav->pushViewController(s, false);
    take();
    EXPECT_EQ(nav->popToViewController(b, false), (std::vector<ViewControllerPtr>{c, d}));
    EXPECT_EQ(take(), (Calls{"D.willDisappear", "B.willAppear", "D.didDisappear", "B.didAppear"}));
    // X is not in the stack, so nothing is removed and A and B remain.
    EXPECT_TRUE(nav->popToViewController(make("X"), false).empty());
    EXPECT_EQ(nav->viewControllers().size(), 2u);
}

TEST_F(NavigationTest, TabsAndModalScreens) {
    auto a = make("A"), b = make("B"), m = make("M");
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({a, b});
    window->setRootViewController(tabs);
    EXPECT_EQ(take(), (Calls{"A.load", "A.willAppear", "A.didAppear"}));

    struct Watch : TabBarControllerDelegate, CallLog {
        bool allow = true;
        bool tabBarControllerShouldSelect(TabBarController&, ViewController& vc) override {
            add("should " + vc.className());
            return allow;
        }
        void tabBarControllerDidSelect(TabBarController&, ViewController& vc) override { add("did " + vc.className()); }
    };
    auto watch = std::make_shared<Watch>();
    tabs->setDelegate(watch);
    tabs->setSelectedIndex(1);  // in code: the delegate hears nothing
    EXPECT_EQ(take(), (Calls{"B.load", "A.willDisappear", "B.willAppear", "A.didDisappear", "B.didAppear"}));
    EXPECT_TRUE(watch->calls.empty());
    watch->allow = false;
    // Unlike setSelectedIndex, the driver's tap asks the delegate. It succeeds as a tap even
    // though the delegate says no: the index stays 1 and no "did" entry follows.
    ASSERT_TRUE(driver.selectTab(0));
    EXPECT_EQ(tabs->selectedIndex(), 1);
    EXPECT_EQ(watch->calls, (std::vector<std::string>{"should A"}));

    b->presentViewController(m, true);
    EXPECT_EQ(take(), (Calls{"M.load", "B.willDisappear*", "M.willAppear*", "B.didDisappear*", "M.didAppear*"}));
    EXPECT_EQ(driver.visibleViewController(), m);
    EXPECT_FALSE(driver.selectTab(0));  // the modal screen covers the tab bar
    m->dismissViewController(true);
    EXPECT_EQ(take(), (Calls{"M.willDisappear*", "B.willAppear*", "M.didDisappear*", "B.didAppear*"}));
    EXPECT_EQ(b->presentedViewController(), nullptr);
}

// The root replaces itself from inside its own viewDidLoad. S has not appeared by then and gets no
// willAppear or didAppear, yet it is still told that it leaves.
TEST_F(NavigationTest, AFirstScreenThatHandsOverWhileLoadingIsToldItLeft) {
    class Splash : public Probe {
    public:
        Splash(std::shared_ptr<CallLog> log, std::shared_ptr<Window> w, ViewControllerPtr next)
            : Probe("S", std::move(log)), window_(std::move(w)), next_(std::move(next)) {}
        void viewDidLoad() override {
            Probe::viewDidLoad();
            // Runs while the window is still bringing S up, so the window has to cope with its
            // root changing midway.
            window_->setRootViewController(next_);
        }

    private:
        // The window holds this screen as its root and the screen holds the window, so the two
        // keep each other alive until the root is replaced.
        std::shared_ptr<Window> window_;
        ViewControllerPtr next_;
    };
    auto main = make("Main");
    auto fresh = std::make_shared<Window>();
    fresh->setRootViewController(std::make_shared<Splash>(log, fresh, main));
    EXPECT_TRUE(take().empty());  // nothing loads before the window shows
    fresh->makeKeyAndVisible();
    EXPECT_EQ(take(), (Calls{"S.load", "S.willDisappear", "Main.load", "Main.willAppear", "S.didDisappear", "Main.didAppear"}));
    EXPECT_EQ(fresh->rootViewController(), main);
    EXPECT_EQ(fresh->subviews().front(), main->view());
}

TEST_F(NavigationTest, BarsFollowItemsTheScreensChangeInPlace) {
    // The containers show their bars again only when what they show
    // changed: each change below must still reach the drawing.
    auto a = make("A"), b = make("B");
    a->setTitle("甲");
    auto nav = std::make_shared<NavigationController>(a);
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({nav, b});
    nav->tabBarItem().title = "连接";
    b->tabBarItem().title = "我的";
    window->setRootViewController(tabs);
    auto shown = [&] { return renderText(*window); };
    // This drawing comes before any change, so the steps below test an update of bars already
    // shown and not their first set-up.
    EXPECT_NE(shown().find("甲"), std::string::npos);
    struct Step {
        std::function<void()> change;
        std::string shows;
    };
    // The steps build on each other: the last removes the button that the second put in. The text
    // it looks for was there already, so the search after the loop is what proves the removal.
    const std::vector<Step> steps{
        {[&] { a->navigationItem().title = "乙"; }, "乙"},
        {[&] { a->navigationItem().rightBarButtonItem = BarButtonItem::withTitle("编辑", [] {}); }, "[编辑]"},
        {[&] { b->tabBarItem().badgeValue = "3"; }, "[我的(3)]"},
        {[&] { nav->tabBarItem().title = "连上"; }, "[连上]"},
        {[&] { a->navigationItem().rightBarButtonItem = nullptr; }, "[连上]"},
    };
    for (const Step& s : steps) {
        s.change();
        const std::string text = shown();
        EXPECT_NE(text.find(s.shows), std::string::npos) << s.shows << "\n" << text;
    }
    EXPECT_EQ(shown().find("[编辑]"), std::string::npos);
}
