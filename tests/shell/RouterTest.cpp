#include "shell/QNAppDelegate.h"
#include "shell/QNScreenRouter.h"
#include "tests/TempHome.h"
#include "ui/UiFixture.h"

using namespace platform::ui;

namespace {

// The shape a test gives the application when it needs a root navigation
// controller: a plain tab controller at the bottom of it.
struct TestTabs : QNMainTabViewController {
    void selectAtIndex(int i) override {
        if (i == 0 || i == 1) setSelectedIndex(i);
    }
};

struct TestDelegate : QNAppDelegate {
    explicit TestDelegate(std::shared_ptr<Window> w) { window_ = std::move(w); }
    void goMainViewController(bool selectMine) override {
        auto tabs = std::make_shared<TestTabs>();
        tabs->setViewControllers({std::make_shared<ViewController>(), std::make_shared<ViewController>()});
        mainTabViewController_ = tabs;
        window_->setRootViewController(std::make_shared<NavigationController>(tabs));
        if (selectMine) tabs->selectAtMyInfo();
    }
};

struct Titled : ViewController {
    explicit Titled(std::string t) { setTitle(std::move(t)); }
};

}  // namespace

class RouterTest : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        QNScreenRouter::shared().resetForTests();
        delegate = std::make_shared<TestDelegate>(window);
        QNAppDelegate::install(delegate);
    }
    void TearDown() override {
        QNScreenRouter::shared().resetForTests();
        QNAppDelegate::resetForTests();
        UiFixture::TearDown();
    }
    std::shared_ptr<TestDelegate> delegate;
    TempHome home;  // a refused screen is logged
};

TEST_F(RouterTest, DelegateGettersFollowTheHandOver) {
    window->setRootViewController(std::make_shared<Titled>("splash"));
    auto d = QNAppDelegate::getMainAppDelegate();
    EXPECT_EQ(d->getMainViewController(), nullptr);  // the splash screen is no navigation controller
    EXPECT_EQ(d->getMainTabViewController(), nullptr);

    d->goMainViewController(true);
    auto nav = d->getMainViewController();
    ASSERT_NE(nav, nullptr);
    EXPECT_EQ(nav->viewControllers().front(), d->getMainTabViewController());
    EXPECT_EQ(d->getMainTabViewController()->getCurSelectIndex(), 1);
    d->getMainTabViewController()->selectAtIndex(7);  // out of range: nothing
    EXPECT_EQ(d->getMainTabViewController()->getCurSelectIndex(), 1);
}

TEST_F(RouterTest, OpensInstalledScreensOnTheRightNavigationControllerAndRefusesOthers) {
    delegate->goMainViewController(false);
    auto root = delegate->getMainViewController();
    auto& router = QNScreenRouter::shared();

    std::shared_ptr<NavigationController> seenNav;
    router.install(QNScreen::WebPage, [&](const platform::Json& args, const std::shared_ptr<NavigationController>& nav) {
        seenNav = nav;
        return std::make_shared<Titled>(args.value("url", ""));
    });
    ASSERT_TRUE(router.open(QNScreen::WebPage, {{"type", 9}, {"url", "http://a/"}}));
    EXPECT_EQ(seenNav, root);
    EXPECT_EQ(root->topViewController()->title(), "http://a/");
    EXPECT_FALSE(root->transitions().back().animated);

    // Another navigation controller given by the caller is used instead.
    auto other = std::make_shared<NavigationController>(std::make_shared<Titled>("other"));
    ASSERT_TRUE(router.open(QNScreen::WebPage, {{"url", "x"}}, other));
    EXPECT_EQ(other->topViewController()->title(), "x");
    EXPECT_EQ(root->viewControllers().size(), 2u);

    // Not installed, or a factory that makes nothing: refused, nothing pushed.
    EXPECT_FALSE(router.open(QNScreen::Coupon));
    router.install(QNScreen::Coupon, [](const platform::Json&, const std::shared_ptr<NavigationController>&) {
        return ViewControllerPtr{};
    });
    EXPECT_FALSE(router.open(QNScreen::Coupon));
    EXPECT_EQ(root->viewControllers().size(), 2u);

    // Screens shown another way go through their opener.
    int opened = 0;
    router.installOpener(QNScreen::ShareSheet, [&](const platform::Json&, const std::shared_ptr<NavigationController>& nav) {
        opened += nav == root;
        return true;
    });
    EXPECT_TRUE(router.open(QNScreen::ShareSheet));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(router.make(QNScreen::ShareSheet), nullptr);  // no factory to make it with
}
