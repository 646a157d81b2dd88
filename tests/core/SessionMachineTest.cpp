#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/QNCarrierSession.h"

// The carrier session's one transition function, over every pair of a
// state and an event: where each leads, which report it sends and which
// keys it writes; every pair not listed is refused and writes nothing.
namespace {

using platform::Json;
using C = QNCarrierSession;
using Phase = C::Phase;
using Kind = C::EventKind;
using Report = C::Report;

struct From {
    const char* name;
    std::optional<C::Record> record;
};

C::Record base(Phase phase, bool startWent, int64_t start = 1000) {
    C::Record r;
    r.type = "CMCC";
    r.sessionId = "s-1";
    r.start = start;
    r.grantedSeconds = 3600;
    r.code = 100;
    r.phase = phase;
    r.network = "CMCC";
    r.loginUrl = "http://p/login";
    r.startWent = startWent;
    r.userStop = r.stopping();
    return r;
}

std::vector<From> froms() {
    return {
        {"none", std::nullopt},
        {"Posting", base(Phase::Posting, false, 0)},
        {"Posting+start", base(Phase::Posting, true)},
        {"Accepted", base(Phase::Accepted, false)},
        {"Starting", base(Phase::Starting, false)},
        {"Online", base(Phase::Online, false)},
        {"Stopping", base(Phase::Stopping, false)},
        {"StopSending", base(Phase::StopSending, false)},
        {"LoggingOut", base(Phase::LoggingOut, false)},
        {"LoggingOut+start", base(Phase::LoggingOut, true)},
        {"Stopped", base(Phase::Stopped, false)},
        {"Stopped+start", base(Phase::Stopped, true)},
    };
}

struct NamedEvent {
    const char* name;
    C::Event event;
};

std::vector<NamedEvent> sessionEvents() {
    C::Event postedSame{Kind::Posted};
    postedSame.attempt = {"CMCC", "s-1", 3600, 0, 100, "CMCC-WEB", "http://p/login2"};
    C::Event postedOther{Kind::Posted};
    postedOther.attempt = {"CMCC", "s-2", 1800, 0, 100, "CMCC", "http://p/login"};
    C::Event acceptedSame{Kind::Accepted};
    acceptedSame.attempt = {"CMCC", "s-1", 3600, 0, 100, "CMCC", "http://p/login"};
    acceptedSame.now = 5000;
    acceptedSame.marks = {"mac-1"};
    C::Event acceptedOther = acceptedSame;
    acceptedOther.attempt.sessionId = "s-2";
    C::Event user{Kind::StopAsked};
    user.user = true;
    C::Event letGoOther{Kind::PortalLetGo};
    letGoOther.type = "ChinaNet";
    C::Event moved{Kind::DurationsMoved};
    moved.grantedSeconds = 7200;
    moved.totalSeconds = 7200;
    C::Event insane{Kind::DurationsMoved};
    insane.grantedSeconds = 0;
    // The outcomes the maker's next grant request reads travel with the
    // events that end the start's and the stop's chains.
    C::Event startAnswered{Kind::StartAnswered};
    startAnswered.startResult = "N";
    C::Event stopAnswered{Kind::StopAnswered};
    stopAnswered.stopHeard = false;
    stopAnswered.logoutFailTime = 4242;
    // A package's acceptance ends whatever lent session was recorded; the
    // China Telecom mark of a lent session goes with the acceptance.
    C::Event packageAccepted{Kind::PackageAccepted};
    packageAccepted.attempt = {"ChinaNet", "", 0, 0, -1, "ChinaNet", "http://p/login"};
    packageAccepted.now = 5000;
    packageAccepted.marks = {"mac-1"};
    // The logout let the device go: its form, the session's own lent
    // account and the marks go with the session.
    C::Event loggedOut{Kind::LoggedOut};
    loggedOut.type = "CMCC";
    loggedOut.logoutKeys = {"CMCC_LOGIN_PARAM_DIC"};
    loggedOut.grantClear = C::GrantClear{"s-1", "s-1", false};
    loggedOut.marks = {"mac-1"};
    C::Event loggedOutOther = loggedOut;
    loggedOutOther.type = "ChinaNet";
    C::Event grantSaved{Kind::GrantSaved};
    grantSaved.grant = {"DATA", "CMCC", 100, "42", "s-9", "1800", "3600", "r-9"};
    // Saved over a live account, the time-out stays the session's.
    grantSaved.saved = C::SavedGrant{"OLD", "0", "30"};
    // The last account is gone and its time-out was left over: the new one
    // starts from the default time-out, in the same write-out.
    C::Event grantSavedFresh = grantSaved;
    grantSavedFresh.saved = C::SavedGrant{std::nullopt, "0", "30"};
    C::Event grantRefused = grantSaved;
    grantRefused.grant.code = 101;
    grantRefused.grant.grantedSeconds = std::to_string(7 * 24 * 3600 + 1);
    grantRefused.grant.totalSeconds = std::nullopt;
    grantRefused.grant.rid = std::nullopt;
    C::Event grantCleared{Kind::GrantCleared};
    grantCleared.grantClear = C::GrantClear{"s-1", "s-1", true};
    C::Event olderGrantCleared{Kind::GrantCleared};
    olderGrantCleared.grantClear = C::GrantClear{"s-0", "s-1", true};
    C::Event movedWithAccount = moved;
    movedWithAccount.grantedText = "7200";
    movedWithAccount.totalText = "7200";
    // The logout the portal's answer left travels with the event that
    // settles the attempt, and is written with it.
    C::Event acceptedWithForm = acceptedSame;
    acceptedWithForm.logout = C::PortalLogout::form({{"action", "http://p/logout"}}, "");
    C::Event refusedWithForm{Kind::Refused};
    refusedWithForm.logout = C::PortalLogout::form({{"action", "http://p/login"}}, "");
    C::Event packageWithAddress = packageAccepted;
    packageWithAddress.logout = C::PortalLogout::address("http://p/out", "");
    C::Event packageWithNoAddress = packageAccepted;
    packageWithNoAddress.logout = C::PortalLogout::none(C::PortalLogout::Kind::Address);
    // The heartbeat's and add-duration's time-out of the lent account goes
    // with the durations.
    C::Event movedWithTimeOut = movedWithAccount;
    movedWithTimeOut.saveTimeOut = 55;
    // A login's acceptance keeps the lent account saved for its grant, in
    // its own write-out.
    C::Event acceptedKeeping = acceptedSame;
    acceptedKeeping.saveTimeOut = 25;
    C::Event packageKeeping = packageAccepted;
    packageKeeping.saveTimeOut = 25;
    // A read found the account past its time-out (saved at 1000 s, read at
    // 10000 s); read again under the machine's lock, a live account, or one
    // a read before had go, writes nothing.
    C::Event lapsed{Kind::GrantLapsed};
    lapsed.now = 10000;
    lapsed.saved = C::SavedGrant{"DATA", "1000000", "5"};
    C::Event lapsedTimeOut = lapsed;
    lapsedTimeOut.saved = C::SavedGrant{std::nullopt, "1000000", "30"};
    C::Event lapseOfLive = lapsed;
    lapseOfLive.saved = C::SavedGrant{"DATA", "1000000", "180"};
    C::Event lapseAgain = lapsed;
    lapseAgain.saved = C::SavedGrant{std::nullopt, "1000000", "5"};
    C::Event foundLoggedOut{Kind::FoundLoggedOut};
    foundLoggedOut.now = 6000;
    // The report chains' outcomes: the machine writes them whatever the
    // session; only the chain of the session's own carrier moves it.
    C::Event startAnsweredBare{Kind::StartAnswered};
    C::Event startAnsweredOther = startAnswered;
    startAnsweredOther.type = "ChinaNet";
    C::Event stopAnsweredBare{Kind::StopAnswered};
    C::Event stopAnsweredOther = stopAnswered;
    stopAnsweredOther.type = "ChinaNet";
    C::Event startResultKnown{Kind::StartResultKnown};
    startResultKnown.startResult = "Y";
    // The own hotspot runs no carrier session: its clock, marks and logout
    // address only.
    C::Event ownAccepted{Kind::OwnAccepted};
    ownAccepted.now = 6000;
    ownAccepted.marks = {"mac-1"};
    ownAccepted.logout = C::PortalLogout::address("http://p/own", "");
    C::Event ownLoggedOut{Kind::OwnLoggedOut};
    ownLoggedOut.marks = {"mac-1"};
    // A drawing of status 3 clears the marks; with none on file it writes
    // nothing.
    C::Event marksCleared{Kind::MarksCleared};
    marksCleared.marks = {"mac-1"};
    marksCleared.marksOnFile = true;
    C::Event marksGone = marksCleared;
    marksGone.marksOnFile = false;
    // A grant of a session of its own has no start result yet.
    C::Event grantOfItsOwn = grantSaved;
    grantOfItsOwn.grant.newSession = true;
    // Found asking for a login on the session's hotspot, with its lent
    // account saved: a session being ended is over, and its account spent.
    C::Event marksClearedHere = marksCleared;
    marksClearedHere.type = "CMCC";
    marksClearedHere.grantClear = C::GrantClear{std::nullopt, "s-1", false};
    C::Event letGoWithAccount{Kind::PortalLetGo};
    letGoWithAccount.grantClear = C::GrantClear{std::nullopt, "s-1", false};
    // A newer grant's account stays.
    C::Event letGoBesideNewerGrant = letGoWithAccount;
    letGoBesideNewerGrant.grantClear->savedSessionId = "s-2";
    // The maker answered a stop owed: it goes from the stops owed, and
    // the others stay.
    C::Event stopDelivered{Kind::StopDelivered};
    stopDelivered.delivered = C::OwedStop{"CMCC", "s-1", true};
    stopDelivered.stopsOwed = std::vector<C::OwedStop>{{"CMCC", "s-0", false}, {"CMCC", "s-1", true}};
    C::Event stopDeliveredAgain = stopDelivered;
    stopDeliveredAgain.stopsOwed = std::vector<C::OwedStop>{{"CMCC", "s-0", false}};
    return {
        {"accepted with its logout form", acceptedWithForm},
        {"refused with its logout form", refusedWithForm},
        {"package accepted with its logout address", packageWithAddress},
        {"package accepted with no logout address", packageWithNoAddress},
        {"posted", postedSame},
        {"posted for another grant", postedOther},
        {"accepted", acceptedSame},
        {"accepted for another grant", acceptedOther},
        {"refused", {Kind::Refused}},
        {"start sent", {Kind::StartSent}},
        {"start answered", startAnswered},
        {"stop asked", user},
        {"due", {Kind::Due}},
        {"stop sent", {Kind::StopSent}},
        {"stop answered", stopAnswered},
        {"logout ended", {Kind::LogoutEnded}},
        {"portal let go", {Kind::PortalLetGo}},
        {"portal let go another carrier", letGoOther},
        {"portal lost the device", {Kind::PortalLostDevice}},
        {"durations moved", moved},
        {"durations no grant runs for", insane},
        {"durations moved with the account's", movedWithAccount},
        {"package accepted", packageAccepted},
        {"logged out", loggedOut},
        {"logged out of another carrier", loggedOutOther},
        {"grant saved", grantSaved},
        {"grant saved with a code that grants nothing", grantRefused},
        {"grant cleared", grantCleared},
        {"grant cleared of an older session", olderGrantCleared},
        {"grant cleared without a closing", {Kind::GrantCleared}},
        {"grant saved after the last one lapsed", grantSavedFresh},
        {"durations moved with the time-out", movedWithTimeOut},
        {"accepted keeping the lent account", acceptedKeeping},
        {"package accepted keeping the lent account", packageKeeping},
        {"grant lapsed", lapsed},
        {"grant lapsed, its time-out left over", lapsedTimeOut},
        {"grant lapsed but live", lapseOfLive},
        {"grant lapsed again", lapseAgain},
        {"found logged out", foundLoggedOut},
        {"start answered without a result", startAnsweredBare},
        {"start answered of another carrier", startAnsweredOther},
        {"stop answered without a failure", stopAnsweredBare},
        {"stop answered of another carrier", stopAnsweredOther},
        {"start result known", startResultKnown},
        {"own login accepted", ownAccepted},
        {"own logged out", ownLoggedOut},
        {"marks cleared", marksCleared},
        {"marks cleared, none on file", marksGone},
        {"grant saved for a session of its own", grantOfItsOwn},
        {"marks cleared on its hotspot", marksClearedHere},
        {"portal let go with the account saved", letGoWithAccount},
        {"portal let go beside a newer grant", letGoBesideNewerGrant},
        {"stop delivered", stopDelivered},
        {"stop delivered again", stopDeliveredAgain},
    };
}

struct Row {
    const char* from;
    const char* event;
    const char* next;  // "gone": the record goes
    Report report;
    const char* keys;  // the keys written, short names in the order of the record
};

// Short names of the keys: the record's own without their prefix, "clock"
// for the online clock's start, the outcomes with their values.
std::string shortName(const C::KeyValue& kv) {
    const std::string& key = kv.first;
    if (key == "QN_NET_WORK_START_TIME") return "clock";
    // The keys beside the record, with their values.
    static const std::map<std::string, std::string> beside = {
        {"get_r2_start_result", "start_result"},
        {"QN_CMCC_R2_LAST_LOGOUT_FAILTIME", "logout_fail_time"},
        {"get_CMCC_lastlogin_user2", "cmcc_lent"},
        {"get_ChinaNet_lastlogin_user2", "chinanet_lent"},
        {"mac-1", "logined"},
        {"CMCC_LOGIN_PARAM_DIC", "form"},
        {"QN_LOGOUT_URL", "logout_url"},
        {"QN_CMCC_R2COUNTDATA", "account"},
        {"QN_CMCC_R2COUNTDATA_TYPE", "account_type"},
        {"QN_CMCC_R2COUNTDATA_TIME", "account_time"},
        {"QN_CMCC_R2COUNTDATA_CODE", "account_code"},
        {"QN_CMCC_R2_SESSIONID", "account_id"},
        {"QN_CMCC_R2_Duration", "account_duration"},
        {"QN_CMCC_R2_TotalDuration", "account_total"},
        {"get_r2_save_time_out", "time_out"},
        {"QN_CMCC_R2_RID", "rid"},
        {"QN_CMCC_R2_LOGIN_RESULT", "login_result"},
        {"get_r2_falied", "refusal_time"},
    };
    if (auto it = beside.find(key); it != beside.end()) return it->second + "=" + kv.second.value_or("(none)");
    const std::string prefix = "QN_CARRIER_SESSION_";
    std::string name = key.rfind(prefix, 0) == 0 ? key.substr(prefix.size()) : key;
    for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return name;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : ",") + p;
    return out;
}

