#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/text/Json.h"

namespace platform {
struct HttpError;
}

// Small stateless helpers every subsystem uses: the diagnostic log, times and
// dates, versions, the Wi-Fi names, the province table and analytics events.
// What they remember lives in QNSettingData.
class QNCommon {
public:
    // Milliseconds, the unit of the server's times: a nanosecond time point
    // ends in 2262, and the expiry of a package sold for good lies beyond.
    using Date = std::chrono::time_point<std::chrono::system_clock, std::chrono::milliseconds>;

    // ---- Diagnostic log ("Library/Caches/log.log" under the app home) ----

    // Appends "\n\n<local time>:<message>" while the log is open; secrets are
    // redacted first. Safe from any thread. The log's own thread writes the
    // entries, in the order of the calls; the call returns at once.
    static void addLog(std::optional<std::string> message);
    // Returns once every entry and removal asked for before is on disk.
    static void flushLog();
    // Replaces each line holding a hidden password input by "XXX"; the empty
    // text for nothing.
    static std::string replacePwd(const std::optional<std::string>& text);
    // replacePwd, then every other password, password-like form value and
    // cookie value replaced by "XXX": what addLog writes.
    static std::string redactForLog(const std::string& text);
    // Removes the log file while the log is open (in its turn after the
    // entries before).
    static void deleteLogFile();
    // Whether a failed exchange is worth a failure record: no for the plain
    // network troubles (no route, unknown host, refused, timed out, dropped).
    static bool isRequestErrorNeedLog(const std::optional<platform::HttpError>& error);
    // Full path of the log file under the current app home.
    static std::string logFilePath();

    // ---- Time and dates ----

    // Milliseconds since 1970 as decimal text.
    static std::string getTime();
    // Whole days from now to the given ms time, truncated toward zero.
    static std::string getIntervalTime(int64_t msTime);
    static std::string getStringDateWithTimestamp(int64_t msTime);  // "MM/dd HH:mm"
    static std::string getYMDDateWithTimestamp(int64_t msTime);     // "MM月dd日"
    static std::string getStringWithDate(Date date);                 // "yyyy/MM/dd HH:mm"
    static std::string getStringWithSimpleDate(Date date);           // "MM/dd"
    // The current time as a Date, from the process clock.
    static Date now();
    // A value in [0, 0.999] in steps of 0.001.
    static double getRandrom();

    // ---- Application and device ----

    static std::string getAppVersion();
    static std::string getAppBuild();
    static std::string getIOSVersion();
    static bool hasBackgroudFetch();
    // Whether a system version text names a major version above 6.
    static bool versionHasBackgroundFetch(const std::string& systemVersion);
    static std::optional<std::string> getCellularProviderName();
    static std::string macaddress();

    // ---- Wi-Fi ----

    // {"SSID", "BSSID"} of the current Wi-Fi network, nothing when not on Wi-Fi.
    static std::optional<platform::Json> fetchSSIDInfo();
    static std::string getSSID();  // empty when not on Wi-Fi
    static std::string getMAC();   // the BSSID, "default_Mac" when there is none

    // ---- Texts and places ----

    // Whether the whole text is a mainland mobile number.
    static bool isPhoneNumInput(const std::string& text);
    // Two-letter province code: the access controller's code when one is
    // stored, else the code of the given province name, else "sh".
    static std::string getLocation(const std::optional<std::string>& provinceName);
    // Province name for a two-letter code; nothing for a code outside the table.
    static std::optional<std::string> provinceNameForCode(const std::string& code);
    // Looks the user's province and city up by IP address and stores them.
    // Blocking: run it off the main thread.
    static void initUserLocation();
    static bool isOpenBuy();
    static bool startWithForString(const std::optional<std::string>& prefix,
                                   const std::optional<std::string>& text);
    // A decoded portal page back as bytes whose charset declaration agrees
    // with them: GB declarations are rewritten to utf-8 and the page encoded
    // in UTF-8; other pages are encoded in oldEncoding (a charset name).
    static std::optional<std::string> getUTF8DataOldenc(const std::optional<std::string>& page,
                                                        const std::string& oldEncoding);

    // ---- Analytics ----

    static void mobClickEventAttributes(const std::string& eventName,
                                        const std::optional<std::map<std::string, std::string>>& attributes);
};
