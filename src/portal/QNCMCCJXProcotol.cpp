/*
 * Logs a device in to and out of a China Mobile portal of the Jiangxi kind, in either a classic or
 * a web form of login. A login obtains the portal's page, reads its form, fills in the account and
 * hands the form to submit, which posts it and judges the reply. What the two kinds have in common
 * with the other engines is left to QNCMCCBase, steered by one shared set of rules. The outcome,
 * the cookie and the logout data gather in the engine's context, while a later logout works from
 * the saved parameters instead and picks its method by their shape.
 */
#include "portal/QNCMCCJXProcotol.h"

#include "core/QNCarrierSession.h"
#include "core/QNCommon.h"
#include "core/QNHTTPUtil.h"
#include "platform/text/Url.h"
#include "portal/QNCMCCWisprParam.h"
#include "portal/QNHtmlParser.h"

using portal::CmccLogin;
using portal::PortalForm;

namespace {

constexpr const char* kTag = "[QNCMCCJXProtocol]";

// ClassicRules holds a plain pointer to a function of two parameters, so this drops the third one
// of the member. The false has no effect, since the member ignores that argument.
platform::Json logoutFormOfPage(const std::string& page, QNStringEncoding encoding) {
    return QNCMCCJXProcotol::dictionaryFromHTMLFormEncNeedTransform(page, encoding, false);
}

// Built on the first call and shared from then on; callers get a reference to the one static
// object, which outlives every login attempt.
const QNCMCCBase::ClassicRules& rules() {
    static const QNCMCCBase::ClassicRules r = [] {
        QNCMCCBase::ClassicRules x;
        x.tag = kTag;
        x.redirectNetType = 5;
        x.packageFromRemainingMessage = false;
        x.saveFormOnRefusal = false;
        // Holds the field names of both kinds of login, because submit passes a failed post to
        // failedSubmit before it looks at which kind it was.
        x.probeDrops = {"PWD", "USER", "bpssUSERNAME", "bpssBUSPWD", "isSaveAuthInfo"};
        // The member is overloaded; the pointer type of the field selects the version that takes a
        // transport.
        x.probe = &QNCMCCJXProcotol::initNetworkRequestBD;
        x.redirectErrorLine = "[QNCMCCJXProtocol][loginByDic][error]登录页提交302错误返回,error:";
        x.logResultFields = false;
        x.logoutForm = &logoutFormOfPage;
        return x;
    }();
    return r;
}

// The login form, markup written in capitals included; nothing when the
// page has no such form.
std::optional<PortalForm> readForm(const std::string& page, const std::string& formKey) {
    // XPath tells capitals from small letters in element names, so a key written for "form" would
    // miss "FORM". The log below shows this rewritten text, not the page as received.
    const std::string lowered = QNCMCCBase::lowerCapitalFormTags(page);
    portal::logBetween("[QNCMCCJXProtocol][parseLoginFormParam]after replace ----start-----", lowered,
                       "[QNCMCCJXProtocol][parseLoginFormParam]after replace ----end-----");
    return QNCMCCBase::readLoginForm(kTag, lowered, formKey);
}

// Expects the credentials to be in the form already. A classic login is judged by the status in
// the reply, a web login solely by whether the reply yields a usable logout link.
CmccLogin submit(portal::EngineContext& context, const PortalForm& form, const std::optional<std::string>& cookie,
                 bool isLoginByWeb, const portal::PortalTransport& transport) {
    const std::optional<std::string> host = portal::hostOf(form.action);
    context.wlanHost = host;

    QNHTTPResult reply = transport.post(form.action, form.fields, cookie, isLoginByWeb ? 3 : 4);
    // A post without an answer may still end as LoggedIn, as failedSubmit probes the internet with
    // the same transport.
    if (reply.error) return QNCMCCBase::failedSubmit(rules(), context, form, *reply.error, transport);
    if (!isLoginByWeb) {
        // Copied out before the call below: arguments are evaluated in no fixed order, so reading
        // the header beside std::move(reply) could find the reply already emptied.
        std::optional<std::string> contentType = reply.header("Content-Type");
        return QNCMCCBase::finishClassicLogin(rules(), context, form, cookie, std::move(reply), contentType,
                                              transport);
    }

    // The link is read on the success page, where a relative one points;
    // a link to no web address is no logout link.
    const std::optional<std::string> link = QNCMCCJXProcotol::parseLoginWebResult(reply.responseString.value_or(""));
    const std::optional<std::string> logoutUrl =
        link ? QNCarrierSession::PortalLogout::readAddress(*link, portal::pageAddress(form.action, reply)) : std::nullopt;
    if (!logoutUrl) {
        QNCommon::addLog("[QNCMCCJXProtocol][loginByDic][error]登录页提交用户、密码，返回logoutUrl解析失败");
        // Calling emplace without arguments leaves a value that is present but empty, replacing
        // whatever an earlier attempt put there.
        context.packageInfo.emplace();
        context.resultCode.emplace();
        context.resultMsg.emplace();
        QNCMCCBase::recordFailure(portal::OpCode::LoginFailed, host);
        return CmccLogin::NotLoggedIn;
    }
    QNCommon::addLog("[QNCMCCJXProtocol][loginByDic]登录页提交用户、密码，返回logoutUrl:" + *logoutUrl);
    // Only "action" is handed over to be kept; loginOut takes a saved object with a single field
    // for such a link.
    context.logout = QNCMCCWisprParam::logoutToKeep(platform::Json{{"action", *logoutUrl}}, *logoutUrl);
    context.packageInfo.emplace();
    context.resultMsg.emplace();
    context.resultCode = "0";
    return CmccLogin::LoggedIn;
}

// Nothing is fetched until the address has parsed and its host is found in the portal table. Each
// early return leaves the form unsent.
CmccLogin login(portal::EngineContext& context, const std::string& loginUrl, const std::string& username,
                const std::string& password, const portal::PortalTransport& transport) {
    std::optional<platform::Url> url = platform::Url::parse(loginUrl);
    // There is no host to name in a failure record yet, so this exit writes none.
    if (!url) return CmccLogin::Unusable;
    const std::string host = url->host;
    if (!QNCMCCJXProcotol::isValidLoginUrl(loginUrl)) {
        QNCMCCBase::recordFailure(portal::OpCode::NotOnWhitelist, host);
        return CmccLogin::Unusable;
    }
    QNCommon::addLog("[QNCMCCJXProtocol][loginByForm]登录form或者url:" + loginUrl);

    QNCMCCBase::LoginPage fetched;
    if (QNCMCCBase::startsWith(loginUrl, "http")) {
        QNCMCCBase::AccessController ac = QNCMCCBase::accessControllerOf(*url);
        QNCommon::addLog("[QNCMCCJXProtocol][loginByForm]parse location:" + loginUrl);
        // Settled ahead of the page fetch, so a refused location returns before the login page is
        // requested.
        if (auto refused = QNCMCCBase::admitLocation(ac.province, ac.city, host, QNCMCCBase::kRegionalLocation))
            return *refused;
        QNCMCCBase::PageFetch how;
        how.tag = kTag;
        // Capturing the transport by reference is sound because the fetcher is used only within
        // this block.
        how.fetch = [&transport](const std::string& target, const std::optional<std::string>& cookie) {
            return transport.page(target, cookie, QNHTTPUtil::kDesktopAgent);
        };
        fetched = QNCMCCBase::fetchLoginPage(how, loginUrl, host);
    } else {
        // No admitLocation call is needed in this branch: loginPageFromText admits the location
        // the form names before it posts.
        fetched = QNCMCCBase::loginPageFromText(
            kTag, loginUrl, host, [](const std::string& page, const std::string& formKey) { return readForm(page, formKey); },
            [&transport](const PortalForm& form) {
                return transport.post(form.action, form.fields, std::nullopt, 3);
            });
    }
    if (fetched.failure) return *fetched.failure;
    // After a redirect the context keeps the cookie it had, and that one goes out with the login
    // post below.
    if (fetched.direct) context.cookie = fetched.cookie;

    if (!QNCMCCBase::hasLoginPage(kTag, fetched.page, host)) return CmccLogin::NotLoggedIn;
    // The page is present here, as hasLoginPage has just confirmed. Each key that findLoginForm
    // tries runs readForm again, so the rewritten page may be logged more than once.
    std::optional<PortalForm> form =
        QNCMCCBase::findLoginForm(kTag, *fetched.page, fetched.contentType, host,
                                  [&fetched](const std::string& formKey, QNStringEncoding) {
                                      return readForm(*fetched.page, formKey);
                                  });
    if (!form) return CmccLogin::NotLoggedIn;
    QNCommon::addLog("[QNCMCCJXProtocol][loginByForm]-----form field parse result start---------------");
    // In the dictionary's order, as the lines have always come.
    const platform::Json fields = form->toJson();
    // Runs before the account is filled in, so the lines show the values the portal sent; the two
    // password fields are masked even so.
    for (const auto& [name, value] : fields.items()) {
        const bool secret = name == "bpssBUSPWD" || name == "PWD";
        QNCommon::addLog("[" + name + "=" + (secret ? std::string("XXX") : value.get<std::string>()) + "]");
    }
    QNCommon::addLog("[QNCMCCJXProtocol][loginByForm]-----form field parse result end---------------");

    // The web login's fields win over the classic ones; a form with
    // neither is taken for a web login.
    const bool web = form->has("bpssUSERNAME") || !form->has("USER");
    if (web) {
        form->set("bpssUSERNAME", username);
        form->set("bpssBUSPWD", password);
        form->erase("isSaveAuthInfo");
    } else {
        form->set("USER", username);
        form->set("PWD", password);
    }
    return submit(context, *form, context.cookie, web, transport);
}

}  // namespace

