// The requests the connection screen sends to the maker's server with
// itself as delegate, told apart by their "RequestType" tag.

#include "connection/CarrierSessionOwner.h"
#include "connection/ConnectionHelpers.h"
#include "connection/QNNewMainViewController.h"
#include "core/QNAddDurationProtocol.h"
#include "core/QNCarrierSession.h"
#include "core/QNCommon.h"
#include "core/QNPfsyncProtocol.h"
#include "core/QNPstartProtocol.h"
#include "core/QNSettingData.h"
#include "core/QNWifiUtil.h"
#include "core/ReplyFields.h"
#include "platform/l10n/Format.h"
#include "platform/l10n/Localizer.h"
#include "platform/loop/MainLoop.h"
#include "platform/ui/Hud.h"
#include "portal/QNCMCCR2StartProtocol.h"
#include "portal/QNCMCCR2StopProtocol.h"
#include "portal/QNCMCCWisprParam.h"
#include "portal/QNChinaNetR2StartProtocol.h"
#include "portal/QNChinaNetR2StopProtocol.h"
#include "wallet/QNExchangedViewController.h"
#include "wallet/QNPfsyncList.h"

using namespace platform::ui;

using connection::requestTag;

namespace {

std::string localized(const char* key) { return platform::Localizer::shared().text(key); }

// The reply's "code"; nothing when the reply is no JSON object.
std::optional<int64_t> replyCode(const std::shared_ptr<QNHTTPRequest>& request) {
    // Text that is no JSON, JSON that is no object and an object without a code all end as an
    // empty result. Callers compare it with 100, and an empty optional never equals 100, so an
    // unreadable reply takes the same path as a refusal.
    std::optional<platform::Json> reply = platform::parseJson(request->responseString);
    if (!reply || !reply->is_object()) return std::nullopt;
    return core::reply::integerOf(*reply, "code");
}

// The attributes of the add-duration events: the network's fixed name and
// the user's province code and city.
std::map<std::string, std::string> addDurationAttributes() {
    return {{"ssid", QNWifiUtil::getNetSSIDName()},
            {"location", QNCommon::getLocation(QNSettingData::getUserProvince())},
            {"city", QNSettingData::getUserCity()}};
}

// Whether a failed request leaves the overlay alone: the tags whose own
// handling shows a result or hands over to a logout that closes it.
bool failureKeepsOverlay(int tag) {
    // The cases are literal numbers, not the REQUEST_TYPE names used elsewhere, so renumbering a
    // tag does not carry over to this list. A tag that is not listed has its overlay dismissed at
    // the end of requestFailed.
    switch (tag) {
        case 3: case 4: case 7: case 8: case 9: case 10: case 11: case 12: case 17: case 18: case 20: case 777777:
            return true;
        default:
            return false;
    }
}

}  // namespace

// The cast goes across from the view controller base to the delegate interface, hence dynamic.
// shared_from_this needs the screen to be owned by a shared_ptr already, so no request can be sent
// from its constructor.
std::shared_ptr<QNHTTPRequestDelegate> QNNewMainViewController::requestDelegate() {
    return std::dynamic_pointer_cast<QNHTTPRequestDelegate>(shared_from_this());
}

// The tag is the link between a request and its outcome: requestFinished and requestFailed switch
// on it alone. In this file backupHost is false for a first send and true for the repeat of a
// start or stop report.
void QNNewMainViewController::sendTagged(const std::shared_ptr<QNBaseProcotol>& request, int tag, bool backupHost) {
    connection::sendTagged(request, requestDelegate(), tag, backupHost);
}

// Without a user id nothing is sent, so neither reply handler runs and a caller must not wait for
// one. The reply is read into the card list only when the tag is REQUEST_TYPE_PACKAGE_SYNC.
void QNNewMainViewController::updateData(int tag) {
    if (QNSettingData::getUserID().empty()) return;
    sendTagged(std::make_shared<QNPfsyncProtocol>(std::string("[]")), tag, false);
}

// ---- Session reports ----

namespace {

// The China Mobile start report, with the values of the moment: the lent
// session (empty for a package), the portal's logout address, the network
// and the earlier account's id.
std::shared_ptr<QNCMCCR2StartProtocol> cmccStartReport(const std::string& sessionId) {
    // Everything but the session id is read when the report is built. A repeat therefore carries
    // the logout address and network name of its own moment, not those of the first report.
    return std::make_shared<QNCMCCR2StartProtocol>(sessionId, QNCMCCWisprParam::getCMCCLogoutUrl(), QNCommon::getSSID(),
                                                   QNSettingData::getRid());
}

}  // namespace

