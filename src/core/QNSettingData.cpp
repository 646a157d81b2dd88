/*
 * Keeps account, installation, location and login state as texts in the settings store. Plain
 * values go straight through core::settings, while operations that read and then write hold one
 * shared mutex. The private key takes the longest path: it is enciphered with a password made of
 * the client id and the local key, and getPrivateKey deciphers it behind two caches. The client id
 * must therefore be set before the key, and changing it later makes the stored key unreadable.
 */
#include "core/QNSettingData.h"

#include <climits>
#include <cmath>

#include "core/LastResult.h"
#include "core/QNCommon.h"
#include "core/QNSecureUtil.h"
#include "core/QNWifiUtil.h"
#include "core/ReplyFields.h"
#include "core/SettingNumbers.h"
#include "core/SettingStore.h"
#include "platform/config/AppConfig.h"
#include "platform/loop/Clock.h"
#include "platform/store/UserDefaults.h"

namespace settings = core::settings;

namespace {

constexpr const char* kUserPhone = "QN_USER_PHONE";
constexpr const char* kUserID = "QN_USER_ID";
constexpr const char* kUserToken = "QN_USER_TOKEN";
constexpr const char* kMaskPhone = "QN_MASK_PHONE";
constexpr const char* kUserLoginTimestamp = "QN_USER_LOGIN_TIMESTAMP";
constexpr const char* kUserCidFormat = "QN_USER_CID_";  // + build number
constexpr const char* kUserPrivateKey = "QN_USER_PRIVATE_KEY";
constexpr const char* kPrivateKeyValid = "QN_PRIVATE_KEY_VALID";
constexpr const char* kInitFailTimes = "QN_INIT_FAIL_TIMES";
constexpr const char* kUserProvince = "QN_USER_PROVINCE";
constexpr const char* kUserCity = "QN_USER_CITY";
constexpr const char* kUserLocationByAcName = "QN_USER_LOCATION_BY_ACNAME_CODE";

constexpr const char* kCitySuffix = "市";

std::string cidKey() { return kUserCidFormat + QNCommon::getAppBuild(); }

// With client id "c1" and local key "fii" the password is "c1_fii". Both parts depend on the build
// number, so a key stored by an earlier build no longer deciphers after an update and has to be
// obtained again.
std::string privateKeyPassword() { return QNSettingData::getCID() + "_" + QNSecureUtil::getLK(); }

// The length test must come first: for a shorter text the unsigned subtraction would wrap around
// and compare would throw.
bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The hotspots whose logins leave marks: the carriers' networks, as the
// network kinds match them (core/Carrier.h).
bool isKnownHotspotSSID(const std::string& ssid) { return QNWifiUtil::netSSIDTypeOf(ssid) != 0; }

}  // namespace

int64_t QNSettingData::getCurTime() {
    return static_cast<int64_t>(std::trunc(platform::Clock::current().now()));
}

// ---- Account ----

void QNSettingData::saveUserPhone(const std::optional<std::string>& phone) { settings::setText(kUserPhone, phone); }

std::optional<std::string> QNSettingData::getUserPhone() { return settings::text(kUserPhone); }

void QNSettingData::saveUserID(const std::optional<std::string>& userID) { settings::setText(kUserID, userID); }

// An absent id and an empty one read alike here, whereas the phone and token getters let the
// caller tell the two apart.
std::string QNSettingData::getUserID() { return settings::textOrEmpty(kUserID); }

void QNSettingData::saveUserToken(const std::optional<std::string>& token) { settings::setText(kUserToken, token); }

std::optional<std::string> QNSettingData::getUserToken() { return settings::text(kUserToken); }

void QNSettingData::saveMaskPhone(const std::optional<std::string>& maskPhone) {
    settings::setText(kMaskPhone, maskPhone);
}

std::optional<std::string> QNSettingData::getMaskPhone() { return settings::text(kMaskPhone); }

void QNSettingData::saveUserLoginTimestamp() { settings::setText(kUserLoginTimestamp, QNCommon::getTime()); }

std::string QNSettingData::getUserLoginTimestamp() {
    // Reading and filling in the missing time must be one step. Otherwise two threads could both
    // find nothing and answer different sign-in times.
    std::lock_guard lock(settings::readModifyWriteMutex());
    std::optional<std::string> stored = settings::text(kUserLoginTimestamp);
    if (stored && !stored->empty()) return *stored;
    std::string now = QNCommon::getTime();
    settings::setText(kUserLoginTimestamp, now);
    return now;
}

// The login timestamp also stays, so getUserLoginTimestamp goes on answering the old time until
// saveUserLoginTimestamp runs again.
void QNSettingData::clearUserLoginData() {
    settings::remove(kUserToken);
    settings::remove(kUserPhone);
    settings::remove(kUserID);
}

// ---- Installation ----

void QNSettingData::setCID(const std::string& cid) { settings::setText(cidKey(), cid); }

std::string QNSettingData::getCID() { return settings::textOrEmpty(cidKey()); }

// The password is formed from the client id stored at this moment, so setCID has to run first.
// Should the cipher fail, setText receives nothing, which removes the stored key.
void QNSettingData::setPrivateKey(const std::string& privateKey) {
    settings::setText(kUserPrivateKey, QNSecureUtil::AESEncryptKey(privateKey, privateKeyPassword()));
}

