// The China Telecom login, with a package card or a lent account, one
// attempt at the portal (through its frame page in the provinces whose
// portals want it); and its row of the carriers' steps.

#include "connection/CarrierLogins.h"
#include "connection/CarrierSessionOwner.h"
#include "connection/CarrierSessionReports.h"
#include "connection/ConnectionHelpers.h"
#include "connection/PackageCards.h"
#include "connection/QNConnectionStatus.h"
#include "connection/QNChinaNetTableCell.h"
#include "connection/QNLoginChinaNetHandler.h"
#include "core/QNCarrierSession.h"
#include "core/QNCommon.h"
#include "core/QNCountBean.h"
#include "core/QNLoginInstance.h"
#include "core/QNSettingData.h"
#include "platform/l10n/Format.h"
#include "platform/ui/Hud.h"
#include "portal/PortalCore.h"
#include "portal/QNChinaNetR2StartProtocol.h"
#include "portal/QNChinaNetR2StopProtocol.h"
#include "wallet/QNPfsyncBean.h"

using platform::formatText;
using platform::ui::Hud;

namespace connection {

namespace {

// Logs the device in to the China Telecom portal and closes that session again. loginChinaNet
// hands chinaNetLoginAfterProbe to the screen; that step turns the probe's result into a portal
// address and an account, puts the post on record and gives loginAtPortal the exchange and its
// follow-up, chinaNetLoginFinished. An opened lent session then claims its start report, and
// replies to start and stop reports come back through chinaNetReportAnswered, which repeats a
// failed one once before it asks for the logout. The steps share the screen's selected card and
// the session owner's records, so the record comes before the post and the lent start report after
// the acceptance.
const Carrier& chinaNetRecord() { return carrierOf(kChinaNetSteps); }

void chinaNetLoginAfterProbe(LoginTarget& target, const std::string& result);

// The provinces whose portals log in through their frame page.
bool isFramePortalProvince() {
    // The match is exact: "安徽" takes the frame page, "安徽省" or an empty province does not.
    const std::string province = QNSettingData::getUserProvince();
    return province == "安徽" || province == "云南" || province == "陕西";
}

// repeated: the post repeats one whose outcome was unknown.
void chinaNetLoginFinished(LoginTarget& target, const std::string& loginUrl, bool withR2, const std::string& packageId,
                           const PortalLogin& login, bool repeated) {
    const int r = login.r;
    const Carrier& chinaNet = chinaNetRecord();
    static constexpr const char* kTag = "[QNNewMainViewController][loginChinaNetWifi]";
    // Has to stay ahead of the judging: an attempt without a known outcome raises no alert and
    // counts neither as a success nor as a failure.
    if (attemptOutcomeUnknown(target, kTag)) return;
    auto attributes = locationAttributes(chinaNet.name, portal::hostOf(loginUrl).value_or(""));
    // Built for a lent login too, with an empty packageId, but read only in the package branches.
    const auto packageAttributes = withPackageId(attributes, packageId);
    // A repeat refused while the portal holds the first post's session
    // keeps that session, as a China Mobile login's.
    const std::optional<PortalAnswer> judged = sessionAnswer(target, login, r == 50, r != -1, repeated, kTag);
    if (!judged) return;
    const PortalAnswer answer = *judged;
    // A session kept after a refused repeat takes the same road as an accepted one; the answer is
    // handed on to sessionLogoutOf, which needs to tell the two apart.
    if (answer != PortalAnswer::Refused) {
        if (answer == PortalAnswer::Accepted) QNCommon::addLog("[QNNewMainViewController][loginChinaNetWifi]ChinaNet认证，认证成功");
        // Stays empty for a package, so onLoggedIn gets no period from it.
        std::optional<int64_t> timeOut;
        if (withR2) {
            // Written with the acceptance below.
            timeOut = target.sessionOwner().lentAccountTimeOut(chinaNet);
            if (timeOut) {
                QNCommon::addLog(formatText(
                    "[QNNewMainViewController][loginChinaNetWifi]ChinaNet认证，R2认证成功，重新设置R2周期[%lld]", *timeOut));
            }
        } else {
            // Goes out while the card is still selected, since the trade id comes from it. Unlike
            // the lent start report below, it does not wait for onLoggedIn.
            target.reports().packageStartReport(chinaNet, QNCommon::getSSID(), tradeIdOf(target.selectedCard()));
            QNCommon::mobClickEventAttributes("ios_package_login_success", packageAttributes);
        }
        target.reportOutcome({SessionOutcome::Kind::LoggedIn});
        // The overlay closes without waiting for the start report's reply, where a China Mobile
        // login leaves it up for that reply.
        Hud::dismiss();
        // The start report goes once the session's acceptance is on record.
        onLoggedIn(chinaNet, withR2 ? SessionKind::Lent : SessionKind::Package, target, sessionLogoutOf(login, answer), timeOut,
                   [&target, &chinaNet, withR2] {
            // The order of the test matters: a package session must not claim the lent start
            // report. On any claim result but Send, nothing is sent, so a second login within one
            // session does not report its start twice.
            if (withR2 && target.sessionOwner().claimStartReport(chinaNet) == CarrierSessionOwner::StartReport::Send) {
                target.reports().startReport(chinaNet);
            }
        });
        QNCommon::mobClickEventAttributes("ios_monitor_online_success", attributes);
        return;
    }

    QNCommon::addLog(formatText("[QNNewMainViewController][loginChinaNetWifi]ChinaNet认证，认证失败[%ld]", r));
    target.showButtonEnabled(true);
    Hud::dismiss();
    // This branch touches neither the post's record nor the grant, so the same account can be
    // tried again.
    if (r == -1) {
        // The portal was not reached: the account is not to blame.
        showLocalizedAlert("QNGetOnlineNetError");
    } else if (withR2) {
        // A refused account loses its grant along with the post's record; a later login needs a
        // new account or a card.
        target.sessionOwner().lentLoginRefused(login.logout);
        target.sessionOwner().clearGrant(std::nullopt, false);
        showLocalizedAlert("QNLogFailWithR2");
    } else {
        target.sessionOwner().lentLoginRefused(login.logout);  // the package post's record goes
        showLocalizedAlert("QNGetOnlineWithPackageFailed");
        QNCommon::mobClickEventAttributes("ios_package_login_fail", packageAttributes);
    }
    // Reached by all three failures above. A refused package login therefore counts two events,
    // its own and this general one; with r at -1 only this one is counted.
    QNSettingData::saveEvaluateWeight(-1);
    QNCommon::mobClickEventAttributes("ios_monitor_online_fail", attributes);
}

// Finds the address and the account, then posts. Example: the probe gives "0" (already through),
// no card is selected and an earlier post to address A went unanswered. The probe value becomes A
// and repeated is true, so the login goes on to A instead of ending as online. Without such a
// post, "0" ends at loginEndsAtProbe.
void chinaNetLoginAfterProbe(LoginTarget& target, const std::string& result) {
    // The order is that of the probe's results "0" to "3"; moving a line would log the wrong
    // cause.
    static const char* const lines[] = {
        "[QNNewMainViewController][loginChinaNetWifi]已连接到ChinaNet，并网络直通",
        "[QNNewMainViewController][loginChinaNetWifi]已连接到ChinaNet，但网络异常",
        "[QNNewMainViewController][loginChinaNetWifi]已连接到ChinaNet，但网络检测解析头信息异常",
        "[QNNewMainViewController][loginChinaNetWifi]已连接到ChinaNet，但网络检测解析loginurl异常",
    };
    const Carrier& chinaNet = chinaNetRecord();
    std::string probe = result;
    bool repeated = false;
    // A selected card rules out the repeat here, whatever post is on record.
    if (result == "0" && !target.selectedCard()) {
        if (std::optional<std::string> again = target.sessionOwner().unansweredPostOn(chinaNet, target.loginNetwork())) {
            QNCommon::addLog(formatText("[QNNewMainViewController][loginChinaNetWifi]上次认证结果未知，重新提交认证[%@]", *again));
            probe = *again;
            repeated = true;
        }
    }
    if (loginEndsAtProbe(target, probe, lines, chinaNet, false)) return;
    // Checked before a card is chosen or a post recorded, so that an account is not sent to
    // another network's portal. The name must equal the record's exactly.
    if (QNCommon::getSSID() != chinaNet.ssid) {
        // The device left the hotspot while the probe ran.
        target.reportOutcome({SessionOutcome::Kind::LeftHotspot});
        target.endWithoutAction();
        return;
    }

    // ---- The account ----
    std::shared_ptr<UserInfoModel> info = QNLoginInstance::getUserInfo();
    // Takes probe rather than result: on a repeat, result is still "0" and only probe holds the
    // address.
    info->setLoginUrl(probe);
    bool withR2 = false;
    std::string packageId;
    static const char* const cardLines[] = {
        "[QNNewMainViewController][loginChinaNetWifi]ChinaNet认证，缓存中有多张卡，提示选择一张",
        "[QNNewMainViewController][loginChinaNetWifi]ChinaNet认证，缓存中有1张卡，继续认证",
    };
    // A card goes before the lent account, which is looked at only when the choice is None.
    // packageId is filled through the last argument and stays empty for a lent login.
    const CardChoice choice = chooseCard(target, chinaNet, true, cardLines, packageId);
    // The login pauses for the user's pick, so no outcome is reported and no post is on record
    // yet.
    if (choice == CardChoice::Sheet) return;
    if (choice == CardChoice::None) {
        // An account without a user name counts as none. A missing password does not stop the
        // login; it is posted as an empty string.
        if (std::shared_ptr<QNCountBean> account = chinaNet.lentAccount(); account && account->username) {
            info->setUserName(account->username);
            info->setUserPwd(account->password);
            QNCommon::addLog("[QNNewMainViewController][loginChinaNetWifi]ChinaNet认证，有R2，使用R2登录");
            withR2 = true;
        } else {
            Hud::dismiss();
            showLocalizedAlert("QNPleaseExchangeOrGetChinaNetR2");
            QNCommon::addLog("[QNNewMainViewController][loginChinaNetWifi]ChinaNet认证，无R2，提示获取R2");
            target.showButtonEnabled(true);
            return;
        }
    }
    // Needs a selected card: withR2 is false here only when the choice was neither None nor Sheet,
    // and the pointer is not checked again.
    if (!withR2) takeCardAccount(*info, *target.selectedCard());
    // Kept in the holder, as the probe of the frame portals reads it there
    // (also after a restart, when the holder starts empty).
    QNLoginInstance::setUserInfo(info);

    // ---- The portal login, one attempt ----
    const std::string loginUrl = info->loginUrl().value_or("");
    // Copied out as plain strings, so a later change to the held user info cannot alter an attempt
    // under way.
    const std::string user = info->userName().value_or("");
    const std::string password = info->userPwd().value_or("");
    const bool framePortal = isFramePortalProvince();
    if (framePortal) QNCommon::addLog("=====云南|安徽|陕西 ChinaNet认证======");
    if (withR2) {
        // The record is written before the post leaves, so that an unanswered post can be found
        // and repeated later. False means the account may not be posted any more, and the login
        // ends as logged out without reaching the portal.
        if (!target.sessionOwner().postingLentAccount(chinaNet, target.loginNetwork(), loginUrl)) {
            target.reportOutcome({SessionOutcome::Kind::LoggedOut});
            target.endWithoutAction();
            return;
        }
    } else {
        target.sessionOwner().postingPackage(chinaNet, target.loginNetwork(), loginUrl);
    }
    // The first function does the exchange and captures only values, not the screen. The second
    // gets its target as an argument when the answer is in, and carries repeated along so that a
    // refusal can be judged against the earlier post.
    loginAtPortal(
        target,         [loginUrl, user, password, withR2, framePortal] {
            return chinaNetPortalLogin(loginUrl, user, password, withR2, framePortal);
        },
        [loginUrl, withR2, packageId, repeated](LoginTarget& t, const PortalLogin& o) {
            chinaNetLoginFinished(t, loginUrl, withR2, packageId, o, repeated);
        });
}

// The card goes with the session.
void chinaNetLogoutAfterStop(LoginTarget& target, bool logoutSuccess, bool stopSuccess) {
    // Done whatever the two flags say, so the next login chooses its card afresh.
    target.selectedCard().reset();
    // A lent session whose stop the server did not take: the next grant
    // request tells it when the session ended.
    std::optional<int64_t> failTime;
    // Asked before the logout below, while the session is still on record. A lent session with
    // flags (true, false), as after a failed repeat of the stop, gets the current time; (true,
    // true) and (false, false) leave failTime empty, the latter being the case of a start that was
    // not taken.
    if (logoutSuccess && !stopSuccess && target.sessionOwner().onLentSession(chinaNetRecord())) {
        failTime = QNSettingData::getCurTime();
    }
    logoutByAddress(chinaNetRecord(), stopSuccess, failTime,
                    {"[QNNewMainViewController][logoutChinaNetWifi]ChinaNet下线，logoutUrl[%@]",
                     "[QNNewMainViewController][logoutChinaNetWifi]ChinaNet下线，下线返回内容-------start------",
                     "[QNNewMainViewController][logoutChinaNetWifi]ChinaNet下线，下线返回内容-------end------"},
                    target.logoutTarget());
}

void loginChinaNet(CarrierTarget& target) {
    // The user must be signed in for a package card as well as for a lent account. The step after
    // the probe does not test this again.
    if (!QNSettingData::getUserID().empty()) {
        QNCommon::addLog("[QNNewMainViewController][loginWifi]ChinaNet认证开始");
        target.loginAfterProbe(chinaNetRecord(), &chinaNetLoginAfterProbe);
    } else {
        QNCommon::addLog("[QNNewMainViewController][loginWifi]ChinaNet需要登录后体验");
        target.endWithoutAction();
        showLocalizedAlert("QNMustLogged");
    }
}

// Who asked makes no difference, unlike for China Mobile: a lent session reports its stop first,
// any other goes to the portal at once.
LogoutStart chinaNetLogoutStart(const CarrierSessionOwner& owner, bool) {
    return owner.onLentSession(chinaNetRecord()) ? LogoutStart::StopReport : LogoutStart::Portal;
}

// A start report that failed or was not taken is repeated on the backup
// host after 1 s; a repeat that fails gives the session up (its portal's
// logout). The failures of the start reports close the overlay, those of
// the stop reports leave it to what follows.
void chinaNetReportAnswered(CarrierSessionReports& reports, SessionReport report,
                            const std::optional<std::string>& reply) {
    const Carrier& chinaNet = chinaNetRecord();
    // May be empty when no screen is there, hence the test before each use.
    std::shared_ptr<CarrierSessionReports::Screen> screen = reports.screen();
    // No reply and a reply with a code other than 100 both count as not taken; where the two
    // differ, the cases below test reply itself.
    const bool taken = reply && CarrierSessionReports::replyCode(*reply) == 100;
    switch (report) {
        case SessionReport::Start:
            if (taken) {
                reports.owner().startReportEnded(chinaNet.name, "Y");
                QNCommon::addLog("[QNNewMainViewController][requestFinished]ChinaNet R2 start发送成功");
                reports.startConfirmed();
                break;
            }
            // The start report is not marked as ended here, because the repeat still belongs to
            // it; the Restart case ends it. The delayed function gets the reports as an argument
            // and keeps no reference to this call's.
            reports.afterMain(1.0, [failed = !reply](CarrierSessionReports& r) {
                QNCommon::addLog(failed ? "[QNNewMainViewController][requestFailed]ChinaNet R2 start信息发送失败，开始重试发送"
                                        : "[QNNewMainViewController][requestFinished]ChinaNet R2 start发送成功，但接受返回信息异常，重试发送 start信息");
                r.restartReport(chinaNetRecord());
            });
            // A reply that was not taken leaves the overlay as it is.
            if (!reply) Hud::dismiss();
            break;
        case SessionReport::Restart:
            if (taken) {
                reports.owner().startReportEnded(chinaNet.name, "Y");
                QNCommon::addLog("[QNNewMainViewController][requestFinished]ChinaNet R2 restart发送成功");
                reports.startConfirmed();
            } else if (reply) {
                // Ended without a result for now; "N" follows only once the logout has been asked
                // for, 1 s later. The screen is fetched anew then, as it may have gone in the
                // meantime.
                reports.owner().startReportEnded(chinaNet.name);
                reports.afterMain(1.0, [](CarrierSessionReports& r) {
                    QNCommon::addLog("[QNNewMainViewController][requestFinished]ChinaNet R2 restart发送成功，但接受返回信息异常， 开始logout ChinaNet");
                    if (auto screen = r.screen()) screen->logoutAfterStop(chinaNetRecord(), false, false);
                    r.owner().startResultKnown("N");
                });
            } else {
                reports.owner().startReportEnded(chinaNet.name);
                QNCommon::addLog("[QNNewMainViewController][requestFailed]ChinaNet R2 restart信息发送失败，开始logout ChinaNet");
                // Both flags are false: no stop was reported, so chinaNetLogoutAfterStop notes no
                // fail time for the next grant request.
                if (screen) screen->logoutAfterStop(chinaNet, false, false);
                QNCommon::mobClickEventAttributes("ios_monitor_start_fail", locationAttributes(chinaNet.name));
                Hud::dismiss();
            }
            break;
        case SessionReport::Stop:
        case SessionReport::Restop:
            if (reply) {
                // Any reply confirms the stop; its content is only logged.
                if (!screen || screen->logsStopReplies()) {
                    QNCommon::addLog(formatText(report == SessionReport::Stop
                                                    ? "[QNNewMainViewController][requestFinished]ChinaNet R2 stop信息发成功,[%@]"
                                                    : "[QNNewMainViewController][requestFinished]ChinaNet R2 restop信息发成功,[%@]",
                                                *reply));
                }
                if (screen) screen->logoutAfterStop(chinaNet, true, true);
            } else if (report == SessionReport::Stop) {
                // The repeat always reports a user stop, whatever the first said.
                QNCommon::addLog("[QNNewMainViewController][requestFailed]ChinaNet R2 stop失败，重试stop");
                // Its answer comes back as Restop, which is not repeated, so a stop is tried twice
                // at most.
                reports.restopReport(chinaNet, true);
            } else {
                QNCommon::addLog("[QNNewMainViewController][requestFailed]ChinaNet R2 restop失败，开始logout chinanet");
                // A stop that failed twice does not hold up the logout. The false flag is what
                // makes a lent session's end time go along.
                if (screen) screen->logoutAfterStop(chinaNet, true, false);
                QNCommon::mobClickEventAttributes("ios_monitor_stop_fail", locationAttributes(chinaNet.name));
            }
            break;
    }
}

// The functions capture nothing, as the card holds plain function pointers. Each call of the
// second one makes a new cell under the identifier it is given.
const CarrierCard kChinaNetCard{
    &QNChinaNetTableCell::kKind, "ChinaNetCell",
    [](const char* id) -> std::shared_ptr<QNCarrierTableCell> { return std::make_shared<QNChinaNetTableCell>(id); },
    &QNChinaNetTableCell::getExpandHeight};

}  // namespace

// Its lent and package logins share the step after the probe, which finds
// the account; a package session leaves the portal at once.
const CarrierSteps kChinaNetSteps{
    QN_NET_KIND_CHINANET,
    [](const std::string&, bool) { return STATUS_CHINANET_ERROR; },
    &loginChinaNet,
    [](LoginTarget& t, const std::string& result, const std::shared_ptr<QNCountBean>&) {
        // The account passed in is dropped, because the step reads the record's lent account
        // itself once it knows that no card is chosen. The row is filled by position, so an entry
        // must keep the place of its field in CarrierSteps.
        chinaNetLoginAfterProbe(t, result);
    },
    &chinaNetLoginAfterProbe,
    nullptr,
    &chinaNetLogoutStart,
    [](const std::string& sessionId, bool userStop) -> std::shared_ptr<QNBaseProcotol> {
        return std::make_shared<QNChinaNetR2StopProtocol>(sessionId, userStop);
    },
    [](LoginTarget& t, bool stopSent) { chinaNetLogoutAfterStop(t, true, stopSent); },
    &chinaNetLogoutAfterStop,
    [](const std::shared_ptr<CarrierSessionOwner>& owner) {
        QNLoginChinaNetHandler::create(owner)->stopChinaNetR2Protocol(false);
    },
    [](const std::shared_ptr<CarrierSessionOwner>& owner) {
        QNLoginChinaNetHandler::create(owner)->logoutChinaNetWifiIsStopSuccess(true, false);
    },
    "###reconnectWhenChinaNetLoginWithR2###",
    false,
    true,
    true,
    [](const std::string& sessionId) -> std::shared_ptr<QNBaseProcotol> {
        // The network name is read when the message is made, not when the login began.
        return std::make_shared<QNChinaNetR2StartProtocol>(sessionId, QNCommon::getSSID());
    },
    "[QNNewMainViewController][useChinaNetStartProtocol]ChinaNetQuorel享包认证成功，发送pstart消息",
    false,
    &chinaNetReportAnswered,
    nullptr,
    &kChinaNetCard,
};

}  // namespace connection