// Starts the report chain: a reply with code 100 leads to startConfirmed, while any other reply or
// a failed send leads to restartCMCCReport.
void QNNewMainViewController::useCMCCStartProtocol() {
    sendTagged(cmccStartReport(connection::reportSessionId()), REQUEST_TYPE_CMCC_R2_START, false);
}

// The last attempt of the chain. Its outcome is only stored as "Y" or "N"; it is neither repeated
// nor followed by a logout.
void QNNewMainViewController::useCMCCReStartProtocol() {
    sendTagged(cmccStartReport(connection::reportSessionId()), REQUEST_TYPE_CMCC_R2_RESTART, true);
}

// Two reports go out. The start report has an empty session id but the same tag as a lent
// session's, so its reply is handled the same way. The ssid argument serves the package report
// alone; the start report reads the current network name itself.
void QNNewMainViewController::useCMCCPStartProtocolTradeId(const std::string& ssid, const std::string& tradeId) {
    QNCommon::addLog("[QNNewMainViewController][useCMCCPStartProtocol]CMCCQuorel享包认证成功，发送pstart消息");
    sendTagged(cmccStartReport(""), REQUEST_TYPE_CMCC_R2_START, false);
    // Nobody reads the package report's reply.
    std::make_shared<QNPstartProtocol>(ssid, tradeId)->startRequest(true);
}

void QNNewMainViewController::useChinaNetStartProtocol() {
    sendTagged(std::make_shared<QNChinaNetR2StartProtocol>(connection::reportSessionId(), QNCommon::getSSID()),
               REQUEST_TYPE_CHINANET_R2_START, false);
}

// Its outcome decides whether the session survives: code 100 shows the user online, anything else
// logs the device out.
void QNNewMainViewController::useChinaNetReStartProtocol() {
    sendTagged(std::make_shared<QNChinaNetR2StartProtocol>(connection::reportSessionId(), QNCommon::getSSID()),
               REQUEST_TYPE_CHINANET_R2_RESTART, true);
}

// Sends the package report alone. No tagged start report goes with it, so this path does not reach
// startConfirmed through requestFinished.
void QNNewMainViewController::useChinaNetPStartProtocolTradeId(const std::string& ssid, const std::string& tradeId) {
    QNCommon::addLog("[QNNewMainViewController][useChinaNetStartProtocol]ChinaNetQuorel享包认证成功，发送pstart消息");
    std::make_shared<QNPstartProtocol>(ssid, tradeId)->startRequest(true);
}

// The report comes before the portal logout, which the reply handlers start: any reply leads to
// logoutCMCCWifi(true), a failed send to one repeat, and a failed repeat to logoutCMCCWifi(false).
void QNNewMainViewController::CMCCStopR2Protocol(bool isUserStop) {
    sendTagged(std::make_shared<QNCMCCR2StopProtocol>(connection::reportSessionId(), isUserStop),
               REQUEST_TYPE_CMCC_R2_STOP, false);
}

void QNNewMainViewController::CMCCReStopR2Protocol(bool isUserStop) {
    sendTagged(std::make_shared<QNCMCCR2StopProtocol>(connection::reportSessionId(), isUserStop),
               REQUEST_TYPE_CMCC_R2_RESTOP, true);
}

// Follows the same chain as the China Mobile stop: the logout waits for a reply or for the repeat
// to fail, so at most two reports precede it.
void QNNewMainViewController::ChinaNetStopR2Protocol(bool isUserStop) {
    sendTagged(std::make_shared<QNChinaNetR2StopProtocol>(connection::reportSessionId(), isUserStop),
               REQUEST_TYPE_CHINANET_R2_STOP, false);
}

void QNNewMainViewController::ChinaNetReStopR2Protocol(bool isUserStop) {
    sendTagged(std::make_shared<QNChinaNetR2StopProtocol>(connection::reportSessionId(), isUserStop),
               REQUEST_TYPE_CHINANET_R2_RESTOP, true);
}

void QNNewMainViewController::startAddDurationProtocol() {
    QNCommon::addLog("[QNNewMainViewController][startAddDurationProtocol] start");
    sendTagged(std::make_shared<QNAddDurationProtocol>(connection::reportSessionId()), REQUEST_TYPE_ADD_DURATION,
               false);
}

