#pragma once

#include <initializer_list>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/store/UserDefaults.h"
#include "platform/text/Json.h"

// The few primitives every QNSettingData key is built from, over the standard
// user-defaults store. Every change is in force at once. A change of a key
// that must survive a kill (below) is in the file before its setter returns;
// the others are written out with their burst, soon after, on the store's
// writer thread, which also syncs the file to the device.
namespace core::settings {

// Whether a change of the key must reach the file before its setter returns:
// the state a later logout needs should the process be killed first (see the
// list in SettingStore.cpp, the one place that names them).
bool mustSurviveKill(std::string_view key);

// The stored text; numbers read as decimal text; nothing when the key is
// absent or holds another kind of value.
std::optional<std::string> text(std::string_view key);
// The stored text, or the empty text when there is none.
std::string textOrEmpty(std::string_view key);
// Stores the text, or removes the key for nothing; then writes the store out.
void setText(const std::string& key, const std::optional<std::string>& value);

std::optional<platform::Json> object(const std::string& key);

// The standard store's stamp: a value worked out from several keys may be
// kept for as long as the stamp stays the same (core::LastResult).
platform::UserDefaults::Stamp stamp();
void setObject(const std::string& key, const platform::Json& value);

// Stores several texts (nothing removes the key), written out once for all
// of them.
using TextValue = std::pair<std::string_view, std::optional<std::string>>;
void setTexts(std::span<const TextValue> values);
void setTexts(std::initializer_list<TextValue> values);
// Stores several values, objects among them (nothing removes the key),
// written out once for all of them.
using JsonValue = std::pair<std::string_view, std::optional<platform::Json>>;
void setValues(std::span<const JsonValue> values);

void remove(const std::string& key);
// Removes the keys in one change, written out as the keys require.
void removeKeys(std::initializer_list<std::string_view> keys);
// Has the store written out soon; a failed write is reported in the log.
void flush();
void flush(platform::UserDefaults& store);
// Has the file hold the store before it returns, as for a key that must
// survive a kill: for the logged-in marks, whose keys are the device's
// addresses and so cannot be listed.
void flushNow();

// Held by the operations that read a key and write it back (counters,
// first-use stamps, one-record-at-a-time records), so that two threads
// cannot lose each other's update.
std::mutex& readModifyWriteMutex();

// "%@" of a value that may be nothing, as log lines show it.
std::string describe(const std::optional<std::string>& value);

}  // namespace core::settings
