#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/Charset.h"
#include "platform/text/Html.h"

using namespace platform;

TEST(Html, MisleadingMetaCharsetCannotSwitchDecoding) {
    // A GB18030 page that claims another charset in its head; it is decoded by
    // the HTTP charset first and handed over as UTF-8.
    for (std::string meta : {"<meta charset=\"iso-8859-1\">",
                             "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"}) {
        const std::string page = "<html><head>" + meta + "<title>中国移动 登录</title></head><body>"
                                 "<p id=\"msg\">欢迎使用 𠀀</p></body></html>";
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
    EXPECT_EQ(forms[0].attr("Action"), "/login.do");
    EXPECT_FALSE(forms[0].attr("target"));

    auto inputs = forms[0].xpath(".//input");
    std::vector<std::pair<std::string, std::string>> fields;
    for (const auto& in : inputs) fields.emplace_back(in.attr("name").value_or("?"), in.attr("value").value_or(""));
    EXPECT_EQ(fields, (std::vector<std::pair<std::string, std::string>>{
                          {"wlanuserip", "10.1.2.3"}, {"USER", ""}, {"PWD", "p&\"w"}}));

    auto actions = doc->xpath("//form[@name='loginForm']/@action");
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].text(), "/login.do");
    EXPECT_FALSE(actions[0].isElement());

    ASSERT_TRUE(inputs[0].parent());
    EXPECT_EQ(inputs[0].parent()->attr("name"), "loginForm");
    EXPECT_EQ(forms[1].children().size(), 1u);
}

TEST(Html, BadInputAndBadExpressionsAreQuiet) {
    // Bytes that are not UTF-8 read as U+FFFD without garbling the rest.
    auto doc = HtmlDocument::parse("<p>a\xff b 中文</p>");
    ASSERT_TRUE(doc);
    auto p = doc->xpath("//p");
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].text(), "a\xef\xbf\xbd b 中文");

    EXPECT_TRUE(doc->xpath("//[").empty());
    EXPECT_TRUE(doc->xpath("count(//p)").empty());  // not a node set
    EXPECT_TRUE(doc->xpath("").empty());
    EXPECT_FALSE(HtmlDocument::parse(""));
    auto bare = HtmlDocument::parse("just text");  // the parser supplies html and body
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->xpath("//body").size(), 1u);
}

TEST(Html, NodesOutliveTheirDocument) {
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
        std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> byXPath, byWalk;
        for (const HtmlNode& n : forms.front().xpath(".//input")) byXPath.emplace_back(n.attr("name"), n.attr("value"));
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
    EXPECT_EQ(inputs[0].attr("value"), "a&b中");
    EXPECT_EQ(inputs[1].attr("value"), "");
    EXPECT_EQ(inputs[2].attr("value"), "");
}
