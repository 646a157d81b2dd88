/*
 * Checks how a portal's logout form is read from a success page, kept in the user defaults store
 * and turned back into the address that logs out. Forms enter the store through
 * session_keys::saveLogoutForm or with a session's Accepted event, and come back from
 * getCMCCLoginParam as fields and from getCMCCLogoutUrl as one address. A relative action also
 * needs the session's login address, so those cases post a session before they read. Where a later
 * run matters, resetStandard stands between writing and reading, so a value held in memory cannot
 * answer for the file.
 */
#include "core/QNCarrierSession.h"
#include "core/QNCommon.h"
#include "platform/store/FileUtil.h"
#include "platform/text/Html.h"
#include "portal/QNCMCCProtocol.h"
#include "portal/QNCMCCWisprParam.h"
#include "tests/core/CoreTestEnv.h"
#include "tests/core/LogFile.h"
#include "tests/core/SessionKeys.h"

class LogoutForm : public CoreTest {};

TEST_F(LogoutForm, AddressFromTheSavedForm) {
    struct Case {
        const char* what;
        platform::Json form;
        std::string url;
    };
    // Fields come out in name order, not as written: v is listed before n&m= but follows it in the
    // address. The first field is joined with ? or, when the action already has a query, with &.
    // The cases share one store, so the last, which has no action, gives empty text only if a save
    // replaces the form before it whole.
    const Case cases[] = {
        {"fields as a query", {{"action", "http://p/logout"}, {"a", "1"}, {"b", "x y"}}, "http://p/logout?a=1&b=x%20y"},
        {"action with a query", {{"action", "http://p/logout?t=1"}, {"a", "1"}, {"b", "2"}},
         "http://p/logout?t=1&a=1&b=2"},
        {"password left out", {{"action", "http://p/logout"}, {"PWD", "secret"}, {"USER", "138"}},
         "http://p/logout?USER=138"},
        {"reserved marks escaped in values and names",
         {{"action", "http://p/out"}, {"v", "a&b=c;/?:@$+,{}<>#%"}, {"n&m=", "1"}},
         "http://p/out?n%26m%3D=1&v=a%26b%3Dc%3B%2F%3F%3A%40%24%2B%2C%7B%7D%3C%3E%23%25"},
        {"non-ASCII as UTF-8", {{"action", "http://p/out"}, {"city", "杭州"}}, "http://p/out?city=%E6%9D%AD%E5%B7%9E"},
        {"no action", {{"a", "1"}}, ""},
    };
    for (const Case& c : cases) {
        session_keys::saveLogoutForm(c.form);
        EXPECT_EQ(QNCMCCWisprParam::getCMCCLogoutUrl(), c.url) << c.what;
    }
    // The address returned for this case ends in USER=138, so the masking applies to the logged
    // copy and leaves the caller's address intact.
    std::string log = writtenLog();
    EXPECT_NE(log.find("登出地址: http://p/logout?USER=XXX"), std::string::npos) << "the user name is redacted";
}

