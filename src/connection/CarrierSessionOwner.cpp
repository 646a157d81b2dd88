#include "connection/CarrierSessionOwner.h"

#include <functional>
#include <memory>

#include "connection/CarrierLogins.h"
#include "connection/ConnectionHelpers.h"
#include "connection/QNConnectionStatus.h"
#include "core/QNCommon.h"
#include "core/QNDetachedWork.h"
#include "core/QNHTTPUtil.h"
#include "core/QNSettingData.h"
#include "core/ReplyFields.h"
#include "platform/l10n/Format.h"
#include "portal/QNCMCCR2StopProtocol.h"
#include "portal/QNChinaNetR2StopProtocol.h"

namespace connection {

namespace {

using Record = QNCarrierSession::Record;

// The session whose logout runs in this process. Not kept on disk: a
// logout under way when the process ended is resumed after the relaunch
// from the record's state.
std::optional<std::string> gLogoutUnderWay;
// The session whose start report chain runs in this process. The record
// says the start went out only once that chain has ended; cut short by a
// quit or a kill, the relaunch sends it again.
std::optional<std::string> gStartUnderWay;

// The maker heard, or is hearing, of the session's start: it is owed a stop.
bool startReported(const Record& r) { return r.startSent || (gStartUnderWay && *gStartUnderWay == r.sessionId); }

int64_t grantSeconds(const std::string& text) { return core::reply::leadingInteger(text).value_or(0); }

std::shared_ptr<QNBaseProcotol> stopReportOf(const Record& r) {
    if (r.type == "ChinaNet") return std::make_shared<QNChinaNetR2StopProtocol>(r.sessionId, r.userStop);
    return std::make_shared<QNCMCCR2StopProtocol>(r.sessionId, r.userStop);
}

// The stop report of a session away from its portal (the portal let it
// go, or a new grant is asked for), with its one repeat on the backup host.
// Nothing waits for it, so it is kept as detached work until the last
// reply; ended, if any, runs then.
class LetGoStopReport : public QNHTTPRequestDelegate, public std::enable_shared_from_this<LetGoStopReport> {
public:
    explicit LetGoStopReport(Record record, std::function<void()> ended = {})
        : record_(std::move(record)), ended_(std::move(ended)) {}

