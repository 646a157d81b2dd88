/*
 * Reads back what is stored about a network session and the account lent for it, and keeps a few
 * related marks, such as refresh and heartbeat times. Keys taken from QNCarrierSession are only
 * read here; an expired grant is cleared by asking that class to do it. The account passes from
 * getR2CountData through decryption in readR2CountBean to getR2CountBean, which caches it, and the
 * two carrier getters check the stored type before asking for it. Numbers are mostly stored as
 * text, and a reader that finds none returns its own default.
 */
#include <string>
#include <tuple>

#include "core/LastResult.h"
#include "core/LentGrant.h"
#include "core/QNCommon.h"
#include "core/QNCountBean.h"
#include "core/QNSecureUtil.h"
#include "core/QNCarrierSession.h"
#include "core/QNSettingData.h"
#include "core/ReplyFields.h"
#include "core/SettingNumbers.h"
#include "core/SettingStore.h"
#include "platform/config/AppConfig.h"
#include "platform/store/UserDefaults.h"
#include "platform/text/Strings.h"

namespace settings = core::settings;

namespace {

constexpr const char* kStartTime = "QN_NET_WORK_START_TIME";
constexpr const char* kNetStatus = "QN_NET_WORK_STATUS";
constexpr const char* kLogoutUrl = QNCarrierSession::kLogoutUrl;

constexpr const char* kR2CountDataType = QNCarrierSession::kGrantType;
constexpr const char* kR2CountDataCode = QNCarrierSession::kGrantCode;
constexpr const char* kR2SaveTimeOut = QNCarrierSession::kGrantSaveTimeOut;
constexpr const char* kR2SessionID = QNCarrierSession::kGrantSessionId;
constexpr const char* kR2Rid = QNCarrierSession::kGrantRid;
constexpr const char* kRid = "QN_CMCC_RID";
constexpr const char* kR2Duration = QNCarrierSession::kGrantDuration;
constexpr const char* kR2TotalDuration = QNCarrierSession::kGrantTotalDuration;
constexpr const char* kR2LoginResult = "QN_CMCC_R2_LOGIN_RESULT";
constexpr const char* kR2LastLogoutFailTime = QNCarrierSession::kLastLogoutFailTime;
constexpr const char* kR2FailedTime = "get_r2_falied";
constexpr const char* kR2FailedReason = "get_r2_falied_reason";
constexpr const char* kR2StartResult = QNCarrierSession::kStartResult;
constexpr const char* kCMCCLoginWithR2 = "get_CMCC_lastlogin_user2";
constexpr const char* kChinaNetLoginWithR2 = "get_ChinaNet_lastlogin_user2";
constexpr const char* kR2WithCoupon = "get_r2_with_coupon";
constexpr const char* kR2CouponCode = "qn_r2_coupon_code_type";
constexpr const char* kAllowLocation = "QN_CMCC_ALLOWLOCATION";
constexpr const char* kAllowHost = "QN_CMCC_ALLOWHOST";

constexpr const char* kFlushPackageTime = "QN_CHINANET_PACKAGGE_GETTIME";
constexpr const char* kLastFetchTime = "QN_NET_WORK_LAST_FETCH_TIME";
constexpr const char* kHeartbeatInterval = "QN_HEARTBEAT_INTERVAL_TIME";

constexpr int32_t kDefaultSaveTimeOutMinutes = 5;
constexpr int32_t kDefaultHeartbeatSeconds = 60;
constexpr int64_t kPackageRefreshSeconds = 43200;

bool isEmpty(const std::optional<std::string>& text) { return !text || text->empty(); }

std::optional<int64_t> storedNumber(const char* key) { return settings::parseInt64(settings::text(key)); }

// Whole minutes of a stored seconds text, "" when there is no number.
std::string minutesOf(const char* key) {
    std::optional<int64_t> seconds = storedNumber(key);
    if (!seconds) return "";
    // Integer division drops the rest: "119" gives "1" and "59" gives "0". A "0" is therefore a
    // stored number under a minute, different from the "" of no number.
    return std::to_string(*seconds / 60);
}

}  // namespace

