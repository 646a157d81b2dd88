/*
 * Finds out whether the network wants a login, then logs in to and out of the portal. The probe
 * asks over HTTP first and over a socket if that fails. A login checks the host, fetches the page,
 * fills in its form and hands it to submit, which posts it, follows a 302 itself and reads the
 * verdict from a comment in the page. submit leaves the result code and, on success, the logout
 * address in context_, while loginOut works from the address kept on file.
 */
#include "portal/QNQuorelWiFiProtocol.h"

#include <utility>

#include "core/QNCommon.h"
#include "core/QNHTTPUtil.h"
#include "core/QNCarrierSession.h"
#include "platform/config/AppConfig.h"
#include "platform/l10n/Localizer.h"
#include "platform/text/Regex.h"
#include "platform/text/Strings.h"
#include "portal/PortalCore.h"
#include "portal/PortalTransport.h"
#include "portal/ProbeReply.h"

using portal::OpCode;
using portal::PortalForm;
using platform::localized;

namespace {

constexpr const char* kNetwork = "QuorelWiFi";
constexpr const char* kTag = "[QNQuorelWiFiProtocol]";
constexpr double kProbeTimeout = 30;
constexpr double kClientTimeout = 15;
constexpr double kLogoutTimeout = 16;

// Tried in this order until one yields a form, so the two "loginform" keys matter just when the
// page's first form cannot be read.
const char* const kFormKeys[] = {"//form[1]", "//form[@name='loginform']", "//form[@id='loginform']"};

void record(const std::string& host, OpCode code, const std::optional<platform::HttpError>& error = std::nullopt) {
    portal::recordFailure(kNetwork, code, host, error);
}

// An absent message leaves "result_msg" out altogether, while empty text is stored as an empty
// "result_msg"; callers can tell the two apart.
platform::Json result(const std::string& code, const std::optional<std::string>& message) {
    platform::Json r = {{"result_code", code}};
    if (message) r["result_msg"] = *message;
    return r;
}

// The lookbehind and lookahead keep the comment marks out of group 0, so splitting it yields clean
// fields. "." stops at line breaks, so the fields and the closing mark must share a line. Compiled
// once; empty if the expression fails to compile.
const std::optional<platform::Regex>& resultCommentPattern() {
    static const std::optional<platform::Regex> pattern =
        platform::Regex::compile("(?<=<!--)\\s*quorelWiFi.*(?=-->)", platform::Regex::CaseInsensitive);
    return pattern;
}

// Matches a refresh tag only with http-equiv first, content next and "/> straight after the
// closing quote. ".*" is greedy, so a match runs to the last such ending on its line.
const std::optional<platform::Regex>& refreshPattern() {
    static const std::optional<platform::Regex> pattern = platform::Regex::compile(
        "<meta\\s+http-equiv\\s*=\\s*\"\\s*refresh\\s*\"\\s*content\\s*=.*\"/>", platform::Regex::CaseInsensitive);
    return pattern;
}

// The portal's pages and posts: "G3WLAN", 15 s.
QNHTTPPreset portalPreset() {
    QNHTTPPreset preset;
    preset.timeout = kClientTimeout;
    preset.userAgent = QNHTTPUtil::kPortalAgent;
    return preset;
}

// Reads the page as it came first, and once more with its charset declaration rewritten if the
// form is found but cannot be used. needTransform marks that second pass, so the recursion goes
// one level deep at most. A form that is not found at all is not retried.
std::optional<PortalForm> readForm(const std::string& page, const std::string& formKey,
                                   const platform::Json& replaceDic, bool needTransform) {
    // Pages reach the engine decoded to UTF-8 by their charset, and the HTML
    // parser reads UTF-8 only, so the transform just rewrites the page's GB
    // charset declaration.
    const std::string text = needTransform ? QNCommon::getUTF8DataOldenc(page, "UTF-8").value_or(page) : page;
    portal::FormReading reading = portal::readFormByXPath(text, formKey);
    if (!reading.found) {
        QNCommon::addLog("[QNQuorelWiFiProtocol][parseLoginFormParam]解析结果为空，content:" + page);
        QNCommon::addLog("[QNQuorelWiFiProtocol][parseLoginFormParam]解析结果为空，formKey:" + formKey);
        return std::nullopt;
    }
    if (reading.failure) {
        QNCommon::addLog("[QNQuorelWiFiProtocol][parseLoginFormParam]exception[form without action]");
        if (needTransform) return std::nullopt;
        return readForm(page, formKey, replaceDic, true);
    }
    // Runs after the form is read, so these values take the place of what the page had put in the
    // fields. Values that are not text are passed over, and a replaceDic that is no object changes
    // nothing.
    if (replaceDic.is_object()) {
        for (const auto& [name, value] : replaceDic.items()) {
            if (value.is_string()) reading.form.set(name, value.get<std::string>());
        }
    }
    return reading.form;
}

// Posts the form and turns the portal's answer into a result: "0" when the page's comment says so,
// "1" for everything else, network errors included. Both the form login and loginByDicCookie end
// here.
platform::Json submit(portal::EngineContext& context, const PortalForm& form,
                      const std::optional<std::string>& cookie, const portal::PortalTransport& transport) {
    const std::string actionHost = portal::lowerHostOf(form.action);

    QNHTTPPreset post = portalPreset();
    post.headers.emplace_back("Connection", "close");
    QNHTTPResult reply = transport.postForm(form.action, form.fields, post, cookie);
    if (reply.error) {
        QNCommon::addLog("[QNQuorelWiFiProtocol][loginByDic][error]登录页提交用户、密码，结果返回错误返回,error:" +
            portal::describe(*reply.error));
        record(actionHost, OpCode::LoginFailed, reply.error);
        return result("1", localized("QNGetOnlineNetError"));
    }

    std::string text = reply.responseString.value_or("");
    // The address of the page in text, where its refresh target points.
    std::string textUrl = portal::pageAddress(form.action, reply);
    portal::logBetween("[QNQuorelWiFiProtocol][loginByDic]登录页提交返回内容content----------------start----------------",
                       text,
                       "[QNQuorelWiFiProtocol][loginByDic]登录页提交返回内容content----------------end----------------");
    QNCommon::addLog("[QNQuorelWiFiProtocol][loginByDic]登录页提交返回内容,statusCode:" + std::to_string(reply.statusCode()));

    // A 302 to the post is followed here, not left to the HTTP layer, so that the cookie for the
    // next request can be chosen and the final page's address is known. Replies with other
    // statuses have their own body read for the verdict.
    if (reply.statusCode() == 302) {
        std::optional<std::string> nextCookie = cookie;
        // A cookie set by the reply replaces the earlier one whole; the two are not merged.
        if (auto set = reply.header("Set-Cookie"); set && !set->empty()) nextCookie = set;
        const std::string location = reply.header("Location").value_or("");
        QNCommon::addLog("login redirectUrl string " + location);
        // An absent Location stays empty text instead of being resolved against the form's
        // address.
        const std::string target = location.empty() ? location : portal::resolveLocation(form.action, location);
        QNHTTPResult next = transport.get(target, portalPreset(), nextCookie);
        if (next.error) {
            QNCommon::addLog("[QNQuorelWiFiProtocol][loginByDic][error]登录页提交用户、密码，结果302返回错误返回,error:" +
                portal::describe(*next.error));
            record(portal::lowerHostOf(target), OpCode::LoginFailed, next.error);
            return result("1", localized("QNGetOnlineNetError"));
        }
        // text and textUrl change together: a relative logout address found in the text is read
        // against textUrl, which must belong to the same page.
        text = next.responseString.value_or("");
        textUrl = portal::pageAddress(target, next);
        portal::logBetween(
            "[QNQuorelWiFiProtocol][loginByDic]获取登录后302地址数据content----------------start----------------", text,
            "[QNQuorelWiFiProtocol][loginByDic]获取登录后302地址数据content----------------end----------------");
    }

    const std::optional<std::vector<std::string>> answer = QNQuorelWiFiProtocol::parseLoginResult(text);
    const std::optional<std::string> code = answer ? std::optional<std::string>((*answer)[0]) : std::nullopt;
    // Set on success and failure alike, and emptied when the page holds no result comment, so a
    // code from an earlier login does not linger.
    context.resultCode = code;

    if (code == "0") {
        std::string logoutUrl = QNQuorelWiFiProtocol::parseLogoutUrl(text);
        // The logout address is the refresh target with each lower-case "login" turned into
        // "logout": "/login/login.jsp" becomes "/logout/logout.jsp". The search resumes 6
        // characters on, the length of "logout", just past the inserted word.
        for (size_t at = logoutUrl.find("login"); at != std::string::npos; at = logoutUrl.find("login", at + 6)) {
            logoutUrl.replace(at, 5, "logout");
        }
        context.logout = QNCarrierSession::PortalLogout::address(logoutUrl, textUrl);
        return result("0", localized("QNGetOnlineSuccess"));
    }
    portal::recordFailure(kNetwork, code, actionHost);
    // The portal's own message goes back to the caller; without a result comment there is none,
    // and "result_msg" is left out.
    return result("1", answer ? std::optional<std::string>((*answer)[1]) : std::nullopt);
}

}  // namespace

