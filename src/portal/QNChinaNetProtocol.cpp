/*
 * Finds the China Telecom portal behind a network and logs in and out there by reading WISPr
 * replies. The probe asks a public site over HTTP and, when that gives no usable answer, over a
 * socket; both replies go through the same reading and whitelist rules. The logins return a
 * ChinaNetLoginResult, which keep() copies into the attempt's context_. They also put the logout
 * address into the shared login holder at once. In three provinces the HTTP probe itself runs a
 * frame login with the holder's account, so probing there changes shared state.
 */
#include "portal/QNChinaNetProtocol.h"

#include <climits>
#include <cstdint>
#include <utility>

#include "core/QNCarrierSession.h"
#include "core/QNCommon.h"
#include "core/QNHTTPUtil.h"
#include "core/QNLoginInstance.h"
#include "core/QNSettingData.h"
#include "core/QNSocketUtil.h"
#include "core/ReplyFields.h"
#include "platform/config/AppConfig.h"
#include "platform/net/CookieJar.h"
#include "platform/text/Strings.h"
#include "portal/PortalCore.h"
#include "portal/PortalTransport.h"
#include "portal/ProbeReply.h"
#include "portal/QNHtmlParser.h"

using portal::OpCode;

namespace {

constexpr const char* kNetwork = "ChinaNet";
constexpr const char* kPortalAgent = QNHTTPUtil::kChinaNetAgent;
// The WISPr code for a login that succeeded. It is compared as text, which is why both logins trim
// the reply's code first.
constexpr const char* kSuccessCode = "50";
constexpr double kClientTimeout = 15;
// In seconds, and used for the frame login's second servlet post alone; that is three more than
// portalPreset() allows.
constexpr double kServletPostTimeout = 18;

std::string describeHeaders(const std::optional<platform::HttpHeaders>& headers) {
    std::string out;
    if (!headers) return out;
    size_t count = 0;
    for (const auto& [name, value] : *headers) {
        // Counts before it compares: with a limit of 3, three headers are written and the fourth
        // ends the loop. Together with the bound on each name and value this keeps a portal from
        // flooding the log.
        if (++count > portal::kLoggedHeaders) break;
        out += portal::boundedForLog(name) + ": " + portal::boundedForLog(value) + "\n";
    }
    return out;
}

// A WISPr response code is XML text: blanks around it say nothing.
std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    // Blank or empty text has to leave here, as substr() would throw on npos. Otherwise " \n50\t"
    // has its first mark at 2 and its last at 3, and substr(2, 2) gives "50".
    if (first == std::string::npos) return std::string();
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The code's number as the engine answers it: 0 when the reply carries no
// code (or none that reads as a number).
int codeValue(const std::string& code) {
    const int64_t value = core::reply::leadingInteger(code).value_or(0);
    // The number is read in 64 bits and brought into range before the cast, so 5000000000 is
    // answered as 2147483647 and not as some unrelated int.
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int>(value);
}

// ---- Configuration ----

const platform::AppConfig& config() { return platform::AppConfig::get(); }
std::string portalHost() { return config().string("portal.chinaNetPortalHost"); }
std::string realm() { return config().string("portal.chinaNetRealm"); }
std::string originatingServer() { return config().string("services.originatingServer"); }

// True for the three provinces that get their own treatment: a diagnostic fetch and a frame login
// during the HTTP probe, and a desktop browser's visit ahead of login(). The province is read from
// the settings at each call, so a change there takes effect at once.
bool isAHProvince() {
    const std::string province = QNSettingData::getUserProvince();
    return province == "安徽" || province == "云南" || province == "陕西";
}

// Zhejiang's carriers intercept the first public site differently; the
// second one shows their portal as everywhere else.
std::string probeTarget() { return QNHTTPUtil::publicSiteIconUrl(QNSettingData::getUserProvince() == "浙江" ? 1 : 0); }

// ---- A login's reading ----

// A login that reached the portal's reply: its reading.
portal::ChinaNetLoginResult replyReading(std::string resultCode, std::string message, std::string host) {
    // `code` and `logout` are not set here; both logins add them afterwards, through finishLogin()
    // and keepLogoutUrl().
    portal::ChinaNetLoginResult r;
    r.resultCode = std::move(resultCode);
    r.resultMsg = std::move(message);
    r.wlanHost = std::move(host);
    return r;
}

// The result of a login that read no reply. As its resultCode is not set, keep() leaves the
// earlier reading in context_ alone.
portal::ChinaNetLoginResult unusable() { return {}; }

// The address as a logout is read, on the reply it came in (pageAddress):
// the login holder keeps it at once; the settings file gets it from the
// session, with the login's outcome. One that is no web address is no
// logout at all.
void keepLogoutUrl(portal::ChinaNetLoginResult& result, const std::optional<std::string>& url,
                   const std::string& pageAddress) {
    // Set even when no address could be read: the logout is then present with an empty value,
    // which keep() still takes over in place of an older one.
    result.logout = QNCarrierSession::PortalLogout::address(url, pageAddress);
    const std::optional<platform::Json>& read = result.logout->value();
    std::shared_ptr<UserInfoModel> model = QNLoginInstance::getUserInfo();
    // With nothing read the holder's address is cleared, so that the address of an earlier session
    // does not stay behind. `read` refers into result.logout, which must not be replaced before
    // this line.
    model->setLogoutUrl(read ? std::optional<std::string>(read->get<std::string>()) : std::nullopt);
    QNLoginInstance::setUserInfo(model);
}

// ---- Failure records ----

void record(const std::string& host, OpCode code, const std::optional<platform::HttpError>& error = std::nullopt) {
    portal::recordFailure(kNetwork, code, host, error);
}

// The result of a login that reached the portal's reply.
int finishLogin(const std::string& code, const std::string& host) {
    // Success leaves no failure record. Any other code is recorded and answered as its number:
    // "100" gives 100, and an empty code gives 0.
    if (code == kSuccessCode) return 50;
    portal::recordFailure(kNetwork, code, host);
    return codeValue(code);
}

// ---- Exchanges ----

// The portal's pages and posts: 15 s, redirects followed, shared cookies.
QNHTTPPreset portalPreset(const std::optional<std::string>& userAgent) {
    QNHTTPPreset preset;
    preset.timeout = kClientTimeout;
    preset.followRedirects = true;
    preset.userAgent = userAgent;
    return preset;
}

std::string withRealm(const std::string& username) {
    // A name that already holds an "@", at whatever place, is sent as it is; "user" becomes
    // "user@" followed by the configured realm.
    if (QNChinaNetProtocol::indexOfIndexString(username, "@") >= 0) return username;
    return username + "@" + realm();
}

// Where the probe's reply points, when it is a China Telecom portal. Off the
// "ChinaNet" network an address off the whitelist still counts.
portal::ProbeAnswer decideAddress(const std::optional<std::string>& location, const std::string& defaultPage) {
    using portal::ProbeAnswer;
    // The network's name decides how strict the rule is: on "ChinaNet" an address off the
    // whitelist is a failure, elsewhere it is still answered as the portal.
    const bool onChinaNet = QNCommon::getSSID() == kNetwork;
    const ProbeAnswer foreign = ProbeAnswer::failed(portal::ProbeFailure::ForeignPortal);
    // A Location that is not empty decides alone. If it is off the whitelist on "ChinaNet", the
    // answer is ForeignPortal even when the page names a listed address; the page's address counts
    // just when there is no Location.
    if (location && !location->empty()) {
        if (QNChinaNetProtocol::isValidLoginUrl(*location)) return ProbeAnswer::portalAt(*location);
        return onChinaNet ? foreign : ProbeAnswer::portalAt(*location);
    }
    if (!defaultPage.empty()) {
        if (QNChinaNetProtocol::isValidLoginUrl(defaultPage)) return ProbeAnswer::portalAt(defaultPage);
        return onChinaNet ? foreign : ProbeAnswer::portalAt(defaultPage);
    }
    return foreign;
}

// 安徽, 云南, 陕西: how the public site answers a desktop browser without
// cookies, written to the log for the portal's maintainers.
void diagnosticFetch(const std::string& target) {
    // The jar is the shared one, so cookies from earlier exchanges are gone for the requests that
    // follow as well, not for this fetch alone.
    platform::CookieJar::shared()->clear();
    QNHTTPPreset preset = portalPreset(std::string(QNHTTPUtil::kDesktopAgent));
    // Redirects stay off so that the log shows the redirect and its headers themselves and not the
    // page they lead to.
    preset.followRedirects = false;
    QNHTTPResult response = QNHTTPUtil::requestWithPreset(target, preset);
    QNCommon::addLog("==========安徽测试================");
    if (response.error) {
        QNCommon::addLog("requestError: " + portal::describe(*response.error));
    } else {
        QNCommon::addLog(response.responseString.value_or(""));
        QNCommon::addLog(describeHeaders(response.responseHeaders));
        QNCommon::addLog(std::to_string(response.statusCode()));
    }
    QNCommon::addLog("==========安徽测试================");
}

// The frame page's login, run by the probe of 安徽, 云南 and 陕西; the frame
// address is the probe's result whatever the login gives.
std::string frameLogin(const QNHTTPResult& probeReply) {
    QNCommon::addLog("安徽 [isNetworkAuthenticationHttp] start");
    QNCommon::addLog(probeReply.responseString.value_or(""));
    QNHTTPResult page = QNHTTPUtil::requestFromUrlChinaNet("https://" + portalHost());
    if (page.error) {
        QNCommon::addLog("安徽 [isNetworkAuthenticationHttp] error " + portal::describe(*page.error));
    } else {
        QNCommon::addLog(page.responseString.value_or(""));
        QNCommon::addLog(page.responseStatusCode.value_or(""));
    }
    std::string frame = QNHtmlParser::parseHTMLContentRegex(page.responseString.value_or(""), "mainFrame");
    if (!platform::startsWithIgnoringCase(frame, "http")) frame = "https://" + portalHost() + frame;

    QNCommon::addLog("====TRY USE FRAME SRC TO LOGIN START====");
    // The probe is given no account, so the login uses the one in the shared holder; a missing
    // name or password goes out as empty text.
    std::shared_ptr<UserInfoModel> holder = QNLoginInstance::getUserInfo();
    // The result is dropped and no attempt's context_ is involved, but keepLogoutUrl() may still
    // change the holder's logout address. The system transport is used even if the probe was given
    // another one.
    QNChinaNetProtocol::loginThroughFrame(frame, holder->userName().value_or(""), holder->userPwd().value_or(""),
                                          portal::PortalTransport::system());
    QNCommon::addLog("====TRY USE FRAME SRC TO LOGIN END====");
    return frame;
}

// A lent account names the provinces and portals it may be used at, read
// the same way as the China Mobile engines read them. The frame login only
// records a breach and goes on.
void checkLentAccountLimits(const std::string& host) {
    if (!portal::isAllowedHost(host)) record(host, OpCode::HostRefused);
    if (!portal::isAllowedProvince(QNSettingData::getUserProvinceCode())) record(host, OpCode::ProvinceRefused);
}

}  // namespace

