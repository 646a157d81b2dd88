#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/text/Json.h"

namespace platform {
struct HttpError;
}

class QNCountBean;

// Names of the fetch throttles (shouldGetInfoByEventName), used as keys.
inline constexpr const char* QN_GET_SHARE_INFO_EVENT_NAME = "QN_GET_SHARE_INFO_EVENT_NAME";
inline constexpr const char* QN_GET_ACTIVITY_LIST_EVENT = "QN_GET_ACTIVITY_LIST_EVENT";
inline constexpr const char* QN_GET_DATA_TYPE_PACKAGE = "QN_GET_DATA_TYPE_PACKAGE";

// Posted on the main thread when what QNCommon::isOpenBuy answers may have
// changed: the server's purchase flag, or a first login at an own-brand
// hotspot, was stored anew.
inline constexpr const char* kQNNotificationOpenBuyChanged = "QNNotificationOpenBuyChanged";

// The key of the China Mobile portal's saved logout form (QNCMCCWisprParam
// keeps it; the China Mobile logout clears it).
inline constexpr const char* QN_CMCC_LOGOUT_FORM_KEY = "CMCC_LOGIN_PARAM_DIC";

// The persistent store of settings and session state: one small get, save or
// clear operation per key over the standard user-defaults store. Every change
// is in force before the operation returns, and the session state a later
// logout needs is in the file by then too (core/SettingStore.h); every getter
// reads the store anew and answers its key's default when the key is absent.
//
// The operations are grouped by the state they keep; each group lives in its
// own source file (QNSettingData*.cpp).
class QNSettingData {
public:
    // Seconds since 1970, fraction dropped.
    static int64_t getCurTime();

    // ---- Account (QNSettingData.cpp) ----

    static void saveUserPhone(const std::optional<std::string>& phone);  // nothing removes the key
    static std::optional<std::string> getUserPhone();
    static void saveUserID(const std::optional<std::string>& userID);
    static std::string getUserID();  // "" means signed out
    static void saveUserToken(const std::optional<std::string>& token);
    static std::optional<std::string> getUserToken();
    static void saveMaskPhone(const std::optional<std::string>& maskPhone);
    static std::optional<std::string> getMaskPhone();
    // Stores the current time in ms.
    static void saveUserLoginTimestamp();
    // The stored sign-in time in ms; stores and answers the current time when
    // there is none.
    static std::string getUserLoginTimestamp();
    // Signs out: removes token, phone and user id (the masked number stays).
    static void clearUserLoginData();

    // ---- Installation (QNSettingData.cpp) ----

    // The client id lives under a key named by the build number, so a new
    // build starts without one and registers again.
    static void setCID(const std::string& cid);
    static std::string getCID();
    // The private signing key, stored enciphered under the client id and
    // the local key.
    static void setPrivateKey(const std::string& privateKey);
    // The key in the clear; "" when absent or not decipherable (and then the
    // key is marked invalid).
    static std::string getPrivateKey();
    static void savePrivateKeyValid(bool valid);
    static bool isPrivateKeyValid();
    static void addInitFailTimes();
    static int32_t getInitFailTimes();
    static void clearInitFailTimes();

    // ---- Location (QNSettingData.cpp) ----

    // Nothing or the empty text leaves the stored province.
    static void setUserProvince(const std::optional<std::string>& province);
    static std::string getUserProvince();
    // Stores the province named by a two-letter code; other codes change nothing.
    static void setUserProvinceCode(const std::optional<std::string>& code);
    // The two-letter code of the user's province, never empty ("sh" at worst).
    static std::string getUserProvinceCode();
    // Stores the city with "市" appended unless it already ends with it;
    // nothing or the empty text leaves the stored city.
    static void setUserCity(const std::optional<std::string>& city);
    static std::string getUserCity();
    // Province code taken from the portal's access-controller name.
    static void saveUserLoactionByAcName(const std::optional<std::string>& code);
    static std::optional<std::string> getUserLoactionByAcName();

    // ---- Logged-in marks of this access point and address (QNSettingData.cpp) ----

    // Written by the carrier session (core/QNCarrierSession.h) alone.
    static bool isLogined();