void QNNewMainViewController::onTouchuAddDurationFunction(const std::shared_ptr<platform::ui::Button>&) {
    const int32_t remainder = QNSettingData::getRemainderTime();
    const int64_t fee = QNSettingData::getR2FeeDefaultDuration();
    // Time can be added only when strictly less than the default duration is left. With a default
    // of 3600, a remainder of 3599 sends the request, while 3600 only shows the alert.
    if (remainder < fee) {
        // Keeps a second tap from sending another request while this one is under way. Both
        // outcomes, addDurationFinished and the failure branch of requestFailed, enable the button
        // again.
        mainContentView_->updateAddDurationBtnEnable(false);
        Hud::show(localized("QNAddDurationing"), HudMask::Clear);
        startAddDurationProtocol();
    } else {
        connection::showAlertMessage(platform::Localizer::shared().format("QNHasEnoughTime", remainder, fee));
    }
}

// ---- Replies ----

void QNNewMainViewController::afterMain(double seconds, std::function<void(QNNewMainViewController&)> fn) {
    // Only a weak reference waits in the loop, so a pending step does not keep a closed screen
    // alive; if the screen is gone by then, the step is dropped.
    std::weak_ptr<ViewController> weak = weak_from_this();
    platform::MainLoop::main().postAfter(seconds, [weak, fn = std::move(fn)] {
        if (auto s = std::static_pointer_cast<QNNewMainViewController>(weak.lock())) fn(*s);
    });
}

void QNNewMainViewController::startConfirmed() {
    if (onLoginNetwork()) {
        // The status first: a logged-in session's status dismisses the
        // overlay, and the success text must outlast that.
        setStatusConnectedOrStatusOK();
        onMain([](QNNewMainViewController& s) {
            Hud::showSuccess(localized("QNGetOnlineSuccess"));
            if (s.mainContentView_) s.mainContentView_->updateBtnEnable(true);
        });
    } else {
        // The device has left the network of the login: what the screen
        // shows is the detection's of the network it is on now.
        QNCommon::addLog("[QNNewMainViewController][requestFinished]已离开认证时的网络，不再提示上线成功");
        if (mainContentView_) mainContentView_->updateBtnEnable(true);
    }
    // Stored on both branches: the server has confirmed the start even if the device has since
    // moved to another network.
    QNSettingData::saveR2StartResult(std::string("Y"));
    // The purchased packages are brought in step with the server, after
    // the user has been shown online.
    platform::MainLoop::main().post([] { std::make_shared<QNExchangedViewController>()->updateData(); });
}

void QNNewMainViewController::restartCMCCReport(bool replied) {
    // The main loop goes on meanwhile; the repeat goes out after 1 s and
    // the user is shown online 4 s later, whatever the repeat's reply.
    afterMain(1.0, [replied](QNNewMainViewController& s) {
        // The flag only decides whether this line is logged; on a failed send, requestFailed has
        // already written its own.
        if (replied) {
            QNCommon::addLog("[QNNewMainViewController][requestFinished]R2 start发送成功，但接受返回信息异常，重试发送 start信息");
        }
        s.useCMCCReStartProtocol();
        s.afterMain(4.0, [](QNNewMainViewController& s) {
            // Checked only now because about 5 s have passed since the first report's outcome (1 s
            // before the repeat, 4 s after it). Off the login network the button comes back
            // without a success text.
            if (!s.onLoginNetwork()) {
                if (s.mainContentView_) s.mainContentView_->updateBtnEnable(true);
                return;
            }
            // Unlike startConfirmed, this path neither stores a start result nor syncs the
            // packages; the result is left to the repeat's own reply.
            s.setStatusConnectedOrStatusOK();
            s.onMain([](QNNewMainViewController& s) {
                Hud::showSuccess(localized("QNGetOnlineSuccess"));
                if (s.mainContentView_) s.mainContentView_->updateBtnEnable(true);
            });
        });
    });
}

