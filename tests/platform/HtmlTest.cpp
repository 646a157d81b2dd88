/*
 * Checks HTML parsing, XPath lookup and tree walking, mostly with small pages that are badly
 * formed on purpose. A test passes a string to HtmlDocument::parse, asserts that a document came
 * back, and reads nodes from it by name, attribute and text. The last two tests hold two readings
 * of one page against each other: eachDescendant and eachElement against XPath, and the scan
 * against the tree, with XPath and the tree as the reference. No state is shared between the
 * tests, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/Charset.h"
#include "platform/text/Html.h"
#include "tests/platform/HtmlElementOrder.h"

using namespace platform;

TEST(Html, MisleadingMetaCharsetCannotSwitchDecoding) {
    // A GB18030 page that claims another charset in its head; it is decoded by
    // the HTTP charset first and handed over as UTF-8.
    for (std::string meta : {"<meta charset=\"iso-8859-1\">",
                             "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"}) {
        // The last character of the body, U+20000, takes four bytes in GB18030 and has no form in
        // either charset the metas name, so a parser that believed the meta would garble it.
        const std::string page = "<html><head>" + meta + "<title>中国移动 登录</title></head><body>"
                                 "<p id=\"msg\">欢迎使用 𠀀</p></body></html>";
        // The text goes to GB18030 and back, so parse() gets UTF-8 bytes while the meta still
        // names something else. Either conversion can come back empty, hence an assert before each
        // result is dereferenced.
        auto gb = Charset::fromUtf8(page, "GB18030");
        ASSERT_TRUE(gb);
        auto utf8 = Charset::toUtf8(*gb, "GB18030");
        ASSERT_TRUE(utf8);
        auto doc = HtmlDocument::parse(*utf8, "http://portal.example/");
        ASSERT_TRUE(doc);
        auto title = doc->xpath("//title");
        ASSERT_EQ(title.size(), 1u) << meta;
        EXPECT_EQ(title[0].text(), "中国移动 登录") << meta;
        auto msg = doc->xpath("//p[@id='msg']");
        ASSERT_EQ(msg.size(), 1u);
        EXPECT_EQ(msg[0].text(), "欢迎使用 𠀀") << meta;
    }
}

TEST(Html, CapitalisedFormsAreFoundByLowerCaseXPath) {
    const std::string page = R"(<HTML><BODY>
<FORM NAME="loginForm" ACTION="/login.do" METHOD=post>
  <INPUT TYPE=hidden NAME="wlanuserip" VALUE="10.1.2.3">
  <INPUT type="text" name="USER">
  <Input type="password" name="PWD" value='p&amp;"w'>
</FORM>
<form id="other"><input name="x"></form>
<p>unclosed <b>tags
</BODY></HTML>)";
    auto doc = HtmlDocument::parse(page);
    ASSERT_TRUE(doc);
    auto forms = doc->xpath("//form");
    ASSERT_EQ(forms.size(), 2u);
    EXPECT_EQ(forms[0].name(), "form");
    EXPECT_EQ(forms[0].attr("action"), "/login.do");
    // The case of the name asked for does not matter either: the page wrote ACTION, and both
    // spellings find it.
    EXPECT_EQ(forms[0].attr("Action"), "/login.do");
    EXPECT_FALSE(forms[0].attr("target"));

    // The leading dot keeps the search below this form. A plain //input would start at the
    // document root and also return the input named x from the second form.
    auto inputs = forms[0].xpath(".//input");
    std::vector<std::pair<std::string, std::string>> fields;
    // A missing name would show up as "?", while a missing value reads as empty: USER has no value
    // attribute and gives "". The entity in PWD is resolved, so p&amp;"w becomes p&"w.
    for (const auto& in : inputs) fields.emplace_back(in.attr("name").value_or("?"), in.attr("value").value_or(""));
    EXPECT_EQ(fields, (std::vector<std::pair<std::string, std::string>>{
                          {"wlanuserip", "10.1.2.3"}, {"USER", ""}, {"PWD", "p&\"w"}}));

    // An XPath may select attributes as well as elements. Such a node gives the attribute's value
    // as its text and reports that it is not an element.
    auto actions = doc->xpath("//form[@name='loginForm']/@action");
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].text(), "/login.do");
    EXPECT_FALSE(actions[0].isElement());

    ASSERT_TRUE(inputs[0].parent());
    EXPECT_EQ(inputs[0].parent()->attr("name"), "loginForm");
    // The unclosed p and b start after this form's end tag, so its input stays its single child.
    EXPECT_EQ(forms[1].children().size(), 1u);
}

TEST(Html, BadInputAndBadExpressionsAreQuiet) {
    // Bytes that are not UTF-8 read as U+FFFD without garbling the rest.
    auto doc = HtmlDocument::parse("<p>a\xff b 中文</p>");
    ASSERT_TRUE(doc);
    auto p = doc->xpath("//p");
    ASSERT_EQ(p.size(), 1u);
    // The one bad byte becomes the three bytes EF BF BD, and the space and the Chinese text after
    // it are kept.
    EXPECT_EQ(p[0].text(), "a\xef\xbf\xbd b 中文");

    // A malformed expression gives the same empty list as one that matches nothing, so callers
    // cannot tell the two apart by the result.
    EXPECT_TRUE(doc->xpath("//[").empty());
    EXPECT_TRUE(doc->xpath("count(//p)").empty());  // not a node set
    EXPECT_TRUE(doc->xpath("").empty());
    // Empty input yields no document at all, unlike bare text, so callers have to check the result
    // before using it.
    EXPECT_FALSE(HtmlDocument::parse(""));
    auto bare = HtmlDocument::parse("just text");  // the parser supplies html and body
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->xpath("//body").size(), 1u);
}

TEST(Html, NodesOutliveTheirDocument) {
    // Declared outside the block so that the document is destroyed before the nodes are read. The
    // reads below hold only if a node keeps what it needs alive by itself.
    std::vector<HtmlNode> links;
    {
        auto doc = HtmlDocument::parse("<a href='http://h/logout.do?x=1'>out</a>");
        ASSERT_TRUE(doc);
        links = doc->xpath("//a");
    }
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].attr("href"), "http://h/logout.do?x=1");
    EXPECT_EQ(links[0].text(), "out");
}

// The one-walk reading of a form's inputs finds what the XPath does, in the
// same order, wherever the inputs sit; attributes read alike either way.
TEST(Html, EachDescendantFindsWhatTheXPathFinds) {
    const std::vector<std::string> pages = {
        "<form><input name=a><p><input name=b></p><table><tr><td><input name=c></td></tr></table></form>"
        "<input name=outside>",
        "<form><div><div><div><input name=deep></div></div></div><INPUT NAME=upper><input></form>",
        "<form></form><input name=after>",
        "<form><input name=\"x\" value=\"a&amp;b&#20013;\"><input name=\"empty\" value=\"\"><input name=bare value></form>",
    };
    for (const std::string& page : pages) {
        std::optional<HtmlDocument> doc = HtmlDocument::parse(page);
        ASSERT_TRUE(doc);
        std::vector<HtmlNode> forms = doc->xpath("//form");
        ASSERT_FALSE(forms.empty()) << page;
        // Optional strings keep a missing attribute apart from an empty one: the bare input on the
        // second page must give two empty optionals, not two empty strings.
        std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> byXPath, byWalk;
        for (const HtmlNode& n : forms.front().xpath(".//input")) byXPath.emplace_back(n.attr("name"), n.attr("value"));
        // The lists are compared right after this call, so the walk has to run its callbacks
        // before it returns, in document order.
        forms.front().eachDescendant("input", [&](const HtmlNode& n) { byWalk.emplace_back(n.attr("name"), n.attr("value")); });
        EXPECT_EQ(byWalk, byXPath) << page;
        // The same over the whole document.
        byXPath.clear();
        byWalk.clear();
        for (const HtmlNode& n : doc->xpath("//input")) byXPath.emplace_back(n.attr("name"), n.attr("value"));
        doc->eachElement("input", [&](const HtmlNode& n) { byWalk.emplace_back(n.attr("name"), n.attr("value")); });
        EXPECT_EQ(byWalk, byXPath) << page;
    }
    std::optional<HtmlDocument> doc = HtmlDocument::parse(pages[3]);
    std::vector<HtmlNode> inputs = doc->xpath("//input");
    ASSERT_EQ(inputs.size(), 3u);
    // Both kinds of reference are resolved: &amp; gives & and the decimal 20013 gives 中.
    EXPECT_EQ(inputs[0].attr("value"), "a&b中");
    EXPECT_EQ(inputs[1].attr("value"), "");
    // An attribute written without a value is present and empty, so it reads like value="" and not
    // like a missing one.
    EXPECT_EQ(inputs[2].attr("value"), "");
}

// A scan meets the elements the tree holds, each inside those it sits in,
// however the parser repairs the page; a page it cannot follow is left to
// the tree.
TEST(Html, ScanMeetsTheTreesElementsInOrderAndNesting) {
    // 300 open divs around one form make the page that the table expects the scan to give up on.
    std::string deep;
    for (int i = 0; i < 300; ++i) deep += "<div>";
    deep += "<form action=x><input name=a value=1></form>";
    struct Case {
        const char* what;
        std::string page;
        // Whether fromScan is expected to return a list. False means it must return nothing, which
        // leaves the page to the tree.
        bool followed;
    };
    const Case cases[] = {
        {"a plain page",
         "<!DOCTYPE html><html><head><meta charset=utf-8><title>t</title></head><body><!--cmcccs|a|0|x|-->"
         "<form name=f action=\"/out\"><input type=hidden name=a value=1><input type=submit value=go></form>"
         "</body></html>\n",
         true},
        {"a fragment with implied elements", "text<form action=/x><input name=a value=1></form><p>after", true},
        {"a table layout", "<table><form action=/t><tr><td><input name=a value=1></td></tr></form></table><input name=b>",
         true},
        {"implied closes", "<p>one<p>two<div><ul><li>a<li>b</ul><form><table><tr><td>x<td><input name=c value=2></table>",
         true},
        {"a form that a form start closes", "<form action=/1><input name=a value=1><form action=/2><input name=b>", true},
        {"a nested form", "<form action=/1><div><form action=/2><input name=a></form><input name=b></div></form>", true},
        {"end tags without a start, and a blocked one",
         "</span><div><form action=/z><table><tr><td></form><input name=a value=1></td></tr></table></div></i>", true},
        {"self-closed and void elements", "<div/><br/><input name=a value=1/><img src=x><span></span>", true},
        {"attributes with entities, without values, in capitals and repeated",
         "<FORM ACTION='/a?x=1&amp;y=2' NAME=F><INPUT NAME=\"q\" VALUE=\"&lt;&#20013;&gt;\" name=other><input name>",
         true},
        {"markup inside scripts, styles and comments",
         "<script>var s = '<form action=/no><input name=no>';</script><style>a<b{}</style><!-- <input name=c> -->"
         "<textarea><input name=t></textarea><form action=/yes></form>",
         true},
        {"invalid UTF-8", "<form action=\"/\xff\xfe\"><input name=a value=\"\xc3\"></form>", true},
        {"a misplaced body moves its attributes", "<form><input name=a><body action=/moved name=n></form>", false},
        {"a misplaced html", "<div><html id=x><form action=/a></form></div>", false},
        {"nesting deeper than the tree takes", deep, false},
        {"an empty page", "", false},
        {"a prefixed element name", "<form action=/a><x:input name=a value=1></form>", false},
        {"markup after the root has closed", "<html><body><form action=/a></form></body></html>text<input name=a>",
         false},
        {"a prefixed attribute name", "<form x:action=/a><input name=a value=1></form>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<std::vector<std::string>> scanned = html_order::fromScan(c.page);
        // Checked in both directions: giving up on a page that should be followed fails, and so
        // does following one that should be left alone.
        EXPECT_EQ(scanned.has_value(), c.followed);
        if (scanned) {
            // If the tree gives no list, the scan is compared with an empty one, so a scan that
            // did find elements fails here instead of an empty optional being dereferenced.
            EXPECT_EQ(*scanned, html_order::fromTree(c.page).value_or(std::vector<std::string>{}));
        }
    }
}
