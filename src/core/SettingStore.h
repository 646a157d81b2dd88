#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "platform/text/Json.h"

namespace platform {
class UserDefaults;
}

// The few primitives every QNSettingData key is built from, over the standard
// user-defaults store. Every change is in force at once and written out soon
// after, on the store's writer thread.
namespace core::settings {

// The stored text; numbers read as decimal text; nothing when the key is
// absent or holds another kind of value.
std::optional<std::string> text(const std::string& key);
// The stored text, or the empty text when there is none.
std::string textOrEmpty(const std::string& key);
// Stores the text, or removes the key for nothing; then writes the store out.
void setText(const std::string& key, const std::optional<std::string>& value);

std::optional<platform::Json> object(const std::string& key);
void setObject(const std::string& key, const platform::Json& value);

void remove(const std::string& key);
// Has the store written out soon; a failed write is reported in the log.
void flush();
void flush(platform::UserDefaults& store);

// Held by the operations that read a key and write it back (counters,
// first-use stamps, one-record-at-a-time records), so that two threads
// cannot lose each other's update.
std::mutex& readModifyWriteMutex();

// "%@" of a value that may be nothing, as log lines show it.
std::string describe(const std::optional<std::string>& value);

}  // namespace core::settings
