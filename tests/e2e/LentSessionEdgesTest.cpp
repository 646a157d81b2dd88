// A lent China Mobile session at its edges: the process killed at each step
// the session keeps on disk, a login whose network changes under it, a
// logout the maker or the portal does not confirm, a newer grant beside an
// open session. Whatever happens, the maker hears one start and one stop
// per session and the portal's session is closed in the end.

#include <chrono>
#include <filesystem>
#include <map>
#include <ostream>
#include <regex>
#include <thread>

#include "connection/QNChinaNetTableCell.h"
#include "connection/QNMainTableView.h"
#include "connection/PackageCards.h"
#include "core/QNCarrierSession.h"
#include "core/QNLoginBean.h"
#include "core/QNLoginProtocol.h"
#include "core/QNPbuyProtocol.h"
#include "platform/store/AppPaths.h"
#include "platform/store/FileUtil.h"
#include "wallet/QNPfsyncList.h"
#include "tests/e2e/CmccLentFixture.h"

namespace {


class LentSessionEdges : public CmccLent {
protected:
    // Online on a 30-minute grant, then on the home network once the first
    // account's save time-out (the grant less 5 minutes) has passed, the
    // card lends a new one of two hours. The first session's id.
    std::string openThenGrantAgainAtHome() {
        onlineOnCmcc(cmccGrantOf(1800, 1800));
        const std::string first = session().sessionId;
        EXPECT_TRUE(world.joinNetwork("HomeWiFi"));
        settle();
        clock->add(26 * 60);
        grant(cmccGrantOf(7200, 7200));
        return first;
    }

    // The files as a kill right after the first write-out that took the
    // session's record away would have left them: the store's file with the
    // journal's lines up to that write-out. The journal holds every
    // write-out since the store was last written whole.
    static Files killedAtTheRecordsEnd(Files files) {
        const std::string journalName = "defaults.json.journal";
        platform::Json values = platform::parseJson(files["defaults.json"]).value_or(platform::Json::object());
        const std::string journal = files[journalName];
        size_t end = 0;
        while (values.contains("QN_CARRIER_SESSION_TYPE")) {
            const size_t next = journal.find('\n', end);
            if (next == std::string::npos) {
                ADD_FAILURE() << "no write-out took the session's record away";
                break;
            }
            const platform::Json line = platform::parseJson(journal.substr(end, next - end)).value_or(platform::Json());
            for (const platform::Json& change : line) {
                if (change.size() == 2) {
                    values[change[0].get<std::string>()] = change[1];
                } else {
                    values.erase(change[0].get<std::string>());
                }
            }
            end = next + 1;
        }
        files[journalName] = journal.substr(0, end);
        return files;
    }


    // 下线 ends the session at the portal and at the maker, which heard one
    // start and one stop for it.
    void logoutEndsTheSession(int starts = 1) {
        ASSERT_EQ(screen->curStatus(), STATUS_NETWORK_OK);
        tapLogout();
        ASSERT_TRUE(pump([&] { return screen->curStatus() == STATUS_CAN_LOGIN; }));
        settle();
        expectClosed(starts);
    }

    // starts: how many start reports the maker heard (a start whose reply
    // a kill cut short is sent again).
    void expectClosed(int starts = 1) {
        EXPECT_EQ(portal().openSessions(), 0);
        EXPECT_FALSE(world.isLetThrough("CMCC"));
        EXPECT_EQ(session().starts, starts);
        EXPECT_EQ(session().stops, 1);
        EXPECT_FALSE(session().running);
        EXPECT_FALSE(delegate->sessionOwner()->session().current());
        EXPECT_FALSE(QNSettingData::isLogined());
    }

    std::optional<QNCarrierSession::State> recordState() const {
        auto r = delegate->sessionOwner()->session().current();
        return r ? std::optional<QNCarrierSession::State>(r->state()) : std::nullopt;
    }
};

// Kills at each step of a login the session keeps on disk.
struct KillRow {
    const char* name;
    // Runs the road until the moment of the kill.
    std::function<void(class LentSessionKills&)> untilKill;
    // What the restart finds of the session.
    QNCarrierSession::State left;
    // Changes the files left as a kill a moment earlier would have left
    // them; nothing: as they are.
    std::function<void(platform::UserDefaults&)> earlier;
    // The start reports the maker hears in all: a start it heard whose
    // reply the kill cut short goes out again after the relaunch.
    int starts = 1;
    // GoogleTest prints the case by what it tests, not by its bytes.
    friend void PrintTo(const KillRow& c, std::ostream* os) { *os << c.name; }
};

class LentSessionKills : public LentSessionEdges, public ::testing::WithParamInterface<KillRow> {
public:
    using LentSessionEdges::loop;
    using LentSessionEdges::portal;
    using LentSessionEdges::seenAt;
    using LentSessionEdges::session;
    using LentSessionEdges::world;
    using ServerTest::pump;

