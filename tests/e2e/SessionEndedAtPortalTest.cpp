// A lent session being ended while its portal has let the device go
// already (the portal's session timed out, another device took its place,
// the portal restarted). Whatever road brings the application to that
// answer, the session ends: its record goes, the screen shows it ended (no
// clock, no 下线 that can never work), no login starts that the user did
// not ask for, and the maker hears the session's one stop at least once,
// also when it does not answer it at first.

#include <memory>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "connection/QNChinaNetTableCell.h"
#include "connection/QNMainTableView.h"
#include "core/QNCarrierSession.h"
#include "platform/ui/Hud.h"
#include "sim/HttpPeer.h"
#include "tests/e2e/CmccLentFixture.h"

namespace {

// Where the portal ends the session, against what the application does.
enum class EndRoad {
    BeforeAPress,              // online; the user presses 下线
    DuringTheStop,             // 下线 pressed; the portal ends it while the stop is on its way
    BeforeTheAutomaticLogout,  // the lent time runs out in front
    BeforeABackgroundFetch,    // the lent time runs out in the background; the system wakes the application
    BeforeTheReturn,           // 下线 pressed, the device leaves before the logout, and comes back
    BeforeTheRelaunch,         // 下线 pressed, killed during the stop, started again on the hotspot
    DuringTheResumedStop,      // killed during the stop; the portal ends it while the relaunch resumes it
};
enum class Portal { Generic, Zhejiang, Jiangxi, ChinaTelecom };
// What the maker does with the session's stop once the portal has ended it.
enum class Maker { Answers, Holds, Drops };

struct EndedRow {
    std::string name;
    EndRoad road;
    Portal portal;
    Maker maker;
    // GoogleTest prints the case by what it tests, not by its bytes.
    friend void PrintTo(const EndedRow& c, std::ostream* os) { *os << c.name; }
};

class EndedAtPortal : public CmccLent, public ::testing::WithParamInterface<EndedRow> {
protected:
    void SetUp() override {
        // The Jiangxi portal's address tells the application it is in Jiangxi.
        if (row().portal == Portal::Jiangxi) world.ipLocation().setLocation("江西", "南昌");
        CmccLent::SetUp();
        if (row().portal == Portal::Zhejiang) {
            world.addHotspot({"CMCC", sim::HotspotKind::ChinaMobile, "00:11:22:33:44:55", "10.2.3.4",
                              world.cmcc().zhejiang().loginUrl(), false});
        } else if (row().portal == Portal::Jiangxi) {
            world.cmcc().jiangxi().setKind(sim::CmccJxPortal::Kind::Classic);
            world.addHotspot({"CMCC", sim::HotspotKind::ChinaMobile, "00:11:22:33:44:55", "10.2.3.4",
                              world.cmcc().jiangxi().loginUrl(), false});
        }
    }
    void TearDown() override {
        loop->setAfterTask(nullptr);
        CmccLent::TearDown();
    }

    const EndedRow& row() const { return GetParam(); }
    bool chinaNet() const { return row().portal == Portal::ChinaTelecom; }
    std::string ssid() const { return chinaNet() ? "ChinaNet" : "CMCC"; }

    // ---- The row's portal ----

    int openSessions() {
        switch (row().portal) {
            case Portal::Generic: return portal().openSessions();
            case Portal::Zhejiang: return world.cmcc().zhejiang().openSessions();
            case Portal::Jiangxi: return world.cmcc().jiangxi().openSessions();
            case Portal::ChinaTelecom: return static_cast<int>(world.chinaNet().sessions().size());
        }
        return -1;
    }
    // The portal ends every session as its time-out would.
    void portalEndsTheSession() {
        switch (row().portal) {
            case Portal::Generic: portal().endSessions(); break;
            case Portal::Zhejiang: world.cmcc().zhejiang().endSessions(); break;
            case Portal::Jiangxi: world.cmcc().jiangxi().endSessions(); break;
            case Portal::ChinaTelecom: world.chinaNet().endSessions(); break;
        }
        ASSERT_EQ(openSessions(), 0);
        ASSERT_FALSE(world.isLetThrough(ssid()));
    }
    // The portal's logout reaches nobody (what a killed process would still
    // have sent).
    void portalDropsLogouts() {
        switch (row().portal) {
            case Portal::Generic: portal().fault("/logout", sim::Fault::drop()); break;
            case Portal::Zhejiang: world.cmcc().zhejiang().fault("/zj/portalLogout.do", sim::Fault::drop()); break;
            case Portal::Jiangxi: world.cmcc().jiangxi().fault("/jx/classicLogout.do", sim::Fault::drop()); break;
            case Portal::ChinaTelecom: world.chinaNet().fault("/logout", sim::Fault::drop()); break;
        }
    }
    void clearPortalFaults() {
        portal().clearFaults();
        world.cmcc().zhejiang().clearFaults();
        world.cmcc().jiangxi().clearFaults();
        world.chinaNet().clearFaults();
    }

