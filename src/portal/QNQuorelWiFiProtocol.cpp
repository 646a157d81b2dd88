#include "portal/QNQuorelWiFiProtocol.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

#include "core/QNCommon.h"
#include "core/QNHTTPUtil.h"
#include "core/QNSettingData.h"
#include "core/QNSocketUtil.h"
#include "platform/config/AppConfig.h"
#include "platform/l10n/Localizer.h"
#include "platform/net/CookieJar.h"
#include "platform/text/Html.h"
#include "platform/text/Regex.h"
#include "platform/text/Url.h"

namespace {

constexpr const char* kNetwork = "QuorelWiFi";
constexpr const char* kPortalAgent = "G3WLAN";
constexpr const char* kIconType = "image/x-icon";
constexpr double kProbeTimeout = 30;
constexpr double kClientTimeout = 15;
constexpr double kLogoutTimeout = 16;

const char* const kFormKeys[] = {"//form[1]", "//form[@name='loginform']", "//form[@id='loginform']"};

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string describe(const platform::HttpError& error) {
    return error.domain + " " + std::to_string(error.code) + " " + error.message;
}

std::string hostOf(const std::string& url) {
    std::optional<platform::Url> parsed = platform::Url::parse(url);
    return parsed ? lower(parsed->host) : std::string();
}

std::string localized(const char* key) { return platform::Localizer::shared().text(key); }

void log(const std::string& line) { QNCommon::addLog(line); }

void record(const std::string& host, const std::optional<std::string>& opCode,
            const std::optional<platform::HttpError>& error) {
    QNSettingData::saveLogErrorCodeLocationWlanHostOpCodeCidError(
        std::string(kNetwork), QNCommon::getLocation(QNSettingData::getUserProvince()), host, opCode,
        QNSettingData::getCID(), error);
}

platform::Json result(const std::string& code, const std::optional<std::string>& message) {
    platform::Json r = {{"result_code", code}};
    if (message) r["result_msg"] = *message;
    return r;
}

std::optional<std::string> textOf(const platform::Json& object, const char* name) {
    auto it = object.find(name);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

const std::optional<platform::Regex>& resultCommentPattern() {
    static const std::optional<platform::Regex> pattern =
        platform::Regex::compile("(?<=<!--)\\s*quorelWiFi.*(?=-->)", platform::Regex::CaseInsensitive);
    return pattern;
}

const std::optional<platform::Regex>& refreshPattern() {
    static const std::optional<platform::Regex> pattern = platform::Regex::compile(
        "<meta\\s+http-equiv\\s*=\\s*\"\\s*refresh\\s*\"\\s*content\\s*=.*\"/>", platform::Regex::CaseInsensitive);
    return pattern;
}

// The cookie of the last directly fetched login page and the code of the
// last answer; written by logins, read by tests, maybe from other threads.
std::mutex gStateMu;
std::optional<std::string> gCookie;
std::optional<std::string> gLastResultCode;

std::optional<std::string> currentCookie() {
    std::lock_guard<std::mutex> lock(gStateMu);
    return gCookie;
}

void setCookie(std::optional<std::string> cookie) {
    std::lock_guard<std::mutex> lock(gStateMu);
    gCookie = std::move(cookie);
}

void setLastResultCode(std::optional<std::string> code) {
    std::lock_guard<std::mutex> lock(gStateMu);
    gLastResultCode = std::move(code);
}

platform::Json readForm(const std::string& page, const std::string& formKey, const platform::Json& replaceDic,
                        bool needTransform) {
    // Pages reach the engine decoded to UTF-8 by their charset, and the HTML
    // parser reads UTF-8 only, so the transform just rewrites the page's GB
    // charset declaration.
    const std::string text = needTransform ? QNCommon::getUTF8DataOldenc(page, "UTF-8").value_or(page) : page;
    platform::Json form = platform::Json::object();
    std::optional<platform::HtmlDocument> doc = platform::HtmlDocument::parse(text);
    std::vector<platform::HtmlNode> nodes = doc ? doc->xpath(formKey) : std::vector<platform::HtmlNode>{};
    if (nodes.empty()) {
        log("[QNQuorelWiFiProtocol][parseLoginFormParam]解析结果为空，content:" + page);
        log("[QNQuorelWiFiProtocol][parseLoginFormParam]解析结果为空，formKey:" + formKey);
        return form;
    }
    std::optional<std::string> action = nodes.front().attr("action");
    if (!action) {
        log("[QNQuorelWiFiProtocol][parseLoginFormParam]exception[form without action]");
        return needTransform ? form : readForm(page, formKey, replaceDic, true);
    }
    form["action"] = *action;
    for (const platform::HtmlNode& input : doc->xpath(formKey + "/input")) {
        // A browser sends no unnamed input (the submit button usually is
        // one), and neither do we: it must not cost the form its credentials.
        std::optional<std::string> name = input.attr("name");
        if (!name || name->empty()) continue;
        std::optional<std::string> value = input.attr("value");
        form[*name] = !value || *value == "null" ? std::string() : *value;
    }
    if (replaceDic.is_object()) {
        for (const auto& [name, value] : replaceDic.items()) form[name] = value;
    }
    return form;
}

}  // namespace

bool QNQuorelWiFiProtocol::isValidLoginUrl(const std::string& url) {
    const std::string host = hostOf(url);
    return !host.empty() && host == lower(platform::AppConfig::get().string("portal.quorelPortal"));
}

// ---- Probe ----

std::string QNQuorelWiFiProtocol::isNetworkAuthentication() {
    std::string r = initNetworkRequestBD();
    if (r != "-1") return r;
    r = initNetworkRequestBDBySocket();
    return r == "-1" ? "1" : r;
}

std::string QNQuorelWiFiProtocol::initNetworkRequestBD() {
    platform::HttpRequest request;
    request.url = QNHTTPUtil::publicSiteIconUrl();
    request.timeoutSeconds = kProbeTimeout;
    request.followRedirects = false;
    request.userAgent = QNHTTPUtil::clientUserAgent();
    request.cookieJar = platform::CookieJar::shared();
    platform::HttpResponse response = platform::Http::perform(request);
    if (response.error) return "-1";
    if (response.status == 200) return getRequestLoginUrlBy200Status(response);
    if (response.status == 302) {
        std::optional<std::string> target = getRequestLoginUrlBy302Status(response);
        return target && !target->empty() ? *target : "-1";
    }
    return "-1";
}

std::string QNQuorelWiFiProtocol::initNetworkRequestBDBySocket() {
    std::optional<std::string> data = QNSocketUtil::loadDataFormUrlError(QNHTTPUtil::publicSiteIconUrl());
    if (!data || data->empty()) return "-1";
    const platform::Json reply = QNSocketUtil::parserWithResultData(*data);
    const std::optional<std::string> statusText = textOf(reply, "responseStatusCode");
    if (!statusText) return "-1";
    const int status = std::atoi(statusText->c_str());
    if (status == 200) {
        if (textOf(reply, "Content-Type") == kIconType) return "0";
        std::optional<std::string> body = textOf(reply, "body");
        return body && !body->empty() ? *body : "-1";
    }
    if (status == 302) {
        std::optional<std::string> location = textOf(reply, "Location");
        if (!location || location->empty()) {
            log("[QNQuorelWiFiProtocol][error]http 302，但是header里面没有location");
            return "-1";
        }
        return *location;
    }
    log("[QNQuorelWiFiProtocol][error]http状态错误[" + std::to_string(status) + "]");
    return "-1";
}

std::optional<std::string> QNQuorelWiFiProtocol::getRequestLoginUrlBy302Status(const platform::HttpResponse& response) {
    return response.headers.get("Location");
}

std::string QNQuorelWiFiProtocol::getRequestLoginUrlBy200Status(const platform::HttpResponse& response) {
    if (response.headers.get("Content-Type") == kIconType) return "0";
    if (!response.text.empty()) return response.text;
    return "-1";
}

// ---- Login ----

platform::HttpResponse QNQuorelWiFiProtocol::requestSynWithUrlCookie(const std::string& url,
                                                                     const std::optional<std::string>& cookie) {
    platform::HttpRequest request;
    request.url = url;
    request.timeoutSeconds = kClientTimeout;
    request.followRedirects = false;
    request.userAgent = kPortalAgent;
    request.cookieHeader = cookie;
    return platform::Http::perform(request);
}

platform::Json QNQuorelWiFiProtocol::loginByFormUsernamePassword(const std::string& loginUrl,
                                                                 const std::string& username,
                                                                 const std::string& password) {
    const std::string host = hostOf(loginUrl);
    if (!isValidLoginUrl(loginUrl)) {
        record(host, "-2", std::nullopt);
        return result("-1", std::string());
    }
    log("[QNQuorelWiFiProtocol][loginByForm]登录form或者url:" + loginUrl);
    if (loginUrl.rfind("http", 0) != 0) {
        log("[QNQuorelWiFiProtocol][loginByForm][error] error loginUrlStr[" + loginUrl + "]");
        record(host, "1002", std::nullopt);
        return result("-1", localized("QNNetDetectUrlFormatError"));
    }

    platform::HttpResponse first = requestSynWithUrlCookie(loginUrl, std::nullopt);
    log("[QNQuorelWiFiProtocol][loginByForm]获取内容 是否Error:" +
        (first.error ? describe(*first.error) : std::string("(null)")));
    if (first.error) {
        log("[QNQuorelWiFiProtocol][loginByForm][error] 获取登录页面错误 Error:" + describe(*first.error));
        record(host, "1002", first.error);
        return result("-1", localized("QNGetOnlineNetError"));
    }

    std::string page;
    std::optional<std::string> contentType;
    if (first.status == 302) {
        log("[QNQuorelWiFiProtocol][loginByForm]获取登录页面内容是302," + std::to_string(first.status));
        for (const auto& [name, value] : first.headers) {
            // The log's own redaction does not know this layout; a cookie
            // must not reach the file in the clear.
            const bool cookie = lower(name).find("cookie") != std::string::npos;
            log("key:" + name + " value:" + (cookie ? std::string("XXX") : value));
        }
        const std::optional<std::string> setCookie = first.headers.get("Set-Cookie");
        const std::string location = first.headers.get("Location").value_or("");
        log("[QNQuorelWiFiProtocol][loginByForm]获取登录页面Cookie:" + setCookie.value_or(""));
        log("[QNQuorelWiFiProtocol][loginByForm]跳转地址是: " + location);
        platform::HttpResponse second = requestSynWithUrlCookie(location, setCookie);
        if (second.error) {
            log("[QNQuorelWiFiProtocol][loginByForm][error] request302 Error:" + describe(*second.error));
            record(host, "1002", second.error);
            return result("-1", localized("QNGetOnlineNetError"));
        }
        page = second.text;
        contentType = second.headers.get("Content-Type");
    } else {
        page = first.text;
        contentType = first.headers.get("Content-Type");
        setCookie(first.headers.get("Set-Cookie"));
    }

    if (page.empty()) {
        log("[QNQuorelWiFiProtocol][loginByForm][error]获取登录页面错误，返回");
        record(host, "1002", std::nullopt);
        return result("1", localized("QNGetOnlineContentIsEmpty"));
    }
    log("登录页表单:" + page);
    log("contentType:" + contentType.value_or(""));
    const platform::Json replacements = {{"username", username}, {"password", password}};
    const std::string encode = getEncodeFromContentTypeCotent(contentType, page);
    log("[QNQuorelWiFiProtocol][loginByForm]encode:" + encode);

    platform::Json form = platform::Json::object();
    for (const char* key : kFormKeys) {
        form = parseLoginFormParamFormKeyReplaceDicEncodeNeedTransform(page, key, replacements, encode, false);
        if (!form.empty()) break;
    }
    if (form.empty()) {
        log("[QNQuorelWiFiProtocol][loginByForm] [formFields count] <= 0 解析登录页面错误，返回");
        record(host, "1002", std::nullopt);
        return result("1", localized("QNGetOnlineFormParseError"));
    }
    return loginByDicCookie(form, currentCookie());
}

platform::Json QNQuorelWiFiProtocol::loginByDicCookie(const platform::Json& form,
                                                      const std::optional<std::string>& cookie) {
    const std::string action = textOf(form, "action").value_or("");
    const std::string actionHost = hostOf(action);

    platform::HttpRequest post;
    post.method = "POST";
    post.url = action;
    post.formFields.emplace();
    for (const auto& [name, value] : form.items()) {
        if (name == "action") continue;
        if (value.is_string()) {
            post.formFields->emplace_back(name, value.get<std::string>());
        } else if (value.is_number() || value.is_boolean()) {
            post.formFields->emplace_back(name, value.dump());
        }
    }
    post.headers.emplace_back("Connection", "close");
    post.userAgent = kPortalAgent;
    post.cookieHeader = cookie;
    post.cookieJar = platform::CookieJar::shared();
    post.followRedirects = true;
    post.timeoutSeconds = kClientTimeout;
    platform::HttpResponse reply = platform::Http::perform(post);
    if (reply.error) {
        log("[QNQuorelWiFiProtocol][loginByDic][error]登录页提交用户、密码，结果返回错误返回,error:" +
            describe(*reply.error));
        record(actionHost, "1002", reply.error);
        return result("1", localized("QNGetOnlineNetError"));
    }

    std::string text = reply.text;
    log("[QNQuorelWiFiProtocol][loginByDic]登录页提交返回内容content----------------start----------------");
    log(text);
    log("[QNQuorelWiFiProtocol][loginByDic]登录页提交返回内容content----------------end----------------");
    log("[QNQuorelWiFiProtocol][loginByDic]登录页提交返回内容,statusCode:" + std::to_string(reply.status));

    if (reply.status == 302) {
        std::optional<std::string> nextCookie = cookie;
        if (auto set = reply.headers.get("Set-Cookie"); set && !set->empty()) nextCookie = set;
        const std::string location = reply.headers.get("Location").value_or("");
        log("login redirectUrl string " + location);
        platform::HttpRequest follow;
        follow.url = location;
        follow.userAgent = kPortalAgent;
        follow.cookieHeader = nextCookie;
        follow.cookieJar = platform::CookieJar::shared();
        follow.followRedirects = true;
        follow.timeoutSeconds = kClientTimeout;
        platform::HttpResponse next = platform::Http::perform(follow);
        if (next.error) {
            log("[QNQuorelWiFiProtocol][loginByDic][error]登录页提交用户、密码，结果302返回错误返回,error:" +
                describe(*next.error));
            record(hostOf(location), "1002", next.error);
            return result("1", localized("QNGetOnlineNetError"));
        }
        text = next.text;
        log("[QNQuorelWiFiProtocol][loginByDic]获取登录后302地址数据content----------------start----------------");
        log(text);
        log("[QNQuorelWiFiProtocol][loginByDic]获取登录后302地址数据content----------------end----------------");
    }

    const std::optional<std::vector<std::string>> answer = parseLoginResult(text);
    const std::optional<std::string> code = answer ? std::optional<std::string>((*answer)[0]) : std::nullopt;
    setLastResultCode(code);

    if (code == "0") {
        std::string logoutUrl = parseLogoutUrl(text);
        for (size_t at = logoutUrl.find("login"); at != std::string::npos; at = logoutUrl.find("login", at + 6)) {
            logoutUrl.replace(at, 5, "logout");
        }
        QNSettingData::saveLogoutUrl(logoutUrl);
        return result("0", localized("QNGetOnlineSuccess"));
    }
    record(actionHost, code, std::nullopt);
    return result("1", answer ? std::optional<std::string>((*answer)[1]) : std::nullopt);
}

// ---- Logout ----

int QNQuorelWiFiProtocol::loginOut() {
    std::optional<std::string> url = QNSettingData::getLogoutUrl();
    if (!url || url->empty()) {
        log("[QNQuorelWiFiProtocol][error]logoutUrl为空");
        return -1;
    }
    return loginOut(0);
}

int QNQuorelWiFiProtocol::loginOut(int attempt) {
    if (attempt > 1) return -1;
    const std::string url = QNSettingData::getLogoutUrl().value_or("");
    log("[QNQuorelWiFiProtocol]logout url [" + url + "]");
    platform::HttpRequest request;
    request.url = url;
    request.timeoutSeconds = kLogoutTimeout;
    request.followRedirects = false;
    request.userAgent = QNHTTPUtil::clientUserAgent();
    request.cookieJar = platform::CookieJar::shared();
    platform::HttpResponse response = platform::Http::perform(request);
    if (response.error) {
        // The portal never heard of the logout, so the user is still online.
        log("[QNQuorelWiFiProtocol][loginOut][error]   Error:" + describe(*response.error));
        record(hostOf(url), "1003", response.error);
        return -1;
    }
    if (response.status == 200) return 0;
    if (response.status == 302) {
        std::optional<std::string> location = response.headers.get("Location");
        if (location && !location->empty()) return 0;
        log("[QNQuorelWiFiProtocol][error]logout http 302状态，但是header里location为空");
        return -1;
    }
    log("[QNQuorelWiFiProtocol][error]logout http状态错误[" + std::to_string(response.status) + "]");
    return loginOut(attempt + 1);
}

// ---- Page readers ----

platform::Json QNQuorelWiFiProtocol::parseLoginFormParamFormKeyReplaceDicEncodeNeedTransform(
    const std::string& page, const std::string& formKey, const platform::Json& replaceDic, const std::string& encode,
    bool needTransform) {
    // The page is UTF-8 text by now, whatever charset it came in.
    (void)encode;
    return readForm(page, formKey, replaceDic, needTransform);
}

std::optional<std::vector<std::string>> QNQuorelWiFiProtocol::parseLoginResult(const std::string& page) {
    const std::optional<platform::Regex>& pattern = resultCommentPattern();
    if (!pattern) return std::nullopt;
    std::optional<platform::Match> m = pattern->firstMatch(page);
    if (!m) return std::nullopt;
    std::vector<std::string> fields;
    const std::string text = m->group(0);
    size_t start = 0;
    while (true) {
        size_t bar = text.find('|', start);
        fields.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    if (fields.size() < 4) return std::nullopt;
    return std::vector<std::string>{fields[2], fields[3]};
}

std::string QNQuorelWiFiProtocol::parseLogoutUrl(const std::string& page) {
    const std::optional<platform::Regex>& pattern = refreshPattern();
    if (!pattern) return std::string();
    std::vector<platform::Match> matches = pattern->allMatches(page);
    if (matches.size() != 1) return std::string();
    const std::string tag = matches.front().group(0);
    std::string address = tag;
    if (size_t at = tag.find("url="); at != std::string::npos) {
        size_t end = tag.find('"', at + 4);
        address = tag.substr(at + 4, end == std::string::npos ? std::string::npos : end - at - 4);
    }
    if (!address.empty() && address.front() == ' ') address.erase(0, 1);
    return address;
}

std::string QNQuorelWiFiProtocol::getEncodeFromContentTypeCotent(const std::optional<std::string>& contentType,
                                                                 const std::string& page) {
    (void)page;
    if (!contentType) return "UTF-8";
    return lower(*contentType).find("utf") != std::string::npos ? "UTF-8" : "GB18030";
}

long QNQuorelWiFiProtocol::indexOfIndexString(const std::optional<std::string>& text, const std::string& find) {
    if (!text) return -1;
    size_t at = text->find(find);
    return at == std::string::npos ? -1 : static_cast<long>(at);
}

std::optional<std::string> QNQuorelWiFiProtocol::cookieForTests() { return currentCookie(); }

std::optional<std::string> QNQuorelWiFiProtocol::lastResultCodeForTests() {
    std::lock_guard<std::mutex> lock(gStateMu);
    return gLastResultCode;
}

void QNQuorelWiFiProtocol::resetForTests() {
    std::lock_guard<std::mutex> lock(gStateMu);
    gCookie.reset();
    gLastResultCode.reset();
}
