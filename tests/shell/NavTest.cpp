/*
 * Checks the navigation bar button factory and the base screen that uses it. The factory returns
 * bar items whose custom view is a button; taps on such a button go back through the factory to a
 * delegate, here a recorder of calls. The tests take the button out of its item, look at its style
 * or place it on the screen for the driver to tap. The last tests push the base screen on a
 * navigation controller, go back from it, and check that it can be freed.
 */
#include "platform/ui/Hud.h"
#include "shell/QNBaseNavViewController.h"
#include "shell/QNNavBtn.h"
#include "ui/UiFixture.h"

using namespace platform::ui;

namespace {

struct Taps : NavButtonDelegate, CallLog {
    void leftBtnClick() override { add("left"); }
    void rightBtnClick() override { add("right"); }
};

// Gives null when the custom view is not a button. The tests use the result without a check, so a
// factory that returns another kind of view would crash them rather than fail an expectation.
std::shared_ptr<Button> buttonOf(const BarButtonItemPtr& item) { return std::dynamic_pointer_cast<Button>(item->customView()); }

}  // namespace

class NavTest : public UiFixture {
protected:
    // Shows an item's button on screen so that the driver can tap it.
    std::shared_ptr<Button> place(const BarButtonItemPtr& item, double y) {
        auto b = buttonOf(item);
        // Gives the button a place of its own and at least 24 points each way so that a tap can
        // hit it; a larger one keeps its size, such as 51 by 32 for a text button.
        b->setFrame({100, y, std::max(24.0, b->frame().width), std::max(24.0, b->frame().height)});
        screen->addSubview(b);
        return b;
    }
    void SetUp() override {
        UiFixture::SetUp();
        screen = showScreen();
    }
    ViewPtr screen;
};

TEST_F(NavTest, FactoriesMakeButtonsInTheApplicationsLooks) {
    auto nav = QNNavBtn::create();
    auto taps = std::make_shared<Taps>();

    auto back = buttonOf(nav->leftButtonDelegate(screen, taps));
    EXPECT_EQ(back->frame().size(), (Size{30, 30}));  // the picture's size
    EXPECT_EQ(back->image()->name, "backButton");
    EXPECT_EQ(back->image(ControlState::Highlighted)->name, "backButton_pressed");
    // The negative left inset moves the picture 16 points towards the screen's edge without
    // changing the button's frame.
    EXPECT_EQ(back->imageEdgeInsets(), (EdgeInsets{0, -16, 0, 0}));
    EXPECT_FALSE(nav->leftButtonDelegate(screen, taps)->title());

    auto text = buttonOf(nav->rightButtonDelegateTitle(screen, taps, "提交"));
    EXPECT_EQ(text->frame().size(), (Size{51, 32}));
    EXPECT_EQ(text->title(), "提交");
    EXPECT_EQ(text->titleFont(), Font::system(16));
    EXPECT_EQ(text->contentHorizontalAlignment(), HorizontalAlignment::Right);
    EXPECT_EQ(text->titleColor(), Color::rgb(71, 149, 255, 1.0));
    EXPECT_EQ(text->titleColor(ControlState::Highlighted), Color::rgb(71, 149, 255, 0.5));

    auto left = buttonOf(nav->leftButtonWithImageImagePressedParentViewDelegate("icon", "icon_pressed", screen, taps));
    EXPECT_EQ(left->frame().size(), (Size{24, 24}));
    EXPECT_EQ(left->titleEdgeInsets().left, 7);

    auto plain = buttonOf(nav->rightButtonWithImageImagePressedParentViewDelegate("icon", "icon_pressed", screen, taps));
    auto noDot = buttonOf(nav->rightButtonWithImageImagePressedParentViewDelegateWithNotification("icon", "icon_pressed", screen, taps, false));
    auto dotted = buttonOf(nav->rightButtonWithImageImagePressedParentViewDelegateWithNotification("icon", "icon_pressed", screen, taps, true));
    // Passing false for the notification must give the same button as the factory without that
    // argument, so both go through the same checks.
    for (auto& b : {plain, noDot}) {
        EXPECT_TRUE(b->subviews().empty());
        EXPECT_EQ(b->frame().size(), (Size{24, 24}));
        EXPECT_EQ(b->titleFont(), Font::system(14));
        EXPECT_EQ(b->titleColor(), Color::black());
        EXPECT_EQ(b->image()->name, "icon");
    }
    ASSERT_EQ(dotted->subviews().size(), 1u);
    auto dot = std::dynamic_pointer_cast<ImageView>(dotted->subviews()[0]);
    ASSERT_TRUE(dot);
    // The dot starts at x = 24, the button's full width, so it sits just outside the right edge at
    // the top.
    EXPECT_EQ(dot->frame(), (Rect{24, 0, 6, 6}));
    EXPECT_EQ(dot->image()->name, "red");
}

