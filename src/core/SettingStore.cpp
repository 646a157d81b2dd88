#include "core/SettingStore.h"

#include "platform/store/UserDefaults.h"

namespace core::settings {

using platform::Json;
using platform::UserDefaults;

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
    store.synchronize();
}

std::optional<Json> object(const std::string& key) { return UserDefaults::standard().object(key); }

void setObject(const std::string& key, const Json& value) {
    UserDefaults& store = UserDefaults::standard();
    store.set(key, value);
    store.synchronize();
}

void remove(const std::string& key) {
    UserDefaults& store = UserDefaults::standard();
    store.remove(key);
    store.synchronize();
}

void flush() { UserDefaults::standard().synchronize(); }

std::mutex& readModifyWriteMutex() {
    static std::mutex mu;
    return mu;
}

std::string describe(const std::optional<std::string>& value) { return value ? *value : "(null)"; }

}  // namespace core::settings
