/*
 * Holds the steps that CMCC portal engines share, from the probe for a portal to the logout. A
 * login page is fetched, or obtained by posting the form of a page handed over as text, then its
 * form is looked up, and the reply to the submit is judged by finishClassicLogin, or by
 * failedSubmit when the request itself failed. What differs between engines comes in as rules,
 * parsers and transports. The verdict steps leave the result code, message, package and logout
 * form in the EngineContext, while the logout works from the saved form alone.
 */
#include "portal/QNCMCCBase.h"

#include <algorithm>
#include <utility>

#include "core/QNCarrierSession.h"
#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "platform/config/AppConfig.h"
#include "platform/loop/Clock.h"
#include "platform/loop/ThreadPool.h"
#include "platform/net/CookieJar.h"
#include "platform/net/Http.h"
#include "platform/text/Charset.h"
#include "platform/text/Html.h"
#include "platform/text/Strings.h"
#include "platform/text/Url.h"
#include "portal/ProbeReply.h"
#include "portal/QNCMCCWisprParam.h"
#include "portal/QNHtmlParser.h"
#include "portal/QNLocationFromWlanUtil.h"

using portal::CmccLogin;
using portal::OpCode;
using portal::PortalForm;

namespace portal {

// There is no default case, so a compiler can warn when an enumerator is added without a number. A
// value outside the list falls through to -1, the same as Unusable.
int cmccLoginCode(CmccLogin result) {
    switch (result) {
        case CmccLogin::LoggedIn: return 0;
        case CmccLogin::NotLoggedIn: return 1;
        case CmccLogin::Unusable: return -1;
        case CmccLogin::ProvinceRefused: return -3;
        case CmccLogin::HostRefused: return -4;
    }
    return -1;
}

}  // namespace portal