    // ---- Diagnostic log (QNSettingDataLog.cpp) ----

    static bool isLogOpen();
    static void saveLogOpenFlag(bool open);
    // Records the first portal failure worth recording and closes the log.
    static void saveLogErrorCodeLocationWlanHostOpCodeCidError(
        const std::optional<std::string>& ssid, const std::optional<std::string>& location,
        const std::optional<std::string>& wlanHost, const std::optional<std::string>& opCode,
        const std::optional<std::string>& cid, const std::optional<platform::HttpError>& error);

    // ---- Client configuration (QNSettingDataConfig.cpp) ----

    // Whether purchase features are shown: "0" or "1"; other texts are
    // ignored. A change posts kQNNotificationOpenBuyChanged, as a first
    // login at an own-brand hotspot does.
    static void saveConfig(const std::optional<std::string>& flag);
    static std::optional<std::string> getConfig();
    // Whether this build has ever logged in at an own-brand hotspot.
    static void saveHasLoginQuorelWiFi();
    static bool getHasLoginQuorelWiFi();
    // The server's client configuration; nothing, another kind of value and
    // an empty dictionary are ignored.
    static void saveClientConfig(const std::optional<platform::Json>& config);
    static platform::Json getClientConfig();  // an empty dictionary when none
    // Minutes below which the add-duration request may be sent (default 90).
    static int64_t getR2FeeDefaultDuration();
    // Minutes named in the daily free-duration alert (default 30).
    static int64_t getGiveDuration();
    static bool getHasClickAd();

    // ---- Fetch throttles (QNSettingDataConfig.cpp) ----

    // Stamps the share-information and activity-list names; other names
    // store nothing.
    static void saveGetInfoByEventName(const std::string& name);
    // Whether the data of that name should be fetched now: nothing stamped,
    // the time passed, or a stamp in the future (a clock set back must not
    // block fetching until it catches up).
    static bool shouldGetInfoByEventName(const std::string& name);

    // ---- Sharing (QNSettingDataConfig.cpp) ----

    // A dictionary is stored and its "shareImg" and "activityImg" pictures
    // are downloaded (blocking: run it off the main thread) and saved as PNG
    // in Documents; a picture that cannot be fetched or decoded removes its
    // path. Anything else removes the stored dictionary only.
    static void saveShareInfo(const std::optional<platform::Json>& info);
    static platform::Json getShareInfo();
    // The saved share picture, else the shipped default picture.
    static std::string getShareImg();
    static std::optional<std::string> getShareActivityImg();
    static void saveShowShareViewWithEventId(const std::optional<std::string>& eventId);
    static std::optional<std::string> getLastShareEventId();
    static void saveShouldShowShareView(bool show);
    static bool shouldShowShareView();

    // ---- Interface state, counters and push (QNSettingDataConfig.cpp) ----

    // Adds the amount to the rating weight.
    static void saveEvaluateWeight(int64_t amount);
    static int64_t getEvaluateWeight();
    static void clearEvaluateWeight();
    // An array of ticker messages; anything else is ignored.
    static void saveNotificationMsg(const std::optional<platform::Json>& messages);
    static std::optional<platform::Json> getNotificationMsg();
    static void clearNotificationMsg();
    static std::string getMaxMsgId();  // "0" when none
    static void saveUserBeansCache(int64_t beans);
    static int64_t getUserBeansCache();
    static void saveCouponNum(int64_t count);
    static int64_t getLastCouponNum();
    // The help overlays: nothing answered means "show it"; the saves mark
    // them shown.
    static void saveShouldShowHelpView();
    static std::optional<std::string> shouldShowHelpView();
    static void saveShowCouponHelpView();
    static std::optional<std::string> shouldShowCouponHelpView();
    static void saveNotifyFreeDurationToday();
    static bool hasNotifyFreeDurationToday();
    static void savePushToken(const std::optional<std::string>& token);
    static std::optional<std::string> getPushToken();
    static void savePushTokenFlag(bool uploaded);
    static bool getPushTokenFlag();

    // ---- Session clock and portal (QNSettingDataSession.cpp) ----

