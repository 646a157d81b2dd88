/*
 * Takes a login address to its portal page, the page to a filled login form, and the posted form
 * to a result code. login() runs these steps in order, and each of them can end the attempt early
 * with a CmccLogin value that portal::cmccLoginCode turns into the public integer. submit() is the
 * shared last step, which loginByDicCookie enters directly with a ready form. The portal host and
 * the page's cookie travel in the object's EngineContext, while rules() tells the shared
 * QNCMCCBase steps how this engine differs.
 */
#include "portal/QNCMCCProtocol.h"

#include "core/QNCommon.h"
#include "core/QNHTTPUtil.h"
#include "core/QNSettingData.h"
#include "platform/text/Url.h"
#include "portal/QNHtmlParser.h"

using portal::CmccLogin;
using portal::PortalForm;

namespace {

constexpr const char* kTag = "[QNCMCCProtocol]";

// Adapts the three-argument parser to the two-argument callback that rules() stores. Neither the
// encoding nor the flag affects the outcome, since the parser ignores both.
platform::Json logoutFormOfPage(const std::string& page, QNStringEncoding encoding) {
    return QNCMCCProtocol::dictionaryFromHTMLFormEncNeedTransform(page, encoding, true);
}

const QNCMCCBase::ClassicRules& rules() {
    // Built once, on the first call, and shared as a constant by every login after that.
    // Concurrent first calls wait for the one that is building it.
    static const QNCMCCBase::ClassicRules r = [] {
        QNCMCCBase::ClassicRules x;
        x.tag = kTag;
        x.redirectNetType = 1;
        x.packageFromRemainingMessage = true;
        x.saveFormOnRefusal = true;
        x.probeDrops = {"PWD", "USER"};
        // initNetworkRequestBD is overloaded, so the type of the probe member decides which
        // overload is taken here.
        x.probe = &QNCMCCProtocol::initNetworkRequestBD;
        x.redirectErrorLine = "[QNCMCCProtocol][loginByDic][error]获取登录后302地址数据返回错误,error:";
        x.logResultFields = true;
        x.logoutForm = &logoutFormOfPage;
        return x;
    }();
    return r;
}

// The login form with the given fields set into it; nothing when the page
// has no such form.
std::optional<PortalForm> readForm(const std::string& page, const std::string& formKey,
                                   const platform::Json& replaceDic) {
    std::optional<PortalForm> form = QNCMCCBase::readLoginForm(kTag, page, formKey);
    // A replacement that is not an object leaves the form as the page gave it, and values that are
    // not strings are passed over. With {"USER": "a", "PWD": 5}, USER becomes "a" and PWD keeps
    // whatever the page held.
    if (form && replaceDic.is_object()) {
        for (const auto& [name, value] : replaceDic.items()) {
            if (value.is_string()) form->set(name, value.get<std::string>());
        }
    }
    return form;
}

// Posts the form and hands the reply to the shared verdict reading. A reply carrying an error gets
// one second post of the same fields and cookie; an answer from the portal, even a refusal, is not
// posted again from here.
CmccLogin submit(portal::EngineContext& context, const PortalForm& form, const std::optional<std::string>& cookie,
                 const portal::PortalTransport& transport) {
    // Set before the post, so the host is recorded even when both posts fail.
    context.wlanHost = portal::hostOf(form.action);
    QNHTTPResult reply = transport.post(form.action, form.fields, cookie, 1);
    std::optional<std::string> contentType = reply.header("Content-Type");
    if (reply.error) {
        reply = transport.post(form.action, form.fields, cookie, 4);
        if (reply.error) return QNCMCCBase::failedSubmit(rules(), context, form, *reply.error, transport);
    }
    return QNCMCCBase::finishClassicLogin(rules(), context, form, cookie, std::move(reply), contentType, transport);
}

CmccLogin login(portal::EngineContext& context, const std::string& loginUrl, const std::string& username,
                const std::string& password, const portal::PortalTransport& transport) {
    std::optional<platform::Url> url = platform::Url::parse(loginUrl);
    // An address that cannot be parsed ends the attempt here, because the portal check's report
    // and the later steps need its host.
    if (!url) return CmccLogin::Unusable;
    const std::string host = url->host;

    if (!QNCMCCProtocol::isValidLoginUrl(loginUrl)) {
        // A hotspot named like China Mobile's whose portal is not theirs.
        portal::reportFakePortal("CMCC", host);
        return CmccLogin::Unusable;
    }
    QNCommon::addLog("[QNCMCCProtocol][loginByForm]登录form或者url:" + loginUrl);

    QNCMCCBase::LoginPage fetched;
    // The four letters match both http and https addresses.
    if (QNCMCCBase::startsWith(loginUrl, "http")) {
        QNCMCCBase::AccessController ac = QNCMCCBase::accessControllerOf(*url);
        // Runs before the page is fetched, so a province or host that is not allowed ends the
        // attempt without loading its login page. An empty result means the location is admitted.
        if (auto refused = QNCMCCBase::admitLocation(ac.province, ac.city, host, QNCMCCBase::kGenericLocation))
            return *refused;
        QNCMCCBase::PageFetch how;
        how.tag = kTag;
        // The transport is captured by reference, which holds because this callback is used only
        // while login() is still running.
        how.fetch = [&transport](const std::string& target, const std::optional<std::string>& cookie) {
            return transport.page(target, cookie, QNHTTPUtil::kPortalAgent);
        };
        how.missingLocationIsError = false;
        how.logRedirectError = false;
        fetched = QNCMCCBase::fetchLoginPage(how, loginUrl, host);
        if (fetched.direct) portal::logPage("获取登录页面地址数据,content1:", fetched.page);
    } else {
        // Not an address the portal sent us to: the text is the portal's page.
        fetched = QNCMCCBase::loginPageFromText(
            kTag, loginUrl, host,
            [](const std::string& page, const std::string& formKey) {
                // The empty object makes readForm change nothing, so the form read here carries
                // the page's own values and not the account's credentials.
                return readForm(page, formKey, platform::Json::object());
            },
            [&transport, &context](const PortalForm& form) {
                return transport.loginPost(form.action, form.fields, context.cookie);
            });
    }
    // Must come before the cookie and page are used: a fetch that failed has already settled the
    // attempt's outcome.
    if (fetched.failure) return *fetched.failure;
    // Only a direct page hands over its cookie. Otherwise context.cookie stays as it was, and that
    // value goes with the login post below.
    if (fetched.direct) context.cookie = fetched.cookie;

    // The dereferences of fetched.page below rely on this check having passed. A page without a
    // login ends as NotLoggedIn, unlike a bad address, which ends as Unusable.
    if (!QNCMCCBase::hasLoginPage(kTag, fetched.page, host)) return CmccLogin::NotLoggedIn;
    // USER and PWD are written into the form as it is read, so whichever form key matches, the
    // form comes back ready to post. Other fields, such as hidden ones, keep the page's values.
    const platform::Json credentials = {{"USER", username}, {"PWD", password}};
    std::optional<PortalForm> form = QNCMCCBase::findLoginForm(
        kTag, *fetched.page, fetched.contentType, host,
        [&fetched, &credentials](const std::string& formKey, QNStringEncoding) {
            return readForm(*fetched.page, formKey, credentials);
        });
    if (!form) return CmccLogin::NotLoggedIn;
    // The cookie argument refers to the context's own member, so a change to context.cookie while
    // submit() runs would also change the cookie its later steps see.
    return submit(context, *form, context.cookie, transport);
}

}  // namespace

