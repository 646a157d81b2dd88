#include "portal/QNChinaNetProtocol.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "core/QNCommon.h"
#include "core/QNHTTPUtil.h"
#include "core/QNLoginInstance.h"
#include "core/QNSettingData.h"
#include "core/QNSocketUtil.h"
#include "platform/config/AppConfig.h"
#include "platform/net/CookieJar.h"
#include "platform/net/Http.h"
#include "platform/text/Url.h"
#include "portal/QNHtmlParser.h"

namespace {

constexpr const char* kNetwork = "ChinaNet";
constexpr const char* kPortalAgent = "CDMA+WLAN";
constexpr const char* kDesktopAgent = "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Trident/5.0)";
constexpr const char* kIconType = "image/x-icon";
constexpr const char* kSuccessCode = "50";
constexpr double kClientTimeout = 15;

// ---- Text helpers ----

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool startsWithIgnoringCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && lower(text.substr(0, prefix.size())) == lower(prefix);
}

bool containsIgnoringCase(const std::string& text, const std::string& part) {
    return lower(text).find(lower(part)) != std::string::npos;
}

std::string describe(const platform::HttpError& error) {
    return error.domain + " " + std::to_string(error.code) + " " + error.message;
}

std::string describeHeaders(const platform::HttpHeaders& headers) {
    std::string out;
    for (const auto& [name, value] : headers) out += name + ": " + value + "\n";
    return out;
}

std::string hostOf(const std::string& url) {
    std::optional<platform::Url> parsed = platform::Url::parse(url);
    return parsed ? lower(parsed->host) : std::string();
}

// A WISPr response code as the engine answers it; -1 unless the whole text
// is a decimal number, so that a reply without a code never reads as 0.
int codeValue(const std::string& code) {
    int value = 0;
    const char* first = code.data();
    const char* last = code.data() + code.size();
    if (first != last && *first == '+') ++first;
    auto [end, ec] = std::from_chars(first, last, value);
    if (first == last || ec != std::errc() || end != last) return -1;
    return value;
}


// ---- Configuration ----

const platform::AppConfig& config() { return platform::AppConfig::get(); }
std::string portalHost() { return config().string("portal.chinaNetPortalHost"); }
std::string realm() { return config().string("portal.chinaNetRealm"); }
std::string originatingServer() { return config().string("services.originatingServer"); }

bool isAHProvince() {
    const std::string province = QNSettingData::getUserProvince();
    return province == "安徽" || province == "云南" || province == "陕西";
}

// Zhejiang's carriers intercept the first public site differently; the
// second one shows their portal as everywhere else.
std::string probeTarget() { return QNHTTPUtil::publicSiteIconUrl(QNSettingData::getUserProvince() == "浙江" ? 1 : 0); }

void log(const std::string& line) { QNCommon::addLog(line); }

// ---- The last login ----

struct LoginState {
    std::optional<std::string> code;
    std::optional<std::string> message;
    std::optional<std::string> host;
};

std::mutex gStateMu;
LoginState gState;

void keepLoginState(std::string code, std::string message, std::string host) {
    std::lock_guard<std::mutex> lock(gStateMu);
    gState.code = std::move(code);
    gState.message = std::move(message);
    gState.host = std::move(host);
}

void keepLogoutUrl(const std::optional<std::string>& url) {
    std::shared_ptr<UserInfoModel> model = QNLoginInstance::getUserInfo();
    model->setLogoutUrl(url);
    QNLoginInstance::setUserInfo(model);
    QNSettingData::saveLogoutUrl(url);
}

// ---- Failure records ----

void record(const std::string& host, const std::string& opCode, const std::optional<platform::HttpError>& error) {
    QNSettingData::saveLogErrorCodeLocationWlanHostOpCodeCidError(
        std::string(kNetwork), QNCommon::getLocation(QNSettingData::getUserProvince()), host, opCode,
        QNSettingData::getCID(), error);
}

