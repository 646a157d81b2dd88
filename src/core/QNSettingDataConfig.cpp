/*
 * Keeps small pieces of app state in the key-value settings store: the server's configuration,
 * fetch times, share data, counters, help-view marks and the push token. Writers check what they
 * are given where a bad value could displace a good one, and several readers replace an absent or
 * misshapen entry with a default. Sharing is the longest path: the info is stored, its two
 * pictures are fetched, turned into PNG files, and their paths are stored for the getters. Two
 * writers also post a notification when the purchase state they hold changes.
 */
#include <ctime>
#include <mutex>

#include "core/QNCommon.h"
#include "core/QNHTTPUtil.h"
#include "core/QNSettingData.h"
#include "core/SettingNumbers.h"
#include "core/SettingStore.h"
#include "platform/loop/Clock.h"
#include "platform/net/Http.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/services/ImageCodec.h"
#include "platform/store/AppPaths.h"
#include "platform/store/FileUtil.h"
#include "platform/store/UserDefaults.h"

namespace settings = core::settings;
using platform::Json;

namespace {

constexpr const char* kConfigOpenBuy = "QN_CONFIG_OPEN_BUG";
constexpr const char* kHasLoginQuorelWiFiPrefix = "ad_flag_has_loginQuorielwifi_";  // + build number
constexpr const char* kClientConfig = "QN_CLIENT_CONFIG";
constexpr const char* kHasClickAd = "ad_flag_has_click";

constexpr const char* kShareInfo = "QN_SHARE_INFO";
constexpr const char* kShareImg = "QN_SHARE_IMG";
constexpr const char* kShareActivityImg = "QN_SHARE_A_IMG";
constexpr const char* kShareEventIdLast = "QN_SHARE_EVENT_ID_LAST";
constexpr const char* kShouldShowShareView = "QN_SHOULD_SHOW_SHARE_VIEW";

constexpr const char* kEvaluateWeight = "QN_EVALUATE_WEIGHT";
constexpr const char* kNotificationMessages = "QN_NOTIFICATION_MESSAGES";
constexpr const char* kMaxMsgId = "msg_max_id";
constexpr const char* kUserBeansCache = "QN_CACHE_USERBEANS";
constexpr const char* kCouponNumber = "QN_COUPON_NUMBER_COUNT";
constexpr const char* kBeansHelpView = "QN_THINKBEANS_HELPVIEW";
constexpr const char* kCouponHelpView = "QN_COUPON_HELPVIEW";
constexpr const char* kNotifyFreeDuration = "flag_notify_free_duration";
constexpr const char* kPushToken = "push_token";
constexpr const char* kPushTokenFlag = "push_token_flag";

// Milliseconds, as the stamps they are compared with: one hour for the activity list, and twelve
// hours below for other names.
constexpr int64_t kActivityListRefetchMs = 3600000;
constexpr int64_t kDefaultRefetchMs = 43200000;

// Share pictures are small; anything larger is not one.
constexpr size_t kMaxPictureBytes = 4u * 1024u * 1024u;
constexpr double kPictureTimeoutSeconds = 15;

// The integer of a client configuration entry; the default when it is
// absent, the empty text, not a number, or a number outside 64 bits (the
// server's 1e300 is no duration).
int64_t configInteger(const char* name, int64_t fallback) {
    Json config = QNSettingData::getClientConfig();
    auto it = config.find(name);
    if (it == config.end()) return fallback;
    // The unsigned test has to come first: the integer test is true for unsigned values too, and
    // reading one above INT64_MAX as int64_t would wrap. 9223372036854775808, for instance, would
    // turn negative; here it gives the fallback.
    if (it->is_number_unsigned()) {
        const uint64_t value = it->get<uint64_t>();
        return value <= uint64_t(INT64_MAX) ? int64_t(value) : fallback;
    }
    if (it->is_number_integer()) return it->get<int64_t>();
    if (it->is_number_float()) {
        // Every double in [-2^63, 2^63) converts; NaN and the rest do not.
        const double value = it->get<double>();
        // The upper bound is strict because INT64_MAX has no exact double: the nearest one is
        // 2^63, which no longer fits. A NaN fails both comparisons and so takes the fallback. A
        // fraction is cut off toward zero, so 90.7 gives 90.
        return value >= -9223372036854775808.0 && value < 9223372036854775808.0 ? static_cast<int64_t>(value)
                                                                                 : fallback;
    }
    if (it->is_string()) return settings::parseInt64(it->get<std::string>()).value_or(fallback);
    return fallback;
}

bool startsWithIgnoringCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// The picture at the address as PNG bytes; nothing when the address is not
// http or https, the fetch fails or is too large, or the body is no image.
std::optional<std::string> fetchPictureAsPng(const Json& address) {
    if (!address.is_string()) return std::nullopt;
    const std::string url = address.get<std::string>();
    if (!startsWithIgnoringCase(url, "http://") && !startsWithIgnoringCase(url, "https://")) return std::nullopt;
    platform::HttpRequest request;
    request.url = url;
    request.timeoutSeconds = kPictureTimeoutSeconds;
    request.maxBodyBytes = kMaxPictureBytes;
    request.userAgent = QNHTTPUtil::clientUserAgent();
    // The response is returned directly, so the calling thread waits here for the network.
    platform::HttpResponse response = platform::Http::perform(request);
    if (!response.ok() || response.status < 200 || response.status > 299) return std::nullopt;
    // Decoding and encoding again, rather than keeping the body as received, makes the file PNG
    // whatever image format was sent, as its fixed .png name says. It also turns away a successful
    // reply that is not an image.
    std::optional<platform::RgbaImage> image = platform::ImageCodec::decode(response.body);
    if (!image) return std::nullopt;
    return platform::ImageCodec::encodePng(*image);
}

// Saves the picture of the address under its fixed name in Documents and
// keeps its path under the key; a picture that cannot be saved removes it.
void savePicture(const Json& info, const char* member, const char* fileName, const char* key) {
    auto it = info.find(member);
    // A member missing from the info is treated like a failed fetch, so the path of an earlier
    // share's picture does not stay under the key.
    std::optional<std::string> png = it == info.end() ? std::nullopt : fetchPictureAsPng(*it);
    const std::string path = platform::AppPaths::documents() + "/" + fileName;
    // This comes before the write below, so it clears what earlier saves left and not the
    // temporary file of this one. It runs even when there is no picture to write.
    platform::removeStaleTemporaries(path);
    platform::UserDefaultsHandle store = platform::UserDefaults::standard();
    // The path is stored only once the write has succeeded, so a reader of the key is not sent to
    // a picture that failed to save. Mode 0600 lets only the owner read and write the file.
    if (png && platform::writeFileAtomic(path, *png, 0600)) {
        store.set(key, Json(path));
    } else {
        store.remove(key);
    }
}

// The stored text unless it is absent, the null object or empty.
std::optional<std::string> helpViewMark(const char* key) {
    std::optional<std::string> mark = settings::text(key);
    if (!mark || mark->empty()) return std::nullopt;
    return mark;
}

// The local calendar day as year-month-day text, so a mark compared with it turns over at local
// midnight. localtime_r fills the caller's own struct instead of a shared one, which lets threads
// call this at once. The text takes ten characters and a terminator, within the sixteen given.
std::string today() {
    std::time_t now = static_cast<std::time_t>(platform::Clock::current().now());
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

int64_t storedInteger(const char* key) { return platform::UserDefaults::standard().integerForKey(key); }

}  // namespace

// ---- Client configuration ----

void QNSettingData::saveConfig(const std::optional<std::string>& flag) {
    // An absent flag equals neither text, so it too leaves the stored value alone.
    if (flag != "0" && flag != "1") return;
    // The old value has to be compared before the store below, or no change would be seen. A first
    // save counts as a change, since no flag equals neither "0" nor "1".
    const bool changed = getConfig() != flag;
    settings::setText(kConfigOpenBuy, flag);
    // The flag comes after a first start's screens are up: those that show
    // purchases follow it.
    if (changed) platform::NotificationCenter::defaultCenter().post(kQNNotificationOpenBuyChanged);
}

std::optional<std::string> QNSettingData::getConfig() { return settings::text(kConfigOpenBuy); }

// Posts the same notification as saveConfig, so observers of the purchase state have one name to
// listen for. The first call in a build posts it; later calls write the same "Y" again and stay
// silent.
void QNSettingData::saveHasLoginQuorelWiFi() {
    const bool changed = !getHasLoginQuorelWiFi();
    settings::setText(kHasLoginQuorelWiFiPrefix + QNCommon::getAppBuild(), "Y");
    if (changed) platform::NotificationCenter::defaultCenter().post(kQNNotificationOpenBuyChanged);
}

// The build number is part of the key, so a mark left by another build is not found and the answer
// starts at false again.
bool QNSettingData::getHasLoginQuorelWiFi() {
    return settings::text(kHasLoginQuorelWiFiPrefix + QNCommon::getAppBuild()) == "Y";
}

// An absent, empty or non-object configuration is dropped, so the last usable one stays in force.
void QNSettingData::saveClientConfig(const std::optional<Json>& config) {
    if (!config || !config->is_object() || config->empty()) return;
    settings::setObject(kClientConfig, *config);
}

// Gives an empty object instead of nothing, which lets configInteger search the result without
// checking it first.
Json QNSettingData::getClientConfig() {
    std::optional<Json> config = settings::object(kClientConfig);
    if (!config || !config->is_object()) return Json::object();
    return *config;
}

// The 90 applies whenever configInteger finds no usable number, for example before any
// configuration has been saved.
int64_t QNSettingData::getR2FeeDefaultDuration() { return configInteger("ios.default.fee.duration", 90); }

int64_t QNSettingData::getGiveDuration() { return configInteger("ios.give.duration", 30); }

// Here the build number is a member inside one stored object, not a part of the key as for the
// Wi-Fi mark. Only the text "Y" counts; a boolean true in its place reads as false.
bool QNSettingData::getHasClickAd() {
    std::optional<Json> clicks = settings::object(kHasClickAd);
    if (!clicks || !clicks->is_object()) return false;
    auto it = clicks->find(QNCommon::getAppBuild());
    return it != clicks->end() && it->is_string() && it->get<std::string>() == "Y";
}

// ---- Fetch throttles ----

void QNSettingData::saveGetInfoByEventName(const std::string& name) {
    // The event name itself serves as the settings key, and shouldGetInfoByEventName reads the
    // stamp back under it. Another name gets no stamp from here.
    if (name == QN_GET_SHARE_INFO_EVENT_NAME || name == QN_GET_ACTIVITY_LIST_EVENT) {
        settings::setText(name, QNCommon::getTime());
    } else {
        settings::flush();
    }
}

// The limit must be exceeded, not just reached. With the activity list stamped at 1000000, a call
// at 4600000 finds 3600000 elapsed and answers false; one millisecond later it answers true. A
// name without a readable stamp is due at once.
bool QNSettingData::shouldGetInfoByEventName(const std::string& name) {
    std::optional<int64_t> stamped = settings::parseInt64(settings::text(name));
    if (!stamped) return true;
    // If the current time cannot be parsed it counts as 0, so a positive stamp looks like the
    // future and the fetch goes ahead.
    int64_t now = settings::parseInt64(QNCommon::getTime()).value_or(0);
    // A stamp in the future means the clock was set back: fetch now rather
    // than wait until the clock catches up.
    if (*stamped > now) return true;
    int64_t limit = name == QN_GET_ACTIVITY_LIST_EVENT ? kActivityListRefetchMs : kDefaultRefetchMs;
    return now - *stamped > limit;
}

// ---- Sharing ----

void QNSettingData::saveShareInfo(const std::optional<Json>& info) {
    // The launch and a sign-in each check the share: two saves at once would
    // clear each other's temporary picture files, and the one whose write
    // failed would take the picture away.
    static std::mutex saving;
    // Held through both picture fetches, so a second save waits for the first one's network time
    // as well.
    std::lock_guard<std::mutex> lock(saving);
    platform::UserDefaultsHandle store = platform::UserDefaults::standard();
    if (!info || !info->is_object()) {
        // Left to the store's next write-out.
        store.remove(kShareInfo);
        return;
    }
    // The text is stored before the fetches so that it need not wait for them. The flush comes
    // last, so it takes in the picture entries too.
    store.set(kShareInfo, *info);
    savePicture(*info, "shareImg", "shareImg.png", kShareImg);
    savePicture(*info, "activityImg", "activityImg.png", kShareActivityImg);
    settings::flush(*store);
}

// Without stored info each of the four members holds its own name as text, so callers still find
// the members they look up.
Json QNSettingData::getShareInfo() {
    std::optional<Json> info = settings::object(kShareInfo);
    if (info && info->is_object()) return *info;
    return Json{{"shareTitle", "shareTitle"},
                {"shareContent", "shareContent"},
                {"shareUrl", "shareUrl"},
                {"activityTitle", "activityTitle"}};
}

// Falls back to the bundled icon when savePicture has left no path, so callers get a path either
// way.
std::string QNSettingData::getShareImg() {
    std::optional<std::string> path = settings::text(kShareImg);
    if (path) return *path;
    return platform::AppPaths::resourcesDir() + "/Share_Icon_Default.png";
}

// There is no bundled substitute here: nothing means that there is no activity picture to show.
std::optional<std::string> QNSettingData::getShareActivityImg() { return settings::text(kShareActivityImg); }

void QNSettingData::saveShowShareViewWithEventId(const std::optional<std::string>& eventId) {
    settings::setText(kShareEventIdLast, eventId);
}

std::optional<std::string> QNSettingData::getLastShareEventId() { return settings::text(kShareEventIdLast); }

void QNSettingData::saveShouldShowShareView(bool show) { settings::setObject(kShouldShowShareView, Json(show)); }

bool QNSettingData::shouldShowShareView() {
    return platform::UserDefaults::standard().boolForKey(kShouldShowShareView);
}

// ---- Interface state, counters and push ----

void QNSettingData::saveEvaluateWeight(int64_t amount) {
    // The lock spans the read and the write. Without it, two threads adding 2 and 3 to a weight of
    // 10 could both read 10 and leave 12 or 13 instead of 15.
    std::lock_guard lock(settings::readModifyWriteMutex());
    settings::setText(kEvaluateWeight, std::to_string(getEvaluateWeight() + amount));
}

int64_t QNSettingData::getEvaluateWeight() { return settings::parseInt64(settings::text(kEvaluateWeight)).value_or(0); }

void QNSettingData::clearEvaluateWeight() { settings::remove(kEvaluateWeight); }

// Only an array replaces the stored messages. An empty array is accepted and does replace them,
// unlike an empty client configuration.
void QNSettingData::saveNotificationMsg(const std::optional<Json>& messages) {
    if (!messages || !messages->is_array()) return;
    settings::setObject(kNotificationMessages, *messages);
}

std::optional<Json> QNSettingData::getNotificationMsg() {
    std::optional<Json> messages = settings::object(kNotificationMessages);
    if (!messages || !messages->is_array()) return std::nullopt;
    return messages;
}

void QNSettingData::clearNotificationMsg() { settings::remove(kNotificationMessages); }

// An absent id and an empty one both become "0", so the result is never empty.
std::string QNSettingData::getMaxMsgId() {
    std::optional<std::string> id = settings::text(kMaxMsgId);
    if (!id || id->empty()) return "0";
    return *id;
}

void QNSettingData::saveUserBeansCache(int64_t beans) { settings::setObject(kUserBeansCache, Json(beans)); }

int64_t QNSettingData::getUserBeansCache() { return storedInteger(kUserBeansCache); }

void QNSettingData::saveCouponNum(int64_t count) { settings::setObject(kCouponNumber, Json(count)); }

int64_t QNSettingData::getLastCouponNum() { return storedInteger(kCouponNumber); }

void QNSettingData::saveShouldShowHelpView() { settings::setText(kBeansHelpView, "NO"); }

// The result is the stored mark, not a yes or no: nothing until saveShouldShowHelpView has run,
// "NO" afterwards. Callers have to tell the two apart by presence or text. The coupon pair below
// works the same way.
std::optional<std::string> QNSettingData::shouldShowHelpView() { return helpViewMark(kBeansHelpView); }

void QNSettingData::saveShowCouponHelpView() { settings::setText(kCouponHelpView, "NO"); }

std::optional<std::string> QNSettingData::shouldShowCouponHelpView() { return helpViewMark(kCouponHelpView); }

void QNSettingData::saveNotifyFreeDurationToday() { settings::setText(kNotifyFreeDuration, today()); }

// The mark is the day itself, so it needs no clearing: once the local date changes, the stored
// text no longer matches.
bool QNSettingData::hasNotifyFreeDurationToday() { return settings::text(kNotifyFreeDuration) == today(); }

void QNSettingData::savePushToken(const std::optional<std::string>& token) { settings::setText(kPushToken, token); }

std::optional<std::string> QNSettingData::getPushToken() { return settings::text(kPushToken); }

// Stored apart from the token: saving another token leaves this flag as it was.
void QNSettingData::savePushTokenFlag(bool uploaded) { settings::setObject(kPushTokenFlag, Json(uploaded)); }

bool QNSettingData::getPushTokenFlag() { return platform::UserDefaults::standard().boolForKey(kPushTokenFlag); }