// The whole host must equal the configured one, in any letter case, so a subdomain is refused. An
// address without a host fails before the setting is read.
bool QNQuorelWiFiProtocol::isValidLoginUrl(const std::string& url) {
    const std::string host = portal::lowerHostOf(url);
    return !host.empty() && platform::equalsIgnoringCase(host, platform::AppConfig::get().string("portal.quorelPortal"));
}

// ---- Probe ----

namespace {

// The own portal's probe: the HTTP fetch waits 30 s, the socket fetch is
// the engines' own.
const portal::ProbeTransport& probeTransport() {
    static const portal::ProbeTransport transport{
        [](const std::string& url) {
            QNHTTPPreset preset;
            preset.timeout = kProbeTimeout;
            // The redirect is itself the answer the probe looks for, so it must come back
            // unfollowed.
            preset.followRedirects = false;
            return QNHTTPUtil::requestWithPreset(url, preset);
        },
        portal::ProbeTransport::system().fetchRaw,
    };
    return transport;
}

}  // namespace

std::string QNQuorelWiFiProtocol::isNetworkAuthentication() { return isNetworkAuthentication(probeTransport()); }

// "-1" means a probe got no usable answer. From HTTP it leads to the socket probe, and from both
// it becomes "1", so callers do not see "-1". Any other HTTP result is final and no socket is
// opened.
std::string QNQuorelWiFiProtocol::isNetworkAuthentication(const portal::ProbeTransport& transport) {
    std::string r = initNetworkRequestBD(transport);
    if (r != "-1") return r;
    r = initNetworkRequestBDBySocket(transport);
    return r == "-1" ? "1" : r;
}