// A login address off the whitelist: most likely a hotspot that only takes
// the carrier's name.
void refuseFakePortal(const std::string& host) {
    record(host, "-2", std::nullopt);
    QNCommon::mobClickEventAttributes("ios_monitor_fake",
                                      std::map<std::string, std::string>{
                                          {"wlanHost", host},
                                          {"location", QNCommon::getLocation(QNSettingData::getUserProvince())},
                                          {"city", QNSettingData::getUserCity()},
                                          {"ssid", kNetwork},
                                      });
}

// The result of a login that reached the portal's reply.
int finishLogin(const std::string& code, const std::string& host) {
    if (code == kSuccessCode) return 50;
    record(host, code, std::nullopt);
    return codeValue(code);
}

// ---- Exchanges ----

platform::HttpResponse exchange(const std::string& url, const std::optional<std::string>& userAgent,
                                const std::optional<std::vector<std::pair<std::string, std::string>>>& form) {
    platform::HttpRequest request;
    request.url = url;
    request.method = form ? "POST" : "GET";
    request.formFields = form;
    request.timeoutSeconds = kClientTimeout;
    request.followRedirects = true;
    request.userAgent = userAgent;
    request.cookieJar = platform::CookieJar::shared();
    return platform::Http::perform(request);
}

std::string withRealm(const std::string& username) {
    if (QNChinaNetProtocol::indexOfIndexString(username, "@") >= 0) return username;
    return username + "@" + realm();
}


// Where the probe's reply points, when it is a China Telecom portal. Off the
// "ChinaNet" network an address off the whitelist still counts.
std::string decideAddress(const std::optional<std::string>& location, const std::string& defaultPage) {
    const bool onChinaNet = QNCommon::getSSID() == kNetwork;
    if (location && !location->empty()) {
        if (QNChinaNetProtocol::isValidLoginUrl(*location)) return *location;
        return onChinaNet ? "3" : *location;
    }
    if (!defaultPage.empty()) {
        if (QNChinaNetProtocol::isValidLoginUrl(defaultPage)) return defaultPage;
        return onChinaNet ? "3" : defaultPage;
    }
    return "3";
}

// 安徽, 云南, 陕西: how the public site answers a desktop browser without
// cookies, written to the log for the portal's maintainers.
void diagnosticFetch(const std::string& target) {
    platform::CookieJar::shared()->clear();
    platform::HttpRequest request;
    request.url = target;
    request.followRedirects = false;
    request.timeoutSeconds = kClientTimeout;
    request.userAgent = kDesktopAgent;
    request.cookieJar = platform::CookieJar::shared();
    platform::HttpResponse response = platform::Http::perform(request);
    log("==========安徽测试================");
    if (response.error) {
        log("requestError: " + describe(*response.error));
    } else {
        log(response.text);
        log(describeHeaders(response.headers));
        log(std::to_string(response.status));
    }
    log("==========安徽测试================");
}

// The frame page's login, run by the probe of 安徽, 云南 and 陕西; the frame
// address is the probe's result whatever the login gives.
std::string frameLogin(const QNHTTPResult& probeReply) {
    log("安徽 [isNetworkAuthenticationHttp] start");
    log(probeReply.responseString.value_or(""));
    QNHTTPResult page = QNHTTPUtil::requestFromUrlChinaNet("https://" + portalHost());
    if (page.error) {
        log("安徽 [isNetworkAuthenticationHttp] error " + describe(*page.error));
    } else {
        log(page.responseString.value_or(""));
        log(page.responseStatusCode.value_or(""));
    }
    std::string frame = QNHtmlParser::parseHTMLContentRegex(page.responseString.value_or(""), "mainFrame");
    if (!startsWithIgnoringCase(frame, "http")) frame = "https://" + portalHost() + frame;

    log("====TRY USE FRAME SRC TO LOGIN START====");
    std::shared_ptr<UserInfoModel> holder = QNLoginInstance::getUserInfo();
    QNChinaNetProtocol::loginAHByFormUsernamePasswordIsUseR2(frame, holder->userName().value_or(""),
                                                             holder->userPwd().value_or(""), true);
    log("====TRY USE FRAME SRC TO LOGIN END====");
    return frame;
}

