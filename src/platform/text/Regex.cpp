/*
 * Compiles and runs ICU regular expressions over UTF-8 text. Regex::compile builds an Impl that is
 * not changed afterwards and that copies of the Regex share. The searching methods all go through
 * Impl::search, which makes a matcher for the call, applies the limits and hands each match to a
 * callback that says whether to go on. Impl::capture copies a match out of the matcher, so a Match
 * stays valid after the matcher and the searched text are gone.
 */
#include "platform/text/Regex.h"

#include <algorithm>

#include <unicode/parseerr.h>
#include <unicode/regex.h>
#include <unicode/utext.h>

namespace platform {

std::string Match::group(int i) const {
    if (!matched(i)) return std::string();
    return *groups_[size_t(i)];
}

// The guard for group(), start() and end(), which index the vectors after it has said yes. A group
// that matched empty text still counts: on "y", "(x*)y" gives group 1 as matched and empty, while
// "(x)?y" gives it as not matched.
bool Match::matched(int i) const {
    return i >= 0 && size_t(i) < groups_.size() && groups_[size_t(i)].has_value();
}

size_t Match::start(int i) const { return matched(i) ? spans_[size_t(i)].first : std::string::npos; }

size_t Match::end(int i) const { return matched(i) ? spans_[size_t(i)].second : std::string::npos; }

namespace {

struct UTextCloser {
    void operator()(UText* t) const { utext_close(t); }
};

}  // namespace

struct Regex::Impl {
    std::unique_ptr<icu::RegexPattern> pattern;
    int groups = 0;

    // The matcher runs over a UTF-8 UText, so its native indexes are byte
    // offsets into the text.
    Match capture(icu::RegexMatcher& m, std::string_view text) const {
        Match out;
        out.groupCount = groups;
        // One slot more than the capture groups, because slot 0 holds the whole match.
        out.groups_.resize(size_t(groups) + 1);
        out.spans_.resize(size_t(groups) + 1);
        for (int g = 0; g <= groups; ++g) {
            UErrorCode status = U_ZERO_ERROR;
            int64_t s = m.start64(g, status);
            int64_t e = m.end64(g, status);
            // ICU reports -1 for a group that took no part. Its slot then keeps the empty
            // optional, which matched() reads as false.
            if (U_FAILURE(status) || s < 0 || e < s || size_t(e) > text.size()) continue;
            out.groups_[size_t(g)] = std::string(text.substr(size_t(s), size_t(e - s)));
            out.spans_[size_t(g)] = {size_t(s), size_t(e)};
        }
        return out;
    }

    // Calls onFind after each match until it returns false. Returns false when
    // a limit or an engine error ended the search.
    template <typename OnFind>
    bool search(std::string_view text, const RegexLimits& limits, bool* timedOut, OnFind&& onFind) const {
        if (timedOut) *timedOut = false;
        // An empty string_view may carry a null data pointer, so ICU is given a real address in
        // that case.
        static const char kEmpty[] = "";
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UText, UTextCloser> input(
            utext_openUTF8(nullptr, text.empty() ? kEmpty : text.data(), int64_t(text.size()), &status));
        if (U_FAILURE(status)) return false;
        // input is declared before matcher and so destroyed after it: the UText stays open for as
        // long as the matcher exists.
        std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(status));
        if (U_FAILURE(status) || !matcher) return false;
        matcher->reset(input.get());
        matcher->setTimeLimit(limits.timeLimitSteps, status);
        matcher->setStackLimit(limits.stackLimitBytes, status);
        if (U_FAILURE(status)) return false;
        while (matcher->find(status) && U_SUCCESS(status)) {
            // Stopping at the callback's wish leaves status a success, so the search still returns
            // true below. A false return is kept for real failures.
            if (!onFind(*matcher)) break;
        }
        // ICU reports a reached limit as an error status from find(). Other engine errors also
        // return false, but leave timedOut false.
        if (status == U_REGEX_TIME_OUT || status == U_REGEX_STACK_OVERFLOW) {
            if (timedOut) *timedOut = true;
            return false;
        }
        return U_SUCCESS(status);
    }
};

std::optional<Regex> Regex::compile(std::string_view pattern, int flags, std::string* error) {
    uint32_t icuFlags = 0;
    if (flags & CaseInsensitive) icuFlags |= UREGEX_CASE_INSENSITIVE;
    if (flags & MultiLine) icuFlags |= UREGEX_MULTILINE;
    if (flags & DotAll) icuFlags |= UREGEX_DOTALL;
    UParseError parseError{};
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(pattern);
    auto impl = std::make_shared<Impl>();
    impl->pattern.reset(icu::RegexPattern::compile(source, icuFlags, parseError, status));
    if (U_FAILURE(status) || !impl->pattern) {
        if (error) *error = std::string(u_errorName(status)) + " at offset " + std::to_string(parseError.offset);
        return std::nullopt;
    }
    // The number of groups is asked of a matcher, so one is made just for that. "(a)(b)?" counts
    // 2, whether or not the second group takes part in a match.
    std::unique_ptr<icu::RegexMatcher> probe(impl->pattern->matcher(status));
    if (U_FAILURE(status) || !probe) {
        if (error) *error = u_errorName(status);
        return std::nullopt;
    }
    impl->groups = probe->groupCount();
    Regex re;
    re.impl_ = std::move(impl);
    re.pattern_ = std::string(pattern);
    return re;
}