// ---- Probe ----

std::string QNChinaNetProtocol::isNetworkAuthentication() {
    return isNetworkAuthentication(portal::ProbeTransport::system());
}

std::string QNChinaNetProtocol::isNetworkAuthenticationHttp() {
    return isNetworkAuthenticationHttp(portal::ProbeTransport::system());
}

std::string QNChinaNetProtocol::isNetworkAuthenticationSocket() {
    return isNetworkAuthenticationSocket(portal::ProbeTransport::system());
}

namespace {

// The HTTP half of the probe. It answers online, a portal address or a failure, and a failure
// makes isNetworkAuthentication() try the socket.
portal::ProbeAnswer answerByHttp(const portal::ProbeTransport& transport) {
    using portal::ProbeAnswer;
    using portal::ProbeFailure;
    const std::string target = probeTarget();
    QNCommon::addLog("[QNChinaNetProtocol][isNetworkAuthenticationHttp]---start---");
    const bool ah = isAHProvince();
    // Runs before the probe's own fetch, which therefore starts with the cookies cleared. Its
    // reply is written to the log and has no part in the answer.
    if (ah) diagnosticFetch(target);

    QNHTTPResult result = transport.fetch(target);
    if (result.error) {
        QNCommon::addLog("[QNChinaNetProtocol][isNetworkAuthenticationHttp] error[" + portal::describe(*result.error) +
            "]");
        QNCommon::addLog("[QNChinaNetProtocol][isNetworkAuthenticationHttp]--ERROR-end---");
        return ProbeAnswer::failed(ProbeFailure::NoReply);
    }
    const portal::ProbeReply reply = portal::ProbeReply::fromHttp(result);
    QNCommon::addLog("[QNChinaNetProtocol][isNetworkAuthenticationHttp] status[" + std::to_string(reply.status) +
        "] Content-Type[" + reply.contentType.value_or("") + "] Location[" + reply.location.value_or("") + "]");
    QNCommon::addLog("[QNChinaNetProtocol][isNetworkAuthenticationHttp] response start");
    QNCommon::addLog(reply.body.value_or(""));
    QNCommon::addLog("[QNChinaNetProtocol][isNetworkAuthenticationHttp] response end");

    const portal::ProbeReading reading = portal::readProbeReply(reply);
    // Both exits come before any address is looked for: a reply read as online has no portal to
    // name, and one with a wrong icon status is a failure whatever its body holds.
    if (reading.outcome == portal::ProbeOutcome::Online) return ProbeAnswer::reachedOnline();
    if (reading.error == portal::ProbeError::IconStatus) return ProbeAnswer::failed(ProbeFailure::IconStatus);

    const std::string defaultPage = QNHtmlParser::parseChinaNetLogintUrl(reply.body.value_or(""));
    // In these provinces the frame address is the answer, whatever Location or page address the
    // reply gave. It is a portal answer and no failure, so the socket probe does not follow.
    if (ah) return ProbeAnswer::portalAt(frameLogin(result));
    return decideAddress(reply.location, defaultPage);
}

// The socket half, with the same target, reading and address rules as answerByHttp(), but without
// the diagnostic fetch and the frame login of the three provinces.
portal::ProbeAnswer answerBySocket(const portal::ProbeTransport& transport) {
    using portal::ProbeAnswer;
    using portal::ProbeFailure;
    const std::string target = probeTarget();
    std::optional<std::string> data = transport.fetchRaw(target);
    if (!data || data->empty()) {
        QNCommon::addLog("[QNChinaNetProtocol][isNetworkAuthentication][error][no reply]");
        return ProbeAnswer::failed(ProbeFailure::NoReply);
    }
    const std::optional<portal::ProbeReply> reply =
        portal::ProbeReply::fromSocket(QNSocketUtil::parserWithResultData(*data));
    // Bytes that cannot be read as an HTTP reply count the same as no bytes at all.
    if (!reply) return ProbeAnswer::failed(ProbeFailure::NoReply);

    const portal::ProbeReading reading = portal::readProbeReply(*reply);
    if (reading.outcome == portal::ProbeOutcome::Online) return ProbeAnswer::reachedOnline();
    if (reading.error == portal::ProbeError::IconStatus) {
        QNCommon::addLog("[QNChinaNetProtocol][isNetworkAuthentication][error]http 返回状态码错误[" +
            std::to_string(reply->status) + "]");
        return ProbeAnswer::failed(ProbeFailure::IconStatus);
    }
    const std::string defaultPage = QNHtmlParser::parseChinaNetLogintUrl(reply->body.value_or(""));
    return decideAddress(reply->location, defaultPage);
}

}  // namespace