std::string nameOf(const std::optional<C::Record>& r) {
    if (!r) return "gone";
    std::string name = C::nameOf(r->phase);
    const bool withData = r->phase == Phase::Posting || r->phase == Phase::LoggingOut || r->phase == Phase::Stopped;
    if (withData && r->startWent) name += "+start";
    return name;
}

constexpr const char* kAll = "type,id,start,duration,total,code,state,network,login_url,reports";
#define SESSION_RECORD "type,id,start,duration,total,code,state,network,login_url,reports"
#define PACKAGE_KEYS "clock,chinanet_lent=N,logined=1"
#define LOGGED_OUT_KEYS "form=(none),account=(none),account_type=(none),account_code=(none),logined=(none)"
#define GRANT_HEAD                                                                                            \
    "account=DATA,account_time=42,account_code=100,account_type=CMCC,logout_fail_time=,login_result=(none),"   \
    "refusal_time=(none),"
#define GRANT_TAIL "rid=r-9,account_id=s-9,account_duration=1800,account_total=3600"
#define GRANT_KEYS GRANT_HEAD GRANT_TAIL
#define FRESH_GRANT_KEYS GRANT_HEAD "time_out=5," GRANT_TAIL
#define MOVED_TIME_OUT_KEYS "account_duration=7200,account_total=7200,time_out=55"
#define GRANT_CLEARED_KEYS "account=(none),account_type=(none),account_time=(none),time_out=5,account_code=(none)"

