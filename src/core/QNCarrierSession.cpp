#include "core/QNCarrierSession.h"

#include <vector>

#include "core/LastResult.h"
#include "core/LentGrant.h"
#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "core/SettingNumbers.h"
#include "core/SettingStore.h"
#include "platform/l10n/Format.h"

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

int64_t number(const char* key) { return settings::parseInt64(settings::text(key)).value_or(0); }

std::string decimal(int64_t n) { return std::to_string(n); }

// A record written before states were kept is a session the portal
// accepted and whose start went out.
State stateOf(const std::optional<std::string>& stored) {
    if (stored == std::optional<std::string>("posting")) return State::Posting;
    if (stored == std::optional<std::string>("stopping")) return State::Stopping;
    return State::Online;
}

std::string reportsText(const QNCarrierSession::Record& r) {
    std::string out;
    if (r.startSent) out += "start";
    if (r.stopSent) out += out.empty() ? "stop" : ",stop";
    if (r.userStop) out += out.empty() ? "user" : ",user";
    return out;
}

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

// The whole record in one write-out; the type goes with it, as it is what
// makes the record a session. clockStart: the online clock's start, which
// a session's begin sets in the same write-out.
void store(const QNCarrierSession::Record& r, std::optional<std::string> clockStart = std::nullopt) {
    std::vector<settings::TextValue> values = {
        {kSessionId, r.sessionId},
        {kStart, decimal(r.start)},
        {kGranted, decimal(r.grantedSeconds)},
        {kTotal, decimal(r.totalSeconds)},
        {kCode, decimal(r.code)},
        {kState, QNCarrierSession::nameOf(r.state)},
        {kNetwork, r.network},
        {kLoginUrl, r.loginUrl},
        {kReports, reportsText(r)},
        {kType, r.type},
    };
    if (clockStart) values.emplace_back(kClockStart, std::move(clockStart));
    settings::setTexts(values);
}

bool sameSession(const std::optional<QNCarrierSession::Record>& kept, const std::string& type,
                 const std::string& sessionId) {
    return kept && kept->type == type && !sessionId.empty() && kept->sessionId == sessionId;
}

}  // namespace

const char* QNCarrierSession::nameOf(State state) {
    switch (state) {
        case State::Posting: return "posting";
        case State::Online: return "online";
        case State::Stopping: return "stopping";
    }
    return "online";
}

std::optional<QNCarrierSession::Record> QNCarrierSession::current() {
    // Every check of the screen and the flows asks, a dozen keys each time:
    // the record is read again only once the store has changed.
    static auto* last = new core::LastResult<platform::UserDefaults::Stamp, std::optional<Record>>;
    return last->get(settings::stamp(), readCurrent);
}

std::optional<QNCarrierSession::Record> QNCarrierSession::readCurrent() {
    std::optional<std::string> type = settings::text(kType);
    if (!type || type->empty()) return std::nullopt;
    Record r;
    r.type = *type;
    r.sessionId = settings::textOrEmpty(kSessionId);
    r.start = number(kStart);
    r.grantedSeconds = number(kGranted);
    r.totalSeconds = number(kTotal);
    r.code = settings::clampInt32(settings::parseInt64(settings::text(kCode)).value_or(-1));
    r.state = stateOf(settings::text(kState));
    r.network = settings::textOrEmpty(kNetwork);
    r.loginUrl = settings::textOrEmpty(kLoginUrl);
    if (std::optional<std::string> reports = settings::text(kReports)) {
        r.startSent = hasWord(*reports, "start");
        r.stopSent = hasWord(*reports, "stop");
        r.userStop = hasWord(*reports, "user");
    } else {
        r.startSent = true;
    }
    return r;
}

std::optional<QNCarrierSession::Record> QNCarrierSession::posting(const std::string& type, const std::string& sessionId,
                                                                  int64_t grantedSeconds, int64_t totalSeconds,
                                                                  int32_t code, const std::string& network,
                                                                  const std::string& loginUrl) {
    std::optional<Record> kept = current();
    std::optional<Record> replaced;
    Record r;
    if (sameSession(kept, type, sessionId) && kept->state != State::Stopping) {
        r = *kept;
    } else {
        replaced = kept;
        r.type = type;
        r.sessionId = sessionId;
        r.grantedSeconds = grantedSeconds;
        r.totalSeconds = totalSeconds;
        r.code = code;
    }
    r.state = State::Posting;
    r.network = network;
    r.loginUrl = loginUrl;
    store(r);
    QNCommon::addLog(platform::formatText("[QNCarrierSession]R2会话提交认证[%@][%@]", type, network));
    return replaced;
}

