/*
 * Runs a connection screen against a simulated world of hotspots, portals and a maker server, and
 * compares the stored and drawn status, the button, the overlay, the alerts and the pages it
 * opens. A test typically joins a network, calls one entry point of the screen, lets the main loop
 * work through pump, settle or advance, and then reads the outcome. Overlay history, alerts,
 * recorded requests and saved settings outlive a single step, so the table-driven tests reset what
 * they compare before each case. Faults and delays set on the world hold a probe or request open
 * long enough for something else to happen meanwhile.
 */
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "connection/ConnectionNavigation.h"
#include "connection/StatusDetection.h"
#include "core/QNInitClientInfo.h"
#include "portal/QNQuorelWiFiProtocol.h"
#include "tests/connection/ConnectionFixture.h"
#include "tests/core/SessionKeys.h"

using namespace platform::ui;
using platform::Json;

namespace {

// Each test starts with the screen already up and no hotspot joined; ActionButton counts on that
// for its Wi-Fi-off part.
class ConnectionScreen : public ConnectionTest {
protected:
    // The base set-up comes first, because showScreen() builds on what the base fixture prepares.
    void SetUp() override {
        ConnectionTest::SetUp();
        showScreen();
    }
};

}  // namespace

TEST_F(ConnectionScreen, BecomingActiveByNetwork) {
    struct Case {
        std::string ssid;
        bool signedIn;
        int32_t status;
        // The table and the content view exclude each other: the checks below expect one hidden
        // exactly when the other is shown.
        bool tableShown;
        std::vector<std::string> opened;
        // True when the automatic login gets as far as putting up its overlay, even if it then
        // stops for want of a user.
        bool loginOverlay;
    };
    const std::vector<Case> cases = {
        // Off the known hotspots: the off-hotspot view, no status of its own.
        {"HomeWiFi", false, STATUS_CHECKING, true, {}, false},
        // China Mobile without an account: status 3 and nothing started.
        {"CMCC", false, STATUS_CAN_LOGIN, false, {}, false},
        // Own hotspot, signed out: the automatic login needs a user first.
        {"QuorelWiFi", false, STATUS_CAN_LOGIN, false, {"SignIn"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ssid);
        // Opened pages and overlay history pile up across the cases, so both are emptied before
        // the join that may add to them.
        opened.clear();
        Hud::clearHistory();
        join(c.ssid);
        becomeActive();
        // With an overlay expected this waits for two history entries, the show and what follows
        // it. Otherwise the bound is 0, the condition holds at once, and settle() does the
        // waiting.
        pump([&] { return Hud::history().size() >= (c.loginOverlay ? 2u : 0u); });
        settle();
        EXPECT_EQ(screen->curStatus(), c.status);
        EXPECT_EQ(screen->mainTableView()->isHidden(), !c.tableShown);
        EXPECT_EQ(screen->mainContentView()->isHidden(), c.tableShown);
        EXPECT_EQ(opened, c.opened);
        // Compares two truths: whether exactly one overlay with the QNGetOnline text was shown,
        // and whether the case expects one.
        EXPECT_EQ(hudTexts("show") == std::vector<std::string>{text("QNGetOnline")}, c.loginOverlay);
        EXPECT_FALSE(Hud::isVisible());
    }
}

// The activity list and the share check that a network change starts are
// still held by the world when the screen goes: neither keeps it.
TEST_F(ConnectionScreen, RequestsHeldByTheWorldKeepNoScreen) {
    // Both requests stay unanswered, so their callbacks are still pending when the screen is
    // released below.
    world.maker().fault("activ/activityList", sim::Fault::noAnswer(30));
    world.maker().fault("config/client", sim::Fault::noAnswer(30));
    join("HomeWiFi");
    // The teardown must not start before the world really holds a request, or the test would prove
    // nothing about held callbacks.
    ASSERT_TRUE(pump([&] { return !world.requests().forPath("/activ/activityList").empty(); }));
    // A weak pointer watches the screen without owning it; it expires only when the last shared
    // owner lets go.
    std::weak_ptr<QNNewMainViewController> gone = screen;
    // The test's own pointer, the delegate, the window and the two shared instances are released
    // in turn, so that what could still keep the screen is a pending request or a queued task.
    screen.reset();
    delegate.reset();
    window.reset();
    Application::resetShared();
    QNAppDelegate::resetForTests();
    // Tasks already queued may own the screen for a moment, so they run out before the pointer is
    // read.
    loop->runUntilIdle();
    EXPECT_TRUE(gone.expired());
}

TEST_F(ConnectionScreen, OnTheSecondTabBecomingActiveChecksNothing) {
    join("QuorelWiFi");
    ASSERT_EQ(screen->curStatus(), STATUS_CAN_LOGIN);
    // Leaving the first tab is the condition under test: becoming active must then skip the status
    // check.
    delegate->getMainTabViewController()->selectAtIndex(1);
    // A status that a check on this held hotspot would replace serves as a marker. If it is still
    // there after becomeActive(), no check has published anything.
    screen->statusDetection().publish(STATUS_NETWORK_ERROR);
    becomeActive();
    settle();
    EXPECT_EQ(screen->curStatus(), STATUS_NETWORK_ERROR);
    // The log confirms it from the other side: the check did not even begin.
    EXPECT_EQ(logText().find("###checkStatusAndUpdate###"), std::string::npos);
    EXPECT_TRUE(opened.empty());
}

TEST_F(ConnectionScreen, DailyFreeTimeNoticeOrPackageSync) {
    // Signed out, first time today: the notice, once a day.
    clock_->add(86400);
    // 86400 seconds have just been added, one whole day, so a notice given earlier no longer
    // counts for today.
    becomeActive();
    settle();
    ASSERT_EQ(alertMessages().size(), 1u);
    EXPECT_EQ(alertMessages()[0], platform::Localizer::shared().format("QNFreeAlert", 30));
    // The same day again: the alert history must stay at one entry.
    becomeActive();
    settle();
    EXPECT_EQ(alertMessages().size(), 1u);

    // Signed in: the purchased packages are synchronised instead, and the
    // day is not marked.
    signIn();
    clock_->add(86400);
    // Earlier steps may have synchronised already, so the test counts from here instead of
    // expecting a fixed total.
    const size_t before = world.requests().forPath("/cs/pfsync").size();
    becomeActive();
    // Waits for the request and also for the stored list, since the request is recorded before its
    // reply has been handled.
    ASSERT_TRUE(pump([&] { return world.requests().forPath("/cs/pfsync").size() == before + 1 && screen->logins().pfsyncList(); }));
    EXPECT_EQ(alertMessages().size(), 1u);
    // The clock moved on another day before this activation, so a mark found here could only come
    // from the signed-in path.
    EXPECT_FALSE(QNSettingData::hasNotifyFreeDurationToday());
}

TEST_F(ConnectionScreen, OwnHotspotLoginAndLogout) {
    signIn("77", "tok-77");
    bool noticed = false;
    // The returned observer is kept in a variable to the end of the test, as is the flag its
    // callback writes by reference.
    auto observer = platform::NotificationCenter::defaultCenter().observe(
        kQuorelWiFiHasLoginSuccessNotification, [&](const platform::Notification&) { noticed = true; });
    join("QuorelWiFi");
    becomeActive();
    // The status turns first; the tasks still queued after it are run next, before overlay, events
    // and button are read.
    ASSERT_TRUE(pump([&] { return screen->curStatus() == STATUS_NETWORK_OK; }));
    loop->runUntilIdle();

    auto posts = world.requests().forPath("/portal/auth");
    ASSERT_EQ(posts.size(), 1u);
    // The portal name joins the client id and the user id with a dash: 1234 and 77 give "1234-77".
    // The password is the user's token.
    EXPECT_EQ(sim::findValue(posts[0].form, "username"), "1234-77");
    EXPECT_EQ(sim::findValue(posts[0].form, "password"), "tok-77");
    EXPECT_EQ(hudTexts("show"), std::vector<std::string>{text("QNGetOnline")});
    EXPECT_FALSE(Hud::isVisible());
    EXPECT_TRUE(noticed);
    EXPECT_TRUE(QNSettingData::isLogined());
    EXPECT_TRUE(QNSettingData::getHasLoginQuorelWiFi());
    EXPECT_EQ(events(), std::vector<std::string>{"ios_monitor_online_success"});
    EXPECT_EQ(platform::Analytics::shared().events()[0].attributes.count("wlanHost_location"), 0u);
    EXPECT_EQ(shownStatus(), STATUS_NETWORK_OK);
    EXPECT_EQ(button()->title(), "下线");
    EXPECT_TRUE(button()->isEnabled());
    // The holder keeps what the login used.
    EXPECT_EQ(QNLoginInstance::getUserInfo()->userName(), "1234-77");

    Driver driver(window);
    ASSERT_TRUE(driver.tap("下线"));
    EXPECT_EQ(Hud::state().text, text("QNShutdownning"));
    // Right after the tap only the overlay is up. The portal still lets the device through,
    // because the logout itself waits for the timer.
    EXPECT_TRUE(world.isLetThrough("QuorelWiFi"));
    // A tenth of a second makes the delayed logout due; settle() then sees it through to the end.
    loop->advance(0.1);
    settle();
    EXPECT_FALSE(world.isLetThrough("QuorelWiFi"));
    EXPECT_EQ(alertMessages().back(), text("QNShutdownSuccess"));
    EXPECT_EQ(screen->curStatus(), STATUS_CAN_LOGIN);
    EXPECT_EQ(button()->title(), "上线");
    EXPECT_FALSE(QNSettingData::isLogined());
    EXPECT_FALSE(QNSettingData::getLogoutUrl()) << "spent with the session";
    EXPECT_FALSE(Hud::isVisible());
}

TEST_F(ConnectionScreen, OwnHotspotLoginEndings) {
    struct Case {
        std::string name;
        // Runs after the common reset of each case, so what it saves or breaks is not wiped again.
        std::function<void()> arrange;
        std::string user, password;  // what the portal receives; "" user: no post
        int32_t status;
        std::string alert;
        std::vector<std::string> events;
    };
    // The first case saves a token but no user id, so the portal must know the account as plain
    // "1234". The last two end before the portal's login, which their empty user expresses.
    const std::vector<Case> cases = {
        {"user id gone: the client id alone", [&] { QNSettingData::saveUserToken("tok"); world.quorel().addAccount("1234", "tok"); },
         "1234", "tok", STATUS_NETWORK_OK, "", {"ios_monitor_online_success"}},
        {"no token: tried with no password", [] { QNSettingData::saveUserID("77"); }, "1234-77", "", STATUS_CAN_LOGIN,
         "用户名或密码错误", {"ios_monitor_online_fail"}},
        {"probe fails", [&] { world.probe().fault("/favicon.ico", sim::Fault::statusReply(500)); }, "", "",
         STATUS_QUORELWIFI_ERROR, text("QNNetErrorForWait"), {}},
        {"device left for another hotspot", [&] { join("CMCC"); }, "", "", STATUS_UNSUPPORTED, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rejoining comes first because the last case moves the device to CMCC, and because
        // requests and alerts caused by the join are to be cleared below.
        join("QuorelWiFi");
        QNSettingData::clearUserLoginData();
        session_keys::clearLogined();
        world.probe().clearFaults();
        world.requests().clear();
        Application::shared().alerts().clearHistory();
        platform::Analytics::shared().clearForTests();
        // Gives each case the same starting status, so the one compared at the end comes from this
        // login.
        screen->statusDetection().publish(STATUS_CAN_LOGIN);
        c.arrange();
        // Lets the work a case has started, such as the join to CMCC, finish before the login
        // begins.
        loop->runUntilIdle();
        // The button is disabled and the overlay shown by hand, as a login in progress leaves
        // them, so that each ending has something to undo.
        screen->mainContentView()->updateBtnEnable(false);
        Hud::show(text("QNGetOnline"), HudMask::Clear);
        // Takes the probe and the step for its result separately: the first callable asks whether
        // the network is held, and ownLoginAfterProbe carries on with the answer.
        screen->logins().loginAfterCheck([] { return QNQuorelWiFiProtocol::isNetworkAuthentication(); },
                                         connection::ownLoginAfterProbe);
        settle();

        auto posts = world.requests().forPath("/portal/auth");
        if (c.user.empty()) {
            EXPECT_TRUE(posts.empty());
        } else {
            ASSERT_EQ(posts.size(), 1u);
            EXPECT_EQ(sim::findValue(posts[0].form, "username"), c.user);
            EXPECT_EQ(sim::findValue(posts[0].form, "password"), c.password);
        }
        EXPECT_EQ(screen->curStatus(), c.status);
        EXPECT_EQ(alertMessages(), c.alert.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.alert});
        EXPECT_EQ(events(), c.events);
        EXPECT_FALSE(Hud::isVisible());
        // After a failed probe the button's state is left out of the comparison; the other endings
        // must leave it enabled.
        if (c.status != STATUS_QUORELWIFI_ERROR) {
            EXPECT_TRUE(button()->isEnabled());
        }
        // A case that got online is logged out at the portal, where 0 is the expected return, so
        // the next one starts on a held hotspot.
        if (world.isLetThrough("QuorelWiFi")) {
            ASSERT_EQ(QNQuorelWiFiProtocol::loginOut(), 0);
        }
    }
}

TEST_F(ConnectionScreen, OwnHotspotLogoutRefusedKeepsTheSession) {
    signIn();
    join("QuorelWiFi");
    screen->logins().loginWifi();
    ASSERT_TRUE(pump([&] { return screen->curStatus() == STATUS_NETWORK_OK; }));
    // The fault is set after the login has finished and touches just the logout address, so the
    // session to be kept is a real one.
    world.quorel().fault("/portal/logout/online", sim::Fault::statusReply(500));
    screen->logins().logoutWifi();
    settle();
    EXPECT_EQ(alertMessages().back(), text("QNShutdownFailed"));
    EXPECT_EQ(screen->curStatus(), STATUS_NETWORK_OK);
    // A refused logout must not forget the session: status and login flag stay, and the enabled
    // button allows another try.
    EXPECT_TRUE(QNSettingData::isLogined());
    EXPECT_TRUE(button()->isEnabled());
}

TEST_F(ConnectionScreen, ActionButton) {
    // Wi-Fi off (the button is drawn, though not shown off the hotspots):
    // an alert, neither a login nor a logout.
    Hud::clearHistory();
    screen->onTouchuFunction(button());
    // 0.2 is longer than the 0.1 that a logout waits after its overlay, so one started by mistake
    // would have shown itself by now.
    loop->advance(0.2);
    EXPECT_EQ(alertMessages(), std::vector<std::string>{text("QNNetMustConnectWiFi")});
    EXPECT_TRUE(Hud::history().empty());
    EXPECT_TRUE(button()->isEnabled());
    Driver driver(window);
    // Closes the alert before the taps that follow.
    ASSERT_TRUE(driver.pressAlertButton(0));

    // Status 3 on Wi-Fi: the login starts at once.
    signIn();
    join("QuorelWiFi");
    ASSERT_EQ(screen->networkStatus(), 2u);
    ASSERT_TRUE(driver.tap("上线"));
    EXPECT_FALSE(button()->isEnabled());
    // The tap disables the button at once, and the status arrives later from the loop.
    ASSERT_TRUE(pump([&] { return screen->curStatus() == STATUS_NETWORK_OK; }));

    // Status 2: the overlay first, the logout a tenth of a second later.
    loop->runUntilIdle();
    ASSERT_TRUE(driver.tap("下线"));
    EXPECT_TRUE(Hud::isVisible());
    EXPECT_FALSE(driver.tap("下线")) << "the overlay blocks the screen";
    // Running what is ready does not bring the timed logout forward, so the status is still OK
    // here and changes only after the advance.
    loop->runUntilIdle();
    EXPECT_EQ(screen->curStatus(), STATUS_NETWORK_OK);
    loop->advance(0.1);
    settle();
    EXPECT_EQ(screen->curStatus(), STATUS_CAN_LOGIN);
}

TEST_F(ConnectionScreen, DispatchersWithNothingToDoLeaveTheScreenUsable) {
    // Off the known hotspots.
    join("HomeWiFi");
    // Goes through three member function pointers, so each dispatcher meets the same screen:
    // overlay up, button disabled, nothing to log in to or out of.
    for (auto action : {&connection::SessionLogins::loginWifi, &connection::SessionLogins::logoutWifi,
                        &connection::SessionLogins::doAsyLogout}) {
        Hud::show(text("QNShutdownning"), HudMask::Clear);
        screen->mainContentView()->updateBtnEnable(false);
        (screen->logins().*action)();
        // Covers the delay that a logout may wait before it does its work.
        loop->advance(0.2);
        EXPECT_FALSE(Hud::isVisible());
        EXPECT_TRUE(button()->isEnabled());
    }

    // The own hotspot with nobody signed in: the sign-in screen; the button
    // is usable again, whether or not the user signs in there.
    join("QuorelWiFi");
    screen->logins().doAsyLogin();
    loop->runUntilIdle();
    EXPECT_EQ(opened, std::vector<std::string>{"SignIn"});
    EXPECT_FALSE(Hud::isVisible());
    EXPECT_TRUE(world.requests().forPath("/portal/auth").empty());
    EXPECT_TRUE(button()->isEnabled());
    // The sign-in notice arrives afterwards; the button, already enabled, must not be taken away
    // by it.
    platform::NotificationCenter::defaultCenter().post(kLoginSuccessNotification);
    EXPECT_TRUE(button()->isEnabled());
}

TEST_F(ConnectionScreen, OpenInternetAfterDetectionOrAfterLogin) {
    struct Case {
        std::string ssid;
        bool logined;
        int32_t before, after;
    };
    // On CMCC either a saved login or a previous status of STATUS_CAN_LOGIN makes open internet
    // count as STATUS_NETWORK_OK; with neither it is direct internet. On the own hotspot that
    // earlier status is not enough without the saved login.
    const std::vector<Case> cases = {
        {"CMCC", false, STATUS_CHECKING, STATUS_INTERNET_DIRECT},
        {"CMCC", false, STATUS_CAN_LOGIN, STATUS_NETWORK_OK},
        {"CMCC", true, STATUS_CHECKING, STATUS_NETWORK_OK},
        {"QuorelWiFi", false, STATUS_CAN_LOGIN, STATUS_INTERNET_DIRECT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ssid + " from " + std::to_string(c.before));
        join(c.ssid);
        ASSERT_TRUE(world.letThrough(c.ssid, true));
        if (c.logined) session_keys::saveIsLogined();
        else session_keys::clearLogined();
        Hud::show(text("QNGetOnline"), HudMask::Clear);
        // Published after the join, since joining may set a status of its own and the previous one
        // decides the result.
        screen->statusDetection().publish(c.before);
        screen->setStatusConnectedOrStatusOK();
        settle();
        EXPECT_EQ(screen->curStatus(), c.after);
        // The stored status and the drawn one are read separately, as a detection can store its
        // answer before the screen draws it.
        EXPECT_EQ(shownStatus(), c.after);
        EXPECT_FALSE(Hud::isVisible());
    }

    // Still held by the portal: back to status 3 with a hint.
    ASSERT_TRUE(world.letThrough("QuorelWiFi", false));
    session_keys::clearLogined();
    // Disabled beforehand, so that finding it enabled below shows that the hint's path did it.
    screen->mainContentView()->updateBtnEnable(false);
    screen->setStatusConnectedOrStatusOK();
    settle();
    EXPECT_EQ(screen->curStatus(), STATUS_CAN_LOGIN);
    EXPECT_EQ(Hud::state().form, HudForm::Error);
    EXPECT_EQ(Hud::state().text, "请检查您的WiFi是否已正常连接，再点击上线按钮重试");
    EXPECT_TRUE(button()->isEnabled());
}

TEST_F(ConnectionScreen, ReachabilityChangeDuringAProbeStartsNoSecondProbe) {
    join("QuorelWiFi");
    ASSERT_TRUE(world.letThrough("QuorelWiFi", true));
    session_keys::saveIsLogined();
    // The half second keeps the first probe unfinished while the network change is announced.
    world.probe().fault("/favicon.ico", sim::Fault::delay(0.5));
    // Joining may have probed already, and probes() must count from here.
    world.requests().clear();

    screen->checkStatus();
    ASSERT_TRUE(pump([&] { return screen->isGettingStattus(); }));
    platform::NetworkEnvironment::shared().notifyChanged();
    // The change redraws "checking" while the first detection is still running; that drawing must
    // later give way to its answer.
    ASSERT_TRUE(pump([&] { return shownStatus() == STATUS_CHECKING && screen->isGettingStattus(); }));
    settle();
    // One probe serves both requests, and its result reaches the stored and the drawn status
    // alike.
    EXPECT_EQ(probes(), 1u);
    EXPECT_EQ(screen->curStatus(), STATUS_NETWORK_OK);
    EXPECT_EQ(shownStatus(), STATUS_NETWORK_OK);
}

namespace {

// A screen that, while a detection draws its answer, asks for another one.
class AskingAgainScreen : public connection::StatusDetection::Screen {
public:
    // Records the value before asking again, so the list keeps the order in which the drawings
    // began even when one starts inside another.
    void drawStatus(int32_t n) override {
        drawn.push_back(n);
        // The exchange empties the callback before calling it, so a nested drawing finds none and
        // the asking does not repeat without end.
        if (auto ask = std::exchange(whileDrawing, nullptr)) ask();
    }
    void setButtonEnabled(bool) override {}
    // Work is posted to the main loop with a raw pointer to this screen, so the screen must
    // outlive the queued tasks. The detection pointer is read when a task runs, not when it is
    // posted.
    Poster poster() override {
        return [this](std::function<void(connection::StatusDetection&)> fn) {
            platform::MainLoop::main().post([this, fn = std::move(fn)] { fn(*detection); });
        };
    }
    std::shared_ptr<void> hold() override { return held; }

    // Not owned, and set after construction, because the detection needs a screen before it can
    // exist itself.
    connection::StatusDetection* detection = nullptr;
    std::function<void()> whileDrawing;
    std::vector<int32_t> drawn;
    std::shared_ptr<int> held = std::make_shared<int>(0);
};

}  // namespace

// A detection asked for while one of the same network runs is left to that
// one's answer; the "checking" it draws never stays, also when it comes
// after that answer was drawn.
TEST_F(ConnectionScreen, ACheckAskedForWhileOneRunsLeavesItsAnswerShown) {
    // Declared before the detection, which refers to it, and so destroyed after it.
    AskingAgainScreen shown;
    connection::StatusDetection detection(shown, owner, std::make_shared<std::atomic<int>>(0),
                                          std::make_shared<platform::OperationQueue>("qn-test-probe"));
    shown.detection = &detection;
    // Shows "checking" and asks again from inside the first answer's drawing, the moment at which
    // a late "checking" could otherwise remain.
    shown.whileDrawing = [&] {
        detection.showChecking();
        detection.detectAfterReachabilityChange([] {});
    };
    // Off Wi-Fi, the detection answers on the main loop.
    detection.detectAfterReachabilityChange([] {});
    loop->runUntilIdle();
    // The first answer is drawn, its callback draws "checking" over it, and the answer is drawn
    // once more: three entries, ending with the result.
    EXPECT_EQ(shown.drawn, (std::vector<int32_t>{STATUS_NO_WIFI, STATUS_CHECKING, STATUS_NO_WIFI}));
    EXPECT_EQ(detection.status(), STATUS_NO_WIFI);
}

TEST_F(ConnectionScreen, ResultOfASupersededDetectionIsDropped) {
    join("QuorelWiFi");
    ASSERT_TRUE(world.letThrough("QuorelWiFi", true));
    session_keys::saveIsLogined();
    // Keeps the probe running long enough for the status to be replaced under it.
    world.probe().fault("/favicon.ico", sim::Fault::delay(0.5));

    screen->checkStatus();
    ASSERT_TRUE(pump([&] { return screen->isGettingStattus(); }));
    // A logout ends the session while the probe still runs.
    screen->statusDetection().publish(STATUS_CAN_LOGIN);
    // The delayed probe ends in here. With an open portal and a saved login it would give
    // STATUS_NETWORK_OK, so STATUS_CAN_LOGIN shows that its result was not used.
    settle();
    EXPECT_EQ(screen->curStatus(), STATUS_CAN_LOGIN);
    EXPECT_EQ(shownStatus(), STATUS_CAN_LOGIN);
    // The log line says that an outdated detection result was discarded, which tells a late answer
    // from one that never came.
    EXPECT_NE(logText().find("丢弃过期的检测结果"), std::string::npos);
}

TEST_F(ConnectionScreen, DetectionsOnTheirOwnThreadByProbeResult) {
    struct Case {
        std::string ssid;
        bool open;
        // Without a value the probe address is left to answer normally.
        std::optional<sim::Fault> fault;
        int32_t status;
    };
    // A held portal gives STATUS_CAN_LOGIN, an open one STATUS_NETWORK_OK, and a 500 from the
    // probe an error even though the portal is open. HomeWiFi gives direct internet despite the
    // saved login.
    const std::vector<Case> cases = {
        {"QuorelWiFi", false, std::nullopt, STATUS_CAN_LOGIN},
        {"QuorelWiFi", true, std::nullopt, STATUS_NETWORK_OK},
        {"QuorelWiFi", true, sim::Fault::statusReply(500), STATUS_NETWORK_ERROR},
        {"CMCC", false, std::nullopt, STATUS_CAN_LOGIN},
        {"CMCC", true, sim::Fault::statusReply(500), STATUS_NETWORK_ERROR},
        {"HomeWiFi", true, std::nullopt, STATUS_INTERNET_DIRECT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ssid + (c.open ? " open" : " held"));
        join(c.ssid);
        world.letThrough(c.ssid, c.open);
        // The login flag is set in each case, so the differences come from the network and the
        // probe.
        session_keys::saveIsLogined();
        world.probe().clearFaults();
        if (c.fault) world.probe().fault("/favicon.ico", *c.fault);
        screen->checkStatus();
        // Drawn at once; the stored status may already be the probe's, whose
        // thread can finish before this line runs.
        EXPECT_EQ(shownStatus(), STATUS_CHECKING);
        settle();
        // The status is stored from the probe's thread, so the test waits for it and then runs the
        // loop, which does the drawing.
        ASSERT_TRUE(pump([&] { return screen->curStatus() == c.status; }));
        loop->runUntilIdle();
        EXPECT_EQ(shownStatus(), c.status);
    }
}

TEST_F(ConnectionScreen, CancelledRecheckEnablesTheButton) {
    join("CMCC");
    // The delay leaves time to cancel before the probe has an answer.
    world.probe().fault("/favicon.ico", sim::Fault::delay(0.3));
    std::vector<std::string> results;
    auto op = screen->statusDetection().recheckWithProbe(0, [&](const std::string& r) { results.push_back(r); });
    EXPECT_FALSE(button()->isEnabled());
    op->cancel();
    ASSERT_TRUE(pump([&] { return button()->isEnabled(); }));
    // A cancelled recheck gives the button back but does not call the result callback.
    EXPECT_TRUE(results.empty());

    world.probe().clearFaults();
    ASSERT_TRUE(world.letThrough("CMCC", true));
    // The same call left to finish, to show that it does deliver a result and also ends with the
    // button enabled.
    screen->statusDetection().recheckWithProbe(0, [&](const std::string& r) { results.push_back(r); });
    ASSERT_TRUE(pump([&] { return !results.empty(); }));
    EXPECT_EQ(results, std::vector<std::string>{"0"});
    EXPECT_TRUE(button()->isEnabled());
}

TEST_F(ConnectionScreen, ActivityLinksAndRows) {
    struct Case {
        std::string link;
        bool signedIn;
        // Each entry is a page name, followed by its arguments as JSON where there are some.
        std::vector<std::string> opened;
        std::string success;  // overlay success text
    };
    // An empty link opens the list, and a web address opens in the page view. The javascript and
    // file links open nothing even for a signed-in user. Internal names are matched by case, so
    // the lower-case one is ignored, and buying while signed out leads to sign-in.
    const std::vector<Case> cases = {
        {"", false, {"ActivityList"}, ""},
        {"https://example.org/a?b=1", false, {"WebPage {\"type\":9,\"url\":\"https://example.org/a?b=1\"}"}, ""},
        {"javascript:alert(1)", true, {}, ""},
        {"file:///etc/passwd", true, {}, ""},
        {"QNActivityListInternalUrlBuy", false, {"SignIn"}, ""},
        {"QNActivityListInternalUrlBuy", true, {"BeanPurchase"}, ""},
        {"QNActivityListInternalUrlCoupon", true, {"Coupon"}, ""},
        {"QNActivityListInternalUrlPackage", true, {"Package {\"page\":0}"}, ""},
        {"QNActivityListInternalUrlLogin", true, {}, "已登录"},
        {"qnactivitylistinternalurlother", true, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        opened.clear();
        Hud::clearHistory();
        if (c.signedIn) QNSettingData::saveUserID("77");
        else QNSettingData::clearUserLoginData();
        screen->touchActivityViewInConnectedView(c.link);
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(hudTexts("success"), c.success.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.success});
    }

    // The off-hotspot rows: packages for a signed-in user, else sign-in.
    opened.clear();
    // User 77 is still signed in from the last case. Three touches leave two pages, so one of
    // these rows opens nothing.
    for (int row : {0, 1, 2}) screen->onTouchRow(row);
    EXPECT_EQ(opened, (std::vector<std::string>{"Package {\"page\":1}", "Package {\"page\":2}"}));
    // An id of "0" is stored but counts as nobody signed in.
    QNSettingData::saveUserID("0");
    EXPECT_FALSE(connection::isUserSignIn());
    QNSettingData::clearUserLoginData();
    opened.clear();
    screen->onTouchRow(1);
    screen->touchNetworkErrorView();
    EXPECT_EQ(opened, (std::vector<std::string>{"SignIn", "NetworkError"}));
}

TEST_F(ConnectionScreen, AReachableNetworkRunsTheDueChecksAndIsAnnounced) {
    // The share check is signed: this installation registers first.
    auto driver = QNInitClientInfo::init();
    ASSERT_TRUE(pump([&] { return driver->isInitSuccess() && !QNSettingData::getUserProvince().empty(); }));
    std::vector<bool> announced;
    // The notification's object tells the direction: present when the network is reachable, null
    // when it is lost.
    auto observer = platform::NotificationCenter::defaultCenter().observe(
        kQNNotificationIsNetworkConnected, [&](const platform::Notification& n) { announced.push_back(n.object != nullptr); });

    // Saved before the join, because joining is what runs the check for the prompt.
    QNSettingData::saveEvaluateWeight(6);
    join("HomeWiFi");
    EXPECT_EQ(announced, std::vector<bool>{true});
    EXPECT_TRUE(screen->isNetworkConnected());
    // The rating prompt is due at weight 6, once.
    ASSERT_TRUE(Application::shared().alerts().top());
    EXPECT_EQ(Application::shared().alerts().top()->title(), "^_^");
    const std::vector<std::string> seenEvents = events();
    EXPECT_EQ(std::count(seenEvents.begin(), seenEvents.end(), "ios_evaluate_view_count"), 1);
    // The share configuration is due on a new installation; its pictures
    // are stored in the background.
    ASSERT_TRUE(pump([&] { return QNSettingData::getShareActivityImg().has_value(); }));
    EXPECT_EQ(world.requests().forPath("/config/client").size(), 1u);
    // So is the activity list: the status view's strip shows the connected
    // page's activity, and a touch opens its page.
    auto content = screen->mainContentView();
    ASSERT_TRUE(pump([&] { return !content->activityView()->isHidden(); }));
    EXPECT_EQ(content->activityTitle()->text(), "连上了！");
    EXPECT_EQ(content->activitySummary()->text(), "分享给好友再得 2 Quorel豆");
    EXPECT_EQ(content->detailView()->frame().y, 148);
    ASSERT_TRUE(content->activityUrlStr());
    // A search from the end limited to position 0 finds the text only at the very start, which
    // makes this a prefix check.
    EXPECT_EQ(content->activityUrlStr()->rfind("http://", 0), 0u);
    content->touchedActivityView();
    ASSERT_EQ(opened.size(), 1u);
    // The expected arguments go through the same JSON writer, so key order and escaping agree with
    // what the page received.
    EXPECT_EQ(opened[0], "WebPage " + platform::dumpJson(Json{{"type", 9}, {"url", *content->activityUrlStr()}}));

    world.leaveNetwork();
    loop->runUntilIdle();
    settle();
    EXPECT_EQ(announced, (std::vector<bool>{true, false}));
    EXPECT_FALSE(screen->isNetworkConnected());

    // Back online within the day: the configuration is not fetched again.
    join("HomeWiFi");
    EXPECT_EQ(announced, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(world.requests().forPath("/config/client").size(), 1u);
    // Still the single rating prompt: coming back online did not raise it again.
    EXPECT_EQ(Application::shared().alerts().history().size(), 1u);
}
