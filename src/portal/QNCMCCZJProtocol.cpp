#include "portal/QNCMCCZJProtocol.h"

#include <mutex>

#include "core/QNCommon.h"
#include "core/QNHTTPUtil.h"
#include "platform/text/Url.h"
#include "portal/QNCMCCWisprParam.h"
#include "portal/QNHtmlParser.h"

namespace {

constexpr const char* kTag = "[QNCMCCZJProtocol]";

// The cookie of the last login page fetched directly.
std::mutex gCookieMu;
std::optional<std::string> gLoginCookie;

std::optional<std::string> loginCookie() {
    std::lock_guard<std::mutex> lock(gCookieMu);
    return gLoginCookie;
}

void setLoginCookie(std::optional<std::string> cookie) {
    std::lock_guard<std::mutex> lock(gCookieMu);
    gLoginCookie = std::move(cookie);
}

// The header fields of a redirect, posted on to its target as the portal
// expects.
platform::Json headerFields(const QNHTTPResult& reply) {
    platform::Json fields = platform::Json::object();
    if (!reply.responseHeaders) return fields;
    for (const auto& [name, value] : reply.responseHeaders->all()) {
        fields[name] = reply.responseHeaders->get(name).value_or(value);
    }
    return fields;
}

// The post to a redirect's target, with the redirect's header fields.
QNHTTPResult postToRedirect(const QNHTTPResult& redirect, const std::optional<std::string>& cookie, bool loginHelper) {
    std::optional<std::string> location = redirect.header("Location");
    if (!location) return QNCMCCBase::noAddress();
    if (loginHelper)
        return QNHTTPUtil::requestLoginByDicWithFormFieldsCookie(*location, headerFields(redirect), cookie);
    return QNHTTPUtil::requestSynByDicWithFormFieldsCookieNetType(*location, headerFields(redirect), cookie, 2);
}

}  // namespace

bool QNCMCCZJProtocol::isValidLoginUrl(const std::string& url) { return QNCMCCBase::isValidLoginUrl(url); }

QNStringEncoding QNCMCCZJProtocol::getEncodeFromContentTypeCotent(const std::optional<std::string>& contentType,
                                                                  const std::optional<std::string>& content) {
    (void)content;
    return QNCMCCBase::getEncodeFromContentType(contentType);
}

int QNCMCCZJProtocol::loginByFormUsernamePassword(const std::string& loginUrl, const std::string& username,
                                                  const std::string& password) {
    QNCommon::addLog("[loginByForm]LoginUrl:" + loginUrl);
    std::optional<platform::Url> url = platform::Url::parse(loginUrl);
    if (!url) return -1;
    const std::string host = url->host;
    if (!isValidLoginUrl(loginUrl)) {
        QNCMCCBase::recordFailure("-2", host);
        return -1;
    }
    QNCommon::addLog("[QNCMCCZJProtocol][loginByForm]登录form或者url:" + loginUrl);
    if (!QNCMCCBase::startsWith(loginUrl, "http")) {
        QNCommon::addLog("[QNCMCCZJProtocol][loginByForm][error] error url:" + loginUrl);
        QNCMCCBase::recordFailure("1002", host);
        return -1;
    }

    QNCMCCBase::AccessController ac = QNCMCCBase::accessControllerOf(*url);
    if (int refused = QNCMCCBase::admitLocation(ac.province, ac.city, host, QNCMCCBase::kRegionalLocation))
        return refused;

    QNCMCCBase::PageFetch how;
    how.tag = kTag;
    how.fetch = [](const std::string& target, const std::optional<std::string>& cookie) {
        return QNHTTPUtil::requestSynByDicWithFormFieldsCookieNetType(target, platform::Json::object(), cookie, 2);
    };
    how.logPages = false;
    how.logRedirectError = false;
    QNCMCCBase::LoginPage fetched = QNCMCCBase::fetchLoginPage(how, loginUrl, host);
    if (fetched.failure != 0) return fetched.failure;
    if (fetched.direct) setLoginCookie(fetched.cookie);

    if (!QNCMCCBase::hasLoginPage(kTag, fetched.page, host)) return 1;
    const std::string& page = *fetched.page;
    const std::optional<std::string>& contentType = fetched.contentType;
    QNCommon::addLog("[QNCMCCZJProtocol][loginByForm]登录页:" + page);
    QNCommon::addLog("[QNCMCCZJProtocol][loginByForm]contentType:" + contentType.value_or(""));
    QNCommon::addLog("encode:" + std::to_string(getEncodeFromContentTypeCotent(contentType, page)));
    QNCommon::addLog("0930 - " + page);

    std::optional<platform::Json> form = parseLoginFormParamFormKeyReplaceDic(
        page, "loginForm", platform::Json{{"userName", username}, {"userPwd", password}});
    if (!form || form->empty()) {
        QNCMCCBase::loginFormMissing(kTag, host);
        return 1;
    }
    return loginByDicCookie(*form, loginCookie());
}

