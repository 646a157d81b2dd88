#include "core/QNCarrierSession.h"

#include <cstdlib>
#include <vector>
#include <iterator>
#include <mutex>

#include "core/Carrier.h"
#include "core/LastResult.h"
#include "core/LentGrant.h"
#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "core/ReplyFields.h"
#include "core/SettingNumbers.h"
#include "core/SettingStore.h"
#include "core/QNWifiUtil.h"
#include "platform/l10n/Format.h"
#include "platform/text/Strings.h"
#include "platform/text/Url.h"

namespace settings = core::settings;

namespace {

constexpr const char* kType = QNCarrierSession::kKeys[0];
constexpr const char* kSessionId = QNCarrierSession::kKeys[1];
constexpr const char* kStart = QNCarrierSession::kKeys[2];
constexpr const char* kGranted = QNCarrierSession::kKeys[3];
constexpr const char* kTotal = QNCarrierSession::kKeys[4];
constexpr const char* kCode = QNCarrierSession::kKeys[5];
constexpr const char* kClockStart = QNCarrierSession::kKeys[6];
constexpr const char* kState = QNCarrierSession::kKeys[10];
constexpr const char* kNetwork = QNCarrierSession::kKeys[11];
constexpr const char* kLoginUrl = QNCarrierSession::kKeys[12];
constexpr const char* kReports = QNCarrierSession::kKeys[13];

using State = QNCarrierSession::State;
using Phase = QNCarrierSession::Phase;
using Record = QNCarrierSession::Record;
using Event = QNCarrierSession::Event;
using Kind = QNCarrierSession::EventKind;
using Transition = QNCarrierSession::Transition;
using Report = QNCarrierSession::Report;

int64_t number(const char* key) { return settings::parseInt64(settings::text(key)).value_or(0); }

std::string decimal(int64_t n) { return std::to_string(n); }

bool hasWord(const std::string& list, const char* word) {
    const std::string w(word);
    size_t at = 0;
    while ((at = list.find(w, at)) != std::string::npos) {
        const bool startsWord = at == 0 || list[at - 1] == ',';
        const bool endsWord = at + w.size() == list.size() || list[at + w.size()] == ',';
        if (startsWord && endsWord) return true;
        at += w.size();
    }
    return false;
}

// The phase a record is in on file: what runs in this process is not.
Phase onFile(Phase p) {
    switch (p) {
        case Phase::Starting: return Phase::Accepted;
        case Phase::StopSending: return Phase::Stopping;
        case Phase::LoggingOut: return Phase::Stopped;
        default: return p;
    }
}

// The words on file, from the state word and the reports. A record written
// before states were kept is a session the portal accepted; one written
// before reports were kept had its start sent.
Phase phaseOf(const std::optional<std::string>& stored, bool start, bool stop) {
    if (stored == std::optional<std::string>("posting")) return Phase::Posting;
    if (stored == std::optional<std::string>("stopping")) return start && !stop ? Phase::Stopping : Phase::Stopped;
    return start ? Phase::Online : Phase::Accepted;
}

std::string reportsText(const Record& r) {
    std::string out;
    if (r.startSent()) out += "start";
    if (r.stopSent()) out += out.empty() ? "stop" : ",stop";
    if (r.userStop) out += out.empty() ? "user" : ",user";
    return out;
}

std::vector<QNCarrierSession::KeyValue> keyValuesOf(const Record& r) {
    return {
        {kType, r.type},
        {kSessionId, r.sessionId},
        {kStart, decimal(r.start)},
        {kGranted, decimal(r.grantedSeconds)},
        {kTotal, decimal(r.totalSeconds)},
        {kCode, decimal(r.code)},
        {kState, QNCarrierSession::nameOf(r.state())},
        {kNetwork, r.network},
        {kLoginUrl, r.loginUrl},
        {kReports, reportsText(r)},
    };
}

bool sameSession(const std::optional<Record>& kept, const std::string& type, const std::string& sessionId) {
    return kept && kept->type == type && !sessionId.empty() && kept->sessionId == sessionId;
}

Record fresh(const QNCarrierSession::Attempt& a) {
    Record r;
    r.type = a.type;
    r.sessionId = a.sessionId;
    r.grantedSeconds = a.grantedSeconds;
    r.totalSeconds = a.totalSeconds;
    r.code = a.code;
    r.network = a.network;
    r.loginUrl = a.loginUrl;
    return r;
}

Transition to(Record next, Report report = Report::None) {
    Transition t;
    if (report != Report::None) t.reportFor = next;
    t.report = report;
    t.next = std::move(next);
    return t;
}

// The stops owed as the transition leaves them: the event's reading of the
// file, with what the transition changed so far.
std::vector<QNCarrierSession::OwedStop> owedAfter(const Transition& t, const Event& e) {
    if (t.stopsOwed) return *t.stopsOwed;
    return e.stopsOwed.value_or(std::vector<QNCarrierSession::OwedStop>{});
}

void owe(Transition& t, const Event& e, const Record& r) {
    if (!r.lent()) return;  // a package card's session has no stop of its own
    std::vector<QNCarrierSession::OwedStop> owed = owedAfter(t, e);
    const QNCarrierSession::OwedStop stop = QNCarrierSession::OwedStop::of(r);
    for (const QNCarrierSession::OwedStop& o : owed) {
        if (o.type == stop.type && o.sessionId == stop.sessionId) return;
    }
    owed.push_back(stop);
    t.stopsOwed = std::move(owed);
    t.log.push_back(platform::formatText("[QNCarrierSession]R2会话的stop尚未送达，待补发[%@]", r.sessionId));
}

void delivered(Transition& t, const Event& e, const std::string& type, const std::string& sessionId) {
    std::vector<QNCarrierSession::OwedStop> owed = owedAfter(t, e);
    const size_t before = owed.size();
    std::erase_if(owed, [&](const QNCarrierSession::OwedStop& o) { return o.type == type && o.sessionId == sessionId; });
    if (owed.size() == before) return;
    t.stopsOwed = std::move(owed);
    t.log.push_back(platform::formatText("[QNCarrierSession]R2会话的stop已送达[%@]", sessionId));
}

// A session that goes, or that another replaces, before the maker heard its
// stop: a stop still owed goes out now, and one whose exchange runs in this
// process is left to it; either stays owed until the maker answers.
void stopOfSessionGone(Transition& t, const Event& e, const Record& r) {
    if (r.stopOwed()) {
        t.report = Report::Stop;
        t.reportFor = r;
        owe(t, e, r);
    } else if (r.phase == Phase::StopSending) {
        owe(t, e, r);
    }
}

Transition goes(const Record& r, const Event& e) {
    Transition t;
    stopOfSessionGone(t, e, r);
    t.log.emplace_back("[QNCarrierSession]R2会话结束");
    return t;
}

// A session another replaces: its stop goes out if owed.
void replacing(Transition& t, const std::optional<Record>& replaced, const Event& e) {
    if (replaced) stopOfSessionGone(t, e, *replaced);
}

// The device's logged-in marks, set or removed, with the lines the log has
// always said of them.
void withMarks(Transition& t, const std::vector<std::string>& marks, bool set) {
    if (marks.empty()) return;
    t.marks = true;
    std::vector<std::string> lines;
    if (set) lines.emplace_back("[QNSettingData saveIsLogined] ===start===");
    for (size_t i = 0; i < marks.size(); ++i) {
        t.beside.emplace_back(marks[i], set ? std::optional<std::string>("1") : std::nullopt);
        if (set) {
            lines.push_back(std::string("[QNSettingData saveIsLogined] ===") + (i == 0 ? "MAC:" : "localIP:") + marks[i] + "===");
        } else {
            lines.push_back(std::string("[QNSettingData clearLogined]") + (i == 0 ? "getMac:" : "localIp:") + marks[i]);
        }
    }
    t.log.insert(t.log.begin(), lines.begin(), lines.end());
}

// The carrier's mark of a session on a lent account, written with the post
// or with the acceptance as the carrier keeps it.
void withLentMark(Transition& t, const QNCarrierSession::Attempt& a, bool onPost) {
    const core::Carrier* c = core::carrierNamed(a.type);
    if (c == nullptr || c->lentMarkKey == nullptr || c->lentMarkOnPost != onPost) return;
    t.beside.emplace_back(c->lentMarkKey, a.lent() ? "Y" : "N");
}

bool isGrantedCode(int32_t code) { return code == 100 || code == 102 || code == 200; }

// A duration text the lent account keeps: one no grant runs for (add-duration
// and heartbeat replies move the durations too) leaves the kept one.
bool keepsDuration(const std::optional<std::string>& seconds) {
    return seconds && !seconds->empty() &&
           core::reply::leadingInteger(*seconds).value_or(0) <= core::lent::kLongestGrantSeconds;
}

void withDurations(Transition& t, const std::optional<std::string>& granted, const std::optional<std::string>& total) {
    if (keepsDuration(granted)) t.beside.emplace_back(QNCarrierSession::kGrantDuration, *granted);
    if (keepsDuration(total)) t.beside.emplace_back(QNCarrierSession::kGrantTotalDuration, *total);
}

void withGrantClear(Transition& t, const QNCarrierSession::GrantClear& c) {
    const std::string saved = c.savedSessionId.value_or("");
    if (c.closing && saved != *c.closing) {
        t.log.insert(t.log.begin(), platform::formatText("[QNCarrierSession]保留较新的R2账号[%@]", saved));
        return;
    }
    t.beside.emplace_back(QNCarrierSession::kGrantData, std::nullopt);
    t.beside.emplace_back(QNCarrierSession::kGrantType, std::nullopt);
    if (c.spent) {
        t.beside.emplace_back(QNCarrierSession::kGrantTime, std::nullopt);
        t.beside.emplace_back(QNCarrierSession::kGrantSaveTimeOut, "5");
    }
    t.beside.emplace_back(QNCarrierSession::kGrantCode, std::nullopt);
}

// The logout as the keys written name it: an address as its text, a form
// as its JSON text (it is written as an object).
QNCarrierSession::KeyValue logoutValue(const QNCarrierSession::PortalLogout& l) {
    if (!l.value()) return {l.key(), std::nullopt};
    return {l.key(), l.value()->is_string() ? l.value()->get<std::string>() : platform::dumpJson(*l.value())};
}

// The stops owed as the file keeps them: nothing once none is.
QNCarrierSession::KeyValue stopsOwedValue(const std::vector<QNCarrierSession::OwedStop>& owed) {
    if (owed.empty()) return {QNCarrierSession::kStopsOwed, std::nullopt};
    platform::Json list = platform::Json::array();
    for (const QNCarrierSession::OwedStop& o : owed) {
        list.push_back({{"type", o.type}, {"sessionId", o.sessionId}, {"user", o.userStop}});
    }
    return {QNCarrierSession::kStopsOwed, platform::dumpJson(list)};
}

void withSaveTimeOut(Transition& t, const std::optional<int64_t>& minutes) {
    if (minutes) t.beside.emplace_back(QNCarrierSession::kGrantSaveTimeOut, decimal(*minutes));
}

constexpr const char* kDefaultSaveTimeOut = "5";

std::mutex& transitionMutex() {
    static auto* m = new std::mutex;
    return *m;
}

}  // namespace