const Row kRows[] = {
    // A post: a login again within the session keeps it; another grant, or
    // a session already stopping, starts a record of its own, and the one
    // replaced gets its stop if owed.
    {"none", "posted", "Posting", Report::None, SESSION_RECORD ",cmcc_lent=Y"},
    {"Posting", "posted", "Posting", Report::None, "network,login_url,cmcc_lent=Y"},
    {"Posting+start", "posted", "Posting+start", Report::None, "network,login_url,cmcc_lent=Y"},
    {"Accepted", "posted", "Posting", Report::None, "state,network,login_url,cmcc_lent=Y"},
    {"Starting", "posted", "Posting", Report::None, "state,network,login_url,cmcc_lent=Y"},
    {"Online", "posted", "Posting+start", Report::None, "state,network,login_url,cmcc_lent=Y"},
    {"Stopping", "posted", "Posting", Report::Stop, "start,state,network,login_url,reports,cmcc_lent=Y"},
    {"StopSending", "posted", "Posting", Report::None, "start,state,network,login_url,reports,cmcc_lent=Y"},
    {"LoggingOut", "posted", "Posting", Report::None, "start,state,network,login_url,reports,cmcc_lent=Y"},
    {"LoggingOut+start", "posted", "Posting", Report::None, "start,state,network,login_url,reports,cmcc_lent=Y"},
    {"Stopped", "posted", "Posting", Report::None, "start,state,network,login_url,reports,cmcc_lent=Y"},
    {"Stopped+start", "posted", "Posting", Report::None, "start,state,network,login_url,reports,cmcc_lent=Y"},
    {"none", "posted for another grant", "Posting", Report::None, SESSION_RECORD ",cmcc_lent=Y"},
    {"Posting", "posted for another grant", "Posting", Report::None, "id,duration,cmcc_lent=Y"},
    {"Posting+start", "posted for another grant", "Posting", Report::Stop, "id,start,duration,reports,cmcc_lent=Y"},
    {"Accepted", "posted for another grant", "Posting", Report::None, "id,start,duration,state,cmcc_lent=Y"},
    {"Starting", "posted for another grant", "Posting", Report::Stop, "id,start,duration,state,cmcc_lent=Y"},
    {"Online", "posted for another grant", "Posting", Report::Stop, "id,start,duration,state,reports,cmcc_lent=Y"},
    {"Stopping", "posted for another grant", "Posting", Report::Stop, "id,start,duration,state,reports,cmcc_lent=Y"},
    {"StopSending", "posted for another grant", "Posting", Report::None, "id,start,duration,state,reports,cmcc_lent=Y"},
    {"LoggingOut", "posted for another grant", "Posting", Report::None, "id,start,duration,state,reports,cmcc_lent=Y"},
    {"LoggingOut+start", "posted for another grant", "Posting", Report::None, "id,start,duration,state,reports,cmcc_lent=Y"},
    {"Stopped", "posted for another grant", "Posting", Report::None, "id,start,duration,state,reports,cmcc_lent=Y"},
    {"Stopped+start", "posted for another grant", "Posting", Report::None, "id,start,duration,state,reports,cmcc_lent=Y"},
    // The portal's acceptance starts the session and its clock, in one
    // write-out; a login again within it keeps the start.
    {"none", "accepted", "Accepted", Report::None, "type,id,start,duration,total,code,state,network,login_url,reports,clock,logined=1"},
    {"Posting", "accepted", "Accepted", Report::None, "start,state,clock,logined=1"},
    {"Posting+start", "accepted", "Online", Report::None, "state,clock,logined=1"},
    {"Accepted", "accepted", "Accepted", Report::None, "clock,logined=1"},
    {"Starting", "accepted", "Starting", Report::None, "clock,logined=1"},
    {"Online", "accepted", "Online", Report::None, "clock,logined=1"},
    {"none", "accepted for another grant", "Accepted", Report::None, "type,id,start,duration,total,code,state,network,login_url,reports,clock,logined=1"},
    {"Posting", "accepted for another grant", "Accepted", Report::None, "id,start,state,clock,logined=1"},
    {"Posting+start", "accepted for another grant", "Accepted", Report::Stop, "id,start,state,reports,clock,logined=1"},
    {"Accepted", "accepted for another grant", "Accepted", Report::None, "id,start,clock,logined=1"},
    {"Starting", "accepted for another grant", "Accepted", Report::Stop, "id,start,clock,logined=1"},
    {"Online", "accepted for another grant", "Accepted", Report::Stop, "id,start,reports,clock,logined=1"},
    {"Stopping", "accepted for another grant", "Accepted", Report::Stop, "id,start,state,reports,clock,logined=1"},
    {"StopSending", "accepted for another grant", "Accepted", Report::None, "id,start,state,reports,clock,logined=1"},
    {"LoggingOut", "accepted for another grant", "Accepted", Report::None, "id,start,state,reports,clock,logined=1"},
    {"LoggingOut+start", "accepted for another grant", "Accepted", Report::None, "id,start,state,reports,clock,logined=1"},
    {"Stopped", "accepted for another grant", "Accepted", Report::None, "id,start,state,reports,clock,logined=1"},
    {"Stopped+start", "accepted for another grant", "Accepted", Report::None, "id,start,state,reports,clock,logined=1"},
    // A post of the session being ended, accepted after all: it goes on
    // stopping, and the device's marks and the portal's logout of the
    // session the post opened go with it (not the account's time-out).
    {"Stopping", "accepted", "Stopping", Report::None, "logined=1"},
    {"StopSending", "accepted", "StopSending", Report::None, "logined=1"},
    {"LoggingOut", "accepted", "LoggingOut", Report::None, "logined=1"},
    {"LoggingOut+start", "accepted", "LoggingOut+start", Report::None, "logined=1"},
    {"Stopped", "accepted", "Stopped", Report::None, "logined=1"},
    {"Stopped+start", "accepted", "Stopped+start", Report::None, "logined=1"},
    // A refused post: the maker never heard of it, or it owes its stop.
    {"Posting", "refused", "gone", Report::None, kAll},
    {"Posting+start", "refused", "Stopping", Report::None, "state"},
    // The start report: in flight in this process only, on file once its
    // chain ended.
    {"Accepted", "start sent", "Starting", Report::Start, ""},
    {"Starting", "start answered", "Online", Report::None, "reports,start_result=N"},
    {"Starting", "start answered without a result", "Online", Report::None, "reports"},
    // The stop: asked by the user or due, owed only where a start went out.
    {"Posting", "stop asked", "Stopped", Report::None, "state,reports"},
    {"Posting+start", "stop asked", "Stopping", Report::None, "state,reports"},
    {"Accepted", "stop asked", "Stopped", Report::None, "state,reports"},
    {"Starting", "stop asked", "Stopping", Report::None, "state,reports"},
    {"Online", "stop asked", "Stopping", Report::None, "state,reports"},
    {"Posting", "due", "Stopped", Report::None, "state"},
    {"Posting+start", "due", "Stopping", Report::None, "state"},
    {"Accepted", "due", "Stopped", Report::None, "state"},
    {"Starting", "due", "Stopping", Report::None, "state,reports"},
    {"Online", "due", "Stopping", Report::None, "state"},
    {"Stopping", "stop sent", "StopSending", Report::Stop, ""},
    {"Stopped", "stop sent", "LoggingOut", Report::None, ""},
    {"Stopped+start", "stop sent", "LoggingOut+start", Report::None, ""},
    {"StopSending", "stop answered", "LoggingOut+start", Report::None, "reports,logout_fail_time=4242"},
    {"Stopping", "stop answered", "Stopped+start", Report::None, "reports,logout_fail_time=4242"},
    {"StopSending", "stop answered without a failure", "LoggingOut+start", Report::None, "reports"},
    {"Stopping", "stop answered without a failure", "Stopped+start", Report::None, "reports"},
    {"StopSending", "logout ended", "Stopping", Report::None, ""},
    {"LoggingOut", "logout ended", "Stopped", Report::None, ""},
    {"LoggingOut+start", "logout ended", "Stopped+start", Report::None, ""},
    // The keys beside the record, without a session too.
    {"none", "durations moved with the account's", "gone", Report::None, "account_duration=7200,account_total=7200"},
    {"none", "package accepted", "gone", Report::None, PACKAGE_KEYS},
    {"none", "logged out", "gone", Report::None, LOGGED_OUT_KEYS},
    {"none", "logged out of another carrier", "gone", Report::None, LOGGED_OUT_KEYS},
    {"none", "grant saved", "gone", Report::None, GRANT_KEYS},
    {"none", "grant saved with a code that grants nothing", "gone", Report::None, "account_id=s-9"},
    {"none", "grant cleared", "gone", Report::None, GRANT_CLEARED_KEYS},
    {"none", "grant cleared of an older session", "gone", Report::None, ""},
    {"none", "grant saved after the last one lapsed", "gone", Report::None, FRESH_GRANT_KEYS},
    {"none", "durations moved with the time-out", "gone", Report::None, MOVED_TIME_OUT_KEYS},
    {"none", "grant lapsed", "gone", Report::None, "account=(none),time_out=5"},
    {"none", "grant lapsed, its time-out left over", "gone", Report::None, "time_out=5"},
    {"none", "grant lapsed but live", "gone", Report::None, ""},
    {"none", "grant lapsed again", "gone", Report::None, ""},
    {"none", "found logged out", "gone", Report::None, "clock"},
    {"none", "grant saved for a session of its own", "gone", Report::None, GRANT_KEYS ",start_result=(none)"},
};

}  // namespace