    // ---- The session ----

    // Lent for `seconds` on another network, then online on the row's hotspot
    // by the automatic login, its start reported.
    void online(int64_t seconds = 7200) {
        if (chinaNet()) {
            signIn();  // China Telecom lends to signed-in users only
            world.r2().setPlan(cmccGrantOf(seconds, seconds));
            ASSERT_NO_FATAL_FAILURE(lendChinaNetAccount());
        } else {
            grant(cmccGrantOf(seconds, seconds));
        }
        world.letThrough(ssid(), false);
        platform::ui::Hud::clearHistory();
        ASSERT_NO_FATAL_FAILURE(joinFromSettings(ssid()));
        // Online once the start report's answer is shown.
        ASSERT_TRUE(pump([&] {
            loop->advance(0.05);
            return screen->curStatus() == STATUS_NETWORK_OK && !world.r2().sessions().empty() && session().starts == 1 &&
                   sawHud("success", platform::Localizer::shared().text("QNGetOnlineSuccess"));
        })) << "status " << screen->curStatus() << " " << lastAlert() << "\nrequests seen: " << requestPaths();
        settle();
        loginTime = clock->now();
    }

    bool lentAccountSaved() const {
        return chinaNet() ? QNSettingData::getChinaNetR2CountBean() != nullptr : QNSettingData::getCMCCR2CountBean() != nullptr;
    }

    // ---- The maker ----

    // The maker's answer to the stop the road's next step sends.
    void makerMeetsTheStop() {
        switch (row().maker) {
            case Maker::Answers: break;
            case Maker::Holds: world.maker().fault("ics/r2stop", sim::Fault::heldUntil(stopAnswer)); break;
            case Maker::Drops: world.maker().fault("ics/r2stop", sim::Fault::drop()); break;
        }
    }
    // A held stop is answered a while later (an online clock would tick
    // meanwhile); one dropped has failed on both hosts by now.
    void makerEndsTheStop() {
        if (row().maker == Maker::Holds) {
            ASSERT_TRUE(pump([&] { return !seenAt("/ics/r2stop").empty(); }));
            aWhile();
            stopAnswer->raise();
        }
    }
    void aWhile() {
        for (int i = 0; i < 4; ++i) {
            loop->advance(0.5);
            settle();
        }
    }
    // The stop the portal ends the session during: held until gate is raised,
    // or, where the maker drops it, never answered.
    sim::Fault stopOnItsWay(const std::shared_ptr<sim::StopSignal>& gate) const {
        return row().maker == Maker::Drops ? sim::Fault::noAnswer(1.0) : sim::Fault::heldUntil(gate);
    }
    // With that stop on its way, the portal ends the session; a held stop is
    // answered a while later.
    void portalEndsTheSessionDuringTheStop(const std::shared_ptr<sim::StopSignal>& gate) {
        ASSERT_TRUE(pump([&] { return seenAt("/ics/r2stop").size() == 1; }));
        ASSERT_NO_FATAL_FAILURE(portalEndsTheSession());
        if (row().maker == Maker::Holds) aWhile();
        gate->raise();
    }

    // ---- The kill ----