void QNNewMainViewController::requestFinished(const std::shared_ptr<QNHTTPRequest>& request) {
    const int tag = requestTag(request);
    // Must come before the switch, since a branch may put up a text of its own, which a later
    // dismissal would remove.
    Hud::dismiss();
    switch (tag) {
        case REQUEST_TYPE_PACKAGE_SYNC:
            // The list is replaced as a whole, not merged with the one held before.
            pfsyncList_ = QNPfsyncList::fromSyncReply(request->responseString);
            break;
        case REQUEST_TYPE_CMCC_R2_START:
            if (replyCode(request) == 100) {
                QNCommon::addLog("[QNNewMainViewController][requestFinished] start发送成功");
                startConfirmed();
            } else {
                restartCMCCReport(true);
            }
            break;
        case REQUEST_TYPE_CMCC_R2_RESTART:
            // An unconfirmed repeat is only recorded as "N" and the session goes on, whereas the
            // ChinaNet repeat ends in a logout.
            QNSettingData::saveR2StartResult(std::string(replyCode(request) == 100 ? "Y" : "N"));
            break;
        case REQUEST_TYPE_CMCC_R2_STOP:
        case REQUEST_TYPE_CMCC_R2_RESTOP:
            // Any reply confirms the stop; its content is not read.
            QNCommon::addLog(tag == REQUEST_TYPE_CMCC_R2_STOP
                                 ? "[QNNewMainViewController][requestFinished]R2 stop信息发成功"
                                 : "[QNNewMainViewController][requestFinished]R2 stop重试信息发送成功");
            // Passes true because the server answered; the call after a failed repeat in
            // requestFailed passes false.
            logoutCMCCWifi(true);
            break;
        case REQUEST_TYPE_CHINANET_R2_START:
        case REQUEST_TYPE_CHINANET_R2_RESTART:
            // The first report and its repeat share the success path. They part only when
            // unconfirmed: the first leads to the repeat, the repeat to the logout, which limits
            // the chain to two reports.
            if (replyCode(request) == 100) {
                QNCommon::addLog(tag == REQUEST_TYPE_CHINANET_R2_START
                                     ? "[QNNewMainViewController][requestFinished]ChinaNet R2 start发送成功"
                                     : "[QNNewMainViewController][requestFinished]ChinaNet R2 restart发送成功");
                startConfirmed();
            } else if (tag == REQUEST_TYPE_CHINANET_R2_START) {
                afterMain(1.0, [](QNNewMainViewController& s) {
                    QNCommon::addLog("[QNNewMainViewController][requestFinished]ChinaNet R2 start发送成功，但接受返回信息异常，重试发送 start信息");
                    s.useChinaNetReStartProtocol();
                });
            } else {
                afterMain(1.0, [](QNNewMainViewController& s) {
                    QNCommon::addLog("[QNNewMainViewController][requestFinished]ChinaNet R2 restart发送成功，但接受返回信息异常， 开始logout ChinaNet");
                    // The flags differ by cause in this file: false, false when the start was not
                    // confirmed; true, true when a stop was answered; true, false when the
                    // repeated stop could not be sent.
                    s.logoutChinaNetWifiStopSuccess(false, false);
                    QNSettingData::saveR2StartResult(std::string("N"));
                });
            }
            break;
        case REQUEST_TYPE_CHINANET_R2_STOP:
        case REQUEST_TYPE_CHINANET_R2_RESTOP:
            QNCommon::addLog(platform::formatText(tag == REQUEST_TYPE_CHINANET_R2_STOP
                                                      ? "[QNNewMainViewController][requestFinished]ChinaNet R2 stop信息发成功,[%@]"
                                                      : "[QNNewMainViewController][requestFinished]ChinaNet R2 restop信息发成功,[%@]",
                                                  request->responseString));
            logoutChinaNetWifiStopSuccess(true, true);
            break;
        case REQUEST_TYPE_ADD_DURATION:
            addDurationFinished(request->responseString);
            break;
        default:
            break;
    }
}

void QNNewMainViewController::addDurationFinished(const std::string& replyText) {
    // Unreadable text becomes an empty object, so code falls to 0, no duration is touched and the
    // alert text is empty.
    const platform::Json reply = platform::parseJson(replyText).value_or(platform::Json::object());
    const int64_t code = core::reply::integerOf(reply, "code").value_or(0);
    const std::optional<std::string> codeDesc = core::reply::textOf(reply, "codeDesc");
    const int64_t totalDuration = core::reply::integerOf(reply, "totalDuration").value_or(0);
    const int64_t reminderDuration = core::reply::integerOf(reply, "reminderDuration").value_or(0);
    if (code == 100) {
        // The durations change only when one is already stored and the reply brings a total of at
        // least 1. With code 100, a total of 7200 and a reminder of 0, the stored total becomes
        // 7200 and the stored duration stays. If the condition fails, code 100 still counts as a
        // success event.
        if (!QNSettingData::getR2Duration().empty() && totalDuration >= 1) {
            // A duration the reply leaves out (or gives as 0) keeps the
            // stored one: storing 0 would end the session at the next check.
            if (reminderDuration >= 1) QNSettingData::saveR2Duration(platform::formatText("%lld", reminderDuration));
            QNSettingData::saveR2TotalDuration(platform::formatText("%lld", totalDuration));
            // The session's end moves with the time bought.
            QNCarrierSession::moveDurations(reminderDuration, totalDuration);
            armSessionEnd();
            connection::saveLentTimeOut("[QNNewMainViewController][requestFinished]AddDuration，R2认证成功，重新设置R2周期[%lld+5]");
        }
        QNCommon::mobClickEventAttributes("ios_monitor_add_duration_success", addDurationAttributes());
    }
    // Reached for refusals as well as successes, so the button disabled by the tap always comes
    // back once a reply is in.
    if (mainContentView_) mainContentView_->updateAddDurationBtnEnable(true);
    Hud::dismiss();
    // The server's own description is shown whatever the code was, and it is the only thing that
    // tells the user of a refusal.
    connection::showAlertMessage(codeDesc.value_or(""));
}