    // The online clock's start, written by the carrier session
    // (core/QNCarrierSession.h) alone: with the transition that starts it.
    static int64_t getStartTime();  // 0 when none
    static int32_t getUsedTime();   // seconds since the start
    // Whole minutes left of the grant; 0 when no grant duration is stored.
    static int32_t getRemainderTime();
    static void saveNetStatus(const std::optional<std::string>& status);
    static std::optional<std::string> getNetStatus();
    static std::optional<std::string> getLogoutUrl();
    // The China Mobile login's fields and its saved logout form, which the
    // carrier session forgets once its logout let the device go.
    static std::vector<std::string> cmccUserLoginDataKeys();

    // ---- Lent-account grant (QNSettingDataSession.cpp) ----

    // The account, its carrier, code, session id, durations, account id
    // and local save time-out are written by the carrier session
    // (core/QNCarrierSession.h) alone.
    // The account data while it is younger than the local save time-out.
    // Older data is answered as nothing and goes, and the time-out falls
    // back to 5 minutes (as it does whenever nothing is saved), through the
    // carrier session's machine; a read of a live account writes nothing.
    static std::optional<std::string> getR2CountData();
    // The deciphered account of getR2CountData: nothing without data; an
    // invalid record when the data does not decipher.
    static std::shared_ptr<QNCountBean> getR2CountBean();
    static std::shared_ptr<QNCountBean> getCMCCR2CountBean();
    static std::shared_ptr<QNCountBean> getChinaNetR2CountBean();
    static int32_t getR2CountDataCode();  // -1 when none
    static std::string getR2CountDataType();
    static int32_t getR2LocalSaveTimeOut();  // minutes, 5 when none
    static std::string getR2SessionID();
    static std::string getR2Rid();
    static std::string getRid();
    // Seconds as decimal text; the getters without "Seconds" answer whole
    // minutes, "" when none.
    static std::string getR2Duration();
    static std::string getR2DurationSeconds();
    static std::string getR2TotalDuration();
    static std::string getR2TotalDurationSeconds();
    // {"opCode", "opReason", "wlanHost", "packageInfo"}; nothing (or another
    // kind of value) removes it.
    static void saveR2LoginResult(const std::optional<platform::Json>& result);
    static std::optional<platform::Json> getR2LoginResult();
    // Written by the carrier session (core/QNCarrierSession.h) alone.
    static std::string getR2LastLogoutFailTime();
    static void saveR2FailedTime(const std::optional<std::string>& msTime);  // nothing or "" removes it
    static void saveR2FailedReason(const std::optional<std::string>& reason);  // nothing or "" removes it
    static std::optional<std::string> getR2FailedReason();
    // "Y"/"N"; written by the carrier session alone.
    static std::string getR2StartResult();
    // "Y"/"N"; written by the carrier session alone.
    static bool isCMCCLoginWithR2();
    static bool isChinaNetLoginWithR2();
    static void saveGetR2WithCoupon(bool withCoupon);
    static bool isGetR2WithCoupon();
    static void saveR2CouponCode(const std::optional<std::string>& code);  // nothing removes it
    static std::string getR2CouponCode();
    // Province codes and portal hosts the grant may be used with; "" = any.
    // Pass nothing for a JSON null: the location save then keeps the stored
    // list, the host save stores "".
    static void saveAllowLocation(const std::optional<std::string>& locations);
    static std::string getAllowLocation();
    static void saveAllowHost(const std::optional<std::string>& hosts);
    static std::string getAllowHost();

    // ---- Package refresh and heartbeat (QNSettingDataSession.cpp) ----

    static void saveFlushPackageTime(int64_t seconds);
    static int64_t getFlushPackageTime();  // -1 when none
    // Whether the purchased-package list is due for a refresh (12 hours).
    static bool needFlushPackage();
    // Stores now as the last heartbeat reply of background fetch.
    static void saveLastSuccessFetchTime();
    static int64_t getLastSuccessFetchTime();  // 0 when none
    static void saveHeartbeatTimeInterval(int32_t seconds);
    static int32_t getHeartbeatTimeInterval();  // 60 when none
};
