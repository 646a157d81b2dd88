#include "portal/QNCMCCBase.h"

#include <algorithm>
#include <utility>

#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "platform/config/AppConfig.h"
#include "platform/loop/Clock.h"
#include "platform/net/CookieJar.h"
#include "platform/net/Http.h"
#include "platform/text/Charset.h"
#include "platform/text/Html.h"
#include "platform/text/Url.h"
#include "portal/QNCMCCWisprParam.h"
#include "portal/QNHtmlParser.h"
#include "portal/QNLocationFromWlanUtil.h"

namespace {

constexpr double kProbeDelaySeconds = 2.0;

std::string asciiLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool containsIgnoringCase(const std::string& text, const std::string& needle) {
    return asciiLower(text).find(asciiLower(needle)) != std::string::npos;
}

// The entries of an allow-list as the server sends it ("zj,js").
std::vector<std::string> allowEntries(const std::string& list) {
    std::vector<std::string> entries;
    std::string current;
    auto flush = [&] {
        if (!current.empty()) entries.push_back(asciiLower(current));
        current.clear();
    };
    for (char c : list) {
        if (c == ',' || c == ';' || c == '|' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            flush();
        } else {
            current.push_back(c);
        }
    }
    flush();
    return entries;
}

bool listHolds(const std::vector<std::string>& entries, const std::string& value) {
    return std::find(entries.begin(), entries.end(), asciiLower(value)) != entries.end();
}

bool configListHolds(const char* key, const std::string& value) {
    std::vector<std::string> entries = platform::AppConfig::get().strings(key);
    return std::find(entries.begin(), entries.end(), value) != entries.end();
}

// One reading of a success page's forms; nothing when the first form has no
// action.
std::optional<platform::Json> readPageForms(const std::string& page) {
    platform::Json fields = platform::Json::object();
    std::optional<platform::HtmlDocument> doc = platform::HtmlDocument::parse(page);
    if (!doc) return fields;
    std::vector<platform::HtmlNode> forms = doc->xpath("//form");
    if (forms.empty()) return fields;
    std::optional<std::string> action = forms.front().attr("action");
    if (!action) return std::nullopt;
    fields["action"] = *action;
    for (const platform::HtmlNode& input : doc->xpath("//form/input")) {
        std::optional<std::string> name = input.attr("name");
        std::optional<std::string> value = input.attr("value");
        if (!name || !value) continue;
        fields[*name] = *value == "null" ? std::string() : *value;
    }
    return fields;
}

}  // namespace

// ---- QNCMCCLoginState ----

std::optional<std::string> QNCMCCLoginState::resultCode() const {
    std::lock_guard<std::mutex> lock(mu_);
    return resultCode_;
}

std::optional<std::string> QNCMCCLoginState::resultMsg() const {
    std::lock_guard<std::mutex> lock(mu_);
    return resultMsg_;
}

std::optional<std::string> QNCMCCLoginState::wlanHost() const {
    std::lock_guard<std::mutex> lock(mu_);
    return wlanHost_;
}

std::optional<std::string> QNCMCCLoginState::packageInfo() const {
    std::lock_guard<std::mutex> lock(mu_);
    return packageInfo_;
}

std::optional<std::string> QNCMCCLoginState::cookie() const {
    std::lock_guard<std::mutex> lock(mu_);
    return cookie_;
}

void QNCMCCLoginState::setResultCode(std::optional<std::string> code) {
    std::lock_guard<std::mutex> lock(mu_);
    resultCode_ = std::move(code);
}

void QNCMCCLoginState::setResultMsg(std::optional<std::string> msg) {
    std::lock_guard<std::mutex> lock(mu_);
    resultMsg_ = std::move(msg);
}

void QNCMCCLoginState::setWlanHost(std::optional<std::string> host) {
    std::lock_guard<std::mutex> lock(mu_);
    wlanHost_ = std::move(host);
}

void QNCMCCLoginState::setPackageInfo(std::optional<std::string> info) {
    std::lock_guard<std::mutex> lock(mu_);
    packageInfo_ = std::move(info);
}

void QNCMCCLoginState::setCookie(std::optional<std::string> cookie) {
    std::lock_guard<std::mutex> lock(mu_);
    cookie_ = std::move(cookie);
}