    void send(const char* logLine = "[QNCarrierSession]R2会话已离开门户，发送stop[%@]") {
        QNDetachedWork::keep(shared_from_this());
        QNCommon::addLog(platform::formatText(logLine, record_.sessionId));
        connection::sendTagged(stopReportOf(record_), shared_from_this(), tag(), false);
    }
    void requestFinished(const std::shared_ptr<QNHTTPRequest>&) override { end(); }
    void requestFailed(const std::shared_ptr<QNHTTPRequest>& request) override {
        (void)request;
        if (!repeated_) {
            repeated_ = true;
            connection::sendTagged(stopReportOf(record_), shared_from_this(), tag(), true);
            return;
        }
        end();
    }

private:
    int tag() const {
        const bool chinaNet = record_.type == "ChinaNet";
        if (repeated_) return chinaNet ? REQUEST_TYPE_CHINANET_R2_RESTOP : REQUEST_TYPE_CMCC_R2_RESTOP;
        return chinaNet ? REQUEST_TYPE_CHINANET_R2_STOP : REQUEST_TYPE_CMCC_R2_STOP;
    }
    void end() {
        std::function<void()> then = std::move(ended_);
        std::shared_ptr<LetGoStopReport> self = shared_from_this();
        QNDetachedWork::release(this);
        if (then) then();
    }
    Record record_;
    std::function<void()> ended_;
    bool repeated_ = false;
};

// The stop report a let-go record is owed, sent; the record goes.
void closeLetGo(const Record& r) {
    if (startReported(r) && !r.stopSent) std::make_shared<LetGoStopReport>(r)->send();
}

}  // namespace

std::optional<Record> sessionOn(const Carrier& carrier) {
    std::optional<Record> r = QNCarrierSession::current();
    if (!r || r->type != carrier.name) return std::nullopt;
    return r;
}

std::string reportSessionId() {
    if (std::optional<Record> r = QNCarrierSession::current(); r && !r->sessionId.empty()) return r->sessionId;
    return QNSettingData::getR2SessionID();
}

void postingLentAccount(const Carrier& carrier, const std::string& network, const std::string& loginUrl) {
    std::optional<Record> replaced = QNCarrierSession::posting(
        carrier.name, QNSettingData::getR2SessionID(), grantSeconds(QNSettingData::getR2DurationSeconds()),
        grantSeconds(QNSettingData::getR2TotalDurationSeconds()), QNSettingData::getR2CountDataCode(), network,
        loginUrl);
    if (replaced) closeLetGo(*replaced);
}

void postingPackage(const Carrier& carrier, const std::string& network, const std::string& loginUrl) {
    std::optional<Record> replaced = QNCarrierSession::posting(carrier.name, "", 0, 0, -1, network, loginUrl);
    if (replaced) closeLetGo(*replaced);
}

std::optional<std::string> unansweredPostOn(const Carrier& carrier, const std::string& network) {
    std::optional<Record> r = sessionOn(carrier);
    if (!r || r->state != QNCarrierSession::State::Posting || r->loginUrl.empty() || r->network != network) {
        return std::nullopt;
    }
    // A lent post whose account is not the one saved now; a package's has no
    // session id, and its card is chosen again.
    if (!r->sessionId.empty() && r->sessionId != QNSettingData::getR2SessionID()) return std::nullopt;
    return r->loginUrl;
}

bool claimStartReport(const Carrier& carrier) {
    std::optional<Record> r = sessionOn(carrier);
    if (r && startReported(*r)) {
        QNCommon::addLog(platform::formatText("[QNCarrierSession]R2会话已发送过start[%@]", r->sessionId));
        return false;
    }
    gStartUnderWay = r ? std::optional<std::string>(r->sessionId) : std::nullopt;
    return true;
}

void startReportEnded(const char* type) {
    std::optional<Record> r = QNCarrierSession::current();
    if (r && r->type == type && gStartUnderWay && *gStartUnderWay == r->sessionId) QNCarrierSession::startSent();
    gStartUnderWay.reset();
}

void lentLoginRefused() {
    std::optional<Record> r = QNCarrierSession::refused();
    if (!r || r->state != QNCarrierSession::State::Stopping) return;
    closeLetGo(*r);
    QNCarrierSession::finish();
}

bool logoutUnderWay() {
    std::optional<Record> r = QNCarrierSession::current();
    return gLogoutUnderWay && r && r->state == QNCarrierSession::State::Stopping && r->sessionId == *gLogoutUnderWay;
}

void logoutEnded() { gLogoutUnderWay.reset(); }

void processEnded() {
    gLogoutUnderWay.reset();
    gStartUnderWay.reset();
}

std::optional<bool> beginStop(const Carrier& carrier, bool user) {
    std::optional<Record> r = sessionOn(carrier);
    gLogoutUnderWay = r ? std::optional<std::string>(r->sessionId) : std::nullopt;
    if (!r) {
        // A lent session without its record had it taken by another
        // carrier's login, which reported its stop if one was owed; the
        // session id of the moment is that login's grant.
        if (carrier.onLentAccount && carrier.onLentAccount()) return std::nullopt;
        return user;  // a package session: its stop goes as it always did
    }
    const bool resumed = r->state == QNCarrierSession::State::Stopping;
    QNCarrierSession::stopping(user);
    if (!startReported(*r) || r->stopSent) return std::nullopt;
    return resumed ? r->userStop : user;
}

void stopExchangeEnded(const char* type) {
    std::optional<Record> r = QNCarrierSession::current();
    if (r && r->type == type && r->state == QNCarrierSession::State::Stopping) QNCarrierSession::stopSent();
}

void beforeNewGrant(std::function<void()> then) {
    std::optional<Record> r = QNCarrierSession::current();
    if (!r || !startReported(*r) || r->stopSent || logoutUnderWay()) {
        then();
        return;
    }
    QNCarrierSession::stopping(false);
    r->userStop = false;
    const std::string sessionId = r->sessionId;
    std::make_shared<LetGoStopReport>(*r, [sessionId, then = std::move(then)] {
        // Answered or not (the next grant request tells the server when it
        // ended), the stop is not sent again; the portal's logout follows
        // back on its hotspot.
        std::optional<Record> now = QNCarrierSession::current();
        if (now && now->sessionId == sessionId && now->state == QNCarrierSession::State::Stopping) {
            QNCarrierSession::stopSent();
        }
        then();
    })->send("[QNCarrierSession]获取新的R2账号前，先结束未结束的R2会话，发送stop[%@]");
}

std::optional<std::string> closingSessionId(const char* type) {
    std::optional<Record> r = QNCarrierSession::current();
    if (!r || r->type != type || r->sessionId.empty()) return std::nullopt;
    return r->sessionId;
}

bool savedLentAccountIsOf(const std::optional<std::string>& closing) {
    if (!closing || QNSettingData::getR2SessionID() == *closing) return true;
    QNCommon::addLog(platform::formatText("[QNCarrierSession]保留较新的R2账号[%@]", QNSettingData::getR2SessionID()));
    return false;
}

void sessionLetGo(const Carrier& carrier) {
    std::optional<Record> r = sessionOn(carrier);
    if (!r) return;
    closeLetGo(*r);
    QNCarrierSession::finish(carrier.name);
}

}  // namespace connection
