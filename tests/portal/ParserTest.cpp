/*
 * Pins down what the portal readers make of carrier pages: WISPr messages, refresh targets and
 * frames, status comments, logout addresses and form fields, plus what reaches the log. Many tests
 * run a table of pages against written-out results. Others work out the expected result a second
 * way, with a regular expression, a path query on the parsed tree or one-by-one setting, and
 * require the reader to agree on awkward input. Expected addresses that depend on configuration
 * are built from it by the fixture's helpers. The last test reads the log file and clears it
 * halfway, so the order of its steps matters.
 */
#include "platform/text/Charset.h"
#include "platform/text/Html.h"
#include "platform/text/Regex.h"
#include "platform/text/Strings.h"
#include "portal/PortalCore.h"
#include "portal/QNHtmlParser.h"
#include "sim/PortalPages.h"
#include "tests/core/CoreTestEnv.h"
#include "tests/core/LogFile.h"

using sim::PortalPages;

namespace {

class Parser : public CoreTest {
protected:
    static std::string wisprHost() { return platform::AppConfig::get().string("portal.wisprHost"); }
    // The address parseChinaNetLogintUrl falls back to when a page does not give exactly one
    // refresh target. It is built from the configured host, so a changed configuration does not
    // break the expectations.
    static std::string defaultPortalPage() {
        return "https://" + platform::AppConfig::get().string("portal.chinaNetPortalHost") +
               "/WlanPortalPap/index.jsp?basetype=2";
    }
};

// Builds an expected form from text pairs. It starts from object() so that the result is an object
// even for an empty list, and a name given twice would keep its last value.
platform::Json fields(std::initializer_list<std::pair<const char*, const char*>> entries) {
    platform::Json out = platform::Json::object();
    for (const auto& [k, v] : entries) out[k] = v;
    return out;
}

}  // namespace