// Earlier builds kept the action as the success page wrote it. It is read
// again as the session's logout is read, relative to the address the China
// Mobile session's login posted to; one that is no web address, or that
// nothing resolves, is no logout form at all (and the start report names
// none). The store keeps what was written.
TEST_F(LogoutForm, AnActionOfAnEarlierBuildIsReadAgain) {
    // A relative action replaces the last part of this path and drops the query, so logout.do
    // takes the place of index. An action starting with / replaces the whole path, and one
    // starting with // keeps just the scheme.
    const std::string login = "http://192.0.2.101/portal/index?wlanacname=1037.0571.571.00";
    struct Case {
        const char* what;
        const char* carrier;  // the session's; nullptr: none
        std::string action;
        std::optional<std::string> read;
    };
    const Case cases[] = {
        {"relative to the portal", "CMCC", "logout.do", "http://192.0.2.101/portal/logout.do"},
        {"by its path", "CMCC", "/cmcc/logout", "http://192.0.2.101/cmcc/logout"},
        {"protocol-relative", "CMCC", "//192.0.2.102:8080/out", "http://192.0.2.102:8080/out"},
        {"whole already", "CMCC", "http://192.0.2.102/out", "http://192.0.2.102/out"},
        {"in capitals", "CMCC", "HTTP://192.0.2.102/out", "http://192.0.2.102/out"},
        {"blanks around it", "CMCC", " \t http://192.0.2.102/out \n", "http://192.0.2.102/out"},
        {"a tab and a line break in it", "CMCC", "ht\ttp://192.0.2.102/\nout", "http://192.0.2.102/out"},
        {"a file's", "CMCC", "file:///etc/passwd", std::nullopt},
        {"a file's after a blank", "CMCC", " file:///etc/passwd", std::nullopt},
        {"a script", "CMCC", "javascript:logout()", std::nullopt},
        {"empty", "CMCC", "", std::nullopt},
        {"no session to resolve against", nullptr, "logout.do", std::nullopt},
        {"another carrier's session", "ChinaNet", "logout.do", std::nullopt},
        {"whole without a session", nullptr, "http://192.0.2.102/out", "http://192.0.2.102/out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QNCarrierSession session;
        // The cases share one store, so any session the case before posted is ended first; the
        // rows without a carrier depend on that.
        session.finish();
        if (c.carrier) session_events::posted(session, c.carrier, "R2S-1", 7200, 7200, 100, "CMCC", login);
        const platform::Json written = {{"action", c.action}, {"actiontype", "LOGOUT"}};
        session_keys::saveLogoutForm(written);
        platform::UserDefaults::resetStandard();  // as after a relaunch

        if (c.read) {
            EXPECT_EQ(QNCMCCWisprParam::getCMCCLoginParam(), platform::Json({{"action", *c.read}, {"actiontype", "LOGOUT"}}));
            EXPECT_EQ(QNCMCCWisprParam::getCMCCLogoutUrl(), *c.read + "?actiontype=LOGOUT");
        } else {
            EXPECT_EQ(QNCMCCWisprParam::getCMCCLoginParam(), std::nullopt);
            EXPECT_EQ(QNCMCCWisprParam::getCMCCLogoutUrl(), "");
        }
        // Checked after both getters have run, so a getter that wrote the resolved action back
        // would fail here.
        EXPECT_EQ(platform::UserDefaults::standard().object("CMCC_LOGIN_PARAM_DIC"), written);
    }
}

TEST_F(LogoutForm, NothingSavedGivesEmptyText) {
    // The two readers report a missing form differently: nullopt for the fields, empty text for
    // the address.
    EXPECT_EQ(QNCMCCWisprParam::getCMCCLoginParam(), std::nullopt);
    EXPECT_EQ(QNCMCCWisprParam::getCMCCLogoutUrl(), "");
}

// The form the portal's answer left reaches the file with the session's
// acceptance, as an object, without the passwords.
TEST_F(LogoutForm, KeptOnDiskWithTheAcceptanceWithoutPasswords) {
    QNCarrierSession session;
    QNCarrierSession::Event accepted{QNCarrierSession::EventKind::Accepted};
    accepted.attempt = {"CMCC", "R2S-1", 7200, 7200, 100, "CMCC", "http://p/login"};
    accepted.now = QNSettingData::getCurTime();
    // The three password names differ in letter case and in what precedes the ending, and each
    // must be dropped. Their values start with a lower-case pw, which none of the names contains,
    // so the search of the file below reacts to a leaked value and the comparison of the form to a
    // leaked name.
    accepted.logout = QNCMCCWisprParam::logoutToKeep({{"action", "http://p/logout"},
                                                       {"PWD", "pw1"},
                                                       {"userPwd", "pw2"},
                                                       {"bpssBUSPWD", "pw3"},
                                                       {"USER", "13800000000"}}, "");
    ASSERT_TRUE(session.apply(accepted));
    // As after a restart: the store is read back from its file.
    platform::UserDefaults::resetStandard();
    EXPECT_EQ(QNCMCCWisprParam::getCMCCLoginParam(),
              platform::Json({{"action", "http://p/logout"}, {"USER", "13800000000"}}));
    std::string file = platform::readFile(platform::UserDefaults::standard().filePath()).value_or("");
    // An unreadable file becomes empty text above, in which the search for pw would find nothing
    // and pass. Finding the key first proves that the file was read and holds the form.
    EXPECT_NE(file.find("CMCC_LOGIN_PARAM_DIC"), std::string::npos);
    EXPECT_EQ(file.find("pw"), std::string::npos) << file;
}

// A success page's logout form is what "//form" (the first one's action)
// and "//form//input" select, however the forms and inputs sit.
TEST_F(LogoutForm, ReadFromTheSuccessPageAsItsPathsSelect) {
    const std::string pages[] = {
        "<form action=\"http://p/out\"><input name=a value=1><table><tr><td><input name=b value=null>"
        "</td></tr></table><input name=nameless><input value=valueless></form><input name=outside value=x>",
        "<p>no form</p><input name=a value=1>",
        "<input name=before value=0><form><input name=a value=1></form>",
        "<div><form action=\"/first\"><input name=a value=1></form></div><form action=\"/second\">"
        "<input name=a value=2><input name=action value=lost></form>",
        "<form action=\"/outer\"><input name=a value=1><div><form action=\"/inner\"><input name=a value=2>"
        "</form><input name=a value=3></div></form>",
        "<FORM ACTION=\"/upper\"><INPUT NAME=A VALUE=1></FORM>",
        // A misplaced tag's attributes land on the form in the tree.
        "<form><input name=a value=1><body action=\"/moved\"></form>",
        "<table><form action=\"/t\"><tr><td><input name=a value=1></table></form><input name=b value=2>",
    };
    for (const std::string& page : pages) {
        platform::Json want = platform::Json::object();
        std::optional<platform::HtmlDocument> doc = platform::HtmlDocument::parse(page);
        ASSERT_TRUE(doc);
        std::vector<platform::HtmlNode> forms = doc->xpath("//form");
        // A first form without an action gives an empty object, even if it has inputs, as on the
        // third page.
        if (!forms.empty() && forms.front().attr("action")) {
            want["action"] = *forms.front().attr("action");
            // This path takes the inputs of every form, while the action is the first form's. On
            // the fourth page the action is /first, but a is 2, because the second form's input
            // overwrites the first's; its input named action is skipped so that it cannot replace
            // the target.
            for (const platform::HtmlNode& input : doc->xpath("//form//input")) {
                std::optional<std::string> name = input.attr("name"), value = input.attr("value");
                if (name && value && *name != "action") want[*name] = *value == "null" ? "" : *value;
            }
        }
        EXPECT_EQ(QNCMCCProtocol::dictionaryFromHTMLFormEncNeedTransform(page, kQNUTF8StringEncoding, false), want)
            << page;
    }
}
