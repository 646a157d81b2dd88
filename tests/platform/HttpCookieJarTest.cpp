/*
 * Checks which cookies a CookieJar accepts, sends, replaces and drops, and how HttpHeaders looks
 * fields up. Cookies go in as Set-Cookie text together with the URL they came from, and come out
 * as the Cookie text for another URL, so the tests compare plain strings. Expiry is tested without
 * waiting: a manual clock is installed through the main loop, which is global and has to be reset
 * afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/loop/MainLoop.h"
#include "platform/net/CookieJar.h"
#include "platform/net/HttpHeaders.h"

using namespace platform;

namespace {

TEST(CookieJar, SendsEachCookieOnlyWhereItsAttributesAllow) {
    // The first row sets neither Path nor Domain, so the cookie is bound to the exact host and to
    // /a, the directory of /a/login.jsp. That is why /b, a subdomain and the parent domain do not
    // get it.
    struct Case {
        const char* setFrom;
        const char* setCookie;
        bool accepted;
        // Addresses that get the cookie and ones that do not.
        std::vector<const char*> sentTo, notSentTo;
    };
    const std::vector<Case> cases = {
        {"http://portal.example.com/a/login.jsp", "c=1", true,
         {"http://portal.example.com/a/x", "http://portal.example.com/a"},
         {"http://portal.example.com/b", "http://www.portal.example.com/a/x", "http://example.com/a/x"}},
        {"http://portal.example.com/", "c=1; Domain=.example.com; Path=/", true,
         {"http://example.com/", "http://a.b.example.com/x"}, {"http://badexample.com/", "http://example.org/"}},
        {"http://portal.example.com/", "c=1; Path=/app", true,
         {"http://portal.example.com/app", "http://portal.example.com/app/x"}, {"http://portal.example.com/apple"}},
        {"http://portal.example.com/", "c=1; Secure", true, {"https://portal.example.com/"}, {"http://portal.example.com/"}},
        {"http://10.0.0.1/", "c=1", true, {"http://10.0.0.1/x"}, {"http://10.0.0.2/x"}},
        // Refused: a domain the host is not in, a bare top-level name, no name.
        {"http://portal.example.com/", "c=1; Domain=other.com", false, {}, {"http://other.com/", "http://portal.example.com/"}},
        {"http://portal.example.com/", "c=1; Domain=com", false, {}, {"http://x.com/"}},
        {"http://portal.example.com/", "novalue", false, {}, {"http://portal.example.com/"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setCookie);
        // A fresh jar per row keeps an accepted cookie from leaking into the rows that expect an
        // empty result.
        CookieJar jar;
        EXPECT_EQ(jar.setFromHeader(c.setFrom, c.setCookie), c.accepted);
        for (const char* url : c.sentTo) EXPECT_EQ(jar.cookiesFor(url), "c=1") << url;
        for (const char* url : c.notSentTo) EXPECT_EQ(jar.cookiesFor(url), "") << url;
    }
}

TEST(CookieJar, ReplacesExpiresAndOrdersByPath) {
    auto clock = std::make_shared<ManualClock>(1700000000.0);
    // The jar is never handed the clock; it has to find the time through the main loop, so this
    // comes before the first cookie is set.
    MainLoop::setMain(std::make_shared<MainLoop>(clock));
    CookieJar jar;
    const char* url = "http://portal.example.com/a/b/page";
    jar.setFromHeader(url, "root=1; Path=/");
    jar.setFromHeader(url, "deep=2; Path=/a/b");
    jar.setFromHeader(url, "short=3; Path=/; Max-Age=60");
    jar.setFromHeader(url, "dated=4; Path=/; Expires=Wed, 15 Nov 2023 00:00:00 GMT");  // 1700006400
    // The longer path comes first though it was set second; cookies with equal paths keep the
    // order in which they were set.
    EXPECT_EQ(jar.cookiesFor(url), "deep=2; root=1; short=3; dated=4");

    jar.setFromHeader(url, "root=5; Path=/");  // same name, domain and path: replaced in place
    // One second past the Max-Age of 60, so short drops out while dated, with 6400 seconds to live
    // from the start, stays.
    clock->add(61);
    EXPECT_EQ(jar.cookiesFor(url), "deep=2; root=5; dated=4");
    clock->set(1700006401);
    EXPECT_EQ(jar.cookiesFor(url), "deep=2; root=5");
    jar.setFromHeader(url, "deep=gone; Path=/a/b; Max-Age=0");  // a server deletes by expiring
    EXPECT_EQ(jar.cookiesFor(url), "root=5");
    // Expired cookies must be gone from all() too, not just held back when sending.
    EXPECT_EQ(jar.all().size(), 1u);

    jar.clear();
    EXPECT_EQ(jar.cookiesFor(url), "");
    EXPECT_EQ(CookieJar::shared(), CookieJar::shared());
    // Later tests in the same process must not run on this stopped clock.
    MainLoop::setMain(nullptr);
}

TEST(HttpHeaders, LookupIgnoresCaseAndKeepsRepeats) {
    HttpHeaders h;
    h.add("Content-Type", "text/html");
    h.add("Set-Cookie", "a=1");
    h.add("set-cookie", "b=2");
    EXPECT_EQ(h.get("content-type"), "text/html");
    // get() joins repeated fields with a comma and a space, while values() keeps them apart.
    // Cookie dates contain commas themselves, so joined Set-Cookie text cannot be split again
    // reliably.
    EXPECT_EQ(h.get("SET-COOKIE"), "a=1, b=2");
    EXPECT_EQ(h.values("Set-Cookie"), (std::vector<std::string>{"a=1", "b=2"}));
    EXPECT_FALSE(h.get("Location"));
    // Counts the fields added, not the distinct names: the two Set-Cookie fields count as two.
    EXPECT_EQ(h.size(), 3u);
}

}  // namespace
