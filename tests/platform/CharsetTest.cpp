/*
 * Checks the charset conversions with tables of bytes and expected text: decoding by label,
 * encoding back, UTF-8 validation and finding the charset a page declares. Malformed input under a
 * known label still yields text with replacement characters, whereas an unknown label yields no
 * value at all.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/text/Charset.h"

using namespace platform;

TEST(Charset, DecodesLabelsPortalsUse) {
    struct Case {
        std::string label;
        std::string bytes;
        std::string utf8;
    };
    const std::vector<Case> cases = {
        {"GB18030", "\xd6\xd0\xce\xc4", "中文"},
        {"gb2312", "\xe9\x46", "镕"},             // a GBK character in a page labelled GB2312
        {"\"GBK\"", "\x95\x32\x82\x36", "𠀀"},    // a four-byte GB18030 sequence under GBK
        {" utf-8 ", "\xe4\xb8\xad", "中"},
        {"ISO-8859-1", "caf\xe9", "café"},
        {"UTF-8", "a\xff" "b", "a\xef\xbf\xbd" "b"},  // malformed byte becomes U+FFFD
        {"GB18030", "ok\x81", "ok\xef\xbf\xbd"},       // truncated sequence at the end
        {"GBK", "", ""},
        // Each byte grows to three: more than any first guess of the size.
        {"UTF-8", std::string(5000, '\xff'), [] {
             // 5000 bad bytes must become 5000 replacement characters of three bytes each, 15000
             // bytes in all, so the output buffer has to grow during the conversion.
             std::string out;
             for (int i = 0; i < 5000; ++i) out += "\xef\xbf\xbd";
             return out;
         }()},
    };
    for (const auto& c : cases) EXPECT_EQ(Charset::toUtf8(c.bytes, c.label), c.utf8) << c.label;
}

// No value differs from an empty result: empty bytes labelled GBK decode to an empty string, while
// even a plain "x" fails here. A label of two quotes counts as empty too.
TEST(Charset, UnknownLabelsGiveNothing) {
    for (std::string label : {"", "\"\"", "no-such-charset", "utf-99"}) {
        EXPECT_FALSE(Charset::toUtf8("x", label)) << label;
        EXPECT_FALSE(Charset::fromUtf8("x", label)) << label;
    }
}

TEST(Charset, EncodesAndRoundTrips) {
    EXPECT_EQ(Charset::fromUtf8("中文", "GB2312"), "\xd6\xd0\xce\xc4");
    EXPECT_EQ(Charset::fromUtf8("café", "ISO-8859-1"), "caf\xe9");
    // Mixes ASCII, two-byte characters and 𠀀, which takes four bytes in GB18030, so the round trip
    // crosses sequences of different lengths.
    const std::string mixed = "账号 user 𠀀 €";
    EXPECT_EQ(Charset::toUtf8(*Charset::fromUtf8(mixed, "GB18030"), "GB18030"), mixed);
    EXPECT_EQ(Charset::latin1ToUtf8("caf\xe9 \xff"), "café ÿ");
}

TEST(Charset, Utf8Validation) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true},
        {"plain", true},
        {"中文 𠀀", true},
        {"\xc3", false},              // truncated
        {"\x80", false},              // lone continuation
        {"\xc0\xaf", false},          // overlong "/"
        {"\xe0\x80\xaf", false},      // overlong, three bytes
        {"\xed\xa0\x80", false},      // surrogate
        {"\xf4\x90\x80\x80", false},  // past U+10FFFF
        {"\xf4\x8f\xbf\xbf", true},   // U+10FFFF
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(Charset::isValidUtf8(text), valid) << text;
}

// Names come back in lower case, and a declared UTF-16LE is reported as utf-8, because a tag that
// can be read as ASCII bytes cannot be in UTF-16. The 1024 leading spaces put a valid tag beyond
// the part of the page that is searched.
TEST(Charset, MetaCharsetInThePageHead) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"<html><head><META http-equiv=Content-Type content=\"text/html; charset=GB2312\"></head>", "gb2312"},
        {"<meta charset='gbk' />", "gbk"},
        {"<meta   http-equiv=\"Content-Type\"\n content=\"text/html;charset = utf-8\">", "utf-8"},
        {"<meta charset=\"UTF-16LE\">", "utf-8"},
        {"<!-- <meta charset=gbk> --><meta charset=big5>", "big5"},
        {"<metadata charset=gbk>", std::nullopt},
        {"<meta name=\"keywords\" content=\"charset\">", std::nullopt},
        {std::string(1024, ' ') + "<meta charset=gbk>", std::nullopt},
        {"", std::nullopt},
    };
    // The message is cut to 80 bytes because one page is over a thousand bytes long.
    for (const auto& [page, charset] : cases) EXPECT_EQ(Charset::metaCharset(page), charset) << page.substr(0, 80);
}
