#include "portal/QNCMCCJXProcotol.h"

#include "core/QNCommon.h"
#include "core/QNHTTPUtil.h"
#include "platform/text/Url.h"
#include "portal/QNCMCCWisprParam.h"
#include "portal/QNHtmlParser.h"

namespace {

constexpr const char* kTag = "[QNCMCCJXProtocol]";
constexpr const char* kDesktopAgent = "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Trident/5.0)";

QNCMCCLoginState& state() {
    static QNCMCCLoginState s;
    return s;
}

platform::Json logoutFormOfPage(const std::string& page, QNStringEncoding encoding) {
    return QNCMCCJXProcotol::dictionaryFromHTMLFormEncNeedTransform(page, encoding, false);
}

const QNCMCCBase::ClassicRules& rules() {
    static const QNCMCCBase::ClassicRules r = [] {
        QNCMCCBase::ClassicRules x;
        x.tag = kTag;
        x.state = &state();
        x.redirectNetType = 5;
        x.packageFromRemainingMessage = false;
        x.saveFormOnRefusal = false;
        x.probeDrops = {"PWD", "USER", "bpssUSERNAME", "bpssBUSPWD", "isSaveAuthInfo"};
        x.probe = &QNCMCCJXProcotol::initNetworkRequestBD;
        x.redirectErrorLine = "[QNCMCCJXProtocol][loginByDic][error]登录页提交302错误返回,error:";
        x.logResultFields = false;
        x.logoutForm = &logoutFormOfPage;
        return x;
    }();
    return r;
}

bool hasField(const platform::Json& form, const char* name) { return form.is_object() && form.contains(name); }

}  // namespace

bool QNCMCCJXProcotol::isValidLoginUrl(const std::string& url) { return QNCMCCBase::isValidLoginUrl(url); }

QNStringEncoding QNCMCCJXProcotol::getEncodeFromContentTypeCotent(const std::optional<std::string>& contentType,
                                                                  const std::optional<std::string>& content) {
    (void)content;
    return QNCMCCBase::getEncodeFromContentType(contentType);
}

std::string QNCMCCJXProcotol::parseLoginResult(const std::string& reply) {
    return QNCMCCBase::parseLoginResult(reply, false);
}

std::optional<std::vector<std::string>> QNCMCCJXProcotol::parseLoginResultToArray(const std::string& reply) {
    return QNHtmlParser::getCMCCResponseCodeAndReason(reply);
}

std::string QNCMCCJXProcotol::initNetworkRequestBD() { return QNCMCCBase::probePortalAddress(kTag, false); }

int QNCMCCJXProcotol::loginByFormUsernamePassword(const std::string& loginUrl, const std::string& username,
                                                  const std::string& password) {
    std::optional<platform::Url> url = platform::Url::parse(loginUrl);
    if (!url) return -1;
    const std::string host = url->host;
    if (!isValidLoginUrl(loginUrl)) {
        QNCMCCBase::recordFailure("-2", host);
        return -1;
    }
    QNCommon::addLog("[QNCMCCJXProtocol][loginByForm]登录form或者url:" + loginUrl);

    QNCMCCBase::LoginPage fetched;
    if (QNCMCCBase::startsWith(loginUrl, "http")) {
        QNCMCCBase::AccessController ac = QNCMCCBase::accessControllerOf(*url);
        QNCommon::addLog("[QNCMCCJXProtocol][loginByForm]parse location:" + loginUrl);
        if (int refused = QNCMCCBase::admitLocation(ac.province, ac.city, host, QNCMCCBase::kRegionalLocation))
            return refused;
        QNCMCCBase::PageFetch how;
        how.tag = kTag;
        how.fetch = [](const std::string& target, const std::optional<std::string>& cookie) {
            return QNHTTPUtil::requestSynWithUrlCookieUserAgent(target, cookie, kDesktopAgent);
        };
        fetched = QNCMCCBase::fetchLoginPage(how, loginUrl, host);
    } else {
        fetched = QNCMCCBase::loginPageFromText(
            kTag, loginUrl, host,
            [&loginUrl](const std::string& page, const std::string& formKey) {
                return parseLoginFormParamFormKeyEncodeNeedTransform(
                    page, formKey, getEncodeFromContentTypeCotent(std::nullopt, loginUrl), false);
            },
            [](const std::string& action, const platform::Json& form) {
                return QNHTTPUtil::requestSynByDicWithFormFieldsCookieNetType(action, form, std::nullopt, 3);
            });
    }
    if (fetched.failure != 0) return fetched.failure;
    if (fetched.direct) state().setCookie(fetched.cookie);

    if (!QNCMCCBase::hasLoginPage(kTag, fetched.page, host)) return 1;
    platform::Json form = QNCMCCBase::findLoginForm(
        kTag, *fetched.page, fetched.contentType, host,
        [&fetched](const std::string& formKey, QNStringEncoding encoding) {
            return parseLoginFormParamFormKeyEncodeNeedTransform(*fetched.page, formKey, encoding, false);
        });
    if (form.empty()) return 1;
    QNCommon::addLog("[QNCMCCJXProtocol][loginByForm]-----form field parse result start---------------");
    for (const auto& [name, value] : form.items()) {
        const bool secret = name == "bpssBUSPWD" || name == "PWD";
        QNCommon::addLog("[" + name + "=" + (secret ? std::string("XXX") : value.get<std::string>()) + "]");
    }
    QNCommon::addLog("[QNCMCCJXProtocol][loginByForm]-----form field parse result end---------------");

    // The web login's fields win over the classic ones; a form with
    // neither is taken for a web login.
    const bool web = hasField(form, "bpssUSERNAME") || !hasField(form, "USER");
    if (web) {
        form["bpssUSERNAME"] = username;
        form["bpssBUSPWD"] = password;
        form.erase("isSaveAuthInfo");
    } else {
        form["USER"] = username;
        form["PWD"] = password;
    }
    return loginByDicCookieIsLoginByWeb(form, state().cookie(), web);
}

