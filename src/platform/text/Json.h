#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace platform {

// Property-list values, JSON objects, dictionaries and arrays.
using Json = nlohmann::json;

// Parses text as JSON; nothing when it is not JSON. Never throws.
std::optional<Json> parseJson(const std::string& text);
// Compact JSON text; invalid UTF-8 is replaced rather than thrown on.
std::string dumpJson(const Json& value, int indent = -1);

}  // namespace platform
