/*
 * Sends the session's start, stop and add-duration requests under numeric tags and uses the tag of
 * each reply to decide what happens next. A report's reply or failure goes to its carrier's steps,
 * which receive this object and can send a repeat or set a timer through it; add-duration replies
 * are handled here. The session id is read from the owner as each message is built. Sends and
 * timers raise one counter, which tells a detached background instance when a callback has started
 * nothing more and it can be let go.
 */
#include "connection/CarrierSessionReports.h"

#include <map>

#include "connection/CarrierSessionOwner.h"
#include "connection/CarrierSteps.h"
#include "connection/ConnectionHelpers.h"
#include "connection/QNConnectionStatus.h"
#include "core/Carrier.h"
#include "core/QNAddDurationProtocol.h"
#include "core/QNCarrierSession.h"
#include "core/QNCommon.h"
#include "core/QNDetachedWork.h"
#include "core/QNPstartProtocol.h"
#include "core/QNSettingData.h"
#include "core/QNWifiUtil.h"
#include "core/ReplyFields.h"
#include "core/SettingNumbers.h"
#include "platform/l10n/Format.h"
#include "platform/l10n/Localizer.h"
#include "platform/loop/MainLoop.h"
#include "platform/ui/Hud.h"
#include "wallet/QNExchangedViewController.h"

using platform::ui::Hud;
using platform::localized;