// ---- Session clock and portal ----

int64_t QNSettingData::getStartTime() { return storedNumber(kStartTime).value_or(0); }

// In seconds. Without a stored start, getStartTime gives 0 and the result is the current time
// itself, not zero.
int32_t QNSettingData::getUsedTime() { return settings::clampInt32(getCurTime() - getStartTime()); }

// Whole minutes left, with the minute in progress counted as used. For a total of "7200" seconds
// and 600 seconds elapsed, this is 120 - 10 - 1 = 109. It is not held at zero: after 120 minutes
// the same grant gives -1. The grant's own duration only decides whether there is anything to
// count; the sum uses the total duration.
int32_t QNSettingData::getRemainderTime() {
    if (getR2Duration().empty()) return 0;
    int64_t elapsedMinutes = (getCurTime() - getStartTime()) / 60;
    int64_t totalMinutes = settings::parseInt64(getR2TotalDuration()).value_or(0);
    return settings::clampInt32(totalMinutes - elapsedMinutes - 1);
}

void QNSettingData::saveNetStatus(const std::optional<std::string>& status) { settings::setText(kNetStatus, status); }

std::optional<std::string> QNSettingData::getNetStatus() { return settings::text(kNetStatus); }

std::optional<std::string> QNSettingData::getLogoutUrl() { return settings::text(kLogoutUrl); }

// Only names the keys; removing the entries is left to the caller.
std::vector<std::string> QNSettingData::cmccUserLoginDataKeys() {
    // The saved logout form holds the account's user name; once the session
    // is closed nothing needs it.
    return {
        "CMCC_LOGIN_action",     "CMCC_LOGIN_wlanacname", "CMCC_LOGIN_actiontype", "CMCC_LOGIN_logonsessid",
        "CMCC_LOGIN_wlanacssid", "CMCC_LOGIN_languagetype", "CMCC_LOGIN_USER",     "CMCC_LOGIN_PWD",
        "CMCC_LOGIN_pwdtype",    "CMCC_LOGIN_authen",     "CMCC_LOGIN_booktime",   "CMCC_LOGIN_validperiod",
        "CMCC_LOGIN_forceflag",  "CMCC_LOGIN_wlanacip",   QN_CMCC_LOGOUT_FORM_KEY,
    };
}

// ---- Lent-account grant ----

std::optional<std::string> QNSettingData::getR2CountData() {
    // One snapshot and one reading of the clock serve both questions below, so the two answers
    // concern the same grant at the same second.
    const QNCarrierSession::SavedGrant saved = QNCarrierSession::SavedGrant::onFile();
    const int64_t now = getCurTime();
    if (saved.readableAt(now)) return saved.data;
    // Past its time-out the enciphered account does not stay on disk: the
    // session machine, the one writer of the session's keys, has it go and
    // the time-out fall back to the default. Nothing is held here: the
    // machine takes its own lock, then the settings'.
    if (saved.lapsesAt(now)) QNCarrierSession::grantLapsed();
    return std::nullopt;
}

namespace {

std::optional<QNCountBean> readR2CountBean() {
    std::optional<std::string> data = QNSettingData::getR2CountData();
    std::string privateKey = QNSettingData::getPrivateKey();
    if (isEmpty(data)) return std::nullopt;
    // This has to be the same text the data was enciphered with. It is also part of the cache key
    // below, so a change in either half leads to a new decryption.
    const std::string password = QNSettingData::getCID() + QNSecureUtil::getLK();
    // Its decipherment takes RSA decryptions: the record read from it is kept
    // for the same stored data and keys.
    static auto* lastAccount = new core::LastResult<std::tuple<std::string, std::string, std::string>, QNCountBean>;
    // The result kept by getR2CountBean is outdated by the next second or by a change in the
    // store. This one depends on neither, so such a miss costs a look at the settings but not
    // another round of decryption.
    return lastAccount->get({*data, password, privateKey}, [&] {
        // The layers come off in a fixed order: AES with the password first, then RSA with the
        // private key on what AES gave.
        std::optional<std::string> blocks = QNSecureUtil::AESDecryptKey(data, password);
        return *QNCountBean::fromJsonString(blocks ? QNSecureUtil::RSADecryptPrivatekey(*blocks, privateKey)
                                                   : std::string());
    });
}

}  // namespace

