#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text/Json.h"

// Where a China Mobile hotspot stands, read from its access controller's
// name ("1037.0571.571.00": part 1 the telephone area code, part 2 the
// province code), and the splitting of a portal address's query.
class QNLocationFromWlanUtil {
public:
    // Two-letter province code of part 2. Empty text for an absent or empty
    // name or one of fewer than three parts; nothing when part 2 is not a
    // known code.
    static std::optional<std::string> getLocationFromAcname(const std::optional<std::string>& acname);
    // City name of part 1, by the same rules.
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
