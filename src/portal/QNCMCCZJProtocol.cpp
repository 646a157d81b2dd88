/*
 * Logs a user in by walking a chain of HTML forms and reads the success of it from the logout form
 * on the last page. login() checks the address, fetches the page and fills in the credentials;
 * submitChain() then posts form after form, and loginByDicCookie() enters there directly with a
 * form of the caller's. What the chain learns goes into the object's EngineContext: the logout
 * form after a login, or the held session's form after a refusal. loginOut() uses none of that
 * state: it posts the form saved through QNCMCCWisprParam, then the "submitForm" of the answer.
 */
#include "portal/QNCMCCZJProtocol.h"

#include "core/QNCarrierSession.h"
#include "core/QNCommon.h"
#include "core/QNHTTPUtil.h"
#include "platform/text/Url.h"
#include "portal/QNCMCCWisprParam.h"
#include "portal/QNHtmlParser.h"

using portal::CmccLogin;
using portal::OpCode;
using portal::PortalForm;

namespace {

constexpr const char* kTag = "[QNCMCCZJProtocol]";

// The header fields of a redirect, posted on to its target as the portal
// expects.
QNFormPairs headerFields(const QNHTTPResult& reply) {
    QNFormPairs fields;
    if (!reply.responseHeaders) return fields;
    platform::Json byName = platform::Json::object();
    // Collecting by name first makes a repeated header one field, with the value get() gives for
    // that name. A reply without headers has already left with an empty list, so the post still
    // goes out, just without fields.
    for (const auto& [name, value] : reply.responseHeaders->all()) {
        byName[name] = reply.responseHeaders->get(name).value_or(value);
    }
    return QNHTTPUtil::formFieldPairs(byName);
}

// The post to a redirect's target (resolved against the address that sent
// it, and handed back through `target`), with the redirect's header fields.
QNHTTPResult postToRedirect(const std::string& from, const QNHTTPResult& redirect,
                            const std::optional<std::string>& cookie, bool loginHelper,
                            const portal::PortalTransport& transport, std::string* target = nullptr) {
    std::optional<std::string> location = redirect.header("Location");
    // With no Location there is nowhere to post, so an error result is built here and callers need
    // to test just `error`. `target` stays untouched, and the caller's address remains that of the
    // page that sent the redirect.
    if (!location) {
        QNHTTPResult none;
        none.error = platform::HttpError{platform::kHttpErrorDomainHttp, platform::kHttpErrorBadRequest,
                                         "the redirect names no address"};
        return none;
    }
    const std::string resolved = portal::resolveLocation(from, *location);
    // Set before the post goes out, since a relative address on the page that comes back has to be
    // read against this one.
    if (target) *target = resolved;
    // The redirect after the login form goes through loginPost, as that form did; the one after
    // "submitForm" goes through the plain post, again like its form.
    if (loginHelper) return transport.loginPost(resolved, headerFields(redirect), cookie);
    return transport.post(resolved, headerFields(redirect), cookie, 2);
}

// The named form read with the page parser, the given fields set into it;
// nothing when the page has no such form.
std::optional<PortalForm> readForm(const std::string& page, const std::string& formKey,
                                   const platform::Json& replaceDic = platform::Json::object()) {
    PortalForm form = QNHtmlParser::readNamedForm(formKey, page);
    QNCommon::addLog("[QNCMCCZJProtocol][parseLoginFormParam]formdata: " + platform::dumpJson(form.toJson()));
    // The parser answers an empty "action" alone when the page has no such form.
    if (form.action.empty() && form.fields.empty()) return std::nullopt;
    if (replaceDic.is_object()) {
        for (const auto& [name, value] : replaceDic.items()) {
            // A value that is no string is passed over, and the form keeps what the page gave for
            // that name.
            if (value.is_string()) form.set(name, value.get<std::string>());
        }
    }
    return form;
}

// The "formLogout" of a page the portal served, as the session keeps it:
// its "portalLoginRedirect" target becomes "portalLogout", the password
// fields go, and its address is read on the page's. Nothing when the page
// has none, or one that names no address or no web address.
std::optional<QNCarrierSession::PortalLogout> logoutOfPage(const std::string& page, const std::string& pageUrl) {
    std::optional<PortalForm> logout = readForm(page, "formLogout");
    if (!logout || logout->action.empty()) return std::nullopt;
    const std::string redirectWord = "portalLoginRedirect";
    // For example "/x/portalLoginRedirect?a=1" becomes "/x/portalLogout?a=1". The first occurrence
    // alone is replaced, the rest of the address stays, and an action without the word is kept as
    // it is.
    if (size_t at = logout->action.find(redirectWord); at != std::string::npos) {
        logout->action.replace(at, redirectWord.size(), "portalLogout");
    }
    QNCarrierSession::PortalLogout kept = QNCMCCWisprParam::logoutToKeep(logout->toJson(), pageUrl);
    if (!kept.value()) return std::nullopt;
    portal::logBetween("[QNCMCCZJProtocol][loginByDic]检查logoutFormField内容----start----", platform::dumpJson(*kept.value()),
                       "[QNCMCCZJProtocol][loginByDic]检查logoutFormField内容----end----");
    return kept;
}

// Runs the chain from a filled login form. `current` is the page to be searched next and
// `currentUrl` its address; the two must move together, because a logout form's relative action is
// read against that address. Each step that fails returns through fail(), so the one way to
// LoggedIn is the last line.
CmccLogin submitChain(portal::EngineContext& context, const PortalForm& form, const std::optional<std::string>& cookie,
                      const portal::PortalTransport& transport) {
    // Taken once from the login form: a failure at a later step is recorded under this host too,
    // even when a redirect or a form has led to another one.
    const std::optional<std::string> host = portal::hostOf(form.action);
    // Logs, records and gives the result in one expression, so that a step can end with `return
    // fail(...)`. An empty error means that the exchange itself worked but the page lacked the
    // form looked for.
    auto fail = [&host](const std::string& line, const std::optional<platform::HttpError>& error) {
        QNCommon::addLog(line + (error ? portal::describe(*error) : std::string()));
        QNCMCCBase::recordFailure(OpCode::LoginFailed, host, error);
        return CmccLogin::NotLoggedIn;
    };

    portal::logBetween("[QNCMCCZJProtocol][loginByDic]登录url地址----start----", form.action,
                       "[QNCMCCZJProtocol][loginByDic]登录url地址----end----");
    QNHTTPResult reply = transport.loginPost(form.action, form.fields, cookie);
    if (reply.error) {
        return fail("[QNCMCCZJProtocol][loginByDic][error]登录页提交用户、密码，结果返回错误返回,error:", reply.error);
    }
    QNCommon::addLog("登录页提交返回内容 responseStatusCode " + std::to_string(reply.statusCode()));
    QNHTTPResult current;
    std::string currentUrl = form.action;  // the address of the page in current
    // The redirect is answered with a post of its header fields, not with a plain fetch. One hop
    // is taken: should the target answer 302 again, the body of that answer is searched for the
    // forms like any other page.
    if (reply.statusCode() == 302) {
        portal::logBetween("[QNCMCCZJProtocol][loginByDic]登录页提交返回内容(状态码302)----start----",
                           reply.responseString,
                           "[QNCMCCZJProtocol][loginByDic]登录页提交返回内容(状态码302)----end----");
        QNCommon::addLog("[QNCMCCZJProtocol][loginByDic]登录页提交用户、密码，结果返回302,location:" +
                         reply.header("Location").value_or(""));
        current = postToRedirect(form.action, reply, cookie, true, transport, &currentUrl);
        if (current.error) {
            return fail("[QNCMCCZJProtocol][loginByDic][error]登录页提交用户、密码，结果 302再提交,error:",
                        current.error);
        }
        portal::logBetween("[QNCMCCZJProtocol][loginByDic]登录页提交 返回302再提交返回内容----start----",
                           current.responseString,
                           "[QNCMCCZJProtocol][loginByDic]登录页提交 返回302再提交返回内容----end----");
    } else {
        // Every other status is treated as a page, and 200 changes no more than the log marker.
        // Whether the login goes on is decided by the forms found in the body.
        current = reply;
        const std::string marker = reply.statusCode() == 200 ? "登录页提交返回内容(状态码200)" : "登录页提交返回内容";
        portal::logBetween("[QNCMCCZJProtocol][loginByDic]" + marker + "----start----", reply.responseString,
                           "[QNCMCCZJProtocol][loginByDic]" + marker + "----end----");
    }

    std::optional<PortalForm> force = readForm(current.responseString.value_or(""), "formForce");
    portal::logBetween("[QNCMCCZJProtocol][loginByDic]检查formForceField内容----start----",
                       force ? platform::dumpJson(force->toJson()) : std::string(),
                       "[QNCMCCZJProtocol][loginByDic]检查formForceField内容----end----");
    // Optional step: without "formForce" the page in hand is searched for "submitForm" at once.
    // With it, the reply becomes the page in hand and currentUrl has to follow, or a held logout
    // form would be read against the wrong address.
    if (force) {
        QNHTTPResult forced = transport.post(force->action, force->fields, cookie, 2);
        QNCommon::addLog("提交formForce返回responseStatusCode " + forced.responseStatusCode.value_or(""));
        if (forced.error) return fail("[QNCMCCZJProtocol][loginByDic][error]提交formForce,error:", forced.error);
        current = forced;
        currentUrl = force->action;
        portal::logBetween("[QNCMCCZJProtocol][loginByDic] 提交formForce 返回内容----start----",
                           current.responseString,
                           "[QNCMCCZJProtocol][loginByDic] 提交formForce 返回内容----end----");
    }

    std::optional<PortalForm> submit = readForm(current.responseString.value_or(""), "submitForm");
    if (!submit) {
        // A portal that refuses a repeat login of a device it already lets
        // through answers with the held session's logout form: should the
        // refusal be of a repeat, that is the logout of the session kept.
        context.heldLogout = logoutOfPage(current.responseString.value_or(""), portal::pageAddress(currentUrl, current));
        return fail("[QNCMCCZJProtocol][loginByDic][error]解析submitForm error ", std::nullopt);
    }
    QNCommon::addLog("[loginByDic] submitFormField url: " + submit->action);
    QNHTTPResult confirmed = transport.post(submit->action, submit->fields, cookie, 2);
    if (confirmed.error) return fail("[QNCMCCZJProtocol][loginByDic][error]提交submitForm,error:", confirmed.error);
    QNCommon::addLog("提交submitForm返回 responseStatusCode " + confirmed.responseStatusCode.value_or(""));
    portal::logBetween("[QNCMCCZJProtocol][loginByDic] 提交submitForm 返回内容----start----",
                       confirmed.responseString,
                       "[QNCMCCZJProtocol][loginByDic] 提交submitForm 返回内容----end----");

    // `closing` is the page searched for the logout form: the answer to "submitForm" itself or,
    // after a 302, the answer of the redirect's target. closingUrl follows through the pointer
    // given to postToRedirect().
    QNHTTPResult closing = confirmed;
    std::string closingUrl = submit->action;
    if (confirmed.statusCode() == 302) {
        QNCommon::addLog("[QNCMCCZJProtocol][loginByDic][error]提交submitForm，结果返回302,location:" +
                         confirmed.header("Location").value_or(""));
        closing = postToRedirect(submit->action, confirmed, cookie, false, transport, &closingUrl);
        if (closing.error) {
            return fail("[QNCMCCZJProtocol][loginByDic][error]提交submitForm，结果 302再提交,error:", closing.error);
        }
        portal::logBetween("[QNCMCCZJProtocol][loginByDic]提交submitForm 结果 302再提交返回内容----start----",
                           closing.responseString,
                           "[QNCMCCZJProtocol][loginByDic]提交submitForm 结果 302再提交返回内容----end----");
    }

    // This form decides the login, not the status: a closing page that came with 200 but has no
    // usable "formLogout" is a failed login.
    std::optional<QNCarrierSession::PortalLogout> logout =
        logoutOfPage(closing.responseString.value_or(""), portal::pageAddress(closingUrl, closing));
    // A logout form that names no address could never log the user out.
    if (!logout) return fail("[QNCMCCZJProtocol][loginByDic][error]解析formLogout失败", std::nullopt);
    // Reached after all steps have passed, so a chain that fails leaves context.logout as it was.
    context.logout = std::move(logout);
    return CmccLogin::LoggedIn;
}

// Address, whitelist, scheme and location are checked in this order before the transport is used,
// so a refused address costs no request and the password is not yet touched. Unusable stands for
// an address that cannot be used, NotLoggedIn for a page or chain that did not lead to a login.
CmccLogin login(portal::EngineContext& context, const std::string& loginUrl, const std::string& username,
                const std::string& password, const portal::PortalTransport& transport) {
    QNCommon::addLog("[loginByForm]LoginUrl:" + loginUrl);
    std::optional<platform::Url> url = platform::Url::parse(loginUrl);
    // An address that does not parse has no host to file a failure under, so this exit leaves no
    // record, unlike the two refusals that follow.
    if (!url) return CmccLogin::Unusable;
    const std::string host = url->host;
    if (!QNCMCCZJProtocol::isValidLoginUrl(loginUrl)) {
        QNCMCCBase::recordFailure(OpCode::NotOnWhitelist, host);
        return CmccLogin::Unusable;
    }
    QNCommon::addLog("[QNCMCCZJProtocol][loginByForm]登录form或者url:" + loginUrl);
    // A prefix test, so "https" addresses pass as well.
    if (!QNCMCCBase::startsWith(loginUrl, "http")) {
        QNCommon::addLog("[QNCMCCZJProtocol][loginByForm][error] error url:" + loginUrl);
        QNCMCCBase::recordFailure(OpCode::LoginFailed, host);
        return CmccLogin::Unusable;
    }

    QNCMCCBase::AccessController ac = QNCMCCBase::accessControllerOf(*url);
    // An empty answer means the portal is admitted; otherwise the value is already the login's
    // result and is returned unchanged.
    if (auto refused = QNCMCCBase::admitLocation(ac.province, ac.city, host, QNCMCCBase::kRegionalLocation))
        return *refused;

    QNCMCCBase::PageFetch how;
    how.tag = kTag;
    // The login page is asked for by a post without fields. The lambda holds the transport by
    // reference, so `how` must not outlive this call.
    how.fetch = [&transport](const std::string& target, const std::optional<std::string>& cookie) {
        return transport.post(target, QNFormPairs{}, cookie, 2);
    };
    how.logPages = false;
    how.logRedirectError = false;
    QNCMCCBase::LoginPage fetched = QNCMCCBase::fetchLoginPage(how, loginUrl, host);
    // The fetch's own failure comes first and is returned as it stands; a fetch that worked but
    // brought no login page is sorted out by hasLoginPage() below.
    if (fetched.failure) return *fetched.failure;
    // When the page was not fetched directly, context.cookie keeps its former value, and that
    // value is what the chain is given.
    if (fetched.direct) context.cookie = fetched.cookie;

    // Has to stay ahead of the next line, which dereferences the optional page.
    if (!QNCMCCBase::hasLoginPage(kTag, fetched.page, host)) return CmccLogin::NotLoggedIn;
    const std::string& page = *fetched.page;
    const std::optional<std::string>& contentType = fetched.contentType;
    portal::logPage("[QNCMCCZJProtocol][loginByForm]登录页:", page);
    QNCommon::addLog("[QNCMCCZJProtocol][loginByForm]contentType:" + contentType.value_or(""));
    QNCommon::addLog("encode:" + std::to_string(QNCMCCBase::getEncodeFromContentType(contentType)));
    portal::logPage("0930 - ", page);

    // Only these two fields are overwritten; the other fields the page gave its form stay in it
    // and are posted back along with them.
    std::optional<PortalForm> form = readForm(page, "loginForm", {{"userName", username}, {"userPwd", password}});
    if (!form) {
        QNCMCCBase::loginFormMissing(kTag, host);
        return CmccLogin::NotLoggedIn;
    }
    // The cookie argument is a reference into `context` itself, so submitChain() must not write
    // context.cookie while it still has posts to make.
    return submitChain(context, *form, context.cookie, transport);
}

}  // namespace