std::shared_ptr<QNCountBean> QNSettingData::getR2CountBean() {
    // A join reads the account a dozen times (every status drawing and row
    // asks whether one is held): what was read stays while the store, the
    // configuration (the local key) and the second of its time-out check
    // stay the same. Each caller gets its own copy.
    using Inputs = std::tuple<platform::UserDefaults::Stamp, const platform::AppConfig*, int64_t>;
    static auto* lastRead = new core::LastResult<Inputs, std::shared_ptr<const QNCountBean>>;
    // The stamp is taken before the account is read. If the store changes during the read, the
    // result is filed under the older stamp, and the next call sees a different one and reads
    // again. The configuration is compared by its address, not by its content.
    const Inputs inputs{settings::stamp(), &platform::AppConfig::get(), getCurTime()};
    std::shared_ptr<const QNCountBean> account = lastRead->get(inputs, [] {
        std::optional<QNCountBean> read = readR2CountBean();
        // Having no account is a result too, so the null pointer is handed to the cache like an
        // account.
        return read ? std::make_shared<const QNCountBean>(std::move(*read)) : nullptr;
    });
    return account ? std::make_shared<QNCountBean>(*account) : nullptr;
}

// The type is checked first, so a grant of another type is not deciphered just to be refused.
// Without a stored type, neither this nor getChinaNetR2CountBean gives an account.
std::shared_ptr<QNCountBean> QNSettingData::getCMCCR2CountBean() {
    if (!platform::equalsIgnoringCase(getR2CountDataType(), "cmcc")) return nullptr;
    return getR2CountBean();
}

std::shared_ptr<QNCountBean> QNSettingData::getChinaNetR2CountBean() {
    if (!platform::equalsIgnoringCase(getR2CountDataType(), "chinanet")) return nullptr;
    return getR2CountBean();
}

// Gives -1 when no number is stored, which keeps that case apart from a stored code of 0.
int32_t QNSettingData::getR2CountDataCode() {
    return settings::clampInt32(storedNumber(kR2CountDataCode).value_or(-1));
}

std::string QNSettingData::getR2CountDataType() { return settings::textOrEmpty(kR2CountDataType); }

int32_t QNSettingData::getR2LocalSaveTimeOut() {
    return settings::clampInt32(storedNumber(kR2SaveTimeOut).value_or(kDefaultSaveTimeOutMinutes));
}

std::string QNSettingData::getR2SessionID() { return settings::textOrEmpty(kR2SessionID); }

std::string QNSettingData::getR2Rid() { return settings::textOrEmpty(kR2Rid); }

std::string QNSettingData::getRid() { return settings::textOrEmpty(kRid); }

// Whole minutes as text, while getR2DurationSeconds hands out the stored text unchanged: a stored
// "5400" is "90" here and "5400" there. The total duration has the same pair.
std::string QNSettingData::getR2Duration() { return minutesOf(kR2Duration); }

std::string QNSettingData::getR2DurationSeconds() { return settings::textOrEmpty(kR2Duration); }

std::string QNSettingData::getR2TotalDuration() { return minutesOf(kR2TotalDuration); }

std::string QNSettingData::getR2TotalDurationSeconds() { return settings::textOrEmpty(kR2TotalDuration); }

// Anything but an object removes the stored result, so one from an earlier login does not outlive
// a login that brought none.
void QNSettingData::saveR2LoginResult(const std::optional<platform::Json>& result) {
    if (result && result->is_object()) {
        settings::setObject(kR2LoginResult, *result);
    } else {
        settings::remove(kR2LoginResult);
    }
}

std::optional<platform::Json> QNSettingData::getR2LoginResult() {
    std::optional<platform::Json> result = settings::object(kR2LoginResult);
    if (!result || !result->is_object()) return std::nullopt;
    return result;
}

