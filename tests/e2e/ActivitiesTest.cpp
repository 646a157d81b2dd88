#include "core/QNCoreDataService.h"
#include "core/QNSettingData.h"
#include "platform/notify/NotificationCenter.h"
#include "screens/QNActivityViewController.h"
#include "screens/QNWebViewController.h"
#include "tests/e2e/AppFixture.h"
#include "wallet/QNBuyViewController.h"

using namespace platform::ui;
using platform::Json;

namespace {

// Stands in for a screen another part of the application builds, so that
// a test sees which one the routing asked for, with what.
struct StandIn : ViewController {
    StandIn(std::string name, Json args) : name(std::move(name)), args(std::move(args)) {}
    std::string className() const override { return "StandIn:" + name; }
    std::string name;
    Json args;
};

// The activity list and detail screens over the world's activity list.
class ActivitiesTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        launch();
        waitForLaunch();
        for (auto [screen, name] : {std::pair{QNScreen::SignIn, "SignIn"}, std::pair{QNScreen::Coupon, "Coupon"},
                                    std::pair{QNScreen::Package, "Package"}}) {
            // A lambda cannot capture a structured binding before C++20. The copy also gives each
            // installed maker a name of its own that outlasts the loop.
            std::string n = name;
            // Stand-ins record where a partake address leads, whichever
            // real screens are installed.
            QNScreenRouter::shared().install(screen, [n](const Json& args, const std::shared_ptr<NavigationController>&) {
                return std::make_shared<StandIn>(n, args);
            });
        }
        nav = QNAppDelegate::getMainAppDelegate()->getMainViewController();
        refreshes = platform::NotificationCenter::defaultCenter().observe(
            QNActivityViewController::kNotificationRefreshActivityView, [this](const platform::Notification&) { ++posted; });
        // Whatever the launch fetched, each test starts from an empty cache.
        pump([] { return false; }, 0.3);
        // Entity type 2 holds the activities. Deleting comes after the pump, since a list still
        // arriving from the launch would fill the cache again.
        QNCoreDataService().deleteDataWithEntityType(2);
    }

    std::shared_ptr<QNActivityViewController> openList() {
        // ASSERT cannot be used in a function that returns a value, so a failure here is recorded
        // and the caller may receive null.
        EXPECT_TRUE(QNScreenRouter::shared().open(QNScreen::ActivityList));
        auto vc = std::dynamic_pointer_cast<QNActivityViewController>(nav->topViewController());
        EXPECT_NE(vc, nullptr);
        return vc;
    }
    // Fills the cache from the world's list as a pull does.
    void fillCache() {
        auto list = openList();
        ASSERT_TRUE(driver.pullToRefresh(list->collectionView()));
        // The refresh control stops after a failed pull as well, so this wait shows that the pull
        // ended, not that the cache was filled.
        ASSERT_TRUE(pump([&] { return !list->collectionView()->refreshControl()->isRefreshing(); }));
        nav->popViewController(false);
    }
    std::shared_ptr<QNActivityDetailViewController> openDetail(int item) {
        auto list = openList();
        // When the tap opens nothing, the list stays on top and the cast gives null, so callers
        // have to check the result.
        EXPECT_TRUE(driver.selectItem(list->collectionView(), 0, item));
        return std::dynamic_pointer_cast<QNActivityDetailViewController>(nav->topViewController());
    }
    std::string top() const { return nav->topViewController()->className(); }

    std::shared_ptr<NavigationController> nav;
    platform::ObserverToken refreshes;
    int posted = 0;
};