namespace {

constexpr const char* kNetwork = "CMCC";
constexpr double kProbeDelaySeconds = 2.0;

// Compares whole entries and letter case counts, unlike the whitelist check in isValidLoginUrl.
bool configListHolds(const char* key, const std::string& value) {
    std::vector<std::string> entries = platform::AppConfig::get().strings(key);
    return std::find(entries.begin(), entries.end(), value) != entries.end();
}

// What readPageForms reads, from one scan of the page without its tree:
// nothing when the scan cannot follow the page.
std::optional<std::optional<platform::Json>> scanPageForms(const std::string& page) {
    // The two levels of optional mean different things: the outer one empty says the scan gave up
    // and the tree has to be read, the inner one empty says the first form has no action. A page
    // without any form gives an empty object instead.
    bool anyForm = false;
    std::optional<std::string> action;
    int openForms = 0;
    std::vector<std::pair<std::string, std::string>> inputs;
    platform::HtmlScanVisitor visitor;
    visitor.open = [&](std::string_view name, const platform::HtmlAttributes& attributes) {
        if (name == "form") {
            // Only the first form's action counts; a later form does not make up for a first one
            // that lacks it.
            if (!anyForm) {
                if (std::optional<std::string_view> a = attributes.get("action")) action = std::string(*a);
            }
            anyForm = true;
            // Inputs are taken while at least one form is open, whichever form that is, so the
            // fields of all the page's forms end up in one object.
            ++openForms;
        } else if (name == "input" && openForms > 0) {
            std::optional<std::string_view> field = attributes.get("name");
            std::optional<std::string_view> value = attributes.get("value");
            // An input needs both attributes: one without a value is left out, not stored as
            // empty.
            if (field && value && *field != "action") inputs.emplace_back(*field, *value);
        }
    };
    visitor.close = [&](std::string_view name) {
        if (name == "form") --openForms;
    };
    if (!platform::scanHtml(page, visitor)) return std::nullopt;
    platform::Json fields = platform::Json::object();
    if (!anyForm) return std::optional<platform::Json>(std::move(fields));
    if (!action) return std::optional<platform::Json>();
    fields["action"] = *action;
    // An input repeated under the same name overwrites the earlier one, and the literal value
    // "null" is stored as an empty string.
    for (auto& [field, value] : inputs) fields[field] = value == "null" ? std::string() : std::move(value);
    return std::optional<platform::Json>(std::move(fields));
}

// One reading of a success page's forms; nothing when the first form has no
// action.
std::optional<platform::Json> readPageForms(const std::string& page) {
    // The scan answers for every page it can follow, and the tree reading below is its fallback.
    // Both must keep the same rules (first form's action, inputs of all forms, "null" as empty),
    // or the logout form would depend on which of them read the page.
    if (std::optional<std::optional<platform::Json>> scanned = scanPageForms(page)) return std::move(*scanned);
    platform::Json fields = platform::Json::object();
    std::optional<platform::HtmlDocument> doc = platform::HtmlDocument::parse(page);
    // A page that cannot be parsed gives an empty object, as a page without forms does; nothing is
    // returned only for a first form that lacks an action.
    if (!doc) return fields;
    // Read by walking the tree: the XPath machinery would be loaded for two
    // fixed paths on every login's success page.
    std::optional<std::string> action;
    bool anyForm = false;
    doc->eachElement("form", [&](const platform::HtmlNode& form) {
        if (!anyForm) action = form.attr("action");
        anyForm = true;
    });
    if (!anyForm) return fields;
    if (!action) return std::nullopt;
    fields["action"] = *action;
    // Inputs anywhere inside a form, table cells included, in page order.
    // The saved form keeps its target under "action", so an input of that
    // name cannot be kept beside it.
    doc->eachElement("input", [&fields](const platform::HtmlNode& input) {
        bool inForm = false;
        // Climbs from the input through its ancestors and stops at the first form, so the depth of
        // tables or other elements in between does not matter.
        for (std::optional<platform::HtmlNode> up = input.parent(); up && !inForm; up = up->parent())
            inForm = up->name() == "form";
        if (!inForm) return;
        std::optional<std::string> name = input.attr("name");
        std::optional<std::string> value = input.attr("value");
        if (!name || !value || *name == "action") return;
        fields[*name] = *value == "null" ? std::string() : *value;
    });
    return fields;
}

// A logout reply as text: by the Content-Type as the portals have always
// been read, or by the page's <meta> charset when the header names none.
std::optional<std::string> logoutReplyText(const platform::HttpResponse& response) {
    // The page's own charset is asked only when the header names none. If the page names none
    // either, or the conversion fails, control falls through to the Content-Type rule below.
    if (response.charset.empty()) {
        if (std::optional<std::string> meta = platform::Charset::metaCharset(response.body)) {
            if (std::optional<std::string> text = platform::Charset::toUtf8(response.body, *meta)) return text;
        }
    }
    if (QNCMCCBase::getEncodeFromContentType(response.headers.get("Content-Type")) == kQNUTF8StringEncoding) {
        // Bytes that are not valid UTF-8 give nothing instead of damaged text; loginOutBySavedForm
        // then returns 1 without recording a failure.
        if (platform::Charset::isValidUtf8(response.body)) return response.body;
        return std::nullopt;
    }
    return platform::Charset::toUtf8(response.body, "GB18030");
}

}  // namespace

// ---- Probe replies ----

std::string QNCMCCBase::probePortalAddress(const std::string& tag, bool statusInEndLine,
                                          const portal::ProbeTransport& transport) {
    const std::string op = tag + "[initNetworkRequestBD]";
    QNCommon::addLog(op + "---start---");
    QNHTTPResult result = transport.fetch(QNHTTPUtil::publicSiteIconUrl());
    // A failed request ends the probe here with "-1", since there is no status or body to judge.
    if (result.error) {
        QNCommon::addLog(op + " error[" + portal::describe(*result.error) + "] ---end---");
        return "-1";
    }
    QNCommon::addLog(op + " response start");
    portal::logPage("", result.responseString);
    QNCommon::addLog(op + " response end");

    const portal::ProbeReading reading = portal::readProbeReply(portal::ProbeReply::fromHttp(result));
    // The switch only picks the closing log line; the answer comes from the reading. None and
    // EmptyPage can share a branch because, once the portal's address is set aside, each reading
    // left in them had status 200. An empty 200 therefore logs a plain end although the answer is
    // "-1".
    switch (reading.error) {
        case portal::ProbeError::None:
        case portal::ProbeError::EmptyPage:
            if (reading.outcome == portal::ProbeOutcome::PortalAddress) {
                QNCommon::addLog(op + (statusInEndLine ? "---302 end---" : "---end---"));
            } else {
                QNCommon::addLog(op + (statusInEndLine ? "---200 end---" : "---end---"));
            }
            break;
        case portal::ProbeError::NoLocation:
            QNCommon::addLog(op + " error---end---");
            break;
        case portal::ProbeError::IconStatus:
        case portal::ProbeError::UnexpectedStatus:
            QNCommon::addLog(op + " error statusCode[" + std::to_string(result.statusCode()) + "]---end---");
            break;
    }
    return reading.result();
}

