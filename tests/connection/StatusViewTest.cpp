/*
 * Draws the status view on a window under a manual clock and compares its labels, icon, buttons
 * and timer with what is expected. The tests put the network and the session into the stored
 * settings, the owner behind the recording delegate publishes them as a ShownSession, and
 * updateStatus draws from there; in status 2 a timer then redraws the clock as the loop advances.
 * Settings therefore have to be stored before the status is drawn, or before the tick that should
 * show them. Other tests call the static time functions directly, or reach the view through its
 * relay handler.
 */
#include "connection/CarrierSessionOwner.h"
#include "connection/QNMainContentView.h"
#include "connection/QNNewMainViewHandler.h"
#include "core/QNSettingData.h"
#include "core/SettingStore.h"
#include "wallet/QNPfsyncBean.h"
#include "platform/l10n/Localizer.h"
#include "platform/services/Analytics.h"
#include "platform/ui/Ui.h"
#include "tests/connection/ConnectionFixture.h"
#include "tests/core/SessionKeys.h"

using namespace platform::ui;
using platform::localized;

namespace {

// Stands in for the screen: it notes the view's reports under short names and answers its
// questions about the package and the session's owner. The package stays null unless a test sets
// one.
struct RecordingDelegate : QNMainContentViewDelegate {
    std::vector<std::string> calls;
    std::shared_ptr<QNPfsyncBean> package;
    std::shared_ptr<QNPfsyncBean> packageOfCurrentSession() override { return package; }
    // A real owner, so what the view shows comes from the stored session and not from values made
    // up here.
    std::shared_ptr<connection::CarrierSessionOwner> owner = std::make_shared<connection::CarrierSessionOwner>();
    std::shared_ptr<connection::CarrierSessionOwner> carrierSessionOwner() override { return owner; }
    void onTouchuFunction(const std::shared_ptr<Button>&) override { calls.push_back("function"); }
    void onTouchuAddDurationFunction(const std::shared_ptr<Button>&) override { calls.push_back("addDuration"); }
    void touchActivityViewInConnectedView(const std::optional<std::string>&) override { calls.push_back("activity"); }
};

}  // namespace

// The status view alone on a window, on a manual clock.
class StatusView : public ConnectionUiTest {
protected:
    // The base fixture is set up first, and the delegate is in place before a test draws any
    // status.
    void SetUp() override {
        ConnectionUiTest::SetUp();
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
        view = std::make_shared<QNMainContentView>();
        view->setDelegate(delegate);
        window->addSubview(view);
    }
    void TearDown() override {
        view.reset();
        ConnectionUiTest::TearDown();
    }

    // A lent China Mobile session: granted and total seconds, the grant's code.
    void lentCmccSession(int granted, int total, int code) {
        onWifi("CMCC");
        session_keys::saveR2CountDataTypeCode("enciphered-account", "CMCC", code);
        session_keys::saveR2Duration(std::to_string(granted));
        session_keys::saveR2TotalDuration(std::to_string(total));
        session_keys::saveCMCCLoginWithR2(true);
        // Comes after the durations because the start it leaves lies total minus granted before
        // now: 3600 granted of 7200 puts the start an hour back, and 3600 of 3600 puts it at now.
        session_keys::resetStartTime();
    }

    std::shared_ptr<Window> window;
    // Held by the fixture, so it lasts through the test whatever kind of reference the view keeps.
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<QNMainContentView> view;

    // The session on China Mobile's hotspot as the owner publishes it.
    connection::ShownSession shown() const { return delegate->owner->shownSession(core::carrierFor(QN_NET_KIND_CMCC)); }
};