std::string QNChinaNetProtocol::isNetworkAuthentication(const portal::ProbeTransport& transport) {
    const portal::ProbeAnswer byHttp = answerByHttp(transport);
    // Any failed HTTP answer gives way to the socket's, a ForeignPortal as much as a missing
    // reply. The socket's text is then final, also when it reports a failure of its own.
    if (byHttp.isFailure()) return answerBySocket(transport).text();
    return byHttp.text();
}

std::string QNChinaNetProtocol::isNetworkAuthenticationHttp(const portal::ProbeTransport& transport) {
    return answerByHttp(transport).text();
}

std::string QNChinaNetProtocol::isNetworkAuthenticationSocket(const portal::ProbeTransport& transport) {
    return answerBySocket(transport).text();
}

// The whole host has to equal an entry of the configured whitelist, letter case aside: an entry
// "a.example" does not admit "b.a.example". Scheme, port and path play no part, and an address
// without a host is refused before the list is read.
bool QNChinaNetProtocol::isValidLoginUrl(const std::string& url) {
    const std::string host = portal::lowerHostOf(url);
    if (host.empty()) return false;
    for (const std::string& entry : config().strings("portal.chinaNetWhitelist")) {
        if (platform::equalsIgnoringCase(entry, host)) return true;
    }
    return false;
}