std::optional<platform::Json> QNCMCCZJProtocol::parseLoginFormParamFormKeyReplaceDic(
    const std::string& page, const std::string& formKey, const std::optional<platform::Json>& replaceDic) {
    platform::Json form = QNHtmlParser::parseFormContent(formKey, page);
    QNCommon::addLog("[QNCMCCZJProtocol][parseLoginFormParam]formdata: " + platform::dumpJson(form));
    // The parser answers an empty "action" alone when the page has no such form.
    const bool none = form.empty() || (form.size() == 1 && QNCMCCBase::textField(form, "action").empty());
    if (none) return std::nullopt;
    if (replaceDic && replaceDic->is_object()) {
        for (const auto& [name, value] : replaceDic->items()) form[name] = value;
    }
    return form;
}

int QNCMCCZJProtocol::loginByDicCookie(const platform::Json& form, const std::optional<std::string>& cookie) {
    const std::string action = QNCMCCBase::textField(form, "action");
    const std::optional<std::string> host = QNCMCCBase::hostOf(action);
    auto fail = [&host](const std::string& line, const std::optional<platform::HttpError>& error) {
        QNCommon::addLog(line + (error ? QNCMCCBase::describe(*error) : std::string()));
        QNCMCCBase::recordFailure("1002", host, error);
        return 1;
    };

    QNCMCCBase::logBetween("[QNCMCCZJProtocol][loginByDic]登录url地址----start----", action,
               "[QNCMCCZJProtocol][loginByDic]登录url地址----end----");
    QNHTTPResult reply = QNHTTPUtil::requestLoginByDicWithFormFieldsCookie(action, form, cookie);
    if (reply.error) {
        return fail("[QNCMCCZJProtocol][loginByDic][error]登录页提交用户、密码，结果返回错误返回,error:", reply.error);
    }
    QNCommon::addLog("登录页提交返回内容 responseStatusCode " + std::to_string(reply.statusCode()));
    QNHTTPResult current;
    if (reply.statusCode() == 302) {
        QNCMCCBase::logBetween("[QNCMCCZJProtocol][loginByDic]登录页提交返回内容(状态码302)----start----", reply.responseString,
                   "[QNCMCCZJProtocol][loginByDic]登录页提交返回内容(状态码302)----end----");
        QNCommon::addLog("[QNCMCCZJProtocol][loginByDic]登录页提交用户、密码，结果返回302,location:" +
                         reply.header("Location").value_or(""));
        current = postToRedirect(reply, cookie, true);
        if (current.error) {
            return fail("[QNCMCCZJProtocol][loginByDic][error]登录页提交用户、密码，结果 302再提交,error:",
                        current.error);
        }
        QNCMCCBase::logBetween("[QNCMCCZJProtocol][loginByDic]登录页提交 返回302再提交返回内容----start----",
                   current.responseString, "[QNCMCCZJProtocol][loginByDic]登录页提交 返回302再提交返回内容----end----");
    } else {
        current = reply;
        const std::string marker = reply.statusCode() == 200 ? "登录页提交返回内容(状态码200)" : "登录页提交返回内容";
        QNCMCCBase::logBetween("[QNCMCCZJProtocol][loginByDic]" + marker + "----start----", reply.responseString,
                   "[QNCMCCZJProtocol][loginByDic]" + marker + "----end----");
    }

    std::optional<platform::Json> force =
        parseLoginFormParamFormKeyReplaceDic(current.responseString.value_or(""), "formForce", std::nullopt);
    QNCMCCBase::logBetween("[QNCMCCZJProtocol][loginByDic]检查formForceField内容----start----",
               force ? platform::dumpJson(*force) : std::string(),
               "[QNCMCCZJProtocol][loginByDic]检查formForceField内容----end----");
    if (force && !force->empty()) {
        QNHTTPResult forced = QNHTTPUtil::requestSynByDicWithFormFieldsCookieNetType(
            QNCMCCBase::textField(*force, "action"), *force, cookie, 2);
        QNCommon::addLog("提交formForce返回responseStatusCode " + forced.responseStatusCode.value_or(""));
        if (forced.error) return fail("[QNCMCCZJProtocol][loginByDic][error]提交formForce,error:", forced.error);
        current = forced;
        QNCMCCBase::logBetween("[QNCMCCZJProtocol][loginByDic] 提交formForce 返回内容----start----", current.responseString,
                   "[QNCMCCZJProtocol][loginByDic] 提交formForce 返回内容----end----");
    }

    std::optional<platform::Json> submit =
        parseLoginFormParamFormKeyReplaceDic(current.responseString.value_or(""), "submitForm", std::nullopt);
    if (!submit || submit->empty())
        return fail("[QNCMCCZJProtocol][loginByDic][error]解析submitForm error ", std::nullopt);
    const std::string submitAction = QNCMCCBase::textField(*submit, "action");
    QNCommon::addLog("[loginByDic] submitFormField url: " + submitAction);
    QNHTTPResult confirmed = QNHTTPUtil::requestSynByDicWithFormFieldsCookieNetType(submitAction, *submit, cookie, 2);
    if (confirmed.error) return fail("[QNCMCCZJProtocol][loginByDic][error]提交submitForm,error:", confirmed.error);
    QNCommon::addLog("提交submitForm返回 responseStatusCode " + confirmed.responseStatusCode.value_or(""));
    QNCMCCBase::logBetween("[QNCMCCZJProtocol][loginByDic] 提交submitForm 返回内容----start----", confirmed.responseString,
               "[QNCMCCZJProtocol][loginByDic] 提交submitForm 返回内容----end----");

    QNHTTPResult closing = confirmed;
    if (confirmed.statusCode() == 302) {
        QNCommon::addLog("[QNCMCCZJProtocol][loginByDic][error]提交submitForm，结果返回302,location:" +
                         confirmed.header("Location").value_or(""));
        closing = postToRedirect(confirmed, cookie, false);
        if (closing.error) {
            return fail("[QNCMCCZJProtocol][loginByDic][error]提交submitForm，结果 302再提交,error:", closing.error);
        }
        QNCMCCBase::logBetween("[QNCMCCZJProtocol][loginByDic]提交submitForm 结果 302再提交返回内容----start----",
                   closing.responseString,
                   "[QNCMCCZJProtocol][loginByDic]提交submitForm 结果 302再提交返回内容----end----");
    }

    std::optional<platform::Json> logout =
        parseLoginFormParamFormKeyReplaceDic(closing.responseString.value_or(""), "formLogout", std::nullopt);
    // A logout form that names no address could never log the user out.
    if (!logout || logout->empty() || QNCMCCBase::textField(*logout, "action").empty()) {
        return fail("[QNCMCCZJProtocol][loginByDic][error]解析formLogout失败", std::nullopt);
    }
    std::string logoutAction = QNCMCCBase::textField(*logout, "action");
    const std::string redirectWord = "portalLoginRedirect";
    if (size_t at = logoutAction.find(redirectWord); at != std::string::npos) {
        logoutAction.replace(at, redirectWord.size(), "portalLogout");
        (*logout)["action"] = logoutAction;
    }
    for (const char* secret : {"PWD", "pwd", "userPwd", "userpwd"}) logout->erase(secret);
    QNCMCCBase::logBetween("[QNCMCCZJProtocol][loginByDic]检查logoutFormField内容----start----", platform::dumpJson(*logout),
               "[QNCMCCZJProtocol][loginByDic]检查logoutFormField内容----end----");
    QNCMCCWisprParam::saveCMCCLoginParam(*logout);
    return 0;
}

