#include "connection/CarrierSessionOwner.h"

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

int64_t grantSeconds(const std::string& text) { return core::reply::leadingInteger(text).value_or(0); }

std::shared_ptr<QNBaseProcotol> stopReportOf(const Record& r) {
    if (r.type == "ChinaNet") return std::make_shared<QNChinaNetR2StopProtocol>(r.sessionId, r.userStop);
    return std::make_shared<QNCMCCR2StopProtocol>(r.sessionId, r.userStop);
}

// The stop report of a session the portal has let go already, with its
// one repeat on the backup host; nothing waits for it, so it is kept as
// detached work until the last reply.
class LetGoStopReport : public QNHTTPRequestDelegate, public std::enable_shared_from_this<LetGoStopReport> {
public:
    explicit LetGoStopReport(Record record) : record_(std::move(record)) {}

    void send() {
        QNDetachedWork::keep(shared_from_this());
        QNCommon::addLog(platform::formatText("[QNCarrierSession]R2会话已离开门户，发送stop[%@]", record_.sessionId));
        connection::sendTagged(stopReportOf(record_), shared_from_this(), tag(), false);
    }
    void requestFinished(const std::shared_ptr<QNHTTPRequest>&) override { QNDetachedWork::release(this); }
    void requestFailed(const std::shared_ptr<QNHTTPRequest>& request) override {
        (void)request;
        if (!repeated_) {
            repeated_ = true;
            connection::sendTagged(stopReportOf(record_), shared_from_this(), tag(), true);
            return;
        }
        QNDetachedWork::release(this);
    }

private:
    int tag() const {
        const bool chinaNet = record_.type == "ChinaNet";
        if (repeated_) return chinaNet ? REQUEST_TYPE_CHINANET_R2_RESTOP : REQUEST_TYPE_CMCC_R2_RESTOP;
        return chinaNet ? REQUEST_TYPE_CHINANET_R2_STOP : REQUEST_TYPE_CMCC_R2_STOP;
    }
    Record record_;
    bool repeated_ = false;
};

// The stop report a let-go record is owed, sent; the record goes.
void closeLetGo(const Record& r) {
    if (r.startSent && !r.stopSent) std::make_shared<LetGoStopReport>(r)->send();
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

std::optional<std::string> unansweredPostOn(const Carrier& carrier, const std::string& network) {
    std::optional<Record> r = sessionOn(carrier);
    if (!r || r->state != QNCarrierSession::State::Posting || r->loginUrl.empty() || r->network != network) {
        return std::nullopt;
    }
    if (r->sessionId != QNSettingData::getR2SessionID()) return std::nullopt;  // not the account saved now
    return r->loginUrl;
}

bool claimStartReport(const Carrier& carrier) {
    std::optional<Record> r = sessionOn(carrier);
    if (r && r->startSent) {
        QNCommon::addLog(platform::formatText("[QNCarrierSession]R2会话已发送过start[%@]", r->sessionId));
        return false;
    }
    QNCarrierSession::startSent();
    return true;
}

void lentLoginRefused() {
    std::optional<Record> r = QNCarrierSession::refused();
    if (!r || r->state != QNCarrierSession::State::Stopping) return;
    closeLetGo(*r);
    QNCarrierSession::finish();
}

std::optional<bool> beginStop(const Carrier& carrier, bool user) {
    std::optional<Record> r = sessionOn(carrier);
    if (!r) {
        // A lent session without its record had it taken by another
        // carrier's login, which reported its stop if one was owed; the
        // session id of the moment is that login's grant.
        if (carrier.onLentAccount && carrier.onLentAccount()) return std::nullopt;
        return user;  // a package session: its stop goes as it always did
    }
    const bool resumed = r->state == QNCarrierSession::State::Stopping;
    QNCarrierSession::stopping(user);
    if (!r->startSent || r->stopSent) return std::nullopt;
    return resumed ? r->userStop : user;
}

void stopExchangeEnded(const char* type) {
    std::optional<Record> r = QNCarrierSession::current();
    if (r && r->type == type && r->state == QNCarrierSession::State::Stopping) QNCarrierSession::stopSent();
}

void sessionLetGo(const Carrier& carrier) {
    std::optional<Record> r = sessionOn(carrier);
    if (!r) return;
    closeLetGo(*r);
    QNCarrierSession::finish(carrier.name);
}

}  // namespace connection