// A lent account names the provinces and portals it may be used at. The
// frame login only records a breach and goes on.
void checkLentAccountLimits(const std::string& host) {
    const std::string hosts = lower(QNSettingData::getAllowHost());
    if (!hosts.empty()) {
        bool allowed = !host.empty() && hosts.find(host) != std::string::npos;
        if (!allowed && !host.empty()) {
            std::optional<std::string> address = QNHTTPUtil::convertHostToIPAddress(host);
            allowed = address && !address->empty() && hosts.find(*address) != std::string::npos;
        }
        if (!allowed) record(host, "-4", std::nullopt);
    }
    const std::string provinces = lower(QNSettingData::getAllowLocation());
    if (!provinces.empty()) {
        const std::string code = lower(QNSettingData::getUserProvinceCode());
        if (code.empty() || provinces.find(code) == std::string::npos) record(host, "-3", std::nullopt);
    }
}

}  // namespace

// ---- Probe ----

std::string QNChinaNetProtocol::isNetworkAuthentication() {
    std::string result = isNetworkAuthenticationHttp();
    if (result == "1" || result == "2" || result == "3") return isNetworkAuthenticationSocket();
    return result;
}

std::string QNChinaNetProtocol::isNetworkAuthenticationHttp() {
    const std::string target = probeTarget();
    log("[QNChinaNetProtocol][isNetworkAuthenticationHttp]---start---");
    const bool ah = isAHProvince();
    if (ah) diagnosticFetch(target);

    QNHTTPResult result = QNHTTPUtil::requestFromUrl(target);
    if (result.error) {
        log("[QNChinaNetProtocol][isNetworkAuthenticationHttp] error[" + describe(*result.error) + "]");
        log("[QNChinaNetProtocol][isNetworkAuthenticationHttp]--ERROR-end---");
        return "1";
    }
    const int status = result.statusCode();
    const std::optional<std::string> contentType = result.header("Content-Type");
    const std::optional<std::string> location = result.header("Location");
    const std::string body = result.responseString.value_or("");
    log("[QNChinaNetProtocol][isNetworkAuthenticationHttp] status[" + std::to_string(status) + "] Content-Type[" +
        contentType.value_or("") + "] Location[" + location.value_or("") + "]");
    log("[QNChinaNetProtocol][isNetworkAuthenticationHttp] response start");
    log(body);
    log("[QNChinaNetProtocol][isNetworkAuthenticationHttp] response end");

    if (status != 302 && contentType == kIconType) return status == 200 ? "0" : "2";

    const std::string defaultPage = QNHtmlParser::parseChinaNetLogintUrl(body);
    if (ah) return frameLogin(result);
    return decideAddress(location, defaultPage);
}

