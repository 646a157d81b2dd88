/*
 * Looks a controller name up in code tables and splits an address's query into decoded pairs. Both
 * lookups go through lookUp and differ just in the field index and the table they hand it. A table
 * is built on the first call that needs it and kept for the life of the process; nothing else is
 * stored between calls.
 */
#include "portal/QNLocationFromWlanUtil.h"

#include <cctype>
#include <map>

#include "platform/text/Charset.h"
#include "platform/text/Url.h"

namespace {

using Table = std::map<std::string, std::string>;

Table build(const std::vector<std::pair<const char*, const char*>>& rows) {
    Table table;
    for (const auto& [code, name] : rows) table[code] = name;
    return table;
}

const Table& provinces() {
    static const Table table = build(qn_location_tables::provinceRows());
    return table;
}

const Table& cities() {
    static const Table table = build(qn_location_tables::cityRows());
    return table;
}

// "1037.0571.571.00" splits into four parts, so index 1 gives "0571" and index 2 gives "571".
// Empty fields are kept, so "a..b" still counts as three.
std::optional<std::string> lookUp(const std::optional<std::string>& acname, size_t part, const Table& table) {
    if (!acname || acname->empty()) return std::string();
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t dot = acname->find('.', start);
        parts.push_back(acname->substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    // Must come before parts[part]: callers ask for index 1 or 2, which a shorter name may not
    // have.
    if (parts.size() < 3) return std::string();
    auto it = table.find(parts[part]);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> decode(std::string_view text, std::string_view encoding) {
    std::string bytes = platform::percentDecode(text, false);
    std::string upper;
    // The cast keeps bytes above 127 from reaching toupper as negative values, which is undefined.
    for (char c : encoding) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "UTF-8" || upper == "UTF8") {
        if (!platform::Charset::isValidUtf8(bytes)) return std::nullopt;
        return bytes;
    }
    return platform::Charset::toUtf8(bytes, encoding);
}

}  // namespace

std::optional<std::string> QNLocationFromWlanUtil::getLocationFromAcname(const std::optional<std::string>& acname) {
    return lookUp(acname, 2, provinces());
}

std::optional<std::string> QNLocationFromWlanUtil::getLocationCityFromAcname(const std::optional<std::string>& acname) {
    return lookUp(acname, 1, cities());
}

// "a=1;b=2=3&c=" gives a as "1" and c as empty text; b has two "=" and is dropped.
platform::Json QNLocationFromWlanUtil::dictionaryFromQueryUsingEncoding(std::string_view query,
                                                                        std::string_view encoding) {
    platform::Json out = platform::Json::object();
    auto isDelimiter = [](char c) { return c == '&' || c == ';'; };
    auto isBlank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    size_t pos = 0;
    while (pos < query.size()) {
        while (pos < query.size() && isBlank(query[pos])) ++pos;
        size_t end = pos;
        while (end < query.size() && !isDelimiter(query[end])) ++end;
        std::string_view pair = query.substr(pos, end - pos);
        // Moves on before the checks below can skip the pair, so a rejected pair cannot stall the
        // loop.
        pos = end;
        while (pos < query.size() && (isDelimiter(query[pos]) || isBlank(query[pos]))) ++pos;

        size_t eq = pair.find('=');
        if (pair.empty() || eq == std::string_view::npos || pair.find('=', eq + 1) != std::string_view::npos) continue;
        std::optional<std::string> name = decode(pair.substr(0, eq), encoding);
        std::optional<std::string> value = decode(pair.substr(eq + 1), encoding);
        if (!name || !value) continue;
        out[*name] = *value;
    }
    return out;
}