bool QNCMCCZJProtocol::isValidLoginUrl(const std::string& url) { return QNCMCCBase::isValidLoginUrl(url); }

// The content type alone decides the encoding; `content` belongs to the signature and is not read.
QNStringEncoding QNCMCCZJProtocol::getEncodeFromContentTypeCotent(const std::optional<std::string>& contentType,
                                                                  const std::optional<std::string>& content) {
    (void)content;
    return QNCMCCBase::getEncodeFromContentType(contentType);
}

int QNCMCCZJProtocol::loginByFormUsernamePassword(const std::string& loginUrl, const std::string& username,
                                                  const std::string& password) {
    return loginByFormUsernamePassword(loginUrl, username, password, portal::PortalTransport::system());
}

int QNCMCCZJProtocol::loginByFormUsernamePassword(const std::string& loginUrl, const std::string& username,
                                                  const std::string& password,
                                                  const portal::PortalTransport& transport) {
    // The login fills context_ as it runs, so getLogout() and getHeldLogout() are to be asked
    // after this call has returned.
    return portal::cmccLoginCode(login(context_, loginUrl, username, password, transport));
}

std::optional<platform::Json> QNCMCCZJProtocol::parseLoginFormParamFormKeyReplaceDic(
    const std::string& page, const std::string& formKey, const std::optional<platform::Json>& replaceDic) {
    // Without a replaceDic an empty object is used, and the form comes back with the values the
    // page gave it.
    std::optional<PortalForm> form = readForm(page, formKey, replaceDic.value_or(platform::Json::object()));
    if (!form) return std::nullopt;
    return form->toJson();
}

