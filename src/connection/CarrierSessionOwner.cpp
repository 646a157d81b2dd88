#include "connection/CarrierSessionOwner.h"

#include <functional>
#include <memory>

#include "connection/CarrierSteps.h"
#include "connection/ConnectionHelpers.h"
#include "connection/QNConnectionStatus.h"
#include "core/Carrier.h"
#include "core/QNCommon.h"
#include "core/QNDetachedWork.h"
#include "core/QNHTTPUtil.h"
#include "core/QNSettingData.h"
#include "core/ReplyFields.h"
#include "core/SettingNumbers.h"
#include "core/SettingStore.h"
#include "platform/l10n/Format.h"
#include "platform/loop/MainLoop.h"
#include "platform/notify/NotificationCenter.h"

namespace connection {

namespace {

using Record = QNCarrierSession::Record;
using Phase = QNCarrierSession::Phase;
using Kind = QNCarrierSession::EventKind;
using Event = QNCarrierSession::Event;
using Report = QNCarrierSession::Report;

int64_t grantSeconds(const std::string& text) { return core::reply::leadingInteger(text).value_or(0); }

// A lent login's context, gathered once from the saved grant when the
// attempt starts (its post, or a portal found holding the device); every
// later step of the session takes it from the record.
QNCarrierSession::Attempt lentAttempt(const core::Carrier& carrier, const std::string& network,
                                      const std::string& loginUrl) {
    return {carrier.name, QNSettingData::getR2SessionID(), grantSeconds(QNSettingData::getR2DurationSeconds()),
            grantSeconds(QNSettingData::getR2TotalDurationSeconds()), QNSettingData::getR2CountDataCode(), network,
            loginUrl};
}

// The carrier whose reports a session's stop goes as: a session of no
// known lending carrier was always reported as China Mobile's.
const core::Carrier& reportingCarrier(const QNCarrierSession::OwedStop& stop) {
    const core::Carrier* carrier = core::carrierNamed(stop.type);
    if (carrier == nullptr || !carrier->lends()) carrier = core::carrierFor(QN_NET_KIND_CMCC);
    return *carrier;
}

std::shared_ptr<QNBaseProcotol> stopReportOf(const QNCarrierSession::OwedStop& stop) {
    return stepsOf(reportingCarrier(stop)).stopMessage(stop.sessionId, stop.userStop);
}

// The stop report of a session away from its portal (the portal let it
// go, a new grant is asked for, or its stop is still owed), with its one
// repeat on the backup host. Nothing waits for it, so it is kept as
// detached work until the last reply; ended, if any, runs then with
// whether the maker answered (any reply counts).
class LetGoStopReport : public QNHTTPRequestDelegate, public std::enable_shared_from_this<LetGoStopReport> {
public:
    LetGoStopReport(QNCarrierSession::OwedStop stop, std::function<void(bool)> ended)
        : stop_(std::move(stop)), ended_(std::move(ended)) {}