TEST_F(NavTest, MissingBackPictureGivesAZeroSizeButton) {
    // The back button takes its size from its picture. Without one the size is zero, and the
    // button is still made, here even with no delegate.
    images.erase("backButton");
    auto nav = QNNavBtn::create();
    EXPECT_EQ(buttonOf(nav->leftButtonDelegate(screen, {}))->frame().size(), (Size{0, 0}));
}

TEST_F(NavTest, TapsGoToTheLatestDelegateAndOnlyTheNewestRightButtonIsRetitled) {
    auto nav = QNNavBtn::create();
    auto first = std::make_shared<Taps>();
    auto second = std::make_shared<Taps>();
    // Each factory call also sets the delegate, so after these three calls the second recorder is
    // the current one for all the buttons, including the one made with the first.
    auto one = place(nav->rightButtonDelegateTitle(screen, first, "一"), 100);
    auto two = place(nav->rightButtonDelegateTitle(screen, second, "二"), 200);
    auto back = place(nav->leftButtonWithImageImagePressedParentViewDelegate("icon", "icon_pressed", screen, second), 300);
    // Only the right button made last is remembered for a new title; the earlier one keeps its
    // text though it can still be tapped.
    nav->setRightBtnTitle("新");
    EXPECT_EQ(one->title(), "一");
    EXPECT_EQ(two->title(), "新");
    EXPECT_EQ(nav->rightTitle(), "新");

    ASSERT_TRUE(driver.tap(one));  // an older button still reaches the delegate of the moment
    ASSERT_TRUE(driver.tap(back));
    EXPECT_TRUE(first->calls.empty());
    EXPECT_EQ(second->calls, (std::vector<std::string>{"right", "left"}));

    struct Nothing : NavButtonDelegate {};
    auto nothing = std::make_shared<Nothing>();
    nav->setDelegate(nothing);
    EXPECT_TRUE(driver.tap(two));  // ignored without error
    // This drops the last strong reference. The factory does not keep its delegate alive, so the
    // tap that follows finds nobody to call.
    nothing.reset();
    EXPECT_TRUE(driver.tap(two));  // the delegate is gone: nothing happens
}

TEST_F(NavTest, SetRightTitleBeforeAnyRightButtonOnlyStoresIt) {
    auto nav = QNNavBtn::create();
    nav->setRightBtnTitle("标题");
    // The title is stored even though there is no button to show it on.
    EXPECT_EQ(nav->rightTitle(), "标题");
    EXPECT_EQ(nav->rightBtn(), nullptr);
}

TEST_F(NavTest, BaseScreenBackClosesTheOverlayThenPopsWithoutAnimation) {
    auto root = std::make_shared<ViewController>();
    auto nav = std::make_shared<NavigationController>(root);
    window->setRootViewController(nav);
    auto page = std::make_shared<QNBaseNavViewController>();
    nav->pushViewController(page, false);
    ASSERT_TRUE(page->navBtn());
    EXPECT_EQ(page->navigationItem().leftBarButtonItem->customView(), buttonOf(page->navigationItem().leftBarButtonItem));

    Hud::show("加载中...", HudMask::None);
    // Going back does two things here: it hides the overlay and pops the page, without animation.
    ASSERT_TRUE(driver.goBack());
    EXPECT_FALSE(Hud::isVisible());
    EXPECT_EQ(nav->topViewController(), root);
    EXPECT_FALSE(nav->transitions().back().animated);
    EXPECT_EQ(nav->transitions().back().kind, "pop");

    // Without an overlay the back button only pops.
    nav->pushViewController(page, false);
    // The overlay of the first half left entries in the history. Clearing them lets the empty
    // history below prove that going back does not touch the overlay when none is shown.
    Hud::clearHistory();
    ASSERT_TRUE(driver.goBack());
    EXPECT_TRUE(Hud::history().empty());
    EXPECT_EQ(nav->topViewController(), root);
}

TEST_F(NavTest, BaseScreenDoesNotKeepItselfAlive) {
    std::weak_ptr<ViewController> weak;
    {
        auto page = std::make_shared<QNBaseNavViewController>();
        // Asking for the view makes the screen build its content first, so that a reference cycle
        // between the screen and its buttons would show up as a page that outlives this block.
        page->view();
        weak = page;
    }
    EXPECT_TRUE(weak.expired());
}
