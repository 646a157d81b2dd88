#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection/CarrierLogins.h"
#include "connection/CarrierSessionOwner.h"
#include "connection/CarrierSessionReports.h"
#include "connection/PackageCards.h"
#include "connection/QNCarrierTableCell.h"
#include "connection/QNConnectionStatus.h"
#include "core/QNCarrierSession.h"
#include "core/QNSettingData.h"
#include "tests/core/CoreTestEnv.h"
#include "tests/core/SessionKeys.h"

namespace {

// Records which of the screen's operations, or of its reports, a logout
// started.
struct RecordingTarget : connection::CarrierTarget {
    struct Reports : connection::CarrierSessionReports {
        explicit Reports(std::vector<std::string>& calls) : CarrierSessionReports({}, nullptr), calls(calls) {}
        void stopReport(const connection::Carrier& carrier, bool userStop) override {
            calls.push_back(std::string(carrier.name) + (userStop ? "Stop(user)" : "Stop"));
        }
        std::vector<std::string>& calls;
    };
    std::vector<std::string> calls;
    Reports recordedReports{calls};
    std::shared_ptr<connection::CarrierSessionOwner> owner = std::make_shared<connection::CarrierSessionOwner>();

    void loginAfterProbe(const connection::Carrier& carrier, ProbeStep) override {
        calls.push_back(std::string("loginAfterProbe ") + carrier.name);
    }
    void loginAfterCheck(std::function<std::string()>, ProbeStep) override { calls.push_back("loginAfterCheck"); }
    connection::CarrierSessionReports& reports() override { return recordedReports; }
    connection::CarrierSessionOwner& sessionOwner() override { return *owner; }
    void logoutAtPortal(const connection::Carrier& carrier, bool) override {
        calls.push_back(std::string("logout") + carrier.name);
    }
    void endWithoutAction() override { calls.push_back("endWithoutAction"); }
    void goLoginViewController() override { calls.push_back("goLoginViewController"); }
};

using CarrierLogins = CoreTest;

}  // namespace

TEST_F(CarrierLogins, RecordPerKind) {
    struct Case {
        int kind;
        const char* name;
        const char* word;
        const char* expiryKey;
        bool lent;  // has a lent account of its own
        core::CarrierReportTags tags;
    };
    const std::vector<Case> cases = {
        {QN_NET_KIND_CMCC, "CMCC", "cmcc", kCmccPackageExpireTimeKey, true,
         {REQUEST_TYPE_CMCC_R2_START, REQUEST_TYPE_CMCC_R2_RESTART, REQUEST_TYPE_CMCC_R2_STOP, REQUEST_TYPE_CMCC_R2_RESTOP}},
        {QN_NET_KIND_CHINANET, "ChinaNet", "chinanet", kChinaNetPackageExpireTimeKey, true,
         {REQUEST_TYPE_CHINANET_R2_START, REQUEST_TYPE_CHINANET_R2_RESTART, REQUEST_TYPE_CHINANET_R2_STOP,
          REQUEST_TYPE_CHINANET_R2_RESTOP}},
        {QN_NET_KIND_QUORELWIFI, "QuorelWiFi", nullptr, nullptr, false, {}},
    };
    ASSERT_EQ(core::carriers().size(), cases.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const connection::Carrier* carrier = connection::carrierFor(c.kind);
        ASSERT_NE(carrier, nullptr);
        EXPECT_EQ(carrier->kind, c.kind);
        EXPECT_STREQ(carrier->name, c.name);
        EXPECT_EQ(core::carrierNamed(c.name), carrier);
        // Its own network is its kind.
        EXPECT_EQ(core::carrierKindOfSsid(carrier->ssid), c.kind);
        EXPECT_EQ(carrier->word ? std::string(carrier->word) : "-", c.word ? std::string(c.word) : "-");
        EXPECT_EQ(carrier->expiryKey ? std::string(carrier->expiryKey) : "-", c.expiryKey ? std::string(c.expiryKey) : "-");
        EXPECT_EQ(carrier->lends(), c.lent);
        EXPECT_EQ(carrier->onLentAccount != nullptr, c.lent);
        EXPECT_EQ(carrier->lentMarkKey != nullptr, c.lent);
        // Its session reports go under its own tags, and only a lending
        // carrier sends them.
        EXPECT_EQ(carrier->tags.start, c.tags.start);
        EXPECT_EQ(carrier->tags.restart, c.tags.restart);
        EXPECT_EQ(carrier->tags.stop, c.tags.stop);
        EXPECT_EQ(carrier->tags.restop, c.tags.restop);
        // A package-selling carrier has its card off the hotspot.
        EXPECT_EQ(carrier->cardTitle != nullptr, c.word != nullptr);
        // Every record has its steps, and they are its own: a lending
        // carrier's build its reports and read their replies, and its card
        // is of its kind.
        const connection::CarrierSteps& steps = connection::stepsOf(*carrier);
        EXPECT_EQ(steps.kind, c.kind);
        EXPECT_EQ(&connection::carrierOf(steps), carrier);
        EXPECT_EQ(steps.startMessage != nullptr && steps.stopMessage != nullptr && steps.reportAnswered != nullptr &&
                      steps.packageStartLine != nullptr,
                  c.lent);
        EXPECT_EQ(steps.card != nullptr, carrier->cardTitle != nullptr);
        if (steps.card) {
            EXPECT_EQ(steps.card->kind->carrierKind, c.kind);
        }
    }
    EXPECT_EQ(connection::carrierFor(QN_NET_KIND_OTHER), nullptr);
    EXPECT_EQ(connection::carrierFor(7), nullptr);
    EXPECT_EQ(core::carrierNamed("cmcc"), nullptr);

    // A failed probe before a login: the carrier's own error status.
    const auto status = [](int kind, const char* probe) {
        return connection::stepsOf(*connection::carrierFor(kind)).probeErrorStatus(probe, false);
    };
    EXPECT_EQ(status(QN_NET_KIND_CHINANET, "2"), STATUS_CHINANET_ERROR);
    EXPECT_EQ(status(QN_NET_KIND_QUORELWIFI, "1"), STATUS_QUORELWIFI_ERROR);
    // China Mobile's without a login address, whatever the network's name.
    EXPECT_EQ(status(QN_NET_KIND_CMCC, "3"), STATUS_CMCC_ERROR);
}