TEST_F(Parser, WisprMessages) {
    struct Case {
        const char* what;
        std::string message;
        // The table fixes the numbers: 1 for a redirect, 2 for an authentication reply, 3 for a
        // logoff reply and 0 when no message is found. A page holding both a redirect and a reply
        // counts as 1.
        int replyType;
        std::optional<std::string> loginURL;
    };
    const std::string host = wisprHost();
    const Case cases[] = {
        {"relative login address", PortalPages::wisprRedirectPage("?wlanuserip=10.2.3.4&ac=x", ""), 1,
         "https://" + host + "/login?wlanuserip=10.2.3.4&ac=x"},
        {"https in capitals kept", PortalPages::wisprRedirectPage("HTTPS://portal.example/login", ""), 1,
         "HTTPS://portal.example/login"},
        {"absolute http only changes its scheme",
         PortalPages::wisprRedirectPage("http://1.2.3.4/login", "https://portal.example/abort?next="), 1,
         "https://1.2.3.4/login"},
        {"relative after an https abort address",
         PortalPages::wisprRedirectPage("?next=1", "https://portal.example/abort"), 1,
         "https://portal.example/abort?next=1"},
        {"xml references unescaped",
         PortalPages::wisprRedirectPage("https://portal.example/login?a=1&amp;b=2", ""), 1,
         "https://portal.example/login?a=1&b=2"},
        {"http after an http abort address",
         PortalPages::wisprRedirectPage("/x", "http://portal.example/abort"), 1, "https://" + host + "/login/x"},
        {"redirect wins over a reply", "<Redirect></Redirect><AuthenticationReply></AuthenticationReply>", 1,
         std::nullopt},
        {"authentication reply", PortalPages::wisprAuthenticationReply("50", "ok", "http://logoff/"), 2, std::nullopt},
        {"logoff reply", PortalPages::wisprLogoffReply("150"), 3, std::nullopt},
        {"no message", "<html>nothing here</html>", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        QNWisprParam p = QNHtmlParser::parseWispr(c.message);
        EXPECT_EQ(p.replyType, c.replyType) << c.what;
        EXPECT_EQ(p.loginURL, c.loginURL) << c.what;
    }

    QNWisprParam reply = QNHtmlParser::parseWispr(
        PortalPages::wisprAuthenticationReply("50", "登录成功", "https://portal.example/logoff?id=7"));
    EXPECT_EQ(reply.responseCode, "50");
    EXPECT_EQ(reply.replyMessage, "登录成功");
    EXPECT_EQ(reply.logoffURL, "https://portal.example/logoff?id=7");
    EXPECT_EQ(reply.messageType, "120");
    EXPECT_EQ(reply.abortLoginURL, std::nullopt);

    // Two elements of one name make one greedy match from the first to the last.
    QNWisprParam twice = QNHtmlParser::parseWispr("<ResponseCode>50</ResponseCode><ResponseCode>100</ResponseCode>");
    EXPECT_EQ(twice.responseCode, "50</ResponseCode><ResponseCode>100");
}

TEST_F(Parser, RefreshTargetsAndFrames) {
    const std::string target = "https://portal.example/WlanPortalPap/login.jsp?ip=10.2.3.4";
    EXPECT_EQ(QNHtmlParser::parseChinaNetLogintUrl(PortalPages::metaRefreshPage(target)), target);
    // Two refresh targets count as none, even when both name the same address, and the default
    // page is used instead.
    EXPECT_EQ(QNHtmlParser::parseChinaNetLogintUrl(PortalPages::metaRefreshPage(target) +
                                                   PortalPages::metaRefreshPage(target)),
              defaultPortalPage());
    EXPECT_EQ(QNHtmlParser::parseChinaNetLogintUrl("<html></html>"), defaultPortalPage());

    const std::string frames = PortalPages::framePage("/WlanPortalPap/main.jsp?p=ah");
    EXPECT_EQ(QNHtmlParser::parseHTMLContentRegex(frames, "mainFrame"), "/WlanPortalPap/main.jsp?p=ah");
    // A frame name must also match exactly once; a page holding the frame twice gives empty text,
    // as does one that lacks it.
    EXPECT_EQ(QNHtmlParser::parseHTMLContentRegex(frames + frames, "mainFrame"), "");
    EXPECT_EQ(QNHtmlParser::parseHTMLContentRegex(frames, "sideFrame"), "");
    // A frame name is a name, not a pattern.
    EXPECT_EQ(QNHtmlParser::parseHTMLContentRegex(frames, "main.rame"), "");
    // The same page and name that parseHTMLContentRegex answers give nothing here, so the two
    // readers cannot stand in for each other.
    EXPECT_EQ(QNHtmlParser::parseContentRegex(frames, "mainFrame"), "");
}

TEST_F(Parser, ChinaMobileStatusCommentAndLogoutAddress) {
    using Fields = std::optional<std::vector<std::string>>;
    // The body is split at | and its blanks are kept, as in " cmcccs" and "ok ". Two comments on
    // separate lines make two matches and so no result. On one line the match runs from the first
    // opening to the last closing, which makes one match whose middle field is "a--><!--cmcccs".
    const std::pair<std::string, Fields> comments[] = {
        {"<!-- cmcccs|login_res|0|ok -->", Fields({" cmcccs", "login_res", "0", "ok "})},
        {PortalPages::cmccLoginReply("0", "登录成功", "套餐剩余120分钟", "http://p/logout"),
         Fields({"cmcccs", "login_res", "0", "登录成功", "套餐剩余120分钟"})},
        {"<!--cmcccs|login_res|1|a-->\n<!--cmcccs|login_res|2|b-->", std::nullopt},
        {"<!--cmcccs|a--><!--cmcccs|b-->", Fields({"cmcccs", "a--><!--cmcccs", "b"})},
        {"<!-- login_res|0 -->", std::nullopt},
    };
    for (const auto& [page, expected] : comments) EXPECT_EQ(QNHtmlParser::getCMCCResponseCodeAndReason(page), expected) << page;

    // The comment's body is what a look-behind for "<!--" finds, on pages
    // that bend the comment every way.
    const std::optional<platform::Regex> lookBehind =
        platform::Regex::compile("(?<=<!--)\\s*cmcccs.*(?=-->)", platform::Regex::CaseInsensitive);
    ASSERT_TRUE(lookBehind);
    for (const std::string page :
         {"<!--<!--cmcccs|a-->", "<!--\n \t cmcccs|a|b-->", "<!--CmCcCs|x-->", "<!--cmcccs|a-->-->",
          "<!--cmcccs|a\n-->", "<!--cmcccs|a--><!--cmcccs|b-->\n<!--cmcccs|c-->", "<!--cmcccſ|x-->",
          "<!----cmcccs-->", "<!-- -->cmcccs-->", "x<!--cmcccs-->\r\n<!--cmcccs-->", "<!--\u00a0cmcccs|nbsp-->",
          "<!--cmcccs|a\u2028b-->", "<!--cmcccs|a-->\n<!--cmcc|b-->", "<!--<!--<!-- cmcccs|deep-->",
          "<!--\v\f\u3000\u205f\u1680\u2000\u200a\u202f\u0085cmcccs|spaces-->", "<!--\u200bcmcccs|zero width-->",
          "<!--cmcccs|a\u0085b-->", "<!--cmcccs|a\u2029b-->", "<!--cmcccs|a\vb-->", "<!--cmcccs|a\fb-->", "<!--cmcccs|a\rb-->",
          "<!--cmccc\u00df|sharp-->", "<!--cmcccs", "<!--cmcccs|no close\n-->", "<!-- cmcccs|\xff\xfe|bad-->",
          "<!--\xe2" "cmcccs|torn-->", "<!--cmcccs|\xe2\x80-->", "<!--cmcccs|a--> <!--cmcccs|b\n<!--cmcccs|c-->",
          "<!--cmcccs|1--><!--\ncmcccs|2-->", "<!--cmcc<!--cmcccs|x-->", "<!--cmcccs-->-->\n-->"}) {
        const std::vector<platform::Match> found = lookBehind->allMatches(page);
        // One match is split into fields; none or several mean no result, since nothing tells
        // which comment is the right one.
        const Fields want = found.size() == 1 ? Fields(platform::splitAt(found[0].group(0), '|')) : std::nullopt;
        EXPECT_EQ(QNHtmlParser::getCMCCResponseCodeAndReason(page), want) << page;
    }

    const std::string link = "http://211.138.1.1/portal/logout.do?id=42";
    EXPECT_EQ(QNHtmlParser::getCMCCJXLogoutUrl(PortalPages::jxWebLoginReply(link)), link);
    // The one address the page names in its links and form actions,
    // whichever attribute comes first in its tag, else the one its scripts
    // name; the same address named twice counts once, two different ones
    // leave it unknown. It is given as written: the engine resolves a
    // relative one.
    const std::string script = "<script>var logoutUrl = \"" + link + "\";</script>";
    const std::string form = "<form method=\"post\" action=\"" + link + "\"><input type=\"submit\"></form>";
    const struct {
        std::string body;
        // Addresses are compared as exact text, so the link and the same link with &x=1 added are
        // two different ones and leave the result empty. In a script a quoted piece is enough, and
        // "/portal/" + "logout.do" gives logout.do. The words logout.do in a paragraph's text
        // count for nothing.
        std::optional<std::string> want;
    } pages[] = {
        {"<a class=\"btn logout\" href=\"" + link + "\">注销</a>", link},
        {"<a href=\"" + link + "\" class=\"btn\">注销</a>", link},
        {form, link},
        {"<FORM NAME=\"f\" ACTION=\"" + link + "\"></FORM>", link},
        {script, link},
        {"<script>\nif (ok) {\n  location.href = \"" + link + "\";\n}\n</script>", link},
        {"<a href=\"" + link + "\">注销</a>\n" + script, link},
        {"<a href=\"" + link + "\">注销</a><a href=\"" + link + "\">下线</a>", link},
        {form + script, link},
        {"<a href=\"" + link + "\">注销</a><a href=\"" + link + "&x=1\">下线</a>", std::nullopt},
        // A script's address counts only where no link or form names one:
        // it is often a fragment of the address the script builds.
        {"<a href=\"" + link + "\">注销</a>" + "<script>var u = \"http://211.138.1.1/portal/logout.do?id=7\";</script>",
         link},
        {"<a class=\"btn\" href=\"" + link + "\">注销</a>\n<script>\nvar sid = \"42\";\n"
         "function bye() { location.href = \"logout.do?sid=\" + sid; }\n</script>",
         link},
        {form + "<script>var u = \"/portal/logout.do?sid=\" + sid;</script>", link},
        {"<script>var a = \"logout.do?id=1\";</script><script>var b = \"logout.do?id=2\";</script>", std::nullopt},
        {"<form action=\"logout.do?id=42\"></form><script>var u = \"logout.do?id=42\";</script>",
         std::string("logout.do?id=42")},
        {"<script>var u = \"/portal/\" + \"logout.do\";</script>", std::string("logout.do")},
        {"<p>logout.do</p><a href=\"/help\">帮助</a><script>var x = 1;</script>", std::nullopt},
    };
    for (const auto& page : pages) {
        // Each body is set in a whole page with line breaks around it and a paragraph before it,
        // so the reader has to find the address among other markup.
        EXPECT_EQ(QNHtmlParser::getCMCCJXLogoutUrl("<html><body>\n<p class=\"ok\">登录成功</p>\n" + page.body + "\n</body></html>"),
                  page.want)
            << page.body;
    }
}

TEST_F(Parser, FormsByKey) {
    const std::string login = "http://211.136.1.1/login.do";
    // One page with several forms, used to select by name, by position and by a position or name
    // that does not exist. The field logoutParam is expected both for submitForm and for form[2],
    // because reading from the middle form also keeps the inputs that come later.
    const std::string zj = PortalPages::zjPortalPage("http://zj/login", "http://zj/submit", "http://zj/portalLoginRedirect");
    struct Case {
        const char* what;
        // Either a form's name or id, matched in any letter case, or form[n] counted from 0. Forms
        // with neither name nor id are passed over in the count: on the page with /anon, /a,
        // /anon2 and /b, form[0] would be /a and form[1] is /b.
        std::string key;
        std::optional<std::string> page;
        // Two kinds of nothing are kept apart. Without a page the result is an empty object; with
        // a page that lacks the form it is an object whose action is empty. An input that has a
        // name but no value is listed with empty text.
        platform::Json expected;
    };
    // Several rows break simple scanning. Ending a tag at its first > would cut the form off
    // inside onsubmit="return n > 0", before its name is seen. Looking inside quoted values would
    // find the form in the link's title, and looking inside comments would pick /old instead of
    // /new. The 3000 blanks check that an input far from its form's tag is still found.
    const Case cases[] = {
        {"classic login form", "loginform", PortalPages::cmccLoginPage(login, "1037.0571.571.00"),
         fields({{"action", "http://211.136.1.1/login.do"},
                 {"wlanacname", "1037.0571.571.00"},
                 {"wlanuserip", "10.2.3.4"},
                 {"actiontype", "LOGIN"},
                 {"USER", ""},
                 {"PWD", ""},
                 {"isSaveAuthInfo", "1"}})},
        {"capitals and single quotes", "loginform", PortalPages::cmccLoginPageUpperCase(login, "1037.0791.791.01"),
         fields({{"action", "http://211.136.1.1/login.do"}, {"wlanacname", "1037.0791.791.01"}, {"USER", ""},
                 {"PWD", ""}})},
        {"middle form keeps the later inputs", "submitForm", zj,
         fields({{"action", "http://zj/submit"}, {"paramStr", "ZJ0571abc"}, {"wlanuserip", "10.2.3.4"},
                 {"logoutParam", "zjout"}})},
        {"form by position", "form[2]", zj, fields({{"action", "http://zj/portalLoginRedirect"}, {"logoutParam", "zjout"}})},
        {"position past the forms", "form[7]", zj, fields({{"action", ""}})},
        {"no such form", "missing", zj, fields({{"action", ""}})},
        {"quotes mixed, value missing", "f",
         std::string("<form name=\"f\" action=\"/go\">\n<input name='a' value=\"1\">\n<input name=\"b\">\n</form>\n"),
         fields({{"action", "/go"}, {"a", "1"}, {"b", ""}})},
        {"no page", "loginform", std::nullopt, platform::Json::object()},
        // The target is the named form's own attribute, wherever it stands
        // in the tag and however it is quoted; an input named "action" does
        // not take its place.
        {"action before the name, other attributes spaced out", "loginForm",
         std::string("<!-- 浙江移动 -->\n<form  action = \"/zj/portalLogin.do\"   method=post name=\"loginForm\">\n"
                     "<table><tr><td><input type=\"hidden\" name=\"action\" value=\"login\"></td>\n"
                     "<td><input type=\"text\"\n name=\"userName\" value=\"\"></td></tr></table>\n</form>\n"
                     "<form name=\"other\" action=\"/elsewhere\"></form>\n<div action=\"/not-a-form\"></div>\n"),
         fields({{"action", "/zj/portalLogin.do"}, {"userName", ""}})},
        {"the name in other letter cases", "loginForm",
         std::string("<form name=\"search\" action=\"/s\"><input name=\"q\" value=\"\"></form>\n"
                     "<form method=\"post\" name=\"LOGINFORM\" action=\"/zj/portalLogin.do\">\n"
                     "<input type=\"hidden\" name=\"paramStr\" value=\"p0\"></form>\n"),
         fields({{"action", "/zj/portalLogin.do"}, {"paramStr", "p0"}})},
        {"action in single quotes after the id", "submitForm",
         std::string("<FORM id='submitForm' method='post' action='/zj/portalSubmit.do'>\n"
                     "<INPUT type='hidden' name='paramStr' value='p1'>\n</FORM>\n"),
         fields({{"action", "/zj/portalSubmit.do"}, {"paramStr", "p1"}})},
        {"tags in mixed case, values unquoted", "f",
         std::string("<Form Name=f Action=/go METHOD=post><Input Type=hidden Name=a Value=1><iNpUt NAME=b></fOrM>"),
         fields({{"action", "/go"}, {"a", "1"}, {"b", ""}})},
        {"'>' inside quoted values", "f",
         std::string("<a title=\"<form name='f' action='/fake'>\">x</a>\n"
                     "<form onsubmit=\"return n > 0\" name=\"f\" action=\"/go?a>b\">\n"
                     "<input name=\"q\" value=\"a>b\" title='<input name=\"no\">'></form>"),
         fields({{"action", "/go?a>b"}, {"q", "a>b"}})},
        {"commented-out forms and inputs", "f",
         std::string("<!-- <form name=\"f\" action=\"/old\"><input name=\"old\" value=\"0\"> -->\n"
                     "<form name=\"f\" action=\"/new\">\n<!--<input name=\"gone\" value=\"1\">-->"
                     "<input name=\"n\" value=\"2\">\n</form>\n<!-- the page ends in a comment <input name=\"x\">"),
         fields({{"action", "/new"}, {"n", "2"}})},
        {"inputs but no form", "loginform",
         std::string("<html><body><input name=\"USER\" value=\"u\"><p>loginform</p></body></html>"),
         fields({{"action", ""}})},
        {"forms with neither name nor id are not counted", "form[1]",
         std::string("<form action=\"/anon\"><input name=\"x\" value=\"0\"></form>\n"
                     "<form id=\"a\" action=\"/a\"></form>\n<form action=\"/anon2\"></form>\n"
                     "<form name=\"b\" action=\"/b\"><input name=\"y\" value=\"2\"></form>"),
         fields({{"action", "/b"}, {"y", "2"}})},
        {"inputs far down a long page", "f",
         "<form name=\"f\" action=\"/go\"><input name=\"a\" value=\"1\">" + std::string(3000, ' ') +
             "<input name=\"b\" value=\"2\"></form>",
         fields({{"action", "/go"}, {"a", "1"}, {"b", "2"}})},
    };
    for (const Case& c : cases) EXPECT_EQ(QNHtmlParser::parseFormContent(c.key, c.page), c.expected) << c.what;
}

// The engines' keys select the form the XPath would, names and ids in any
// letter case, and read the inputs anywhere below it, however the parser
// repairs the page, including pages it reads from the tree alone.
TEST_F(Parser, FormsByPathAreTheOnesThePathSelects) {
    // Besides two ordinary login pages these hold forms opened inside tables, a form within a
    // form, a name on one form and the same id on the next, and a misplaced body tag whose
    // attributes end up on the form.
    const std::string pages[] = {
        PortalPages::cmccLoginPage("http://211.136.1.1/login.do", "1037.0571.571.00"),
        PortalPages::cmccLoginPageUpperCase("http://211.136.1.1/login.do", "1037.0791.791.01"),
        "<table><form id=LoginForm action=/t><tr><td><input name=a value=null><td><input name=b></table>"
        "</form><input name=after value=1>",
        "<form action=/outer><input name=a value=1><div><form name=loginform action=/inner><input name=b value=2>"
        "</form><input name=c value=3></div></form>",
        "<form name=loginform><input name=a value=1></form><form id=loginform action=/2><input name=b></form>",
        "<p>no form<input name=a value=1>",
        "<form name=LOGINFORM action=/a><input name=a value=1><body name=moved action=/moved></form>",
        // The tree gives the form the misplaced tag's action.
        "<form name=loginform><input name=a value=1><body action=/moved></form>",
    };
    for (const std::string& page : pages) {
        // The fifth page shows why the keys are tried separately. By name the first form is
        // selected, which has no action and so reads as a failure; by id the second is, giving /2
        // and an empty b.
        for (const std::string key : {"//form[@name='loginform']", "//form[@id='loginform']", "//form[1]"}) {
            SCOPED_TRACE(key + " of " + page);
            portal::FormReading want;
            std::optional<platform::HtmlDocument> doc = platform::HtmlDocument::parse(page);
            ASSERT_TRUE(doc);
            std::string path = key;
            for (const char* attr : {"name", "id"}) {
                const std::string test = std::string("[@") + attr + "='loginform']";
                if (size_t at = path.find(test); at != std::string::npos) {
                    // XPath 1.0 has no comparison that ignores letter case, so the attribute is
                    // turned to small letters before it is compared; id=LoginForm then meets
                    // 'loginform'. The key //form[1] holds no such test and stays as it is.
                    path.replace(at, test.size(),
                                 std::string("[translate(@") + attr +
                                     ",'ABCDEFGHIJKLMNOPQRSTUVWXYZ','abcdefghijklmnopqrstuvwxyz')='loginform']");
                }
            }
            std::vector<platform::HtmlNode> forms = doc->xpath(path);
            if (!forms.empty()) {
                // Set before the action is looked at: a form without one still counts as found,
                // but its inputs are not read.
                want.found = true;
                if (std::optional<std::string> action = forms.front().attr("action")) {
                    want.form.action = *action;
                    // The leading dot keeps the search below this form. Without it the path would
                    // start at the document's root and bring in inputs of other forms.
                    for (const platform::HtmlNode& input : forms.front().xpath(".//input")) {
                        std::optional<std::string> name = input.attr("name");
                        // An input without a value is kept here with empty text, whereas the
                        // success page's logout form leaves such an input out. The word null is
                        // read as empty text in both.
                        std::string value = input.attr("value").value_or("");
                        if (name && !name->empty()) want.form.set(*name, value == "null" ? "" : value);
                    }
                }
            }
            const portal::FormReading got = portal::readFormByXPath(page, key);
            EXPECT_EQ(got.found, want.found);
            // A failure is reported exactly when the form was found but has no action. A page
            // without the form is no failure, just not found, and the && keeps front() from being
            // called on an empty list.
            EXPECT_EQ(got.failure.has_value(), want.found && forms.front().attr("action") == std::nullopt);
            EXPECT_EQ(got.form.action, want.form.action);
            EXPECT_EQ(got.form.fields, want.form.fields);
        }
    }
}

// The page as the HTTP layer hands it over, decoded by the charset it
// names: the same form whichever charset carried it.
TEST_F(Parser, PagesInEitherCharsetReadAlike) {
    const std::string page = PortalPages::cmccLoginPage("http://211.136.1.1/登录.do", "1037.0571.571.00");
    const std::string gb = PortalPages::gb18030(page);
    // Guards the test itself: if these bytes were valid UTF-8, the first two rows would not show
    // that any decoding took place. The Chinese characters in the page's action make the two
    // encodings differ.
    ASSERT_FALSE(platform::Charset::isValidUtf8(gb));
    const struct {
        const char* charset;
        std::string bytes;
    } encodings[] = {{"gbk", gb}, {"GB18030", gb}, {"utf-8", page}};
    for (const auto& e : encodings) {
        std::optional<std::string> decoded = platform::Charset::toUtf8(e.bytes, e.charset);
        ASSERT_TRUE(decoded) << e.charset;
        EXPECT_EQ(*decoded, page) << e.charset;
        platform::Json form = QNHtmlParser::parseFormContent("loginform", *decoded);
        EXPECT_EQ(form["action"], "http://211.136.1.1/登录.do") << e.charset;
        EXPECT_EQ(form["wlanacname"], "1037.0571.571.00") << e.charset;
    }
}

TEST_F(Parser, HostilePageEndsWithoutResult) {
    // Every "<form" opens a tag that never closes: each search start scans to
    // the end of the text, which the time limit must cut short.
    std::string hostile = "<form name=\"loginform\" ";
    while (hostile.size() < 2 * 1024 * 1024) hostile += "<form <input name=";
    // The text holds more than a hundred thousand openings, so a scan to the end from each of them
    // would take time that grows with the square of the length. Giving up must look the same as a
    // page without the form: an object with an empty action.
    EXPECT_EQ(QNHtmlParser::parseFormContent("loginform", hostile), fields({{"action", ""}}));
    EXPECT_EQ(QNHtmlParser::getCMCCResponseCodeAndReason("<!--" + hostile), std::nullopt);
}

// Setting many fields at once must read exactly as setting them one by one:
// the first field of a name takes the value, a new name goes at the end once.
TEST(PortalFormFields, SetEachIsSetInOrder) {
    struct Case {
        const char* what;
        QNFormPairs before;
        QNFormPairs pairs;
    };
    // In the second row x, a, x becomes x=new, a=A, x=second, c=C: the later x keeps its old
    // value, and c is added once, after the others, with the last value given. The first row ends
    // as a=3, b=2.
    const Case cases[] = {
        {"into an empty form, a name repeated", {}, {{"a", "1"}, {"b", "2"}, {"a", "3"}}},
        {"over fields the form has, one of them twice",
         {{"x", "0"}, {"a", "old"}, {"x", "second"}},
         {{"x", "new"}, {"c", ""}, {"a", "A"}, {"c", "C"}}},
        {"nothing to set", {{"k", "v"}}, {}},
    };
    for (const Case& c : cases) {
        // The reference result, built with set() alone; setEach must give the same fields from the
        // same start.
        portal::PortalForm oneByOne{"/go", c.before};
        for (const auto& [name, value] : c.pairs) oneByOne.set(name, value);
        portal::PortalForm atOnce{"/go", c.before};
        atOnce.setEach(c.pairs);
        EXPECT_EQ(atOnce.fields, oneByOne.fields) << c.what;
    }
}

TEST_F(Parser, ThePageReachesTheLogOnceAndHeaderDumpsStaySmall) {
    auto count = [](const std::string& text, const std::string& word) {
        size_t n = 0;
        for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
        return n;
    };
    // The marker stands in the page once, so the number of times it is found in the log is the
    // number of times the page was written there.
    const std::string page = "<html><body><!-- page-7f3a -->" + std::string(400, ' ') +
                             "<FORM name=\"loginform\" action=\"/login\"><input name=\"USER\" value=\"u\"></FORM>"
                             "<form name=\"other\" action=\"/x\"></form></body></html>";
    EXPECT_EQ(QNHtmlParser::readNamedForm("loginform", page).action, "/login");
    // The engine that fetched it has logged it already: the reader adds a note.
    portal::logBetween("[T] page start", page, "[T] page end");
    // Both the reader and logBetween have run by now. The single copy is logBetween's, so a reader
    // that logged the page itself would make this 2.
    EXPECT_EQ(count(writtenLog(), "page-7f3a"), 1u);

    QNHTTPResult reply;
    reply.responseStatusCode = "302";
    reply.responseHeaders.emplace();
    // This one value is longer than the size allowed for the whole log below, so the test passes
    // only if long values are cut. The 200 fillers after it do the same for the number of headers.
    reply.responseHeaders->add("Location", "http://portal/" + std::string(20000, 'a'));
    for (int i = 0; i < 200; ++i) reply.responseHeaders->add("X-Filler-" + std::to_string(i), "v");
    // The first half of the test has already written to the log; clearing it makes the counts and
    // the size below belong to the redirect alone.
    removeLogFile();
    portal::logPageRedirect("[T]", reply, true);
    const std::string log = writtenLog();
    EXPECT_LE(count(log, "key:"), portal::kLoggedHeaders);
    EXPECT_LT(log.size(), 16000u);
    // Cutting must keep the start of the address, which tells a reader of the log where the portal
    // redirected.
    EXPECT_NE(log.find("key:Location value:http://portal/aaa"), std::string::npos);
}