QNCarrierSession::PortalLogout QNCarrierSession::PortalLogout::form(const platform::Json& form,
                                                                    const std::string& pageAddress) {
    if (!form.is_object()) return none(Kind::Form);
    auto action = form.find("action");
    if (action == form.end() || !action->is_string()) return none(Kind::Form);
    std::optional<std::string> read = readAddress(action->get<std::string>(), pageAddress);
    if (!read) return none(Kind::Form);
    platform::Json kept = form;
    kept["action"] = std::move(*read);
    return PortalLogout(Kind::Form, std::move(kept));
}

QNCarrierSession::PortalLogout QNCarrierSession::PortalLogout::address(const std::optional<std::string>& text,
                                                                       const std::string& pageAddress) {
    std::optional<std::string> read = text ? readAddress(*text, pageAddress) : std::nullopt;
    if (!read) return none(Kind::Address);
    return PortalLogout(Kind::Address, platform::Json(std::move(*read)));
}

QNCarrierSession::PortalLogout QNCarrierSession::PortalLogout::onFile(Kind kind, const std::string& base) {
    if (kind == Kind::Form) {
        std::optional<platform::Json> kept = settings::object(kLogoutForm);
        return kept ? form(*kept, base) : none(Kind::Form);
    }
    return address(settings::text(kLogoutUrl), base);
}

