#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text/Json.h"

// Where a China Mobile hotspot stands, read from its access controller's
// name ("1037.0571.571.00": its second dot-separated field is the telephone
// area code, its third the province code), and the splitting of a portal
// address's query.
class QNLocationFromWlanUtil {
public:
    // Two-letter province code of the third field. Empty text for an absent
    // or empty name or one of fewer than three fields; nothing when the field
    // is not a known code.
    static std::optional<std::string> getLocationFromAcname(const std::optional<std::string>& acname);
    // City name of the second field, by the same rules.
    static std::optional<std::string> getLocationCityFromAcname(const std::optional<std::string>& acname);
    // Parameter name to value, both percent-decoded in the given charset
    // ("UTF-8", "GB18030", ...); a "+" stays a "+". Pairs separated by "&" or
    // ";"; only a pair with exactly one "=" is taken; a later name wins. A
    // pair that does not decode in the charset is left out.
    static platform::Json dictionaryFromQueryUsingEncoding(std::string_view query, std::string_view encoding);
};

namespace qn_location_tables {
// Rows in the order they are entered; a later row with the same code wins.
const std::vector<std::pair<const char*, const char*>>& provinceRows();
const std::vector<std::pair<const char*, const char*>>& cityRows();
}  // namespace qn_location_tables