// ---- Logins ----

int QNChinaNetProtocol::loginByFormUsernamePasswordIsUseR2(const std::string& loginUrl, const std::string& username,
                                                           const std::string& password, bool isUseR2) {
    (void)isUseR2;
    // isUseR2 is accepted for the signature and has no effect. keep() stores the reading in
    // context_ and passes on the number the caller gets.
    return keep(login(loginUrl, username, password, portal::PortalTransport::system()));
}

int QNChinaNetProtocol::loginAHByFormUsernamePasswordIsUseR2(const std::string& loginUrl, const std::string& username,
                                                             const std::string& password, bool isUseR2) {
    (void)isUseR2;
    // The same as above for the frame login, again without regard to isUseR2.
    return keep(loginThroughFrame(loginUrl, username, password, portal::PortalTransport::system()));
}

// Code, message and host are copied together, so that the three in context_ come from one and the
// same reply.
int QNChinaNetProtocol::keep(const portal::ChinaNetLoginResult& result) {
    // A login that stopped before the portal's reply read nothing, and
    // leaves what an earlier login of this attempt read.
    if (result.resultCode) {
        context_.resultCode = result.resultCode;
        context_.resultMsg = result.resultMsg;
        context_.wlanHost = result.wlanHost;
    }
    // Judged apart from the code: a logout that is present replaces the older one even if its
    // value is empty, while an absent one changes nothing.
    if (result.logout) context_.logout = result.logout;
    return result.code;
}