bool QNCMCCJXProcotol::isValidLoginUrl(const std::string& url) { return QNCMCCBase::isValidLoginUrl(url); }

// The content argument has no influence, so a charset declared inside the page does not change the
// answer.
QNStringEncoding QNCMCCJXProcotol::getEncodeFromContentTypeCotent(const std::optional<std::string>& contentType,
                                                                  const std::optional<std::string>& content) {
    (void)content;
    return QNCMCCBase::getEncodeFromContentType(contentType);
}

// The false keeps the fields out of the log, in line with logResultFields in the rules.
std::string QNCMCCJXProcotol::parseLoginResult(const std::string& reply) {
    return QNCMCCBase::parseLoginResult(reply, false);
}

std::optional<std::vector<std::string>> QNCMCCJXProcotol::parseLoginResultToArray(const std::string& reply) {
    return QNHtmlParser::getCMCCResponseCodeAndReason(reply);
}

std::string QNCMCCJXProcotol::initNetworkRequestBD() { return initNetworkRequestBD(portal::ProbeTransport::system()); }

std::string QNCMCCJXProcotol::initNetworkRequestBD(const portal::ProbeTransport& transport) {
    return QNCMCCBase::probePortalAddress(kTag, false, transport);
}

int QNCMCCJXProcotol::loginByFormUsernamePassword(const std::string& loginUrl, const std::string& username,
                                                  const std::string& password) {
    return loginByFormUsernamePassword(loginUrl, username, password, portal::PortalTransport::system());
}