bool QNCMCCProtocol::isValidLoginUrl(const std::string& url) { return QNCMCCBase::isValidLoginUrl(url); }

QNStringEncoding QNCMCCProtocol::getEncodeFromContentTypeCotent(const std::optional<std::string>& contentType,
                                                                const std::optional<std::string>& content) {
    (void)content;
    return QNCMCCBase::getEncodeFromContentType(contentType);
}

int QNCMCCProtocol::loginByFormUsernamePassword(const std::string& loginUrl, const std::string& username,
                                                const std::string& password) {
    return loginByFormUsernamePassword(loginUrl, username, password, portal::PortalTransport::system());
}

int QNCMCCProtocol::loginByFormUsernamePassword(const std::string& loginUrl, const std::string& username,
                                                const std::string& password, const portal::PortalTransport& transport) {
    return portal::cmccLoginCode(login(context_, loginUrl, username, password, transport));
}

// Starts at the post: the address, province and host checks of login() are not run here, so the
// caller must already have settled them. The cookie sent is the one given, not the one in
// context_, but the results still land in context_.
int QNCMCCProtocol::loginByDicCookie(const platform::Json& form, const std::optional<std::string>& cookie) {
    return portal::cmccLoginCode(
        submit(context_, PortalForm::fromJson(form), cookie, portal::PortalTransport::system()));
}

platform::Json QNCMCCProtocol::parseLoginFormParamFormKeyReplaceDicEncodeNeedTransform(const std::string& page,
                                                                                       const std::string& formKey,
                                                                                       const platform::Json& replaceDic,
                                                                                       QNStringEncoding encode,
                                                                                       bool needTransform) {
    // The page is text already; the encoding only said how its bytes came.
    (void)encode;
    (void)needTransform;
    std::optional<PortalForm> form = readForm(page, formKey, replaceDic);
    // A missing form becomes an empty object, so callers test for emptiness and not for null.
    return form ? form->toJson() : platform::Json::object();
}

platform::Json QNCMCCProtocol::dictionaryFromHTMLFormEncNeedTransform(const std::string& page, QNStringEncoding enc,
                                                                      bool needTransform) {
    (void)enc;
    (void)needTransform;
    return QNCMCCBase::logoutFormFromPage(kTag, page);
}

std::string QNCMCCProtocol::parseLoginResult(const std::string& reply) {
    return QNCMCCBase::parseLoginResult(reply, true);
}

std::optional<std::vector<std::string>> QNCMCCProtocol::parseLoginResultToArray(const std::string& reply) {
    return QNHtmlParser::getCMCCResponseCodeAndReason(reply);
}

int QNCMCCProtocol::loginOut() { return QNCMCCBase::loginOutBySavedForm(std::string(QNHTTPUtil::kPortalAgent)); }