// The page's "自动下线" says that the device was taken offline automatically. That is neither a
// success code nor a failure, so it has a state of its own.
bool portal::ChinaNetLogoutResult::alreadyOffline() const {
    return !error && !loggedOut() && page.find("自动下线") != std::string::npos;
}

// What is left once the explained cases are taken out: no transport error, no success, no "自动下线",
// and a page that holds some text. An empty page is not worth a record, as it tells nothing.
bool portal::ChinaNetLogoutResult::worthRecording() const {
    return !error && !loggedOut() && !page.empty() && !alreadyOffline();
}

// Gets the logout address and reads the WISPr answer out of the page. It records nothing and
// changes neither the context nor the holder; the caller judges the result by its error, code and
// page.
portal::ChinaNetLogoutResult QNChinaNetProtocol::logout(const std::string& logoutUrl,
                                                        const portal::PortalTransport& transport) {
    portal::ChinaNetLogoutResult result;
    QNHTTPResult reply = transport.get(logoutUrl, QNHTTPUtil::chinaNetLogoutPreset(), std::nullopt);
    if (reply.error) {
        // Page, code and message stay as they were constructed, so both judgements above answer
        // false after a transport error.
        result.error = std::move(reply.error);
        return result;
    }
    result.page = reply.responseString.value_or("");
    const QNWisprParam wispr = QNHtmlParser::parseWispr(result.page);
    result.code = wispr.responseCode.value_or("");
    result.replyMessage = wispr.replyMessage.value_or("");
    return result;
}