TEST_F(ActivitiesTest, TheListShowsTheCacheAndAPullRefreshesIt) {
    // Empty cache: the empty view at once, a request for the next visit;
    // its end tells the connection screen, this list stays empty.
    size_t before = seen("/activ/activityList");
    auto list = openList();
    auto title = std::dynamic_pointer_cast<Label>(list->navigationItem().titleView);
    EXPECT_EQ(title->text(), "活动通知");
    ASSERT_NE(list->defaultView(), nullptr);
    EXPECT_NE(list->defaultView()->superview(), nullptr);
    EXPECT_TRUE(driver.showsText("暂无通知"));
    ASSERT_TRUE(pump([&] { return posted == 1; }));
    EXPECT_EQ(seen("/activ/activityList"), before + 1);
    // The request has ended by now and the list still has no items, because this visit goes on
    // showing what the cache held when it opened.
    EXPECT_EQ(list->collectionView()->numberOfItems(0), 0);

    // A pull shows the banners in cache order (weight first), through the
    // picture loader, and takes the empty view away.
    ASSERT_TRUE(driver.pullToRefresh(list->collectionView()));
    EXPECT_TRUE(list->collectionView()->refreshControl()->isRefreshing());
    ASSERT_TRUE(pump([&] { return !list->collectionView()->refreshControl()->isRefreshing(); }));
    EXPECT_EQ(posted, 2);
    ASSERT_EQ(list->collectionView()->numberOfItems(0), 4);
    EXPECT_EQ(list->defaultView()->superview(), nullptr);
    EXPECT_EQ(list->activityImgArr().front(), world.web().pictureUrl("activity1"));
    Application::shared().keyWindow()->layoutAll();
    auto cell = std::dynamic_pointer_cast<QNActivityCollectionViewCell>(list->collectionView()->cellForItem({0, 0}));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->activityImageView()->imageURL(), world.web().pictureUrl("activity1"));
    // The address is set as soon as the cell is laid out, but the picture itself arrives later, so
    // only the picture is waited for.
    EXPECT_TRUE(pump([&] { return cell->activityImageView()->image() && cell->activityImageView()->image()->name == world.web().pictureUrl("activity1"); }));

    // A pull that fails keeps the list and still ends.
    world.maker().fault("activ/activityList", sim::Fault::drop());
    ASSERT_TRUE(driver.pullToRefresh(list->collectionView()));
    ASSERT_TRUE(pump([&] { return !list->collectionView()->refreshControl()->isRefreshing(); }));
    EXPECT_EQ(list->collectionView()->numberOfItems(0), 4);

    // A tap opens what the cache holds there now; past its end, nothing.
    world.maker().clearFaults();
    world.makerData().setActivities(Json::array({world.makerData().activities()[1]}));
    ASSERT_TRUE(driver.pullToRefresh(list->collectionView()));  // the cache now holds one
    ASSERT_TRUE(pump([&] { return !list->collectionView()->refreshControl()->isRefreshing(); }));
    // The list on screen still draws its one item while the cache behind it is now empty, so the
    // tap on item 0 finds nothing to open.
    QNCoreDataService().deleteDataWithEntityType(2);
    ASSERT_TRUE(driver.selectItem(list->collectionView(), 0, 0));
    EXPECT_EQ(nav->topViewController(), list);

    ASSERT_TRUE(driver.goBack());
    EXPECT_EQ(nav->topViewController(), tabs_());
}

TEST_F(ActivitiesTest, TheDetailShowsTheActivityAndPartakesOnItsPage) {
    fillCache();
    auto detail = openDetail(0);
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(nav->isNavigationBarHidden());
    EXPECT_EQ(detail->activityListEntity().title, "新用户送豆");
    EXPECT_EQ(detail->periodLabel()->text(), "11月15日\u201412月15日");
    EXPECT_TRUE(driver.showsText("注册即送 10 Quorel豆"));
    ASSERT_FALSE(detail->partakeButton()->isHidden());

    // "参与" on a page of the maker's site: the web page screen, kind 9,
    // with the device parameter; the bar comes back for it.
    ASSERT_TRUE(driver.tap("参与"));
    auto page = std::dynamic_pointer_cast<QNWebViewController>(nav->topViewController());
    ASSERT_NE(page, nullptr);
    // The detail screen hides the bar and the page needs it for its buttons, so every step between
    // the two has to switch it. The checks below follow it back to hidden on the detail screen and
    // to visible on the list.
    EXPECT_FALSE(nav->isNavigationBarHidden());
    EXPECT_EQ(page->webViewType(), 9);
    ASSERT_TRUE(pump([&] { return !page->webView()->isLoading(); }));
    // rfind with position 0 tests for a prefix. The value of the parameter is left open, and only
    // the address and the "?" that joins the parameter to it are fixed.
    EXPECT_EQ(page->webView()->request().url.rfind(world.web().url() + "/pages/activity1_partake.html?quorelwifiParam=", 0), 0u);
    ASSERT_TRUE(driver.tap(page->navigationItem().rightBarButtonItem->view()));
    EXPECT_EQ(nav->topViewController(), detail);
    EXPECT_TRUE(nav->isNavigationBarHidden());
    ASSERT_TRUE(driver.tap("activityBack"));
    EXPECT_FALSE(nav->isNavigationBarHidden());

    // No partake address, no button.
    Json quiet = world.makerData().activities()[0];
    quiet["partakeUrl"] = "";
    world.makerData().setActivities(Json::array({quiet}));
    // The old entry, which still has an address, is removed first, so the detail opened next can
    // only come from the changed list.
    QNCoreDataService().deleteDataWithEntityType(2);
    ASSERT_TRUE(driver.goBack());
    fillCache();
    detail = openDetail(0);
    EXPECT_TRUE(detail->partakeButton()->isHidden());
}