std::optional<std::string> QNCarrierSession::PortalLogout::readAddress(const std::string& text,
                                                                       const std::string& pageAddress) {
    std::optional<std::string> read = platform::readPageAddress(text, pageAddress);
    if (!read) return std::nullopt;
    std::optional<platform::Url> url = platform::Url::parse(*read);
    if (!url || (url->scheme != "http" && url->scheme != "https")) return std::nullopt;
    return read;
}

std::string QNCarrierSession::loginUrlOnFile(const char* type) {
    std::optional<Record> session = fromFile();
    if (!session || !platform::equalsIgnoringCase(session->type, type)) return std::string();
    return session->loginUrl;
}

State Record::state() const {
    switch (phase) {
        case Phase::Posting: return State::Posting;
        case Phase::Accepted:
        case Phase::Starting:
        case Phase::Online: return State::Online;
        default: return State::Stopping;
    }
}

bool Record::startSent() const {
    switch (phase) {
        case Phase::Accepted:
        case Phase::Starting: return false;
        case Phase::Online:
        case Phase::Stopping:
        case Phase::StopSending: return true;
        default: return startWent;
    }
}

bool Record::stopSent() const { return (phase == Phase::LoggingOut || phase == Phase::Stopped) && startWent; }

bool Record::stopOwed() const {
    switch (phase) {
        case Phase::Posting: return startWent;
        case Phase::Starting:
        case Phase::Online:
        case Phase::Stopping: return true;
        default: return false;
    }
}

bool Record::stopping() const { return state() == State::Stopping; }

bool Record::inProcess() const { return onFile(phase) != phase; }

const char* QNCarrierSession::nameOf(State state) {
    switch (state) {
        case State::Posting: return "posting";
        case State::Online: return "online";
        case State::Stopping: return "stopping";
    }
    return "online";
}

const char* QNCarrierSession::nameOf(Phase phase) {
    switch (phase) {
        case Phase::Posting: return "Posting";
        case Phase::Accepted: return "Accepted";
        case Phase::Starting: return "Starting";
        case Phase::Online: return "Online";
        case Phase::Stopping: return "Stopping";
        case Phase::StopSending: return "StopSending";
        case Phase::LoggingOut: return "LoggingOut";
        case Phase::Stopped: return "Stopped";
    }
    return "?";
}

const char* QNCarrierSession::nameOf(EventKind kind) {
    switch (kind) {
        case Kind::Posted: return "posted";
        case Kind::Accepted: return "accepted";
        case Kind::Refused: return "refused";
        case Kind::StartSent: return "start sent";
        case Kind::StartAnswered: return "start answered";
        case Kind::StopAsked: return "stop asked";
        case Kind::Due: return "due";
        case Kind::StopSent: return "stop sent";
        case Kind::StopAnswered: return "stop answered";
        case Kind::LogoutEnded: return "logout ended";
        case Kind::PortalLetGo: return "portal let go";
        case Kind::PortalLostDevice: return "portal lost the device";
        case Kind::DurationsMoved: return "durations moved";
        case Kind::PackageAccepted: return "package accepted";
        case Kind::LoggedOut: return "logged out";
        case Kind::GrantSaved: return "grant saved";
        case Kind::GrantCleared: return "grant cleared";
        case Kind::GrantLapsed: return "grant lapsed";
        case Kind::FoundLoggedOut: return "found logged out";
        case Kind::StartResultKnown: return "start result known";
        case Kind::OwnAccepted: return "own login accepted";
        case Kind::OwnLoggedOut: return "own logged out";
        case Kind::MarksCleared: return "marks cleared";
        case Kind::StopDelivered: return "stop delivered";
    }
    return "?";
}

