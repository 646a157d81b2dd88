#include "portal/QNCMCCProtocol.h"

#include <map>

#include "core/QNCommon.h"
#include "core/QNHTTPUtil.h"
#include "core/QNSettingData.h"
#include "platform/text/Url.h"
#include "portal/QNHtmlParser.h"

namespace {

constexpr const char* kTag = "[QNCMCCProtocol]";
constexpr const char* kPortalAgent = "G3WLAN";

QNCMCCLoginState& state() {
    static QNCMCCLoginState s;
    return s;
}

platform::Json logoutFormOfPage(const std::string& page, QNStringEncoding encoding) {
    return QNCMCCProtocol::dictionaryFromHTMLFormEncNeedTransform(page, encoding, true);
}

const QNCMCCBase::ClassicRules& rules() {
    static const QNCMCCBase::ClassicRules r = [] {
        QNCMCCBase::ClassicRules x;
        x.tag = kTag;
        x.state = &state();
        x.redirectNetType = 1;
        x.packageFromRemainingMessage = true;
        x.saveFormOnRefusal = true;
        x.probeDrops = {"PWD", "USER"};
        x.probe = &QNCMCCProtocol::initNetworkRequestBD;
        x.redirectErrorLine = "[QNCMCCProtocol][loginByDic][error]获取登录后302地址数据返回错误,error:";
        x.logResultFields = true;
        x.logoutForm = &logoutFormOfPage;
        return x;
    }();
    return r;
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
    std::optional<platform::Url> url = platform::Url::parse(loginUrl);
    if (!url) return -1;
    const std::string host = url->host;

    if (!isValidLoginUrl(loginUrl)) {
        QNCMCCBase::recordFailure("-2", host);
        // A hotspot named like China Mobile's whose portal is not theirs.
        QNCommon::mobClickEventAttributes("ios_monitor_fake",
                                          std::map<std::string, std::string>{
                                              {"wlanHost", host},
                                              {"location", QNCommon::getLocation(QNSettingData::getUserProvince())},
                                              {"city", QNSettingData::getUserCity()},
                                              {"ssid", "CMCC"},
                                          });
        return -1;
    }
    QNCommon::addLog("[QNCMCCProtocol][loginByForm]登录form或者url:" + loginUrl);

    QNCMCCBase::LoginPage fetched;
    if (QNCMCCBase::startsWith(loginUrl, "http")) {
        QNCMCCBase::AccessController ac = QNCMCCBase::accessControllerOf(*url);
        if (int refused = QNCMCCBase::admitLocation(ac.province, ac.city, host, QNCMCCBase::kGenericLocation))
            return refused;
        QNCMCCBase::PageFetch how;
        how.tag = kTag;
        how.fetch = [](const std::string& target, const std::optional<std::string>& cookie) {
            return QNHTTPUtil::requestSynWithUrlCookieUserAgent(target, cookie, kPortalAgent);
        };
        how.missingLocationIsError = false;
        how.logRedirectError = false;
        fetched = QNCMCCBase::fetchLoginPage(how, loginUrl, host);
        if (fetched.direct) QNCommon::addLog("获取登录页面地址数据,content1:" + fetched.page.value_or(""));
    } else {
        // Not an address the portal sent us to: the text is the portal's page.
        fetched = QNCMCCBase::loginPageFromText(
            kTag, loginUrl, host,
            [&loginUrl](const std::string& page, const std::string& formKey) {
                return parseLoginFormParamFormKeyReplaceDicEncodeNeedTransform(
                    page, formKey, platform::Json::object(), getEncodeFromContentTypeCotent(std::nullopt, loginUrl),
                    false);
            },
            [](const std::string& action, const platform::Json& form) {
                return QNHTTPUtil::requestForLoginByFormWithFormFieldsCookie(action, form, state().cookie());
            });
    }
    if (fetched.failure != 0) return fetched.failure;
    if (fetched.direct) state().setCookie(fetched.cookie);

    if (!QNCMCCBase::hasLoginPage(kTag, fetched.page, host)) return 1;
    const platform::Json credentials = {{"USER", username}, {"PWD", password}};
    platform::Json form = QNCMCCBase::findLoginForm(
        kTag, *fetched.page, fetched.contentType, host,
        [&fetched, &credentials](const std::string& formKey, QNStringEncoding encoding) {
            return parseLoginFormParamFormKeyReplaceDicEncodeNeedTransform(*fetched.page, formKey, credentials,
                                                                           encoding, false);
        });
    if (form.empty()) return 1;
    return loginByDicCookie(form, state().cookie());
}

int QNCMCCProtocol::loginByDicCookie(const platform::Json& input, const std::optional<std::string>& cookie) {
    const platform::Json form = input.is_object() ? input : platform::Json::object();
    const std::string action = QNCMCCBase::textField(form, "action");
    state().setWlanHost(QNCMCCBase::hostOf(action));

    QNHTTPResult reply = QNHTTPUtil::requestSynByDicWithFormFieldsCookieNetType(action, form, cookie, 1);
    std::optional<std::string> contentType = reply.header("Content-Type");
    if (reply.error) {
        reply = QNHTTPUtil::requestSynByDicWithFormFieldsCookieNetType(action, form, cookie, 4);
        if (reply.error) return QNCMCCBase::failedSubmit(rules(), form, *reply.error, QNCMCCBase::hostOf(action));
    }
    return QNCMCCBase::finishClassicLogin(rules(), form, cookie, std::move(reply), contentType);
}

platform::Json QNCMCCProtocol::parseLoginFormParamFormKeyReplaceDicEncodeNeedTransform(const std::string& page,
                                                                                       const std::string& formKey,
                                                                                       const platform::Json& replaceDic,
                                                                                       QNStringEncoding encode,
                                                                                       bool needTransform) {
    // The page is text already; the encoding only said how its bytes came.
    (void)encode;
    (void)needTransform;
    QNCMCCBase::FormReading reading = QNCMCCBase::readFormByXPath(page, formKey);
    if (!reading.found) {
        QNCommon::addLog("解析结果为空，content:" + page);
        QNCommon::addLog("解析结果为空，formKey:" + formKey);
        return platform::Json::object();
    }
    if (reading.failure) {
        QNCommon::addLog("[QNCMCCProtocol][parseLoginFormParam]exception[" + *reading.failure + "]");
        return reading.fields;
    }
    if (replaceDic.is_object()) {
        for (const auto& [name, value] : replaceDic.items()) reading.fields[name] = value;
    }
    return reading.fields;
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

std::optional<std::string> QNCMCCProtocol::getLoginResultCode() { return state().resultCode(); }
std::optional<std::string> QNCMCCProtocol::getLoginResultMsg() { return state().resultMsg(); }
std::optional<std::string> QNCMCCProtocol::getLoginWlanHost() { return state().wlanHost(); }
std::optional<std::string> QNCMCCProtocol::getLoginPackageInfo() { return state().packageInfo(); }
void QNCMCCProtocol::clearAllStatus() { state().clearAll(); }

int QNCMCCProtocol::loginOut() { return QNCMCCBase::loginOutBySavedForm(std::string(kPortalAgent)); }