int64_t QNCarrierSession::startOf(int64_t now, int64_t grantedSeconds, int64_t totalSeconds) {
    return (totalSeconds > 0 && grantedSeconds > 0) ? now - (totalSeconds - grantedSeconds) : now;
}

int64_t QNCarrierSession::begin(const std::string& type, const std::string& sessionId, int64_t grantedSeconds,
                                int64_t totalSeconds, int32_t code) {
    const int64_t now = QNSettingData::getCurTime();
    std::optional<Record> kept = current();
    Record r;
    if (sameSession(kept, type, sessionId) && kept->start > 0) {
        // Logged in again within the same grant (the portal dropped the
        // session, or the application was restarted): the clock goes on.
        r = *kept;
        QNCommon::addLog(platform::formatText("[QNCarrierSession]同一R2会话重新认证，沿用开始时间[%lld]", r.start));
    } else {
        if (sameSession(kept, type, sessionId)) r = *kept;  // the attempt's own record
        r.type = type;
        r.sessionId = sessionId;
        r.grantedSeconds = grantedSeconds;
        r.totalSeconds = totalSeconds;
        r.code = code;
        r.start = startOf(now, grantedSeconds, totalSeconds);
        QNCommon::addLog(platform::formatText("[QNCarrierSession]R2会话开始[%@][%lld]", type, r.start));
    }
    r.state = State::Online;
    store(r, std::to_string(r.start));
    return r.start;
}

std::optional<QNCarrierSession::Record> QNCarrierSession::refused() {
    std::optional<Record> r = current();
    if (!r || r->state != State::Posting) return r;
    if (!r->startSent) {
        finish();
        return std::nullopt;
    }
    r->state = State::Stopping;
    store(*r);
    return r;
}

void QNCarrierSession::startSent() {
    std::optional<Record> r = current();
    if (!r || r->startSent) return;
    r->startSent = true;
    store(*r);
}

void QNCarrierSession::stopSent() {
    std::optional<Record> r = current();
    if (!r || r->stopSent) return;
    r->stopSent = true;
    store(*r);
}

void QNCarrierSession::stopping(bool userStop) {
    std::optional<Record> r = current();
    if (!r || r->state == State::Stopping) return;
    r->state = State::Stopping;
    r->userStop = userStop;
    store(*r);
    QNCommon::addLog(platform::formatText("[QNCarrierSession]R2会话下线中[%@]", r->sessionId));
}

void QNCarrierSession::moveDurations(std::optional<int64_t> grantedSeconds, std::optional<int64_t> totalSeconds) {
    std::optional<Record> r = current();
    if (!r) return;
    const bool moveGranted = grantedSeconds && core::lent::isSaneDuration(*grantedSeconds);
    const bool moveTotal = totalSeconds && core::lent::isSaneDuration(*totalSeconds);
    if (!moveGranted && !moveTotal) return;
    // Both in one write-out: a kill between them cannot leave an end that
    // no reply gave. Only these two keys: the heartbeat moves them off the
    // main loop, where the session's transitions are made.
    settings::setTexts({
        {kGranted, decimal(moveGranted ? *grantedSeconds : r->grantedSeconds)},
        {kTotal, decimal(moveTotal ? *totalSeconds : r->totalSeconds)},
    });
}

std::optional<int64_t> QNCarrierSession::endTime() {
    std::optional<Record> r = current();
    if (!r || r->start <= 0) return std::nullopt;
    const int64_t length = lengthOf(r->grantedSeconds, r->totalSeconds);
    if (length <= 0) return std::nullopt;
    return r->start + length;
}

int64_t QNCarrierSession::lengthOf(int64_t grantedSeconds, int64_t totalSeconds) {
    return totalSeconds > 0 ? totalSeconds : grantedSeconds;
}

bool QNCarrierSession::hasEnded() {
    std::optional<int64_t> end = endTime();
    return end && QNSettingData::getCurTime() >= *end;
}

void QNCarrierSession::finish(const std::string& type) {
    std::optional<Record> r = current();
    if (!r || (!type.empty() && r->type != type)) return;
    QNCommon::addLog("[QNCarrierSession]R2会话结束");
    settings::removeKeys({kType, kSessionId, kStart, kGranted, kTotal, kCode, kState, kNetwork, kLoginUrl, kReports});
}