namespace {

// ---- The handlers of the table: what an event does to the session
// recorded (`now`), found in the phase the table's row names. ----

using Attempt = QNCarrierSession::Attempt;

// The session as it is, with nothing of its own written: the keys beside
// it are the event's.
Transition kept(const std::optional<Record>& now) { return now ? to(*now) : Transition{}; }

// A login again within the session: its start, durations and reports stay.
std::optional<Transition> postAgain(const std::optional<Record>& now, const Event& e) {
    const Attempt& a = e.attempt;
    Record r = *now;
    r.startWent = now->startSent();
    r.phase = Phase::Posting;
    r.network = a.network;
    r.loginUrl = a.loginUrl;
    Transition t = to(r);
    t.log.push_back(platform::formatText("[QNCarrierSession]R2会话提交认证[%@][%@]", a.type, a.network));
    withLentMark(t, a, true);
    return t;
}

// A post for another grant, or of a session being ended: a record of its
// own; the one replaced gets its stop if owed.
std::optional<Transition> postFresh(const std::optional<Record>& now, const Event& e) {
    const Attempt& a = e.attempt;
    Transition t = to(fresh(a));
    replacing(t, now, e);
    t.log.push_back(platform::formatText("[QNCarrierSession]R2会话提交认证[%@][%@]", a.type, a.network));
    withLentMark(t, a, true);
    return t;
}

// The acceptance's keys beside the record: the clock, the carrier's mark,
// the device's marks, the account's time-out and the portal's logout.
std::optional<Transition> accepting(Record r, const std::optional<Record>& replaced, const Event& e) {
    Transition t;
    if (r.phase == Phase::Posting) r.phase = r.startWent ? Phase::Online : Phase::Accepted;
    r.startWent = false;
    r.userStop = false;
    t.next = r;
    t.clockStart = true;
    replacing(t, replaced, e);
    withLentMark(t, e.attempt, false);
    withMarks(t, e.marks, true);
    withSaveTimeOut(t, e.saveTimeOut);
    t.logout = e.logout;
    return t;
}

Record started(Record r, const Event& e) {
    const Attempt& a = e.attempt;
    r.type = a.type;
    r.sessionId = a.sessionId;
    r.grantedSeconds = a.grantedSeconds;
    r.totalSeconds = a.totalSeconds;
    r.code = a.code;
    r.start = QNCarrierSession::startOf(e.now, a.grantedSeconds, a.totalSeconds);
    return r;
}

// Accepted within the session: logged in again within the same grant (the
// portal dropped the session, or the application was restarted) goes on
// with its clock; a first acceptance starts it.
std::optional<Transition> acceptAgain(const std::optional<Record>& now, const Event& e) {
    std::string line;
    Record r = *now;
    if (now->start > 0) {
        line = platform::formatText("[QNCarrierSession]同一R2会话重新认证，沿用开始时间[%lld]", r.start);
    } else {
        r = started(r, e);
        line = platform::formatText("[QNCarrierSession]R2会话开始[%@][%lld]", e.attempt.type, r.start);
    }
    std::optional<Transition> t = accepting(r, std::nullopt, e);
    t->log.insert(t->log.begin(), line);
    return t;
}

// Accepted for another grant, or with no session: a session of its own;
// the one replaced gets its stop if owed.
std::optional<Transition> acceptFresh(const std::optional<Record>& now, const Event& e) {
    const Record r = started(fresh(e.attempt), e);
    std::optional<Transition> t = accepting(r, now, e);
    t->log.insert(t->log.begin(), platform::formatText("[QNCarrierSession]R2会话开始[%@][%lld]", e.attempt.type, r.start));
    return t;
}

// A post of the session being ended was accepted after all: the device is
// let through on a portal session of its own, and that one is what the
// logout has to close. The session goes on stopping.
std::optional<Transition> acceptWhileEnding(const std::optional<Record>& now, const Event& e) {
    Transition t = to(*now);
    withMarks(t, e.marks, true);
    t.logout = e.logout;
    return t;
}

// A package session replaces whatever lent session was recorded: the
// portal asked for a login, so it had let that one go. The package's clock
// starts now.
std::optional<Transition> packageAccepted(const std::optional<Record>& now, const Event& e) {
    Transition t = now ? goes(*now, e) : Transition{};
    t.beside.emplace_back(kClockStart, decimal(e.now));
    withLentMark(t, e.attempt, false);
    withMarks(t, e.marks, true);
    withSaveTimeOut(t, e.saveTimeOut);
    t.logout = e.logout;
    return t;
}

// A session the maker never heard of goes; one whose start it heard is
// over at the portal and owes its stop. A refusing portal's answer may
// still leave a logout (the login form, as the China Mobile portal's is
// kept): it goes with the refusal.
std::optional<Transition> refused(const std::optional<Record>& now, const Event& e) {
    Transition t;
    if (!now->startWent) {
        t = goes(*now, e);
    } else {
        Record r = *now;
        r.phase = Phase::Stopping;
        r.startWent = false;
        r.userStop = false;
        t = to(r);
    }
    t.logout = e.logout;
    return t;
}

std::optional<Transition> startSent(const std::optional<Record>& now, const Event&) {
    Record r = *now;
    r.phase = Phase::Starting;
    return to(r, Report::Start);
}

std::optional<Transition> startAnswered(const std::optional<Record>& now, const Event& e) {
    Record r = *now;
    r.phase = Phase::Online;
    Transition t = to(r);
    t.startResult = e.startResult;
    return t;
}

// The start's result known outside its chain (a login again within a
// session whose start went out, a repeat's failure handled after the chain
// ended): written alone, when there is one.
std::optional<Transition> startResultOnly(const std::optional<Record>& now, const Event& e) {
    Transition t = kept(now);
    t.startResult = e.startResult;
    return t;
}

std::optional<Transition> stopAsked(const std::optional<Record>& now, const Event& e) {
    Record r = *now;
    r.phase = now->stopOwed() ? Phase::Stopping : Phase::Stopped;
    r.startWent = false;
    r.userStop = e.kind == Kind::StopAsked && e.user;
    Transition t = to(r);
    t.log.push_back(platform::formatText("[QNCarrierSession]R2会话下线中[%@]", r.sessionId));
    return t;
}

// The stop report goes out, the portal's logout after it.
std::optional<Transition> stopSent(const std::optional<Record>& now, const Event&) {
    Record r = *now;
    r.phase = Phase::StopSending;
    return to(r, Report::Stop);
}

// No stop owed (any more): the portal's logout again, no report.
std::optional<Transition> logoutAgain(const std::optional<Record>& now, const Event&) {
    Record r = *now;
    r.phase = Phase::LoggingOut;
    return to(r);
}

// The stop's exchange is over: answered, the stop is heard; failed on both
// hosts, it is owed until the maker answers it. Either way the portal's
// logout follows: an owed stop never holds it up.
std::optional<Transition> stopAnswered(const std::optional<Record>& now, const Event& e) {
    Record r = *now;
    r.phase = now->phase == Phase::StopSending ? Phase::LoggingOut : Phase::Stopped;
    r.startWent = true;
    Transition t = to(r);
    t.logoutFailTime = e.logoutFailTime;
    if (e.stopHeard) delivered(t, e, now->type, now->sessionId);
    else owe(t, e, *now);
    return t;
}

// A stop exchange of no stop under way (another process's, or a session's
// the record no longer holds): when it failed, the time the logout ended is
// written alone.
std::optional<Transition> logoutFailTimeOnly(const std::optional<Record>& now, const Event& e) {
    Transition t = kept(now);
    t.logoutFailTime = e.logoutFailTime;
    return t;
}

std::optional<Transition> logoutEnded(const std::optional<Record>& now, const Event&) {
    Record r = *now;
    r.phase = onFile(now->phase);
    return to(r);
}

std::optional<Transition> letGo(const std::optional<Record>& now, const Event& e) { return goes(*now, e); }

// The portal let the device go while its session was being ended: the
// session is over, whatever its logout did meanwhile. Its stop goes out if
// still owed, and the lent account it ran on is spent with it, so that
// nothing logs in with it again unasked. A check that found the device
// asking for a login takes its marks too.
std::optional<Transition> endedAtPortal(const std::optional<Record>& now, const Event& e) {
    Transition t = goes(*now, e);
    t.log.insert(t.log.begin(), platform::formatText("[QNCarrierSession]R2会话下线中，门户已放行[%@]", now->sessionId));
    if (now->lent() && e.grantClear) {
        QNCarrierSession::GrantClear spent = *e.grantClear;
        spent.closing = now->sessionId;
        spent.spent = true;
        withGrantClear(t, spent);
    }
    if (e.kind == Kind::MarksCleared && e.marksOnFile.value_or(true)) withMarks(t, e.marks, false);
    return t;
}

// The maker answered a stop owed: it is owed no more.
std::optional<Transition> stopDelivered(const std::optional<Record>& now, const Event& e) {
    Transition t = kept(now);
    if (e.delivered) delivered(t, e, e.delivered->type, e.delivered->sessionId);
    return t;
}

// A fact of another session, or of none: nothing to do.
std::optional<Transition> unchanged(const std::optional<Record>& now, const Event&) { return kept(now); }

std::optional<Transition> durationsMoved(const std::optional<Record>& now, const Event& e) {
    const bool moveGranted = now && e.grantedSeconds && core::lent::isSaneDuration(*e.grantedSeconds);
    const bool moveTotal = now && e.totalSeconds && core::lent::isSaneDuration(*e.totalSeconds);
    Transition t = kept(now);
    if (moveGranted || moveTotal) {
        Record r = *now;
        if (moveGranted) r.grantedSeconds = *e.grantedSeconds;
        if (moveTotal) r.totalSeconds = *e.totalSeconds;
        t = to(r);
    }
    // The lent account's durations move with the session's, and how long
    // it stays saved with them. Every heartbeat and add-duration reply
    // asks, with or without a usable duration: one that moves nothing
    // writes nothing.
    withDurations(t, e.grantedText, e.totalText);
    withSaveTimeOut(t, e.saveTimeOut);
    return t;
}

// The logout let the device go: the session goes, and the keys its logout
// spent with it.
std::optional<Transition> loggedOut(const std::optional<Record>& now, const Event& e) {
    Transition t = now ? goes(*now, e) : Transition{};
    for (const std::string& key : e.logoutKeys) t.beside.emplace_back(key, std::nullopt);
    if (e.grantClear) withGrantClear(t, *e.grantClear);
    withMarks(t, e.marks, false);
    return t;
}

// Another carrier's logout: its keys go, the session recorded stays.
std::optional<Transition> loggedOutBeside(const std::optional<Record>& now, const Event& e) {
    Transition t = to(*now);
    for (const std::string& key : e.logoutKeys) t.beside.emplace_back(key, std::nullopt);
    if (e.grantClear) withGrantClear(t, *e.grantClear);
    withMarks(t, e.marks, false);
    return t;
}

std::optional<Transition> grantSaved(const std::optional<Record>& now, const Event& e) {
    const QNCarrierSession::Grant& g = e.grant;
    Transition t = kept(now);
    const bool granted = isGrantedCode(g.code);
    if (g.data && !g.data->empty() && granted) {
        t.beside.emplace_back(QNCarrierSession::kGrantData, *g.data);
        t.beside.emplace_back(QNCarrierSession::kGrantTime, g.savedAt);
        t.beside.emplace_back(QNCarrierSession::kGrantCode, decimal(g.code));
        t.beside.emplace_back(QNCarrierSession::kGrantType, g.type);
        // A new account has no failed logout, login result or refusal
        // behind it yet.
        t.beside.emplace_back(QNCarrierSession::kLastLogoutFailTime, std::string());
        t.beside.emplace_back("QN_CMCC_R2_LOGIN_RESULT", std::nullopt);
        t.beside.emplace_back("get_r2_falied", std::nullopt);
    } else if (!g.data && granted) {
        t.beside.emplace_back(QNCarrierSession::kGrantCode, decimal(g.code));
    }
    // An account saved over one past its time-out starts from the default
    // time-out, as the read would have left it.
    const int64_t savedAtSeconds = settings::parseInt64(g.savedAt).value_or(0) / 1000;
    if (g.data && !g.data->empty() && granted && e.saved && e.saved->lapsesAt(savedAtSeconds)) {
        t.beside.emplace_back(QNCarrierSession::kGrantSaveTimeOut, kDefaultSaveTimeOut);
    }
    if (g.rid && !g.rid->empty()) t.beside.emplace_back(QNCarrierSession::kGrantRid, *g.rid);
    if (g.sessionId && !g.sessionId->empty()) t.beside.emplace_back(QNCarrierSession::kGrantSessionId, *g.sessionId);
    withDurations(t, g.grantedSeconds, g.totalSeconds);
    // A session of its own has no start reported yet.
    if (g.newSession) t.beside.emplace_back(QNCarrierSession::kStartResult, std::nullopt);
    return t;
}

std::optional<Transition> grantCleared(const std::optional<Record>& now, const Event& e) {
    if (!e.grantClear) return std::nullopt;
    Transition t = kept(now);
    withGrantClear(t, *e.grantClear);
    return t;
}

// Read again under the lock: a grant saved since the read, or a time-out
// raised by the acceptance of a login on it, is not lapsed, and a second
// read that found the same lapse finds nothing left to write.
std::optional<Transition> grantLapsed(const std::optional<Record>& now, const Event& e) {
    Transition t = kept(now);
    if (e.saved && e.saved->lapsesAt(e.now)) {
        if (e.saved->data) t.beside.emplace_back(QNCarrierSession::kGrantData, std::nullopt);
        t.beside.emplace_back(QNCarrierSession::kGrantSaveTimeOut, kDefaultSaveTimeOut);
    }
    return t;
}

// What is recorded stays: a session of the hotspot that is found logged
// out is judged by its own events (the portal lost the device), and its
// login sets the clock to its start again.
std::optional<Transition> foundLoggedOut(const std::optional<Record>& now, const Event& e) {
    Transition t = kept(now);
    t.beside.emplace_back(kClockStart, decimal(e.now));
    return t;
}

// The own hotspot runs no carrier session: its clock, the device's marks
// and its portal's logout address.
std::optional<Transition> ownAccepted(const std::optional<Record>& now, const Event& e) {
    Transition t = kept(now);
    t.beside.emplace_back(kClockStart, decimal(e.now));
    withMarks(t, e.marks, true);
    t.logout = e.logout;
    return t;
}

std::optional<Transition> ownLoggedOut(const std::optional<Record>& now, const Event& e) {
    Transition t = kept(now);
    t.beside.emplace_back(QNCarrierSession::kLogoutUrl, std::nullopt);  // spent with the session
    withMarks(t, e.marks, false);
    return t;
}

// Every drawing of status 3 asks, mostly with the marks gone already: then
// the lines are logged as they always were, and nothing is written.
std::optional<Transition> marksCleared(const std::optional<Record>& now, const Event& e) {
    Transition t = kept(now);
    withMarks(t, e.marks, false);
    if (!e.marksOnFile.value_or(true)) {
        t.beside.clear();
        t.marks = false;
    }
    return t;
}

// ---- The table ----

// What an event finds: no session recorded, one recorded that the event
// does not concern (another grant's or carrier's), or the phase of the one
// it concerns.
enum class From : uint8_t { None, Other, Posting, Accepted, Starting, Online, Stopping, StopSending, LoggingOut, Stopped };
static_assert(static_cast<unsigned>(From::Stopped) - static_cast<unsigned>(From::Posting) ==
                  static_cast<unsigned>(Phase::Stopped) - static_cast<unsigned>(Phase::Posting),
              "a session's phases are read as the table's in their order");

using Froms = uint16_t;
constexpr Froms bit(From f) { return static_cast<Froms>(1u << static_cast<unsigned>(f)); }
constexpr Froms kNone = bit(From::None);
constexpr Froms kOther = bit(From::Other);
constexpr Froms kPosting = bit(From::Posting);
// A session not being ended.
constexpr Froms kLive = kPosting | bit(From::Accepted) | bit(From::Starting) | bit(From::Online);
// A session being ended.
constexpr Froms kEnding = bit(From::Stopping) | bit(From::StopSending) | bit(From::LoggingOut) | bit(From::Stopped);
constexpr Froms kSession = kLive | kEnding;
constexpr Froms kAny = kNone | kOther | kSession;

using Handler = std::optional<Transition> (*)(const std::optional<Record>& now, const Event& e);

struct Rule {
    Kind event;
    Froms from;
    Handler handler;
};

// Every transition of the session. A pair not named is refused: logged, and
// nothing written.
constexpr Rule kTable[] = {
    // event                  from                                     handler
    {Kind::Posted,            kLive,                                   postAgain},
    {Kind::Posted,            kNone | kOther | kEnding,                postFresh},
    {Kind::Accepted,          kLive,                                   acceptAgain},
    {Kind::Accepted,          kNone | kOther,                          acceptFresh},
    {Kind::Accepted,          kEnding,                                 acceptWhileEnding},
    {Kind::Refused,           kPosting,                                refused},
    {Kind::Refused,           kAny & ~kPosting,                        unchanged},
    {Kind::PackageAccepted,   kNone | kSession,                        packageAccepted},
    {Kind::StartSent,         bit(From::Accepted),                     startSent},
    {Kind::StartAnswered,     bit(From::Starting),                     startAnswered},
    {Kind::StartAnswered,     kAny & ~bit(From::Starting),             startResultOnly},
    {Kind::StartResultKnown,  kAny,                                    startResultOnly},
    {Kind::StopAsked,         kLive,                                   stopAsked},
    {Kind::StopAsked,         kEnding,                                 unchanged},
    {Kind::Due,               kLive,                                   stopAsked},
    {Kind::Due,               kEnding,                                 unchanged},
    {Kind::StopSent,          bit(From::Stopping),                     stopSent},
    {Kind::StopSent,          bit(From::Stopped),                      logoutAgain},
    {Kind::StopAnswered,      bit(From::StopSending) | bit(From::Stopping), stopAnswered},
    {Kind::StopAnswered,      kAny & ~(bit(From::StopSending) | bit(From::Stopping)), logoutFailTimeOnly},
    {Kind::LogoutEnded,       bit(From::StopSending) | bit(From::LoggingOut), logoutEnded},
    {Kind::LogoutEnded,       kAny & ~(bit(From::StopSending) | bit(From::LoggingOut)), unchanged},
    {Kind::PortalLetGo,       kLive,                                   letGo},
    {Kind::PortalLetGo,       kEnding,                                 endedAtPortal},
    {Kind::PortalLetGo,       kNone | kOther,                          unchanged},
    {Kind::PortalLostDevice,  kLive,                                   letGo},
    {Kind::PortalLostDevice,  kEnding,                                 endedAtPortal},
    {Kind::DurationsMoved,    kNone | kSession,                        durationsMoved},
    {Kind::LoggedOut,         kNone | kSession,                        loggedOut},
    {Kind::LoggedOut,         kOther,                                  loggedOutBeside},
    {Kind::GrantSaved,        kNone | kSession,                        grantSaved},
    {Kind::GrantCleared,      kNone | kSession,                        grantCleared},
    {Kind::GrantLapsed,       kNone | kSession,                        grantLapsed},
    {Kind::FoundLoggedOut,    kNone | kSession,                        foundLoggedOut},
    {Kind::OwnAccepted,       kNone | kSession,                        ownAccepted},
    {Kind::OwnLoggedOut,      kNone | kSession,                        ownLoggedOut},
    {Kind::MarksCleared,      kNone | kOther | kLive,                  marksCleared},
    {Kind::MarksCleared,      kEnding,                                 endedAtPortal},
    {Kind::StopDelivered,     kAny,                                    stopDelivered},
};

constexpr bool eachPairOnce() {
    for (size_t i = 0; i < std::size(kTable); ++i) {
        for (size_t j = i + 1; j < std::size(kTable); ++j) {
            if (kTable[i].event == kTable[j].event && (kTable[i].from & kTable[j].from) != 0) return false;
        }
    }
    return true;
}
static_assert(eachPairOnce(), "each pair of the table leads to one handler");

// Whether the event is about the session recorded: a post or an acceptance
// of its grant, a fact of its carrier; every other event is.
bool concerns(const Record& r, const Event& e) {
    switch (e.kind) {
        case Kind::Posted:
        case Kind::Accepted:
            return sameSession(r, e.attempt.type, e.attempt.sessionId);
        case Kind::PortalLetGo:
        case Kind::PortalLostDevice:
        case Kind::LoggedOut:
        case Kind::StartAnswered:
        case Kind::StopAnswered:
            return e.type.empty() || r.type == e.type;
        case Kind::MarksCleared:
            return !e.type.empty() && r.type == e.type;
        default:
            return true;
    }
}

From fromOf(const std::optional<Record>& now, const Event& e) {
    if (!now) return From::None;
    if (!concerns(*now, e)) return From::Other;
    return static_cast<From>(static_cast<unsigned>(From::Posting) + static_cast<unsigned>(now->phase));
}

}  // namespace