std::string QNSettingData::getPrivateKey() {
    // Every signed request and every read of the lent account asks: the key
    // stays deciphered while the store and the configuration (the local key)
    // stay the same. Whether one was stored at all goes with it.
    using Inputs = std::pair<platform::UserDefaults::Stamp, const platform::AppConfig*>;
    static auto* lastKey = new core::LastResult<Inputs, std::pair<bool, std::optional<std::string>>>;
    // The stamp is taken before the lambda reads the store. A write that falls in between leaves
    // the result filed under the older stamp, so the next call computes it again.
    const auto [stored, key] = lastKey->get({settings::stamp(), &platform::AppConfig::get()}, [] {
        std::optional<std::string> text = settings::text(kUserPrivateKey);
        if (!text) return std::pair<bool, std::optional<std::string>>{false, std::nullopt};
        // Other keys' writes move the store on between two reads of the
        // same key: its decipherment is kept for the same text and password.
        static auto* lastDeciphered = new core::LastResult<std::pair<std::string, std::string>, std::optional<std::string>>;
        // The password is part of the inner cache's key, so a new client id or local key forces a
        // new decipherment even when the stored text is the same.
        const std::string password = privateKeyPassword();
        return std::pair<bool, std::optional<std::string>>{
            true, lastDeciphered->get({*text, password}, [&] { return QNSecureUtil::AESDecryptKey(text, password); })};
    });
    // An absent key answers "" without touching the validity flag; only a stored key that fails is
    // marked invalid.
    if (!stored) return "";
    if (!key || key->empty()) {
        // Done outside the cached computation, so that each failing read marks the key, not just
        // the one that deciphered it. A key that deciphers to the empty text counts as failed too.
        savePrivateKeyValid(false);
        return "";
    }
    return *key;
}

void QNSettingData::savePrivateKeyValid(bool valid) { settings::setText(kPrivateKeyValid, valid ? "Y" : "N"); }

// With no flag stored the comparison is true, so a key counts as valid until something has marked
// it "N".
bool QNSettingData::isPrivateKeyValid() { return settings::text(kPrivateKeyValid) != "N"; }

void QNSettingData::addInitFailTimes() {
    // Held from the read to the write, so that two failures at once count as two. getInitFailTimes
    // takes no lock itself and can be called under this one.
    std::lock_guard lock(settings::readModifyWriteMutex());
    // Added in 64 bits: at 2147483647 the sum is 2147483648, which the next line brings back to
    // the limit, where a 32-bit addition would overflow.
    int64_t next = static_cast<int64_t>(getInitFailTimes()) + 1;
    if (next > INT32_MAX) next = INT32_MAX;
    settings::setText(kInitFailTimes, std::to_string(next));
}

int32_t QNSettingData::getInitFailTimes() {
    return settings::clampInt32(*core::reply::leadingInteger(settings::textOrEmpty(kInitFailTimes)));
}

void QNSettingData::clearInitFailTimes() {
    // Without the lock a clear could be lost: an add reads 4, the clear stores 0, and the add then
    // stores 5.
    std::lock_guard lock(settings::readModifyWriteMutex());
    settings::setText(kInitFailTimes, "0");
}

// ---- Location ----

void QNSettingData::setUserProvince(const std::optional<std::string>& province) {
    if (!province || province->empty()) return;
    settings::setText(kUserProvince, province);
}

std::string QNSettingData::getUserProvince() { return settings::textOrEmpty(kUserProvince); }

void QNSettingData::setUserProvinceCode(const std::optional<std::string>& code) {
    if (!code || code->empty()) return;
    // The name is stored, not the code, so both province setters share one key and the last call
    // wins.
    std::optional<std::string> name = QNCommon::provinceNameForCode(*code);
    if (name && !name->empty()) setUserProvince(name);
}

// The code is worked out from the stored name at each read, so it follows setUserProvince as well.
std::string QNSettingData::getUserProvinceCode() { return QNCommon::getLocation(getUserProvince()); }

void QNSettingData::setUserCity(const std::optional<std::string>& city) {
    if (!city || city->empty()) return;
    // A name that already ends with the suffix keeps it once: a doubled
    // suffix would never match a city name again.
    settings::setText(kUserCity, endsWith(*city, kCitySuffix) ? *city : *city + kCitySuffix);
}

std::string QNSettingData::getUserCity() { return settings::textOrEmpty(kUserCity); }

void QNSettingData::saveUserLoactionByAcName(const std::optional<std::string>& code) {
    // Has a key of its own, apart from the user's province, so the two may differ. There is no
    // test for nothing here, so passing nothing clears the stored code.
    settings::setText(kUserLocationByAcName, code);
}

std::optional<std::string> QNSettingData::getUserLoactionByAcName() { return settings::text(kUserLocationByAcName); }

// ---- Logged-in marks ----

bool QNSettingData::isLogined() {
    std::string ssid = QNCommon::getSSID();
    std::string mac = QNCommon::getMAC();
    // The mark is stored under the MAC text itself as key, and "1" means logged in.
    std::optional<std::string> macMark = settings::text(mac);
    QNCommon::addLog("SSID:" + ssid + ",getMac:" + mac + ",isLogined:" + settings::describe(macMark));
    bool knownHotspot = isKnownHotspotSSID(ssid);
    // A mark alone is not enough: on a network that is not a known hotspot the answer is false,
    // even if its MAC or the local address still carries "1".
    if (macMark == "1" && knownHotspot) return true;
    std::optional<std::string> ip = QNWifiUtil::localWiFiIPAddress();
    QNCommon::addLog("localIP:" + settings::describe(ip));
    // Without an address there is no key to look up, so the second mark cannot be tested.
    if (!ip || ip->empty()) return false;
    // The fallback for a MAC without a mark: the same "1", kept under the device's local address.
    return settings::text(*ip) == "1" && knownHotspot;
}