    // The automatic login starts and runs until `until` holds.
    void loginUntil(const std::function<bool()>& until) {
        loop->advance(0.1);
        ASSERT_TRUE(pump(until));
    }
};

TEST_P(LentSessionKills, TheRestartFinishesTheSessionAndLogoutClosesIt) {
    const KillRow& row = GetParam();
    grant(cmccGrantOf(7200, 7200));
    joinCmcc();
    row.untilKill(*this);
    const Files left = settingsOnDisk();
    // Off the hotspot, what the killed process would still have done
    // reaches nobody.
    world.leaveNetwork();
    killedThenRelaunched(left, [&] {
        if (row.earlier) {
            platform::UserDefaults store(platform::AppPaths::preferences() + "/defaults.json");
            row.earlier(store);
            ASSERT_TRUE(store.synchronize());
        }
        std::optional<QNCarrierSession::State> state = recordState();
        ASSERT_TRUE(state);
        EXPECT_EQ(*state, row.left);
        world.maker().clearFaults();
        portal().clearFaults();
        world.joinNetwork("CMCC");
    });
    // Whatever the kill left, the session gets online with the portal's
    // logout form, its start reported once.
    loop->advance(0.2);
    settle();
    ASSERT_TRUE(pump([&] { return screen->curStatus() == STATUS_NETWORK_OK && QNSettingData::isLogined(); }))
        << "status " << screen->curStatus();
    settle();
    EXPECT_EQ(portal().openSessions(), 1);
    ASSERT_TRUE(pump([&] { return session().starts == row.starts; }));
    settle();
    logoutEndsTheSession(row.starts);
}

const KillRow kKills[] = {
    {"BeforeThePortalSawThePost",
     [](LentSessionKills& t) {
         t.portal().fault("/login", sim::Fault::noAnswer(1.0));
         t.loginUntil([&] { return t.seenAt("/login").size() == 1; });
     },
     QNCarrierSession::State::Posting, nullptr},
    {"InTheInstantThePortalAccepts",
     [](LentSessionKills& t) {
         t.portal().fault("/login", sim::Fault::handledNoAnswer(1.0));
         t.loginUntil([&] { return t.portal().openSessions() == 1; });
     },
     QNCarrierSession::State::Posting, nullptr},
    // The start report is held: the record says it went out only once its
    // chain has ended, so the relaunch sends it.
    {"BetweenTheSaveAndTheStartReport",
     [](LentSessionKills& t) {
         t.world.maker().fault("ics/r2start", sim::Fault::noAnswer(1.0));
         t.loginUntil([&] { return t.seenAt("/ics/r2start").size() == 1; });
     },
     QNCarrierSession::State::Online, nullptr},
    {"AfterTheStartReportWentOut",
     [](LentSessionKills& t) {
         t.world.maker().fault("ics/r2start", sim::Fault::handledNoAnswer(1.0));
         t.loginUntil([&] { return t.session().starts == 1; });
     },
     QNCarrierSession::State::Online, nullptr, 2},
};

INSTANTIATE_TEST_SUITE_P(Steps, LentSessionKills, ::testing::ValuesIn(kKills),
                         [](const auto& info) { return std::string(info.param.name); });

// Killed in the instant the portal accepts; after the relaunch the portal
// refuses the repeat post of the device it holds. The device is let through
// on the first post: the account and the record stay, the session is online
// with its start reported, and 下线 closes the portal's session with one
// stop.
TEST_F(LentSessionEdges, APortalThatRefusesTheRepeatPostKeepsTheSession) {
    grant(cmccGrantOf(7200, 7200));
    joinCmcc();
    portal().fault("/login", sim::Fault::handledNoAnswer(1.0));
    loop->advance(0.1);
    ASSERT_TRUE(pump([&] { return portal().openSessions() == 1; }));
    const Files left = settingsOnDisk();
    world.leaveNetwork();
    size_t postsBefore = 0;
    killedThenRelaunched(left, [&] {
        portal().clearFaults();
        portal().refuseRepeat("107");
        postsBefore = seenAt("/login").size();
        world.joinNetwork("CMCC");
    });
    loop->advance(0.2);
    settle();
    ASSERT_TRUE(pump([&] { return screen->curStatus() == STATUS_NETWORK_OK && session().starts == 1; }))
        << "status " << screen->curStatus() << " " << lastAlert();
    settle();
    // One post again, refused.
    EXPECT_EQ(seenAt("/login").size() - postsBefore, 1u);
    EXPECT_TRUE(QNSettingData::isLogined());
    EXPECT_TRUE(QNSettingData::getCMCCR2CountBean());
    ASSERT_TRUE(delegate->sessionOwner()->session().current());
    EXPECT_EQ(recordState(), std::optional<QNCarrierSession::State>(QNCarrierSession::State::Online));
    EXPECT_TRUE(alertMessages().empty());
    // The portal's login form posted back as a logout, without the account,
    // is the logout the session keeps, written with its acceptance.
    const platform::Json form = platform::UserDefaults::standard().object("CMCC_LOGIN_PARAM_DIC").value_or(platform::Json());
    EXPECT_EQ(form.value("action", ""), portal().baseUrl() + "/login") << form;
    EXPECT_EQ(form.value("actiontype", ""), "LOGOUT") << form;
    EXPECT_FALSE(form.contains("USER"));
    EXPECT_FALSE(form.contains("PWD"));
    logoutEndsTheSession();
    EXPECT_EQ(lastAlert(), platform::Localizer::shared().text("QNShutdownSuccess"));
    EXPECT_FALSE(QNSettingData::getCMCCR2CountBean());
}

// Package sessions killed in the instant the portal accepts the card's
// post: after the relaunch the card is posted again, the portal that holds
// the device answers with its logout address, and 下线 closes the session.
struct PackageKillRow {
    const char* name;
    const char* ssid;
    const char* productId;
    // GoogleTest prints the case by what it tests, not by its bytes.
    friend void PrintTo(const PackageKillRow& c, std::ostream* os) { *os << c.name; }
};

// Logins on either carrier, with a package card or a lent account.
class CarrierKills : public LentSessionEdges {
protected:
    // A signed-in user with beans buys the package; the screen's sync
    // brings its card in.
    void buy(const std::string& productId) {
        world.makerData().addUser("13912345678", "secret-1", 20);
        QNLoginBean signedIn;
        signedIn.initWithJsonString(
            std::make_shared<QNLoginProtocol>(std::string("13912345678"), std::string("secret-1"))->startSyncRequest(true));
        ASSERT_EQ(signedIn.code, 100);
        std::optional<std::string> reply = std::make_shared<QNPbuyProtocol>(productId)->startSyncRequest(true);
        ASSERT_TRUE(reply && reply->find("\"code\":100") != std::string::npos) << reply.value_or("(none)");
        screen->updateData(REQUEST_TYPE_PACKAGE_SYNC);
        ASSERT_TRUE(pump([&] { return !QNPfsyncList::instance()->pfsyncList().value_or(QNPfsyncList::Records{}).empty(); }));
    }
    void portalFault(const std::string& ssid, sim::Fault f) {
        if (ssid == "CMCC") portal().fault("/login", std::move(f));
        else world.chinaNet().fault("/login", std::move(f));
    }
    void clearPortalFaults() {
        portal().clearFaults();
        world.chinaNet().clearFaults();
    }
    // The carrier's card lends an account while off the hotspot.
    void lend(const std::string& ssid) {
        if (ssid == "CMCC") {
            grant(cmccGrantOf(7200, 7200));
            return;
        }
        signIn();  // China Telecom logs in signed-in users only
        ASSERT_NO_FATAL_FAILURE(lendChinaNetAccount());
    }
    // The lent account, readable for a login on the hotspot of ssid.
    static bool lentAccountReadable(const std::string& ssid) {
        return ssid == "CMCC" ? QNSettingData::getCMCCR2CountBean() != nullptr
                              : QNSettingData::getChinaNetR2CountBean() != nullptr;
    }
};

class PackageKills : public CarrierKills, public ::testing::WithParamInterface<PackageKillRow> {};

TEST_P(PackageKills, TheRestartPostsTheCardAgainAndLogoutClosesTheSession) {
    const PackageKillRow& row = GetParam();
    buy(row.productId);
    world.letThrough(row.ssid, false);
    joinFromSettings(row.ssid);
    ASSERT_TRUE(pump([&] { return screen->curStatus() == STATUS_CAN_LOGIN; }));
    settle();
    portalFault(row.ssid, sim::Fault::handledNoAnswer(1.0));
    ASSERT_TRUE(driver.tap("上线"));
    ASSERT_TRUE(pump([&] {
        loop->advance(0.05);
        return world.isLetThrough(row.ssid);
    }));
    const Files left = settingsOnDisk();
    world.leaveNetwork();
    killedThenRelaunched(left, [&] {
        clearPortalFaults();
        world.joinNetwork(row.ssid);
    });
    loop->advance(0.2);
    settle();
    ASSERT_TRUE(pump([&] {
        loop->advance(0.05);
        return screen->curStatus() == STATUS_NETWORK_OK && QNSettingData::isLogined();
    })) << "status " << screen->curStatus();
    settle();
    EXPECT_EQ(screen->mainContentView()->functionButton()->title(), "下线");
    EXPECT_FALSE(delegate->sessionOwner()->session().current());
    ASSERT_TRUE(driver.tap("下线"));
    ASSERT_TRUE(pump([&] {
        loop->advance(0.05);
        return !world.isLetThrough(row.ssid) && screen->curStatus() == STATUS_CAN_LOGIN;
    })) << "status " << screen->curStatus();
    settle();
    EXPECT_FALSE(QNSettingData::isLogined());
}

const PackageKillRow kPackageKills[] = {
    {"ChinaMobile", "CMCC", "301"},
    {"ChinaTelecom", "ChinaNet", "302"},
};

INSTANTIATE_TEST_SUITE_P(InTheInstantThePortalAccepts, PackageKills, ::testing::ValuesIn(kPackageKills),
                         [](const auto& info) { return std::string(info.param.name); });

// Killed once the portal has answered and before the session took the
// answer in: the logout form or address the answer named was the attempt's
// alone, and the record says the post went out. After the relaunch the post
// goes again, the portal that holds the device answers with its logout, and
// 下线 closes the session, lent or package, on both carriers.
struct AnswerKillRow {
    const char* name;
    const char* ssid;
    const char* productId;  // nothing: a lent account
    const char* logoutKey;  // where the session keeps the answer's logout
    // GoogleTest prints the case by what it tests, not by its bytes.
    friend void PrintTo(const AnswerKillRow& c, std::ostream* os) { *os << c.name; }
};

class AnswerKills : public CarrierKills, public ::testing::WithParamInterface<AnswerKillRow> {
protected:
    // With the main loop held (the acceptance is one of its tasks): the
    // portal let the device through and the login's outcome waits on the
    // loop. Bounded, as a loaded machine may take its time.
    bool answeredNotTakenIn(const std::string& ssid) {
        for (int i = 0; i < 3000; ++i) {
            if (world.isLetThrough(ssid) && loop->pendingTasks() > 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

TEST_P(AnswerKills, TheRestartPostsAgainAndLogoutClosesTheSession) {
    const AnswerKillRow& row = GetParam();
    if (row.productId) {
        buy(row.productId);
    } else {
        lend(row.ssid);
    }
    // The portal's answer to the post waits until the test lets it go.
    auto answer = std::make_shared<sim::StopSignal>();
    portalFault(row.ssid, sim::Fault::heldUntil(answer));
    world.letThrough(row.ssid, false);
    if (row.productId) {
        joinFromSettings(row.ssid);
        ASSERT_TRUE(driver.tap("上线"));
    } else {
        // A lent account logs in by itself once the device joined.
        ASSERT_NO_FATAL_FAILURE(returnFromJoining(row.ssid));
    }
    ASSERT_TRUE(pump([&] {
        loop->advance(0.05);
        return seenAt("/login").size() == 1;
    }));
    answer->raise();
    ASSERT_TRUE(answeredNotTakenIn(row.ssid));
    const Files left = settingsOnDisk();
    world.leaveNetwork();
    killedThenRelaunched(left, [&] {
        // The post on record; the answer's logout never reached the file.
        std::optional<QNCarrierSession::State> state = recordState();
        ASSERT_TRUE(state);
        EXPECT_EQ(*state, QNCarrierSession::State::Posting);
        EXPECT_FALSE(platform::UserDefaults::standard().object(row.logoutKey));
        clearPortalFaults();
        world.joinNetwork(row.ssid);
    });
    loop->advance(0.2);
    settle();
    ASSERT_TRUE(pump([&] {
        loop->advance(0.05);
        return screen->curStatus() == STATUS_NETWORK_OK && QNSettingData::isLogined();
    })) << "status " << screen->curStatus();
    settle();
    // The repeat's logout was kept with its acceptance.
    EXPECT_TRUE(platform::UserDefaults::standard().object(row.logoutKey));
    ASSERT_TRUE(driver.tap("下线"));
    ASSERT_TRUE(pump([&] {
        loop->advance(0.05);
        return !world.isLetThrough(row.ssid) && screen->curStatus() == STATUS_CAN_LOGIN;
    })) << "status " << screen->curStatus();
    settle();
    EXPECT_FALSE(QNSettingData::isLogined());
    EXPECT_FALSE(delegate->sessionOwner()->session().current());
    if (!row.productId) {
        // The maker heard the session's start and its stop once each.
        EXPECT_EQ(seenAt("/ics/r2start").size(), 1u);
        EXPECT_EQ(seenAt("/ics/r2stop").size(), 1u);
    }
}

const AnswerKillRow kAnswerKills[] = {
    {"ChinaMobileLent", "CMCC", nullptr, "CMCC_LOGIN_PARAM_DIC"},
    {"ChinaTelecomLent", "ChinaNet", nullptr, "QN_LOGOUT_URL"},
    {"ChinaMobilePackage", "CMCC", "301", "CMCC_LOGIN_PARAM_DIC"},
    {"ChinaTelecomPackage", "ChinaNet", "302", "QN_LOGOUT_URL"},
};

INSTANTIATE_TEST_SUITE_P(BetweenThePortalsAnswerAndTheAcceptance, AnswerKills, ::testing::ValuesIn(kAnswerKills),
                         [](const auto& info) { return std::string(info.param.name); });

// Killed in the instant the portal accepts, lent or package, on the generic
// China Mobile portal, the Zhejiang one (whose session opens with its
// confirmation), the classic Jiangxi one or the China Telecom one. After the
// relaunch the portal refuses the repeat post of the device it holds, and
// its refusal offers the logout of that session: the login form posted back
// (generic, and classic Jiangxi, whose refusal page has no logout form of its
// own), the refusal page's "formLogout" (Zhejiang), or the WISPr reply's
// LogoffURL (China Telecom). The session the first post opened is the one
// kept: online with 下线, its start reported once as any accepted session's,
// and 下线 closes the portal's session with the stop any such session gets.
enum class RefusingPortal { Generic, Zhejiang, JiangxiClassic, ChinaTelecom };

struct RepeatRefusalRow {
    const char* name;
    RefusingPortal portal;
    const char* productId;  // nothing: a lent account
    // What the refusal offers as the held session's logout.
    sim::RepeatLogout offered = sim::RepeatLogout::Held;
    // How the refusal writes the held session's logout address.
    sim::LogoutShape shape = sim::LogoutShape::Absolute;
    // GoogleTest prints the case by what it tests, not by its bytes.
    friend void PrintTo(const RepeatRefusalRow& c, std::ostream* os) { *os << c.name; }
};

class RepeatRefusals : public CarrierKills, public ::testing::WithParamInterface<RepeatRefusalRow> {
protected:
    // A package is sold for the province the user is in, and holds no
    // account in another. The Jiangxi portal's address tells the application
    // it is in Jiangxi, so the Jiangxi rows' user is there from the start: a
    // package bought in Zhejiang would be refused after the relaunch, or not,
    // as the province the first login learned was written before the kill.
    void SetUp() override {
        if (rowsPortal() == RefusingPortal::JiangxiClassic) world.ipLocation().setLocation("江西", "南昌");
        CarrierKills::SetUp();
    }
    RefusingPortal rowsPortal() const { return GetParam().portal; }
    std::string ssid() const { return rowsPortal() == RefusingPortal::ChinaTelecom ? "ChinaNet" : "CMCC"; }
    // The post that logs in, on the row's portal.
    std::string loginPath() const {
        switch (rowsPortal()) {
            case RefusingPortal::Zhejiang: return "/zj/portalLogin.do";
            case RefusingPortal::JiangxiClassic: return "/jx/login.do";
            default: return "/login";
        }
    }
    int openSessions() {
        switch (rowsPortal()) {
            case RefusingPortal::Generic: return portal().openSessions();
            case RefusingPortal::Zhejiang: return world.cmcc().zhejiang().openSessions();
            case RefusingPortal::JiangxiClassic: return world.cmcc().jiangxi().openSessions();
            case RefusingPortal::ChinaTelecom: return static_cast<int>(world.chinaNet().sessions().size());
        }
        return -1;
    }
    // The row's hotspot sends a held device to the row's portal.
    void onRowsPortal() {
        if (rowsPortal() == RefusingPortal::Zhejiang) {
            world.addHotspot({"CMCC", sim::HotspotKind::ChinaMobile, "00:11:22:33:44:55", "10.2.3.4",
                              world.cmcc().zhejiang().loginUrl(), false});
        } else if (rowsPortal() == RefusingPortal::JiangxiClassic) {
            world.cmcc().jiangxi().setKind(sim::CmccJxPortal::Kind::Classic);
            world.addHotspot({"CMCC", sim::HotspotKind::ChinaMobile, "00:11:22:33:44:55", "10.2.3.4",
                              world.cmcc().jiangxi().loginUrl(), false});
        }
    }
    // Kills the process in the instant the row's portal accepts the post.
    void faultTheAcceptance(sim::Fault f) {
        switch (rowsPortal()) {
            case RefusingPortal::Generic: portal().fault("/login", std::move(f)); break;
            case RefusingPortal::Zhejiang: world.cmcc().zhejiang().fault("/zj/portalSubmit.do", std::move(f)); break;
            case RefusingPortal::JiangxiClassic: world.cmcc().jiangxi().fault("/jx/login.do", std::move(f)); break;
            case RefusingPortal::ChinaTelecom: world.chinaNet().fault("/login", std::move(f)); break;
        }
    }
    void clearFaults() {
        portal().clearFaults();
        world.cmcc().zhejiang().clearFaults();
        world.cmcc().jiangxi().clearFaults();
        world.chinaNet().clearFaults();
    }
    // The row's portal refuses a repeat, offering the row's logout.
    void refuseRepeats() {
        const sim::RepeatLogout offered = GetParam().offered;
        world.cmcc().zhejiang().setLogoutShape(GetParam().shape);
        world.chinaNet().setLogoutShape(GetParam().shape);
        switch (rowsPortal()) {
            case RefusingPortal::Generic: portal().refuseRepeat("1"); break;
            case RefusingPortal::Zhejiang: world.cmcc().zhejiang().refuseRepeat(true, offered); break;
            case RefusingPortal::JiangxiClassic: world.cmcc().jiangxi().refuseRepeat(true); break;
            case RefusingPortal::ChinaTelecom: world.chinaNet().refuseRepeat(offered); break;
        }
    }
    // Logs in with the row's account and is killed in the instant the
    // portal opens its session; the relaunch finds the device let through,
    // and its repeat post is refused.
    void killedAsThePortalAcceptsThenRefused() {
        const RepeatRefusalRow& row = GetParam();
        onRowsPortal();
        if (row.productId) {
            buy(row.productId);
        } else {
            lend(ssid());
        }
        faultTheAcceptance(sim::Fault::handledNoAnswer(1.0));
        world.letThrough(ssid(), false);
        if (row.productId) {
            joinFromSettings(ssid());
            ASSERT_TRUE(pump([&] { return screen->curStatus() == STATUS_CAN_LOGIN; }));
            settle();
            ASSERT_TRUE(driver.tap("上线"));
        } else {
            // A lent account logs in by itself once the device joined.
            ASSERT_NO_FATAL_FAILURE(returnFromJoining(ssid()));
        }
        ASSERT_TRUE(pump([&] {
            loop->advance(0.05);
            return world.isLetThrough(ssid());
        }));
        const Files left = settingsOnDisk();
        world.leaveNetwork();
        killedThenRelaunched(left, [&] {
            clearFaults();
            refuseRepeats();
            world.joinNetwork(ssid());
        });
        loop->advance(0.2);
        settle();
    }
    size_t startsHeard() const {
        return GetParam().productId ? seenAt("/cs/pstart").size() : seenAt("/ics/r2start").size();
    }
};

TEST_P(RepeatRefusals, TheSessionThePortalHoldsIsKeptAndClosed) {
    const RepeatRefusalRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(killedAsThePortalAcceptsThenRefused());
    const size_t alertsBefore = alertMessages().size();
    ASSERT_TRUE(pump([&] {
        loop->advance(0.05);
        return screen->curStatus() == STATUS_NETWORK_OK && QNSettingData::isLogined() && startsHeard() == 1;
    })) << "status " << screen->curStatus() << " " << lastAlert() << "\nrequests seen: " << requestPaths()
        << "\nlog:\n" << logTail();
    settle();
    loop->advance(1.0);
    settle();
    EXPECT_EQ(screen->curStatus(), STATUS_NETWORK_OK);
    EXPECT_EQ(screen->mainContentView()->functionButton()->title(), "下线");
    EXPECT_EQ(alertMessages().size(), alertsBefore) << lastAlert();
    EXPECT_EQ(startsHeard(), 1u);
    EXPECT_EQ(openSessions(), 1);
    // A China Mobile package's start goes with a start report of no lent
    // session.
    if (ssid() == "CMCC") {
        EXPECT_EQ(seenAt("/ics/r2start").size(), 1u);
    }

    ASSERT_TRUE(driver.tap("下线"));
    ASSERT_TRUE(pump([&] {
        loop->advance(0.05);
        return !world.isLetThrough(ssid()) && screen->curStatus() == STATUS_CAN_LOGIN;
    })) << "status " << screen->curStatus() << " " << lastAlert();
    settle();
    EXPECT_EQ(openSessions(), 0);
    EXPECT_EQ(lastAlert(), platform::Localizer::shared().text("QNShutdownSuccess"));
    EXPECT_FALSE(QNSettingData::isLogined());
    EXPECT_FALSE(delegate->sessionOwner()->session().current());
    // A lent session's stop goes before the portal's logout; a package the
    // user ends leaves the portal at once.
    EXPECT_EQ(seenAt("/ics/r2stop").size(), row.productId ? 0u : 1u);
    EXPECT_EQ(startsHeard(), 1u);
}

const RepeatRefusalRow kRepeatRefusals[] = {
    {"GenericLent", RefusingPortal::Generic, nullptr},
    {"GenericPackage", RefusingPortal::Generic, "301"},
    {"ZhejiangLent", RefusingPortal::Zhejiang, nullptr},
    {"ZhejiangPackage", RefusingPortal::Zhejiang, "301"},
    {"JiangxiClassicLent", RefusingPortal::JiangxiClassic, nullptr},
    {"JiangxiClassicPackage", RefusingPortal::JiangxiClassic, "301"},
    {"ChinaTelecomLent", RefusingPortal::ChinaTelecom, nullptr},
    {"ChinaTelecomPackage", RefusingPortal::ChinaTelecom, "302"},
};

INSTANTIATE_TEST_SUITE_P(AfterAKillInTheInstantThePortalAccepts, RepeatRefusals, ::testing::ValuesIn(kRepeatRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// The refusal names the held session's logout in the shapes portals write
// it: read as a browser reads it on the refusal, it closes the session.
const RepeatRefusalRow kShapedRepeatRefusals[] = {
    {"ZhejiangUpperCaseScheme", RefusingPortal::Zhejiang, nullptr, sim::RepeatLogout::Held, sim::LogoutShape::UpperCaseScheme},
    {"ZhejiangRootRelative", RefusingPortal::Zhejiang, nullptr, sim::RepeatLogout::Held, sim::LogoutShape::RootRelative},
    {"ZhejiangPathRelative", RefusingPortal::Zhejiang, nullptr, sim::RepeatLogout::Held, sim::LogoutShape::PathRelative},
    {"ZhejiangProtocolRelative", RefusingPortal::Zhejiang, nullptr, sim::RepeatLogout::Held,
     sim::LogoutShape::ProtocolRelative},
    {"ZhejiangBlanks", RefusingPortal::Zhejiang, nullptr, sim::RepeatLogout::Held, sim::LogoutShape::Blanks},
    {"ZhejiangTabAndNewline", RefusingPortal::Zhejiang, nullptr, sim::RepeatLogout::Held, sim::LogoutShape::TabAndNewline},
    {"ChinaTelecomUpperCaseScheme", RefusingPortal::ChinaTelecom, nullptr, sim::RepeatLogout::Held,
     sim::LogoutShape::UpperCaseScheme},
    {"ChinaTelecomRootRelative", RefusingPortal::ChinaTelecom, nullptr, sim::RepeatLogout::Held,
     sim::LogoutShape::RootRelative},
    {"ChinaTelecomPathRelative", RefusingPortal::ChinaTelecom, nullptr, sim::RepeatLogout::Held,
     sim::LogoutShape::PathRelative},
    {"ChinaTelecomProtocolRelative", RefusingPortal::ChinaTelecom, nullptr, sim::RepeatLogout::Held,
     sim::LogoutShape::ProtocolRelative},
    {"ChinaTelecomBlanks", RefusingPortal::ChinaTelecom, nullptr, sim::RepeatLogout::Held, sim::LogoutShape::Blanks},
    {"ChinaTelecomTabAndNewline", RefusingPortal::ChinaTelecom, nullptr, sim::RepeatLogout::Held,
     sim::LogoutShape::TabAndNewline},
    {"ChinaTelecomPackageRootRelative", RefusingPortal::ChinaTelecom, "302", sim::RepeatLogout::Held,
     sim::LogoutShape::RootRelative},
};

INSTANTIATE_TEST_SUITE_P(ShapedLogoutAfterAKill, RepeatRefusals, ::testing::ValuesIn(kShapedRepeatRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// A refusal that offers no logout of the session the portal holds, or one
// at an address that is no web address (a file's): nothing here could close
// it, so it is not taken for this application's. No start is reported, and
// the screen says the internet is reachable, with no 上线 that would show
// the session online without a login.
class UnclosableRepeatRefusals : public RepeatRefusals {};

TEST_P(UnclosableRepeatRefusals, OfferNoLogin) {
    ASSERT_NO_FATAL_FAILURE(killedAsThePortalAcceptsThenRefused());
    ASSERT_TRUE(pump([&] {
        loop->advance(0.05);
        return seenAt(loginPath()).size() >= 2 && screen->curStatus() == STATUS_INTERNET_DIRECT;
    })) << "status " << screen->curStatus() << " " << lastAlert();
    settle();
    loop->advance(1.0);
    settle();
    EXPECT_EQ(startsHeard(), 0u);
    EXPECT_FALSE(QNSettingData::isLogined());
    EXPECT_FALSE(delegate->sessionOwner()->session().current());
    EXPECT_EQ(screen->curStatus(), STATUS_INTERNET_DIRECT);
    EXPECT_FALSE(driver.canTap(screen->mainContentView()->functionButton()));
    EXPECT_FALSE(platform::UserDefaults::standard().object(QNCarrierSession::kLogoutForm));
    EXPECT_FALSE(platform::UserDefaults::standard().object(QNCarrierSession::kLogoutUrl));
    EXPECT_EQ(openSessions(), 1);
}

const RepeatRefusalRow kUnclosableRepeatRefusals[] = {
    {"ZhejiangLent", RefusingPortal::Zhejiang, nullptr, sim::RepeatLogout::None},
    {"ZhejiangPackage", RefusingPortal::Zhejiang, "301", sim::RepeatLogout::None},
    {"ZhejiangLentFileAddress", RefusingPortal::Zhejiang, nullptr, sim::RepeatLogout::FileAddress},
    {"ChinaTelecomLent", RefusingPortal::ChinaTelecom, nullptr, sim::RepeatLogout::None},
    {"ChinaTelecomLentFileAddress", RefusingPortal::ChinaTelecom, nullptr, sim::RepeatLogout::FileAddress},
    {"ChinaTelecomPackageFileAddress", RefusingPortal::ChinaTelecom, "302", sim::RepeatLogout::FileAddress},
    // The held session's logout at an address that is no web address once
    // read as a browser reads it.
    {"ZhejiangLentBlankFileAddress", RefusingPortal::Zhejiang, nullptr, sim::RepeatLogout::Held,
     sim::LogoutShape::BlankFileScheme},
    {"ZhejiangLentScript", RefusingPortal::Zhejiang, nullptr, sim::RepeatLogout::Held, sim::LogoutShape::JavascriptScheme},
    {"ChinaTelecomLentBlankFileAddress", RefusingPortal::ChinaTelecom, nullptr, sim::RepeatLogout::Held,
     sim::LogoutShape::BlankFileScheme},
    {"ChinaTelecomLentScript", RefusingPortal::ChinaTelecom, nullptr, sim::RepeatLogout::Held,
     sim::LogoutShape::JavascriptScheme},
};

INSTANTIATE_TEST_SUITE_P(AfterAKillInTheInstantThePortalAccepts, UnclosableRepeatRefusals,
                         ::testing::ValuesIn(kUnclosableRepeatRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// Killed right after the write-out in which the portal's answer to 下线
// ended the session: the lent account is spent with it, so the relaunch on
// the hotspot does not log in again with it (a second portal session and a
// second start for a session the user ended).
struct LogoutKillRow {
    const char* name;
    const char* ssid;
    // GoogleTest prints the case by what it tests, not by its bytes.
    friend void PrintTo(const LogoutKillRow& c, std::ostream* os) { *os << c.name; }
};

class LogoutKills : public CarrierKills, public ::testing::WithParamInterface<LogoutKillRow> {};

TEST_P(LogoutKills, TheRelaunchDoesNotLogInAgainWithTheSpentAccount) {
    const LogoutKillRow& row = GetParam();
    lend(row.ssid);
    world.letThrough(row.ssid, false);
    // A lent account logs in by itself once the device joined.
    ASSERT_NO_FATAL_FAILURE(returnFromJoining(row.ssid));
    ASSERT_TRUE(pump([&] {
        loop->advance(0.05);
        return screen->curStatus() == STATUS_NETWORK_OK && session().starts == 1;
    })) << "status " << screen->curStatus();
    settle();
    // From here on the journal holds the logout's write-outs alone.
    ASSERT_TRUE(platform::UserDefaults::standard().synchronize());
    tapLogout();
    ASSERT_TRUE(pump([&] { return screen->curStatus() == STATUS_CAN_LOGIN; }));
    settle();
    ASSERT_FALSE(world.isLetThrough(row.ssid));
    const size_t posts = seenAt("/login").size();
    const Files left = killedAtTheRecordsEnd(settingsOnDisk());
    world.leaveNetwork();
    killedThenRelaunched(left, [&] {
        EXPECT_FALSE(recordState());
        EXPECT_FALSE(lentAccountReadable(row.ssid));
        world.joinNetwork(row.ssid);
    });
    loop->advance(0.2);
    settle();
    loop->advance(1.0);
    settle();
    EXPECT_EQ(seenAt("/login").size(), posts);
    EXPECT_FALSE(world.isLetThrough(row.ssid));
    EXPECT_EQ(screen->curStatus(), STATUS_CAN_LOGIN);
    EXPECT_EQ(session().starts, 1);
    EXPECT_EQ(session().stops, 1);
    EXPECT_FALSE(QNSettingData::isLogined());
}

const LogoutKillRow kLogoutKills[] = {
    {"ChinaMobile", "CMCC"},
    {"ChinaTelecom", "ChinaNet"},
};

INSTANTIATE_TEST_SUITE_P(RightAfterTheLogoutsAnswer, LogoutKills, ::testing::ValuesIn(kLogoutKills),
                         [](const auto& info) { return std::string(info.param.name); });

// The login post is held while the device joins the home network; the
// portal drops it and its repeat. What the attempt learnt afterwards on the
// home network says nothing of the hotspot's portal: no start is reported,
// the account stays, and back on the hotspot one login gets one start.
TEST_F(LentSessionEdges, ALoginIsJudgedOnTheNetworkItStartedOn) {
    grant(cmccGrantOf(7200, 7200));
    joinCmcc();
    portal().fault("/login", sim::Fault::noAnswer(2.5));
    loop->advance(0.1);
    ASSERT_TRUE(pump([&] { return seenAt("/login").size() == 1; }));
    ASSERT_TRUE(world.joinNetwork("HomeWiFi"));
    ASSERT_TRUE(pump([&] { return seenAt("/login").size() == 2; }, 10));
    settle();
    EXPECT_TRUE(seenAt("/ics/r2start").empty());
    EXPECT_FALSE(QNSettingData::isLogined());
    EXPECT_TRUE(QNSettingData::getCMCCR2CountBean());
    EXPECT_EQ(portal().openSessions(), 0);

    portal().clearFaults();
    joinCmcc();
    autoLogin();
    ASSERT_TRUE(pump([&] { return screen->curStatus() == STATUS_NETWORK_OK; }));
    settle();
    EXPECT_EQ(seenAt("/ics/r2start").size(), 1u);
    logoutEndsTheSession();
}

// The portal refuses the logout: the session is not forgotten. The screen
// still shows it, and the next check logs it out without a second stop.
TEST_F(LentSessionEdges, ARefusedPortalLogoutIsTriedAgainAtTheNextCheck) {
    onlineOnCmcc(cmccGrantOf(7200, 7200));
    portal().dropRequests("/logout", 2);
    tapLogout();
    ASSERT_TRUE(pump([&] { return seenAt("/logout").size() == 2; }));
    settle();
    EXPECT_EQ(screen->curStatus(), STATUS_NETWORK_OK);
    EXPECT_TRUE(QNSettingData::isLogined());
    EXPECT_EQ(portal().openSessions(), 1);
    EXPECT_EQ(session().stops, 1);
    EXPECT_EQ(recordState(), std::optional<QNCarrierSession::State>(QNCarrierSession::State::Stopping));
    dismissAlerts();

    becomeActive();
    loop->advance(0.2);
    settle();
    ASSERT_TRUE(pump([&] { return portal().openSessions() == 0; }));
    settle();
    loop->advance(1.0);
    settle();
    EXPECT_EQ(seenAt("/logout").size(), 3u);
    EXPECT_EQ(screen->curStatus(), STATUS_CAN_LOGIN);
    expectClosed();
}

// A newer grant while the first session is still open at the portal: the
// first ends on time under its own id, and its portal session is closed.
TEST_F(LentSessionEdges, ANewerGrantDoesNotForgetTheOpenSession) {
    const std::string first = openThenGrantAgainAtHome();
    ASSERT_NE(QNSettingData::getR2SessionID(), first);

    clock->add(5 * 60);
    joinFromSettings("CMCC");
    loop->advance(0.5);
    settle();
    ASSERT_TRUE(pump([&] { return portal().openSessions() == 0; }));
    settle();
    sim::R2Session firstSession;
    for (const auto& s : world.r2().sessions()) {
        if (s.sessionId == first) firstSession = s;
    }
    EXPECT_EQ(firstSession.starts, 1);
    EXPECT_EQ(firstSession.stops, 1);
    EXPECT_EQ(firstSession.lastStopByUser, std::optional<std::string>("N"));
    EXPECT_FALSE(delegate->sessionOwner()->session().current() && delegate->sessionOwner()->session().current()->sessionId == first);
}

// The same road on to its end: closing the first session clears only its
// own account, so the newer grant is used for the next login and not lost.
TEST_F(LentSessionEdges, ClosingAnOldSessionKeepsTheNewerGrant) {
    const std::string first = openThenGrantAgainAtHome();
    const std::string second = QNSettingData::getR2SessionID();
    ASSERT_NE(second, first);
    // The open session's stop went out before the new grant was asked for.
    ASSERT_EQ(world.r2().sessions().size(), 2u);
    EXPECT_EQ(world.r2().sessions().front().stops, 1);
    EXPECT_EQ(seenAt("/ics/r2stop").size(), 1u);

    // Back on the hotspot a minute later, within the new account's save
    // time-out: the open session is closed at its portal.
    clock->add(60);
    joinFromSettings("CMCC");
    loop->advance(0.5);
    settle();
    auto sessionOf = [&](const std::string& id) {
        for (const auto& s : world.r2().sessions()) {
            if (s.sessionId == id) return s;
        }
        return sim::R2Session{};
    };
    ASSERT_TRUE(pump([&] { return sessionOf(first).stops == 1 && screen->curStatus() == STATUS_CAN_LOGIN; }))
        << "status " << screen->curStatus();
    settle();
    dismissAlerts();
    // The user asks for the login, unless the automatic one runs already.
    if (sessionOf(second).starts == 0) driver.tap("上线");
    ASSERT_TRUE(pump([&] {
        loop->advance(0.1);
        return sessionOf(second).starts == 1 && screen->curStatus() == STATUS_NETWORK_OK;
    })) << "status " << screen->curStatus() << " " << lastAlert();
    settle();
    EXPECT_EQ(sessionOf(first).stops, 1);
    EXPECT_EQ(sessionOf(second).stops, 0);
    EXPECT_EQ(portal().openSessions(), 1);
    ASSERT_TRUE(delegate->sessionOwner()->session().current());
    EXPECT_EQ(delegate->sessionOwner()->session().current()->sessionId, second);
}

// The maker never answers the stop report. Until the portal has let the
// device go the screen shows the session; killed while the logout waits,
// the application finishes it after its restart, stop report included.
TEST_F(LentSessionEdges, ALogoutTheMakerDoesNotConfirmIsFinishedAfterARestart) {
    onlineOnCmcc(cmccGrantOf(7200, 7200));
    world.maker().fault("ics/r2stop", sim::Fault::noAnswer(2.0));
    world.maker().fault("ics/heartbeat", sim::Fault::noAnswer(2.0));
    tapLogout();
    ASSERT_TRUE(pump([&] { return seenAt("/ics/r2stop").size() == 1; }));
    // The system wakes the application meanwhile; the heartbeat goes
    // unanswered too.
    platform::ui::Application::shared().performBackgroundFetch([](platform::ui::BackgroundFetchResult) {});
    loop->advance(15);
    EXPECT_EQ(screen->curStatus(), STATUS_NETWORK_OK);
    EXPECT_EQ(portal().openSessions(), 1);
    EXPECT_EQ(recordState(), std::optional<QNCarrierSession::State>(QNCarrierSession::State::Stopping));
    const Files left = settingsOnDisk();

    // What the process would have done after the kill reaches nobody: the
    // reports and the portal's logout are lost.
    world.leaveNetwork();
    portal().dropRequests("/logout");
    ASSERT_TRUE(pump([&] { return seenAt("/logout").size() == 2; }, 15));
    killedThenRelaunched(left, [&] {
        world.maker().clearFaults();
        portal().clearDrops();
        world.joinNetwork("CMCC");
    });
    loop->advance(0.5);
    settle();
    ASSERT_TRUE(pump([&] { return screen->curStatus() == STATUS_CAN_LOGIN; }));
    settle();
    loop->advance(1.0);
    settle();
    EXPECT_EQ(screen->curStatus(), STATUS_CAN_LOGIN);
    expectClosed();
    EXPECT_EQ(session().lastStopByUser, std::optional<std::string>("Y"));
}

// A China Telecom lent login while a China Mobile lent session is still open
// at its portal takes the record's place and reports that session's stop.
// Back on "CMCC" the portal still holds the device; its logout closes the
// portal's session and reports no stop under the newer grant's id.
TEST_F(LentSessionEdges, AnotherCarriersSessionBetweenGetsNoSecondStop) {
    world.makerData().addUser("13912345678", "secret-1", 20);
    QNLoginBean signedIn;
    signedIn.initWithJsonString(
        std::make_shared<QNLoginProtocol>(std::string("13912345678"), std::string("secret-1"))->startSyncRequest(true));
    ASSERT_EQ(signedIn.code, 100);
    onlineOnCmcc(cmccGrantOf(7200, 7200));

    joinFromSettings("HomeWiFi");
    settle();
    ASSERT_NO_FATAL_FAILURE(lendChinaNetAccount());
    world.letThrough("ChinaNet", false);
    joinFromSettings("ChinaNet");
    ASSERT_TRUE(pump([&] { return screen->curStatus() == STATUS_NETWORK_OK && session().starts == 1; }));
    settle();
    ASSERT_EQ(session().carrier, "ChinaNet");
    tapLogout();
    ASSERT_TRUE(pump([&] { return screen->curStatus() == STATUS_CAN_LOGIN; }));
    settle();
    dismissAlerts();

    joinFromSettings("CMCC");
    settle();
    ASSERT_EQ(screen->curStatus(), STATUS_NETWORK_OK);
    tapLogout();
    ASSERT_TRUE(pump([&] { return screen->curStatus() == STATUS_CAN_LOGIN; }));
    settle();
    EXPECT_EQ(portal().openSessions(), 0);
    ASSERT_EQ(world.r2().sessions().size(), 2u);
    for (const sim::R2Session& s : world.r2().sessions()) {
        EXPECT_EQ(s.starts, 1) << s.carrier;
        EXPECT_EQ(s.stops, 1) << s.carrier;
    }
}

// The user's stop is still held by the maker when the application becomes
// active again: that re-check does not take the stop for one left
// unfinished, so one stop goes out and the logout ends as the user asked.
TEST_F(LentSessionEdges, AStopInFlightIsNotSentAgain) {
    onlineOnCmcc(cmccGrantOf(7200, 7200));
    world.maker().fault("ics/r2stop", sim::Fault::delay(3.0));
    tapLogout();
    ASSERT_TRUE(pump([&] { return seenAt("/ics/r2stop").size() == 1; }));
    becomeActive();
    loop->advance(0.5);
    platform::ui::Application::shared().performBackgroundFetch([](platform::ui::BackgroundFetchResult) {});
    loop->advance(0.5);
    ASSERT_TRUE(pump([&] { return screen->curStatus() == STATUS_CAN_LOGIN; }));
    settle();
    loop->advance(1.0);
    settle();
    EXPECT_EQ(seenAt("/ics/r2stop").size(), 1u);
    for (const std::string& message : alertMessages()) {
        EXPECT_NE(message, platform::Localizer::shared().text("QNLogoutFormLost"));
    }
    expectClosed();
}

// The maker holds the user's stop; leaving the application and coming back
// offers 下线 again. A second press while the stop is in flight does
// nothing more: one stop, one portal logout, and "已下线" the only word.
TEST_F(LentSessionEdges, ASecondLogoutWhileTheStopIsInFlightDoesNothingMore) {
    onlineOnCmcc(cmccGrantOf(7200, 7200));
    const size_t alertsBefore = alertMessages().size();
    auto stopAnswer = std::make_shared<sim::StopSignal>();
    world.maker().fault("ics/r2stop", sim::Fault::heldUntil(stopAnswer));
    tapLogout();
    ASSERT_TRUE(pump([&] { return seenAt("/ics/r2stop").size() == 1; }));
    // Back in front (the user went to the Wi-Fi settings meanwhile): the
    // session still shows as being logged out, and a second 下线 is not
    // offered.
    becomeActive();
    loop->advance(0.5);
    settle();
    EXPECT_TRUE(platform::ui::Hud::state().visible);
    EXPECT_EQ(platform::ui::Hud::state().text, platform::Localizer::shared().text("QNShutdownning"));
    EXPECT_FALSE(driver.tap("下线"));
    loop->advance(0.5);
    settle();
    EXPECT_TRUE(seenAt("/logout").empty());
    EXPECT_EQ(portal().openSessions(), 1);

    stopAnswer->raise();
    ASSERT_TRUE(pump([&] { return screen->curStatus() == STATUS_CAN_LOGIN; }));
    settle();
    loop->advance(1.0);
    settle();
    EXPECT_EQ(alertsSince(alertsBefore), std::vector<std::string>{platform::Localizer::shared().text("QNShutdownSuccess")});
    EXPECT_EQ(seenAt("/logout").size(), 1u);
    expectClosed();
}

// 下线 while the maker holds the stop; killed about a second later, and
// relaunched on the hotspot. The session resumes its stop by itself, and the
// screen shows it being logged out, as while a stop is in flight: it never
// offers a 下线 that would race the resumed logout. Pressed all the same,
// 下线 adds nothing: one stop, one portal logout, and "已下线" the only alert.
class StopPendingRelaunch : public LentSessionEdges {
protected:
    // Up to the relaunch, with resumed (the maker's answer to the resumed
    // stop) set up before it. The alerts shown by then are in alertsBefore.
    void relaunchWithAStopPending(const std::function<void()>& resumed) {
        onlineOnCmcc(cmccGrantOf(7200, 7200));
        world.maker().fault("ics/r2stop", sim::Fault::noAnswer(2.0));
        tapLogout();
        ASSERT_TRUE(pump([&] { return seenAt("/ics/r2stop").size() == 1; }));
        killAndRelaunch(resumed);
    }

    // Killed a second after the maker took the stop and held it: what the
    // process would still have done reaches nobody. The next process starts
    // on startOn, with next (the maker's answer to its resumed stop) set up.
    void killAndRelaunch(const std::function<void()>& next, const std::string& startOn = "CMCC") {
        loop->advance(1.0);
        const Files left = settingsOnDisk();
        ASSERT_EQ(recordState(), std::optional<QNCarrierSession::State>(QNCarrierSession::State::Stopping));
        world.leaveNetwork();
        portal().dropRequests("/logout");
        const size_t logouts = seenAt("/logout").size();
        loop->advance(20);
        ASSERT_TRUE(pump([&] { return seenAt("/logout").size() == logouts + 2; }, 15));
        killedThenRelaunched(left, [&] {
            world.maker().clearFaults();
            next();
            portal().clearDrops();
            world.requests().clear();
            alertsBefore = alertMessages().size();
            world.joinNetwork(startOn);
        });
    }

    bool logoutOffered() {
        const auto button = screen->mainContentView()->functionButton();
        return driver.canTap(button) && button->title() == "下线";
    }

    void expectOneStopOneLogoutAndOnlyItsAlert() {
        ASSERT_TRUE(pump([&] {
            loop->advance(0.05);
            return screen->curStatus() == STATUS_CAN_LOGIN && !world.isLetThrough("CMCC");
        })) << "status " << screen->curStatus();
        settle();
        loop->advance(1.0);
        settle();
        EXPECT_EQ(alertsSince(alertsBefore), std::vector<std::string>{platform::Localizer::shared().text("QNShutdownSuccess")});
        EXPECT_EQ(seenAt("/ics/r2stop").size(), 1u);
        EXPECT_EQ(seenAt("/logout").size(), 1u);
        expectClosed();
    }

    size_t alertsBefore = 0;
};

TEST_F(StopPendingRelaunch, ShowsTheSessionBeingLoggedOut) {
    relaunchWithAStopPending([] {});
    if (HasFatalFailure()) return;
    // The first screen after the relaunch.
    const bool offered = logoutOffered();
    EXPECT_FALSE(offered && recordState() == std::optional<QNCarrierSession::State>(QNCarrierSession::State::Stopping))
        << "下线 offered while the resumed stop runs";
    if (offered) {
        driver.tap("下线");
        EXPECT_EQ(platform::ui::Hud::state().text, platform::Localizer::shared().text("QNShutdownning"));
    }
    expectOneStopOneLogoutAndOnlyItsAlert();
}

// The resumed stop held as well, and the application brought back to the
// front meanwhile (the user joins the hotspot again): the return keeps the
// session shown as being logged out, with no 下线, until the stop is
// answered.
TEST_F(StopPendingRelaunch, StillShowsItBeingLoggedOutBackInFront) {
    auto stopAnswer = std::make_shared<sim::StopSignal>();
    relaunchWithAStopPending([&] { world.maker().fault("ics/r2stop", sim::Fault::heldUntil(stopAnswer)); });
    if (HasFatalFailure()) return;
    ASSERT_TRUE(pump([&] { return seenAt("/ics/r2stop").size() == 1; }));
    becomeActive();
    loop->advance(1.0);
    settle();
    EXPECT_TRUE(platform::ui::Hud::state().visible);
    EXPECT_EQ(platform::ui::Hud::state().text, platform::Localizer::shared().text("QNShutdownning"));
    EXPECT_FALSE(logoutOffered()) << "下线 offered while the resumed stop runs";
    EXPECT_FALSE(driver.tap("下线"));

    stopAnswer->raise();
    expectOneStopOneLogoutAndOnlyItsAlert();
}

// From the press of 下线, through every kill and relaunch, until the stop
// ends: each step that leaves the connection screen on the hotspot shows the
// session being logged out (its overlay, neither a clock nor a 下线), whatever
// road brings the screen there: started on the hotspot, joined after the
// start, back in front, killed once more during the resumed stop.
struct StopRoad {
    const char* name;
    bool startOnHotspot;  // the relaunch starts on CMCC, or at home and joins it
    int kills;            // relaunches while the stop is held
    bool heldThenAnswered;  // the last stop is held a while (else answered at once)
    bool backInFront;     // the application leaves for the settings and comes back meanwhile
    // GoogleTest prints the case by what it tests, not by its bytes.
    friend void PrintTo(const StopRoad& c, std::ostream* os) { *os << c.name; }
};

class StopRoads : public StopPendingRelaunch, public ::testing::WithParamInterface<StopRoad> {
protected:
    void TearDown() override {
        loop->setAfterTask(nullptr);
        StopPendingRelaunch::TearDown();
    }

    // Every step the loop takes is looked at: a frame is whatever a burst of
    // them leaves, and a step that a later one mends may still be drawn.
    void watchFrames() {
        loop->setAfterTask([this] { lookAtFrame(); });
    }

    void lookAtFrame() {
        const std::optional<QNCarrierSession::Record> r = QNCarrierSession::fromFile();
        if (!r || r->state() != QNCarrierSession::State::Stopping || QNCommon::getSSID() != "CMCC") return;
        auto tabs = tabs_();
        if (!tabs || tabs->getCurSelectIndex() != 0 || tabs->viewControllers().empty()) return;
        auto shown = std::dynamic_pointer_cast<QNNewMainViewController>(tabs->viewControllers().at(0));
        if (!shown || !shown->mainContentView() || shown->mainContentView()->isHidden()) return;
        ++framesLookedAt;
        const platform::ui::HudSnapshot hud = platform::ui::Hud::state();
        const std::string frame = driver.screen();
        std::string fault;
        if (!hud.visible || hud.text != platform::Localizer::shared().text("QNShutdownning")) fault = "no overlay";
        else if (frame.find("下线") != std::string::npos) fault = "下线 shown";
        else if (std::regex_search(frame, clockPattern())) fault = "a clock shown";
        if (!fault.empty() && badFrames.size() < 3) badFrames.push_back(fault + ":\n" + frame);
        badCount += fault.empty() ? 0 : 1;
    }

    // The road's kill: the next process starts on the hotspot, or at home
    // and joins it.
    void killAndRelaunch(const StopRoad& road, const std::function<void()>& next) {
        StopPendingRelaunch::killAndRelaunch(next, road.startOnHotspot ? "CMCC" : "HomeWiFi");
        if (!HasFatalFailure() && !road.startOnHotspot) joinFromSettings("CMCC");
    }

    static const std::regex& clockPattern() {
        static const std::regex pattern("[0-9][0-9]:[0-9][0-9]:[0-9][0-9]");
        return pattern;
    }

    int framesLookedAt = 0;
    int badCount = 0;
    std::vector<std::string> badFrames;
};

TEST_P(StopRoads, ShowTheSessionBeingLoggedOutUntilTheStopEnds) {
    const StopRoad& road = GetParam();
    onlineOnCmcc(cmccGrantOf(7200, 7200));
    watchFrames();
    world.maker().fault("ics/r2stop", sim::Fault::noAnswer(2.0));
    tapLogout();
    ASSERT_TRUE(pump([&] { return seenAt("/ics/r2stop").size() == 1; }));
    auto stopAnswer = std::make_shared<sim::StopSignal>();
    for (int kill = 1; kill <= road.kills; ++kill) {
        const bool last = kill == road.kills;
        killAndRelaunch(road, [&] {
            if (!last) world.maker().fault("ics/r2stop", sim::Fault::noAnswer(2.0));
            else if (road.heldThenAnswered) world.maker().fault("ics/r2stop", sim::Fault::heldUntil(stopAnswer));
        });
        if (HasFatalFailure()) return;
        if (!last) {
            ASSERT_TRUE(pump([&] { return seenAt("/ics/r2stop").size() == 1; }));
        }
    }
    if (road.heldThenAnswered) {
        ASSERT_TRUE(pump([&] { return seenAt("/ics/r2stop").size() == 1; }));
        if (road.backInFront) becomeActive();
        // Long enough for an online clock to tick and every check to end.
        for (int i = 0; i < 6; ++i) {
            loop->advance(0.5);
            settle();
        }
        EXPECT_FALSE(driver.tap("下线"));
        stopAnswer->raise();
    }
    expectOneStopOneLogoutAndOnlyItsAlert();
    EXPECT_GT(framesLookedAt, 0);
    EXPECT_EQ(badCount, 0) << badCount << " of " << framesLookedAt << " steps drew the session otherwise, first:\n"
                           << (badFrames.empty() ? "" : badFrames.front());
}

const StopRoad kStopRoads[] = {
    {"StartedOnTheHotspotStopHeld", true, 1, true, false},
    {"StartedOnTheHotspotStopAnswered", true, 1, false, false},
    {"StartedOnTheHotspotKilledTwice", true, 2, true, false},
    {"StartedAtHomeThenJoined", false, 1, true, false},
    {"BackInFrontWhileTheStopIsHeld", true, 1, true, true},
};

INSTANTIATE_TEST_SUITE_P(AfterAKillWithTheStopPending, StopRoads, ::testing::ValuesIn(kStopRoads),
                         [](const auto& info) { return std::string(info.param.name); });

// A background fetch while the maker holds the session's stop: a stopping
// session keeps no grant alive, so no heartbeat goes out for it.
TEST_F(LentSessionEdges, AStoppingSessionSendsNoHeartbeat) {
    onlineOnCmcc(cmccGrantOf(7200, 7200));
    auto stopAnswer = std::make_shared<sim::StopSignal>();
    world.maker().fault("ics/r2stop", sim::Fault::heldUntil(stopAnswer));
    tapLogout();
    ASSERT_TRUE(pump([&] { return seenAt("/ics/r2stop").size() == 1; }));
    clock->add(10 * 60);
    bool fetched = false;
    platform::ui::Application::shared().performBackgroundFetch([&](platform::ui::BackgroundFetchResult) { fetched = true; });
    ASSERT_TRUE(pump([&] { return fetched; }));
    EXPECT_TRUE(seenAt("/ics/heartbeat").empty());

    stopAnswer->raise();
    ASSERT_TRUE(pump([&] { return screen->curStatus() == STATUS_CAN_LOGIN; }));
    settle();
    EXPECT_TRUE(seenAt("/ics/heartbeat").empty());
    expectClosed();
}

// The portal times the session out and the application logs in again
// within it; while that post waits for the portal, a background fetch finds
// an earlier package expired and ends the session. The portal then accepts
// the post with a new session of its own: the logout closes that one, with
// the session's one stop.
TEST_F(LentSessionEdges, AnAcceptanceWhileTheSessionStopsIsTheOneLoggedOut) {
    onlineOnCmcc(cmccGrantOf(7200, 7200));
    portal().endSessions();
    auto postAnswer = std::make_shared<sim::StopSignal>();
    portal().fault("/login", sim::Fault::heldUntil(postAnswer));
    becomeActive();
    ASSERT_TRUE(pump([&] {
        loop->advance(0.05);
        return seenAt("/login").size() == 2;
    }));
    auto stopAnswer = std::make_shared<sim::StopSignal>();
    world.maker().fault("ics/r2stop", sim::Fault::heldUntil(stopAnswer));
    connection::setPackageKey(kCmccPackageExpireTimeKey, "1000");
    platform::ui::Application::shared().performBackgroundFetch([](platform::ui::BackgroundFetchResult) {});
    ASSERT_TRUE(pump([&] { return seenAt("/ics/r2stop").size() == 1; }));

    auto acceptances = [] {
        size_t n = 0;
        for (const auto& e : platform::Analytics::shared().events()) n += e.name == "ios_monitor_online_success";
        return n;
    };
    const size_t accepted = acceptances();
    postAnswer->raise();
    ASSERT_TRUE(pump([&] { return acceptances() > accepted; }));
    settle();
    EXPECT_EQ(portal().openSessions(), 1);
    stopAnswer->raise();
    ASSERT_TRUE(pump([&] { return portal().openSessions() == 0; })) << "status " << screen->curStatus();
    settle();
    EXPECT_FALSE(world.isLetThrough("CMCC"));
    EXPECT_EQ(session().starts, 1);
    EXPECT_EQ(session().stops, 1);
    EXPECT_FALSE(delegate->sessionOwner()->session().current());
    EXPECT_FALSE(QNSettingData::isLogined());
}

// An earlier package's expiry, past, beside a lent session whose portal
// refuses the logout: the background logout goes through the session's
// owner, and at the grant's end no second stop is reported.
TEST_F(LentSessionEdges, AnExpiredPackageBesideALentSessionGetsOneStop) {
    onlineOnCmcc(cmccGrantOf(1800, 1800));
    connection::setPackageKey(kCmccPackageExpireTimeKey, "1000");
    portal().dropRequests("/logout");
    platform::ui::Application::shared().performBackgroundFetch([](platform::ui::BackgroundFetchResult) {});
    ASSERT_TRUE(pump([&] { return seenAt("/ics/r2stop").size() == 1 && seenAt("/logout").size() == 2; }));
    settle();
    dismissAlerts();
    clock->add(31 * 60);
    becomeActive();
    loop->advance(0.5);
    settle();
    ASSERT_TRUE(pump([&] { return seenAt("/logout").size() >= 4; }));
    settle();
    loop->advance(1.0);
    settle();
    EXPECT_EQ(session().stops, 1);
    EXPECT_EQ(seenAt("/ics/r2stop").size(), 1u);
}

}  // namespace