std::optional<std::string> QNCMCCBase::getRequestLoginUrlBy302Status(const QNHTTPResult& result) {
    return portal::redirectTarget(result);
}

std::string QNCMCCBase::getRequestLoginUrlBy200Status(const QNHTTPResult& result) {
    return portal::directReplyResult(result);
}

// ---- Portal tables ----

bool QNCMCCBase::isValidLoginUrl(const std::string& url) {
    // The host has to equal a whitelist entry as a whole, letter case aside, so a subdomain of a
    // listed host does not pass. An address without a host is refused.
    std::optional<std::string> host = portal::hostOf(url);
    if (!host) return false;
    for (const std::string& entry : platform::AppConfig::get().strings("portal.cmccWhitelist")) {
        if (platform::equalsIgnoringCase(entry, *host)) return true;
    }
    return false;
}

bool QNCMCCBase::isZJPortalHost(const std::string& host) { return configListHolds("portal.cmccZjHosts", host); }

bool QNCMCCBase::isJXPortalHost(const std::string& host) { return configListHolds("portal.cmccJxHosts", host); }

// ---- Texts ----

QNStringEncoding QNCMCCBase::getEncodeFromContentType(const std::optional<std::string>& contentType) {
    // A missing header and a header without a charset are read differently: no Content-Type means
    // UTF-8, while "text/html" alone means GB18030. "text/html; charset=UTF-8" holds "utf" in some
    // letter case and gives UTF-8.
    if (!contentType || platform::containsIgnoringCase(*contentType, "utf")) return kQNUTF8StringEncoding;
    return kQNGB18030StringEncoding;
}