TEST_F(StatusView, EachStatusDrawsItsRowTitleIconAndButton) {
    struct Case {
        int32_t status;
        std::string ssid;
        std::string title, detail, icon, button;  // button "" = hidden
    };
    const std::string fault = "网络可能存在故障，请重新连接WiFi或选择其它网络。";
    // Status 2 is left to the tests with a clock. The numbers 13 and -4 come out like 0 without
    // Wi-Fi, so a value outside the known ones still draws something sensible. Rows 7 and 12 have
    // a network name in the title although no Wi-Fi is set: there it comes from the status and not
    // from the network.
    const std::vector<Case> cases = {
        {0, "CMCC", "已连接到 CMCC", "正在检查网络…", "connected_cmcc_img", ""},
        {0, "", "", "正在检查网络…", "ic_wifi_disabled", ""},
        {1, "", "Wi-Fi未连接至网络", fault, "ic_wifi_disabled", "重试"},
        {1, "HomeWiFi", "已连接到 HomeWiFi，但网络可能存在故障", fault, "ic_wifi_disabled", "重试"},
        {3, "QuorelWiFi", "已连接到 QuorelWiFi", "网络需要进一步认证\n点击上线，享受极速无线互联网体验", "connected_quorelwifi_img", "上线"},
        {4, "HomeWiFi", "已连接到 HomeWiFi", "看来您已可以访问互联网。", "wlan_nosupport", ""},
        {5, "CMCC", "已连接到 CMCC，但网络可能存在故障", "非常抱歉，您的网络可能存在故障。", "connected_cmcc_img", "重试"},
        {6, "HomeWiFi", "已连接到 HomeWiFi", "非常抱歉，QuorelWiFi目前不支持此网络。", "wlan_nosupport", ""},
        {7, "", "CMCC", fault, "wlan_nosupport", ""},
        {11, "ChinaNet", "已连接到 ChinaNet", fault, "wlan_nosupport", ""},
        {12, "", "您已连接至网络：QuorelWifi", fault, "wlan_nosupport", ""},
        {13, "", "", "正在检查网络…", "ic_wifi_disabled", ""},
        {-4, "", "", "正在检查网络…", "ic_wifi_disabled", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " on \"" + c.ssid + "\"");
        // One view goes through all the rows, so a row also shows that nothing of the row before
        // it is left. The network has to be set first, because drawing reads its name.
        if (c.ssid.empty()) platform::NetworkEnvironment::shared().setState({});
        else onWifi(c.ssid);
        view->updateStatus(c.status);
        EXPECT_EQ(view->titleLabel()->text(), c.title);
        EXPECT_EQ(view->detailTextLabel()->text(), c.detail);
        // An assertion that stops the test, since the next line goes through the pointer.
        ASSERT_TRUE(view->iconImageView()->image());
        EXPECT_EQ(view->iconImageView()->image()->name, c.icon);
        EXPECT_EQ(view->functionButton()->isHidden(), c.button.empty());
        if (!c.button.empty()) {
            EXPECT_EQ(view->functionButton()->title(), c.button);
            EXPECT_TRUE(view->functionButton()->isEnabled());
        }
        // The clock and the button for more time belong to a running session, which none of these
        // statuses shows.
        EXPECT_TRUE(view->timeLabel()->isHidden());
        EXPECT_TRUE(view->addDurationButton()->isHidden());
    }
}

// Covers what drawing does besides drawing: status 3 clears the logged-in mark and stores the net
// status, and status 4 sends an event.
TEST_F(StatusView, CanLoginClearsTheLoggedInMarkAndOpenInternetIsReported) {
    onWifi("QuorelWiFi", "aa:bb:cc:dd:ee:01", "172.30.1.23");
    session_keys::saveIsLogined();
    view->updateStatus(3);
    EXPECT_FALSE(QNSettingData::isLogined());
    EXPECT_EQ(QNSettingData::getNetStatus(), "1");
    // Drawn again with the marks gone, it writes nothing.
    const platform::UserDefaults::Stamp drawn = core::settings::stamp();
    view->updateStatus(3);
    EXPECT_EQ(core::settings::stamp(), drawn);

    // Drawing without the flag keeps the mark.
    session_keys::saveIsLogined();
    view->displayContentShouldClearLogined(false);
    EXPECT_TRUE(QNSettingData::isLogined());

    // Stored before status 4 is drawn, because the event takes its place from them.
    QNSettingData::setUserProvince("浙江");
    QNSettingData::setUserCity("杭州");
    view->updateStatus(4);
    auto events = platform::Analytics::shared().events();
    // Exactly one event also shows that the status 3 drawings above sent none.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "ios_monitor_networkok_nologin");
    // The city goes out with its suffix, 杭州 as 杭州市, and the province 浙江 is shortened to zj in the
    // combined ssid_location.
    EXPECT_EQ(events[0].attributes,
              (std::map<std::string, std::string>{{"ssid", "QuorelWiFi"},
                                                  {"ssid_city", "QuorelWiFi_杭州市"},
                                                  {"ssid_location", "QuorelWiFi_zj"},
                                                  {"location", "浙江"},
                                                  {"city", "杭州市"}}));
}