    // Killed while the stop of 下线 is on its way: the next process starts
    // on the row's hotspot with the session's record stopping. What the
    // killed process would still have done reaches nobody. meanwhile runs
    // before the relaunch, with the world as the next process finds it.
    void killedDuringTheStop(const std::function<void()>& meanwhile) {
        world.maker().fault("ics/r2stop", sim::Fault::noAnswer(1.0));
        tapLogout();
        ASSERT_TRUE(pump([&] { return seenAt("/ics/r2stop").size() == 1; }));
        loop->advance(0.5);
        const Files left = settingsOnDisk();
        ASSERT_EQ(QNCarrierSession::fromFile()->state(), QNCarrierSession::State::Stopping);
        // The killed process's stop fails on both hosts; its logout is lost,
        // and no later chance of it sends anything.
        portalDropsLogouts();
        world.leaveNetwork();
        const core::Carrier& carrier = *core::carrierNamed(ssid());
        ASSERT_TRUE(pump([&] {
            loop->advance(0.1);
            return seenAt("/ics/r2stop").size() == 2 &&
                   delegate->sessionOwner()->endingOf(carrier) != connection::CarrierSessionOwner::Ending::Running;
        }));
        killedThenRelaunched(left, [&] {
            world.maker().clearFaults();
            clearPortalFaults();
            world.requests().clear();
            if (meanwhile) meanwhile();
            alertsBefore = alertMessages().size();
            watching = true;
            world.joinNetwork(ssid());
        });
    }

    // ---- What the user sees ----

    // Every step the loop takes from the road's start on is looked at: no
    // frame on the row's hotspot shows the session's clock or a 下线 to
    // press.
    void watchFrames() {
        alertsBefore = alertMessages().size();
        watching = true;
        loop->setAfterTask([this] { lookAtFrame(); });
    }
    void lookAtFrame() {
        if (!watching || QNCommon::getSSID() != ssid()) return;
        auto tabs = tabs_();
        if (!tabs || tabs->getCurSelectIndex() != 0 || tabs->viewControllers().empty()) return;
        auto shown = std::dynamic_pointer_cast<QNNewMainViewController>(tabs->viewControllers().at(0));
        if (!shown || !shown->mainContentView() || shown->mainContentView()->isHidden()) return;
        ++framesLookedAt;
        const auto button = shown->mainContentView()->functionButton();
        std::string fault;
        if (driver.canTap(button) && button->title() == "下线") fault = "下线 offered";
        else if (std::regex_search(driver.screen(), std::regex("[0-9][0-9]:[0-9][0-9]:[0-9][0-9]"))) fault = "a clock shown";
        if (!fault.empty() && badFrames.size() < 2) badFrames.push_back(fault + ":\n" + driver.screen());
        badCount += fault.empty() ? 0 : 1;
    }