// Handles requests that brought no reply; a reply with a bad code goes to requestFinished instead.
// A failed first start or stop report is repeated once, and a failed repeat ends the chain.
void QNNewMainViewController::requestFailed(const std::shared_ptr<QNHTTPRequest>& request) {
    const int tag = requestTag(request);
    switch (tag) {
        case REQUEST_TYPE_CMCC_R2_START:
            QNCommon::addLog("[QNNewMainViewController][requestFailed]R2 start信息发送失败，开始重试发送");
            restartCMCCReport(false);
            break;
        case REQUEST_TYPE_CMCC_R2_RESTART:
            // No logout follows: the delayed step set up by restartCMCCReport still shows the user
            // online if the device is on the login network.
            QNSettingData::saveR2StartResult(std::string("N"));
            QNCommon::mobClickEventAttributes("ios_monitor_start_fail", connection::locationAttributes("CMCC"));
            break;
        case REQUEST_TYPE_CHINANET_R2_START:
            // Waits 1 s before the repeat, as for an unconfirmed reply; the stop reports below are
            // repeated at once.
            afterMain(1.0, [](QNNewMainViewController& s) {
                QNCommon::addLog("[QNNewMainViewController][requestFailed]ChinaNet R2 start信息发送失败，开始重试发送");
                s.useChinaNetReStartProtocol();
            });
            break;
        case REQUEST_TYPE_CHINANET_R2_RESTART:
            QNCommon::addLog("[QNNewMainViewController][requestFailed]ChinaNet R2 restart信息发送失败，开始logout ChinaNet");
            // Runs at once, while a repeat that was answered without code 100 waits 1 s before the
            // same call.
            logoutChinaNetWifiStopSuccess(false, false);
            QNCommon::mobClickEventAttributes("ios_monitor_start_fail", connection::locationAttributes("ChinaNet"));
            break;
        case REQUEST_TYPE_CMCC_R2_STOP:
            // The repeat always reports a user stop, whatever the first said.
            QNCommon::addLog("[QNNewMainViewController][requestFailed]R2 stop失败，重试stop");
            CMCCReStopR2Protocol(true);
            break;
        case REQUEST_TYPE_CMCC_R2_RESTOP:
            QNCommon::addLog("[QNNewMainViewController][requestFailed]R2 重试stop失败，开始登出R2,重试stop失败不影响登出");
            // The logout does not depend on the server having heard of the stop, so an unreachable
            // server cannot keep the user logged in.
            logoutCMCCWifi(false);
            QNCommon::mobClickEventAttributes("ios_monitor_stop_fail", connection::locationAttributes("CMCC"));
            break;
        case REQUEST_TYPE_CHINANET_R2_STOP:
            QNCommon::addLog("[QNNewMainViewController][requestFailed]ChinaNet R2 stop失败，重试stop");
            // Sent as a user stop too, even when the first report said otherwise.
            ChinaNetReStopR2Protocol(true);
            break;
        case REQUEST_TYPE_CHINANET_R2_RESTOP:
            QNCommon::addLog("[QNNewMainViewController][requestFailed]ChinaNet R2 restop失败，开始logout chinanet");
            logoutChinaNetWifiStopSuccess(true, false);
            QNCommon::mobClickEventAttributes("ios_monitor_stop_fail", connection::locationAttributes("ChinaNet"));
            break;
        case REQUEST_TYPE_ADD_DURATION:
            // The return at the end of this branch skips the dismissal after the switch, which
            // could take this error text off the screen.
            Hud::showError(localized("QNAddDurationFail"), 1.0);
            if (mainContentView_) mainContentView_->updateAddDurationBtnEnable(true);
            QNCommon::mobClickEventAttributes("ios_monitor_add_duration_error", addDurationAttributes());
            return;
        default:
            // A failed package sync keeps the list it had and shows nothing.
            break;
    }
    if (!failureKeepsOverlay(tag)) Hud::dismiss();
}

