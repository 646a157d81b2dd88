#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/Json.h"

namespace platform {

// Every host, portal table and key the application uses. The defaults live in
// resources/config/default.json; an overlay (--config FILE or $QN_CONFIG, or
// the configuration the simulated world writes) replaces values key by key.
// Nothing else reads host names or keys from code.
//
// Keys are dotted paths into the JSON object ("hosts.api", "keys.localKeyTable");
// a number selects an array element ("services.probeSites.0").
//
// Overlay rules: objects merge key by key; arrays and scalars replace. The
// defaults fix the shape: a key the defaults lack, or a value of another JSON
// type than the default's (integers do for a number with a fraction, a null
// default takes anything), is refused. An empty object in the defaults is an
// open table whose keys the overlay chooses.
class AppConfig {
public:
    // Loads the defaults and, when overlayPath is not empty, the overlay.
    // On failure returns a message naming the file and the key at fault and
    // leaves the current configuration as it was.
    static std::optional<std::string> load(const std::string& overlayPath = "");
    // Same as load, with the overlay given as an object instead of a file.
    static std::optional<std::string> loadWithOverlay(const Json& overlay);

    // The current configuration; the defaults alone until load succeeds.
    // The reference stays valid after a later load (which makes a new one).
    static const AppConfig& get();

    // Typed reads. A key that is missing or of another type gives the empty
    // value (and one line on stderr naming it), never a crash.
    std::string string(std::string_view path) const;
    int64_t integer(std::string_view path) const;
    bool boolean(std::string_view path) const;
    std::vector<std::string> strings(std::string_view path) const;
    Json value(std::string_view path) const;  // null when missing
    bool has(std::string_view path) const;
    // The value in place, nullptr when missing: for a reader that wants no
    // copy and no complaint.
    const Json* find(std::string_view path) const;

    const Json& raw() const { return root_; }

    explicit AppConfig(Json root) : root_(std::move(root)) {}

private:
    static std::optional<std::string> install(const Json* overlay, const std::string& source);
    Json root_;
};

}  // namespace platform