std::string QNQuorelWiFiProtocol::initNetworkRequestBD() { return initNetworkRequestBD(probeTransport()); }

// Just a transport error is turned into "-1" here; a reply of whatever status goes to the shared
// reader.
std::string QNQuorelWiFiProtocol::initNetworkRequestBD(const portal::ProbeTransport& transport) {
    QNHTTPResult response = transport.fetch(QNHTTPUtil::publicSiteIconUrl());
    if (response.error) return "-1";
    return portal::readProbeReply(portal::ProbeReply::fromHttp(response)).result();
}

std::string QNQuorelWiFiProtocol::initNetworkRequestBDBySocket() {
    return initNetworkRequestBDBySocket(probeTransport());
}

std::string QNQuorelWiFiProtocol::initNetworkRequestBDBySocket(const portal::ProbeTransport& transport) {
    portal::SocketProbeLines lines;
    lines.noLocation = "[QNQuorelWiFiProtocol][error]http 302，但是header里面没有location";
    lines.badStatus = "[QNQuorelWiFiProtocol][error]http状态错误[";
    return portal::probeAddressBySocket(QNHTTPUtil::publicSiteIconUrl(), lines, transport);
}

std::optional<std::string> QNQuorelWiFiProtocol::getRequestLoginUrlBy302Status(const QNHTTPResult& response) {
    return portal::redirectTarget(response);
}

