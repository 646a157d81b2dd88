// The logout address a portal gives, in every shape portals write it, on
// every engine: read as a browser reads the address on its page, it is
// either kept and closes the session with 下线, or no logout at all (and the
// session is what each engine makes of a portal that names none). The
// same holds for an address an earlier build kept as the page wrote it.

#include <ostream>

#include "core/QNCarrierSession.h"
#include "core/QNLoginBean.h"
#include "core/QNLoginProtocol.h"
#include "tests/core/SessionKeys.h"
#include "tests/e2e/CmccLentFixture.h"

namespace {

using sim::LogoutShape;

enum class Engine { Generic, Zhejiang, JiangxiWeb, JiangxiClassic, ChinaTelecom, Own };

// What the session keeps of the portal's answer.
enum class Kept {
    PageLogout,  // the logout the page named, read whole
    LoginForm,   // none named: the portal's login form posted back (China Mobile classic portals)
    Nothing,     // no logout: none is kept
};

struct ShapeRow {
    const char* name;
    Engine engine;
    LogoutShape shape;
    Kept kept;
    // GoogleTest prints the case by what it tests, not by its bytes.
    friend void PrintTo(const ShapeRow& c, std::ostream* os) { *os << c.name; }
};

class LogoutAddresses : public CmccLent, public ::testing::WithParamInterface<ShapeRow> {
protected:
    Engine engine() const { return GetParam().engine; }
    std::string ssid() const {
        switch (engine()) {
            case Engine::ChinaTelecom: return "ChinaNet";
            case Engine::Own: return "QuorelWiFi";
            default: return "CMCC";
        }
    }
    const char* logoutKey() const {
        return engine() == Engine::ChinaTelecom || engine() == Engine::Own ? QNCarrierSession::kLogoutUrl
                                                                           : QNCarrierSession::kLogoutForm;
    }
    // The row's hotspot sends a held device to the row's portal, which
    // writes its logout in the shape given.
    void portalWrites(LogoutShape shape) {
        auto cmccHotspot = [&](const std::string& loginUrl) {
            world.addHotspot({"CMCC", sim::HotspotKind::ChinaMobile, "00:11:22:33:44:55", "10.2.3.4", loginUrl, false});
        };
        switch (engine()) {
            case Engine::Generic: portal().setLogoutShape(shape); break;
            case Engine::Zhejiang:
                world.cmcc().zhejiang().setLogoutShape(shape);
                cmccHotspot(world.cmcc().zhejiang().loginUrl());
                break;
            case Engine::JiangxiWeb:
            case Engine::JiangxiClassic:
                world.cmcc().jiangxi().setKind(engine() == Engine::JiangxiWeb ? sim::CmccJxPortal::Kind::Web
                                                                              : sim::CmccJxPortal::Kind::Classic);
                world.cmcc().jiangxi().setLogoutShape(shape);
                cmccHotspot(world.cmcc().jiangxi().loginUrl());
                break;
            case Engine::ChinaTelecom: world.chinaNet().setLogoutShape(shape); break;
            case Engine::Own: world.quorel().setLogoutShape(shape); break;
        }
    }
    int openSessions() {
        switch (engine()) {
            case Engine::Generic: return portal().openSessions();
            case Engine::Zhejiang: return world.cmcc().zhejiang().openSessions();
            case Engine::JiangxiWeb:
            case Engine::JiangxiClassic: return world.cmcc().jiangxi().openSessions();
            case Engine::ChinaTelecom: return static_cast<int>(world.chinaNet().sessions().size());
            case Engine::Own: return static_cast<int>(world.quorel().sessions().size());
        }
        return -1;
    }
    // The carrier's start report (none for the own hotspot).
    size_t startsHeard() const {
        if (engine() == Engine::Own) return 0;
        return seenAt("/ics/r2start").size();
    }
    void signInWithBeans() {
        world.makerData().addUser("13912345678", "secret-1", 20);
        QNLoginBean signedIn;
        signedIn.initWithJsonString(
            std::make_shared<QNLoginProtocol>(std::string("13912345678"), std::string("secret-1"))->startSyncRequest(true));
        ASSERT_EQ(signedIn.code, 100);
    }
    // A lent account of the row's carrier (the own hotspot needs a signed-in
    // user only), then the join: the login runs by itself to the portal's
    // answer.
    void joinAndLogIn() {
        if (engine() == Engine::Own) {
            signInWithBeans();
        } else if (ssid() == "CMCC") {
            grant(cmccGrantOf(7200, 7200));
        } else {
            signInWithBeans();
            ASSERT_NO_FATAL_FAILURE(lendChinaNetAccount());
        }
        world.letThrough(ssid(), false);
        ASSERT_NO_FATAL_FAILURE(returnFromJoining(ssid()));
        ASSERT_TRUE(pump([&] {
            loop->advance(0.05);
            return openSessions() >= 1 && !screen->isGettingStattus() && screen->pendingChecks() == 0 &&
                   !platform::ui::Hud::isVisible();
        })) << "status " << screen->curStatus() << " sessions " << openSessions() << " checking "
            << screen->isGettingStattus() << " checks " << screen->pendingChecks() << " overlay "
            << platform::ui::Hud::isVisible() << " " << platform::ui::Hud::state().text << " alert " << lastAlert();
        settle();
    }
    // The logout the session keeps, as text (a form's action).
    std::optional<std::string> keptLogout() const {
        const std::optional<platform::Json> kept = platform::UserDefaults::standard().object(logoutKey());
        if (std::string(logoutKey()) == QNCarrierSession::kLogoutUrl) {
            return kept && kept->is_string() ? std::optional<std::string>(kept->get<std::string>()) : std::nullopt;
        }
        const std::optional<platform::Json>& form = kept;
        if (!form || !form->is_object() || !form->contains("action") || !form->at("action").is_string()) return std::nullopt;
        return form->at("action").get<std::string>();
    }
    // The logout the session was meant to keep: the portal's own, whole.
    bool isPortalsLogout(const std::string& address) {
        switch (engine()) {
            case Engine::Generic: return address == portal().baseUrl() + "/logout";
            case Engine::Zhejiang:
                return address.rfind(world.cmcc().zhejiang().baseUrl() + "/zj/portalLogout.do?paramStr=", 0) == 0;
            case Engine::JiangxiWeb:
                return address.rfind(world.cmcc().jiangxi().baseUrl() + "/jx/logout.do?sessionid=", 0) == 0;
            case Engine::JiangxiClassic: return address == world.cmcc().jiangxi().baseUrl() + "/jx/classicLogout.do";
            case Engine::ChinaTelecom:
                return address.rfind("https://" + world.chinaNet().wisprHost() + "/logout?session=ct", 0) == 0;
            case Engine::Own:
                return address.rfind(world.quorel().baseUrl() + "/portal/logout/online?session=", 0) == 0;
        }
        return false;
    }
    bool isLoginForm(const std::string& address) {
        return address == (engine() == Engine::Generic ? portal().baseUrl() + "/login"
                                                       : world.cmcc().jiangxi().baseUrl() + "/jx/login.do");
    }
    // 下线 lets the device go and ends the session.
    void logoutCloses() {
        ASSERT_EQ(screen->mainContentView()->functionButton()->title(), "下线");
        ASSERT_TRUE(driver.tap("下线"));
        ASSERT_TRUE(pump([&] {
            loop->advance(0.05);
            return !world.isLetThrough(ssid()) && screen->curStatus() == STATUS_CAN_LOGIN;
        })) << "status " << screen->curStatus() << " " << lastAlert() << "\n" << logTail();
        settle();
        EXPECT_EQ(openSessions(), 0);
        EXPECT_EQ(lastAlert(), platform::Localizer::shared().text("QNShutdownSuccess"));
        EXPECT_FALSE(delegate->sessionOwner()->session().current());
        EXPECT_FALSE(QNSettingData::isLogined());
    }
};

// ---- As the portal's answer gives it ----

class PortalLogoutShapes : public LogoutAddresses {};

TEST_P(PortalLogoutShapes, KeptWholeAndClosedOrNone) {
    const ShapeRow& row = GetParam();
    portalWrites(row.shape);
    ASSERT_NO_FATAL_FAILURE(joinAndLogIn());
    const std::optional<std::string> kept = keptLogout();
    switch (row.kept) {
        case Kept::PageLogout:
            ASSERT_TRUE(kept);
            EXPECT_TRUE(isPortalsLogout(*kept)) << *kept;
            break;
        case Kept::LoginForm:
            ASSERT_TRUE(kept);
            EXPECT_TRUE(isLoginForm(*kept)) << *kept;
            break;
        case Kept::Nothing:
            EXPECT_FALSE(kept) << *kept;
            break;
    }
    if (kept) {
        // A session with a logout: online, its start reported, and 下线
        // closes it.
        EXPECT_EQ(screen->curStatus(), STATUS_NETWORK_OK);
        if (engine() != Engine::Own) {
            EXPECT_TRUE(pump([&] { return startsHeard() == 1; })) << requestPaths();
        }
        // The start report names the logout whole (China Mobile).
        if (ssid() == "CMCC") {
            const std::vector<sim::SeenRequest> starts = seenAt("/ics/r2start");
            ASSERT_FALSE(starts.empty());
            EXPECT_EQ(starts[0].param("logoutUrl").value_or("").rfind(*kept, 0), 0u) << starts[0].param("logoutUrl").value_or("");
        }
        logoutCloses();
        return;
    }
    // No logout: what the engine makes of a portal that names none.
    pump([] { return false; }, 0.3);
    settle();
    // The portal holds the device, which nothing here can log out.
    EXPECT_GE(openSessions(), 1);
    switch (engine()) {
        case Engine::Zhejiang:
        case Engine::JiangxiWeb:
            // The login is taken for failed: no session, no start.
            EXPECT_FALSE(delegate->sessionOwner()->session().current());
            EXPECT_EQ(startsHeard(), 0u);
            EXPECT_EQ(screen->curStatus(), STATUS_CAN_LOGIN);
            EXPECT_EQ(lastAlert(), platform::Localizer::shared().text("QNGetOnlineR2LoginFailed"));
            break;
        case Engine::ChinaTelecom:
        case Engine::Own: {
            // Online, with nothing to log out with: 下线 says it failed,
            // and nothing is fetched.
            EXPECT_EQ(screen->curStatus(), STATUS_NETWORK_OK);
            const size_t alertsBefore = alertMessages().size();
            ASSERT_TRUE(driver.tap("下线"));
            loop->advance(0.1);
            settle();
            ASSERT_TRUE(pump([&] { return alertMessages().size() > alertsBefore; }));
            EXPECT_EQ(lastAlert(), platform::Localizer::shared().text("QNShutdownFailed"));
            EXPECT_GE(openSessions(), 1);
            EXPECT_TRUE(world.isLetThrough(ssid()));
            break;
        }
        default:
            ADD_FAILURE() << "a classic China Mobile portal's login form is the logout it names none";
            break;
    }
}

const ShapeRow kPortalShapes[] = {
    {"GenericAbsolute", Engine::Generic, LogoutShape::Absolute, Kept::PageLogout},
    {"GenericUpperCaseScheme", Engine::Generic, LogoutShape::UpperCaseScheme, Kept::PageLogout},
    {"GenericRootRelative", Engine::Generic, LogoutShape::RootRelative, Kept::PageLogout},
    {"GenericPathRelative", Engine::Generic, LogoutShape::PathRelative, Kept::PageLogout},
    {"GenericProtocolRelative", Engine::Generic, LogoutShape::ProtocolRelative, Kept::PageLogout},
    {"GenericBlanks", Engine::Generic, LogoutShape::Blanks, Kept::PageLogout},
    {"GenericTabAndNewline", Engine::Generic, LogoutShape::TabAndNewline, Kept::PageLogout},
    {"GenericFile", Engine::Generic, LogoutShape::FileScheme, Kept::LoginForm},
    {"GenericBlankFile", Engine::Generic, LogoutShape::BlankFileScheme, Kept::LoginForm},
    {"GenericJavascript", Engine::Generic, LogoutShape::JavascriptScheme, Kept::LoginForm},

    {"ZhejiangAbsolute", Engine::Zhejiang, LogoutShape::Absolute, Kept::PageLogout},
    {"ZhejiangUpperCaseScheme", Engine::Zhejiang, LogoutShape::UpperCaseScheme, Kept::PageLogout},
    {"ZhejiangRootRelative", Engine::Zhejiang, LogoutShape::RootRelative, Kept::PageLogout},
    {"ZhejiangPathRelative", Engine::Zhejiang, LogoutShape::PathRelative, Kept::PageLogout},
    {"ZhejiangProtocolRelative", Engine::Zhejiang, LogoutShape::ProtocolRelative, Kept::PageLogout},
    {"ZhejiangBlanks", Engine::Zhejiang, LogoutShape::Blanks, Kept::PageLogout},
    {"ZhejiangTabAndNewline", Engine::Zhejiang, LogoutShape::TabAndNewline, Kept::PageLogout},
    {"ZhejiangFile", Engine::Zhejiang, LogoutShape::FileScheme, Kept::Nothing},
    {"ZhejiangBlankFile", Engine::Zhejiang, LogoutShape::BlankFileScheme, Kept::Nothing},
    {"ZhejiangJavascript", Engine::Zhejiang, LogoutShape::JavascriptScheme, Kept::Nothing},

    {"JiangxiWebAbsolute", Engine::JiangxiWeb, LogoutShape::Absolute, Kept::PageLogout},
    {"JiangxiWebUpperCaseScheme", Engine::JiangxiWeb, LogoutShape::UpperCaseScheme, Kept::PageLogout},
    {"JiangxiWebRootRelative", Engine::JiangxiWeb, LogoutShape::RootRelative, Kept::PageLogout},
    {"JiangxiWebPathRelative", Engine::JiangxiWeb, LogoutShape::PathRelative, Kept::PageLogout},
    {"JiangxiWebProtocolRelative", Engine::JiangxiWeb, LogoutShape::ProtocolRelative, Kept::PageLogout},
    {"JiangxiWebBlanks", Engine::JiangxiWeb, LogoutShape::Blanks, Kept::PageLogout},
    {"JiangxiWebTabAndNewline", Engine::JiangxiWeb, LogoutShape::TabAndNewline, Kept::PageLogout},
    {"JiangxiWebFile", Engine::JiangxiWeb, LogoutShape::FileScheme, Kept::Nothing},
    {"JiangxiWebBlankFile", Engine::JiangxiWeb, LogoutShape::BlankFileScheme, Kept::Nothing},
    {"JiangxiWebJavascript", Engine::JiangxiWeb, LogoutShape::JavascriptScheme, Kept::Nothing},

    {"JiangxiClassicAbsolute", Engine::JiangxiClassic, LogoutShape::Absolute, Kept::PageLogout},
    {"JiangxiClassicUpperCaseScheme", Engine::JiangxiClassic, LogoutShape::UpperCaseScheme, Kept::PageLogout},
    {"JiangxiClassicRootRelative", Engine::JiangxiClassic, LogoutShape::RootRelative, Kept::PageLogout},
    {"JiangxiClassicPathRelative", Engine::JiangxiClassic, LogoutShape::PathRelative, Kept::PageLogout},
    {"JiangxiClassicProtocolRelative", Engine::JiangxiClassic, LogoutShape::ProtocolRelative, Kept::PageLogout},
    {"JiangxiClassicBlanks", Engine::JiangxiClassic, LogoutShape::Blanks, Kept::PageLogout},
    {"JiangxiClassicTabAndNewline", Engine::JiangxiClassic, LogoutShape::TabAndNewline, Kept::PageLogout},
    {"JiangxiClassicFile", Engine::JiangxiClassic, LogoutShape::FileScheme, Kept::LoginForm},
    {"JiangxiClassicBlankFile", Engine::JiangxiClassic, LogoutShape::BlankFileScheme, Kept::LoginForm},
    {"JiangxiClassicJavascript", Engine::JiangxiClassic, LogoutShape::JavascriptScheme, Kept::LoginForm},

    {"ChinaTelecomAbsolute", Engine::ChinaTelecom, LogoutShape::Absolute, Kept::PageLogout},
    {"ChinaTelecomUpperCaseScheme", Engine::ChinaTelecom, LogoutShape::UpperCaseScheme, Kept::PageLogout},
    {"ChinaTelecomRootRelative", Engine::ChinaTelecom, LogoutShape::RootRelative, Kept::PageLogout},
    {"ChinaTelecomPathRelative", Engine::ChinaTelecom, LogoutShape::PathRelative, Kept::PageLogout},
    {"ChinaTelecomProtocolRelative", Engine::ChinaTelecom, LogoutShape::ProtocolRelative, Kept::PageLogout},
    {"ChinaTelecomBlanks", Engine::ChinaTelecom, LogoutShape::Blanks, Kept::PageLogout},
    {"ChinaTelecomTabAndNewline", Engine::ChinaTelecom, LogoutShape::TabAndNewline, Kept::PageLogout},
    {"ChinaTelecomFile", Engine::ChinaTelecom, LogoutShape::FileScheme, Kept::Nothing},
    {"ChinaTelecomBlankFile", Engine::ChinaTelecom, LogoutShape::BlankFileScheme, Kept::Nothing},
    {"ChinaTelecomJavascript", Engine::ChinaTelecom, LogoutShape::JavascriptScheme, Kept::Nothing},

    {"OwnAbsolute", Engine::Own, LogoutShape::Absolute, Kept::PageLogout},
    {"OwnUpperCaseScheme", Engine::Own, LogoutShape::UpperCaseScheme, Kept::PageLogout},
    {"OwnRootRelative", Engine::Own, LogoutShape::RootRelative, Kept::PageLogout},
    {"OwnPathRelative", Engine::Own, LogoutShape::PathRelative, Kept::PageLogout},
    {"OwnProtocolRelative", Engine::Own, LogoutShape::ProtocolRelative, Kept::PageLogout},
    {"OwnBlanks", Engine::Own, LogoutShape::Blanks, Kept::PageLogout},
    // The own portal's refresh tag is read on one line: one broken across
    // two names no address.
    {"OwnTabAndNewline", Engine::Own, LogoutShape::TabAndNewline, Kept::Nothing},
    {"OwnFile", Engine::Own, LogoutShape::FileScheme, Kept::Nothing},
    {"OwnBlankFile", Engine::Own, LogoutShape::BlankFileScheme, Kept::Nothing},
    {"OwnJavascript", Engine::Own, LogoutShape::JavascriptScheme, Kept::Nothing},
};

INSTANTIATE_TEST_SUITE_P(OnASuccess, PortalLogoutShapes, ::testing::ValuesIn(kPortalShapes),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- As an earlier build kept it ----

// Logged in on a lent account, the application quits; an earlier build had
// kept the logout as the portal's page wrote it (relative to the pages
// beside the session's login address, with blanks, in capitals, of another
// scheme). The relaunch reads it as the portal's answer is read: 下线
// closes the session with it, or, where it is no web address, the session
// has no logout and stays (China Mobile: the form is lost; China Telecom:
// nothing to fetch, and the session is given up).
class StoredLogoutShapes : public LogoutAddresses {};

TEST_P(StoredLogoutShapes, ReadAgainAndClosedOrNone) {
    const ShapeRow& row = GetParam();
    portalWrites(LogoutShape::Absolute);
    ASSERT_NO_FATAL_FAILURE(joinAndLogIn());
    ASSERT_EQ(screen->curStatus(), STATUS_NETWORK_OK);
    const std::optional<std::string> whole = keptLogout();
    ASSERT_TRUE(whole);
    const std::optional<QNCarrierSession::Record> session = QNCarrierSession::fromFile();
    ASSERT_TRUE(session);
    const std::string asWritten = sim::shapedLogout(row.shape, *whole, session->loginUrl);
    relaunchToScreen([&] {
        if (std::string(logoutKey()) == QNCarrierSession::kLogoutUrl) {
            session_keys::saveLogoutUrl(asWritten);
        } else {
            platform::Json form = platform::UserDefaults::standard().object(logoutKey()).value_or(platform::Json());
            form["action"] = asWritten;
            session_keys::saveLogoutForm(form);
        }
    });
    loop->advance(0.2);
    settle();
    ASSERT_EQ(screen->curStatus(), STATUS_NETWORK_OK) << lastAlert();
    if (row.kept == Kept::PageLogout) {
        logoutCloses();
        return;
    }
    const size_t alertsBefore = alertMessages().size();
    ASSERT_TRUE(driver.tap("下线"));
    loop->advance(0.1);
    settle();
    pump([] { return false; }, 0.3);
    settle();
    // Nothing was fetched at an address that is no web address, and the
    // portal still holds the device.
    EXPECT_EQ(openSessions(), 1);
    EXPECT_TRUE(world.isLetThrough(ssid()));
    const std::vector<std::string> alerts = alertsSince(alertsBefore);
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back(), platform::Localizer::shared().text(ssid() == "CMCC" ? "QNLogoutFormLost" : "QNShutdownFailed"));
}

const ShapeRow kStoredShapes[] = {
    {"GenericUpperCaseScheme", Engine::Generic, LogoutShape::UpperCaseScheme, Kept::PageLogout},
    {"GenericRootRelative", Engine::Generic, LogoutShape::RootRelative, Kept::PageLogout},
    {"GenericPathRelative", Engine::Generic, LogoutShape::PathRelative, Kept::PageLogout},
    {"GenericProtocolRelative", Engine::Generic, LogoutShape::ProtocolRelative, Kept::PageLogout},
    {"GenericBlanks", Engine::Generic, LogoutShape::Blanks, Kept::PageLogout},
    {"GenericTabAndNewline", Engine::Generic, LogoutShape::TabAndNewline, Kept::PageLogout},
    {"GenericFile", Engine::Generic, LogoutShape::FileScheme, Kept::Nothing},
    {"GenericBlankFile", Engine::Generic, LogoutShape::BlankFileScheme, Kept::Nothing},
    {"GenericJavascript", Engine::Generic, LogoutShape::JavascriptScheme, Kept::Nothing},

    {"ZhejiangRootRelative", Engine::Zhejiang, LogoutShape::RootRelative, Kept::PageLogout},
    {"ZhejiangPathRelative", Engine::Zhejiang, LogoutShape::PathRelative, Kept::PageLogout},
    {"ZhejiangProtocolRelative", Engine::Zhejiang, LogoutShape::ProtocolRelative, Kept::PageLogout},
    {"ZhejiangBlanks", Engine::Zhejiang, LogoutShape::Blanks, Kept::PageLogout},
    {"ZhejiangBlankFile", Engine::Zhejiang, LogoutShape::BlankFileScheme, Kept::Nothing},

    {"JiangxiWebRootRelative", Engine::JiangxiWeb, LogoutShape::RootRelative, Kept::PageLogout},
    {"JiangxiWebProtocolRelative", Engine::JiangxiWeb, LogoutShape::ProtocolRelative, Kept::PageLogout},
    {"JiangxiWebTabAndNewline", Engine::JiangxiWeb, LogoutShape::TabAndNewline, Kept::PageLogout},
    {"JiangxiWebBlankFile", Engine::JiangxiWeb, LogoutShape::BlankFileScheme, Kept::Nothing},

    {"JiangxiClassicPathRelative", Engine::JiangxiClassic, LogoutShape::PathRelative, Kept::PageLogout},
    {"JiangxiClassicJavascript", Engine::JiangxiClassic, LogoutShape::JavascriptScheme, Kept::Nothing},

    {"ChinaTelecomUpperCaseScheme", Engine::ChinaTelecom, LogoutShape::UpperCaseScheme, Kept::PageLogout},
    {"ChinaTelecomRootRelative", Engine::ChinaTelecom, LogoutShape::RootRelative, Kept::PageLogout},
    {"ChinaTelecomProtocolRelative", Engine::ChinaTelecom, LogoutShape::ProtocolRelative, Kept::PageLogout},
    {"ChinaTelecomBlanks", Engine::ChinaTelecom, LogoutShape::Blanks, Kept::PageLogout},
    {"ChinaTelecomTabAndNewline", Engine::ChinaTelecom, LogoutShape::TabAndNewline, Kept::PageLogout},
    {"ChinaTelecomFile", Engine::ChinaTelecom, LogoutShape::FileScheme, Kept::Nothing},
    {"ChinaTelecomBlankFile", Engine::ChinaTelecom, LogoutShape::BlankFileScheme, Kept::Nothing},
    {"ChinaTelecomJavascript", Engine::ChinaTelecom, LogoutShape::JavascriptScheme, Kept::Nothing},
};

INSTANTIATE_TEST_SUITE_P(KeptByAnEarlierBuild, StoredLogoutShapes, ::testing::ValuesIn(kStoredShapes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
