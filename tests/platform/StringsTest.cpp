/*
 * Pins down the text helpers of the platform library by exact expected values, mostly at their
 * edges: empty input, malformed bytes, multi-byte characters and overlapping matches. Each test
 * stands alone and shares no state. The larger ones loop over a table of inputs and results, and
 * print the input when a row fails.
 */
#include <gtest/gtest.h>

#include "platform/text/Strings.h"

using namespace platform;

TEST(Strings, AppendUtf8EncodesEachWidthAndDropsCodePointsPastUnicode) {
    const std::pair<uint32_t, std::string> cases[] = {
        {0x41, "A"},
        {0xE9, "\xC3\xA9"},
        {0x676D, "\xE6\x9D\xAD"},  // 杭
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0x110000, ""},
    };
    for (const auto& [cp, utf8] : cases) {
        // Starting from "x" shows that the call appends: the row for 0x110000 must leave exactly
        // "x".
        std::string out = "x";
        appendUtf8(out, cp);
        EXPECT_EQ(out, "x" + utf8) << std::hex << cp;
    }
}

TEST(Strings, SplitAtKeepsEmptyParts) {
    EXPECT_EQ(splitAt("a::b", ':'), (std::vector<std::string>{"a", "", "b"}));
    // The parts number one more than the separators, so empty text gives one empty part, not an
    // empty vector.
    EXPECT_EQ(splitAt("", ':'), (std::vector<std::string>{""}));
    EXPECT_EQ(splitAt("12:34:56", ':'), (std::vector<std::string>{"12", "34", "56"}));
    EXPECT_EQ(splitAt(":", ':'), (std::vector<std::string>{"", ""}));
}

TEST(Strings, ReplaceAllNeverSearchesWhatItPutIn) {
    struct Case {
        std::string text, from, to, out;
    };
    // In "aaa" the match at 0 becomes "b" and the search resumes at the last "a", too short to
    // match again. An empty search string changes nothing.
    const Case cases[] = {
        {"CHARSET=gbk; CHARSET=x", "CHARSET=", "charset=", "charset=gbk; charset=x"},
        {"a.b", ".", "..", "a..b"},  // the replacement holds what is replaced
        {"aaa", "aa", "b", "ba"},    // left to right, no overlaps
        {"abc", "", "x", "abc"},
        {"abc", "d", "x", "abc"},
        {"host:80/host", "host", "", ":80/"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        replaceAll(text, c.from, c.to);
        EXPECT_EQ(text, c.out) << c.text << " " << c.from;
    }
}

TEST(Strings, TrimRemovesUnicodeWhiteSpaceAtBothEndsOnly) {
    // Literals are split where a hex escape meets a letter such as "a", which the escape would
    // otherwise take in as another digit.
    const std::pair<std::string, std::string> cases[] = {
        {" 13800138000\n", "13800138000"},
        {"\t a b \r\n", "a b"},
        {"\xE3\x80\x80" "abc" "\xC2\xA0", "abc"},  // ideographic and no-break spaces
        {"\xE2\x80\xA8x\xE2\x80\xA9", "x"},         // line and paragraph separators
        {"   ", ""},
        {"", ""},
        {"\xFF" " ", "\xFF"},                        // malformed bytes are kept
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(trimWhitespaceAndNewlines(in), out) << in;
}

TEST(Strings, Utf16LengthCountsAsThePhoneDoes) {
    EXPECT_EQ(utf16Length(""), 0u);
    EXPECT_EQ(utf16Length("abcdef"), 6u);
    EXPECT_EQ(utf16Length("密码密码密码"), 6u);
    EXPECT_EQ(utf16Length("ab\xF0\x9F\x98\x80"), 4u);  // a character past the basic plane counts two
    // A malformed byte counts as one unit.
    EXPECT_EQ(utf16Length("a\xFF"), 2u);
}

TEST(Strings, IgnoringCaseTouchesAsciiLettersOnly) {
    EXPECT_EQ(asciiLower("LoginForm 杭州 ÀB"), "loginform 杭州 Àb");
    EXPECT_TRUE(equalsIgnoringCase("CMCC-WEB", "cmcc-web"));
    EXPECT_FALSE(equalsIgnoringCase("CMCC", "CMCC-WEB"));
    EXPECT_TRUE(startsWithIgnoringCase("HTTPS://x", "https"));
    // A prefix longer than the text does not match.
    EXPECT_FALSE(startsWithIgnoringCase("http", "https"));
    EXPECT_TRUE(containsIgnoringCase("Location: /LOGIN_FAIL", "login_fail"));
    EXPECT_FALSE(containsIgnoringCase("", "a"));
    EXPECT_TRUE(containsIgnoringCase("abc", ""));
}

TEST(Strings, EscapeHtmlWritesTheMarkupCharactersAsEntities) {
    // The ampersands of the entities written are not escaped again.
    EXPECT_EQ(escapeHtml("<a href=\"x\">R&D</a>"), "&lt;a href=&quot;x&quot;&gt;R&amp;D&lt;/a&gt;");
    EXPECT_EQ(escapeHtml("活动 'spring'"), "活动 'spring'");
}