// Starts behind the page fetch: the form must already hold its action and the credentials, and the
// cookie is the caller's, not the one in context_.
int QNCMCCZJProtocol::loginByDicCookie(const platform::Json& form, const std::optional<std::string>& cookie) {
    return portal::cmccLoginCode(
        submitChain(context_, PortalForm::fromJson(form), cookie, portal::PortalTransport::system()));
}

int QNCMCCZJProtocol::loginOut() { return loginOut(portal::PortalTransport::system()); }

int QNCMCCZJProtocol::loginOut(const portal::PortalTransport& transport) {
    platform::Json saved = QNCMCCWisprParam::getCMCCLoginParam().value_or(platform::Json::object());
    const std::string action = portal::textField(saved, "action");
    QNCommon::addLog("[QNCMCCZJProtocol][loginOut]登出开始,url[" + action + "]");
    const std::optional<std::string> host = portal::hostOf(action);
    // With no action there is nothing to post: the call answers 1 before any request and, unlike
    // the failures below, leaves no failure record.
    if (action.empty()) {
        QNCommon::addLog("[QNCMCCZJProtocol][loginOut]登出返回错误：no saved logout form");
        return 1;
    }

    QNHTTPResult reply = transport.post(action, QNHTTPUtil::formFieldPairs(saved), std::nullopt, 2);
    if (reply.error) {
        QNCommon::addLog("[QNCMCCZJProtocol][loginOut]登出返回错误：" + portal::describe(*reply.error));
        QNCMCCBase::recordFailure(OpCode::LogoutFailed, host, reply.error);
        return 1;
    }
    portal::logBetween("[QNCMCCZJProtocol][loginOut]---------------登出返回数据 start -----------------------",
                       reply.responseString,
                       "[QNCMCCZJProtocol][loginOut]---------------登出返回数据 end-----------------------");

    std::optional<PortalForm> submit;
    if (reply.responseString) submit = QNHtmlParser::readNamedForm("submitForm", *reply.responseString);
    // The same test as in readForm(), because the parser gives an empty form when the page has
    // none. Without the second form the logout cannot be confirmed and counts as failed.
    if (!submit || (submit->action.empty() && submit->fields.empty())) {
        QNCommon::addLog("[QNCMCCZJProtocol][loginOut]登出解析submitForm失败");
        QNCMCCBase::recordFailure(OpCode::LogoutFailed, host);
        return 1;
    }
    const std::string target = submit->action;
    QNHTTPResult last = transport.post(target, submit->fields, std::nullopt, 2);
    // One more try for any status but 200. The second answer replaces the first, and from here on
    // a transport error is what makes the logout fail; the status is not looked at again.
    if (last.statusCode() != 200) last = transport.post(target, submit->fields, std::nullopt, 2);
    if (last.error) {
        QNCommon::addLog("[QNCMCCZJProtocol][loginOut]登出返回后再提交submitForm错误：" +
                         portal::describe(*last.error));
        QNCMCCBase::recordFailure(OpCode::LogoutFailed, host, last.error);
        return 1;
    }
    portal::logBetween("[QNCMCCZJProtocol][loginOut]----登出返回再提交submitForm返回数据 start ----------------",
                       last.responseString,
                       "[QNCMCCZJProtocol][loginOut]----登出返回再提交submitForm返回数据 end-------------------");
    return 0;
}