TEST_F(StatusView, OwnHotspotSessionRunsOneClock) {
    onWifi("QuorelWiFi");
    // Makes the clock count from this moment, so the first drawing reads zero.
    session_keys::clearStartTime();
    view->updateStatus(2);
    EXPECT_EQ(view->titleLabel()->text(), "已连接到 QuorelWiFi");
    EXPECT_FALSE(view->timeLabel()->isHidden());
    EXPECT_EQ(view->timeLabel()->text(), "00:00:00");
    EXPECT_EQ(view->functionButton()->title(), "下线");
    EXPECT_EQ(view->iconImageView()->image()->name, "connected_quorelwifi_img");

    // Drawn again within the second (a check in between): still one clock.
    view->updateStatus(0);
    // Any timer left here would go on ticking under a status that has no clock.
    EXPECT_FALSE(view->isClockRunning());
    EXPECT_EQ(loop->pendingTimers(), 0u);
    view->updateStatus(2);
    view->updateStatus(2);
    // Two drawings in a row leave one timer; a second one would redraw the clock twice a second.
    EXPECT_EQ(loop->pendingTimers(), 1u);

    loop->advance(1);
    // The first tick replaces the connection title with the bare network name and brings in the
    // usage text.
    EXPECT_EQ(view->titleLabel()->text(), "QuorelWiFi");
    EXPECT_EQ(view->detailTextLabel()->text(), "使用完毕，请主动点击下线\n每5M消耗1Quorel豆");
    loop->advance(2);
    // One second and then two more have passed since the start.
    EXPECT_EQ(view->timeLabel()->text(), "00:00:03");
    EXPECT_EQ(loop->pendingTimers(), 1u);

    view->updateStatus(3);
    EXPECT_EQ(loop->pendingTimers(), 0u);
    loop->advance(2);
    // With the timer gone the label keeps its last text, although the clock has moved on to five
    // seconds.
    EXPECT_EQ(view->timeLabel()->text(), "00:00:03");
}

TEST_F(StatusView, FreeLentTimeCountsDownFromStartPlusTotal) {
    // 7200 s in all, 3600 s of it granted now: an hour has been used, an
    // hour is left.
    lentCmccSession(3600, 7200, 200);
    // The start is an hour back, so start + 7200 - now leaves 3600.
    EXPECT_EQ(QNMainContentView::getRemainderIntTime(shown()), 3600);
    EXPECT_EQ(QNMainContentView::getRemainderTime(shown()), "01:00:00");
    // Code 200 makes the grant a free one, which counts down; the tests with code 100 count up or
    // offer more time.
    EXPECT_TRUE(QNMainContentView::isOnlineFreeOn(QN_NET_KIND_CMCC, shown()));

    view->updateStatus(2);
    EXPECT_EQ(view->timeLabel()->text(), "01:00:00");
    EXPECT_TRUE(view->addDurationButton()->isHidden());
    loop->advance(1);
    EXPECT_EQ(view->titleLabel()->text(), "CMCC");
    EXPECT_EQ(view->timeLabel()->text(), "00:59:59");
    // The 120 minutes are the stored total, 7200 / 60, and not the hour still left.
    EXPECT_EQ(view->detailTextLabel()->text(), "使用完毕，请主动点击下线\n否则将按120分钟在线扣取Quorel豆");

    // Without a stored total the granted time is the whole session, which
    // here ended a second ago.
    session_keys::saveR2TotalDuration("0");
    // Start + 3600 was the moment of the first drawing, and one second has been advanced since.
    // The raw number keeps its sign, and a free session with no time left no longer counts as
    // free.
    EXPECT_EQ(QNMainContentView::getRemainderIntTime(shown()), -1);
    EXPECT_FALSE(QNMainContentView::isOnlineFreeOn(QN_NET_KIND_CMCC, shown()));
}