TEST(SessionMachine, EveryStateAndEventLeadsWhereTheTableSaysAndNowhereElse) {
    // The rows every state shares: the portal letting the device go (or
    // losing it) ends any session, with its stop when owed, and the
    // durations move in place.
    std::vector<Row> rows(std::begin(kRows), std::end(kRows));
    const std::set<std::string> owesStop = {"Posting+start", "Starting", "Online", "Stopping"};
    for (const From& from : froms()) {
        if (!from.record) continue;
        const Report stop = owesStop.count(from.name) ? Report::Stop : Report::None;
        rows.push_back({from.name, "portal let go", "gone", stop, kAll});
        rows.push_back({from.name, "portal lost the device", "gone", stop, kAll});
        rows.push_back({from.name, "durations moved", from.name, Report::None, "duration,total"});
        rows.push_back({from.name, "durations moved with the account's", from.name, Report::None,
                        "duration,total,account_duration=7200,account_total=7200"});
        // A package's acceptance and the logout end the session as the
        // portal letting it go does, with the keys beside it; the account
        // and the marks are no state of the session.
        rows.push_back({from.name, "package accepted", "gone", stop, SESSION_RECORD "," PACKAGE_KEYS});
        rows.push_back({from.name, "logged out", "gone", stop, SESSION_RECORD "," LOGGED_OUT_KEYS});
        rows.push_back({from.name, "logged out of another carrier", from.name, Report::None, LOGGED_OUT_KEYS});
        rows.push_back({from.name, "grant saved", from.name, Report::None, GRANT_KEYS});
        rows.push_back({from.name, "grant saved with a code that grants nothing", from.name, Report::None, "account_id=s-9"});
        rows.push_back({from.name, "grant cleared", from.name, Report::None, GRANT_CLEARED_KEYS});
        rows.push_back({from.name, "grant cleared of an older session", from.name, Report::None, ""});
        // The lent account's time-out, and the online clock a check that
        // finds the device logged out starts over, leave the session as it is.
        rows.push_back({from.name, "grant saved after the last one lapsed", from.name, Report::None, FRESH_GRANT_KEYS});
        rows.push_back({from.name, "durations moved with the time-out", from.name, Report::None,
                        "duration,total," MOVED_TIME_OUT_KEYS});
        // A lapse of the lent account leaves the session as it is: its
        // record keeps what the session needs.
        rows.push_back({from.name, "grant lapsed", from.name, Report::None, "account=(none),time_out=5"});
        rows.push_back({from.name, "grant lapsed, its time-out left over", from.name, Report::None, "time_out=5"});
        rows.push_back({from.name, "grant lapsed but live", from.name, Report::None, ""});
        rows.push_back({from.name, "grant lapsed again", from.name, Report::None, ""});
        rows.push_back({from.name, "found logged out", from.name, Report::None, "clock"});
        rows.push_back({from.name, "grant saved for a session of its own", from.name, Report::None,
                        GRANT_KEYS ",start_result=(none)"});
    }
    // An attempt's logout goes wherever its event goes, written last; the
    // lent account's time-out goes with an acceptance.
    const std::map<std::string, std::vector<std::pair<std::string, std::string>>> withLogout = {
        {"accepted",
         {{"accepted with its logout form", ",form={\"action\":\"http://p/logout\"}"},
          {"accepted keeping the lent account", ",time_out=25"}}},
        {"refused", {{"refused with its logout form", ",form={\"action\":\"http://p/login\"}"}}},
        {"package accepted",
         {{"package accepted with its logout address", ",logout_url=http://p/out"},
          {"package accepted with no logout address", ",logout_url=(none)"},
          {"package accepted keeping the lent account", ",time_out=25"}}},
    };
    const std::set<std::string> stopping = {"Stopping", "StopSending", "LoggingOut", "LoggingOut+start",
                                            "Stopped", "Stopped+start"};
    std::deque<std::string> names;
    for (size_t i = 0, n = rows.size(); i < n; ++i) {
        auto it = withLogout.find(rows[i].event);
        if (it == withLogout.end()) continue;
        for (const auto& [event, keys] : it->second) {
            Row row = rows[i];
            row.event = event.c_str();
            const bool leftOut = event == "accepted keeping the lent account" && stopping.count(row.from);
            row.keys = names.emplace_back(std::string(row.keys) + (leftOut ? "" : keys)).c_str();
            rows.push_back(row);
        }
    }
    // What every session, and none, does alike: the report chains'
    // outcomes are written whatever runs (only a chain of the session's own
    // carrier moves it); facts of no session it holds change nothing; the
    // own hotspot's keys and the marks are beside any session.
    const std::set<std::string> stopInFlight = {"Stopping", "StopSending"};
    const std::set<std::string> ending = {"Stopping", "StopSending", "LoggingOut", "LoggingOut+start", "Stopped",
                                          "Stopped+start"};
    for (const From& from : froms()) {
        const char* stays = from.record ? from.name : "gone";
        auto same = [&](const char* event, const char* keys) {
            rows.push_back({from.name, event, stays, Report::None, keys});
        };
        same("start answered of another carrier", "start_result=N");
        same("stop answered of another carrier", "logout_fail_time=4242");
        same("start result known", "start_result=Y");
        same("own login accepted", "clock,logined=1,logout_url=http://p/own");
        same("own logged out", "logout_url=(none),logined=(none)");
        same("marks cleared", "logined=(none)");
        same("marks cleared, none on file", "");
        same("durations no grant runs for", "");
        if (!from.record) same("durations moved", "");
        same("portal let go another carrier", "");
        if (!from.record) same("portal let go", "");
        if (std::string(from.name) != "Starting") {
            same("start answered", "start_result=N");
            same("start answered without a result", "");
        }
        if (!stopInFlight.count(from.name)) {
            same("stop answered", "logout_fail_time=4242");
            same("stop answered without a failure", "");
        }
        if (!from.record || from.record->phase != Phase::Posting) {
            same("refused", "");
            same("refused with its logout form", "");
        }
        if (std::string(from.name) != "StopSending" && std::string(from.name).rfind("LoggingOut", 0) != 0) {
            same("logout ended", "");
        }
        if (ending.count(from.name)) {
            same("stop asked", "");
            same("due", "");
        }
    }
    // Found over at its portal while it was being ended, a session goes
    // with its lent account (the newer grant's stays); a live one is left
    // to log in again within itself, and only its marks go.
    for (const From& from : froms()) {
        if (!from.record) {
            rows.push_back({from.name, "marks cleared on its hotspot", "gone", Report::None, "logined=(none)"});
            rows.push_back({from.name, "portal let go with the account saved", "gone", Report::None, ""});
            rows.push_back({from.name, "portal let go beside a newer grant", "gone", Report::None, ""});
            continue;
        }
        const bool owes = std::string(from.name) == "Stopping" || from.record->stopOwed();
        const Report stop = owes ? Report::Stop : Report::None;
        if (ending.count(from.name)) {
            rows.push_back({from.name, "marks cleared on its hotspot", "gone", stop,
                            SESSION_RECORD "," GRANT_CLEARED_KEYS ",logined=(none)"});
            rows.push_back({from.name, "portal let go with the account saved", "gone", stop,
                            SESSION_RECORD "," GRANT_CLEARED_KEYS});
            rows.push_back({from.name, "portal let go beside a newer grant", "gone", stop, kAll});
        } else {
            rows.push_back({from.name, "marks cleared on its hotspot", from.name, Report::None, "logined=(none)"});
            rows.push_back({from.name, "portal let go with the account saved", "gone", stop, kAll});
            rows.push_back({from.name, "portal let go beside a newer grant", "gone", stop, kAll});
        }
    }
    for (const From& from : froms()) {
        rows.push_back({from.name, "stop delivered", from.record ? from.name : "gone", Report::None, "stops_owed"});
        rows.push_back({from.name, "stop delivered again", from.record ? from.name : "gone", Report::None, ""});
    }
    // A session that goes, or that another replaces, before the maker heard
    // its stop leaves the stop owed, written last: one it sends now, one on
    // its way in this process, and one that failed on both hosts. (The
    // stop a logout sends is the record's own until the session goes.)
    for (Row& row : rows) {
        const std::string from = row.from;
        const std::string next = row.next;
        const std::string event = row.event;
        const bool replacedOrGone = next == "gone" || next == "Posting" || next == "Accepted";
        const bool inFlight = from == "StopSending" && replacedOrGone;
        const bool failed = event == "stop answered" && (from == "Stopping" || from == "StopSending");
        const bool sentNow = row.report == Report::Stop && replacedOrGone;
        if (sentNow || inFlight || failed) {
            row.keys = names.emplace_back(std::string(row.keys) + (*row.keys ? ",stops_owed" : "stops_owed")).c_str();
        }
    }
    std::map<std::pair<std::string, std::string>, Row> table;
    for (const Row& row : rows) {
        ASSERT_TRUE(table.emplace(std::make_pair(row.from, row.event), row).second) << row.from << " / " << row.event;
    }

    size_t refused = 0;
    for (const From& from : froms()) {
        for (const NamedEvent& e : sessionEvents()) {
            SCOPED_TRACE(std::string(from.name) + " / " + e.name);
            std::optional<C::Transition> t = C::step(from.record, e.event);
            auto row = table.find({from.name, e.name});
            if (row == table.end()) {
                EXPECT_FALSE(t) << "went to " << nameOf(t->next);
                ++refused;
                continue;
            }
            ASSERT_TRUE(t) << "refused";
            EXPECT_EQ(nameOf(t->next), row->second.next);
            EXPECT_EQ(t->report, row->second.report);
            if (t->report == Report::Stop) {
                // The stop goes under the session it closes, saying whether
                // the user asked for it.
                ASSERT_TRUE(t->reportFor);
                EXPECT_EQ(t->reportFor->sessionId, "s-1");
                EXPECT_EQ(t->reportFor->userStop, from.record->stopping());
            }
            std::vector<std::string> keys;
            for (const C::KeyValue& kv : C::keysWritten(from.record, *t)) keys.push_back(shortName(kv));
            EXPECT_EQ(joined(keys), row->second.keys);
        }
    }
    EXPECT_EQ(refused, froms().size() * sessionEvents().size() - table.size());
}