    // The session is over: at the portal, at the maker (one start, one stop,
    // delivered at the next chance when the maker dropped it), on file and
    // on the screen; nothing logs in again.
    void expectTheSessionEnded() {
        ASSERT_TRUE(pump([&] {
            loop->advance(0.05);
            return screen->curStatus() == STATUS_CAN_LOGIN && !delegate->sessionOwner()->session().current();
        })) << "status " << screen->curStatus() << " " << lastAlert() << "\nrequests seen: " << requestPaths()
            << "\nlog:\n" << logTail();
        settle();
        loop->advance(1.0);
        settle();
        if (row().maker == Maker::Drops) {
            // Owed, the stop goes out again at the next chance the maker answers.
            EXPECT_EQ(session().stops, 0);
            EXPECT_EQ(QNCarrierSession::stopsOwed().size(), 1u);
            // A chance while a try is on its way leaves the stop to that try.
            ASSERT_TRUE(pump([&] { return !delegate->sessionOwner()->stopsOnTheirWay(); }));
            world.maker().clearFaults();
            becomeActive();
            loop->advance(0.5);
            settle();
        }
        ASSERT_TRUE(pump([&] { return session().stops == 1 && QNCarrierSession::stopsOwed().empty(); }))
            << "requests seen: " << requestPaths() << "\nlog:\n" << logTail();
        settle();
        // A later chance sends nothing more.
        const size_t stopsSent = seenAt("/ics/r2stop").size();
        becomeActive();
        loop->advance(1.0);
        settle();
        EXPECT_EQ(seenAt("/ics/r2stop").size(), stopsSent);

        EXPECT_EQ(session().starts, 1);
        EXPECT_EQ(session().stops, 1) << "requests seen: " << requestPaths() << "\nlog:\n" << logTail();
        EXPECT_EQ(world.r2().sessions().size(), 1u);
        EXPECT_TRUE(QNCarrierSession::stopsOwed().empty());
        EXPECT_FALSE(delegate->sessionOwner()->session().current());
        EXPECT_FALSE(lentAccountSaved()) << "the ended session's account is kept for a new login";
        EXPECT_EQ(openSessions(), 0);
        EXPECT_FALSE(world.isLetThrough(ssid()));
        EXPECT_FALSE(QNSettingData::isLogined());
        EXPECT_EQ(screen->curStatus(), STATUS_CAN_LOGIN);
        EXPECT_EQ(screen->mainContentView()->functionButton()->title(), "上线");
        EXPECT_FALSE(platform::ui::Hud::state().visible) << platform::ui::Hud::state().text;
        const std::vector<std::string> alerts = alertsSince(alertsBefore);
        EXPECT_LE(alerts.size(), 1u);
        for (const std::string& alert : alerts) {
            EXPECT_EQ(alert, platform::Localizer::shared().text("QNShutdownSuccess"));
        }
        EXPECT_GT(framesLookedAt, 0);
        EXPECT_EQ(badCount, 0) << badCount << " of " << framesLookedAt << " steps drew the session otherwise, first:\n"
                               << (badFrames.empty() ? "" : badFrames.front());
    }

