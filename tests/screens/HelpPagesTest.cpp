/*
 * Checks the screens that show HTML pages from the resources: which file each one loads, which
 * links go to the system, what remains when a file is missing or broken, and what closing does to
 * the loading overlay. show pushes a screen and lets it settle, so its page can be read straight
 * away. The screens share one navigation stack, so a test that opens several returns to the root
 * between them.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/QNCommon.h"
#include "platform/store/FileUtil.h"
#include "platform/ui/Hud.h"
#include "screens/QNAboutViewController.h"
#include "screens/QNFeedbakViewController.h"
#include "screens/QNNetworkErrorViewController.h"
#include "screens/QNSettingHelpViewController.h"
#include "tests/screens/ScreenTestEnv.h"

using namespace platform::ui;

class HelpPagesTest : public ScreenTest {
protected:
    // Shows a screen and lets its page load.
    template <class T>
    std::shared_ptr<T> show(std::shared_ptr<T> vc) {
        push(vc);
        settle();
        return vc;
    }
    static std::string titleOf(ViewController& vc) {
        // A title view that is missing or is not a label gives "", so the comparison fails and the
        // test does not crash.
        auto label = std::dynamic_pointer_cast<Label>(vc.navigationItem().titleView);
        return label ? label->text() : "";
    }
    static std::string imageOf(const BarButtonItemPtr& item) {
        // Each step is checked in turn: a missing item, a custom view that is not a button, and a
        // button without an image all give "".
        auto b = item ? std::dynamic_pointer_cast<Button>(item->customView()) : nullptr;
        return b && b->image() ? b->image()->name : "";
    }
};

TEST_F(HelpPagesTest, EachPageShowsItsFileWithItsButtons) {
    struct Case {
        std::shared_ptr<QNResourcePageViewController> screen;
        std::string title, file, leftImage;
        bool feedbackButton;
    };
    const Case cases[] = {
        {std::make_shared<QNFeedbakViewController>(), "帮助", "help.html", "backButton", true},
        {std::make_shared<QNSettingHelpViewController>(), "连接帮助", "quickhelp.html", "deleteButton", false},
        {std::make_shared<QNNetworkErrorViewController>(), "网络异常", "network.html", "deleteButton", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        show(c.screen);
        EXPECT_EQ(titleOf(*c.screen), c.title);
        // The web view is 548 - 50 = 498 high, which leaves the lowest 50 free.
        EXPECT_EQ(c.screen->webView()->frame(), (Rect{0, 0, 320, 548 - 50}));
        // The address is the same for all three pages, so only the comparison of the HTML below
        // shows which file was loaded.
        EXPECT_EQ(c.screen->webView()->currentURL(), resource_page::baseAddress());
        auto page = platform::readFile(platform::AppPaths::resourcesDir() + "/" + c.file);
        ASSERT_TRUE(page);
        EXPECT_EQ(c.screen->webView()->pageHTML(), *page);
        EXPECT_EQ(imageOf(c.screen->navigationItem().leftBarButtonItem), c.leftImage);
        auto right = c.screen->navigationItem().rightBarButtonItem;
        EXPECT_EQ(right != nullptr, c.feedbackButton);
        nav->popToRootViewController(false);
    }
}

TEST_F(HelpPagesTest, ClickedWebAndMailLinksLeaveTheApplication) {
    struct Case {
        std::string url;
        NavigationType type;
        bool toSystem;
    };
    const Case cases[] = {
        {"http://www.quorelwifi.example/faq", NavigationType::LinkClicked, true},
        {"https://www.quorelwifi.example/", NavigationType::LinkClicked, true},
        {"mailto:support@quorelwifi.example", NavigationType::LinkClicked, true},
        {"HTTP://www.quorelwifi.example/", NavigationType::LinkClicked, false},  // the scheme is compared exactly
        {"file:///res/quickhelp.html", NavigationType::LinkClicked, false},
        {"tel:10086", NavigationType::LinkClicked, false},
        {"http://www.quorelwifi.example/form", NavigationType::FormSubmitted, false},
        {"http://www.quorelwifi.example/", NavigationType::Other, false},
        {"http://www.quorelwifi.example/", NavigationType::Reload, false},
    };
    for (const auto& c : cases) {
        size_t before = openedURLs().size();
        // The return value and the opened address belong together: true lets the web view load,
        // false means the system was given the address. A clicked tel or file link stays with the
        // web view. The list of opened addresses is not emptied between cases, so each one
        // compares with the size before it.
        EXPECT_EQ(resource_page::shouldStartLoad(UrlRequest::get(c.url), c.type), !c.toSystem) << c.url;
        EXPECT_EQ(openedURLs().size(), before + (c.toSystem ? 1 : 0)) << c.url;
    }

    // On the page itself: the web link goes out and the page stays; a link
    // to another page among the resources opens inside.
    auto help = show(std::make_shared<QNFeedbakViewController>());
    ASSERT_TRUE(driver.clickLink("QuorelWiFi官网"));
    settle();
    EXPECT_EQ(openedURLs().back(), "http://www.quorelwifi.example/faq");
    EXPECT_EQ(help->webView()->currentURL(), resource_page::baseAddress());
    ASSERT_TRUE(driver.clickLink("连接帮助"));
    settle();
    // The link names only the file, and the web view resolves it against the base address.
    EXPECT_EQ(help->webView()->currentURL(), resource_page::baseAddress() + "quickhelp.html");
    EXPECT_EQ(help->webView()->title(), "连接帮助");
}

TEST_F(HelpPagesTest, MissingOrBrokenPageLeavesTheViewEmpty) {
    // mkdtemp writes the final name over the six X's in the string's own buffer, so the pattern
    // has to be a writable string and not a literal.
    std::string pattern = (std::filesystem::temp_directory_path() / "qn-res-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    std::string dir = pattern;
    // The bytes FF and FE never occur in UTF-8, so this file exists but is not valid text.
    // quickhelp.html is not created at all, which covers the missing file.
    std::ofstream(dir + "/network.html", std::ios::binary) << "<p>\xff\xfe broken</p>";
    const char* old = std::getenv("QN_RESOURCES");
    // The value is copied before setenv, because the pointer from getenv may no longer be valid
    // after the variable changes.
    std::string saved = old ? old : "";
    setenv("QN_RESOURCES", dir.c_str(), 1);
    for (auto screen : std::vector<std::shared_ptr<QNResourcePageViewController>>{std::make_shared<QNNetworkErrorViewController>(),
                                                                                  std::make_shared<QNSettingHelpViewController>()}) {
        show(screen);
        EXPECT_EQ(screen->webView()->pageHTML(), "") << screen->className();
        // The user gets no alert in either case, just an empty view.
        EXPECT_TRUE(alerts().visible().empty());
        nav->popToRootViewController(false);
    }
    // An unset variable and an empty one are different, so it is removed if it was not there
    // before. The loop above must not return early, or later tests would look for their pages in
    // the deleted directory.
    if (old) setenv("QN_RESOURCES", saved.c_str(), 1);
    else unsetenv("QN_RESOURCES");
    // With an error_code a failed removal does not throw, so leftover files can't fail the test.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

TEST_F(HelpPagesTest, ClosingHidesTheOverlayOnlyOnTheNetworkPage) {
    struct Case {
        std::shared_ptr<QNResourcePageViewController> screen;
        bool overlayStays;
    };
    const Case cases[] = {
        {std::make_shared<QNNetworkErrorViewController>(), false},
        {std::make_shared<QNSettingHelpViewController>(), true},
    };
    for (const auto& c : cases) {
        show(c.screen);
        // The overlay is put up by hand, standing for a loading still under way when the user
        // closes the page.
        Hud::show("加载中...");
        c.screen->leftBtnClick();
        EXPECT_EQ(nav->topViewController(), nav->viewControllers().front()) << c.screen->className();
        EXPECT_FALSE(nav->transitions().back().animated);
        EXPECT_EQ(Hud::isVisible(), c.overlayStays) << c.screen->className();
        // The overlay survives closing in the second case, so it is taken down here and does not
        // reach the next test.
        Hud::dismiss();
    }
}

TEST_F(HelpPagesTest, AboutPageShowsTheGroupAndTheVersion) {
    auto about = show(std::make_shared<QNAboutViewController>());
    EXPECT_EQ(titleOf(*about), "关于");
    const std::string html = about->webView()->pageHTML();
    // The group and the version are read from where the application has them, so changing either
    // needs no change here. The markup around them is fixed, which also checks their place on the
    // page.
    const std::string group = platform::AppConfig::get().string("product.qqGroup");
    EXPECT_NE(html.find("iOS用户QQ交流群：<br/>" + group + "<br/><br/>"), std::string::npos) << html;
    EXPECT_NE(html.find(">版本号: " + QNCommon::getAppVersion() + "</span>"), std::string::npos) << html;
    EXPECT_EQ(about->navigationItem().rightBarButtonItem, nullptr);

    Hud::show("加载中...");
    about->leftBtnClick();
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_FALSE(nav->transitions().back().animated);
    // The about page behaves like the connection help: closing goes back to the root without
    // animation and leaves the overlay alone.
    EXPECT_TRUE(Hud::isVisible());
}
