/*
 * Pins down how Regex compiles patterns, searches UTF-8 text and replaces in it. A pattern that
 * doesn't compile gives an empty result with the reason in a string, and a search that runs into
 * its limits gives no match and sets a flag, so callers can tell it from an ordinary miss. The
 * offsets of a match count bytes and can be used directly on the std::string searched.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/Regex.h"

using namespace platform;

namespace {

std::vector<std::string> wholeMatches(const Regex& re, std::string_view text) {
    std::vector<std::string> out;
    for (const Match& m : re.allMatches(text)) out.push_back(m.group(0));
    return out;
}

}  // namespace

TEST(Regex, CaptureGroupsWithUtf8Offsets) {
    // The raw string needs its own delimiter because the pattern holds )" itself, which would end
    // a plain one. Group 2 is the whole optional id part and group 3 the value inside it.
    auto re = Regex::compile(R"re(name="(.*?)"(\s+id="(\w+)")?)re");
    ASSERT_TRUE(re);
    EXPECT_EQ(re->groupCount(), 3);
    const std::string text = R"(<input 名字 name="用户" value="x">)";
    auto m = re->firstMatch(text);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->groupCount, 3);
    EXPECT_EQ(m->group(1), "用户");
    EXPECT_EQ(text.substr(m->start(0), m->end(0) - m->start(0)), m->group(0));
    // Bytes are counted, not characters: each Chinese character takes three, so the group starts
    // at 20 where a count of characters would give 16.
    EXPECT_EQ(m->start(1), text.find("用户"));
    EXPECT_FALSE(m->matched(2));  // optional group that took no part
    // The text alone doesn't show that a group took no part: it is empty, just as for group 9,
    // which the pattern doesn't have.
    EXPECT_EQ(m->group(3), "");
    EXPECT_EQ(m->start(3), std::string::npos);
    EXPECT_EQ(m->group(9), "");
}

TEST(Regex, FlagsAndPortalPatterns) {
    struct Case {
        std::string pattern;
        int flags;
        std::string text;
        std::vector<std::string> matches;
    };
    const int ci = Regex::CaseInsensitive;
    // In the comment pattern the greedy .* runs to the last --> of its line, past the one before
    // the x, and stops at the line break, so the second comment is a match of its own.
    const std::vector<Case> cases = {
        {"<form.*?>", ci, "<FORM name=\"a\"><Form id='b'>", {"<FORM name=\"a\">", "<Form id='b'>"}},
        {"<form.*?>", 0, "<FORM name=\"a\">", {}},
        {"a.b", 0, "a\nb", {}},  // "." stops at line breaks
        {"a.b", Regex::DotAll, "a\nb", {"a\nb"}},
        {"a[\\s\\S]b", 0, "a\nb", {"a\nb"}},
        {"^x", 0, "x\nx", {"x"}},
        {"^x", Regex::MultiLine, "x\nx", {"x", "x"}},
        {"aa", 0, "aaaaa", {"aa", "aa"}},  // non-overlapping, from the start
        {"(?<=<!--)\\s*cmcccs.*(?=-->)", ci, "<p>登录</p><!-- CMCCCS|login_res|0|成功 --> x -->\n<!--cmcccs|y-->",
         {" CMCCCS|login_res|0|成功 --> x ", "cmcccs|y"}},
        {"(?<=\").*logout.do.*?(?=\")", ci, "<a href=\"http://h/Logout.do?id=1\">", {"http://h/Logout.do?id=1"}},
    };
    for (const auto& c : cases) {
        auto re = Regex::compile(c.pattern, c.flags);
        ASSERT_TRUE(re) << c.pattern;
        EXPECT_EQ(wholeMatches(*re, c.text), c.matches) << c.pattern << " on " << c.text;
        // matches() looks anywhere in the text and needn't cover it: ^x is found in "x\nx" though
        // it takes one letter.
        EXPECT_EQ(re->matches(c.text), !c.matches.empty()) << c.pattern;
    }
}

TEST(Regex, QuoteMakesAnyKeyLiteral) {
    // The keys with \E would end a plain \Q...\E quotation early and let what follows act as
    // pattern again.
    for (std::string key : {"a.b*c", "form[0]", "(x|y)+?", "^$\\d{2}", "tail\\E(", "\\Q\\E", "名字.*"}) {
        auto re = Regex::compile("<" + Regex::quote(key) + ">");
        ASSERT_TRUE(re) << key;
        auto m = re->firstMatch("zz<" + key + ">zz");
        ASSERT_TRUE(m) << key;
        EXPECT_EQ(m->group(0), "<" + key + ">");
        // Left unquoted, the .* of the last key would swallow the added x and still match.
        EXPECT_FALSE(re->matches("<" + key + "x>")) << key;
    }
}

TEST(Regex, ReplaceAll) {
    auto re = Regex::compile("(\\w+)=(\\d+)");
    ASSERT_TRUE(re);
    // The groups change places, so a=1 becomes 1:a; c=x has no digits and is copied as it stands.
    EXPECT_EQ(re->replaceAll("值 a=1&b=22&c=x", "$2:$1"), "值 1:a&22:b&c=x");
    EXPECT_EQ(re->replaceAll("nothing here", "$1"), "nothing here");
    // Without the quoting, $1 would put in the first group instead of these characters.
    EXPECT_EQ(re->replaceAll("a=1", Regex::quoteReplacement("$1\\x")), "$1\\x");

    auto upper = Regex::compile("FORM");
    EXPECT_EQ(upper->replaceAll("<FORM><FORM>", "form"), "<form><form>");
}

TEST(Regex, InvalidPatternGivesNothingWithReason) {
    std::string error;
    EXPECT_FALSE(Regex::compile("(unclosed", 0, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(Regex::compile("[z-a]"));
}

TEST(Regex, CatastrophicPatternsStopAtTheLimits) {
    RegexLimits limits;
    limits.timeLimitSteps = 50;
    // Without a b in the text no match exists, so the patterns go on trying ways to split up the
    // run of letters until a limit ends it.
    const std::string hostile(2 * 1024 * 1024, 'a');
    struct Case {
        std::string pattern;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"(a+)+b", hostile},           // deep backtracking: the stack limit
        {"a*a*a*b", hostile},
        {"a*a*a*b", hostile.substr(0, 300)},  // hours of steps on a short text: the time limit
    };
    for (const auto& c : cases) {
        auto re = Regex::compile(c.pattern);
        ASSERT_TRUE(re);
        bool timedOut = false;
        EXPECT_FALSE(re->firstMatch(c.text, limits, &timedOut));
        EXPECT_TRUE(timedOut) << c.pattern << " over " << c.text.size();
        // Cleared by hand before each call, so that a true left by the last one can't pass for
        // this one's.
        timedOut = false;
        EXPECT_TRUE(re->allMatches(c.text, limits, &timedOut).empty());
        EXPECT_TRUE(timedOut);
        timedOut = false;
        // A replacement that hits a limit hands back the whole text unchanged, not a part of it
        // replaced.
        EXPECT_EQ(re->replaceAll(c.text, "y", limits, &timedOut), c.text);
        EXPECT_TRUE(timedOut);

        // An ordinary search clears the flag.
        EXPECT_TRUE(re->firstMatch("aab", limits, &timedOut));
        EXPECT_FALSE(timedOut);
    }
}