// A default-constructed or moved-from Regex has no impl_. It counts no groups, finds nothing, and
// replaceAll gives the text back.
int Regex::groupCount() const { return impl_ ? impl_->groups : 0; }

std::optional<Match> Regex::firstMatch(std::string_view utf8, const RegexLimits& limits, bool* timedOut) const {
    if (timedOut) *timedOut = false;
    if (!impl_) return std::nullopt;
    std::optional<Match> found;
    bool complete = impl_->search(utf8, limits, timedOut, [&](icu::RegexMatcher& m) {
        // The copy has to be made inside the callback, since the matcher is destroyed when search
        // returns.
        found = impl_->capture(m, utf8);
        return false;
    });
    if (!complete) return std::nullopt;
    return found;
}

std::vector<Match> Regex::allMatches(std::string_view utf8, const RegexLimits& limits, bool* timedOut) const {
    if (timedOut) *timedOut = false;
    std::vector<Match> found;
    if (!impl_) return found;
    bool complete = impl_->search(utf8, limits, timedOut, [&](icu::RegexMatcher& m) {
        found.push_back(impl_->capture(m, utf8));
        return true;
    });
    // Matches found before a limit or an error are dropped, so a partial list cannot pass for a
    // complete one.
    if (!complete) found.clear();
    return found;
}

// True when the pattern is found anywhere in the text; it need not cover the whole text. False can
// also mean that the search was cut short, which timedOut tells for the limits.
bool Regex::matches(std::string_view utf8, const RegexLimits& limits, bool* timedOut) const {
    return firstMatch(utf8, limits, timedOut).has_value();
}

std::string Regex::replaceAll(std::string_view utf8, std::string_view replacement, const RegexLimits& limits,
                              bool* timedOut) const {
    if (timedOut) *timedOut = false;
    if (!impl_) return std::string(utf8);
    icu::UnicodeString repl =
        icu::UnicodeString::fromUTF8(replacement);
    // ICU appends the text before each match and the expanded replacement;
    // the tail after the last match is copied as the original bytes.
    icu::UnicodeString result;
    bool failed = false;
    size_t tail = 0;
    // With pattern "\d" and replacement "#", "a1b2c" builds "a#" with tail 2, then "b#" with tail
    // 4. The rest from byte 4 is added after the search, which gives "a#b#c".
    bool complete = impl_->search(utf8, limits, timedOut, [&](icu::RegexMatcher& m) {
        UErrorCode status = U_ZERO_ERROR;
        m.appendReplacement(result, repl, status);
        int64_t end = m.end64(status);
        // A replacement that names a group the pattern lacks fails here. Returning false alone
        // would look like a normal stop to search, hence the separate failed flag.
        if (U_FAILURE(status) || end < 0) {
            failed = true;
            return false;
        }
        tail = size_t(end);
        return true;
    });
    if (!complete || failed) return std::string(utf8);
    std::string out;
    result.toUTF8String(out);
    // With no match, result is empty and tail is 0, so the whole text is copied. The min keeps
    // substr from throwing on a start past the end.
    out.append(utf8.substr(std::min(tail, utf8.size())));
    return out;
}

// For example, a\Eb becomes \Qa\E\\E\Qb\E, and an empty literal becomes \Q\E.
std::string Regex::quote(std::string_view literal) {
    // \Q...\E quotes everything but a literal "\E", which closes the quote,
    // emits "\E" escaped and reopens it.
    std::string out = "\\Q";
    size_t pos = 0;
    while (true) {
        size_t hit = literal.find("\\E", pos);
        if (hit == std::string_view::npos) break;
        out.append(literal.substr(pos, hit - pos));
        out.append("\\E\\\\E\\Q");
        pos = hit + 2;
    }
    out.append(literal.substr(pos));
    out.append("\\E");
    return out;
}

std::string Regex::quoteReplacement(std::string_view literal) {
    std::string out;
    out.reserve(literal.size());
    for (char c : literal) {
        // Both characters are special in an ICU replacement: "$5" becomes "\$5" and is inserted as
        // a price rather than read as group 5.
        if (c == '\\' || c == '$') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

}  // namespace platform