void QNCMCCLoginState::clearAll() {
    std::lock_guard<std::mutex> lock(mu_);
    for (std::optional<std::string>* field : {&resultCode_, &resultMsg_, &wlanHost_, &packageInfo_}) {
        if (*field) field->emplace();
    }
}

// ---- Probe replies ----

std::string QNCMCCBase::probePortalAddress(const std::string& tag, bool statusInEndLine) {
    const std::string op = tag + "[initNetworkRequestBD]";
    QNCommon::addLog(op + "---start---");
    QNHTTPResult result = QNHTTPUtil::requestFromUrl(QNHTTPUtil::publicSiteIconUrl());
    if (result.error) {
        QNCommon::addLog(op + " error[" + describe(*result.error) + "] ---end---");
        return "-1";
    }
    QNCommon::addLog(op + " response start");
    QNCommon::addLog(result.responseString);
    QNCommon::addLog(op + " response end");

    const int status = result.statusCode();
    if (status == 200) {
        QNCommon::addLog(op + (statusInEndLine ? "---200 end---" : "---end---"));
        return getRequestLoginUrlBy200Status(result);
    }
    if (status == 302) {
        std::optional<std::string> target = getRequestLoginUrlBy302Status(result);
        if (!target || target->empty()) {
            QNCommon::addLog(op + " error---end---");
            return "-1";
        }
        QNCommon::addLog(op + (statusInEndLine ? "---302 end---" : "---end---"));
        return *target;
    }
    QNCommon::addLog(op + " error statusCode[" + std::to_string(status) + "]---end---");
    return "-1";
}

std::optional<std::string> QNCMCCBase::getRequestLoginUrlBy302Status(const QNHTTPResult& result) {
    return result.header("Location");
}

std::string QNCMCCBase::getRequestLoginUrlBy200Status(const QNHTTPResult& result) {
    if (result.header("Content-Type") == "image/x-icon") return "0";
    if (result.responseString && !result.responseString->empty()) return *result.responseString;
    return "-1";
}

// ---- Portal tables ----

bool QNCMCCBase::isValidLoginUrl(const std::string& url) {
    std::optional<std::string> host = hostOf(url);
    if (!host) return false;
    const std::string lowered = asciiLower(*host);
    for (const std::string& entry : platform::AppConfig::get().strings("portal.cmccWhitelist")) {
        if (asciiLower(entry) == lowered) return true;
    }
    return false;
}

bool QNCMCCBase::isZJPortalHost(const std::string& host) { return configListHolds("portal.cmccZjHosts", host); }

bool QNCMCCBase::isJXPortalHost(const std::string& host) { return configListHolds("portal.cmccJxHosts", host); }

// ---- Texts ----

QNStringEncoding QNCMCCBase::getEncodeFromContentType(const std::optional<std::string>& contentType) {
    if (!contentType || containsIgnoringCase(*contentType, "utf")) return kQNUTF8StringEncoding;
    return kQNGB18030StringEncoding;
}

std::optional<std::string> QNCMCCBase::hostOf(const std::string& url) {
    std::optional<platform::Url> parsed = platform::Url::parse(url);
    if (!parsed || parsed->host.empty()) return std::nullopt;
    return parsed->host;
}

std::string QNCMCCBase::describe(const platform::HttpError& error) {
    return error.domain + " " + std::to_string(error.code) + " " + error.message;
}

std::string QNCMCCBase::textField(const platform::Json& form, const char* name) {
    if (!form.is_object()) return std::string();
    auto it = form.find(name);
    if (it == form.end() || !it->is_string()) return std::string();
    return it->get<std::string>();
}

bool QNCMCCBase::startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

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

void QNCMCCBase::logHeaders(const QNHTTPResult& reply) {
    if (!reply.responseHeaders) return;
    for (const auto& [name, value] : reply.responseHeaders->all()) {
        QNCommon::addLog("key:" + name + " value:" + (containsIgnoringCase(name, "cookie") ? "XXX" : value));
    }
}

// ---- Location and limits ----