bool QNCMCCBase::startsWith(const std::string& text, const std::string& prefix) {
    // A text shorter than the prefix compares as unequal and does not throw; an empty prefix
    // matches any text.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Replaces the words wherever they stand, not only in tags: <FORM NAME="LOGINFORM"> becomes <form
// NAME="LOGINform">. Mixed case such as "Form" is left alone. The limits bound the work on a huge
// page: after 101 and 2001 replacements the rest stays as it is.
std::string QNCMCCBase::lowerCapitalFormTags(std::string page) {
    auto lowerFirst = [&page](const std::string& from, const std::string& to, int limit) {
        size_t pos = 0;
        for (int i = 0; i < limit; ++i) {
            pos = page.find(from, pos);
            if (pos == std::string::npos) return;
            page.replace(pos, from.size(), to);
            pos += to.size();
        }
    };
    lowerFirst("FORM", "form", 101);
    lowerFirst("INPUT", "input", 2001);
    return page;
}

// ---- Location and limits ----

QNCMCCBase::AccessController QNCMCCBase::accessControllerOf(const platform::Url& url) {
    // The name is taken only from a query that parsed to an object and holds it as a string.
    // Otherwise both lookups below are asked with no name at all.
    platform::Json query = QNLocationFromWlanUtil::dictionaryFromQueryUsingEncoding(url.query, "UTF-8");
    std::optional<std::string> acname;
    if (query.is_object() && query.contains("wlanacname") && query["wlanacname"].is_string()) {
        acname = query["wlanacname"].get<std::string>();
    }
    return {QNLocationFromWlanUtil::getLocationFromAcname(acname),
            QNLocationFromWlanUtil::getLocationCityFromAcname(acname)};
}

// With its flags set, the generic rules read the old province code before the new location is
// saved and record a refused province. The regional rules read the code after the save and return
// the refusal unrecorded. A refused host is recorded under both.
const QNCMCCBase::LocationRules QNCMCCBase::kGenericLocation{"location change  ,from ", true, true};
const QNCMCCBase::LocationRules QNCMCCBase::kRegionalLocation{"location change ,from ", false, false};

// Returns nothing when the location is admitted, else the result the login should end with. The
// location is saved before it is judged, so a refused province or host still changes the user's
// saved settings. The province is judged first: when both would be refused, only the province's
// refusal is reported.
std::optional<CmccLogin> QNCMCCBase::admitLocation(const std::optional<std::string>& province,
                                                   const std::optional<std::string>& city, const std::string& host,
                                                   const LocationRules& rules) {
    std::string oldCode;
    if (rules.codeBeforeSave) oldCode = QNSettingData::getUserProvinceCode();
    QNSettingData::saveUserLoactionByAcName(province);
    if (!rules.codeBeforeSave) oldCode = QNSettingData::getUserProvinceCode();
    if (city) QNSettingData::setUserCity(city);
    // A missing or empty province leaves the saved code as it was, and an unchanged one is neither
    // written nor logged. The check for an allowed province below still runs in each of these
    // cases.
    if (province && !province->empty() && *province != oldCode) {
        QNSettingData::setUserProvinceCode(province);
        QNCommon::addLog(rules.changeLine + oldCode + " to " + *province);
    }
    if (!portal::isAllowedProvince(province)) {
        if (rules.recordProvinceRefusal) recordFailure(OpCode::ProvinceRefused, host);
        return CmccLogin::ProvinceRefused;
    }
    if (!portal::isAllowedHost(host)) {
        recordFailure(OpCode::HostRefused, host);
        return CmccLogin::HostRefused;
    }
    return std::nullopt;
}

// ---- Failure records and waits ----

void QNCMCCBase::recordFailure(OpCode code, const std::optional<std::string>& wlanHost,
                               const std::optional<platform::HttpError>& error) {
    portal::recordFailure(kNetwork, code, wlanHost, error);
}

// Takes the code as text, for the portal's own codes that have no OpCode.
void QNCMCCBase::recordFailure(const std::string& portalCode, const std::optional<std::string>& wlanHost) {
    portal::recordFailure(kNetwork, portalCode, wlanHost);
}

// Pauses 2 seconds before a probe that checks whether a login took effect after all. Callers join
// it to the probe with &&, so a false result skips the probe and the login is handled as not
// confirmed.
bool QNCMCCBase::waitBeforeProbe() { return platform::ThreadPool::pauseUnlessStopped(kProbeDelaySeconds); }

// ---- The login page ----

QNCMCCBase::LoginPage QNCMCCBase::fetchLoginPage(const PageFetch& how, const std::string& loginUrl,
                                                 const std::string& host) {
    const std::string& tag = how.tag;
    LoginPage result;
    const portal::LoginPage fetched = portal::fetchLoginPage(loginUrl, how.fetch);
    // A failed first request leaves no page to hand on. As with the other failures below, the
    // record is written here and failure is set, so a caller has to look at failure before it uses
    // the page.
    if (fetched.outcome == portal::LoginPage::Outcome::PageFailed) {
        QNCommon::addLog(tag + "[loginByForm][error]获取内容 request Error:" + portal::describe(*fetched.error));
        recordFailure(OpCode::LoginFailed, host, fetched.error);
        result.failure = CmccLogin::Unusable;
        return result;
    }
    result.contentType = fetched.reply.header("Content-Type");
    if (how.logPages) {
        QNCommon::addLog(tag + "[loginByForm] statusCode:" + std::to_string(fetched.reply.statusCode()));
    }
    if (!fetched.redirected) {
        result.page = fetched.page;
        if (how.logPages) {
            portal::logBetween(tag + "[loginByForm]获取登录页面地址数据,content ------------start-----------",
                               result.page,
                               tag + "[loginByForm]获取登录页面地址数据,content ------------end-----------");
        }
        // Marks a page that came without a redirect, and the cookie goes with it. After a redirect
        // neither of the two is set here.
        result.direct = true;
        result.cookie = fetched.cookie;
        return result;
    }

    portal::logPageRedirect(tag, fetched.reply, how.logPages);
    // Has to stand before the general test below, which would also catch this outcome. Here the
    // failure is recorded without an error; with missingLocationIsError set, it goes on to the
    // next branch and is recorded with the fetch's error.
    if (fetched.outcome == portal::LoginPage::Outcome::RedirectWithoutAddress && !how.missingLocationIsError) {
        recordFailure(OpCode::LoginFailed, host);
        result.failure = CmccLogin::Unusable;
        return result;
    }
    if (fetched.outcome != portal::LoginPage::Outcome::Page) {
        if (how.logRedirectError) {
            QNCommon::addLog(tag + "[loginByForm][error]获取内容 302 request Error:" +
                             portal::describe(*fetched.error));
        }
        recordFailure(OpCode::LoginFailed, host, fetched.error);
        result.failure = CmccLogin::Unusable;
        return result;
    }
    result.page = fetched.page;
    // Replaces the first reply's type, set above, because the encoding must be chosen by the page
    // that is parsed, not by the redirect that led to it.
    result.contentType = fetched.contentType;
    if (how.logPages) {
        portal::logBetween(tag + "[loginByForm]获取登录页面302地址数据,content ------------start-----------",
                           result.page,
                           tag + "[loginByForm]获取登录页面302地址数据,content ------------end-----------");
    }
    return result;
}

QNCMCCBase::LoginPage QNCMCCBase::loginPageFromText(const std::string& tag, const std::string& text,
                                                    const std::string& host, const FormParser& parse,
                                                    const FormPoster& post) {
    LoginPage result;
    // The text is a page, not an address, and its first form has to be posted to get the login
    // page. A text the parser finds no form in goes on as an empty form.
    const PortalForm form = parse(text, "//form[1]").value_or(PortalForm{});
    // The city is passed as nothing, which leaves the saved one alone. This check comes before the
    // post, so a refused location sends no request to the portal.
    result.failure = admitLocation(QNLocationFromWlanUtil::getLocationFromAcname(form.get("wlanacname")),
                                   std::nullopt, host, kRegionalLocation);
    if (result.failure) return result;

    QNHTTPResult reply = post(form);
    if (reply.error) {
        QNCommon::addLog(tag + "[loginByForm][error]获取内容2 request Error:" + portal::describe(*reply.error));
        recordFailure(OpCode::LoginFailed, host, reply.error);
        result.failure = CmccLogin::Unusable;
        return result;
    }
    result.page = reply.responseString;
    result.contentType = reply.header("Content-Type");
    // Marked like a page that fetchLoginPage got without a redirect, with the cookie of this
    // post's reply, so a caller can treat both results alike.
    result.direct = true;
    result.cookie = reply.header("Set-Cookie");
    portal::logPage("", result.page);
    QNCommon::addLog(tag + "[loginByForm]获取登录页cookie:" + result.cookie.value_or(""));
    return result;
}

// A missing page and an empty one count the same. The failure is logged and recorded here, so on
// false the caller only has to stop.
bool QNCMCCBase::hasLoginPage(const std::string& tag, const std::optional<std::string>& page,
                              const std::string& host) {
    if (page && !page->empty()) return true;
    QNCommon::addLog(tag + "[loginByForm][error]获取登录页面错误,返回content为空,返回");
    recordFailure(OpCode::LoginFailed, host);
    return false;
}

std::optional<PortalForm> QNCMCCBase::findLoginForm(const std::string& tag, const std::string& page,
                                                    const std::optional<std::string>& contentType,
                                                    const std::string& host, const KeyedFormParser& parse) {
    const QNStringEncoding encoding = getEncodeFromContentType(contentType);
    portal::logBetween(tag + "[loginByForm]登录页表单----start-----", page, tag + "[loginByForm]登录页表单----end-----");
    QNCommon::addLog(tag + "[loginByForm]contentType:" + contentType.value_or(""));
    QNCommon::addLog("encode:" + std::to_string(encoding));

    // Goes from the narrowest key to the broadest: a form named "loginform", then one with that
    // id, then the page's first form. A page whose form has only the id misses on the first key
    // and is found by the second. The failure is recorded once, after all three have missed.
    for (const char* key : {"//form[@name='loginform']", "//form[@id='loginform']", "//form[1]"}) {
        if (std::optional<PortalForm> form = parse(key, encoding)) return form;
    }
    loginFormMissing(tag, host);
    return std::nullopt;
}

void QNCMCCBase::loginFormMissing(const std::string& tag, const std::string& host) {
    QNCommon::addLog(tag + "[loginByForm][error]解析登录页面错误，返回");
    recordFailure(OpCode::LoginFailed, host);
}

// ---- Forms ----

std::optional<PortalForm> QNCMCCBase::readLoginForm(const std::string& tag, const std::string& page,
                                                    const std::string& formKey) {
    // No form under the key and a form that could not be read both come back as nothing. Neither
    // is recorded as a login failure here, since a caller may still have other keys to try.
    portal::FormReading reading = portal::readFormByXPath(page, formKey);
    if (!reading.found) {
        portal::logPage("解析结果为空，content:", page);
        QNCommon::addLog("解析结果为空，formKey:" + formKey);
        return std::nullopt;
    }
    if (reading.failure) {
        QNCommon::addLog(tag + "[parseLoginFormParam]exception[" + *reading.failure + "]");
        return std::nullopt;
    }
    return reading.form;
}

platform::Json QNCMCCBase::logoutFormFromPage(const std::string& tag, const std::string& page) {
    // Works on a copy in which single quotes become double ones, so that value='a' and value="a"
    // read alike. An apostrophe inside a value is changed as well.
    std::string text = page;
    std::replace(text.begin(), text.end(), '\'', '"');
    if (std::optional<platform::Json> fields = readPageForms(text)) return *fields;
    // The page arrived decoded already, so a second reading cannot do better.
    QNCommon::addLog(tag + "[loginByDic][dictionaryFromHTMLForm] first exception[the form has no action]");
    QNCommon::addLog(tag + "[loginByDic][dictionaryFromHTMLForm] second exception[the form has no action]");
    return platform::Json::object();
}

// Stores the logout in the context only when logoutToKeep yields one. On false the context's
// logout is untouched, which lets finishClassicLogin fall back to the login form.
bool QNCMCCBase::keepLogoutForm(portal::EngineContext& context, platform::Json form, const std::string& pageAddress) {
    // An empty action, as a browser reads it, is the page's own address.
    const std::string action = portal::textField(form, "action");
    // The test holds for an empty string too, so "" and a run of blanks both count as no action.
    // The cast matters where char is signed: bytes of Chinese text would be negative there and
    // pass for blanks.
    if (std::all_of(action.begin(), action.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20; })) {
        form["action"] = pageAddress;
    }
    QNCarrierSession::PortalLogout logout = QNCMCCWisprParam::logoutToKeep(form, pageAddress);
    if (!logout.value()) return false;
    context.logout = std::move(logout);
    return true;
}

