#pragma once

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "connection/QNCMCCTableCell.h"
#include "connection/QNNewMainViewController.h"
#include "core/QNCountBean.h"
#include "core/QNSettingData.h"
#include "platform/l10n/Localizer.h"
#include "platform/store/AppPaths.h"
#include "platform/store/FileUtil.h"
#include "platform/store/UserDefaults.h"
#include "portal/QNCMCCWisprParam.h"
#include "tests/e2e/ConnectionScreenFixture.h"


inline sim::Fault cmccFaultOf(sim::Fault::Kind kind) {
    sim::Fault f;
    f.kind = kind;
    return f;
}

inline sim::R2GrantPlan cmccGrantOf(int64_t duration, int64_t totalDuration) {
    sim::R2GrantPlan plan;
    plan.duration = duration;
    plan.totalDuration = totalDuration;
    return plan;
}

// The application signed out on a home network with a China Mobile account
// lent through the carrier card; the tests join "CMCC" from there.
class CmccLent : public ConnectionScreenFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        world.makerData().setPurchaseFlag("0");
        launchToConnectionScreen();
        onHomeNetwork();
    }

    // The grant through the China Mobile card, back on the connection screen.
    void grant(const sim::R2GrantPlan& plan) {
        world.r2().setPlan(plan);
        lendCmccAccount();
    }

    // Joins "CMCC" from the system's settings: status 3, and the automatic
    // login due 0.1 s later.
    void joinCmcc() {
        world.letThrough("CMCC", false);
        joinFromSettings("CMCC");
        ASSERT_EQ(screen->curStatus(), STATUS_CAN_LOGIN);
    }

    // The automatic login runs to its portal's verdict.
    void autoLogin() {
        platform::ui::Hud::clearHistory();
        loop->advance(0.1);
        settle();
    }

    void becomeActive() {
        auto& app = platform::ui::Application::shared();
        app.enterBackground();
        app.enterForeground();
    }

    // Taps the button (with Wi-Fi, status 2) and lets the logout begin.
    void tapLogout() {
        ASSERT_TRUE(driver.tap("下线"));
        EXPECT_EQ(platform::ui::Hud::state().text, platform::Localizer::shared().text("QNShutdownning"));
        loop->advance(0.1);
    }

    bool sawHud(const std::string& action, const std::string& what) const {
        for (const auto& e : platform::ui::Hud::history()) {
            if (e.action == action && e.text == what) return true;
        }
        return false;
    }
    std::vector<std::string> alertMessages() const {
        std::vector<std::string> out;
        for (const auto& r : platform::ui::Application::shared().alerts().history()) out.push_back(r.message);
        return out;
    }
    // The alerts shown since `before` of them had been.
    std::vector<std::string> alertsSince(size_t before) const {
        const std::vector<std::string> all = alertMessages();
        return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(std::min(before, all.size())), all.end());
    }
    std::string lastAlert() const {
        auto all = alertMessages();
        return all.empty() ? "" : all.back();
    }
    void dismissAlerts() {
        while (platform::ui::Application::shared().alerts().top()) driver.pressAlertButton(0);
    }
    // The application ends and starts again on the same home; the screen of
    // tab 0 is the new one. meanwhile runs while no application runs.
    void relaunchToScreen(const std::function<void()>& meanwhile = {}) {
        settle();
        screen.reset();
        relaunch("", meanwhile);
        waitForLaunch();
        ASSERT_TRUE(pump([] { return QNManager::sharedInstance()->nDealTaskCount() >= 2; }));
        screen = std::dynamic_pointer_cast<QNNewMainViewController>(tabs_()->viewControllers().at(0));
        ASSERT_TRUE(screen);
        settle();
    }
    // The settings files by name, as a kill leaves them.
    using Files = std::map<std::string, std::string>;
    // What a kill right now would leave of the settings: the files as they
    // are (a write the store still holds in memory is lost with the process).
    static Files settingsOnDisk() {
        Files files;
        for (const auto& entry : std::filesystem::directory_iterator(platform::AppPaths::preferences())) {
            if (!entry.is_regular_file()) continue;
            files[entry.path().filename().string()] = platform::readFile(entry.path().string()).value_or("");
        }
        return files;
    }
    static void putBack(const Files& files) {
        for (const auto& entry : std::filesystem::directory_iterator(platform::AppPaths::preferences())) {
            std::filesystem::remove(entry.path());
        }
        for (const auto& [name, bytes] : files) {
            ASSERT_TRUE(platform::writeFileAtomic(platform::AppPaths::preferences() + "/" + name, bytes));
        }
    }
    // The process was killed when `left` was taken: whatever it did since
    // is undone on disk, and the application starts again on that home.
    // meanwhile runs while no application runs (the device moves).
    void killedThenRelaunched(const Files& left, const std::function<void()>& meanwhile = {}) {
        // The first process's exchanges end before its files are replaced.
        settle();
        pump([] { return false; }, 0.3);
        relaunchToScreen([&] {
            putBack(left);
            if (meanwhile) meanwhile();
        });
    }

    // The grant, the join and the automatic login, until the session is online.
    void onlineOnCmcc(const sim::R2GrantPlan& plan) {
        grant(plan);
        joinCmcc();
        autoLogin();
        ASSERT_TRUE(pump([&] { return screen->curStatus() == STATUS_NETWORK_OK; }));
        settle();
    }
    // The time-based logout of a lent session ran to its end: the stop
    // reported as no user's, the portal's session closed, the account gone.
    void expectEndedOnTime() {
        ASSERT_TRUE(pump([&] { return screen->curStatus() == STATUS_CAN_LOGIN; }))
            << "status " << screen->curStatus() << ", timers " << loop->pendingTimers() << "; requests seen: "
            << requestPaths() << "\nlog:\n" << logTail();
        settle();
        auto stops = seenAt("/ics/r2stop");
        ASSERT_EQ(stops.size(), 1u);
        EXPECT_EQ(stops[0].param("isUserStop"), std::optional<std::string>("N"));
        EXPECT_EQ(portal().openSessions(), 0);
        EXPECT_FALSE(world.isLetThrough("CMCC"));
        EXPECT_FALSE(QNSettingData::getCMCCR2CountBean());
        EXPECT_FALSE(QNSettingData::isLogined());
    }
    // The last entries of the diagnostic log, for a wait that ran out.
    static std::string logTail() {
        const std::string log = logText();
        return log.size() > 6000 ? log.substr(log.size() - 6000) : log;
    }
    void expectStillOnline() {
        EXPECT_EQ(screen->curStatus(), STATUS_NETWORK_OK);
        EXPECT_TRUE(seenAt("/ics/r2stop").empty());
        EXPECT_EQ(portal().openSessions(), 1);
    }
    std::vector<sim::SeenRequest> seenAt(const std::string& path) const { return world.requests().forPath(path); }
    sim::R2Session session() const { return world.r2().sessions().back(); }
    sim::CmccPortal& portal() { return world.cmcc().generic(); }
};