QNCMCCBase::AccessController QNCMCCBase::accessControllerOf(const platform::Url& url) {
    platform::Json query = QNLocationFromWlanUtil::dictionaryFromQueryUsingEncoding(url.query, "UTF-8");
    std::optional<std::string> acname;
    if (query.is_object() && query.contains("wlanacname") && query["wlanacname"].is_string()) {
        acname = query["wlanacname"].get<std::string>();
    }
    return {QNLocationFromWlanUtil::getLocationFromAcname(acname),
            QNLocationFromWlanUtil::getLocationCityFromAcname(acname)};
}

bool QNCMCCBase::isAllowedProvince(const std::optional<std::string>& provinceCode) {
    const std::string list = QNSettingData::getAllowLocation();
    if (list.empty()) return true;
    if (!provinceCode || provinceCode->empty()) return false;
    return listHolds(allowEntries(list), *provinceCode);
}

bool QNCMCCBase::isAllowedHost(const std::string& host) {
    const std::string list = QNSettingData::getAllowHost();
    if (list.empty()) return true;
    const std::vector<std::string> entries = allowEntries(list);
    if (!host.empty() && listHolds(entries, host)) return true;
    std::optional<std::string> address = QNHTTPUtil::convertHostToIPAddress(host);
    return address && listHolds(entries, *address);
}

// ---- Failure records and waits ----

void QNCMCCBase::recordFailure(const std::string& opCode, const std::optional<std::string>& wlanHost,
                               const std::optional<platform::HttpError>& error) {
    QNSettingData::saveLogErrorCodeLocationWlanHostOpCodeCidError(
        "CMCC", QNCommon::getLocation(QNSettingData::getUserProvince()), wlanHost, opCode, QNSettingData::getCID(),
        error);
}

void QNCMCCBase::waitBeforeProbe() { platform::Clock::current().sleepFor(kProbeDelaySeconds); }

QNHTTPResult QNCMCCBase::noAddress() {
    QNHTTPResult result;
    result.error = platform::HttpError{platform::kHttpErrorDomainHttp, platform::kHttpErrorBadRequest,
                                       "the redirect names no address"};
    return result;
}

void QNCMCCBase::logBetween(const std::string& start, const std::optional<std::string>& text,
                            const std::string& end) {
    QNCommon::addLog(start);
    QNCommon::addLog(text.value_or(""));
    QNCommon::addLog(end);
}

// ---- The login page ----

const QNCMCCBase::LocationRules QNCMCCBase::kGenericLocation{"location change  ,from ", true, true};
const QNCMCCBase::LocationRules QNCMCCBase::kRegionalLocation{"location change ,from ", false, false};

int QNCMCCBase::admitLocation(const std::optional<std::string>& province, const std::optional<std::string>& city,
                              const std::string& host, const LocationRules& rules) {
    std::string oldCode;
    if (rules.codeBeforeSave) oldCode = QNSettingData::getUserProvinceCode();
    QNSettingData::saveUserLoactionByAcName(province);
    if (!rules.codeBeforeSave) oldCode = QNSettingData::getUserProvinceCode();
    if (city) QNSettingData::setUserCity(city);
    if (province && !province->empty() && *province != oldCode) {
        QNSettingData::setUserProvinceCode(province);
        QNCommon::addLog(rules.changeLine + oldCode + " to " + *province);
    }
    if (!isAllowedProvince(province)) {
        if (rules.recordProvinceRefusal) recordFailure("-3", host);
        return -3;
    }
    if (!isAllowedHost(host)) {
        recordFailure("-4", host);
        return -4;
    }
    return 0;
}

