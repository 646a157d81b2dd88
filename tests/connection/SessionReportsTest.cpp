#include <algorithm>

#include "connection/CarrierSessionReports.h"
#include "core/Carrier.h"
#include "core/QNSettingData.h"
#include "tests/connection/ConnectionFixture.h"
#include "tests/core/SessionKeys.h"

using namespace platform::ui;
using platform::Json;

namespace {

class SessionReports : public ConnectionTest {
protected:
    void SetUp() override {
        ConnectionTest::SetUp();
        showScreen();
    }

    // A reply (or, with no text, a failure) to a request of the screen:
    // its package sync, or a report of its session.
    void deliver(int tag, const std::optional<std::string>& reply) {
        QNHTTPRequestDelegate& to = tag == REQUEST_TYPE_PACKAGE_SYNC || tag == REQUEST_TYPE_PACKAGE_FLUSH
                                        ? static_cast<QNHTTPRequestDelegate&>(*screen)
                                        : screen->logins().reports();
        auto request = std::make_shared<QNHTTPRequest>();
        request->userInfo = Json{{"RequestType", std::to_string(tag)}};
        if (reply) {
            request->responseString = *reply;
            to.requestFinished(request);
        } else {
            request->error = platform::HttpError{platform::kHttpErrorDomainHttp, 7, "refused"};
            to.requestFailed(request);
        }
    }

    // A lent session of 60 minutes (total 120) that has run for a while.
    void lentSession() {
        session_keys::saveR2Duration(std::string("3600"));
        session_keys::saveR2TotalDuration(std::string("7200"));
        session_keys::setR2LocalSaveTimeOut(55);
    }
};

}  // namespace

TEST_F(SessionReports, AddDurationReplies) {
    struct Case {
        std::string name;
        std::optional<std::string> reply;  // nothing: the request failed
        std::string duration, total;       // stored seconds afterwards
        int32_t saveTimeOut;               // minutes
        std::string alert;                 // "" for none
        std::string event;
    };
    const std::vector<Case> cases = {
        {"granted", R"({"code":100,"codeDesc":"加时成功","totalDuration":12600,"reminderDuration":9000})", "9000",
         "12600", 145, "加时成功", "ios_monitor_add_duration_success"},
        // Without the lent time the session keeps what it had, and is not
        // ended at the next re-check by a stored 0.
        {"no reminder", R"({"code":100,"codeDesc":"加时成功","totalDuration":12600})", "3600", "12600", 55,
         "加时成功", "ios_monitor_add_duration_success"},
        {"no total", R"({"code":100,"codeDesc":"加时成功","reminderDuration":9000})", "3600", "7200", 55, "加时成功",
         "ios_monitor_add_duration_success"},
        {"lent time of 5 minutes", R"({"code":100,"codeDesc":"ok","totalDuration":600,"reminderDuration":300})", "300",
         "600", 55, "ok", "ios_monitor_add_duration_success"},
        {"refused", R"({"code":120,"codeDesc":"豆不足"})", "3600", "7200", 55, "豆不足", ""},
        {"not JSON", std::string("<html>"), "3600", "7200", 55, "", ""},
        {"failed", std::nullopt, "3600", "7200", 55, "", "ios_monitor_add_duration_error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lentSession();
        Application::shared().alerts().clearHistory();
        platform::Analytics::shared().clearForTests();
        Hud::clearHistory();
        screen->mainContentView()->updateAddDurationBtnEnable(false);
        Hud::show(text("QNAddDurationing"), HudMask::Clear);

        deliver(REQUEST_TYPE_ADD_DURATION, c.reply);

        EXPECT_EQ(QNSettingData::getR2DurationSeconds(), c.duration);
        EXPECT_EQ(QNSettingData::getR2TotalDurationSeconds(), c.total);
        EXPECT_EQ(QNSettingData::getR2LocalSaveTimeOut(), c.saveTimeOut);
        EXPECT_TRUE(screen->mainContentView()->addDurationButton()->isEnabled());
        if (c.reply) {
            EXPECT_EQ(alertMessages(), std::vector<std::string>{c.alert});
            EXPECT_FALSE(Hud::isVisible());
        } else {
            EXPECT_TRUE(alertMessages().empty());
            EXPECT_EQ(hudTexts("error"), std::vector<std::string>{text("QNAddDurationFail")});
            loop->advance(1.0);
            EXPECT_FALSE(Hud::isVisible());
        }
        std::vector<std::string> sent = events();
        EXPECT_EQ(sent, c.event.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.event});
    }
}

TEST_F(SessionReports, OverlayAfterAFailedReport) {
    // The reports whose failure hands over to a repeat or a logout leave the
    // overlay to it; the others close it.
    struct Case {
        int tag;
        bool keeps;
    };
    for (const Case& c : std::vector<Case>{{REQUEST_TYPE_PACKAGE_SYNC, true},
                                           {REQUEST_TYPE_CMCC_R2_RESTART, true},
                                           {REQUEST_TYPE_PACKAGE_FLUSH, false},
                                           {REQUEST_TYPE_CHINANET_R2_START, false}}) {
        SCOPED_TRACE(c.tag);
        Hud::show(text("QNGetOnline"), HudMask::Clear);
        deliver(c.tag, std::nullopt);
        EXPECT_EQ(Hud::isVisible(), c.keeps);
    }
    EXPECT_EQ(QNSettingData::getR2StartResult(), "N");
}

// A background handler's stop reports go out under its own numbers, one
// below the screen's, and their replies still reach the portal logout that
// follows them.
TEST_F(SessionReports, ABackgroundStopReportIsAnsweredUnderItsOwnTag) {
    struct Recorder : connection::HeadlessReportsScreen {
        std::vector<std::string> logouts;
        void logoutAfterStop(const core::Carrier& carrier, bool logoutSuccess, bool stopSuccess) override {
            logouts.push_back(std::string(carrier.name) + (logoutSuccess ? " out" : "") + (stopSuccess ? " stopped" : ""));
        }
    };
    lentSession();
    auto recorder = std::make_shared<Recorder>();
    connection::CarrierSessionReports::holding(recorder, owner)->stopReport(*core::carrierFor(QN_NET_KIND_CMCC), false);
    connection::CarrierSessionReports::holding(recorder, owner)->stopReport(*core::carrierFor(QN_NET_KIND_CHINANET), false);
    ASSERT_TRUE(pump([&] { return recorder->logouts.size() == 2; })) << recorder->logouts.size();
    std::sort(recorder->logouts.begin(), recorder->logouts.end());
    EXPECT_EQ(recorder->logouts, (std::vector<std::string>{"CMCC out stopped", "ChinaNet out stopped"}));
}