// The logout's first step follows the session's record where there is
// one: a carrier's mark left by an earlier login (one refused, or one that
// found the device let through already and posted nothing) does not
// decide it. Without a record, the mark of the last login does.
TEST_F(CarrierLogins, LogoutStartFollowsTheRecordBeforeTheCarriersMark) {
    struct Case {
        const char* name;
        const char* record;  // the session id on record; nothing: no record
        bool mark;
        connection::LogoutStart start;
    };
    const Case cases[] = {
        {"a lent session under a package's mark", "R2S1", false, connection::LogoutStart::StopReport},
        {"a package's post under a lent mark", "", true, connection::LogoutStart::Portal},
        {"no record, lent mark", nullptr, true, connection::LogoutStart::StopReport},
        {"no record, package mark", nullptr, false, connection::LogoutStart::Portal},
    };
    auto owner = std::make_shared<connection::CarrierSessionOwner>();
    QNCarrierSession& session = owner->session();
    for (const int kind : {QN_NET_KIND_CMCC, QN_NET_KIND_CHINANET}) {
        const connection::Carrier& carrier = *connection::carrierFor(kind);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(carrier.name) + ": " + c.name);
            session.finish();
            if (c.record) {
                session_events::posted(session, carrier.name, c.record, 7200, 7200, 100, carrier.name, "http://portal.example/login");
                if (*c.record) session_events::accepted(session, carrier.name, c.record, 7200, 7200, 100);
            }
            // Written after the post, which writes China Mobile's own.
            session_keys::saveCMCCLoginWithR2(c.mark);
            session_keys::saveChinaNetLoginWithR2(c.mark);
            EXPECT_EQ(connection::stepsOf(carrier).logoutStart(*owner, true), c.start);
        }
    }
}