QNCMCCBase::LoginPage QNCMCCBase::fetchLoginPage(const PageFetch& how, const std::string& loginUrl,
                                                 const std::string& host) {
    const std::string& tag = how.tag;
    LoginPage result;
    QNHTTPResult reply = how.fetch(loginUrl, std::nullopt);
    if (reply.error) {
        QNCommon::addLog(tag + "[loginByForm][error]获取内容 request Error:" + describe(*reply.error));
        recordFailure("1002", host, reply.error);
        result.failure = -1;
        return result;
    }
    result.contentType = reply.header("Content-Type");
    if (how.logPages) QNCommon::addLog(tag + "[loginByForm] statusCode:" + std::to_string(reply.statusCode()));
    if (reply.statusCode() != 302) {
        result.page = reply.responseString;
        if (how.logPages) {
            logBetween(tag + "[loginByForm]获取登录页面地址数据,content ------------start-----------", result.page,
                       tag + "[loginByForm]获取登录页面地址数据,content ------------end-----------");
        }
        result.direct = true;
        result.cookie = reply.header("Set-Cookie");
        return result;
    }

    if (how.logPages) {
        QNCommon::addLog(tag + "[loginByForm]获取登录页面内容是302," + std::to_string(reply.statusCode()));
    }
    logHeaders(reply);
    std::optional<std::string> redirectCookie = reply.header("Set-Cookie");
    std::optional<std::string> location = reply.header("Location");
    QNCommon::addLog(tag + "[loginByForm]获取登录页面Cookie:" + redirectCookie.value_or(""));
    QNCommon::addLog(tag + "[loginByForm]跳转地址是: " + location.value_or(""));
    if (!location && !how.missingLocationIsError) {
        recordFailure("1002", host);
        result.failure = -1;
        return result;
    }
    QNHTTPResult next = location ? how.fetch(*location, redirectCookie) : noAddress();
    if (next.error) {
        if (how.logRedirectError) {
            QNCommon::addLog(tag + "[loginByForm][error]获取内容 302 request Error:" + describe(*next.error));
        }
        recordFailure("1002", host, next.error);
        result.failure = -1;
        return result;
    }
    result.page = next.responseString;
    result.contentType = next.header("Content-Type");
    if (how.logPages) {
        logBetween(tag + "[loginByForm]获取登录页面302地址数据,content ------------start-----------", result.page,
                   tag + "[loginByForm]获取登录页面302地址数据,content ------------end-----------");
    }
    return result;
}

QNCMCCBase::LoginPage QNCMCCBase::loginPageFromText(const std::string& tag, const std::string& text,
                                                    const std::string& host, const FormParser& parse,
                                                    const FormPoster& post) {
    LoginPage result;
    platform::Json form = parse(text, "//form[1]");
    std::optional<std::string> acname;
    if (form.contains("wlanacname") && form["wlanacname"].is_string()) acname = form["wlanacname"].get<std::string>();
    result.failure =
        admitLocation(QNLocationFromWlanUtil::getLocationFromAcname(acname), std::nullopt, host, kRegionalLocation);
    if (result.failure != 0) return result;

    QNHTTPResult reply = post(textField(form, "action"), form);
    if (reply.error) {
        QNCommon::addLog(tag + "[loginByForm][error]获取内容2 request Error:" + describe(*reply.error));
        recordFailure("1002", host, reply.error);
        result.failure = -1;
        return result;
    }
    result.page = reply.responseString;
    result.contentType = reply.header("Content-Type");
    result.direct = true;
    result.cookie = reply.header("Set-Cookie");
    QNCommon::addLog(result.page);
    QNCommon::addLog(tag + "[loginByForm]获取登录页cookie:" + result.cookie.value_or(""));
    return result;
}

bool QNCMCCBase::hasLoginPage(const std::string& tag, const std::optional<std::string>& page,
                              const std::string& host) {
    if (page && !page->empty()) return true;
    QNCommon::addLog(tag + "[loginByForm][error]获取登录页面错误,返回content为空,返回");
    recordFailure("1002", host);
    return false;
}

platform::Json QNCMCCBase::findLoginForm(const std::string& tag, const std::string& page,
                                         const std::optional<std::string>& contentType, const std::string& host,
                                         const KeyedFormParser& parse) {
    const QNStringEncoding encoding = getEncodeFromContentType(contentType);
    logBetween(tag + "[loginByForm]登录页表单----start-----", page, tag + "[loginByForm]登录页表单----end-----");
    QNCommon::addLog(tag + "[loginByForm]contentType:" + contentType.value_or(""));
    QNCommon::addLog("encode:" + std::to_string(encoding));

    platform::Json form = platform::Json::object();
    for (const char* key : {"//form[@name='loginform']", "//form[@id='loginform']", "//form[1]"}) {
        form = parse(key, encoding);
        if (!form.empty()) return form;
    }
    loginFormMissing(tag, host);
    return form;
}

void QNCMCCBase::loginFormMissing(const std::string& tag, const std::string& host) {
    QNCommon::addLog(tag + "[loginByForm][error]解析登录页面错误，返回");
    recordFailure("1002", host);
}

