#include "connection/CarrierSessionReports.h"

#include <map>

#include "connection/CarrierSessionOwner.h"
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

using platform::ui::Hud;

namespace connection {

namespace {

std::string localized(const char* key) { return platform::Localizer::shared().text(key); }

// The reply's "code"; nothing when the reply is no JSON object.
std::optional<int64_t> replyCode(const std::shared_ptr<QNHTTPRequest>& request) {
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

// Whether a failed report leaves the overlay alone: the reports whose own
// handling shows a result or hands over to a logout that closes it.
bool failureKeepsOverlay(int tag) {
    switch (tag) {
        case REQUEST_TYPE_CMCC_R2_START:
        case REQUEST_TYPE_CMCC_R2_STOP:
        case REQUEST_TYPE_CMCC_R2_RESTART:
        case REQUEST_TYPE_CMCC_R2_RESTOP:
        case REQUEST_TYPE_CHINANET_R2_STOP:
        case REQUEST_TYPE_CHINANET_R2_RESTOP:
            return true;
        default:
            return false;
    }
}

// The China Mobile start report, with the values of the moment: the lent
// session (empty for a package), the portal's logout address, the network
// and the earlier account's id.
std::shared_ptr<QNCMCCR2StartProtocol> cmccStartReport(const std::string& sessionId) {
    return std::make_shared<QNCMCCR2StartProtocol>(sessionId, QNCMCCWisprParam::getCMCCLogoutUrl(), QNCommon::getSSID(),
                                                   QNSettingData::getRid());
}

// The carrier whose start report carries tag (one of the lending carriers').
const core::Carrier& carrierOfStart(int tag) {
    for (const core::Carrier* carrier : core::carriers()) {
        if (carrier->lends() && carrier->tags.start == tag) return *carrier;
    }
    return *core::carrierFor(QN_NET_KIND_CMCC);
}

// A lent session's start report on carrier, the one place its message
// differs between the carriers.
std::shared_ptr<QNBaseProcotol> startReportOf(const core::Carrier& carrier, const std::string& sessionId) {
    if (carrier.kind == QN_NET_KIND_CMCC) return cmccStartReport(sessionId);
    return std::make_shared<QNChinaNetR2StartProtocol>(sessionId, QNCommon::getSSID());
}

}  // namespace

std::shared_ptr<CarrierSessionReports> CarrierSessionReports::holding(std::shared_ptr<Screen> screen,
                                                                     std::shared_ptr<CarrierSessionOwner> owner) {
    auto reports = std::make_shared<CarrierSessionReports>(screen, std::move(owner));
    reports->held_ = std::move(screen);
    reports->tagShift_ = -1;
    QNDetachedWork::keep(reports);
    return reports;
}

void CarrierSessionReports::letGoIfIdle(int sentBefore) {
    if (held_ && sent_ == sentBefore) QNDetachedWork::release(this);
}

int CarrierSessionReports::ownTag(const std::shared_ptr<QNHTTPRequest>& request) const {
    const int tag = requestTag(request);
    return tag != 0 ? tag - tagShift_ : 0;
}

void CarrierSessionReports::sendTagged(const std::shared_ptr<QNBaseProcotol>& request, int tag, bool backupHost) {
    ++sent_;
    connection::sendTagged(request, shared_from_this(), tag + tagShift_, backupHost);
}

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
    sendTagged(startReportOf(carrier, owner_->reportSessionId()), carrier.tags.start, false);
}

void CarrierSessionReports::restartReport(const core::Carrier& carrier) {
    sendTagged(startReportOf(carrier, owner_->reportSessionId()), carrier.tags.restart, true);
}

void CarrierSessionReports::useCMCCPStartProtocolTradeId(const std::string& ssid, const std::string& tradeId) {
    QNCommon::addLog("[QNNewMainViewController][useCMCCPStartProtocol]CMCCQuorel享包认证成功，发送pstart消息");
    sendTagged(cmccStartReport(""), REQUEST_TYPE_CMCC_R2_START, false);
    // Nobody reads the package report's reply.
    std::make_shared<QNPstartProtocol>(ssid, tradeId)->startRequest(true);
}

void CarrierSessionReports::useChinaNetPStartProtocolTradeId(const std::string& ssid, const std::string& tradeId) {
    QNCommon::addLog("[QNNewMainViewController][useChinaNetStartProtocol]ChinaNetQuorel享包认证成功，发送pstart消息");
    std::make_shared<QNPstartProtocol>(ssid, tradeId)->startRequest(true);
}

void CarrierSessionReports::CMCCStopR2Protocol(bool isUserStop) {
    sendTagged(std::make_shared<QNCMCCR2StopProtocol>(owner_->reportSessionId(), isUserStop), REQUEST_TYPE_CMCC_R2_STOP, false);
}

void CarrierSessionReports::CMCCReStopR2Protocol(bool isUserStop) {
    sendTagged(std::make_shared<QNCMCCR2StopProtocol>(owner_->reportSessionId(), isUserStop), REQUEST_TYPE_CMCC_R2_RESTOP, true);
}

void CarrierSessionReports::ChinaNetStopR2Protocol(bool isUserStop) {
    sendTagged(std::make_shared<QNChinaNetR2StopProtocol>(owner_->reportSessionId(), isUserStop),
               REQUEST_TYPE_CHINANET_R2_STOP, false);
}

void CarrierSessionReports::ChinaNetReStopR2Protocol(bool isUserStop) {
    sendTagged(std::make_shared<QNChinaNetR2StopProtocol>(owner_->reportSessionId(), isUserStop),
               REQUEST_TYPE_CHINANET_R2_RESTOP, true);
}

void CarrierSessionReports::startAddDurationProtocol() {
    QNCommon::addLog("[QNNewMainViewController][startAddDurationProtocol] start");
    sendTagged(std::make_shared<QNAddDurationProtocol>(owner_->reportSessionId()), REQUEST_TYPE_ADD_DURATION, false);
}

// ---- Replies ----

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

void CarrierSessionReports::restartCMCCReport(bool replied) {
    // The main loop goes on meanwhile; the repeat goes out after 1 s and
    // the user is shown online 4 s later, whatever the repeat's reply.
    afterMain(1.0, [replied](CarrierSessionReports& r) {
        if (replied) {
            QNCommon::addLog("[QNNewMainViewController][requestFinished]R2 start发送成功，但接受返回信息异常，重试发送 start信息");
        }
        r.restartReport(*core::carrierFor(QN_NET_KIND_CMCC));
        r.afterMain(4.0, [](CarrierSessionReports& r) {
            auto screen = r.screen_.lock();
            if (!screen) return;
            if (screen->onLoginNetwork()) screen->showOnline();
            else screen->showButtonEnabled(true);
        });
    });
}

void CarrierSessionReports::requestFinished(const std::shared_ptr<QNHTTPRequest>& request) {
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
    auto screen = screen_.lock();
    switch (tag) {
        case REQUEST_TYPE_CMCC_R2_START:
            if (replyCode(request) == 100) {
                QNCommon::addLog("[QNNewMainViewController][requestFinished] start发送成功");
                owner_->startReportEnded("CMCC", "Y");
                startConfirmed();
            } else {
                restartCMCCReport(true);
            }
            break;
        case REQUEST_TYPE_CMCC_R2_RESTART:
            owner_->startReportEnded("CMCC", replyCode(request) == 100 ? "Y" : "N");
            break;
        case REQUEST_TYPE_CMCC_R2_STOP:
        case REQUEST_TYPE_CMCC_R2_RESTOP:
            // Any reply confirms the stop; its content is not read.
            QNCommon::addLog(tag == REQUEST_TYPE_CMCC_R2_STOP
                                 ? "[QNNewMainViewController][requestFinished]R2 stop信息发成功"
                                 : "[QNNewMainViewController][requestFinished]R2 stop重试信息发送成功");
            if (screen) screen->logoutCMCCWifi(true);
            break;
        case REQUEST_TYPE_CHINANET_R2_START:
        case REQUEST_TYPE_CHINANET_R2_RESTART:
            if (replyCode(request) == 100) {
                owner_->startReportEnded("ChinaNet", "Y");
                QNCommon::addLog(tag == REQUEST_TYPE_CHINANET_R2_START
                                     ? "[QNNewMainViewController][requestFinished]ChinaNet R2 start发送成功"
                                     : "[QNNewMainViewController][requestFinished]ChinaNet R2 restart发送成功");
                startConfirmed();
            } else if (tag == REQUEST_TYPE_CHINANET_R2_START) {
                afterMain(1.0, [tag](CarrierSessionReports& r) {
                    QNCommon::addLog("[QNNewMainViewController][requestFinished]ChinaNet R2 start发送成功，但接受返回信息异常，重试发送 start信息");
                    r.restartReport(carrierOfStart(tag));
                });
            } else {
                owner_->startReportEnded("ChinaNet");
                afterMain(1.0, [](CarrierSessionReports& r) {
                    QNCommon::addLog("[QNNewMainViewController][requestFinished]ChinaNet R2 restart发送成功，但接受返回信息异常， 开始logout ChinaNet");
                    if (auto screen = r.screen_.lock()) screen->logoutChinaNetWifiStopSuccess(false, false);
                    QNCarrierSession::startResultKnown("N");
                });
            }
            break;
        case REQUEST_TYPE_CHINANET_R2_STOP:
        case REQUEST_TYPE_CHINANET_R2_RESTOP:
            if (!screen || screen->logsChinaNetStopReply()) {
                QNCommon::addLog(platform::formatText(tag == REQUEST_TYPE_CHINANET_R2_STOP
                                                          ? "[QNNewMainViewController][requestFinished]ChinaNet R2 stop信息发成功,[%@]"
                                                          : "[QNNewMainViewController][requestFinished]ChinaNet R2 restop信息发成功,[%@]",
                                                      request->responseString));
            }
            if (screen) screen->logoutChinaNetWifiStopSuccess(true, true);
            break;
        case REQUEST_TYPE_ADD_DURATION:
            addDurationFinished(request->responseString);
            break;
        default:
            break;
    }
}

void CarrierSessionReports::addDurationFinished(const std::string& replyText) {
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
            if (reminderDuration >= 1) QNSettingData::saveR2Duration(platform::formatText("%lld", reminderDuration));
            QNSettingData::saveR2TotalDuration(platform::formatText("%lld", totalDuration));
            // The session's end moves with the time bought.
            owner_->moveDurations(reminderDuration, totalDuration);
            if (screen) screen->armSessionEnd();
            saveLentTimeOut("[QNNewMainViewController][requestFinished]AddDuration，R2认证成功，重新设置R2周期[%lld+5]");
        }
        QNCommon::mobClickEventAttributes("ios_monitor_add_duration_success", addDurationAttributes());
    }
    if (screen) screen->showAddDurationEnabled(true);
    Hud::dismiss();
    showAlertMessage(codeDesc.value_or(""));
}

