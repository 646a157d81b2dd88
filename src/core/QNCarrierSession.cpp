#include "core/QNCarrierSession.h"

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

int64_t number(const char* key) { return settings::parseInt64(settings::text(key)).value_or(0); }

}  // namespace

std::optional<QNCarrierSession::Record> QNCarrierSession::current() {
    std::optional<std::string> type = settings::text(kType);
    if (!type || type->empty()) return std::nullopt;
    Record r;
    r.type = *type;
    r.sessionId = settings::textOrEmpty(kSessionId);
    r.start = number(kStart);
    r.grantedSeconds = number(kGranted);
    r.totalSeconds = number(kTotal);
    r.code = settings::clampInt32(settings::parseInt64(settings::text(kCode)).value_or(-1));
    return r;
}

int64_t QNCarrierSession::begin(const std::string& type, const std::string& sessionId, int64_t grantedSeconds,
                                int64_t totalSeconds, int32_t code) {
    const int64_t now = QNSettingData::getCurTime();
    std::optional<Record> kept = current();
    int64_t start;
    if (kept && kept->type == type && !sessionId.empty() && kept->sessionId == sessionId) {
        // Logged in again within the same grant (the portal dropped the
        // session, or the application was restarted): the clock goes on.
        start = kept->start;
        QNCommon::addLog(platform::formatText("[QNCarrierSession]同一R2会话重新认证，沿用开始时间[%lld]", start));
    } else {
        start = (totalSeconds > 0 && grantedSeconds > 0) ? now - (totalSeconds - grantedSeconds) : now;
        // The type goes last: it is what makes the record a session.
        settings::setText(kSessionId, sessionId);
        settings::setText(kStart, std::to_string(start));
        settings::setText(kGranted, std::to_string(grantedSeconds));
        settings::setText(kTotal, std::to_string(totalSeconds));
        settings::setText(kCode, std::to_string(code));
        settings::setText(kType, type);
        QNCommon::addLog(platform::formatText("[QNCarrierSession]R2会话开始[%@][%lld]", type, start));
    }
    settings::setText(kClockStart, std::to_string(start));
    return start;
}

void QNCarrierSession::moveDurations(std::optional<int64_t> grantedSeconds, std::optional<int64_t> totalSeconds) {
    if (!current()) return;
    if (grantedSeconds && core::lent::isSaneDuration(*grantedSeconds)) {
        settings::setText(kGranted, std::to_string(*grantedSeconds));
    }
    if (totalSeconds && core::lent::isSaneDuration(*totalSeconds)) settings::setText(kTotal, std::to_string(*totalSeconds));
}

std::optional<int64_t> QNCarrierSession::endTime() {
    std::optional<Record> r = current();
    if (!r) return std::nullopt;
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
    for (const char* key : {kType, kSessionId, kStart, kGranted, kTotal, kCode}) settings::remove(key);
}