// ---- Logout by the saved form ----

int QNCMCCBase::loginOutBySavedForm(const std::optional<std::string>& userAgent) {
    // A missing saved form is turned into an empty one, so it ends at the same test as a form
    // without an action: 1 is returned and no request is sent.
    platform::Json form = QNCMCCWisprParam::getCMCCLoginParam().value_or(platform::Json::object());
    const std::string action = portal::textField(form, "action");
    if (action.empty()) {
        QNCommon::addLog("登出返回错误：no saved logout form");
        return 1;
    }

    // Form-encoded, so that a value holding "&", "=" or Chinese text
    // reaches the portal as it was saved. The reply's bytes are read here by
    // the portal's own rule, so the request is the client's own.
    platform::HttpRequest request;
    request.method = "POST";
    request.url = action;
    request.formFields = QNHTTPUtil::formFieldPairs(form);
    request.userAgent = userAgent ? *userAgent : QNHTTPUtil::clientUserAgent();
    request.cookieJar = platform::CookieJar::shared();
    request.followRedirects = true;
    platform::HttpResponse response = platform::Http::perform(request);

    // Taken from the saved action, so a failure is recorded under that host even when a redirect
    // was followed to another one.
    const std::optional<std::string> host = portal::hostOf(action);
    if (response.error) {
        QNCommon::addLog("登出返回错误：" + portal::describe(*response.error));
        recordFailure(OpCode::LogoutFailed, host, response.error);
        return 1;
    }

    std::optional<std::string> text = logoutReplyText(response);
    if (!text) return 1;  // a reply that cannot be read says nothing either way
    QNCommon::addLog("登出返回内容：" + *text);

    // The status field is asked first and needs more than three fields, the same bound as in
    // loginResultCode. Only when it does not say "0" is the text searched for the words that the
    // session went offline by itself. Any other reply, one without fields included, is recorded as
    // a failed logout.
    std::optional<std::vector<std::string>> status = QNHtmlParser::getCMCCResponseCodeAndReason(*text);
    if (status && status->size() > 3 && (*status)[2] == "0") return kLoggedOut;
    if (platform::containsIgnoringCase(*text, "自动下线")) return kAlreadyOffline;
    recordFailure(OpCode::LogoutFailed, host);
    return kLogoutFailed;
}