TEST_F(ActivitiesTest, PartakeAddressesRouteToPagesAndScreens) {
    const Json activity = world.makerData().activities()[0];
    const std::string makerPage = world.maker().infoUrl() + "/activ/page?page=summer";
    const std::string foreignPage = world.web().forumUrl() + "/p/3";
    struct Case {
        const char* name;
        // Empty means that no user id is stored. A stored "0" has to lead to the sign-in screen
        // just the same.
        std::optional<std::string> uid;
        std::string address;
        std::string opens;  // the class of the screen on top afterwards; "" none
    };
    // A marker must match exactly, including its case, or nothing opens. The coupon marker goes to
    // sign-in unless there is a real user id, while ordinary pages open for a signed-out user too.
    const Case cases[] = {
        {"coupon, signed out", std::nullopt, "QNActivityListInternalUrlCoupon", "StandIn:SignIn"},
        {"coupon, user id 0", "0", "QNActivityListInternalUrlCoupon", "StandIn:SignIn"},
        {"coupon", "5001", "QNActivityListInternalUrlCoupon", "StandIn:Coupon"},
        {"packages", "5001", "QNActivityListInternalUrlPackage", "StandIn:Package"},
        {"beans", "5001", "QNActivityListInternalUrlBuy", "QNBuyViewController"},
        {"sign-in while signed in", "5001", "QNActivityListInternalUrlLogin", "StandIn:SignIn"},
        {"marker in lower case", "5001", "qnactivitylistinternalurlcoupon", ""},
        {"unknown marker", "5001", "QNActivityListInternalUrlGames", ""},
        {"maker page", std::nullopt, makerPage, "QNWebViewController"},
        {"foreign page", std::nullopt, foreignPage, "QNWebViewController"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set for every case, also to nothing, so that no case inherits the user of the one
        // before.
        QNSettingData::saveUserID(c.uid);
        Json partake = activity;
        partake["partakeUrl"] = c.address;
        QNCoreDataService cache;
        // Clearing before adding leaves a single entry, so item 0 is sure to be the activity with
        // this case's address.
        cache.deleteDataWithEntityType(2);
        cache.addDataWithEntityTypeWithData(2, partake);
        auto detail = openDetail(0);
        ASSERT_NE(detail, nullptr);
        ASSERT_TRUE(driver.tap("参与"));
        // If nothing was opened, the detail screen is still on top, and that is written as "" to
        // match the table.
        EXPECT_EQ(nav->topViewController() == detail ? "" : top(), c.opens);
        if (c.opens == "StandIn:Package") {
            // The package screen is the one whose arguments are compared: it has to be opened with
            // exactly {"page": 1}.
            EXPECT_EQ(std::static_pointer_cast<StandIn>(nav->topViewController())->args, (Json{{"page", 1}}));
        }
        if (c.address == makerPage || c.address == foreignPage) {
            auto page = std::static_pointer_cast<QNWebViewController>(nav->topViewController());
            ASSERT_TRUE(pump([&] { return !page->webView()->isLoading(); }));
            const std::string loaded = page->webView()->request().url;
            if (c.address == makerPage) {
                // This address already has a query, page=summer, so the device parameter is joined
                // with "&" and not with "?".
                EXPECT_EQ(loaded.rfind(makerPage + "&quorelwifiParam=", 0), 0u) << loaded;
                auto visit = world.makerWeb().activityVisits().back();
                EXPECT_EQ(visit.page, "summer");
                EXPECT_EQ(visit.problem, "");
                EXPECT_EQ(visit.fields.size(), 9u);
            } else {
                // Another site's address is loaded exactly as given: the device parameter goes to
                // the maker's pages and must not leak to others.
                EXPECT_EQ(loaded, foreignPage);
                EXPECT_EQ(page->titleLabel()->text(), "帖子3");
            }
        }
        // Takes away the opened screen, the detail and the list together, so the next case starts
        // from the tabs again.
        nav->popToRootViewController(false);
    }
}

}  // namespace
