#include "core/SettingStore.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include "core/QNCommon.h"
#include "platform/store/UserDefaults.h"

namespace core::settings {

using platform::Json;
using platform::UserDefaults;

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

// Settings change in bursts (a login stores a dozen of them): the store's
// writer puts each burst down in one synced write, off the caller's thread.
void writeOut(UserDefaults& store) {
    static const bool observing = [] {
        UserDefaults::setWriteObserver(reportWrite);
        return true;
    }();
    (void)observing;
    store.synchronizeSoon();
}

}  // namespace

std::optional<std::string> text(const std::string& key) {
    std::optional<Json> value = UserDefaults::standard().object(key);
    if (!value) return std::nullopt;
    if (value->is_string()) return value->get<std::string>();
    if (value->is_number_integer()) return std::to_string(value->get<int64_t>());
    if (value->is_number()) return platform::dumpJson(*value);
    return std::nullopt;
}

std::string textOrEmpty(const std::string& key) { return text(key).value_or(std::string()); }

void setText(const std::string& key, const std::optional<std::string>& value) {
    UserDefaults& store = UserDefaults::standard();
    if (value) {
        store.set(key, Json(*value));
    } else {
        store.remove(key);
    }
    writeOut(store);
}

std::optional<Json> object(const std::string& key) { return UserDefaults::standard().object(key); }

void setObject(const std::string& key, const Json& value) {
    UserDefaults& store = UserDefaults::standard();
    store.set(key, value);
    writeOut(store);
}

void remove(const std::string& key) {
    UserDefaults& store = UserDefaults::standard();
    store.remove(key);
    writeOut(store);
}

void flush() { writeOut(UserDefaults::standard()); }

void flush(UserDefaults& store) { writeOut(store); }

std::mutex& readModifyWriteMutex() {
    static std::mutex mu;
    return mu;
}

std::string describe(const std::optional<std::string>& value) { return value ? *value : "(null)"; }

}  // namespace core::settings