// ---- The classic submit's verdict ----

std::string QNCMCCBase::parseLoginResult(const std::string& reply, bool logFields) {
    return loginResultCode(QNHtmlParser::getCMCCResponseCodeAndReason(reply), logFields);
}

// Field 2 is the code and field 3 the message. "-1" stands for a reply with no fields or fewer
// than four, which finishClassicLogin takes as undecided. Logging asks for a fifth field: with
// exactly four, the code is returned but not logged.
std::string QNCMCCBase::loginResultCode(const std::optional<std::vector<std::string>>& fields, bool logFields) {
    if (!fields) return "-1";
    if (logFields && fields->size() > 4) {
        QNCommon::addLog("login_res is " + (*fields)[1] + " status:" + (*fields)[2] + " msg: " + (*fields)[3]);
    }
    if (fields->size() > 3) return (*fields)[2];
    return "-1";
}

namespace {

// The login form's action is posted as the login page wrote it, so an
// absolute one is the only logout it can be: the page's address is not
// carried this far.
QNCarrierSession::PortalLogout loginFormAsLogout(const QNCMCCBase::ClassicRules& rules, PortalForm form) {
    // The form comes by value because fields are dropped and changed here, while callers such as
    // finishClassicLogin go on using the original. Setting actiontype is what turns the login's
    // fields into a logout request.
    for (const std::string& name : rules.probeDrops) form.erase(name);
    form.set("actiontype", "LOGOUT");
    const std::string action = form.action;
    return QNCMCCWisprParam::logoutToKeep(form.toJson(), action);
}

}  // namespace