std::string QNSettingData::getR2LastLogoutFailTime() { return settings::textOrEmpty(kR2LastLogoutFailTime); }

void QNSettingData::saveR2FailedTime(const std::optional<std::string>& msTime) {
    // An empty time is passed on as no value, so empty and absent input have the same effect. The
    // reason below is treated alike.
    settings::setText(kR2FailedTime, isEmpty(msTime) ? std::nullopt : msTime);
}

void QNSettingData::saveR2FailedReason(const std::optional<std::string>& reason) {
    settings::setText(kR2FailedReason, isEmpty(reason) ? std::nullopt : reason);
}

std::optional<std::string> QNSettingData::getR2FailedReason() { return settings::text(kR2FailedReason); }

std::string QNSettingData::getR2StartResult() { return settings::textOrEmpty(kR2StartResult); }

// Only "Y" means yes, so the answer is false before anything is stored.
bool QNSettingData::isCMCCLoginWithR2() { return settings::text(kCMCCLoginWithR2) == "Y"; }

bool QNSettingData::isChinaNetLoginWithR2() { return settings::text(kChinaNetLoginWithR2) == "Y"; }

void QNSettingData::saveGetR2WithCoupon(bool withCoupon) { settings::setText(kR2WithCoupon, withCoupon ? "Y" : "N"); }

bool QNSettingData::isGetR2WithCoupon() { return settings::text(kR2WithCoupon) == "Y"; }

void QNSettingData::saveR2CouponCode(const std::optional<std::string>& code) { settings::setText(kR2CouponCode, code); }

std::string QNSettingData::getR2CouponCode() { return settings::textOrEmpty(kR2CouponCode); }

// An absent list leaves the stored one in place. saveAllowHost differs: there an absent list
// overwrites the stored one with empty text.
void QNSettingData::saveAllowLocation(const std::optional<std::string>& locations) {
    if (!locations) return;
    settings::setText(kAllowLocation, locations);
}

std::string QNSettingData::getAllowLocation() { return settings::textOrEmpty(kAllowLocation); }

void QNSettingData::saveAllowHost(const std::optional<std::string>& hosts) {
    settings::setText(kAllowHost, hosts.value_or(""));
}

std::string QNSettingData::getAllowHost() { return settings::textOrEmpty(kAllowHost); }

// ---- Package refresh and heartbeat ----

void QNSettingData::saveFlushPackageTime(int64_t seconds) {
    settings::setText(kFlushPackageTime, std::to_string(seconds));
}

// The -1 stands for no recorded refresh; needFlushPackage treats it, like 0, as due.
int64_t QNSettingData::getFlushPackageTime() { return storedNumber(kFlushPackageTime).value_or(-1); }

// Due once twelve hours have passed, the exact second included: with a refresh at 1000, a call at
// 44199 answers false and one at 44200 answers true.
bool QNSettingData::needFlushPackage() {
    int64_t last = getFlushPackageTime();
    if (last <= 0) return true;
    int64_t now = getCurTime();
    // A refresh stamped in the future (the clock was set back) is due now,
    // or the list would go stale until the clock caught up.
    return last > now || now - last >= kPackageRefreshSeconds;
}

void QNSettingData::saveLastSuccessFetchTime() { settings::setText(kLastFetchTime, std::to_string(getCurTime())); }

// Gives 0 when no fetch time is stored, so the time since then looks very long, not short.
int64_t QNSettingData::getLastSuccessFetchTime() { return storedNumber(kLastFetchTime).value_or(0); }

void QNSettingData::saveHeartbeatTimeInterval(int32_t seconds) {
    settings::setText(kHeartbeatInterval, std::to_string(seconds));
}

// Seconds, 60 until an interval has been saved. The stored text can hold a number wider than the
// return type, hence the clamp.
int32_t QNSettingData::getHeartbeatTimeInterval() {
    return settings::clampInt32(storedNumber(kHeartbeatInterval).value_or(kDefaultHeartbeatSeconds));
}