std::optional<Transition> QNCarrierSession::step(const std::optional<Record>& now, const Event& e) {
    const From from = fromOf(now, e);
    for (const Rule& rule : kTable) {
        if (rule.event != e.kind || (rule.from & bit(from)) == 0) continue;
        return rule.handler(now, e);
    }
    return std::nullopt;
}

std::vector<QNCarrierSession::KeyValue> QNCarrierSession::keysWritten(const std::optional<Record>& before,
                                                                     const Transition& t) {
    std::vector<KeyValue> out;
    if (!t.next) {
        if (before) {
            for (KeyValue& kv : keyValuesOf(*before)) out.emplace_back(std::move(kv.first), std::nullopt);
        }
        if (t.startResult) out.emplace_back(QNCarrierSession::kStartResult, *t.startResult);
        if (t.logoutFailTime) out.emplace_back(QNCarrierSession::kLastLogoutFailTime, decimal(*t.logoutFailTime));
        out.insert(out.end(), t.beside.begin(), t.beside.end());
        if (t.logout) out.push_back(logoutValue(*t.logout));
        if (t.stopsOwed) out.push_back(stopsOwedValue(*t.stopsOwed));
        return out;
    }
    Record after = *t.next;
    after.phase = onFile(after.phase);
    std::vector<KeyValue> was;
    if (before) {
        Record b = *before;
        b.phase = onFile(b.phase);
        was = keyValuesOf(b);
    }
    std::vector<KeyValue> is = keyValuesOf(after);
    for (size_t i = 0; i < is.size(); ++i) {
        if (was.empty() || was[i].second != is[i].second) out.push_back(std::move(is[i]));
    }
    if (t.clockStart) out.emplace_back(kClockStart, decimal(after.start));
    if (t.startResult) out.emplace_back(QNCarrierSession::kStartResult, *t.startResult);
    if (t.logoutFailTime) out.emplace_back(QNCarrierSession::kLastLogoutFailTime, decimal(*t.logoutFailTime));
    out.insert(out.end(), t.beside.begin(), t.beside.end());
    if (t.logout) out.push_back(logoutValue(*t.logout));
    if (t.stopsOwed) out.push_back(stopsOwedValue(*t.stopsOwed));
    return out;
}