// Overwrites the context's logout in every case, unlike keepLogoutForm, so one left from before
// does not survive when nothing can be kept from this form.
void QNCMCCBase::keepLoginFormForLogout(const ClassicRules& rules, portal::EngineContext& context, PortalForm form) {
    context.logout = loginFormAsLogout(rules, std::move(form));
}

// Used when the probe shows the device online although the portal's reply did not say so. There is
// no message or package to report, so both are set but empty, and the code becomes "0" in place of
// any code noted earlier.
CmccLogin QNCMCCBase::successByProbe(const ClassicRules& rules, portal::EngineContext& context, PortalForm form) {
    keepLoginFormForLogout(rules, context, std::move(form));
    context.packageInfo.emplace();
    context.resultMsg.emplace();
    context.resultCode = "0";
    return CmccLogin::LoggedIn;
}

CmccLogin QNCMCCBase::failedSubmit(const ClassicRules& rules, portal::EngineContext& context, const PortalForm& form,
                                   const platform::HttpError& error, const portal::PortalTransport& transport) {
    // A submit can take effect although its reply was lost, so the probe is asked before the login
    // is given up. Only "0" counts as success; an address, a page or "-1" leads on to the failure
    // record.
    if (waitBeforeProbe() && rules.probe(transport.probe) == "0") return successByProbe(rules, context, form);
    QNCommon::addLog(rules.tag + "[loginByDic][error]登录页提交用户、密码，结果返回错误返回,error:" +
                     portal::describe(error));
    recordFailure(OpCode::LoginFailed, portal::hostOf(form.action), error);
    return CmccLogin::NotLoggedIn;
}