// The clock's text at its edges: each part two digits, hours past 99 in
// full, a session past its end at zero.
TEST_F(StatusView, ClockTextPadsEachPartAndStopsAtZero) {
    // Read once, so all rows measure from the same moment.
    const int64_t now = QNSettingData::getCurTime();
    struct Case {
        int64_t started, granted;  // seconds before now; seconds granted
        std::string elapsed, remaining;
    };
    // 3661 s is one hour, one minute and one second. 36000 granted with 1 used leaves 35999, or
    // 09:59:59. 720000 less 360000 leaves 100 hours, which needs three digits. 10 used of 5 would
    // be -5 and is shown as zero.
    for (const Case& c : std::vector<Case>{{0, 0, "00:00:00", "00:00:00"},
                                           {59, 60, "00:00:59", "00:00:01"},
                                           {3661, 3661, "01:01:01", "00:00:00"},
                                           {1, 36000, "00:00:01", "09:59:59"},
                                           {360000, 720000, "100:00:00", "100:00:00"},
                                           {10, 5, "00:00:10", "00:00:00"}}) {
        // No total is set here, so the granted seconds are taken as the whole session.
        connection::ShownSession s;
        s.clockStart = now - c.started;
        s.grantedSeconds = std::to_string(c.granted);
        EXPECT_EQ(QNMainContentView::getStringTime(s), c.elapsed) << c.started;
        EXPECT_EQ(QNMainContentView::getRemainderTime(s), c.remaining) << c.granted;
    }
}

// The clock's tick shows the session as its owner publishes it: what the
// server moves while status 2 is shown reaches the next tick.
TEST_F(StatusView, TickShowsTheSessionTheOwnerPublishesNow) {
    lentCmccSession(3600, 7200, 100);
    view->updateStatus(2);
    loop->advance(1);
    EXPECT_EQ(view->detailTextLabel()->text(), "使用完毕，请主动点击下线\n否则将按120分钟在线扣取Quorel豆");
    // The last two arguments are the new granted and total seconds; 10800 / 60 gives the 180
    // minutes below. The view is not told, so the change can reach it only through the tick.
    delegate->owner->moveDurations(std::nullopt, std::nullopt, std::string("5400"), std::string("10800"));
    loop->advance(1);
    EXPECT_EQ(view->detailTextLabel()->text(), "使用完毕，请主动点击下线\n否则将按180分钟在线扣取Quorel豆");
    // The hour used at the start plus two ticks: moving the durations leaves the clock's start
    // where it was.
    EXPECT_EQ(view->timeLabel()->text(), "01:00:02");
}

TEST_F(StatusView, TimesAreNeverNegativeAndHoursDoNotWrap) {
    onWifi("CMCC");
    session_keys::clearStartTime();
    // 25 hours pass without a timer running, as the time functions work from the stored start and
    // the current time.
    clock_->add(25 * 3600);
    EXPECT_EQ(QNMainContentView::getStringTime(shown()), "25:00:00");

    // A grant that ran out shows zero left, never a negative time.
    session_keys::saveR2Duration("60");
    // The number may go below zero so that a caller can tell an ended session; the text is what
    // stops at zero.
    EXPECT_LT(QNMainContentView::getRemainderIntTime(shown()), 0);
    EXPECT_EQ(QNMainContentView::getRemainderTime(shown()), "00:00:00");
}

TEST_F(StatusView, PaidLentSessionOffersMoreTimeAfterConfirmation) {
    // Granted equals total, so nothing has been used yet, and code 100 makes it a paid grant.
    lentCmccSession(3600, 3600, 100);
    view->updateStatus(2);
    ASSERT_FALSE(view->addDurationButton()->isHidden());
    ASSERT_TRUE(view->addDurationButton()->isEnabled());

    Driver driver(window);
    ASSERT_TRUE(driver.tap(view->addDurationButton()));
    // The tap opens a question first; the delegate hears nothing until it is confirmed.
    auto alert = Application::shared().alerts().top();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), localized("QNAlertTitle"));
    EXPECT_EQ(alert->message(), "确认要续90分钟吗？");
    ASSERT_TRUE(driver.pressAlertButton("取消"));
    EXPECT_TRUE(delegate->calls.empty());

    ASSERT_TRUE(driver.tap(view->addDurationButton()));
    ASSERT_TRUE(driver.pressAlertButton("确定"));
    // A single entry after two taps: the cancelled one left no report behind.
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"addDuration"});

    // A coupon-paid grant shows the coupon mark instead.
    QNSettingData::saveGetR2WithCoupon(true);
    view->updateStatus(2);
    EXPECT_TRUE(view->addDurationButton()->isHidden());
    EXPECT_FALSE(view->couponImageView()->isHidden());
}

