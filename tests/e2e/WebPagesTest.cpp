#include <algorithm>

#include "core/QNSettingData.h"
#include "platform/l10n/Localizer.h"
#include "platform/ui/Hud.h"
#include "screens/QNTieBaViewController.h"
#include "screens/QNWebViewController.h"
#include "tests/e2e/AppFixture.h"
#include "wallet/QNBuyViewController.h"

using namespace platform::ui;

namespace {

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// The bean purchase page, the in-app web pages and the forum against the
// world's payment host, information host, web site and forum site.
class WebPagesTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        launch();
        waitForLaunch();
        nav = QNAppDelegate::getMainAppDelegate()->getMainViewController();
        Hud::clearHistory();
    }

    void signIn() {
        user = world.makerData().addUser("13800138000", "secret1", 25);
        QNSettingData::saveUserID(std::to_string(user.uid));
        QNSettingData::saveUserPhone(user.mobile);
    }

    template <class T>
    std::shared_ptr<T> open(QNScreen screen, const platform::Json& args = platform::Json::object()) {
        EXPECT_TRUE(QNScreenRouter::shared().open(screen, args));
        auto vc = std::dynamic_pointer_cast<T>(nav->topViewController());
        EXPECT_NE(vc, nullptr);
        return vc;
    }

    // Runs the loop until the page has loaded or failed.
    static bool settled(const std::shared_ptr<WebView>& web) {
        return pump([&] { return !web->isLoading(); }) && (loopIdle(), true);
    }
    static void loopIdle() { platform::MainLoop::main().runUntilIdle(); }

    // Whether the view is the front-most subview of its superview.
    static bool inFront(const ViewPtr& v) { return v && v->superview() && v->superview()->subviews().back() == v; }

    static size_t overlaysShown() {
        const auto& h = Hud::history();
        return static_cast<size_t>(std::count_if(h.begin(), h.end(), [](const HudEvent& e) { return e.action == "show"; }));
    }

    std::shared_ptr<NavigationController> nav;
    sim::MakerUser user;
};

TEST_F(WebPagesTest, BeanPurchaseShowsThePaymentPageAndRetriesWhenThePaymentHostIsDown) {
    signIn();
    // From the Mine tab's "购买Quorel豆", shown once the server turned the
    // purchase features on.
    ASSERT_TRUE(pump([] { return QNCommon::isOpenBuy(); }));
    ASSERT_TRUE(driver.selectTab(1));
    ASSERT_TRUE(driver.showsText("购买Quorel豆"));
    ASSERT_TRUE(driver.selectRow(2, 0));
    auto buy = std::dynamic_pointer_cast<QNBuyViewController>(nav->topViewController());
    ASSERT_NE(buy, nullptr);
    auto title = std::dynamic_pointer_cast<Label>(buy->navigationItem().titleView);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "购买Quorel豆");
    ASSERT_TRUE(settled(buy->webView()));
    EXPECT_EQ(Hud::history().front().text, "加载中...");
    EXPECT_FALSE(Hud::isVisible());
    // The page the server made for this user: the signature held.
    EXPECT_NE(buy->webView()->pageText().find("138****8000"), std::string::npos) << buy->webView()->pageText();
    EXPECT_EQ(buy->headView(), nullptr);

    // A load replaced by another one is no failure: no retry view.
    buy->loadRequest();
    buy->loadRequest();
    ASSERT_TRUE(settled(buy->webView()));
    EXPECT_EQ(buy->headView(), nullptr);

    // The payment host is down: the retry view covers the page.
    world.maker().fault("cbuy/alipayBuyWeb", sim::Fault::drop());
    driver.goBack();
    buy = open<QNBuyViewController>(QNScreen::BeanPurchase);
    ASSERT_TRUE(settled(buy->webView()));
    ASSERT_NE(buy->headView(), nullptr);
    EXPECT_TRUE(inFront(buy->headView()));
    EXPECT_TRUE(driver.showsText(platform::Localizer::shared().text("QNNetworkDisconnect")));
    EXPECT_FALSE(Hud::isVisible());

    // It comes back: "再试一次" loads a freshly signed page in front.
    world.maker().clearFaults();
    size_t before = seen("/cbuy/alipayBuyWeb");
    ASSERT_TRUE(driver.tap("再试一次"));
    EXPECT_TRUE(inFront(buy->webView()));
    ASSERT_TRUE(settled(buy->webView()));
    EXPECT_EQ(seen("/cbuy/alipayBuyWeb"), before + 1);
    EXPECT_NE(buy->webView()->pageText().find("138****8000"), std::string::npos);
    EXPECT_TRUE(inFront(buy->webView()));
    ASSERT_TRUE(driver.goBack());
    EXPECT_EQ(nav->topViewController(), tabs_());
    EXPECT_EQ(tabs_()->getCurSelectIndex(), 1);
}