// Judges the reply to the posted login form: one redirect is followed, the result fields are read,
// and code "0" is a success. An undecided code is settled by a probe, and what remains is a
// refusal. The caller has to send failed requests to failedSubmit, since the reply's error is not
// looked at here.
CmccLogin QNCMCCBase::finishClassicLogin(const ClassicRules& rules, portal::EngineContext& context,
                                         const PortalForm& form, std::optional<std::string> cookie,
                                         QNHTTPResult reply, std::optional<std::string> contentType,
                                         const portal::PortalTransport& transport) {
    const std::string& tag = rules.tag;
    std::string page = reply.responseString.value_or("");
    std::string pageUrl = portal::pageAddress(form.action, reply);
    portal::logBetween(tag + "[loginByDic]登录页提交返回内容----start----", page,
                       tag + "[loginByDic]登录页提交返回内容----end----");
    QNCommon::addLog(tag + "[loginByDic]登录页提交返回内容,statusCode:" + std::to_string(reply.statusCode()));

    // Only one hop is taken here: the reply that follows is read as the result page whatever its
    // status is.
    if (reply.statusCode() == 302) {
        std::optional<std::string> setCookie = reply.header("Set-Cookie");
        // A cookie set by the redirect replaces the one passed in; without one, the earlier cookie
        // goes along so that the next request still carries it.
        if (setCookie && !setCookie->empty()) cookie = setCookie;
        std::optional<std::string> location = reply.header("Location");
        QNCommon::addLog(tag + "[loginByDic][login redirectUrl string " + location.value_or(""));
        const std::optional<std::string> target =
            location ? std::optional<std::string>(portal::resolveLocation(form.action, *location)) : std::nullopt;
        QNHTTPResult next;
        if (target) {
            // Posted without fields, so the credentials of the first post are not sent again to
            // the redirect's target.
            next = transport.post(*target, QNFormPairs{}, cookie, rules.redirectNetType);
        } else {
            // A redirect without a Location is given an error of its own, so it takes the same way
            // as a failed request: probe, log, record. That way always returns, so target is set
            // wherever it is dereferenced further down.
            next.error = platform::HttpError{platform::kHttpErrorDomainHttp, platform::kHttpErrorBadRequest,
                                             "the redirect names no address"};
        }
        if (next.error) {
            if (waitBeforeProbe() && rules.probe(transport.probe) == "0") return successByProbe(rules, context, form);
            QNCommon::addLog(rules.redirectErrorLine + portal::describe(*next.error));
            recordFailure(OpCode::LoginFailed, target ? portal::hostOf(*target) : std::nullopt, next.error);
            return CmccLogin::NotLoggedIn;
        }
        // Page, address and content type are replaced together, because the logout form is decoded
        // by the type of the page it stands on and an empty action is filled with that page's
        // address.
        page = next.responseString.value_or("");
        pageUrl = portal::pageAddress(*target, next);
        contentType = next.header("Content-Type");
        portal::logBetween(tag + "[loginByDic]获取登录后302地址数据----start----", page,
                           tag + "[loginByDic]获取登录后302地址数据----end----");
    }

    const std::optional<std::vector<std::string>> fields = QNHtmlParser::getCMCCResponseCodeAndReason(page);
    const std::string code = loginResultCode(fields, rules.logResultFields);
    // Noted before the verdict, so a refusal leaves the portal's code in the context;
    // successByProbe later overwrites it with "0" if the device proves to be online.
    context.resultCode = code;
    std::string message;
    std::string package;
    // Five fields or more give message and package, exactly four give the message only, and fewer
    // leave both as empty strings.
    if (fields && fields->size() >= 5) {
        package = (*fields)[4];
        message = (*fields)[3];
    } else if (fields && fields->size() == 4) {
        message = (*fields)[3];
    }
    context.resultMsg = message;
    context.packageInfo = package;

    if (code == "0") {
        // Under this rule a message that speaks of a remaining amount is stored as the package, in
        // place of whatever field 4 held.
        if (rules.packageFromRemainingMessage && message.find("剩余") != std::string::npos) {
            context.packageInfo = message;
        }
        platform::Json logout = rules.logoutForm(page, getEncodeFromContentType(contentType));
        // The password field has to go before the form is moved into keepLogoutForm, which stores
        // it for a later logout.
        logout.erase("PWD");
        // A success page without a logout form (or with one that posts to
        // no web address) would leave a session that nothing can close; the
        // portal takes its own login form back as the logout, as after a
        // success the probe found.
        if (!logout.contains("action") || !keepLogoutForm(context, std::move(logout), pageUrl)) {
            // The test for an action must come before keepLogoutForm is called. That method fills
            // an empty action with the page's address, so a page without any form would otherwise
            // be offered as a logout that has no fields.
            keepLoginFormForLogout(rules, context, form);
        }
        return CmccLogin::LoggedIn;
    }
    // These codes leave open whether the login worked; "-1", for one, is what loginResultCode
    // gives for a reply with too few fields. A code not listed here counts as a plain refusal and
    // is not probed.
    if (code == "other" || code.empty() || code == "-1" || code == "105") {
        if (waitBeforeProbe() && rules.probe(transport.probe) == "0") return successByProbe(rules, context, form);
    }
    // Should the refusal be of a repeat login, the session the portal holds
    // is closed as one whose success the probe found: its own login form
    // posted back as a logout, not the refused login's fields.
    context.heldLogout = loginFormAsLogout(rules, form);
    if (rules.saveFormOnRefusal) {
        // A portal that refuses a second login of a device it already lets
        // through still holds the first session: what its refusal leaves is
        // the only logout that session gets (the session keeps it with the
        // attempt's outcome, an acceptance when the device is held).
        PortalForm kept = form;
        // Only the two credential fields are taken out, and from a copy. The actiontype stays as
        // the login form had it, unlike in loginFormAsLogout.
        kept.erase("PWD");
        kept.erase("USER");
        context.logout = QNCMCCWisprParam::logoutToKeep(kept.toJson(), form.action);
    }
    // A page that asks the user to try again later is not recorded as a failure, though the result
    // is the same. Otherwise the portal's own code is recorded under the host of the form's
    // action, even after a redirect.
    if (page.find("请稍后重试") == std::string::npos) recordFailure(code, portal::hostOf(form.action));
    return CmccLogin::NotLoggedIn;
}