namespace {

// Everything a transition changes, in one write-out; the logged-in marks,
// whose keys are the device's addresses, reach the file before it returns
// as the record's keys do.
void writeTransition(const std::vector<QNCarrierSession::KeyValue>& values, bool marks,
                     const std::optional<QNCarrierSession::PortalLogout>& logout = std::nullopt) {
    if (values.empty()) return;
    std::vector<settings::JsonValue> written;
    written.reserve(values.size());
    bool through = false;
    for (const QNCarrierSession::KeyValue& kv : values) {
        // The logout form is kept as the object it is.
        if (logout && logout->value() && kv.first == logout->key()) {
            written.emplace_back(kv.first, *logout->value());
        } else {
            written.emplace_back(kv.first, kv.second ? std::optional<platform::Json>(platform::Json(*kv.second))
                                                     : std::nullopt);
        }
        through = through || settings::mustSurviveKill(kv.first);
    }
    // Held as the lent account's readers hold it: an account saved between
    // their read and their removal of an expired one is not the one removed.
    std::lock_guard<std::mutex> held(settings::readModifyWriteMutex());
    settings::setValues(written);
    if (marks && !through) settings::flushNow();
}

bool setsMarks(Kind kind) {
    switch (kind) {
        case Kind::Accepted:
        case Kind::PackageAccepted:
        case Kind::LoggedOut:
        case Kind::OwnAccepted:
        case Kind::OwnLoggedOut:
        case Kind::MarksCleared: return true;
        default: return false;
    }
}

}  // namespace