std::string QNChinaNetProtocol::isNetworkAuthenticationSocket() {
    const std::string target = probeTarget();
    std::optional<platform::HttpError> error;
    std::optional<std::string> data = QNSocketUtil::loadDataFormUrlError(target, &error);
    if (!data || data->empty()) {
        log("[QNChinaNetProtocol][isNetworkAuthentication][error][" +
            (error ? describe(*error) : std::string("no reply")) + "]");
        return "1";
    }
    const platform::Json reply = QNSocketUtil::parserWithResultData(*data);
    auto entry = [&reply](const char* name) -> std::optional<std::string> {
        auto it = reply.find(name);
        if (it == reply.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    const std::optional<std::string> statusText = entry("responseStatusCode");
    if (!statusText) return "1";

    const int status = codeValue(*statusText);
    if (status != 302 && entry("Content-Type") == kIconType) {
        if (status == 200) return "0";
        log("[QNChinaNetProtocol][isNetworkAuthentication][error]http 返回状态码错误[" + std::to_string(status) + "]");
        return "2";
    }
    const std::string defaultPage = QNHtmlParser::parseChinaNetLogintUrl(entry("body").value_or(""));
    return decideAddress(entry("Location"), defaultPage);
}

bool QNChinaNetProtocol::isValidLoginUrl(const std::string& url) {
    const std::string host = hostOf(url);
    if (host.empty()) return false;
    for (const std::string& entry : config().strings("portal.chinaNetWhitelist")) {
        if (lower(entry) == host) return true;
    }
    return false;
}

// ---- Logins ----

int QNChinaNetProtocol::loginByFormUsernamePasswordIsUseR2(const std::string& loginUrl, const std::string& username,
                                                           const std::string& password, bool isUseR2) {
    (void)isUseR2;
    const std::string host = hostOf(loginUrl);
    if (!isValidLoginUrl(loginUrl)) {
        refuseFakePortal(host);
        return -1;
    }

    log("[QNChinaNetProtocol][loginByForm]login url[" + loginUrl + "]");
    std::optional<std::string> agent = std::string(kPortalAgent);
    if (isAHProvince()) {
        // These portals want to have seen a desktop browser first.
        QNHTTPUtil::requestWithUrlChinaNetUserAgent(loginUrl, kDesktopAgent);
        agent = QNHTTPUtil::clientUserAgent();
    }
    platform::HttpResponse page = exchange(loginUrl, agent, std::nullopt);
    if (page.error) {
        log("[QNChinaNetProtocol][loginByForm]error is " + describe(*page.error));
        record(host, "1002", page.error);
        return -1;
    }

    const QNWisprParam redirect = QNHtmlParser::parseWispr(page.text);
    log("[QNChinaNetProtocol][loginByForm]loginURL[" + redirect.loginURL.value_or("") + "] logoffURL[" +
        redirect.logoffURL.value_or("") + "]");

    // Without a LoginURL there is nowhere to post: the exchange fails as a
    // transport failure would.
    platform::HttpResponse reply = exchange(redirect.loginURL.value_or(""), std::string(kPortalAgent),
                                            std::vector<std::pair<std::string, std::string>>{
                                                {"button", "Login"},
                                                {"UserName", withRealm(username)},
                                                {"Password", password},
                                                {"FNAME", "0"},
                                                {"OriginatingServer", originatingServer()},
                                            });
    if (reply.error) {
        log("[QNChinaNetProtocol][loginByForm]error2 is " + describe(*reply.error));
        record(host, "1002", reply.error);
        return -1;
    }
    log("[QNChinaNetProtocol][loginByForm] reply start");
    log(reply.text);
    log("[QNChinaNetProtocol][loginByForm] reply end");

    const QNWisprParam answer = QNHtmlParser::parseWispr(reply.text);
    keepLogoutUrl(answer.logoffURL);
    const std::string code = answer.responseCode.value_or("");
    keepLoginState(code, answer.replyMessage.value_or(""), redirect.loginURL ? hostOf(*redirect.loginURL) : "");
    return finishLogin(code, host);
}

int QNChinaNetProtocol::loginAHByFormUsernamePasswordIsUseR2(const std::string& loginUrl, const std::string& username,
                                                             const std::string& password, bool isUseR2) {
    (void)isUseR2;
    log("[QNChinaNetProtocol][loginAHByForm] ----start----");
    const std::string host = hostOf(loginUrl);
    if (!isValidLoginUrl(loginUrl)) {
        refuseFakePortal(host);
        return -1;
    }
    checkLentAccountLimits(host);

    // 安徽 wants a desktop browser on the first visit, the others the
    // carrier's own client both times.
    const bool anhui = QNSettingData::getUserProvince() == "安徽";
    QNHTTPUtil::requestWithUrlChinaNetUserAgent(loginUrl, anhui ? kDesktopAgent : kPortalAgent);
    platform::HttpResponse page =
        exchange(loginUrl, anhui ? QNHTTPUtil::clientUserAgent() : std::string(kPortalAgent), std::nullopt);
    if (page.error) {
        log("[QNChinaNetProtocol][loginByForm]error is " + describe(*page.error));
        record(host, "1002", page.error);
        return -1;
    }

    const std::string authUrl = "https://" + portalHost() + "/authServlet";
    const std::string authHost = hostOf(authUrl);
    const std::string user = withRealm(username);
    platform::HttpResponse first = exchange(authUrl, std::string(kDesktopAgent),
                                            std::vector<std::pair<std::string, std::string>>{
                                                {"button", "Login"},
                                                {"UserName", user},
                                                {"UserName1", user},
                                                {"PassWord", password},
                                                {"PassWord1", password},
                                                {"UserType", "1"},
                                                {"province", "ah"},
                                                {"OriginatingServer", originatingServer()},
                                            });
    if (first.error) {
        log("[QNChinaNetProtocol][loginByForm]error2 is " + describe(*first.error));
        record(authHost, "1002", first.error);
        return -1;
    }
    log("[QNChinaNetProtocol][loginAHByForm] first reply start");
    log(first.text);
    log("[QNChinaNetProtocol][loginAHByForm] first reply end");

    QNHTTPResult second =
        QNHTTPUtil::requestLoginByFormChinaNetUserAgentWithUsernameWithPassword(authUrl, kDesktopAgent, user, password);
    const std::string replyText = second.responseString.value_or("");
    log("[QNChinaNetProtocol][loginAHByForm] second reply start");
    log(replyText);
    log(second.responseHeaders ? describeHeaders(*second.responseHeaders) : std::string());
    log("[QNChinaNetProtocol][loginAHByForm] second reply end");

    if (containsIgnoringCase(second.header("Location").value_or(""), "login_fail")) return -1;

    const platform::Json form = QNHtmlParser::parseFormContent("form1", replyText);
    const std::string action =
        form.contains("action") && form["action"].is_string() ? form["action"].get<std::string>() : std::string();
    log("AH login Form = " + platform::dumpJson(form));
    log("AH login Form Action= " + action);
    if (!containsIgnoringCase(action, "logoutServlet")) return -1;
    const std::string logoutUrl = startsWithIgnoringCase(action, "http") ? action : "https://" + portalHost() + action;
    log("logoutURL:" + logoutUrl);

    const QNWisprParam answer = QNHtmlParser::parseWispr(replyText);
    keepLogoutUrl(logoutUrl);
    const std::string code = answer.responseCode.value_or("");
    keepLoginState(code, answer.replyMessage.value_or(""), authHost);
    return finishLogin(code, authHost);
}

// ---- The last login ----

std::optional<std::string> QNChinaNetProtocol::getLoginResultCode() {
    std::lock_guard<std::mutex> lock(gStateMu);
    return gState.code;
}

std::optional<std::string> QNChinaNetProtocol::getLoginResultMsg() {
    std::lock_guard<std::mutex> lock(gStateMu);
    return gState.message;
}

std::optional<std::string> QNChinaNetProtocol::getLoginWlanHost() {
    std::lock_guard<std::mutex> lock(gStateMu);
    return gState.host;
}

void QNChinaNetProtocol::clearAllStatus() {
    std::lock_guard<std::mutex> lock(gStateMu);
    for (std::optional<std::string>* field : {&gState.code, &gState.message, &gState.host}) {
        if (*field) *field = std::string();
    }
}

long QNChinaNetProtocol::indexOfIndexString(const std::optional<std::string>& text, const std::string& find) {
    if (!text) return -1;
    size_t at = text->find(find);
    return at == std::string::npos ? -1 : static_cast<long>(at);
}

void QNChinaNetProtocol::resetForTests() {
    std::lock_guard<std::mutex> lock(gStateMu);
    gState = LoginState{};
}