// Fetches the page, takes the LoginURL from its WISPr block, posts the credentials there and reads
// the code from the answer. The whitelist test comes first, so a foreign address is reported
// before any request is made.
portal::ChinaNetLoginResult QNChinaNetProtocol::login(const std::string& loginUrl, const std::string& username,
                                                      const std::string& password,
                                                      const portal::PortalTransport& transport) {
    const std::string host = portal::lowerHostOf(loginUrl);
    if (!isValidLoginUrl(loginUrl)) {
        portal::reportFakePortal(kNetwork, host);
        return unusable();
    }

    QNCommon::addLog("[QNChinaNetProtocol][loginByForm]login url[" + loginUrl + "]");
    std::optional<std::string> agent = std::string(kPortalAgent);
    if (isAHProvince()) {
        // These portals want to have seen a desktop browser first.
        QNHTTPPreset desktop;
        desktop.userAgent = QNHTTPUtil::kDesktopAgent;
        // The answer is not used; the visit counts for the portal alone and must precede the real
        // fetch, which then goes out without an agent of its own.
        transport.get(loginUrl, desktop, std::nullopt);
        agent = std::nullopt;
    }
    QNHTTPResult page = transport.get(loginUrl, portalPreset(agent), std::nullopt);
    if (page.error) {
        QNCommon::addLog("[QNChinaNetProtocol][loginByForm]error is " + portal::describe(*page.error));
        record(host, OpCode::LoginFailed, page.error);
        return unusable();
    }

    const QNWisprParam redirect = QNHtmlParser::parseWispr(page.responseString.value_or(""));
    QNCommon::addLog("[QNChinaNetProtocol][loginByForm]loginURL[" + redirect.loginURL.value_or("") + "] logoffURL[" +
        redirect.logoffURL.value_or("") + "]");

    // Without a LoginURL there is nowhere to post: the exchange fails as a
    // transport failure would.
    QNHTTPResult reply = transport.postForm(redirect.loginURL.value_or(""),
                                            {
                                                {"button", "Login"},
                                                {"UserName", withRealm(username)},
                                                {"Password", password},
                                                {"FNAME", "0"},
                                                {"OriginatingServer", originatingServer()},
                                            },
                                            portalPreset(std::string(kPortalAgent)), std::nullopt);
    if (reply.error) {
        QNCommon::addLog("[QNChinaNetProtocol][loginByForm]error2 is " + portal::describe(*reply.error));
        record(host, OpCode::LoginFailed, reply.error);
        return unusable();
    }
    const std::string replyText = reply.responseString.value_or("");
    QNCommon::addLog("[QNChinaNetProtocol][loginByForm] reply start");
    QNCommon::addLog(replyText);
    QNCommon::addLog("[QNChinaNetProtocol][loginByForm] reply end");

    const QNWisprParam answer = QNHtmlParser::parseWispr(replyText);
    const std::string code = trimmed(answer.responseCode.value_or(""));
    // The host kept in the reading is that of the LoginURL, which took the post. Failures are
    // recorded under `host`, that of the address the caller gave, and the two may differ.
    portal::ChinaNetLoginResult result = replyReading(
        code, answer.replyMessage.value_or(""), redirect.loginURL ? portal::lowerHostOf(*redirect.loginURL) : "");
    // The address is the one in the login's answer, not the logoffURL of the first page. A
    // relative one is read against the page the answer came from, hence the LoginURL and the
    // reply.
    keepLogoutUrl(result, answer.logoffURL, portal::pageAddress(redirect.loginURL.value_or(""), reply));
    // Follows keepLogoutUrl(), which does not look at the code: a logout address in the answer is
    // kept for a refused login as well.
    result.code = finishLogin(code, host);
    return result;
}