void CarrierSessionReports::onFailed(const std::shared_ptr<QNHTTPRequest>& request) {
    const int tag = ownTag(request);
    auto screen = screen_.lock();
    switch (tag) {
        case REQUEST_TYPE_CMCC_R2_START:
            QNCommon::addLog("[QNNewMainViewController][requestFailed]R2 start信息发送失败，开始重试发送");
            restartCMCCReport(false);
            break;
        case REQUEST_TYPE_CMCC_R2_RESTART:
            owner_->startReportEnded("CMCC", "N");
            QNCommon::mobClickEventAttributes("ios_monitor_start_fail", locationAttributes("CMCC"));
            break;
        case REQUEST_TYPE_CHINANET_R2_START:
            afterMain(1.0, [tag](CarrierSessionReports& r) {
                QNCommon::addLog("[QNNewMainViewController][requestFailed]ChinaNet R2 start信息发送失败，开始重试发送");
                r.restartReport(carrierOfStart(tag));
            });
            break;
        case REQUEST_TYPE_CHINANET_R2_RESTART:
            owner_->startReportEnded("ChinaNet");
            QNCommon::addLog("[QNNewMainViewController][requestFailed]ChinaNet R2 restart信息发送失败，开始logout ChinaNet");
            if (screen) screen->logoutChinaNetWifiStopSuccess(false, false);
            QNCommon::mobClickEventAttributes("ios_monitor_start_fail", locationAttributes("ChinaNet"));
            break;
        case REQUEST_TYPE_CMCC_R2_STOP:
            // The repeat always reports a user stop, whatever the first said.
            QNCommon::addLog("[QNNewMainViewController][requestFailed]R2 stop失败，重试stop");
            CMCCReStopR2Protocol(true);
            break;
        case REQUEST_TYPE_CMCC_R2_RESTOP:
            QNCommon::addLog("[QNNewMainViewController][requestFailed]R2 重试stop失败，开始登出R2,重试stop失败不影响登出");
            if (screen) screen->logoutCMCCWifi(false);
            QNCommon::mobClickEventAttributes("ios_monitor_stop_fail", locationAttributes("CMCC"));
            break;
        case REQUEST_TYPE_CHINANET_R2_STOP:
            QNCommon::addLog("[QNNewMainViewController][requestFailed]ChinaNet R2 stop失败，重试stop");
            ChinaNetReStopR2Protocol(true);
            break;
        case REQUEST_TYPE_CHINANET_R2_RESTOP:
            QNCommon::addLog("[QNNewMainViewController][requestFailed]ChinaNet R2 restop失败，开始logout chinanet");
            if (screen) screen->logoutChinaNetWifiStopSuccess(true, false);
            QNCommon::mobClickEventAttributes("ios_monitor_stop_fail", locationAttributes("ChinaNet"));
            break;
        case REQUEST_TYPE_ADD_DURATION:
            Hud::showError(localized("QNAddDurationFail"), 1.0);
            if (screen) screen->showAddDurationEnabled(true);
            QNCommon::mobClickEventAttributes("ios_monitor_add_duration_error", addDurationAttributes());
            return;
        default:
            break;
    }
    if (!failureKeepsOverlay(tag)) Hud::dismiss();
}

}  // namespace connection