TEST_F(CarrierLogins, LogoutRoads) {
    struct Case {
        int kind;
        bool lent;       // the session runs on a lent account
        bool userAsked;  // the user pressed the button
        const char* call;
        bool expiryForgotten;
        bool inBackground;  // the background handler has a logout for it
        // A lent session's record is its own; false: another carrier's
        // login took its place (and reported its stop).
        bool recorded = true;
    };
    const std::vector<Case> cases = {
        // A lent session always reports its stop first.
        {QN_NET_KIND_CMCC, true, true, "CMCCStop(user)", false, true},
        {QN_NET_KIND_CMCC, true, false, "CMCCStop", false, true},
        {QN_NET_KIND_CHINANET, true, true, "ChinaNetStop(user)", false, true},
        {QN_NET_KIND_CHINANET, true, false, "ChinaNetStop", false, true},
        // ... unless its record went to another carrier's login: the
        // grant's session id is that login's now.
        {QN_NET_KIND_CMCC, true, true, "logoutCMCC", false, true, false},
        {QN_NET_KIND_CHINANET, true, false, "logoutChinaNet", false, true, false},
        // A China Mobile package reports its stop unless the user ends it,
        // which forgets the package's expiry.
        {QN_NET_KIND_CMCC, false, true, "logoutCMCC", true, true},
        {QN_NET_KIND_CMCC, false, false, "CMCCStop", false, true},
        // A China Telecom package leaves the portal at once.
        {QN_NET_KIND_CHINANET, false, true, "logoutChinaNet", true, true},
        {QN_NET_KIND_CHINANET, false, false, "logoutChinaNet", false, true},
        // The own hotspot has its own logout and nothing in the background.
        {QN_NET_KIND_QUORELWIFI, false, true, "logoutQuorelWiFi", false, false},
        {QN_NET_KIND_QUORELWIFI, false, false, "logoutQuorelWiFi", false, false},
    };
    for (const Case& c : cases) {
        const connection::Carrier& carrier = *connection::carrierFor(c.kind);
        SCOPED_TRACE(std::string(carrier.name) + (c.lent ? " lent" : " package") + (c.userAsked ? " user" : " auto"));
        session_keys::saveCMCCLoginWithR2(c.lent);
        session_keys::saveChinaNetLoginWithR2(c.lent);
        connection::setPackageKey(kCmccPackageExpireTimeKey, "1700000000000");
        connection::setPackageKey(kChinaNetPackageExpireTimeKey, "1700000000000");
        RecordingTarget target;
        QNCarrierSession& session = target.owner->session();
        session.finish();
        if (c.lent) {
            const std::string type = c.recorded ? carrier.name : (c.kind == QN_NET_KIND_CMCC ? "ChinaNet" : "CMCC");
            session_events::posted(session, type, "R2S1", 7200, 7200, 100, "hotspot", "http://portal.example/login");
            session_events::accepted(session, type, "R2S1", 7200, 7200, 100);
            session_events::startSent(session);
        }

        connection::startLogout(carrier, target, c.userAsked);
        EXPECT_EQ(target.calls, std::vector<std::string>{c.call});
        if (carrier.expiryKey) {
            EXPECT_EQ(connection::packageKey(carrier.expiryKey), c.expiryForgotten ? "" : "1700000000000");
        }

        const connection::CarrierSteps& steps = connection::stepsOf(carrier);
        const bool stopReport = steps.logoutStart(*target.owner, false) == connection::LogoutStart::StopReport;
        EXPECT_EQ((stopReport ? steps.backgroundStopReport : steps.backgroundPortalLogout) != nullptr, c.inBackground);
    }
}

// A logout under way is its owner's, the application's of this process: an
// owner built anew over the same file (the application after a relaunch)
// finds it pending, to be resumed, and sends the stop again, saying what the
// user asked. A logout of that process which ends without closing the
// session leaves it shown as it is, with 下线 to try again.
TEST_F(CarrierLogins, ALogoutUnderWayIsItsOwnersAlone) {
    using Ending = connection::CarrierSessionOwner::Ending;
    const connection::Carrier& cmcc = *connection::carrierFor(QN_NET_KIND_CMCC);
    onWifi("CMCC");
    auto first = std::make_shared<connection::CarrierSessionOwner>();
    session_events::posted(first->session(), cmcc.name, "R2S1", 7200, 7200, 100, "CMCC", "http://portal.example/login");
    first->lentLoginAccepted(cmcc, QNCarrierSession::PortalLogout::form({{"action", "http://portal.example/logout"}}, ""));
    session_events::startSent(first->session());
    EXPECT_EQ(first->endingOf(cmcc), Ending::None);
    EXPECT_EQ(first->beginStop(cmcc, true), std::optional<bool>(true));
    EXPECT_EQ(first->endingOf(cmcc), Ending::Running);
    EXPECT_EQ(first->beginStop(cmcc, false), std::nullopt) << "a second stop while the first is in flight";

    auto relaunched = std::make_shared<connection::CarrierSessionOwner>();
    EXPECT_EQ(relaunched->endingOf(cmcc), Ending::Pending);
    EXPECT_EQ(relaunched->beginStop(cmcc, false), std::optional<bool>(true));
    EXPECT_EQ(relaunched->endingOf(cmcc), Ending::Running);
    EXPECT_EQ(first->endingOf(cmcc), Ending::Running) << "each owner keeps its own";

    relaunched->stopExchangeEnded(cmcc.name, true);
    relaunched->logoutEnded();
    EXPECT_EQ(relaunched->endingOf(cmcc), Ending::None) << "its portal refused the logout";
    EXPECT_EQ(std::make_shared<connection::CarrierSessionOwner>()->endingOf(cmcc), Ending::Pending)
        << "a process after it resumes the portal's logout";
}