std::vector<std::string> QNCarrierSession::deviceMarks() {
    std::vector<std::string> marks{QNCommon::getMAC()};
    std::optional<std::string> ip = QNWifiUtil::localWiFiIPAddress();
    if (ip && !ip->empty()) marks.push_back(*ip);
    return marks;
}

namespace {

// The lent account saved now, read under the transition's lock: a grant
// saved since the caller decided what to close is the one kept.
void withSavedGrant(Event& e) {
    if (e.kind == Kind::MarksCleared && !e.marksOnFile) {
        bool any = false;
        for (const std::string& mark : e.marks) any = any || settings::object(mark).has_value();
        e.marksOnFile = any;
    }
    // A session found over at its portal while it was being ended spends
    // its lent account, unless a newer grant is what the file holds.
    const bool endsAtPortal =
        e.kind == Kind::PortalLetGo || e.kind == Kind::PortalLostDevice || e.kind == Kind::MarksCleared;
    if (endsAtPortal && !e.grantClear) e.grantClear = QNCarrierSession::GrantClear{};
    if (e.grantClear && !e.grantClear->savedSessionId) e.grantClear->savedSessionId = QNSettingData::getR2SessionID();
    if (!e.stopsOwed) e.stopsOwed = QNCarrierSession::stopsOwed();
    if ((e.kind == Kind::GrantSaved || e.kind == Kind::GrantLapsed) && !e.saved) {
        e.saved = QNCarrierSession::SavedGrant::onFile();
        // A lapse is judged at the time of this read: one taken before the
        // lock could be older than a grant saved meanwhile.
        if (e.kind == Kind::GrantLapsed) e.now = QNSettingData::getCurTime();
    }
}

// One transition from the record given, under the transition lock: a pair
// the table refuses is logged and writes nothing; any other is written out
// whole before it returns.
std::optional<Transition> stepAndWrite(const std::optional<Record>& now, const Event& e) {
    std::optional<Transition> t = QNCarrierSession::step(now, e);
    if (!t) {
        QNCommon::addLog(platform::formatText("[QNCarrierSession]R2会话[%@]不接受[%@]",
                                              now ? QNCarrierSession::nameOf(now->phase) : "none", QNCarrierSession::nameOf(e.kind)));
        return std::nullopt;
    }
    writeTransition(QNCarrierSession::keysWritten(now, *t), t->marks, t->logout);
    return t;
}

}  // namespace

std::optional<Transition> QNCarrierSession::apply(const Event& event) {
    Event e = event;
    if (e.marks.empty() && setsMarks(e.kind)) e.marks = deviceMarks();
    std::lock_guard<std::mutex> lock(transitionMutex());
    withSavedGrant(e);
    // A record that goes, goes whole in one change; the online clock's
    // start stays for the screen.
    std::optional<Transition> t = stepAndWrite(current(), e);
    if (!t) return std::nullopt;
    {
        std::lock_guard<std::mutex> held(inProcessMutex_);
        if (t->next && t->next->inProcess()) {
            inProcess_ = InProcess{t->next->phase, t->next->type, t->next->sessionId};
        } else {
            inProcess_.reset();
        }
    }
    for (const std::string& line : t->log) QNCommon::addLog(line);
    return t;
}

std::optional<Transition> QNCarrierSession::applyOnFile(const Event& event) {
    Event e = event;
    if (e.marks.empty() && setsMarks(e.kind)) e.marks = deviceMarks();
    std::lock_guard<std::mutex> lock(transitionMutex());
    withSavedGrant(e);
    // The record stays as the file has it: only the keys beside it move.
    std::optional<Transition> t = stepAndWrite(fromFile(), e);
    if (!t) return std::nullopt;
    for (const std::string& line : t->log) QNCommon::addLog(line);
    return t;
}