std::string QNQuorelWiFiProtocol::getRequestLoginUrlBy200Status(const QNHTTPResult& response) {
    return portal::directReplyResult(response);
}

// ---- Login ----

namespace {

// A portal page as the portal wants it fetched (see requestSynWithUrlCookie).
QNHTTPPreset pagePreset() {
    QNHTTPPreset preset = portalPreset();
    // Leaves the redirect reply visible to fetchLoginPage, which reports it to the login as
    // redirected.
    preset.followRedirects = false;
    preset.persistence = false;
    return preset;
}

}  // namespace

QNHTTPResult QNQuorelWiFiProtocol::requestSynWithUrlCookie(const std::string& url,
                                                           const std::optional<std::string>& cookie) {
    return QNHTTPUtil::requestWithPreset(url, pagePreset(), cookie);
}

platform::Json QNQuorelWiFiProtocol::loginByFormUsernamePassword(const std::string& loginUrl,
                                                                 const std::string& username,
                                                                 const std::string& password) {
    return loginByFormUsernamePassword(loginUrl, username, password, portal::PortalTransport::system());
}

// Result codes tell how far the login got: "-1" while no page has been fetched, "1" once a page
// arrived but the login failed, "0" on success. Each failure is also recorded, under the login
// host here and mostly under the form's target host in submit.
platform::Json QNQuorelWiFiProtocol::loginByFormUsernamePassword(const std::string& loginUrl,
                                                                 const std::string& username,
                                                                 const std::string& password,
                                                                 const portal::PortalTransport& transport) {
    const std::string host = portal::lowerHostOf(loginUrl);
    // Comes before the first request, so an address on another host is refused without any
    // traffic.
    if (!isValidLoginUrl(loginUrl)) {
        record(host, OpCode::NotOnWhitelist);
        return result("-1", std::string());
    }
    QNCommon::addLog("[QNQuorelWiFiProtocol][loginByForm]登录form或者url:" + loginUrl);
    if (loginUrl.rfind("http", 0) != 0) {
        QNCommon::addLog("[QNQuorelWiFiProtocol][loginByForm][error] error loginUrlStr[" + loginUrl + "]");
        record(host, OpCode::LoginFailed);
        return result("-1", localized("QNNetDetectUrlFormatError"));
    }

    const portal::LoginPage fetched =
        portal::fetchLoginPage(loginUrl, [&transport](const std::string& url, const std::optional<std::string>& cookie) {
            return transport.get(url, pagePreset(), cookie);
        });
    QNCommon::addLog("[QNQuorelWiFiProtocol][loginByForm]获取内容 是否Error:" +
        (fetched.reply.error ? portal::describe(*fetched.reply.error) : std::string("(null)")));
    // The error is read without a check here and in the next failure branch, so fetchLoginPage
    // must set it for every outcome other than Page.
    if (fetched.outcome == portal::LoginPage::Outcome::PageFailed) {
        QNCommon::addLog("[QNQuorelWiFiProtocol][loginByForm][error] 获取登录页面错误 Error:" +
            portal::describe(*fetched.error));
        record(host, OpCode::LoginFailed, fetched.error);
        return result("-1", localized("QNGetOnlineNetError"));
    }
    if (fetched.redirected) portal::logPageRedirect(kTag, fetched.reply, true);
    if (fetched.outcome != portal::LoginPage::Outcome::Page) {
        QNCommon::addLog("[QNQuorelWiFiProtocol][loginByForm][error] request302 Error:" +
            portal::describe(*fetched.error));
        record(host, OpCode::LoginFailed, fetched.error);
        return result("-1", localized("QNGetOnlineNetError"));
    }
    // A direct page replaces the stored cookie, even with none. Otherwise context_ keeps what it
    // held, and that is what submit is given below.
    if (fetched.direct) context_.cookie = fetched.cookie;
    const std::string page = fetched.page.value_or("");
    const std::optional<std::string>& contentType = fetched.contentType;

    if (page.empty()) {
        QNCommon::addLog("[QNQuorelWiFiProtocol][loginByForm][error]获取登录页面错误，返回");
        record(host, OpCode::LoginFailed);
        return result("1", localized("QNGetOnlineContentIsEmpty"));
    }
    portal::logPage("登录页表单:", page);
    QNCommon::addLog("contentType:" + contentType.value_or(""));
    const platform::Json replacements = {{"username", username}, {"password", password}};
    // Goes to the log alone; the form is read without it.
    const std::string encode = getEncodeFromContentTypeCotent(contentType, page);
    QNCommon::addLog("[QNQuorelWiFiProtocol][loginByForm]encode:" + encode);

    std::optional<PortalForm> form;
    for (const char* key : kFormKeys) {
        form = readForm(page, key, replacements, false);
        if (form) break;
    }
    if (!form) {
        QNCommon::addLog("[QNQuorelWiFiProtocol][loginByForm] [formFields count] <= 0 解析登录页面错误，返回");
        record(host, OpCode::LoginFailed);
        return result("1", localized("QNGetOnlineFormParseError"));
    }
    return submit(context_, *form, context_.cookie, transport);
}