// ---- Forms ----

QNCMCCBase::FormReading QNCMCCBase::readFormByXPath(const std::string& page, const std::string& formKey) {
    FormReading reading;
    std::optional<platform::HtmlDocument> doc = platform::HtmlDocument::parse(page);
    if (!doc) return reading;
    std::vector<platform::HtmlNode> forms = doc->xpath(formKey);
    if (forms.empty()) return reading;
    reading.found = true;
    std::optional<std::string> action = forms.front().attr("action");
    if (!action) {
        reading.failure = "the form has no action";
        return reading;
    }
    reading.fields["action"] = *action;
    for (const platform::HtmlNode& input : doc->xpath(formKey + "/input")) {
        // A submit button has no name and is never posted.
        std::optional<std::string> name = input.attr("name");
        if (!name) continue;
        std::string value = input.attr("value").value_or("");
        reading.fields[*name] = value == "null" ? std::string() : value;
    }
    return reading;
}

platform::Json QNCMCCBase::logoutFormFromPage(const std::string& tag, const std::string& page) {
    std::string text = page;
    std::replace(text.begin(), text.end(), '\'', '"');
    if (std::optional<platform::Json> fields = readPageForms(text)) return *fields;
    // The page arrived decoded already, so a second reading cannot do better.
    QNCommon::addLog(tag + "[loginByDic][dictionaryFromHTMLForm] first exception[the form has no action]");
    QNCommon::addLog(tag + "[loginByDic][dictionaryFromHTMLForm] second exception[the form has no action]");
    return platform::Json::object();
}

// ---- Logout by the saved form ----

int QNCMCCBase::loginOutBySavedForm(const std::optional<std::string>& userAgent) {
    platform::Json form = QNCMCCWisprParam::getCMCCLoginParam().value_or(platform::Json::object());
    const std::string action = textField(form, "action");
    if (action.empty()) {
        QNCommon::addLog("登出返回错误：no saved logout form");
        return 1;
    }

    // Form-encoded, so that a value holding "&", "=" or Chinese text
    // reaches the portal as it was saved.
    std::vector<std::pair<std::string, std::string>> fields;
    for (const auto& [name, value] : form.items()) {
        if (name == "action") continue;
        if (value.is_string()) {
            fields.emplace_back(name, value.get<std::string>());
        } else if (value.is_number() || value.is_boolean()) {
            fields.emplace_back(name, value.dump());
        }
    }
    platform::HttpRequest request;
    request.method = "POST";
    request.url = action;
    request.formFields = std::move(fields);
    request.userAgent = userAgent ? *userAgent : QNHTTPUtil::clientUserAgent();
    request.cookieJar = platform::CookieJar::shared();
    request.followRedirects = true;
    platform::HttpResponse response = platform::Http::perform(request);

    const std::optional<std::string> host = hostOf(action);
    if (response.error) {
        QNCommon::addLog("登出返回错误：" + describe(*response.error));
        recordFailure("1003", host, response.error);
        return 1;
    }

    std::optional<std::string> text;
    if (getEncodeFromContentType(response.headers.get("Content-Type")) == kQNUTF8StringEncoding) {
        if (platform::Charset::isValidUtf8(response.body)) text = response.body;
    } else {
        text = platform::Charset::toUtf8(response.body, "GB18030");
    }
    if (!text) return 1;  // a reply that cannot be read says nothing either way
    QNCommon::addLog("登出返回内容：" + *text);

    std::optional<std::vector<std::string>> status = QNHtmlParser::getCMCCResponseCodeAndReason(*text);
    if (status && status->size() > 3 && (*status)[2] == "0") return 0;
    if (!containsIgnoringCase(*text, "自动下线")) recordFailure("1003", host);
    return 1;
}

// ---- The classic submit's verdict ----

std::string QNCMCCBase::parseLoginResult(const std::string& reply, bool logFields) {
    std::optional<std::vector<std::string>> fields = QNHtmlParser::getCMCCResponseCodeAndReason(reply);
    if (!fields) return "-1";
    if (logFields && fields->size() > 4) {
        QNCommon::addLog("login_res is " + (*fields)[1] + " status:" + (*fields)[2] + " msg: " + (*fields)[3]);
    }
    if (fields->size() > 3) return (*fields)[2];
    return "-1";
}