    std::shared_ptr<sim::StopSignal> stopAnswer = std::make_shared<sim::StopSignal>();
    double loginTime = 0;
    size_t alertsBefore = 0;
    bool watching = false;
    int framesLookedAt = 0;
    int badCount = 0;
    std::vector<std::string> badFrames;
};

TEST_P(EndedAtPortal, TheSessionEndsAndTheMakerHearsItsStop) {
    const EndRoad road = row().road;
    const int64_t grantSeconds =
        road == EndRoad::BeforeTheAutomaticLogout || road == EndRoad::BeforeABackgroundFetch ? 600 : 7200;
    ASSERT_NO_FATAL_FAILURE(online(grantSeconds));
    loop->setAfterTask([this] { lookAtFrame(); });
    switch (road) {
        case EndRoad::BeforeAPress:
            ASSERT_NO_FATAL_FAILURE(portalEndsTheSession());
            makerMeetsTheStop();
            watchFrames();
            tapLogout();
            makerEndsTheStop();
            break;
        case EndRoad::DuringTheStop: {
            auto first = std::make_shared<sim::StopSignal>();
            world.maker().fault("ics/r2stop", stopOnItsWay(first));
            watchFrames();
            tapLogout();
            ASSERT_NO_FATAL_FAILURE(portalEndsTheSessionDuringTheStop(first));
            break;
        }
        case EndRoad::BeforeTheAutomaticLogout:
            ASSERT_NO_FATAL_FAILURE(portalEndsTheSession());
            makerMeetsTheStop();
            clock->set(loginTime + 601);
            loop->advance(0.2);
            // From the logout's start on (the clock ran until the time was up).
            EXPECT_EQ(platform::ui::Hud::state().text, platform::Localizer::shared().text("QNShutdownning"));
            watchFrames();
            makerEndsTheStop();
            break;
        case EndRoad::BeforeABackgroundFetch: {
            platform::ui::Application::shared().enterBackground();
            ASSERT_NO_FATAL_FAILURE(portalEndsTheSession());
            makerMeetsTheStop();
            clock->set(loginTime + 601);
            loop->advance(0.2);
            bool fetched = false;
            platform::ui::Application::shared().performBackgroundFetch(
                [&](platform::ui::BackgroundFetchResult) { fetched = true; });
            ASSERT_TRUE(pump([&] { return fetched; }));
            loop->advance(0.3);
            makerEndsTheStop();
            watchFrames();
            platform::ui::Application::shared().enterForeground();
            break;
        }
        case EndRoad::BeforeTheReturn:
            // 下线, and the device leaves before the logout could reach the
            // portal (from elsewhere, it cannot); the portal ends the session
            // meanwhile, and the device comes back. A held stop is answered
            // only then.
            makerMeetsTheStop();
            tapLogout();
            ASSERT_TRUE(pump([&] { return seenAt("/ics/r2stop").size() == 1; }));
            portalDropsLogouts();
            ASSERT_NO_FATAL_FAILURE(joinFromSettings("HomeWiFi"));
            if (row().maker != Maker::Holds) {
                ASSERT_TRUE(pump([&] {
                    loop->advance(0.1);
                    return delegate->sessionOwner()->endingOf(*core::carrierNamed(ssid())) !=
                           connection::CarrierSessionOwner::Ending::Running;
                }));
                settle();
            }
            clearPortalFaults();
            ASSERT_NO_FATAL_FAILURE(portalEndsTheSession());
            dismissAlerts();
            watchFrames();
            ASSERT_NO_FATAL_FAILURE(joinFromSettings(ssid()));
            makerEndsTheStop();
            break;
        case EndRoad::BeforeTheRelaunch:
            ASSERT_NO_FATAL_FAILURE(killedDuringTheStop([&] {
                portalEndsTheSession();
                makerMeetsTheStop();
            }));
            loop->advance(0.2);
            makerEndsTheStop();
            break;
        case EndRoad::DuringTheResumedStop: {
            auto resumed = std::make_shared<sim::StopSignal>();
            ASSERT_NO_FATAL_FAILURE(killedDuringTheStop([&] { world.maker().fault("ics/r2stop", stopOnItsWay(resumed)); }));
            loop->advance(0.2);
            ASSERT_NO_FATAL_FAILURE(portalEndsTheSessionDuringTheStop(resumed));
            break;
        }
    }
    if (HasFatalFailure()) return;
    expectTheSessionEnded();
}

// Every road on every portal, the maker's answer taking turns.
std::vector<EndedRow> endedRows() {
    const std::pair<EndRoad, const char*> roads[] = {
        {EndRoad::BeforeAPress, "BeforeAPress"},
        {EndRoad::DuringTheStop, "DuringTheStop"},
        {EndRoad::BeforeTheAutomaticLogout, "BeforeTheAutomaticLogout"},
        {EndRoad::BeforeABackgroundFetch, "BeforeABackgroundFetch"},
        {EndRoad::BeforeTheReturn, "BeforeTheReturn"},
        {EndRoad::BeforeTheRelaunch, "BeforeTheRelaunch"},
        {EndRoad::DuringTheResumedStop, "DuringTheResumedStop"},
    };
    const std::pair<Portal, const char*> portals[] = {
        {Portal::Generic, "Generic"},
        {Portal::Zhejiang, "Zhejiang"},
        {Portal::Jiangxi, "Jiangxi"},
        {Portal::ChinaTelecom, "ChinaTelecom"},
    };
    const std::pair<Maker, const char*> makers[] = {
        {Maker::Answers, "MakerAnswers"},
        {Maker::Holds, "MakerHolds"},
        {Maker::Drops, "MakerDrops"},
    };
    std::vector<EndedRow> rows;
    size_t turn = 0;
    for (const auto& [road, roadName] : roads) {
        for (const auto& [portal, portalName] : portals) {
            const auto& [maker, makerName] = makers[turn++ % std::size(makers)];
            rows.push_back({std::string(roadName) + "_" + portalName + "_" + makerName, road, portal, maker});
        }
        // The generic portal meets each of the maker's answers on every road.
        for (const auto& [maker, makerName] : makers) {
            const std::string name = std::string(roadName) + "_Generic_" + makerName;
            bool have = false;
            for (const EndedRow& r : rows) have = have || r.name == name;
            if (!have) rows.push_back({name, road, Portal::Generic, maker});
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(WhileTheSessionIsEnded, EndedAtPortal, ::testing::ValuesIn(endedRows()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
