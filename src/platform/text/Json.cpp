#include "platform/text/Json.h"

#include <set>
#include <vector>

namespace platform {

bool jsonDepthWithin(std::string_view text, size_t maxDepth) {
    size_t depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;  // the escaped character cannot end the string
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

std::optional<Json> parseJson(const std::string& text) {
    if (!jsonDepthWithin(text)) return std::nullopt;
    Json j = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded()) return std::nullopt;
    return j;
}

std::optional<Json> parseJsonWithoutDuplicateKeys(const std::string& text, std::string* duplicateKey) {
    if (!jsonDepthWithin(text)) return std::nullopt;
    // The keys seen so far in each object still open.
    std::vector<std::set<std::string>> open;
    std::optional<std::string> duplicate;
    Json::parser_callback_t watch = [&](int, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::object_start) {
            open.emplace_back();
        } else if (event == Json::parse_event_t::object_end) {
            if (!open.empty()) open.pop_back();
        } else if (event == Json::parse_event_t::key && !open.empty() && parsed.is_string()) {
            if (!open.back().insert(parsed.get<std::string>()).second && !duplicate) duplicate = parsed.get<std::string>();
        }
        return true;
    };
    Json j = Json::parse(text, watch, /*allow_exceptions=*/false);
    if (j.is_discarded()) return std::nullopt;
    if (duplicate) {
        if (duplicateKey) *duplicateKey = *duplicate;
        return std::nullopt;
    }
    return j;
}

std::string dumpJson(const Json& value, int indent) {
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace platform
