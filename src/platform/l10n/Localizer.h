#pragma once

#include <map>
#include <string>

#include "platform/l10n/Format.h"
#include "platform/text/Json.h"

namespace platform {

// Texts by key for alerts and progress messages, read from
// resources/strings/zh-Hans.json (one JSON object of key to text).
class Localizer {
public:
    // The application's table, read once from the resources folder.
    static const Localizer& shared();

    explicit Localizer(const std::string& file);
    explicit Localizer(const Json& table);

    // The text of key; the key itself when the table has no text for it.
    std::string text(const std::string& key) const;
    bool has(const std::string& key) const;
    // Why the file could not be used (see readResourceTable); empty when it was.
    const std::string& loadError() const { return loadError_; }

    // The text of key used as a format for args (see formatText): outside
    // texts go in as arguments only.
    template <class... Args>
    std::string format(const std::string& key, const Args&... args) const {
        return formatText(text(key), args...);
    }

private:
    void fill(const Json& table);
    std::map<std::string, std::string> texts_;
    std::string loadError_;
};

// The text of key in the application's own table: what a screen or a flow
// shows the user.
std::string localized(const std::string& key);

}  // namespace platform