namespace connection {

namespace {


// The attributes of the add-duration events: the network's fixed name and
// the user's province code and city.
std::map<std::string, std::string> addDurationAttributes() {
    return {{"ssid", QNWifiUtil::getNetSSIDName()},
            {"location", QNCommon::getLocation(QNSettingData::getUserProvince())},
            {"city", QNSettingData::getUserCity()}};
}

// A lent session's report a tag of the screen's numbers names: its carrier
// and which report; nothing for the other requests.
struct TaggedReport {
    const core::Carrier* carrier;
    SessionReport report;
};
// Carriers that do not lend are skipped, so their tags find nothing here. The first match wins, so
// tags must differ across lending carriers and across the four reports of each.
std::optional<TaggedReport> reportOfTag(int tag) {
    for (const core::Carrier* carrier : core::carriers()) {
        if (!carrier->lends()) continue;
        const core::CarrierReportTags& tags = carrier->tags;
        if (tag == tags.start) return TaggedReport{carrier, SessionReport::Start};
        if (tag == tags.restart) return TaggedReport{carrier, SessionReport::Restart};
        if (tag == tags.stop) return TaggedReport{carrier, SessionReport::Stop};
        if (tag == tags.restop) return TaggedReport{carrier, SessionReport::Restop};
    }
    return std::nullopt;
}

}  // namespace

std::shared_ptr<CarrierSessionReports> CarrierSessionReports::holding(std::shared_ptr<Screen> screen,
                                                                     std::shared_ptr<CarrierSessionOwner> owner) {
    // The constructor takes a copy of screen for its weak reference, so the shared pointer can be
    // moved into held_ only afterwards.
    auto reports = std::make_shared<CarrierSessionReports>(screen, std::move(owner));
    reports->held_ = std::move(screen);
    // With a shift of -1 a screen tag of 12 goes out as 11, and ownTag turns the reply's 11 back
    // into 12 (11 - (-1)).
    reports->tagShift_ = -1;
    QNDetachedWork::keep(reports);
    return reports;
}

// Does nothing for a screen's own reports, which have no held_. Example: sent_ is 1 when a reply
// arrives; if handling it sends a repeat, sent_ becomes 2 and the object stays, otherwise it is
// released. The release may drop the last lasting reference, so callers make this their final
// step.
void CarrierSessionReports::letGoIfIdle(int sentBefore) {
    if (held_ && sent_ == sentBefore) QNDetachedWork::release(this);
}

int CarrierSessionReports::ownTag(const std::shared_ptr<QNHTTPRequest>& request) const {
    const int tag = requestTag(request);
    // Zero means no tag and must stay zero: taking off a shift of -1 would turn it into tag 1.
    return tag != 0 ? tag - tagShift_ : 0;
}

void CarrierSessionReports::sendTagged(const std::shared_ptr<QNBaseProcotol>& request, int tag, bool backupHost) {
    // Counted before sending, so that the callback that asked for this request sees the change and
    // keeps a detached object alive for the reply.
    ++sent_;
    // The qualified name picks the free function, which this member would otherwise hide.
    // shared_from_this needs the object to be owned by a shared_ptr already.
    connection::sendTagged(request, shared_from_this(), tag + tagShift_, backupHost);
}

// The timer holds only a weak reference, so it does not prolong the object's life, and fn is
// dropped if the object has gone. Setting the timer counts as work started, which keeps a detached
// object until fn has run; the count is then taken afresh around fn.
void CarrierSessionReports::afterMain(double seconds, std::function<void(CarrierSessionReports&)> fn) {
    ++sent_;
    std::weak_ptr<CarrierSessionReports> weak = weak_from_this();
    platform::MainLoop::main().postAfter(seconds, [weak, fn = std::move(fn)] {
        if (auto s = weak.lock()) {
            const int sentBefore = s->sent_;
            fn(*s);
            s->letGoIfIdle(sentBefore);
        }
    });
}

// ---- Reports ----

void CarrierSessionReports::startReport(const core::Carrier& carrier) {
    sendTagged(stepsOf(carrier).startMessage(owner_->reportSessionId()), carrier.tags.start, false);
}

void CarrierSessionReports::restartReport(const core::Carrier& carrier) {
    // Same message as the first start, but its own tag lets the reply be told from the first
    // attempt's.
    sendTagged(stepsOf(carrier).startMessage(owner_->reportSessionId()), carrier.tags.restart, true);
}

void CarrierSessionReports::packageStartReport(const core::Carrier& carrier, const std::string& ssid,
                                               const std::string& tradeId) {
    const CarrierSteps& steps = stepsOf(carrier);
    QNCommon::addLog(steps.packageStartLine);
    // A package session has no session id to send. On a lending carrier the reply is handed on as
    // a Start report, since it carries the same tag.
    if (steps.packageReportsStart) sendTagged(steps.startMessage(""), carrier.tags.start, false);
    // Nobody reads the package report's reply.
    std::make_shared<QNPstartProtocol>(ssid, tradeId)->startRequest(true);
}

void CarrierSessionReports::stopReport(const core::Carrier& carrier, bool isUserStop) {
    sendTagged(stepsOf(carrier).stopMessage(owner_->reportSessionId(), isUserStop), carrier.tags.stop, false);
}

void CarrierSessionReports::restopReport(const core::Carrier& carrier, bool isUserStop) {
    sendTagged(stepsOf(carrier).stopMessage(owner_->reportSessionId(), isUserStop), carrier.tags.restop, true);
}

void CarrierSessionReports::startAddDurationProtocol() {
    QNCommon::addLog("[QNNewMainViewController][startAddDurationProtocol] start");
    sendTagged(std::make_shared<QNAddDurationProtocol>(owner_->reportSessionId()), REQUEST_TYPE_ADD_DURATION, false);
}

// ---- Replies ----

std::optional<int64_t> CarrierSessionReports::replyCode(const std::string& replyText) {
    std::optional<platform::Json> reply = platform::parseJson(replyText);
    if (!reply || !reply->is_object()) return std::nullopt;
    // Nothing here too when the object has no usable code, so callers cannot tell that from a
    // malformed reply.
    return core::reply::integerOf(*reply, "code");
}

void CarrierSessionReports::startConfirmed() {
    if (auto screen = screen_.lock()) {
        if (screen->onLoginNetwork()) {
            screen->showOnline();
        } else {
            // The device has left the network of the login: what the screen
            // shows is the detection's of the network it is on now.
            QNCommon::addLog("[QNNewMainViewController][requestFinished]已离开认证时的网络，不再提示上线成功");
            screen->showButtonEnabled(true);
        }
    }
    // The purchased packages are brought in step with the server, after
    // the user has been shown online.
    platform::MainLoop::main().post([] { QNExchangedViewController::syncPackages(); });
}

void CarrierSessionReports::requestFinished(const std::shared_ptr<QNHTTPRequest>& request) {
    // Taken before the handler runs, so that only what this reply starts is counted.
    const int sentBefore = sent_;
    onFinished(request);
    letGoIfIdle(sentBefore);
}

void CarrierSessionReports::requestFailed(const std::shared_ptr<QNHTTPRequest>& request) {
    const int sentBefore = sent_;
    onFailed(request);
    letGoIfIdle(sentBefore);
}

void CarrierSessionReports::onFinished(const std::shared_ptr<QNHTTPRequest>& request) {
    const int tag = ownTag(request);
    Hud::dismiss();
    if (std::optional<TaggedReport> report = reportOfTag(tag)) {
        // The reply text is always passed here, even when empty; onFailed passes nothing, which is
        // how the steps tell an answer from a failure.
        stepsOf(*report->carrier).reportAnswered(*this, report->report, request->responseString);
        return;
    }
    if (tag == REQUEST_TYPE_ADD_DURATION) addDurationFinished(request->responseString);
}

void CarrierSessionReports::addDurationFinished(const std::string& replyText) {
    // An unreadable reply becomes an empty object: the code reads as 0, so no durations move, yet
    // the button is still enabled again.
    const platform::Json reply = platform::parseJson(replyText).value_or(platform::Json::object());
    const int64_t code = core::reply::integerOf(reply, "code").value_or(0);
    const std::optional<std::string> codeDesc = core::reply::textOf(reply, "codeDesc");
    const int64_t totalDuration = core::reply::integerOf(reply, "totalDuration").value_or(0);
    const int64_t reminderDuration = core::reply::integerOf(reply, "reminderDuration").value_or(0);
    auto screen = screen_.lock();
    if (code == 100) {
        if (!QNSettingData::getR2Duration().empty() && totalDuration >= 1) {
            // A duration the reply leaves out (or gives as 0) keeps the
            // stored one: storing 0 would end the session at the next check.
            // The session's end moves with the time bought, and the lent
            // account's durations with it.
            // The lent account stays saved for the grant it has now, in the
            // same write-out.
            const std::optional<std::string> grantedText =
                reminderDuration >= 1 ? std::optional<std::string>(platform::formatText("%lld", reminderDuration)) : std::nullopt;
            const std::optional<int64_t> timeOut =
                lentTimeOutMinutes(core::settings::parseInt64(QNCarrierSession::grantedTextAfter(grantedText)));
            owner_->moveDurations(reminderDuration, totalDuration, grantedText, platform::formatText("%lld", totalDuration),
                                  timeOut);
            // Comes after moveDurations, so that the end is armed from the durations just stored.
            if (screen) screen->armSessionEnd();
            if (timeOut) {
                QNCommon::addLog(platform::formatText(
                    "[QNNewMainViewController][requestFinished]AddDuration，R2认证成功，重新设置R2周期[%lld+5]", *timeOut));
            }
        }
        // Counted for every reply with code 100, including one whose durations were not stored.
        QNCommon::mobClickEventAttributes("ios_monitor_add_duration_success", addDurationAttributes());
    }
    if (screen) screen->showAddDurationEnabled(true);
    Hud::dismiss();
    showAlertMessage(codeDesc.value_or(""));
}

void CarrierSessionReports::onFailed(const std::shared_ptr<QNHTTPRequest>& request) {
    const int tag = ownTag(request);
    // A session report's failure hands over to its repeat or a logout,
    // which closes the overlay where it is to go.
    if (std::optional<TaggedReport> report = reportOfTag(tag)) {
        stepsOf(*report->carrier).reportAnswered(*this, report->report, std::nullopt);
        return;
    }
    if (tag == REQUEST_TYPE_ADD_DURATION) {
        Hud::showError(localized("QNAddDurationFail"), 1.0);
        if (auto screen = screen_.lock()) screen->showAddDurationEnabled(true);
        QNCommon::mobClickEventAttributes("ios_monitor_add_duration_error", addDurationAttributes());
        // Returns before the dismiss below, which would otherwise close the error just shown.
        return;
    }
    Hud::dismiss();
}

}  // namespace connection