QNCarrierSession::OwedStop QNCarrierSession::OwedStop::of(const Record& r) { return {r.type, r.sessionId, r.userStop}; }

std::vector<QNCarrierSession::OwedStop> QNCarrierSession::stopsOwed() {
    std::vector<OwedStop> owed;
    const std::optional<std::string> text = settings::text(kStopsOwed);
    if (!text || text->empty()) return owed;
    const std::optional<platform::Json> list = platform::parseJson(*text);
    if (!list || !list->is_array()) return owed;
    for (const platform::Json& item : *list) {
        if (!item.is_object()) continue;
        const auto type = item.find("type");
        const auto id = item.find("sessionId");
        const auto user = item.find("user");
        if (type == item.end() || !type->is_string() || id == item.end() || !id->is_string()) continue;
        if (type->get<std::string>().empty() || id->get<std::string>().empty()) continue;
        owed.push_back({type->get<std::string>(), id->get<std::string>(), user != item.end() && user->is_boolean() && user->get<bool>()});
    }
    return owed;
}

std::optional<Record> QNCarrierSession::fromFile() {
    // Every check of the screen and the flows asks, a dozen keys each time:
    // the record is read again only once the store has changed.
    static auto* last = new core::LastResult<platform::UserDefaults::Stamp, std::optional<Record>>;
    return last->get(settings::stamp(), readCurrent);
}

std::optional<Record> QNCarrierSession::current() const {
    std::optional<Record> r = fromFile();
    if (!r) return r;
    std::lock_guard<std::mutex> held(inProcessMutex_);
    const std::optional<InProcess>& running = inProcess_;
    if (running && running->type == r->type && running->sessionId == r->sessionId && onFile(running->phase) == r->phase) {
        r->phase = running->phase;
        // LoggingOut keeps what the stopped record says of the start.
    }
    return r;
}

std::optional<Record> QNCarrierSession::readCurrent() {
    std::optional<std::string> type = settings::text(kType);
    if (!type || type->empty()) return std::nullopt;
    Record r;
    r.type = *type;
    r.sessionId = settings::textOrEmpty(kSessionId);
    r.start = number(kStart);
    r.grantedSeconds = number(kGranted);
    r.totalSeconds = number(kTotal);
    r.code = settings::clampInt32(settings::parseInt64(settings::text(kCode)).value_or(-1));
    r.network = settings::textOrEmpty(kNetwork);
    r.loginUrl = settings::textOrEmpty(kLoginUrl);
    bool start = true;
    bool stop = false;
    if (std::optional<std::string> reports = settings::text(kReports)) {
        start = hasWord(*reports, "start");
        stop = hasWord(*reports, "stop");
        r.userStop = hasWord(*reports, "user");
    }
    r.phase = phaseOf(settings::text(kState), start, stop);
    if (r.phase == Phase::Posting || r.phase == Phase::Stopped) r.startWent = start;
    return r;
}

int64_t QNCarrierSession::startOf(int64_t now, int64_t grantedSeconds, int64_t totalSeconds) {
    return (totalSeconds > 0 && grantedSeconds > 0) ? now - (totalSeconds - grantedSeconds) : now;
}

void QNCarrierSession::moveDurations(std::optional<int64_t> grantedSeconds, std::optional<int64_t> totalSeconds,
                                     const std::optional<std::string>& grantedText,
                                     const std::optional<std::string>& totalText, std::optional<int64_t> saveTimeOut) {
    if (grantedText) QNCommon::addLog("[QNSettingData saveR2Duration]---" + *grantedText);
    Event e{Kind::DurationsMoved};
    e.grantedSeconds = grantedSeconds;
    e.totalSeconds = totalSeconds;
    e.grantedText = grantedText;
    e.totalText = totalText;
    e.saveTimeOut = saveTimeOut;
    apply(e);
}

std::string QNCarrierSession::grantedTextAfter(const std::optional<std::string>& grantedText) {
    return keepsDuration(grantedText) ? *grantedText : QNSettingData::getR2DurationSeconds();
}

void QNCarrierSession::grantLapsed() { applyOnFile(Event{Kind::GrantLapsed}); }

namespace {

int64_t saveTimeOutSeconds(const std::optional<std::string>& minutes) {
    constexpr int64_t kDefaultMinutes = 5;
    return int64_t(settings::clampInt32(settings::parseInt64(minutes).value_or(kDefaultMinutes))) * 60;
}

int64_t ageAt(int64_t now, const std::optional<std::string>& savedAtMs) {
    return std::llabs(now - settings::parseInt64(savedAtMs).value_or(0) / 1000);
}

}  // namespace

bool QNCarrierSession::SavedGrant::readableAt(int64_t now) const {
    return data && ageAt(now, savedAt) < saveTimeOutSeconds(timeOut);
}

bool QNCarrierSession::SavedGrant::lapsesAt(int64_t now) const {
    if (data) return !readableAt(now);
    return timeOut && *timeOut != kDefaultSaveTimeOut;
}

QNCarrierSession::SavedGrant QNCarrierSession::SavedGrant::onFile() {
    // One grant's keys, never two grants' halves: held as a transition's
    // write-out holds it.
    std::lock_guard<std::mutex> held(settings::readModifyWriteMutex());
    return {settings::text(kGrantData), settings::text(kGrantTime), settings::text(kGrantSaveTimeOut)};
}

void QNCarrierSession::foundLoggedOut() {
    Event e{Kind::FoundLoggedOut};
    e.now = QNSettingData::getCurTime();
    applyOnFile(e);
}

std::optional<int64_t> QNCarrierSession::endTime() const {
    std::optional<Record> r = current();
    if (!r || r->start <= 0) return std::nullopt;
    const int64_t length = lengthOf(r->grantedSeconds, r->totalSeconds);
    if (length <= 0) return std::nullopt;
    return r->start + length;
}

int64_t QNCarrierSession::lengthOf(int64_t grantedSeconds, int64_t totalSeconds) {
    return totalSeconds > 0 ? totalSeconds : grantedSeconds;
}

bool QNCarrierSession::hasEnded() const {
    std::optional<int64_t> end = endTime();
    return end && QNSettingData::getCurTime() >= *end;
}

void QNCarrierSession::finish(const std::string& type) {
    Event e{Kind::PortalLetGo};
    e.type = type;
    apply(e);
}
