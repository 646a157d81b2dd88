#include "tests/e2e/CmccLentFixture.h"
#include "tests/core/SessionKeys.h"

using namespace platform::ui;
using platform::localized;

namespace {

sim::Fault faultOf(sim::Fault::Kind kind) { return cmccFaultOf(kind); }
sim::R2GrantPlan grantOf(int64_t duration, int64_t totalDuration) { return cmccGrantOf(duration, totalDuration); }

}  // namespace


TEST_F(CmccLent, FromJoinToOnlineAddTimeAndLogOut) {
    grant(grantOf(7200, 7200));
    joinCmcc();
    autoLogin();
    ASSERT_TRUE(pump([&] { return screen->curStatus() == STATUS_NETWORK_OK; }));
    settle();

    // The portal's page with the carrier's user agent, the account posted,
    // and the portal's verdict kept for the next grant request.
    auto pages = seenAt("/portal");
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(pages.back().header("User-Agent"), std::optional<std::string>("G3WLAN"));
    auto posts = seenAt("/login");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(sim::findValue(posts[0].form, "USER"), std::optional<std::string>("13800138000"));
    EXPECT_EQ(sim::findValue(posts[0].form, "PWD"), std::optional<std::string>("cm#Pass%1"));
    auto result = QNSettingData::getR2LoginResult();
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)["opCode"], "0");
    EXPECT_TRUE(world.isLetThrough("CMCC"));

    // The session's start reported with its id and the portal's logout form.
    auto starts = seenAt("/ics/r2start");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].param("sessionId"), std::optional<std::string>(session().sessionId));
    EXPECT_EQ(starts[0].param("logoutUrl"), std::optional<std::string>(QNCMCCWisprParam::getCMCCLogoutUrl()));
    EXPECT_EQ(starts[0].param("logoutUrl")->rfind(portal().baseUrl() + "/logout", 0), 0u);
    EXPECT_TRUE(session().running);
    EXPECT_EQ(QNSettingData::getR2StartResult(), "Y");
    EXPECT_TRUE(sawHud("success", localized("QNGetOnlineSuccess")));

    auto view = screen->mainContentView();
    EXPECT_EQ(view->functionButton()->title(), "下线");
    loop->advance(2);
    EXPECT_EQ(view->timeLabel()->text(), "00:00:02");

    // Adding time while 119 minutes are left: enough is left.
    ASSERT_TRUE(driver.tap("addDurationButton"));
    ASSERT_TRUE(driver.pressAlertButton(1));
    EXPECT_EQ(lastAlert(), platform::Localizer::shared().format("QNHasEnoughTime", 119, 90));
    dismissAlerts();
    EXPECT_TRUE(seenAt("/ics/addduration").empty());

    // 40 minutes later little is left: the server adds an hour.
    clock->add(40 * 60);
    loop->advance(1);
    ASSERT_TRUE(driver.tap("addDurationButton"));
    ASSERT_TRUE(driver.pressAlertButton(1));
    EXPECT_EQ(Hud::state().text, localized("QNAddDurationing"));
    ASSERT_TRUE(pump([&] { return lastAlert() == "加时成功"; }));
    EXPECT_EQ(session().addDurations, 1);
    EXPECT_EQ(QNSettingData::getR2DurationSeconds(), "10800");
    EXPECT_EQ(QNSettingData::getR2TotalDurationSeconds(), "10800");
    EXPECT_TRUE(view->addDurationButton()->isEnabled());
    dismissAlerts();

    // The user logs out: the stop report, then the portal's logout.
    tapLogout();
    ASSERT_TRUE(pump([&] { return screen->curStatus() == STATUS_CAN_LOGIN; }));
    EXPECT_EQ(session().lastStopByUser, std::optional<std::string>("Y"));
    EXPECT_EQ(seenAt("/logout").size(), 1u);
    EXPECT_EQ(portal().openSessions(), 0);
    EXPECT_FALSE(world.isLetThrough("CMCC"));
    EXPECT_EQ(lastAlert(), localized("QNShutdownSuccess"));
    EXPECT_FALSE(QNSettingData::getCMCCR2CountBean());
    EXPECT_FALSE(QNSettingData::isLogined());
    EXPECT_FALSE(Hud::isVisible());
    dismissAlerts();
    EXPECT_EQ(view->functionButton()->title(), "上线");
}