// The number returned is just the summary, such as 0 for LoggedIn or 1 for NotLoggedIn; the result
// code, cookie and logout data stay in context_.
int QNCMCCJXProcotol::loginByFormUsernamePassword(const std::string& loginUrl, const std::string& username,
                                                  const std::string& password,
                                                  const portal::PortalTransport& transport) {
    return portal::cmccLoginCode(login(context_, loginUrl, username, password, transport));
}

// Both trailing arguments are ignored. A page without the form gives an empty object, not null.
platform::Json QNCMCCJXProcotol::parseLoginFormParamFormKeyEncodeNeedTransform(const std::string& page,
                                                                               const std::string& formKey,
                                                                               QNStringEncoding encode,
                                                                               bool needTransform) {
    (void)encode;
    (void)needTransform;
    std::optional<PortalForm> form = readForm(page, formKey);
    return form ? form->toJson() : platform::Json::object();
}

// Enters directly at submit, so the caller must supply a form that already has its action and
// credentials; the outcome is written to the same context_ as a full login.
int QNCMCCJXProcotol::loginByDicCookieIsLoginByWeb(const platform::Json& form,
                                                   const std::optional<std::string>& cookie, bool isLoginByWeb) {
    return portal::cmccLoginCode(
        submit(context_, PortalForm::fromJson(form), cookie, isLoginByWeb, portal::PortalTransport::system()));
}

std::optional<std::string> QNCMCCJXProcotol::parseLoginWebResult(const std::string& reply) {
    return QNHtmlParser::getCMCCJXLogoutUrl(reply);
}

// Rewrites capital tags as readForm does, but without logging the text. The encoding and the flag
// are ignored.
platform::Json QNCMCCJXProcotol::dictionaryFromHTMLFormEncNeedTransform(const std::string& page, QNStringEncoding enc,
                                                                        bool needTransform) {
    (void)enc;
    (void)needTransform;
    return QNCMCCBase::logoutFormFromPage(kTag, QNCMCCBase::lowerCapitalFormTags(page));
}

int QNCMCCJXProcotol::loginOut() { return loginOut(portal::PortalTransport::system()); }

int QNCMCCJXProcotol::loginOut(const portal::PortalTransport& transport) {
    platform::Json saved = QNCMCCWisprParam::getCMCCLoginParam().value_or(platform::Json::object());
    // The number of fields decides: {"action": link} has size 1 and is fetched below, while a form
    // with "action" and "actiontype" has size 2 and is posted. With nothing saved the size is 0,
    // which also goes to loginOutBySavedForm.
    if (!saved.is_object() || saved.size() != 1) return QNCMCCBase::loginOutBySavedForm(std::nullopt);

    // A web login keeps only its logout link.
    const std::string link = portal::textField(saved, "action");
    const std::optional<std::string> host = portal::hostOf(link);
    QNHTTPResult reply = transport.page(link, std::nullopt, QNHTTPUtil::kDesktopAgent);
    if (reply.error) {
        QNCommon::addLog("[QNCMCCJXProcotol][loginOut]登出返回错误：" + portal::describe(*reply.error));
        QNCMCCBase::recordFailure(portal::OpCode::LogoutFailed, host, reply.error);
        return 1;
    }
    // Any reply with text counts as logged out, since its contents are not examined; an empty one
    // is a failure. This path therefore gives just 0 or 1, and kAlreadyOffline can come only from
    // the saved form's post.
    if (!reply.responseString || reply.responseString->empty()) {
        QNCMCCBase::recordFailure(portal::OpCode::LogoutFailed, host);
        return 1;
    }
    return 0;
}