// Visits the frame page twice, then posts the credentials twice to the servlet on the configured
// portal host, not to loginUrl. The login counts as reached when the last page's "form1" leads to
// the logout servlet; only then are a reading and a logout address kept.
portal::ChinaNetLoginResult QNChinaNetProtocol::loginThroughFrame(const std::string& loginUrl,
                                                                  const std::string& username,
                                                                  const std::string& password,
                                                                  const portal::PortalTransport& transport) {
    QNCommon::addLog("[QNChinaNetProtocol][loginAHByForm] ----start----");
    const std::string host = portal::lowerHostOf(loginUrl);
    if (!isValidLoginUrl(loginUrl)) {
        portal::reportFakePortal(kNetwork, host);
        return unusable();
    }
    checkLentAccountLimits(host);

    // 安徽 wants a desktop browser on the first visit, the others the
    // carrier's own client both times.
    const bool anhui = QNSettingData::getUserProvince() == "安徽";
    QNHTTPPreset firstVisit;
    firstVisit.userAgent = anhui ? QNHTTPUtil::kDesktopAgent : kPortalAgent;
    // The answer is dropped: this visit is made for the portal's sake, and the page that gets
    // checked is the second one.
    transport.get(loginUrl, firstVisit, std::nullopt);
    QNHTTPResult page = transport.get(
        loginUrl, portalPreset(anhui ? std::nullopt : std::optional<std::string>(kPortalAgent)), std::nullopt);
    if (page.error) {
        QNCommon::addLog("[QNChinaNetProtocol][loginByForm]error is " + portal::describe(*page.error));
        record(host, OpCode::LoginFailed, page.error);
        return unusable();
    }

    const std::string authUrl = "https://" + portalHost() + "/authServlet";
    // From the first post on, failures and the reading go under the servlet's host instead of that
    // of loginUrl.
    const std::string authHost = portal::lowerHostOf(authUrl);
    const std::string user = withRealm(username);
    // Of this reply just a transport error matters; its content is logged and not read, and the
    // second post follows whatever it says.
    QNHTTPResult first = transport.postForm(authUrl,
                                            {
                                                {"button", "Login"},
                                                {"UserName", user},
                                                {"UserName1", user},
                                                {"PassWord", password},
                                                {"PassWord1", password},
                                                {"UserType", "1"},
                                                {"province", "ah"},
                                                {"OriginatingServer", originatingServer()},
                                            },
                                            portalPreset(std::string(QNHTTPUtil::kDesktopAgent)), std::nullopt);
    if (first.error) {
        QNCommon::addLog("[QNChinaNetProtocol][loginByForm]error2 is " + portal::describe(*first.error));
        record(authHost, OpCode::LoginFailed, first.error);
        return unusable();
    }
    QNCommon::addLog("[QNChinaNetProtocol][loginAHByForm] first reply start");
    QNCommon::addLog(first.responseString.value_or(""));
    QNCommon::addLog("[QNChinaNetProtocol][loginAHByForm] first reply end");

    // The servlet's second post is the WISPr login post, its fields in the
    // order they have always been sent.
    QNHTTPPreset servlet;
    servlet.timeout = kServletPostTimeout;
    servlet.userAgent = QNHTTPUtil::kDesktopAgent;
    const platform::Json wisprFields = {
        {"button", "Login"}, {"Username", user}, {"Password", password}, {"FNAME", "0"},
        {"OriginatingServer", originatingServer()},
    };
    QNHTTPResult second = transport.postForm(authUrl, QNHTTPUtil::formFieldPairs(wisprFields), servlet, std::nullopt);
    // A post that failed without a body needs no exit of its own here: empty text holds no "form1"
    // with a logout action, and the test on the action below ends the login.
    const std::string replyText = second.responseString.value_or("");
    QNCommon::addLog("[QNChinaNetProtocol][loginAHByForm] second reply start");
    QNCommon::addLog(replyText);
    QNCommon::addLog(describeHeaders(second.responseHeaders));
    QNCommon::addLog("[QNChinaNetProtocol][loginAHByForm] second reply end");

    // A missing Location reads as empty text and passes. A refusal found here ends without a
    // failure record, and the earlier reading in context_ stays.
    if (platform::containsIgnoringCase(second.header("Location").value_or(""), "login_fail")) return unusable();

    const platform::Json form = QNHtmlParser::parseFormContent("form1", replyText);
    const std::string action = portal::textField(form, "action");
    QNCommon::addLog("AH login Form = " + platform::dumpJson(form));
    QNCommon::addLog("AH login Form Action= " + action);
    // The action is the sign that the servlet let the user in: a page for a logged-in user offers
    // the logout. Letter case is ignored, and a page without it ends like the refusal above.
    if (!platform::containsIgnoringCase(action, "logoutServlet")) return unusable();
    // A relative action is the servlet's own page's.
    const std::string servletPage = portal::pageAddress(authUrl, second);
    // An action that gives no web address becomes empty text. keepLogoutUrl() reads the result
    // once more against the same page, so the holder and the result are filled just as in login().
    const std::string logoutUrl = QNCarrierSession::PortalLogout::readAddress(action, servletPage).value_or("");
    QNCommon::addLog("logoutURL:" + logoutUrl);

    const QNWisprParam answer = QNHtmlParser::parseWispr(replyText);
    const std::string code = trimmed(answer.responseCode.value_or(""));
    portal::ChinaNetLoginResult result = replyReading(code, answer.replyMessage.value_or(""), authHost);
    keepLogoutUrl(result, logoutUrl, servletPage);
    result.code = finishLogin(code, authHost);
    return result;
}

// Absent text and text without a match both give -1, while a match at the very start gives 0, so
// callers have to test for >= 0 as withRealm() does. "a@b" searched for "@" gives 1.
long QNChinaNetProtocol::indexOfIndexString(const std::optional<std::string>& text, const std::string& find) {
    if (!text) return -1;
    size_t at = text->find(find);
    return at == std::string::npos ? -1 : static_cast<long>(at);
}