TEST_F(WebPagesTest, ForumPagesWalkBackThroughTheirHistoryBeforeLeaving) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<WebView>()> open;
    };
    const Case cases[] = {
        {"web page kind 1",
         [&] { return open<QNWebViewController>(QNScreen::WebPage, {{"type", 1}})->webView(); }},
        {"forum screen", [&] { return open<QNTieBaViewController>(QNScreen::Forum)->tiebaWebView(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Hud::clearHistory();
        auto web = c.open();
        auto screen = nav->topViewController();
        ASSERT_TRUE(settled(web));
        EXPECT_EQ(web->currentURL(), world.web().forumPageUrl());
        auto title = std::dynamic_pointer_cast<Label>(screen->navigationItem().titleView);
        EXPECT_EQ(title->text(), "QuorelWiFi吧");
        EXPECT_FALSE(Hud::isVisible());

        ASSERT_TRUE(driver.clickLink("新人报到"));
        ASSERT_TRUE(settled(web));
        EXPECT_EQ(web->title(), "帖子1");
        EXPECT_EQ(title->text(), "QuorelWiFi吧");
        // Back: the previous page, same screen; back again leaves it.
        ASSERT_TRUE(driver.goBack());
        ASSERT_TRUE(settled(web));
        EXPECT_EQ(nav->topViewController(), screen);
        EXPECT_EQ(web->title(), "QuorelWiFi吧");
        ASSERT_TRUE(driver.goBack());
        EXPECT_EQ(nav->topViewController(), tabs_());
    }
    // The forum screen shows its overlay for its first load only; the web
    // page screen for each load it starts itself.
    auto forum = open<QNTieBaViewController>(QNScreen::Forum);
    ASSERT_TRUE(settled(forum->tiebaWebView()));
    Hud::clearHistory();
    ASSERT_TRUE(driver.clickLink("热点求助"));
    ASSERT_TRUE(settled(forum->tiebaWebView()));
    EXPECT_EQ(overlaysShown(), 0u);
    // "关闭" leaves whatever the history.
    ASSERT_TRUE(driver.tap(forum->navigationItem().rightBarButtonItem->view()));
    EXPECT_EQ(nav->topViewController(), tabs_());
}

TEST_F(WebPagesTest, FailuresCoverThePageOnceAndARetryBringsItBack) {
    world.web().fault("/f", sim::Fault::drop());
    auto page = open<QNWebViewController>(QNScreen::WebPage, {{"type", 1}});
    ASSERT_TRUE(settled(page->webView()));
    auto retryView = page->headView();
    ASSERT_NE(retryView, nullptr);
    EXPECT_TRUE(inFront(retryView));
    EXPECT_FALSE(Hud::isVisible());
    // A second failure after a retry brings the same view back.
    ASSERT_TRUE(driver.tap("再试一次"));
    EXPECT_TRUE(inFront(page->webView()));
    EXPECT_TRUE(Hud::isVisible());
    ASSERT_TRUE(settled(page->webView()));
    EXPECT_EQ(page->headView(), retryView);
    EXPECT_TRUE(inFront(retryView));
    size_t views = page->view()->subviews().size();
    world.web().clearFaults();
    ASSERT_TRUE(driver.tap("再试一次"));
    ASSERT_TRUE(settled(page->webView()));
    EXPECT_TRUE(inFront(page->webView()));
    EXPECT_EQ(page->view()->subviews().size(), views);

    // An address the view will not show (101) and a load cancelled by
    // another one (-999) leave the page as it is.
    world.web().setPage("/pages/contact.html", {200, "<html><head><title>联系</title></head><body>"
                                                     "<a href=\"mailto:help@quorelwifi.example\">写信</a></body></html>"});
    auto site = open<QNWebViewController>(QNScreen::WebPage, {{"type", 9}, {"url", world.web().url() + "/pages/contact.html"}});
    ASSERT_TRUE(settled(site->webView()));
    EXPECT_EQ(site->titleLabel()->text(), "联系");
    ASSERT_TRUE(driver.clickLink("写信"));
    ASSERT_TRUE(settled(site->webView()));
    site->loadRequest();
    site->loadRequest();
    ASSERT_TRUE(settled(site->webView()));
    EXPECT_EQ(site->headView(), nullptr);
    EXPECT_EQ(site->titleLabel()->text(), "联系");
    EXPECT_FALSE(Hud::isVisible());

    // The close button leaves at once, the overlay with it.
    world.web().fault("/pages/contact.html", sim::Fault::noAnswer(5));
    site->loadRequest();
    ASSERT_TRUE(Hud::isVisible());
    ASSERT_TRUE(driver.tap(site->navigationItem().rightBarButtonItem->view()));
    EXPECT_EQ(nav->topViewController(), page);
    EXPECT_FALSE(Hud::isVisible());
    EXPECT_FALSE(site->webView()->isLoading());
}

TEST_F(WebPagesTest, ActivityPagesCarryTheDeviceParameterOnlyToTheMakersHosts) {
    const std::string makerPage = world.maker().infoUrl() + "/activ/page?page=spring";
    for (bool signedIn : {true, false}) {
        SCOPED_TRACE(signedIn ? "signed in" : "signed out");
        if (signedIn) signIn(); else QNSettingData::saveUserID(std::nullopt);
        auto page = open<QNWebViewController>(QNScreen::WebPage, {{"type", 9}, {"url", makerPage}});
        ASSERT_TRUE(settled(page->webView()));
        const std::string loaded = page->webView()->request().url;
        EXPECT_EQ(loaded.rfind(makerPage + "&quorelwifiParam=", 0), 0u) << loaded;
        EXPECT_EQ(count(loaded, "quorelwifiParam"), 1u);
        EXPECT_EQ(page->titleLabel()->text(), "活动 spring");
        // The world deciphered the nine fields with this installation's key.
        auto visit = world.makerWeb().activityVisits().back();
        EXPECT_EQ(visit.problem, "");
        ASSERT_EQ(visit.fields.size(), 9u);
        EXPECT_EQ(visit.fields[4], signedIn ? std::to_string(user.uid) : "");
        ASSERT_TRUE(visit.cid.has_value());
        EXPECT_EQ(visit.fields[5], std::to_string(*visit.cid));
        EXPECT_EQ(visit.fields[6], QNSettingData::getUserProvinceCode());

        // A retry starts again from the page's own address: the parameter
        // once, freshly made (the same while nothing it holds changed).
        world.maker().fault("activ/page", sim::Fault::drop());
        page->loadRequest();
        ASSERT_TRUE(settled(page->webView()));
        ASSERT_NE(page->headView(), nullptr);
        world.maker().clearFaults();
        ASSERT_TRUE(driver.tap("再试一次"));
        ASSERT_TRUE(settled(page->webView()));
        const std::string retried = page->webView()->request().url;
        EXPECT_EQ(retried.rfind(makerPage + "&quorelwifiParam=", 0), 0u) << retried;
        EXPECT_EQ(count(retried, "quorelwifiParam"), 1u);
        EXPECT_EQ(world.makerWeb().activityVisits().back().problem, "");
        ASSERT_TRUE(driver.goBack());
    }

    struct Case {
        const char* name;
        std::string url;
        std::string expected;  // the address loaded, or its start when the parameter follows
        bool withParam;
    };
    const std::string site = world.web().url() + "/";
    const Case cases[] = {
        // The product web site stands in for a missing address; "?" starts
        // the query when there is none yet.
        {"no address", "", site + "?quorelwifiParam=", true},
        {"maker page without query", world.web().url() + "/pages/spring.html", world.web().url() + "/pages/spring.html?quorelwifiParam=", true},
        {"foreign host", world.web().forumUrl() + "/p/7", world.web().forumUrl() + "/p/7", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = open<QNWebViewController>(QNScreen::WebPage, {{"type", 9}, {"url", c.url}});
        ASSERT_TRUE(settled(page->webView()));
        const std::string loaded = page->webView()->request().url;
        if (c.withParam) {
            EXPECT_EQ(loaded.rfind(c.expected, 0), 0u) << loaded;
            EXPECT_GT(loaded.size(), c.expected.size());
        } else {
            EXPECT_EQ(loaded, c.expected);
        }
        if (!c.withParam) {
            auto sent = world.requests().forPath("/p/7");
            ASSERT_FALSE(sent.empty());
            EXPECT_FALSE(sent.back().param("quorelwifiParam").has_value());
        }
        ASSERT_TRUE(driver.goBack());
    }
}

}  // namespace