// The variants of the road: each scripts the world, runs to its end and
// checks what must hold.
struct Variant {
    std::string name;
    sim::R2GrantPlan plan = grantOf(7200, 7200);
    std::function<void(sim::World&)> script;
    std::function<void(class CmccLentVariants&)> run;
    // GoogleTest prints the case by what it tests, not by its bytes.
    friend void PrintTo(const Variant& c, std::ostream* os) { *os << c.name; }
};

class CmccLentVariants : public CmccLent, public ::testing::WithParamInterface<Variant> {
public:
    using CmccLent::alertMessages;
    using CmccLent::autoLogin;
    using CmccLent::becomeActive;
    using CmccLent::clock;
    using CmccLent::dismissAlerts;
    using CmccLent::expectEndedOnTime;
    using CmccLent::expectStillOnline;
    using CmccLent::relaunchToScreen;
    using CmccLent::joinFromSettings;
    using CmccLent::driver;
    using CmccLent::lastAlert;
    using CmccLent::loop;
    using CmccLent::portal;
    using CmccLent::sawHud;
    using CmccLent::screen;
    using CmccLent::seenAt;
    using CmccLent::session;
    using CmccLent::settle;
    using CmccLent::tapLogout;
    using CmccLent::world;
    using ServerTest::pump;

    static bool logTextHas(const std::string& part) { return logText().find(part) != std::string::npos; }

    void online() {
        autoLogin();
        ASSERT_TRUE(pump([&] { return screen->curStatus() == STATUS_NETWORK_OK; }));
        settle();
        loginTime = QNSettingData::getStartTime();
    }
    // Moves the clock to that many minutes after the login, with the
    // application in front and nothing else happening.
    void minutesAfterLogin(int64_t minutes) {
        clock->set(static_cast<double>(loginTime + minutes * 60));
        loop->advance(0.2);
        settle();
    }
    void fetchInBackground() {
        std::vector<BackgroundFetchResult> results;
        Application::shared().performBackgroundFetch([&](BackgroundFetchResult r) { results.push_back(r); });
        ASSERT_TRUE(pump([&] { return !results.empty(); }));
        loop->advance(0.2);
        settle();
    }
    int64_t loginTime = 0;
};

TEST_P(CmccLentVariants, Road) {
    const Variant& v = GetParam();
    grant(v.plan);
    if (v.script) v.script(world);
    joinCmcc();
    v.run(*this);
}

