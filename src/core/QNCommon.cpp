/*
 * Implements the stateless helpers for times, version checks, Wi-Fi names, phone numbers,
 * provinces, page charsets and analytics events. Times come from the process clock and are
 * formatted in the device's local zone. Province data runs in a loop through QNSettingData:
 * initUserLocation stores what the IP lookup answers, while getLocation reads a stored code before
 * it consults the table here. Nothing is cached in this code except a compiled pattern and a
 * random generator per thread.
 */
#include "core/QNCommon.h"

#include <cmath>
#include <ctime>
#include <random>
#include <utility>

#include "core/QNHTTPUtil.h"
#include "core/QNSettingData.h"
#include "platform/config/AppConfig.h"
#include "platform/device/DeviceInfo.h"
#include "platform/loop/Clock.h"
#include "platform/net/Http.h"
#include "platform/net/NetworkEnvironment.h"
#include "platform/services/Analytics.h"
#include "platform/text/Charset.h"
#include "platform/text/Regex.h"
#include "platform/text/Strings.h"

namespace {

// Two-letter province codes and the provinces' names; read both ways.
constexpr std::pair<const char*, const char*> kProvinces[] = {
    {"xj", "新疆"}, {"xz", "西藏"}, {"gx", "广西"}, {"nx", "宁夏"},   {"yn", "云南"}, {"hi", "海南"},
    {"qh", "青海"}, {"gz", "贵州"}, {"gd", "广东"}, {"gs", "甘肃"},   {"cq", "重庆"}, {"jx", "江西"},
    {"sn", "陕西"}, {"sc", "四川"}, {"fj", "福建"}, {"ah", "安徽"},   {"hb", "湖北"}, {"tj", "天津"},
    {"sd", "山东"}, {"jl", "吉林"}, {"bj", "北京"}, {"js", "江苏"},   {"ln", "辽宁"}, {"sh", "上海"},
    {"ha", "河南"}, {"sx", "山西"}, {"zj", "浙江"}, {"hn", "湖南"},   {"he", "河北"}, {"hl", "黑龙江"},
    {"nm", "内蒙古"},
};
constexpr const char* kFallbackProvinceCode = "sh";

// Uses localtime_r, which fills a caller-owned struct, so threads can format at the same time.
// strftime returns 0 when the result does not fit the 64 bytes, which gives an empty text; the
// patterns used here need far less.
std::string formatLocal(time_t seconds, const char* pattern) {
    struct tm local {};
    localtime_r(&seconds, &local);
    char buf[64];
    size_t n = strftime(buf, sizeof buf, pattern, &local);
    return std::string(buf, n);
}

// Division truncates toward zero, so -1500 ms gives second -1, where secondsOfDate gives -2. The
// two differ only for times before 1970.
time_t secondsOfMs(int64_t msTime) { return static_cast<time_t>(msTime / 1000); }

// Floors instead of truncating, so a time before 1970 falls in the second that contains it.
time_t secondsOfDate(QNCommon::Date date) {
    return static_cast<time_t>(std::chrono::floor<std::chrono::seconds>(date.time_since_epoch()).count());
}

int64_t nowMs() { return static_cast<int64_t>(std::trunc(platform::Clock::current().now() * 1000.0)); }

// A field of another type counts as absent: a reply with a number for "province" is treated like
// one without it.
std::optional<std::string> stringField(const platform::Json& object, const char* name) {
    auto it = object.find(name);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

// ---- Time and dates ----

std::string QNCommon::getTime() { return std::to_string(nowMs()); }

std::string QNCommon::getIntervalTime(int64_t msTime) {
    // The difference of two 64-bit times needs 65 bits; the days fit 64 again.
    const __int128 difference = static_cast<__int128>(msTime) - nowMs();
    // Within a day either way the result is "0": 36 hours ahead is 129600000 / 86400000 = 1, and
    // 36 hours ago is -1.
    return std::to_string(static_cast<int64_t>(difference / 86400000));
}

std::string QNCommon::getStringDateWithTimestamp(int64_t msTime) {
    return formatLocal(secondsOfMs(msTime), "%m/%d %H:%M");
}

std::string QNCommon::getYMDDateWithTimestamp(int64_t msTime) {
    return formatLocal(secondsOfMs(msTime), "%m月%d日");
}

std::string QNCommon::getStringWithDate(Date date) { return formatLocal(secondsOfDate(date), "%Y/%m/%d %H:%M"); }

std::string QNCommon::getStringWithSimpleDate(Date date) { return formatLocal(secondsOfDate(date), "%m/%d"); }

// Reads the same clock as getTime, as fractional seconds, and drops what is finer than a
// millisecond.
QNCommon::Date QNCommon::now() {
    auto since = std::chrono::duration<double>(platform::Clock::current().now());
    return Date(std::chrono::duration_cast<Date::duration>(since));
}

// Each thread seeds its own generator on first use, so calls need no lock.
double QNCommon::getRandrom() {
    thread_local std::mt19937 generator{std::random_device{}()};
    return static_cast<double>(generator() % 1000u) / 1000.0;
}

// ---- Application and device ----

std::string QNCommon::getAppVersion() { return platform::DeviceInfo::appVersion(); }

std::string QNCommon::getAppBuild() { return platform::DeviceInfo::appBuild(); }

std::string QNCommon::getIOSVersion() { return platform::DeviceInfo::systemVersion(); }

bool QNCommon::hasBackgroudFetch() { return versionHasBackgroundFetch(getIOSVersion()); }

bool QNCommon::versionHasBackgroundFetch(const std::string& systemVersion) {
    // Without a dot, find returns npos and substr keeps the whole text, so "7" works like "7.0".
    std::string major = systemVersion.substr(0, systemVersion.find('.'));
    // Read as an integer the way the platform reads text: leading blanks and
    // sign, then digits; no digits reads as 0.
    size_t i = major.find_first_not_of(" \t");
    // Empty or blank text names no version and counts as too old.
    if (i == std::string::npos) return false;
    bool negative = false;
    if (major[i] == '+' || major[i] == '-') negative = major[i++] == '-';
    int64_t value = 0;
    // The bound stops the loop after a million is reached, so a very long run of digits cannot
    // overflow; the comparison with 6 is settled by then.
    for (; i < major.size() && major[i] >= '0' && major[i] <= '9' && value < 1000000; ++i)
        value = value * 10 + (major[i] - '0');
    // Compared as a number because "10" sorts before "6" as text: "10.2" gives 10 and true,
    // "6.1.3" gives 6 and false.
    return !negative && value > 6;
}

std::optional<std::string> QNCommon::getCellularProviderName() { return platform::DeviceInfo::carrierName(); }

std::string QNCommon::macaddress() { return ""; }

// ---- Wi-Fi ----

std::optional<platform::Json> QNCommon::fetchSSIDInfo() {
    platform::WifiState state = platform::NetworkEnvironment::shared().state();
    if (state.ssid.empty()) return std::nullopt;
    platform::Json info = platform::Json::object();
    info["SSID"] = state.ssid;
    // The key is left out when the access point is unknown, so callers must not expect "BSSID" in
    // every dictionary.
    if (!state.bssid.empty()) info["BSSID"] = state.bssid;
    return info;
}

std::string QNCommon::getSSID() {
    // What fetchSSIDInfo's "SSID" holds, without making the dictionary: the
    // online clock asks each second.
    return platform::NetworkEnvironment::shared().ssid();
}

std::string QNCommon::getMAC() {
    // What fetchSSIDInfo's "BSSID" holds, without making the dictionary: a
    // join asks a dozen times.
    platform::WifiState state = platform::NetworkEnvironment::shared().state();
    if (state.ssid.empty() || state.bssid.empty()) return "default_Mac";
    // A member of a local is not moved implicitly on return; std::move spares the copy.
    return std::move(state.bssid);
}

// ---- Texts and places ----

bool QNCommon::isPhoneNumInput(const std::string& text) {
    // [0-9], not \d: the regular expressions match every script's digits,
    // and a number of full-width or Arabic-Indic digits is no number the
    // server or a carrier takes.
    static const std::optional<platform::Regex> pattern = platform::Regex::compile(
        "\\A(?:(1[3578][0-9]|14[57]|15[012356789]|18[012356789])[0-9]{8})\\z");
    // A pattern that failed to compile leaves nothing to match with, so every text is then
    // refused.
    return pattern && pattern->matches(text);
}

std::string QNCommon::getLocation(const std::optional<std::string>& provinceName) {
    std::optional<std::string> acCode = QNSettingData::getUserLoactionByAcName();
    // A stored code wins even over a given province name and is returned as it stands, without a
    // check against the table.
    if (acCode && !acCode->empty()) return *acCode;
    if (provinceName) {
        // Names must match the table byte for byte: "广东" gives "gd", but "广东省" matches nothing and
        // falls through to "sh".
        for (const auto& [code, name] : kProvinces)
            if (*provinceName == name) return code;
    }
    return kFallbackProvinceCode;
}

std::optional<std::string> QNCommon::provinceNameForCode(const std::string& code) {
    for (const auto& [c, name] : kProvinces)
        if (code == c) return std::string(name);
    return std::nullopt;
}

void QNCommon::initUserLocation() {
    std::optional<platform::Json> reply = QNHTTPUtil::initUserLocationRequest(
        platform::AppConfig::get().string("services.ipLocation") + QNHTTPUtil::kLocationPath);
    // A failed request or a reply that is no JSON object leaves the province and city stored
    // earlier untouched.
    if (!reply || !reply->is_object()) {
        addLog("[QNCommom][initUserLocation]初始化用户地址信息 --failure--");
        return;
    }
    // Once a reply is accepted both setters run, and a missing field is handed on as nothing.
    QNSettingData::setUserProvince(stringField(*reply, "province"));
    QNSettingData::setUserCity(stringField(*reply, "city"));
    addLog("[QNCommom][initUserLocation]用户所在省份:" + QNSettingData::getUserProvinceCode());
}

bool QNCommon::isOpenBuy() {
    // The configuration value "1" opens buying whatever the Wi-Fi login state; any other value
    // leaves the decision to that state.
    if (QNSettingData::getConfig() == "1") return true;
    return QNSettingData::getHasLoginQuorelWiFi();
}

bool QNCommon::startWithForString(const std::optional<std::string>& prefix, const std::optional<std::string>& text) {
    // An absent prefix or text never matches, whereas an empty prefix matches every text that is
    // present.
    if (!prefix || !text) return false;
    return text->size() >= prefix->size() && text->compare(0, prefix->size(), *prefix) == 0;
}

std::optional<std::string> QNCommon::getUTF8DataOldenc(const std::optional<std::string>& page,
                                                       const std::string& oldEncoding) {
    if (!page) return std::nullopt;
    if (!platform::containsIgnoringCase(*page, "charset=gb")) {
        // Pages arrive decoded to UTF-8; give them back in their own charset.
        std::optional<std::string> bytes = platform::Charset::fromUtf8(*page, oldEncoding);
        // When the page cannot be encoded in oldEncoding, the UTF-8 text goes back unchanged
        // instead of nothing.
        return bytes ? bytes : page;
    }
    std::string text = *page;
    // Folds the upper-case key first, so the list below needs only the lower-case one:
    // "CHARSET=GBK" becomes "charset=GBK", then "charset=utf-8".
    platform::replaceAll(text, "CHARSET=", "charset=");
    static const char* const kGbDeclarations[] = {"charset=gb2312", "charset='GB2312'", "charset=GB2312",
                                                  "charset=gbk",    "charset='gbk'",    "charset=GBK",
                                                  "charset='GBK'"};
    for (const char* declaration : kGbDeclarations) {
        if (text.find(declaration) != std::string::npos) {
            platform::replaceAll(text, declaration, "charset=utf-8");
            // Only the first listed form that occurs is rewritten, at each place it occurs; the
            // text is already UTF-8, so just the declaration changes.
            break;
        }
    }
    return text;
}

// ---- Analytics ----

void QNCommon::mobClickEventAttributes(const std::string& eventName,
                                       const std::optional<std::map<std::string, std::string>>& attributes) {
    // An empty map still takes the call with attributes; only an absent one sends the bare event.
    if (attributes) {
        platform::Analytics::shared().event(eventName, *attributes);
    } else {
        platform::Analytics::shared().event(eventName);
    }
}