platform::Json QNCMCCJXProcotol::parseLoginFormParamFormKeyEncodeNeedTransform(const std::string& page,
                                                                               const std::string& formKey,
                                                                               QNStringEncoding encode,
                                                                               bool needTransform) {
    (void)encode;
    (void)needTransform;
    const std::string lowered = QNCMCCBase::lowerCapitalFormTags(page);
    QNCommon::addLog("[QNCMCCJXProtocol][parseLoginFormParam]after replace ----start-----");
    QNCommon::addLog(lowered);
    QNCommon::addLog("[QNCMCCJXProtocol][parseLoginFormParam]after replace ----end-----");
    QNCMCCBase::FormReading reading = QNCMCCBase::readFormByXPath(lowered, formKey);
    if (!reading.found) {
        QNCommon::addLog("解析结果为空，content:" + lowered);
        QNCommon::addLog("解析结果为空，formKey:" + formKey);
        return platform::Json::object();
    }
    if (reading.failure) QNCommon::addLog("[QNCMCCJXProtocol][parseLoginFormParam]exception[" + *reading.failure + "]");
    return reading.fields;
}

int QNCMCCJXProcotol::loginByDicCookieIsLoginByWeb(const platform::Json& input,
                                                   const std::optional<std::string>& cookie, bool isLoginByWeb) {
    const platform::Json form = input.is_object() ? input : platform::Json::object();
    const std::string action = QNCMCCBase::textField(form, "action");
    const std::optional<std::string> host = QNCMCCBase::hostOf(action);
    state().setWlanHost(host);

    QNHTTPResult reply =
        QNHTTPUtil::requestSynByDicWithFormFieldsCookieNetType(action, form, cookie, isLoginByWeb ? 3 : 4);
    if (reply.error) return QNCMCCBase::failedSubmit(rules(), form, *reply.error, host);
    if (!isLoginByWeb) {
        std::optional<std::string> contentType = reply.header("Content-Type");
        return QNCMCCBase::finishClassicLogin(rules(), form, cookie, std::move(reply), contentType);
    }

    std::optional<std::string> link = parseLoginWebResult(reply.responseString.value_or(""));
    if (!link || link->empty()) {
        QNCommon::addLog("[QNCMCCJXProtocol][loginByDic][error]登录页提交用户、密码，返回logoutUrl解析失败");
        state().setPackageInfo(std::string());
        state().setResultCode(std::string());
        state().setResultMsg(std::string());
        QNCMCCBase::recordFailure("1002", host);
        return 1;
    }
    QNCommon::addLog("[QNCMCCJXProtocol][loginByDic]登录页提交用户、密码，返回logoutUrl:" + *link);
    QNCMCCWisprParam::saveCMCCLoginParam(platform::Json{{"action", *link}});
    state().setPackageInfo(std::string());
    state().setResultMsg(std::string());
    state().setResultCode(std::string("0"));
    return 0;
}

std::optional<std::string> QNCMCCJXProcotol::parseLoginWebResult(const std::string& reply) {
    return QNHtmlParser::getCMCCJXLogoutUrl(reply);
}

platform::Json QNCMCCJXProcotol::dictionaryFromHTMLFormEncNeedTransform(const std::string& page, QNStringEncoding enc,
                                                                        bool needTransform) {
    (void)enc;
    (void)needTransform;
    return QNCMCCBase::logoutFormFromPage(kTag, QNCMCCBase::lowerCapitalFormTags(page));
}

std::optional<std::string> QNCMCCJXProcotol::getLoginResultCode() { return state().resultCode(); }
std::optional<std::string> QNCMCCJXProcotol::getLoginResultMsg() { return state().resultMsg(); }
std::optional<std::string> QNCMCCJXProcotol::getLoginWlanHost() { return state().wlanHost(); }
std::optional<std::string> QNCMCCJXProcotol::getLoginPackageInfo() { return state().packageInfo(); }
void QNCMCCJXProcotol::clearAllStatus() { state().clearAll(); }

int QNCMCCJXProcotol::loginOut() {
    platform::Json saved = QNCMCCWisprParam::getCMCCLoginParam().value_or(platform::Json::object());
    if (!saved.is_object() || saved.size() != 1) return QNCMCCBase::loginOutBySavedForm(std::nullopt);

    // A web login keeps only its logout link.
    const std::string link = QNCMCCBase::textField(saved, "action");
    const std::optional<std::string> host = QNCMCCBase::hostOf(link);
    QNHTTPResult reply = QNHTTPUtil::requestSynWithUrlCookieUserAgent(link, std::nullopt, kDesktopAgent);
    if (reply.error) {
        QNCommon::addLog("[QNCMCCJXProcotol][loginOut]登出返回错误：" + QNCMCCBase::describe(*reply.error));
        QNCMCCBase::recordFailure("1003", host, reply.error);
        return 1;
    }
    if (!reply.responseString || reply.responseString->empty()) {
        QNCMCCBase::recordFailure("1003", host);
        return 1;
    }
    return 0;
}