platform::Json QNQuorelWiFiProtocol::loginByDicCookie(const platform::Json& form,
                                                      const std::optional<std::string>& cookie) {
    return loginByDicCookie(form, cookie, portal::PortalTransport::system());
}

// Starts from a ready form: no host check and no page fetch. The caller's cookie is used, not the
// one in context_, but submit still updates the result code and logout address there.
platform::Json QNQuorelWiFiProtocol::loginByDicCookie(const platform::Json& form,
                                                      const std::optional<std::string>& cookie,
                                                      const portal::PortalTransport& transport) {
    return submit(context_, PortalForm::fromJson(form), cookie, transport);
}

// ---- Logout ----

namespace {

// The saved address, read again as a logout is read (an earlier build kept
// it as the page wrote it). The page it came from is not kept, so a
// relative one reads as none.
std::optional<std::string> savedLogoutUrl() {
    using Logout = QNCarrierSession::PortalLogout;
    const std::optional<platform::Json> kept = Logout::onFile(Logout::Kind::Address, std::string()).value();
    if (!kept) return std::nullopt;
    return kept->get<std::string>();
}

}  // namespace

int QNQuorelWiFiProtocol::loginOut() { return loginOut(portal::PortalTransport::system()); }

// Without a saved address this ends in -1 before any request is made.
int QNQuorelWiFiProtocol::loginOut(const portal::PortalTransport& transport) {
    if (!savedLogoutUrl()) {
        QNCommon::addLog("[QNQuorelWiFiProtocol][error]logoutUrl为空");
        return -1;
    }
    return loginOut(0, transport);
}

int QNQuorelWiFiProtocol::loginOut(int attempt) { return loginOut(attempt, portal::PortalTransport::system()); }

// Attempts 0 and 1 send a request and attempt 2 gives up, so there are two requests at most. Only
// an unexpected status is retried: 500 then 200 returns 0, 500 twice returns -1. A transport error
// or a 302 without a Location returns -1 at once.
int QNQuorelWiFiProtocol::loginOut(int attempt, const portal::PortalTransport& transport) {
    if (attempt > 1) return -1;
    const std::string url = savedLogoutUrl().value_or("");
    QNCommon::addLog("[QNQuorelWiFiProtocol]logout url [" + url + "]");
    QNHTTPPreset preset;
    preset.timeout = kLogoutTimeout;
    // A 302 with a Location already counts as logged out, so the target need not be fetched.
    preset.followRedirects = false;
    QNHTTPResult response = transport.get(url, preset, std::nullopt);
    if (response.error) {
        // The portal never heard of the logout, so the user is still online.
        QNCommon::addLog("[QNQuorelWiFiProtocol][loginOut][error]   Error:" + portal::describe(*response.error));
        record(portal::lowerHostOf(url), OpCode::LogoutFailed, response.error);
        return -1;
    }
    if (response.statusCode() == 200) return 0;
    if (response.statusCode() == 302) {
        std::optional<std::string> location = response.header("Location");
        if (location && !location->empty()) return 0;
        QNCommon::addLog("[QNQuorelWiFiProtocol][error]logout http 302状态，但是header里location为空");
        return -1;
    }
    QNCommon::addLog("[QNQuorelWiFiProtocol][error]logout http状态错误[" + std::to_string(response.statusCode()) + "]");
    return loginOut(attempt + 1, transport);
}