// The words each state is kept in on file: what runs in this process is
// kept as what a relaunch has to finish.
TEST(SessionMachine, EachStateIsKeptInTheWordsOfTheFile) {
    struct Row {
        Phase phase;
        bool startWent, userStop;
        const char* state;
        const char* reports;
    };
    const Row rows[] = {
        {Phase::Posting, false, false, "posting", ""},
        {Phase::Posting, true, false, "posting", "start"},
        {Phase::Accepted, false, false, "online", ""},
        {Phase::Starting, false, false, "online", ""},
        {Phase::Online, false, false, "online", "start"},
        {Phase::Stopping, false, true, "stopping", "start,user"},
        {Phase::StopSending, false, false, "stopping", "start"},
        {Phase::LoggingOut, true, true, "stopping", "start,stop,user"},
        {Phase::Stopped, false, true, "stopping", "user"},
        {Phase::Stopped, true, false, "stopping", "start,stop"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(C::nameOf(row.phase));
        C::Record r = base(row.phase, row.startWent);
        r.userStop = row.userStop;
        C::Transition t;
        t.next = r;
        std::map<std::string, std::string> file;
        for (const C::KeyValue& kv : C::keysWritten(std::nullopt, t)) file[kv.first] = kv.second.value_or("(none)");
        EXPECT_EQ(file["QN_CARRIER_SESSION_STATE"], row.state);
        EXPECT_EQ(file["QN_CARRIER_SESSION_REPORTS"], row.reports);
    }
}

// When the lent account reads as absent, and what the read then has go: the
// age is counted either way (a clock set back), and with no account a
// time-out left over falls back to the default.
TEST(SessionMachine, TheLentAccountLapsesAtItsTimeOut) {
    struct Row {
        const char* what;
        C::SavedGrant saved;
        int64_t now;
        bool readable, lapses;
    };
    const Row rows[] = {
        {"a second before the default time-out", {"D", "1000000", std::nullopt}, 1299, true, false},
        {"at the default time-out", {"D", "1000000", std::nullopt}, 1300, false, true},
        {"within a longer time-out", {"D", "1000000", "60"}, 4599, true, false},
        {"at the longer time-out", {"D", "1000000", "60"}, 4600, false, true},
        {"saved in the future", {"D", "1000000", "5"}, 700, false, true},
        {"no save time", {"D", std::nullopt, "5"}, 1000, false, true},
        {"an empty time-out is the default", {"D", "1000000", ""}, 1299, true, false},
        {"none, default time-out", {std::nullopt, "1000000", "5"}, 1000, false, false},
        {"none, no time-out", {std::nullopt, std::nullopt, std::nullopt}, 1000, false, false},
        {"none, a time-out left over", {std::nullopt, "1000000", "55"}, 1000, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.saved.readableAt(row.now), row.readable);
        EXPECT_EQ(row.saved.lapsesAt(row.now), row.lapses);
    }
}

// A page's logout is read as a browser reads the address on its page: the
// blanks and control characters around it dropped, tabs and line breaks in
// it removed, resolved against the page. Anything but a web address then is
// no logout: the session keeps none, rather than one that can never close it.
TEST(SessionMachine, OnlyAWebAddressIsALogout) {
    const std::string page = "http://p:8080/cmcc/page.do?x=1";
    const struct {
        const char* address;
        const char* read;  // nothing: no logout
        std::string on = "http://p:8080/cmcc/page.do?x=1";
    } rows[] = {
        {"http://p/logout", "http://p/logout"},
        {"HTTPS://p/logout", "https://p/logout"},
        {"logout.do?sid=1", "http://p:8080/cmcc/logout.do?sid=1"},
        {"/cmcc/logout", "http://p:8080/cmcc/logout"},
        {"//q:99/out?s=1", "http://q:99/out?s=1"},
        {"  \t http://p/logout \n", "http://p/logout"},
        {"\x01\x1f/logout\x7f", nullptr},  // DEL is no blank: curl refuses it
        {"\x01\x1f/logout\x0c", "http://p:8080/logout"},
        {"http://p/log\tout?s=\n1", "http://p/logout?s=1"},
        {"/log out?s=a b", "http://p:8080/log%20out?s=a+b"},
        {"file:///etc/passwd", nullptr},
        {" file:///etc/passwd", nullptr},
        {"\tjavascript:logout()", nullptr},
        {"javascript:logout()", nullptr},
        {"ftp://p/logout", nullptr},
        {"FILE:/etc/passwd", nullptr},
        {"data:text/html,x", nullptr},
        {"", nullptr},
        {" \t\n", nullptr},
        {"http://p:99999/", nullptr},
        // Relative to no page: nothing to read it against.
        {"logout.do", nullptr, ""},
        {"//q/out", nullptr, ""},
        {"http://p/logout", "http://p/logout", ""},
        // A page that is no web address gives a relative one no web address.
        {"logout.do", nullptr, "file:///tmp/page.html"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string("[") + row.address + "] on [" + row.on + "]");
        const std::optional<std::string> want = row.read ? std::optional<std::string>(row.read) : std::nullopt;
        EXPECT_EQ(C::PortalLogout::readAddress(row.address, row.on), want);
        const C::PortalLogout address = C::PortalLogout::address(std::string(row.address), row.on);
        EXPECT_EQ(address.value(), want ? std::optional<Json>(Json(*want)) : std::nullopt);
        const C::PortalLogout form = C::PortalLogout::form({{"action", row.address}, {"sessionid", "1"}}, row.on);
        EXPECT_EQ(form.value(), want ? std::optional<Json>(Json{{"action", *want}, {"sessionid", "1"}}) : std::nullopt);
    }
    // A form names its address under "action", as text.
    EXPECT_FALSE(C::PortalLogout::form(Json::object(), page).value());
    EXPECT_FALSE(C::PortalLogout::form({{"action", 7}}, page).value());
    EXPECT_FALSE(C::PortalLogout::form(Json::array(), page).value());
    EXPECT_FALSE(C::PortalLogout::address(std::nullopt, page).value());
}
