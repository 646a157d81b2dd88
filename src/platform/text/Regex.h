#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Bounds on one search, so that a hostile page cannot hold a thread: the time
// limit is in steps of the ICU match engine (3000 steps take about a second on
// a desktop machine), the stack limit in bytes of backtracking memory. Either
// limit ends the search as "timed out".
struct RegexLimits {
    int32_t timeLimitSteps = 3000;
    int32_t stackLimitBytes = 8 * 1024 * 1024;
};

// One match: the texts and UTF-8 byte offsets of group 0 (the whole match) and
// of each capture group. A group that took no part in the match is empty and
// reports matched(i) == false.
class Match {
public:
    int groupCount = 0;  // capture groups of the pattern, not counting group 0

    std::string group(int i = 0) const;
    bool matched(int i) const;
    // Byte offsets into the searched text; npos for a group that did not take part.
    size_t start(int i = 0) const;
    size_t end(int i = 0) const;

private:
    friend class Regex;
    std::vector<std::optional<std::string>> groups_;
    std::vector<std::pair<size_t, size_t>> spans_;
};

// An ICU regular expression over UTF-8 text. Compiled once, then used from any
// thread: each search runs its own matcher.
class Regex {
public:
    enum Flags : int {
        CaseInsensitive = 1 << 0,
        MultiLine = 1 << 1,  // ^ and $ also at line ends
        DotAll = 1 << 2,     // . also matches line breaks
    };

    static std::optional<Regex> compile(std::string_view pattern, int flags = 0, std::string* error = nullptr);

    // The first match, or nothing. When a limit ends the search early,
    // *timedOut (if given) is set and nothing is returned.
    std::optional<Match> firstMatch(std::string_view utf8, const RegexLimits& limits = {},
                                    bool* timedOut = nullptr) const;
    // Every non-overlapping match from the start of the text; empty when a
    // limit ends the search early (then *timedOut is set).
    std::vector<Match> allMatches(std::string_view utf8, const RegexLimits& limits = {},
                                  bool* timedOut = nullptr) const;
    bool matches(std::string_view utf8, const RegexLimits& limits = {}, bool* timedOut = nullptr) const;
    // Replaces every match; "$1" in the replacement stands for group 1 and "\$"
    // for a dollar sign. When a limit ends the search the text comes back unchanged.
    std::string replaceAll(std::string_view utf8, std::string_view replacement, const RegexLimits& limits = {},
                           bool* timedOut = nullptr) const;

    // A pattern that matches the literal text exactly, for putting a key into a pattern.
    static std::string quote(std::string_view literal);
    // A replacement text that inserts the literal text exactly.
    static std::string quoteReplacement(std::string_view literal);

    const std::string& pattern() const { return pattern_; }
    int groupCount() const;

private:
    struct Impl;
    std::shared_ptr<const Impl> impl_;
    std::string pattern_;
};

}  // namespace platform
