#include "portal/QNCMCCProtocol.h"

#include <map>

#include "core/QNCommon.h"
#include "core/QNHTTPUtil.h"
#include "core/QNSettingData.h"
#include "platform/text/Url.h"
#include "portal/QNHtmlParser.h"
#include "portal/QNLocationFromWlanUtil.h"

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

    std::optional<std::string> page;
    std::optional<std::string> contentType;
    if (QNCMCCBase::startsWith(loginUrl, "http")) {
        QNCMCCBase::AccessController ac = QNCMCCBase::accessControllerOf(*url);
        const std::string oldCode = QNSettingData::getUserProvinceCode();
        if (ac.city) QNSettingData::setUserCity(ac.city);
        QNSettingData::saveUserLoactionByAcName(ac.province);
        if (ac.province && !ac.province->empty() && *ac.province != oldCode) {
            QNSettingData::setUserProvinceCode(ac.province);
            QNCommon::addLog("location change  ,from " + oldCode + " to " + *ac.province);
        }
        if (!QNCMCCBase::isAllowedProvince(ac.province)) {
            QNCMCCBase::recordFailure("-3", host);
            return -3;
        }
        if (!QNCMCCBase::isAllowedHost(host)) {
            QNCMCCBase::recordFailure("-4", host);
            return -4;
        }

        QNHTTPResult reply = QNHTTPUtil::requestSynWithUrlCookieUserAgent(loginUrl, std::nullopt, kPortalAgent);
        if (reply.error) {
            QNCommon::addLog("[QNCMCCProtocol][loginByForm][error]获取内容 request Error:" +
                             QNCMCCBase::describe(*reply.error));
            QNCMCCBase::recordFailure("1002", host, reply.error);
            return -1;
        }
        contentType = reply.header("Content-Type");
        QNCommon::addLog("[QNCMCCProtocol][loginByForm] statusCode:" + std::to_string(reply.statusCode()));
        if (reply.statusCode() == 302) {
            QNCommon::addLog("[QNCMCCProtocol][loginByForm]获取登录页面内容是302," +
                             std::to_string(reply.statusCode()));
            QNCMCCBase::logHeaders(reply);
            std::optional<std::string> redirectCookie = reply.header("Set-Cookie");
            std::optional<std::string> location = reply.header("Location");
            QNCommon::addLog("[QNCMCCProtocol][loginByForm]获取登录页面Cookie:" + redirectCookie.value_or(""));
            QNCommon::addLog("[QNCMCCProtocol][loginByForm]跳转地址是: " + location.value_or(""));
            if (!location) {
                QNCMCCBase::recordFailure("1002", host);
                return -1;
            }
            QNHTTPResult next = QNHTTPUtil::requestSynWithUrlCookieUserAgent(*location, redirectCookie, kPortalAgent);
            if (next.error) {
                QNCMCCBase::recordFailure("1002", host, next.error);
                return -1;
            }
            page = next.responseString;
            contentType = next.header("Content-Type");
            QNCommon::addLog(
                "[QNCMCCProtocol][loginByForm]获取登录页面302地址数据,content ------------start-----------");
            QNCommon::addLog(page);
            QNCommon::addLog("[QNCMCCProtocol][loginByForm]获取登录页面302地址数据,content ------------end-----------");
        } else {
            page = reply.responseString;
            QNCommon::addLog("[QNCMCCProtocol][loginByForm]获取登录页面地址数据,content ------------start-----------");
            QNCommon::addLog(page);
            QNCommon::addLog("[QNCMCCProtocol][loginByForm]获取登录页面地址数据,content ------------end-----------");
            QNCommon::addLog("获取登录页面地址数据,content1:" + page.value_or(""));
            state().setCookie(reply.header("Set-Cookie"));
        }
    } else {
        // Not an address the portal sent us to: the text is the portal's page.
        platform::Json form = parseLoginFormParamFormKeyReplaceDicEncodeNeedTransform(
            loginUrl, "//form[1]", platform::Json::object(), getEncodeFromContentTypeCotent(std::nullopt, loginUrl),
            false);
        std::optional<std::string> acname;
        if (form.contains("wlanacname") && form["wlanacname"].is_string())
            acname = form["wlanacname"].get<std::string>();
        std::optional<std::string> province = QNLocationFromWlanUtil::getLocationFromAcname(acname);
        QNSettingData::saveUserLoactionByAcName(province);
        const std::string oldCode = QNSettingData::getUserProvinceCode();
        if (province && !province->empty() && *province != oldCode) {
            QNSettingData::setUserProvinceCode(province);
            QNCommon::addLog("location change ,from " + oldCode + " to " + *province);
        }
        if (!QNCMCCBase::isAllowedProvince(province)) return -3;
        if (!QNCMCCBase::isAllowedHost(host)) {
            QNCMCCBase::recordFailure("-4", host);
            return -4;
        }
        QNHTTPResult reply = QNHTTPUtil::requestForLoginByFormWithFormFieldsCookie(
            QNCMCCBase::textField(form, "action"), form, state().cookie());
        if (reply.error) {
            QNCommon::addLog("[QNCMCCProtocol][loginByForm][error]获取内容2 request Error:" +
                             QNCMCCBase::describe(*reply.error));
            QNCMCCBase::recordFailure("1002", host, reply.error);
            return -1;
        }
        page = reply.responseString;
        contentType = reply.header("Content-Type");
        state().setCookie(reply.header("Set-Cookie"));
        QNCommon::addLog(page);
        QNCommon::addLog("[QNCMCCProtocol][loginByForm]获取登录页cookie:" + state().cookie().value_or(""));
    }

    if (!page || page->empty()) {
        QNCommon::addLog("[QNCMCCProtocol][loginByForm][error]获取登录页面错误,返回content为空,返回");
        QNCMCCBase::recordFailure("1002", host);
        return 1;
    }
    const QNStringEncoding encoding = getEncodeFromContentTypeCotent(contentType, page);
    QNCommon::addLog("[QNCMCCProtocol][loginByForm]登录页表单----start-----");
    QNCommon::addLog(page);
    QNCommon::addLog("[QNCMCCProtocol][loginByForm]登录页表单----end-----");
    QNCommon::addLog("[QNCMCCProtocol][loginByForm]contentType:" + contentType.value_or(""));
    QNCommon::addLog("encode:" + std::to_string(encoding));

    const platform::Json credentials = {{"USER", username}, {"PWD", password}};
    platform::Json form = platform::Json::object();
    for (const char* key : {"//form[@name='loginform']", "//form[@id='loginform']", "//form[1]"}) {
        form = parseLoginFormParamFormKeyReplaceDicEncodeNeedTransform(*page, key, credentials, encoding, false);
        if (!form.empty()) break;
    }
    if (form.empty()) {
        QNCommon::addLog("[QNCMCCProtocol][loginByForm][error]解析登录页面错误，返回");
        QNCMCCBase::recordFailure("1002", host);
        return 1;
    }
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
        if (reply.error) {
            QNCMCCBase::waitBeforeProbe();
            if (initNetworkRequestBD() == "0") return QNCMCCBase::successByProbe(rules(), form);
            QNCommon::addLog("[QNCMCCProtocol][loginByDic][error]登录页提交用户、密码，结果返回错误返回,error:" +
                             QNCMCCBase::describe(*reply.error));
            QNCMCCBase::recordFailure("1002", QNCMCCBase::hostOf(action), reply.error);
            return 1;
        }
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
