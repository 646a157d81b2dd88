#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/Url.h"

using namespace platform;

TEST(Url, EscapeQueryValue) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a b", "a%20b"},
        {"中文", "%E4%B8%AD%E6%96%87"},
        {"#", "%23"}, {"%", "%25"}, {"&", "%26"}, {"+", "%2B"}, {"/", "%2F"}, {"=", "%3D"},
        {"[", "%5B"}, {"]", "%5D"}, {";?:@$,{}<>", "%3B%3F%3A%40%24%2C%7B%7D%3C%3E"},
        {"\"\\^`|\n", "%22%5C%5E%60%7C%0A"},
        {"~-_.*!'()", "~-_.*!'()"},
        {"N/A", "N%2FA"},
        {"aZ09+/=", "aZ09%2B%2F%3D"},  // a Base64 signature
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(escapeQueryValue(in), out) << in;
}

TEST(Url, FormEncodingAndDecoding) {
    EXPECT_EQ(formEncode({{"USER", "138 0000"}, {"PWD", "p&w=d+中"}, {"x*", "-._~"}}),
              "USER=138+0000&PWD=p%26w%3Dd%2B%E4%B8%AD&x*=-._%7E");
    EXPECT_EQ(percentDecode("a%20b+c%E4%B8%AD%zz%4"), "a b+c中%zz%4");
    EXPECT_EQ(percentDecode("a+b", true), "a b");

    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(parseQueryString("?a=1&&b=x+y%26z&flag&c="),
              (Pairs{{"a", "1"}, {"b", "x y&z"}, {"flag", ""}, {"c", ""}}));
    const Pairs pairs = {{"k", "v=1&2"}, {"名", "值 +"}};
    EXPECT_EQ(parseQueryString(formEncode(pairs)), pairs);
}

TEST(Url, Parse) {
    auto u = Url::parse("HTTPS://user:pw@Portal.Example.cn:8443/a/b.jsp?x=1&y=2#frag");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->scheme, "https");
    EXPECT_EQ(u->userInfo, "user:pw");
    EXPECT_EQ(u->host, "Portal.Example.cn");
    EXPECT_EQ(u->port, 8443);
    EXPECT_EQ(u->path, "/a/b.jsp");
    EXPECT_EQ(u->query, "x=1&y=2");
    EXPECT_EQ(u->fragment, "frag");
    EXPECT_EQ(u->hostAndPort(), "Portal.Example.cn:8443");

    auto plain = Url::parse("http://10.0.0.1?wlanuserip=1.2.3.4");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->port, 0);
    EXPECT_EQ(plain->path, "/");  // as a browser reads it
    EXPECT_EQ(plain->query, "wlanuserip=1.2.3.4");
    EXPECT_EQ(plain->hostAndPort(), "10.0.0.1");

    auto mail = Url::parse("mailto:a@b.cn");
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->host, "");
    EXPECT_EQ(mail->path, "a@b.cn");

    auto v6 = Url::parse("http://[::1]:8080/");
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->host, "::1");
    EXPECT_EQ(v6->hostAndPort(), "[::1]:8080");

    for (std::string bad : {"", "no scheme", "/relative/path", "http://", "http://host:99999/", "http://host:8x/",
                            "http://[::1/", "1http://host/", "http:/path"})
        EXPECT_FALSE(Url::parse(bad)) << bad;
}

// An address found on a page, read as a browser reads it and resolved
// against the page; where curl's reading differs from a browser's, the row
// says so.
TEST(Url, ReadPageAddress) {
    const std::string page = "https://p.test:8443/a/b/page.do?x=1#top";
    const struct {
        const char* text;
        const char* read;  // nothing: unreadable
    } rows[] = {
        {"http://h.test/out", "http://h.test/out"},
        {"HTTP://H.test:80/A/../out", "http://H.test:80/out"},  // a browser also lower-cases the host and drops :80
        {"out.do?s=1", "https://p.test:8443/a/b/out.do?s=1"},
        {"../out", "https://p.test:8443/a/out"},
        {"/out", "https://p.test:8443/out"},
        {"//q.test/out", "https://q.test/out"},
        {"?s=2", "https://p.test:8443/a/b/page.do?s=2"},
        {"#end", "https://p.test:8443/a/b/page.do?x=1#end"},
        {" \t\r\n\x01 /out \x1f\x0b", "https://p.test:8443/out"},
        {"h\ttt\np://h.test/o\nut", "http://h.test/out"},
        {"/a b/中", "https://p.test:8443/a%20b/%e4%b8%ad"},  // a browser writes %E4%B8%AD
        {"/out?q=a b", "https://p.test:8443/out?q=a+b"},       // a browser writes a%20b
        {"file:///etc/passwd", "file:///etc/passwd"},
        {"ftp://h.test/x", "ftp://h.test/x"},
        {"javascript:go()", nullptr},  // a browser reads it, with no host
        {"mailto:a@b.test", nullptr},
        {"data:text/html,x", nullptr},
        {"https:out", nullptr},       // a browser reads it against an https page
        {"/o\x01ut", nullptr},       // a browser escapes the control character
        {"/out\x7f", nullptr},       // likewise DEL, which is no blank
        {"http://h.test:99999/", nullptr},
        {"http://h .test/", nullptr},
        {"", nullptr},
        {" \n\t", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(readPageAddress(row.text, page), row.read ? std::optional<std::string>(row.read) : std::nullopt);
    }
    // A relative address needs a page to be read on.
    EXPECT_EQ(readPageAddress("/out", ""), std::nullopt);
    EXPECT_EQ(readPageAddress("//q.test/out", "not an address"), std::nullopt);
    EXPECT_EQ(readPageAddress(" http://h.test/out", ""), std::optional<std::string>("http://h.test/out"));
    // A backslash stays in the path, where a browser reads "/\\q.test/x" as
    // the address of another host.
    EXPECT_EQ(readPageAddress("/\\q.test/x", page), std::optional<std::string>("https://p.test:8443/\\q.test/x"));
}
