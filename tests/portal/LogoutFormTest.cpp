#include "core/QNCommon.h"
#include "platform/store/FileUtil.h"
#include "portal/QNCMCCWisprParam.h"
#include "tests/core/CoreTestEnv.h"
#include "tests/core/LogFile.h"

class LogoutForm : public CoreTest {};

TEST_F(LogoutForm, AddressFromTheSavedForm) {
    struct Case {
        const char* what;
        platform::Json form;
        std::string url;
    };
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
        QNCMCCWisprParam::saveCMCCLoginParam(c.form);
        EXPECT_EQ(QNCMCCWisprParam::getCMCCLogoutUrl(), c.url) << c.what;
    }
    std::string log = writtenLog();
    EXPECT_NE(log.find("登出地址: http://p/logout?USER=XXX"), std::string::npos) << "the user name is redacted";
}

TEST_F(LogoutForm, NothingSavedGivesEmptyText) {
    EXPECT_EQ(QNCMCCWisprParam::getCMCCLoginParam(), std::nullopt);
    EXPECT_EQ(QNCMCCWisprParam::getCMCCLogoutUrl(), "");
}

TEST_F(LogoutForm, KeptOnDiskWithoutPasswords) {
    QNCMCCWisprParam::saveCMCCLoginParam({{"action", "http://p/logout"},
                                          {"PWD", "pw1"},
                                          {"userPwd", "pw2"},
                                          {"bpssBUSPWD", "pw3"},
                                          {"USER", "13800000000"}});
    // As after a restart: the store is read back from its file.
    platform::UserDefaults::resetStandard();
    EXPECT_EQ(QNCMCCWisprParam::getCMCCLoginParam(),
              platform::Json({{"action", "http://p/logout"}, {"USER", "13800000000"}}));
    std::string file = platform::readFile(platform::UserDefaults::standard().filePath()).value_or("");
    EXPECT_NE(file.find("CMCC_LOGIN_PARAM_DIC"), std::string::npos);
    EXPECT_EQ(file.find("pw"), std::string::npos) << file;
}