// ---- Page readers ----

platform::Json QNQuorelWiFiProtocol::parseLoginFormParamFormKeyReplaceDicEncodeNeedTransform(
    const std::string& page, const std::string& formKey, const platform::Json& replaceDic, const std::string& encode,
    bool needTransform) {
    // The page is UTF-8 text by now, whatever charset it came in.
    (void)encode;
    std::optional<PortalForm> form = readForm(page, formKey, replaceDic, needTransform);
    // No readable form gives an empty object, not an error.
    return form ? form->toJson() : platform::Json::object();
}

// "<!--quorelWiFi|a|0|ok-->" gives {"0", "ok"}: the third field is the code and the fourth the
// message, the order submit relies on. Fewer than four fields count as no result; further ones are
// ignored.
std::optional<std::vector<std::string>> QNQuorelWiFiProtocol::parseLoginResult(const std::string& page) {
    const std::optional<platform::Regex>& pattern = resultCommentPattern();
    if (!pattern) return std::nullopt;
    std::optional<platform::Match> m = pattern->firstMatch(page);
    if (!m) return std::nullopt;
    std::vector<std::string> fields = platform::splitAt(m->group(0), '|');
    if (fields.size() < 4) return std::nullopt;
    return std::vector<std::string>{fields[2], fields[3]};
}

// For content="3;url=/login.do" the result is "/login.do", still relative and still naming the
// login; submit does the rest. No refresh tag, or more than one, gives empty text, since the
// choice would be unclear.
std::string QNQuorelWiFiProtocol::parseLogoutUrl(const std::string& page) {
    const std::optional<platform::Regex>& pattern = refreshPattern();
    if (!pattern) return std::string();
    std::vector<platform::Match> matches = pattern->allMatches(page);
    if (matches.size() != 1) return std::string();
    const std::string tag = matches.front().group(0);
    std::string address = tag;
    if (size_t at = tag.find("url="); at != std::string::npos) {
        // The address ends at the quote that closes the content attribute.
        size_t end = tag.find('"', at + 4);
        address = tag.substr(at + 4, end == std::string::npos ? std::string::npos : end - at - 4);
    }
    if (!address.empty() && address.front() == ' ') address.erase(0, 1);
    return address;
}

// The header alone decides: "text/html; charset=utf-8" gives "UTF-8", plain "text/html" gives
// "GB18030", and an absent header counts as "UTF-8".
std::string QNQuorelWiFiProtocol::getEncodeFromContentTypeCotent(const std::optional<std::string>& contentType,
                                                                 const std::string& page) {
    (void)page;
    if (!contentType) return "UTF-8";
    return platform::containsIgnoringCase(*contentType, "utf") ? "UTF-8" : "GB18030";
}

// The index counts bytes, not characters, so Chinese text before the hit moves it by more than one
// per character. -1 stands for absent text as well as for no hit; an empty find gives 0.
long QNQuorelWiFiProtocol::indexOfIndexString(const std::optional<std::string>& text, const std::string& find) {
    if (!text) return -1;
    size_t at = text->find(find);
    return at == std::string::npos ? -1 : static_cast<long>(at);
}

std::optional<std::string> QNQuorelWiFiProtocol::cookieForTests() const { return context_.cookie; }

std::optional<std::string> QNQuorelWiFiProtocol::lastResultCodeForTests() const { return context_.resultCode; }