int QNCMCCBase::successByProbe(const ClassicRules& rules, platform::Json form) {
    for (const std::string& name : rules.probeDrops) form.erase(name);
    form["actiontype"] = "LOGOUT";
    QNCMCCWisprParam::saveCMCCLoginParam(form);
    rules.state->setPackageInfo(std::string());
    rules.state->setResultMsg(std::string());
    rules.state->setResultCode(std::string("0"));
    return 0;
}

int QNCMCCBase::failedSubmit(const ClassicRules& rules, const platform::Json& form, const platform::HttpError& error,
                             const std::optional<std::string>& host) {
    waitBeforeProbe();
    if (rules.probe() == "0") return successByProbe(rules, form);
    QNCommon::addLog(rules.tag + "[loginByDic][error]登录页提交用户、密码，结果返回错误返回,error:" + describe(error));
    recordFailure("1002", host, error);
    return 1;
}

int QNCMCCBase::finishClassicLogin(const ClassicRules& rules, const platform::Json& form,
                                   std::optional<std::string> cookie, QNHTTPResult reply,
                                   std::optional<std::string> contentType) {
    const std::string& tag = rules.tag;
    const std::string action = textField(form, "action");
    std::string page = reply.responseString.value_or("");
    logBetween(tag + "[loginByDic]登录页提交返回内容----start----", page,
               tag + "[loginByDic]登录页提交返回内容----end----");
    QNCommon::addLog(tag + "[loginByDic]登录页提交返回内容,statusCode:" + std::to_string(reply.statusCode()));

    if (reply.statusCode() == 302) {
        std::optional<std::string> setCookie = reply.header("Set-Cookie");
        if (setCookie && !setCookie->empty()) cookie = setCookie;
        std::optional<std::string> location = reply.header("Location");
        QNCommon::addLog(tag + "[loginByDic][login redirectUrl string " + location.value_or(""));
        QNHTTPResult next = location ? QNHTTPUtil::requestSynByDicWithFormFieldsCookieNetType(
                                           *location, platform::Json::object(), cookie, rules.redirectNetType)
                                     : noAddress();
        if (next.error) {
            waitBeforeProbe();
            if (rules.probe() == "0") return successByProbe(rules, form);
            QNCommon::addLog(rules.redirectErrorLine + describe(*next.error));
            recordFailure("1002", location ? hostOf(*location) : std::nullopt, next.error);
            return 1;
        }
        page = next.responseString.value_or("");
        contentType = next.header("Content-Type");
        logBetween(tag + "[loginByDic]获取登录后302地址数据----start----", page,
                   tag + "[loginByDic]获取登录后302地址数据----end----");
    }

    const std::string code = parseLoginResult(page, rules.logResultFields);
    rules.state->setResultCode(code);
    std::optional<std::vector<std::string>> fields = QNHtmlParser::getCMCCResponseCodeAndReason(page);
    std::string message;
    std::string package;
    if (fields && fields->size() >= 5) {
        package = (*fields)[4];
        message = (*fields)[3];
    } else if (fields && fields->size() == 4) {
        message = (*fields)[3];
    }
    rules.state->setResultMsg(message);
    rules.state->setPackageInfo(package);

    if (code == "0") {
        if (rules.packageFromRemainingMessage && message.find("剩余") != std::string::npos) {
            rules.state->setPackageInfo(message);
        }
        platform::Json logout = rules.logoutForm(page, getEncodeFromContentType(contentType));
        logout.erase("PWD");
        QNCMCCWisprParam::saveCMCCLoginParam(logout);
        return 0;
    }
    if (code == "other" || code.empty() || code == "-1" || code == "105") {
        waitBeforeProbe();
        if (rules.probe() == "0") return successByProbe(rules, form);
    }
    if (rules.saveFormOnRefusal) {
        platform::Json kept = form;
        kept.erase("PWD");
        kept.erase("USER");
        QNCMCCWisprParam::saveCMCCLoginParam(kept);
    }
    if (page.find("请稍后重试") == std::string::npos) recordFailure(code, hostOf(action));
    return 1;
}
