/*
 * Keeps an on-off flag for logging together with a single stored failure record. Logging counts as
 * on until the flag says otherwise; storing a record switches it off, so later failures are turned
 * away at the first check until saveLogOpenFlag(true) is called.
 */
#include "core/LastResult.h"
#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "core/SettingStore.h"
#include "platform/net/Http.h"

namespace settings = core::settings;

namespace {

constexpr const char* kLogOpenFlag = "log_open_flag";
constexpr const char* kLogErrorCode = "log_error_code";

}  // namespace

bool QNSettingData::isLogOpen() {
    // Asked for every log line, from any thread.
    static auto* last = new core::LastResult<platform::UserDefaults::Stamp, bool>;
    return last->get(settings::stamp(), [] {
        std::optional<std::string> flag = settings::text(kLogOpenFlag);
        // An absent flag means on. Once one is stored, any text other than "true" means off.
        return !flag || *flag == "true";
    });
}

void QNSettingData::saveLogOpenFlag(bool open) { settings::setText(kLogOpenFlag, open ? "true" : "false"); }

void QNSettingData::saveLogErrorCodeLocationWlanHostOpCodeCidError(
    const std::optional<std::string>& ssid, const std::optional<std::string>& location,
    const std::optional<std::string>& wlanHost, const std::optional<std::string>& opCode,
    const std::optional<std::string>& cid, const std::optional<platform::HttpError>& error) {
    if (!isLogOpen()) return;
    if (!ssid || !location || !wlanHost || !opCode || !cid) return;
    // A failure that comes without an error is still recorded, just without the three error
    // members.
    if (error && !QNCommon::isRequestErrorNeedLog(error)) return;

    // One record at a time: the check and the store must not interleave with
    // a failure recorded on another thread.
    std::lock_guard lock(settings::readModifyWriteMutex());
    std::optional<platform::Json> existing = settings::object(kLogErrorCode);
    // An empty text counts as no record. Anything else stays as it is, so the earliest failure is
    // the one kept.
    if (existing && !(existing->is_string() && existing->get<std::string>().empty())) return;

    platform::Json record = platform::Json::object();
    record["ssid"] = *ssid;
    record["location"] = *location;
    record["wlanHost"] = *wlanHost;
    record["opCode"] = *opCode;
    if (error) {
        record["errorDomain"] = error->domain;
        record["errorCode"] = std::to_string(error->code);
        record["errorMsg"] = error->message;
    }
    settings::setObject(kLogErrorCode, record);
    saveLogOpenFlag(false);
}