TEST_F(StatusView, PackageSessionShowsThePackageAndCountsUp) {
    onWifi("CMCC");
    // Marks the session as not lent, so the view takes its text from the package and counts up.
    session_keys::saveCMCCLoginWithR2(false);
    session_keys::clearStartTime();
    delegate->package = std::make_shared<QNPfsyncBean>();
    delegate->package->productName = "CMCC 30天包";
    // The bean holds milliseconds. The sum is widened to 64 bits before it is multiplied, as the
    // product would overflow 32 bits.
    delegate->package->expireTime = static_cast<int64_t>(kStartTime + 86400) * 1000;
    view->updateStatus(2);
    loop->advance(2);
    EXPECT_EQ(view->titleLabel()->text(), "CMCC");
    // The package's text ends in a line break where other sessions have their second line.
    EXPECT_EQ(view->detailTextLabel()->text(), "CMCC 30天包 有效期至11/16 06:13\n");
    EXPECT_EQ(view->timeLabel()->text(), "00:00:02");
    EXPECT_TRUE(view->addDurationButton()->isHidden());
}

TEST_F(StatusView, RelayShowsTheStatusOnlyWhenAViewIsAttached) {
    // A relay without a view must take the status quietly; the loop is run so that a posted update
    // would show up too.
    QNNewMainViewHandler detached;
    detached.updateStatus(3);
    loop->runUntilIdle();
    EXPECT_TRUE(view->drawnStatuses().empty());

    QNNewMainViewHandler attached;
    attached.mainContentView = view;
    onWifi("CMCC", "aa:bb:cc:dd:ee:02", "10.2.0.9");
    // With the logged-in mark set the relay settles on status 2, which is drawn once.
    session_keys::saveIsLogined();
    attached.setStatusConnectedOrStatusOK();
    loop->runUntilIdle();
    EXPECT_EQ(view->drawnStatuses(), std::vector<int32_t>{2});
}

TEST_F(StatusView, OnlyTheRecentDrawnStatusesAreKept) {
    // Odd turns draw 3 and even turns 4. The last index is 3 * kDrawnLimit - 1, which is odd for
    // an even limit; the check for a 3 before the final 2 relies on that.
    for (size_t i = 0; i < 3 * QNMainContentView::kDrawnLimit; ++i) view->updateStatus(i % 2 ? 3 : 4);
    view->updateStatus(2);
    const auto& drawn = view->drawnStatuses();
    EXPECT_LE(drawn.size(), QNMainContentView::kDrawnLimit);
    // The lower bound leaves room for trimming several old entries at once, but not for throwing
    // away nearly the whole list.
    ASSERT_GE(drawn.size(), QNMainContentView::kDrawnLimit / 2);
    EXPECT_EQ(drawn.back(), 2);
    EXPECT_EQ(drawn[drawn.size() - 2], 3);
}

// No activity is set up here, so this is the layout without the strip.
TEST_F(StatusView, WithoutConnectedPageActivityTheStripIsHiddenAndTheDetailMovesDown) {
    EXPECT_TRUE(view->activityView()->isHidden());
    EXPECT_EQ(view->detailView()->frame().y, 178);
    // Reckoned from the same 178 as the detail view, 260 in all, so the two have to move together.
    EXPECT_EQ(view->addDurationButton()->frame().y, 178 + 70 + 12);
}

TEST_F(StatusView, ButtonReportsToTheDelegate) {
    onWifi("QuorelWiFi");
    view->updateStatus(3);
    Driver driver(window);
    ASSERT_TRUE(driver.tap("上线"));
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"function"});
    // Disabling the button does not hide it; the tap finds nothing it can press and returns false.
    view->updateBtnEnable(false);
    EXPECT_FALSE(driver.tap("上线"));
}