namespace {

const std::vector<Variant> kVariants = {
    {"StartReportPrimaryDown", grantOf(7200, 7200),
     [](sim::World& w) { w.maker().fault("ics/r2start", faultOf(sim::Fault::Kind::PrimaryDown)); },
     [](CmccLentVariants& t) {
         t.autoLogin();
         // The failed report is repeated on the backup host after 1 s, and
         // the user is shown online 4 s after that.
         ASSERT_TRUE(t.pump([&] { return CmccLentVariants::logTextHas("R2 start信息发送失败"); }));
         t.loop->advance(0.9);
         EXPECT_TRUE(t.world.r2().reports().empty());
         t.loop->advance(0.1);
         ASSERT_TRUE(t.pump([] { return QNSettingData::getR2StartResult() == "Y"; }));
         auto reports = t.world.r2().reports();
         ASSERT_EQ(reports.size(), 1u);
         EXPECT_EQ(reports[0].host, "backupTls");
         t.loop->advance(3.9);
         EXPECT_FALSE(t.sawHud("success", localized("QNGetOnlineSuccess")));
         t.loop->advance(0.1);
         t.settle();
         EXPECT_TRUE(t.sawHud("success", localized("QNGetOnlineSuccess")));
         EXPECT_EQ(t.screen->curStatus(), STATUS_NETWORK_OK);
         EXPECT_TRUE(t.screen->mainContentView()->functionButton()->isEnabled());
     }},
    {"StopReportDownOnBothHosts", grantOf(7200, 7200),
     [](sim::World& w) { w.maker().fault("ics/r2stop", faultOf(sim::Fault::Kind::Drop)); },
     [](CmccLentVariants& t) {
         t.online();
         t.tapLogout();
         ASSERT_TRUE(t.pump([&] { return t.screen->curStatus() == STATUS_CAN_LOGIN; }));
         auto stops = t.seenAt("/ics/r2stop");
         ASSERT_EQ(stops.size(), 2u);
         EXPECT_EQ(stops[0].param("isUserStop"), std::optional<std::string>("Y"));
         EXPECT_EQ(stops[1].param("isUserStop"), std::optional<std::string>("Y"));
         EXPECT_NE(stops[0].peer, stops[1].peer);
         // The portal logout ran all the same, with the failed stop's time kept.
         EXPECT_EQ(t.portal().openSessions(), 0);
         EXPECT_EQ(QNSettingData::getR2LastLogoutFailTime(), std::to_string(QNSettingData::getCurTime()));
         EXPECT_EQ(t.lastAlert(), localized("QNShutdownSuccess"));
     }},
    {"LentTimeUsedUp", grantOf(1800, 1800), nullptr,
     [](CmccLentVariants& t) {
         t.online();
         // Only a session whose lent account is still saved is re-checked.
         // The login keeps the account for the grant less 5 minutes; here it
         // is kept longer, as a raised save time-out does.
         session_keys::setR2LocalSaveTimeOut(60);
         t.clock->add(31 * 60);
         t.becomeActive();
         t.settle();
         EXPECT_EQ(t.screen->curStatus(), STATUS_NETWORK_OK);
         t.loop->advance(0.1);
         EXPECT_EQ(Hud::state().text, localized("QNShutdownning"));
         t.loop->advance(0.1);
         ASSERT_TRUE(t.pump([&] { return t.screen->curStatus() == STATUS_CAN_LOGIN; }));
         EXPECT_EQ(t.session().lastStopByUser, std::optional<std::string>("N"));
         EXPECT_EQ(t.portal().openSessions(), 0);
     }},
    {"LentAccountExpiredBeforeTheTimeIsUsed", grantOf(1800, 1800), nullptr,
     [](CmccLentVariants& t) {
         t.online();
         // At 31 minutes the account saved for 25 is gone, so the session is
         // not probed again; it ends all the same.
         t.clock->add(31 * 60);
         t.becomeActive();
         t.loop->advance(0.5);
         t.expectEndedOnTime();
     }},
    // The end of a lent session, however the time gets there.
    {"EndsOnTimeInFront", grantOf(7200, 7200), nullptr,
     [](CmccLentVariants& t) {
         t.online();
         t.minutesAfterLogin(119);
         t.expectStillOnline();
         t.minutesAfterLogin(121);
         t.expectEndedOnTime();
     }},
    {"EndsOnTimeWithABackgroundFetch", grantOf(7200, 7200), nullptr,
     [](CmccLentVariants& t) {
         t.online();
         Application::shared().enterBackground();
         t.minutesAfterLogin(121);
         EXPECT_TRUE(t.seenAt("/ics/r2stop").empty());
         t.fetchInBackground();
         t.expectEndedOnTime();
     }},
    {"AddDurationMovesTheEnd", grantOf(7200, 7200), nullptr,
     [](CmccLentVariants& t) {
         t.online();
         t.minutesAfterLogin(100);
         ASSERT_TRUE(t.driver.tap("addDurationButton"));
         ASSERT_TRUE(t.driver.pressAlertButton(1));
         ASSERT_TRUE(t.pump([&] { return t.lastAlert() == "加时成功"; }));
         t.dismissAlerts();
         t.minutesAfterLogin(121);
         t.expectStillOnline();
         t.minutesAfterLogin(181);
         t.expectEndedOnTime();
     }},
    {"HeartbeatLowersTheSaveTimeOut", grantOf(7200, 7200), nullptr,
     [](CmccLentVariants& t) {
         t.online();
         Application::shared().enterBackground();
         t.minutesAfterLogin(100);
         t.fetchInBackground();
         EXPECT_EQ(t.seenAt("/ics/heartbeat").size(), 1u);
         EXPECT_EQ(QNSettingData::getR2LocalSaveTimeOut(), 110);
         Application::shared().enterForeground();
         t.loop->advance(0.5);
         t.settle();
         t.expectStillOnline();
         t.minutesAfterLogin(121);
         t.expectEndedOnTime();
     }},
    {"RelaunchKeepsTheClock", grantOf(7200, 7200), nullptr,
     [](CmccLentVariants& t) {
         t.online();
         t.clock->set(static_cast<double>(t.loginTime + 30 * 60));
         t.relaunchToScreen();
         // The portal let the session go meanwhile; back on the hotspot the
         // automatic login logs in again within the same grant.
         t.world.leaveNetwork();
         t.settle();
         t.world.letThrough("CMCC", false);
         t.joinFromSettings("CMCC");
         t.online();
         EXPECT_EQ(t.seenAt("/login").size(), 2u);
         EXPECT_EQ(t.loginTime + 0, QNSettingData::getStartTime());
         EXPECT_EQ(t.screen->mainContentView()->timeLabel()->text().rfind("00:30:", 0), 0u)
             << t.screen->mainContentView()->timeLabel()->text();
     }},
    // A session whose logout form is gone cannot be closed from here, but
    // its portal still lets the device through: it is not dropped. It stays
    // online with its button, and its stop goes out at its end.
    {"RestartFindsASessionItCannotClose", grantOf(7200, 7200), nullptr,
     [](CmccLentVariants& t) {
         t.online();
         platform::UserDefaults::standard().remove("CMCC_LOGIN_PARAM_DIC");
         t.relaunchToScreen();
         t.loop->advance(0.6);
         t.settle();
         EXPECT_TRUE(t.alertMessages().empty());
         EXPECT_TRUE(QNSettingData::isLogined());
         EXPECT_EQ(t.screen->curStatus(), STATUS_NETWORK_OK);
         EXPECT_EQ(t.screen->mainContentView()->functionButton()->title(), "下线");
         EXPECT_TRUE(t.seenAt("/ics/r2stop").empty());
         t.minutesAfterLogin(121);
         ASSERT_TRUE(t.pump([&] {
             t.loop->advance(0.05);
             return t.lastAlert() == localized("QNLogoutFormLost");
         }));
         t.settle();
         EXPECT_EQ(t.seenAt("/ics/r2stop").size(), 1u);
         EXPECT_EQ(t.seenAt("/ics/r2stop")[0].param("isUserStop"), std::optional<std::string>("N"));
         EXPECT_EQ(t.screen->curStatus(), STATUS_NETWORK_OK);
         EXPECT_EQ(t.session().stops, 1);
         // Coming back later tells the user nothing new and reports no
         // second stop; the portal ends the session.
         t.dismissAlerts();
         t.becomeActive();
         t.loop->advance(0.6);
         t.settle();
         EXPECT_EQ(Application::shared().alerts().history().size(), 1u);
         EXPECT_EQ(t.session().stops, 1);
     }},
    {"LogoutWithAnUnusableForm", grantOf(7200, 7200), nullptr,
     [](CmccLentVariants& t) {
         t.online();
         session_keys::saveLogoutForm(platform::Json::object());
         t.tapLogout();
         ASSERT_TRUE(t.pump([&] { return t.lastAlert() == localized("QNLogoutFormLost"); }));
         t.settle();
         EXPECT_FALSE(Hud::isVisible());
         EXPECT_EQ(t.session().stops, 1);
         EXPECT_EQ(t.screen->curStatus(), STATUS_NETWORK_OK);
         EXPECT_TRUE(QNSettingData::isLogined());
         auto button = t.screen->mainContentView()->functionButton();
         EXPECT_EQ(button->title(), "下线");
         EXPECT_TRUE(button->isEnabled());
     }},
    // A login belongs to the network it started on.
    {"NetworkChangesDuringTheLogin", grantOf(7200, 7200),
     [](sim::World& w) { w.probe().fault("/favicon.ico", sim::Fault::delay(0.5)); },
     [](CmccLentVariants& t) {
         t.loop->advance(0.1);
         t.world.letThrough("ChinaNet", false);
         ASSERT_TRUE(t.world.joinNetwork("ChinaNet"));
         ASSERT_TRUE(t.pump([&] { return t.screen->curStatus() == STATUS_CAN_LOGIN && t.screen->pendingChecks() == 0; }));
         t.settle();
         EXPECT_TRUE(t.alertMessages().empty());
         EXPECT_TRUE(t.seenAt("/login").empty());
         EXPECT_TRUE(t.seenAt("/ics/r2start").empty());
         EXPECT_TRUE(QNSettingData::getCMCCR2CountBean());
         EXPECT_FALSE(Hud::isVisible());
     }},
    // A question about the session goes with the network it was asked on.
    {"ExtensionQuestionOfTheNetworkLeft", grantOf(7200, 7200), nullptr,
     [](CmccLentVariants& t) {
         t.online();
         // Little time left: a confirmed extension sends its request.
         t.minutesAfterLogin(40);
         ASSERT_TRUE(t.driver.tap("addDurationButton"));
         auto question = Application::shared().alerts().top();
         ASSERT_TRUE(question);
         ASSERT_EQ(question->message(), "确认要续90分钟吗？");
         t.world.letThrough("ChinaNet", false);
         ASSERT_TRUE(t.world.joinNetwork("ChinaNet"));
         t.loop->advance(0.1);
         t.settle();
         EXPECT_FALSE(question->isVisible());
         // Had it stayed, the user confirms it on ChinaNet.
         if (question->isVisible()) question->press(1);
         t.settle();
         EXPECT_TRUE(t.seenAt("/ics/addduration").empty());
         EXPECT_FALSE(Hud::isVisible());
     }},
    {"StartReplyAfterLeavingTheWiFi", grantOf(7200, 7200),
     [](sim::World& w) { w.maker().fault("ics/r2start", sim::Fault::delay(0.5)); },
     [](CmccLentVariants& t) {
         t.autoLogin();
         ASSERT_EQ(t.seenAt("/login").size(), 1u);
         t.world.leaveNetwork();
         ASSERT_TRUE(t.pump([] { return QNSettingData::getR2StartResult() == "Y"; }));
         t.loop->advance(5);
         t.settle();
         EXPECT_FALSE(t.sawHud("success", localized("QNGetOnlineSuccess")));
     }},
    {"PressWhileTheAutomaticLoginIsDue", grantOf(7200, 7200), nullptr,
     [](CmccLentVariants& t) {
         ASSERT_TRUE(t.driver.tap("上线"));
         t.online();
         t.loop->advance(1);
         t.settle();
         EXPECT_EQ(t.seenAt("/login").size(), 1u);
         EXPECT_EQ(t.seenAt("/ics/r2start").size(), 1u);
         EXPECT_EQ(t.portal().openSessions(), 1);
     }},
    {"JiangxiPageNamesItsLogoutTwice", grantOf(7200, 7200),
     [](sim::World& w) {
         auto& jx = w.cmcc().jiangxi();
         w.addHotspot({"CMCC", sim::HotspotKind::ChinaMobile, "00:11:22:33:44:66", "10.2.3.6", jx.loginUrl(), false});
     },
     [](CmccLentVariants& t) {
         t.online();
         EXPECT_EQ(t.seenAt("/jx/webLogin.do").size(), 1u);
         auto starts = t.seenAt("/ics/r2start");
         ASSERT_EQ(starts.size(), 1u);
         EXPECT_NE(starts[0].param("logoutUrl").value_or("").find("/jx/logout.do?sessionid="), std::string::npos);
         EXPECT_TRUE(QNSettingData::getCMCCR2CountBean());
         t.tapLogout();
         ASSERT_TRUE(t.pump([&] { return t.screen->curStatus() == STATUS_CAN_LOGIN; }));
         EXPECT_EQ(t.seenAt("/jx/logout.do").size(), 1u);
         EXPECT_EQ(t.world.cmcc().jiangxi().openSessions(), 0);
     }},
    {"JiangxiPageNamesItsLogoutInAFormAlone", grantOf(7200, 7200),
     [](sim::World& w) {
         auto& jx = w.cmcc().jiangxi();
         jx.setLogoutMarkup(sim::CmccJxPortal::LogoutMarkup::FormAction);
         w.addHotspot({"CMCC", sim::HotspotKind::ChinaMobile, "00:11:22:33:44:66", "10.2.3.6", jx.loginUrl(), false});
     },
     [](CmccLentVariants& t) {
         t.online();
         EXPECT_EQ(t.seenAt("/ics/r2start").size(), 1u);
         EXPECT_TRUE(QNSettingData::getCMCCR2CountBean());
         t.tapLogout();
         ASSERT_TRUE(t.pump([&] { return t.screen->curStatus() == STATUS_CAN_LOGIN; }));
         EXPECT_EQ(t.seenAt("/jx/logout.do").size(), 1u);
         EXPECT_EQ(t.world.cmcc().jiangxi().openSessions(), 0);
         EXPECT_EQ(t.session().stops, 1);
     }},
    // The success page comes behind the login post's redirect and names its
    // logout form's target relative to itself: the session stays closable.
    {"RelativeLogoutActionBehindARedirect", grantOf(7200, 7200),
     [](sim::World& w) {
         w.cmcc().generic().setLogoutAction(std::string("logout"));
         w.cmcc().generic().setReplyBehindRedirect(true);
     },
     [](CmccLentVariants& t) {
         t.online();
         t.becomeActive();
         t.settle();
         EXPECT_EQ(t.screen->curStatus(), STATUS_NETWORK_OK);
         t.tapLogout();
         ASSERT_TRUE(t.pump([&] { return t.screen->curStatus() == STATUS_CAN_LOGIN; }));
         EXPECT_EQ(t.seenAt("/result/logout").size(), 1u);
         EXPECT_EQ(t.portal().openSessions(), 0);
         EXPECT_FALSE(t.world.isLetThrough("CMCC"));
         EXPECT_EQ(t.session().stops, 1);
     }},
    // A success page that names no logout: the login form, posted back as
    // a logout, closes the session, so it stays online and ends on time.
    {"SuccessPageWithoutALogoutForm", grantOf(7200, 7200),
     [](sim::World& w) { w.cmcc().generic().setLogoutFormShown(false); },
     [](CmccLentVariants& t) {
         t.online();
         t.becomeActive();
         t.settle();
         EXPECT_EQ(t.screen->curStatus(), STATUS_NETWORK_OK);
         EXPECT_TRUE(t.alertMessages().empty());
         auto starts = t.seenAt("/ics/r2start");
         ASSERT_EQ(starts.size(), 1u);
         EXPECT_EQ(starts[0].param("logoutUrl").value_or("").rfind(t.portal().baseUrl() + "/login?", 0), 0u);
         t.minutesAfterLogin(121);
         t.expectEndedOnTime();
         EXPECT_EQ(t.seenAt("/login").size(), 2u);
     }},
    // A logout form kept by an earlier build names its target relative to
    // the page: read against the login's address, it still closes the
    // session after a relaunch.
    {"AnEarlierBuildsRelativeLogoutForm", grantOf(7200, 7200), nullptr,
     [](CmccLentVariants& t) {
         t.online();
         platform::Json form = platform::UserDefaults::standard().object("CMCC_LOGIN_PARAM_DIC").value_or(platform::Json());
         ASSERT_EQ(form.value("action", ""), t.portal().baseUrl() + "/logout");
         form["action"] = "logout";
         session_keys::saveLogoutForm(form);
         t.relaunchToScreen();
         EXPECT_TRUE(t.alertMessages().empty());
         EXPECT_EQ(t.screen->curStatus(), STATUS_NETWORK_OK);
         t.tapLogout();
         ASSERT_TRUE(t.pump([&] { return t.screen->curStatus() == STATUS_CAN_LOGIN; }));
         EXPECT_EQ(t.seenAt("/logout").size(), 1u);
         EXPECT_EQ(t.portal().openSessions(), 0);
         EXPECT_EQ(t.session().stops, 1);
     }},
    {"TotalLargerThanGranted", grantOf(3600, 7200), nullptr,
     [](CmccLentVariants& t) {
         t.online();
         // The session already used the hour granted before; it ends at the total.
         t.becomeActive();
         t.settle();
         Hud::clearHistory();
         t.loop->advance(1);
         t.settle();
         EXPECT_EQ(t.screen->curStatus(), STATUS_NETWORK_OK);
         EXPECT_FALSE(t.sawHud("show", localized("QNShutdownning")));
         EXPECT_TRUE(t.seenAt("/ics/r2stop").empty());
         EXPECT_EQ(t.portal().openSessions(), 1);
     }},
    {"RefusedWithAFinalCode", grantOf(7200, 7200),
     [](sim::World& w) { w.cmcc().generic().refuse("3"); },
     [](CmccLentVariants& t) {
         t.autoLogin();
         EXPECT_EQ(t.seenAt("/login").size(), 1u);
         EXPECT_EQ(t.lastAlert(), localized("QNGetOnlineR2LoginFailed"));
         EXPECT_FALSE(QNSettingData::getCMCCR2CountBean());
         EXPECT_EQ(t.screen->curStatus(), STATUS_CAN_LOGIN);
         EXPECT_TRUE(t.seenAt("/ics/r2start").empty());
         EXPECT_FALSE(Hud::isVisible());
         EXPECT_TRUE(t.screen->mainContentView()->functionButton()->isEnabled());
     }},
    {"OneLoginPostDropped", grantOf(7200, 7200),
     // The engine posts twice itself before it gives up: one failed login.
     [](sim::World& w) { w.cmcc().generic().dropRequests("/login", 2); },
     [](CmccLentVariants& t) {
         const double before = platform::Clock::current().now();
         t.online();
         EXPECT_EQ(t.seenAt("/login").size(), 3u);
         EXPECT_GE(platform::Clock::current().now() - before, 1.0);
         EXPECT_EQ(t.session().starts, 1);
     }},
    {"ZhejiangPortal", grantOf(7200, 7200),
     [](sim::World& w) {
         auto& zj = w.cmcc().zhejiang();
         w.addHotspot({"CMCC", sim::HotspotKind::ChinaMobile, "00:11:22:33:44:55", "10.2.3.4", zj.loginUrl(), false});
     },
     [](CmccLentVariants& t) {
         t.online();
         EXPECT_FALSE(t.world.requests().forPeer(t.world.cmcc().zhejiang().name()).empty());
         EXPECT_TRUE(t.seenAt("/login").empty());
         EXPECT_FALSE(t.seenAt("/zj/portalSubmit.do").empty());
         EXPECT_TRUE(t.world.isLetThrough("CMCC"));
         EXPECT_EQ(t.session().starts, 1);
     }},
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(CmccLent, CmccLentVariants, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<Variant>& info) { return info.param.name; });

// Every ending of a press on "上线" leaves the button usable, also those that
// only tell the user what is missing.
TEST_F(CmccLent, EveryEndingOfAPressLeavesTheButtonUsable) {
    struct Case {
        std::string ssid;
        const char* alert;
    };
    for (const Case& c : {Case{"CMCC", "QNWattingFor"}, Case{"ChinaNet", "QNMustLogged"}}) {
        SCOPED_TRACE(c.ssid);
        world.letThrough(c.ssid, false);
        joinFromSettings(c.ssid);
        ASSERT_TRUE(pump([&] { return screen->curStatus() == STATUS_CAN_LOGIN && !screen->isGettingStattus(); }));
        settle();
        ASSERT_TRUE(driver.tap("上线"));
        loop->advance(0.1);
        EXPECT_EQ(lastAlert(), localized(c.alert));
        EXPECT_FALSE(Hud::isVisible());
        dismissAlerts();
        auto button = screen->mainContentView()->functionButton();
        EXPECT_TRUE(button->isEnabled());
        EXPECT_TRUE(driver.canTap(button));
    }
}

TEST_F(CmccLent, ASecondTapOnTheCardWaitsForItsGrant) {
    world.maker().fault("ics/r2", sim::Fault::delay(0.5));
    auto table = screen->mainTableView();
    ASSERT_TRUE(driver.selectRow(table->tableView(), 0, 0));
    ASSERT_TRUE(driver.selectRow(table->tableView(), 0, 0));
    ASSERT_TRUE(pump([&] { return table->cardCell(0)->requestStatus() == CARD_ACCOUNT_READY; }));
    loop->runUntilIdle();
    EXPECT_EQ(seenAt("/ics/r2").size(), 1u);
    screen->navigationController()->popToRootViewController(false);
}
