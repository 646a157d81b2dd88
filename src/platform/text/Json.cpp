/*
 * Reads JSON text without exceptions and gives typed access to the members of an object. Both
 * parsers run the bracket count of jsonDepthWithin first, so text nested too deep is turned down
 * before the library builds a value from it. JsonFields looks members up through member(), and a
 * member of the wrong type is put into words with jsonTypeName and kept in fault_. Several fields
 * can therefore be read in a row and fault() checked once at the end.
 */
#include "platform/text/Json.h"

#include <set>
#include <vector>

namespace platform {

// Counts brackets without checking that they pair up. With maxDepth 2, "[[1]]" passes, while "[[["
// fails at the third bracket, when depth becomes 3.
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
            // The test for depth > 0 keeps a stray closing bracket from wrapping the unsigned
            // count.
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
            // A key event belongs to the innermost open object, so a new object gets its own set,
            // and the same key in an outer and an inner object is no duplicate.
            open.emplace_back();
        } else if (event == Json::parse_event_t::object_end) {
            if (!open.empty()) open.pop_back();
        } else if (event == Json::parse_event_t::key && !open.empty() && parsed.is_string()) {
            // insert() gives false in second for a key already in the set. The first duplicate is
            // kept and parsing goes on to the end.
            if (!open.back().insert(parsed.get<std::string>()).second && !duplicate) duplicate = parsed.get<std::string>();
        }
        return true;
    };
    Json j = Json::parse(text, watch, /*allow_exceptions=*/false);
    if (j.is_discarded()) return std::nullopt;
    // Malformed text has already returned above, with duplicateKey left untouched.
    if (duplicate) {
        if (duplicateKey) *duplicateKey = *duplicate;
        return std::nullopt;
    }
    return j;
}

std::string dumpJson(const Json& value, int indent) {
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

const char* jsonTypeName(const Json& value) {
    switch (value.type()) {
        case Json::value_t::string: return "text";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return "an integer";
        case Json::value_t::number_float: return "a number";
        case Json::value_t::boolean: return "a Boolean";
        case Json::value_t::object: return "an object";
        case Json::value_t::array: return "an array";
        case Json::value_t::null: return "null";
        default: return "an unknown value";
    }
}

JsonFields::JsonFields(const Json& object) : object_(object) {
    if (!object_.is_object()) fault_ = std::string("it is ") + jsonTypeName(object_) + ", not an object";
}

// The pointer leads into object_ itself. A member that holds JSON null is present, so the lookups
// report it as a fault rather than as missing.
const Json* JsonFields::member(const char* key) const {
    if (!object_.is_object()) return nullptr;
    auto it = object_.find(key);
    return it == object_.end() ? nullptr : &*it;
}

void JsonFields::wrongType(const char* key, const Json& found, const char* wanted) {
    if (!fault_) fault_ = "\"" + std::string(key) + "\" is " + jsonTypeName(found) + ", not " + wanted;
}

std::string JsonFields::text(const char* key, const std::string& fallback) {
    const Json* v = member(key);
    if (!v) return fallback;
    if (!v->is_string()) {
        wrongType(key, *v, "text");
        return fallback;
    }
    return v->get<std::string>();
}

bool JsonFields::boolean(const char* key, bool fallback) {
    const Json* v = member(key);
    if (!v) return fallback;
    if (!v->is_boolean()) {
        wrongType(key, *v, "a Boolean");
        return fallback;
    }
    return v->get<bool>();
}

int64_t JsonFields::integer(const char* key, int64_t fallback) {
    const Json* v = member(key);
    if (!v) return fallback;
    // The library's is_number_integer() is true for unsigned values too, so this test has to come
    // first. 9223372036854775808, one more than INT64_MAX, gives the fallback and a fault here
    // instead of being forced into int64_t.
    if (v->is_number_unsigned()) {
        const uint64_t u = v->get<uint64_t>();
        if (u <= static_cast<uint64_t>(INT64_MAX)) return static_cast<int64_t>(u);
        if (!fault_) fault_ = "\"" + std::string(key) + "\" is an integer too large";
        return fallback;
    }
    if (v->is_number_integer()) {
        return v->get<int64_t>();
    }
    // A float ends here even when it is whole: 3.0 counts as "a number", not an integer.
    wrongType(key, *v, "an integer");
    return fallback;
}

}  // namespace platform
