#include "core/SettingStore.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include "core/QNCarrierSession.h"
#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "platform/store/UserDefaults.h"

namespace core::settings {

using platform::Json;
using platform::UserDefaults;
using platform::UserDefaultsHandle;

namespace {

// A save that fails (read-only home, a directory in the file's place) keeps
// the change in memory only; the log says so once per run of failures, so
// that a lost setting can be told from one never made.
std::atomic<bool> gSaveFailing{false};

void reportWrite(const UserDefaults& store, bool ok, int error) {
    if (ok) {
        gSaveFailing.store(false);
        return;
    }
    if (!gSaveFailing.exchange(true)) {
        QNCommon::addLog("[QNSettingData][synchronize][error]设置保存失败:" + store.filePath() + " (" +
                         std::strerror(error) + ")");
    }
}

// The state a later logout needs, should the process be killed before it:
// a China Mobile session can be closed only with its logout form, a China
// Telecom or own-brand one with its logout address; the session id, the kind
// of session and the online clock's start and lent durations go into the
// stop report and the screen's state after a restart. Lost with an unwritten
// burst, they would leave the portal session open for good. The logged-in
// marks belong here too; their keys are addresses, so the carrier session
// writes them through itself (flushNow).
constexpr std::string_view kMustSurviveKill[] = {
    QN_CMCC_LOGOUT_FORM_KEY,
    "QN_LOGOUT_URL",
    "QN_CMCC_R2_SESSIONID",
    "get_CMCC_lastlogin_user2",
    "get_ChinaNet_lastlogin_user2",
    "QN_NET_WORK_START_TIME",
    "QN_CMCC_R2_Duration",
    "QN_CMCC_R2_TotalDuration",
};

void observeWrites() {
    static const bool observing = [] {
        UserDefaults::setWriteObserver(reportWrite);
        return true;
    }();
    (void)observing;
}

// Settings change in bursts (a login stores a dozen of them): the store's
// writer puts each burst down in one synced write, off the caller's thread.
// What must survive a kill is written here and now, and synced by the writer.
void writeOut(UserDefaults& store, bool now = false) {
    observeWrites();
    if (!now) {
        store.synchronizeSoon();
        return;
    }
    if (!store.writeThrough()) reportWrite(store, false, errno);
}

}  // namespace

bool mustSurviveKill(std::string_view key) {
    for (std::string_view durable : kMustSurviveKill) {
        if (key == durable) return true;
    }
    // The lent session's own record decides when the session ends; lost, the
    // session would outlive its time after a restart.
    for (std::string_view durable : QNCarrierSession::kKeys) {
        if (key == durable) return true;
    }
    return false;
}

std::optional<std::string> text(std::string_view key) {
    // Read in place: the lent account, read several times a join, is a long
    // text.
    return UserDefaults::standard().read(key, [](const Json* value) -> std::optional<std::string> {
        if (!value) return std::nullopt;
        if (value->is_string()) return value->get_ref<const std::string&>();
        if (value->is_number_integer()) return std::to_string(value->get<int64_t>());
        if (value->is_number()) return platform::dumpJson(*value);
        return std::nullopt;
    });
}

std::string textOrEmpty(std::string_view key) { return text(key).value_or(std::string()); }

void setText(const std::string& key, const std::optional<std::string>& value) {
    UserDefaultsHandle store = UserDefaults::standard();
    if (value) {
        store.set(key, Json(*value));
    } else {
        store.remove(key);
    }
    writeOut(*store, mustSurviveKill(key));
}

std::optional<Json> object(const std::string& key) { return UserDefaults::standard().object(key); }

UserDefaults::Stamp stamp() { return UserDefaults::standard().stamp(); }

void setObject(const std::string& key, const Json& value) {
    UserDefaultsHandle store = UserDefaults::standard();
    if (!store.set(key, value)) {
        QNCommon::addLog("[QNSettingData][save][error]" + key +
                         " not saved: the value nests deeper than the settings file can hold");
        return;
    }
    writeOut(*store, mustSurviveKill(key));
}

void remove(const std::string& key) {
    UserDefaultsHandle store = UserDefaults::standard();
    store.remove(key);
    writeOut(*store, mustSurviveKill(key));
}

void setTexts(std::initializer_list<TextValue> values) { setTexts(std::span<const TextValue>(values.begin(), values.size())); }

void setTexts(std::span<const TextValue> values) {
    UserDefaultsHandle store = UserDefaults::standard();
    bool now = false;
    for (const auto& [key, value] : values) {
        if (value) {
            store.set(std::string(key), Json(*value));
        } else {
            store.remove(std::string(key));
        }
        now = now || mustSurviveKill(key);
    }
    writeOut(*store, now);
}

void setValues(std::span<const JsonValue> values) {
    UserDefaultsHandle store = UserDefaults::standard();
    bool now = false;
    for (const auto& [key, value] : values) {
        if (!value) {
            store.remove(std::string(key));
        } else if (!store.set(std::string(key), *value)) {
            QNCommon::addLog("[QNSettingData][save][error]" + std::string(key) +
                             " not saved: the value nests deeper than the settings file can hold");
        }
        now = now || mustSurviveKill(key);
    }
    writeOut(*store, now);
}

void removeKeys(std::initializer_list<std::string_view> keys) {
    UserDefaultsHandle store = UserDefaults::standard();
    bool now = false;
    for (std::string_view key : keys) {
        store.remove(std::string(key));
        now = now || mustSurviveKill(key);
    }
    writeOut(*store, now);
}

void flush() { writeOut(*UserDefaults::standard()); }

void flushNow() { writeOut(*UserDefaults::standard(), true); }

void flush(UserDefaults& store) { writeOut(store); }

std::mutex& readModifyWriteMutex() {
    static std::mutex mu;
    return mu;
}

std::string describe(const std::optional<std::string>& value) { return value ? *value : "(null)"; }

}  // namespace core::settings