int QNCMCCZJProtocol::loginOut() {
    platform::Json saved = QNCMCCWisprParam::getCMCCLoginParam().value_or(platform::Json::object());
    const std::string action = QNCMCCBase::textField(saved, "action");
    QNCommon::addLog("[QNCMCCZJProtocol][loginOut]登出开始,url[" + action + "]");
    const std::optional<std::string> host = QNCMCCBase::hostOf(action);
    if (action.empty()) {
        QNCommon::addLog("[QNCMCCZJProtocol][loginOut]登出返回错误：no saved logout form");
        return 1;
    }

    QNHTTPResult reply = QNHTTPUtil::requestSynByDicWithFormFieldsCookieNetType(action, saved, std::nullopt, 2);
    if (reply.error) {
        QNCommon::addLog("[QNCMCCZJProtocol][loginOut]登出返回错误：" + QNCMCCBase::describe(*reply.error));
        QNCMCCBase::recordFailure("1003", host, reply.error);
        return 1;
    }
    QNCMCCBase::logBetween("[QNCMCCZJProtocol][loginOut]---------------登出返回数据 start -----------------------",
               reply.responseString,
               "[QNCMCCZJProtocol][loginOut]---------------登出返回数据 end-----------------------");

    platform::Json submit = QNHtmlParser::parseFormContent("submitForm", reply.responseString);
    const std::string submitAction = QNCMCCBase::textField(submit, "action");
    if (submit.empty() || (submit.size() == 1 && submitAction.empty())) {
        QNCommon::addLog("[QNCMCCZJProtocol][loginOut]登出解析submitForm失败");
        QNCMCCBase::recordFailure("1003", host);
        return 1;
    }
    QNHTTPResult last = QNHTTPUtil::requestSynByDicWithFormFieldsCookieNetType(submitAction, submit, std::nullopt, 2);
    if (last.statusCode() != 200) {
        last = QNHTTPUtil::requestSynByDicWithFormFieldsCookieNetType(submitAction, submit, std::nullopt, 2);
    }
    if (last.error) {
        QNCommon::addLog("[QNCMCCZJProtocol][loginOut]登出返回后再提交submitForm错误：" +
                         QNCMCCBase::describe(*last.error));
        QNCMCCBase::recordFailure("1003", host, last.error);
        return 1;
    }
    QNCMCCBase::logBetween("[QNCMCCZJProtocol][loginOut]----登出返回再提交submitForm返回数据 start ----------------",
               last.responseString,
               "[QNCMCCZJProtocol][loginOut]----登出返回再提交submitForm返回数据 end-------------------");
    return 0;
}
