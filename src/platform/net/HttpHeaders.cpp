/*
 * Keeps reply fields in a plain list in arrival order and answers lookups by scanning it with a
 * case-insensitive name comparison, so repeated fields need no special storage.
 */
#include "platform/net/HttpHeaders.h"

#include <cctype>

namespace platform {

bool HttpHeaders::equalNames(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // The casts matter where char is signed: a byte above 0x7F would reach tolower as a
        // negative value, which is undefined.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

void HttpHeaders::add(std::string name, std::string value) {
    fields_.emplace_back(std::move(name), std::move(value));
}

std::optional<std::string> HttpHeaders::get(std::string_view name) const {
    std::optional<std::string> out;
    for (const auto& [n, v] : fields_) {
        if (!equalNames(n, name)) continue;
        // Tests whether a value was found, not whether it has text: "" followed by "b" gives ",
        // b".
        if (out) {
            out->append(", ");
            out->append(v);
        } else {
            out = v;
        }
    }
    return out;
}

std::vector<std::string> HttpHeaders::values(std::string_view name) const {
    std::vector<std::string> out;
    for (const auto& [n, v] : fields_) {
        if (equalNames(n, name)) out.push_back(v);
    }
    return out;
}

bool HttpHeaders::has(std::string_view name) const {
    for (const auto& f : fields_) {
        if (equalNames(f.first, name)) return true;
    }
    return false;
}

}  // namespace platform