    void send(const char* logLine) {
        QNDetachedWork::keep(shared_from_this());
        QNCommon::addLog(platform::formatText(logLine, stop_.sessionId));
        connection::sendTagged(stopReportOf(stop_), shared_from_this(), tag(), false);
    }
    void requestFinished(const std::shared_ptr<QNHTTPRequest>&) override { end(true); }
    void requestFailed(const std::shared_ptr<QNHTTPRequest>& request) override {
        (void)request;
        if (!repeated_) {
            repeated_ = true;
            connection::sendTagged(stopReportOf(stop_), shared_from_this(), tag(), true);
            return;
        }
        end(false);
    }

private:
    int tag() const {
        const core::CarrierReportTags& tags = reportingCarrier(stop_).tags;
        return repeated_ ? tags.restop : tags.stop;
    }
    void end(bool answered) {
        std::function<void(bool)> then = std::move(ended_);
        std::shared_ptr<LetGoStopReport> self = shared_from_this();
        QNDetachedWork::release(this);
        if (then) then(answered);
    }
    QNCarrierSession::OwedStop stop_;
    std::function<void(bool)> ended_;
    bool repeated_ = false;
};

}  // namespace

void CarrierSessionOwner::sendStop(const QNCarrierSession::OwedStop& stop, const char* logLine,
                                   std::function<void(bool)> whenOver) {
    stopsInFlight_.insert(keyOf(stop));
    std::weak_ptr<CarrierSessionOwner> weak = weak_from_this();
    std::make_shared<LetGoStopReport>(stop, [weak, stop, whenOver = std::move(whenOver)](bool answered) {
        if (auto owner = weak.lock()) {
            owner->stopsInFlight_.erase(keyOf(stop));
            if (answered) {
                Event e{Kind::StopDelivered};
                e.delivered = stop;
                owner->apply(e);
            }
        }
        if (whenOver) whenOver(answered);
    })->send(logLine);
}

void CarrierSessionOwner::sendOwedStop(const std::optional<QNCarrierSession::Transition>& t) {
    if (!t || t->report != Report::Stop || !t->reportFor) return;
    const QNCarrierSession::OwedStop stop = QNCarrierSession::OwedStop::of(*t->reportFor);
    if (stopsInFlight_.count(keyOf(stop)) != 0) return;
    sendStop(stop, "[QNCarrierSession]R2会话已离开门户，发送stop[%@]");
}

void CarrierSessionOwner::deliverOwedStops() {
    for (const QNCarrierSession::OwedStop& stop : QNCarrierSession::stopsOwed()) {
        if (stopsInFlight_.count(keyOf(stop)) != 0) continue;
        sendStop(stop, "[QNCarrierSession]补发未送达的R2 stop[%@]");
    }
}

std::optional<QNCarrierSession::Transition> CarrierSessionOwner::apply(const Event& e) {
    const Ending before = endingHere();
    std::optional<QNCarrierSession::Transition> t = session_.apply(e);
    endingMayHaveChanged(before);
    return t;
}

void CarrierSessionOwner::endingMayHaveChanged(Ending before) const {
    if (endingHere() == before) return;
    // Told at once on the main loop, so that no frame shows the session as
    // it was; the screen draws from the answer and makes no transition.
    auto tell = [] { platform::NotificationCenter::defaultCenter().post(kQNNotificationSessionEndingChanged); };
    if (platform::MainLoop::main().isLoopThread()) tell();
    else platform::MainLoop::main().post(tell);
}

std::optional<QNCarrierSession::Transition> CarrierSessionOwner::fire(Kind kind) { return apply(Event{kind}); }

bool CarrierSessionOwner::loggedIn() const { return QNSettingData::isLogined(); }

std::shared_ptr<QNCountBean> CarrierSessionOwner::lentAccount(const Carrier& carrier) const {
    return carrier.lentAccount ? carrier.lentAccount() : nullptr;
}

std::optional<Record> CarrierSessionOwner::sessionOn(const Carrier& carrier) const {
    std::optional<Record> r = session_.current();
    if (!r || r->type != carrier.name) return std::nullopt;
    return r;
}

ShownSession CarrierSessionOwner::shownSession(const Carrier* carrier) const {
    return shown_.get({core::settings::stamp(), carrier}, [&] {
        ShownSession s;
        s.clockStart = QNSettingData::getStartTime();
        s.grantType = QNSettingData::getR2CountDataType();
        s.grantCode = QNSettingData::getR2CountDataCode();
        s.grantedSeconds = QNSettingData::getR2DurationSeconds();
        s.totalSeconds = QNSettingData::getR2TotalDurationSeconds();
        s.withCoupon = QNSettingData::isGetR2WithCoupon();
        s.lent = carrier && onLentSession(*carrier);
        return s;
    });
}

std::string CarrierSessionOwner::reportSessionId() const {
    if (std::optional<Record> r = session_.current(); r && !r->sessionId.empty()) return r->sessionId;
    return QNSettingData::getR2SessionID();
}

void CarrierSessionOwner::posting(const QNCarrierSession::Attempt& attempt) {
    Event e{Kind::Posted};
    e.attempt = attempt;
    sendOwedStop(apply(e));
}

bool CarrierSessionOwner::postingLentAccount(const Carrier& carrier, const std::string& network, const std::string& loginUrl) {
    if (!lentAccount(carrier)) {
        QNCommon::addLog("[QNCarrierSession]R2账号已随结束的会话用完，不再认证");
        return false;
    }
    posting(lentAttempt(carrier, network, loginUrl));
    return true;
}

void CarrierSessionOwner::postingPackage(const Carrier& carrier, const std::string& network, const std::string& loginUrl) {
    posting({carrier.name, "", 0, 0, -1, network, loginUrl});
}

void CarrierSessionOwner::packageLoginAccepted(const Carrier& carrier,
                                               const std::optional<QNCarrierSession::PortalLogout>& logout,
                                               std::optional<int64_t> saveTimeOut) {
    Event e{Kind::PackageAccepted};
    e.attempt = {carrier.name, "", 0, 0, -1, "", ""};
    e.now = QNSettingData::getCurTime();
    e.logout = logout;
    e.saveTimeOut = saveTimeOut;
    sendOwedStop(apply(e));
}

bool CarrierSessionOwner::onLentSession(const Carrier& carrier) const {
    if (std::optional<Record> r = sessionOn(carrier)) return r->lent();
    return carrier.onLentAccount && carrier.onLentAccount();
}

void CarrierSessionOwner::lentLoginAccepted(const Carrier& carrier,
                                            const std::optional<QNCarrierSession::PortalLogout>& logout,
                                            std::optional<int64_t> saveTimeOut) {
    std::optional<Record> r = sessionOn(carrier);
    Event e{Kind::Accepted};
    if (r && r->phase == Phase::Posting && !r->sessionId.empty()) {
        e.attempt = {r->type, r->sessionId, r->grantedSeconds, r->totalSeconds, r->code, r->network, r->loginUrl};
    } else {
        e.attempt = lentAttempt(carrier, "", "");
    }
    e.now = QNSettingData::getCurTime();
    e.logout = logout;
    e.saveTimeOut = saveTimeOut;
    sendOwedStop(apply(e));
}

std::optional<std::string> CarrierSessionOwner::unansweredPostOn(const Carrier& carrier, const std::string& network) const {
    std::optional<Record> r = sessionOn(carrier);
    if (!r || r->phase != Phase::Posting || r->loginUrl.empty() || r->network != network) return std::nullopt;
    // A lent post whose account is not the one saved now; a package's has no
    // session id, and its card is chosen again.
    if (!r->sessionId.empty() && r->sessionId != QNSettingData::getR2SessionID()) return std::nullopt;
    return r->loginUrl;
}

CarrierSessionOwner::StartReport CarrierSessionOwner::claimStartReport(const Carrier& carrier) {
    std::optional<Record> r = sessionOn(carrier);
    if (r && r->stopping()) {
        QNCommon::addLog(platform::formatText("[QNCarrierSession]R2会话下线中，不发送start[%@]", r->sessionId));
        return StartReport::Stopping;
    }
    if (r && (r->startSent() || r->phase == Phase::Starting)) {
        QNCommon::addLog(platform::formatText("[QNCarrierSession]R2会话已发送过start[%@]", r->sessionId));
        return StartReport::Sent;
    }
    if (r) fire(Kind::StartSent);
    return StartReport::Send;
}

void CarrierSessionOwner::startReportEnded(const char* type, const std::optional<std::string>& result) {
    Event e{Kind::StartAnswered};
    e.type = type;
    e.startResult = result;
    apply(e);
}

void CarrierSessionOwner::lentLoginRefused(const std::optional<QNCarrierSession::PortalLogout>& logout) {
    const std::optional<Record> posted = session_.current();
    Event refused{Kind::Refused};
    refused.logout = logout;
    std::optional<QNCarrierSession::Transition> t = apply(refused);
    // A post within a session whose start went out, refused: the session is
    // over at the portal, its stop goes out and the record with it. (One
    // being ended already goes on with its own logout.)
    const bool endsHere = posted && posted->phase == Phase::Posting;
    if (endsHere && t && t->next && t->next->phase == Phase::Stopping) sendOwedStop(fire(Kind::PortalLostDevice));
}

CarrierSessionOwner::Ending CarrierSessionOwner::endingOf(const Carrier& carrier) const {
    std::optional<Record> r = sessionOn(carrier);
    if (!r || !r->stopping()) return Ending::None;
    if (r->phase == Phase::StopSending || r->phase == Phase::LoggingOut) return Ending::Running;
    if (endedHere_ == endedOf(*r)) return Ending::None;
    // What resumes it is the logout of a lent session on its hotspot while
    // the device is held for it; without its stop owed, only a portal
    // logout that can still be tried.
    if (!carrier.lentAccount || !loggedIn()) return Ending::None;
    const CarrierSteps& steps = stepsOf(carrier);
    if (!r->stopOwed() && steps.portalLogoutKept && !steps.portalLogoutKept()) return Ending::None;
    return Ending::Pending;
}

CarrierSessionOwner::Ending CarrierSessionOwner::endingHere() const {
    const Carrier* carrier = core::currentCarrier();
    return carrier ? endingOf(*carrier) : Ending::None;
}

CarrierSessionOwner::EndNow CarrierSessionOwner::endNowHere() const {
    const Carrier* carrier = core::currentCarrier();
    if (!carrier || !carrier->lentAccount) return EndNow::None;
    // The record keeps the session's own id: a newer grant does not end
    // it, and its reports still go under that id.
    std::optional<Record> r = sessionOn(*carrier);
    if (!r) return EndNow::None;
    const bool stopping = r->stopping();
    if (!stopping && !session_.hasEnded()) return EndNow::None;
    // Once the portal has let the device go, the check that finds it so
    // ends the session; nothing is logged out here meanwhile.
    if (!loggedIn()) return EndNow::None;
    if (endingOf(*carrier) == Ending::Running || endScheduled_ == endedOf(*r)) return EndNow::Running;
    if (!stopping) return EndNow::Due;
    // A session whose stop is not owed (any more) and whose portal logout
    // cannot be tried (what it needs is gone) has nothing left to do here:
    // the portal ends it.
    const CarrierSteps& steps = stepsOf(*carrier);
    if (!r->stopOwed() && steps.portalLogoutKept && !steps.portalLogoutKept()) return EndNow::None;
    return EndNow::Resume;
}

bool CarrierSessionOwner::scheduleEnd() {
    const Carrier* carrier = core::currentCarrier();
    std::optional<Record> r = carrier ? sessionOn(*carrier) : std::nullopt;
    if (!r || endNowHere() == EndNow::Running) return false;
    endScheduled_ = endedOf(*r);
    return true;
}

void CarrierSessionOwner::scheduledEndStarted() { endScheduled_.reset(); }

void CarrierSessionOwner::logoutEnded() {
    const Ending before = endingHere();
    if (std::optional<Record> r = session_.current(); r && r->stopping()) endedHere_ = endedOf(*r);
    session_.apply(Event{Kind::LogoutEnded});
    endingMayHaveChanged(before);
}

std::optional<bool> CarrierSessionOwner::beginStop(const Carrier& carrier, bool user) {
    std::optional<Record> r = sessionOn(carrier);
    if (!r) {
        // A lent session without its record had it taken by another
        // carrier's login, which reported its stop if one was owed; the
        // session id of the moment is that login's grant.
        if (carrier.onLentAccount && carrier.onLentAccount()) return std::nullopt;
        return user;  // a package session: its stop goes as it always did
    }
    // The user's, or the session's time is up (or its package's). A session
    // being ended stays as the first asked, so a logout resumed after a
    // restart says what that one asked.
    Event asked{user ? Kind::StopAsked : Kind::Due};
    asked.user = user;
    apply(asked);
    std::optional<QNCarrierSession::Transition> sent = fire(Kind::StopSent);
    if (!sent || sent->report != Report::Stop) return std::nullopt;
    chainStop_ = QNCarrierSession::OwedStop::of(*sent->reportFor);
    stopsInFlight_.insert(keyOf(*chainStop_));
    return chainStop_->userStop;
}

void CarrierSessionOwner::stopExchangeEnded(const char* type, bool heard, std::optional<int64_t> logoutFailTime) {
    Event e{Kind::StopAnswered};
    e.type = type;
    e.stopHeard = heard;
    e.logoutFailTime = logoutFailTime;
    apply(e);
    if (!chainStop_ || chainStop_->type != type) return;
    // The chain's stop answered takes it off the stops owed too, where the
    // session went before the answer came (the portal let the device go).
    const QNCarrierSession::OwedStop stop = *chainStop_;
    chainStop_.reset();
    stopsInFlight_.erase(keyOf(stop));
    if (heard) {
        Event d{Kind::StopDelivered};
        d.delivered = stop;
        apply(d);
    }
}

void CarrierSessionOwner::beforeNewGrant(std::function<void()> then) {
    // Stops still owed for sessions over go first, without waiting.
    deliverOwedStops();
    std::optional<Record> r = session_.current();
    if (!r || !r->stopOwed()) {
        then();
        return;
    }
    if (!r->stopping()) fire(Kind::Due);
    std::optional<QNCarrierSession::Transition> sent = fire(Kind::StopSent);
    if (!sent || sent->report != Report::Stop) {
        then();
        return;
    }
    const QNCarrierSession::OwedStop stop = QNCarrierSession::OwedStop::of(*sent->reportFor);
    std::weak_ptr<CarrierSessionOwner> weak = weak_from_this();
    sendStop(stop, "[QNCarrierSession]获取新的R2账号前，先结束未结束的R2会话，发送stop[%@]",
             [weak, stop, then = std::move(then)](bool answered) {
                 // Answered, the stop is not sent again; failed on both hosts,
                 // it is owed until the maker answers it (and the next grant
                 // request tells the server when it ended). The portal's
                 // logout follows back on its hotspot.
                 if (auto owner = weak.lock()) {
                     std::optional<Record> now = owner->session_.current();
                     if (now && now->sessionId == stop.sessionId && now->phase == Phase::StopSending) {
                         Event e{Kind::StopAnswered};
                         e.stopHeard = answered;
                         if (!answered) e.logoutFailTime = QNSettingData::getCurTime();
                         owner->apply(e);
                         owner->fire(Kind::LogoutEnded);
                     }
                 }
                 then();
             });
}

std::optional<std::string> CarrierSessionOwner::closingSessionId(const char* type) const {
    std::optional<Record> r = session_.current();
    if (!r || r->type != type || r->sessionId.empty()) return std::nullopt;
    return r->sessionId;
}

void CarrierSessionOwner::sessionLoggedOut(const char* type, std::vector<std::string> logoutKeys,
                                           std::optional<QNCarrierSession::GrantClear> grant) {
    Event e{Kind::LoggedOut};
    e.type = type;
    e.logoutKeys = std::move(logoutKeys);
    e.grantClear = std::move(grant);
    // Its stop went out on the way here.
    apply(e);
}

void CarrierSessionOwner::sessionLetGo(const Carrier& carrier) {
    Event e{Kind::PortalLetGo};
    e.type = carrier.name;
    sendOwedStop(apply(e));
}

void CarrierSessionOwner::moveDurations(std::optional<int64_t> grantedSeconds, std::optional<int64_t> totalSeconds,
                                        const std::optional<std::string>& grantedText,
                                        const std::optional<std::string>& totalText, std::optional<int64_t> saveTimeOut) {
    session_.moveDurations(grantedSeconds, totalSeconds, grantedText, totalText, saveTimeOut);
}

std::optional<int64_t> CarrierSessionOwner::lentAccountTimeOut(const Carrier& carrier) const {
    // Asked before the acceptance, whose write-out takes it: the grant is
    // the one the acceptance takes, its post's (lentLoginAccepted).
    std::optional<Record> r = sessionOn(carrier);
    if (r && r->phase == Phase::Posting && r->lent()) return lentTimeOutMinutes(r->grantedSeconds);
    return lentTimeOutMinutes(core::settings::parseInt64(QNSettingData::getR2DurationSeconds()));
}

void CarrierSessionOwner::foundLoggedOut() { QNCarrierSession::foundLoggedOut(); }

void CarrierSessionOwner::marksCleared() {
    Event e{Kind::MarksCleared};
    if (const Carrier* carrier = core::currentCarrier()) e.type = carrier->name;
    sendOwedStop(apply(e));
}

void CarrierSessionOwner::saveGrant(QNCarrierSession::Grant grant) {
    if (grant.grantedSeconds) QNCommon::addLog("[QNSettingData saveR2Duration]---" + *grant.grantedSeconds);
    if (grant.savedAt.empty()) grant.savedAt = QNCommon::getTime();
    Event e{Kind::GrantSaved};
    e.grant = std::move(grant);
    apply(e);
}

void CarrierSessionOwner::clearGrant(const std::optional<std::string>& closing, bool spent) {
    Event e{Kind::GrantCleared};
    e.grantClear = QNCarrierSession::GrantClear{closing, std::nullopt, spent};
    apply(e);
}

void CarrierSessionOwner::startResultKnown(const std::string& result) {
    Event e{Kind::StartResultKnown};
    e.startResult = result;
    apply(e);
}

void CarrierSessionOwner::ownLoginAccepted(const std::optional<QNCarrierSession::PortalLogout>& logout) {
    Event e{Kind::OwnAccepted};
    e.now = QNSettingData::getCurTime();
    e.logout = logout;
    apply(e);
}

void CarrierSessionOwner::ownLoggedOut() { fire(Kind::OwnLoggedOut); }

void CarrierSessionOwner::finish(const std::string& type) {
    const Ending before = endingHere();
    session_.finish(type);
    endingMayHaveChanged(before);
}

}  // namespace connection
