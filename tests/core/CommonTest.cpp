/*
 * Checks QNCommon's helpers by running small tables of inputs against expected results, on top of
 * the clock, Wi-Fi state and settings that the CoreTest fixture supplies. Several helpers read
 * stored settings, so within a test the order of saves and checks matters. The last test also
 * starts a simulated world that answers the location lookup, then reads the outcome back from the
 * settings and the log.
 */
#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "platform/store/FileUtil.h"
#include "platform/text/Charset.h"
#include "sim/World.h"
#include "tests/core/CoreTestEnv.h"
#include "tests/core/LogFile.h"

class Common : public CoreTest {};

// The spaces and the trailing newline matter as much as the digits: a pattern ending in a plain
// dollar sign can match just before a final newline and would let that row through. Prefixes are
// checked on three digits, so 147 passes while 146 does not.
TEST_F(Common, PhoneNumbersMatchWhole) {
    const std::pair<const char*, bool> cases[] = {
        {"13812345678", true},  {"14712345678", true},  {"17012345678", true},  {"18912345678", true},
        {"14612345678", false}, {"1381234567", false},  {" 13812345678", false}, {"13812345678 ", false},
        {"138123456789", false}, {"12812345678", false}, {"13812345678\n", false},
    };
    for (const auto& [text, ok] : cases) EXPECT_EQ(QNCommon::isPhoneNumInput(text), ok) << text;
}

TEST_F(Common, ProvinceNamesMapToCodes) {
    const std::pair<std::optional<std::string>, const char*> cases[] = {
        {"浙江", "zj"}, {"黑龙江", "hl"}, {"内蒙古", "nm"}, {"上海", "sh"}, {"火星", "sh"}, {std::nullopt, "sh"},
    };
    for (const auto& [name, code] : cases) EXPECT_EQ(QNCommon::getLocation(name), code) << name.value_or("nil");
    // A saved code overrides the name passed in, so this save has to come after the table; before
    // it, each row would give "gd".
    QNSettingData::saveUserLoactionByAcName("gd");
    EXPECT_EQ(QNCommon::getLocation("浙江"), "gd");
    EXPECT_EQ(QNCommon::provinceNameForCode("hl"), "黑龙江");
    // The reverse lookup is case-sensitive and has no default, unlike getLocation, which answers
    // "sh" for an unknown name.
    EXPECT_EQ(QNCommon::provinceNameForCode("ZJ"), std::nullopt);
}

TEST_F(Common, TimesAndDatesUseMillisecondsAndLocalTime) {
    const int64_t now = 1700000000000;  // 2023-11-15 06:13:20 at UTC+8
    EXPECT_EQ(QNCommon::getTime(), "1700000000000");
    // Days are cut towards zero: 36 hours is 1.5 days and gives 1, and 36 hours back gives -1, not
    // -2. INT64_MIN minus the current time does not fit in 64 bits, so a plain subtraction would
    // overflow on the last row.
    const std::pair<int64_t, const char*> intervals[] = {{now + 10 * 3600000LL, "0"},
                                                         {now + 36 * 3600000LL, "1"},
                                                         {now - 36 * 3600000LL, "-1"},
                                                         {INT64_MAX, "106751971491"},
                                                         {INT64_MIN, "-106752010843"}};
    for (const auto& [t, days] : intervals) EXPECT_EQ(QNCommon::getIntervalTime(t), days) << t;
    EXPECT_EQ(QNCommon::getStringDateWithTimestamp(now + 999), "11/15 06:13");
    EXPECT_EQ(QNCommon::getYMDDateWithTimestamp(now), "11月15日");
    EXPECT_EQ(QNCommon::getStringWithDate(QNCommon::now()), "2023/11/15 06:13");
    EXPECT_EQ(QNCommon::getStringWithSimpleDate(QNCommon::now()), "11/15");
    for (int i = 0; i < 50; ++i) {
        double r = QNCommon::getRandrom();
        EXPECT_TRUE(r >= 0 && r <= 0.999) << r;
    }
}

TEST_F(Common, SmallTextRules) {
    const std::tuple<std::optional<std::string>, std::optional<std::string>, bool> prefixes[] = {
        {"CMCC", "CMCC-WEB", true}, {"CMCC-WEB", "CMCC", false}, {"cmcc", "CMCC", false},
        {"", "x", true},           {std::nullopt, "x", false},  {"x", std::nullopt, false},
    };
    for (const auto& [prefix, text, ok] : prefixes)
        EXPECT_EQ(QNCommon::startWithForString(prefix, text), ok) << prefix.value_or("nil") << "|" << text.value_or("nil");

    // Versions compare as numbers: as text, "10" would sort before "7.0" and be refused.
    const std::pair<const char*, bool> versions[] = {{"7.0", true}, {"6.1", false}, {"10", true}, {"", false}};
    for (const auto& [version, ok] : versions) EXPECT_EQ(QNCommon::versionHasBackgroundFetch(version), ok) << version;
}

TEST_F(Common, PortalPagesComeBackAsBytesThatAgreeWithTheirDeclaration) {
    // The first row's declaration is upper case and still gets rewritten; the next row shows that
    // a repeated declaration is replaced at each place.
    const std::string gbPage = "<meta content=\"text/html; CHARSET=gbk\">中国移动";
    const std::string utf8Page = "<meta charset=utf-8>中国移动";
    const std::string oddCase = "<meta charset=\"Charset=gb2312\">中国移动";
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {gbPage, "GB18030", "<meta content=\"text/html; charset=utf-8\">中国移动"},
        {"<meta charset=GB2312><meta charset=GB2312>移动", "GB18030", "<meta charset=utf-8><meta charset=utf-8>移动"},
        {utf8Page, "GB18030", *platform::Charset::fromUtf8(utf8Page, "GB18030")},
        {oddCase, "GB18030", oddCase},  // outside the list: UTF-8, declaration untouched
    };
    for (const auto& [page, encoding, bytes] : cases) EXPECT_EQ(QNCommon::getUTF8DataOldenc(page, encoding), bytes) << page;
    EXPECT_EQ(QNCommon::getUTF8DataOldenc(std::nullopt, "UTF-8"), std::nullopt);
}

TEST_F(Common, WithoutWifiTheNamesFallBack) {
    EXPECT_EQ(QNCommon::fetchSSIDInfo(), std::nullopt);
    EXPECT_EQ(QNCommon::getSSID(), "");
    EXPECT_EQ(QNCommon::getMAC(), "default_Mac");
    // Joining after the fallbacks were read shows that an earlier empty answer is not kept.
    onWifi("CMCC", "00:11:22:33:44:55");
    EXPECT_EQ(QNCommon::getSSID(), "CMCC");
    EXPECT_EQ(QNCommon::getMAC(), "00:11:22:33:44:55");
}

TEST_F(Common, OpenBuyFollowsTheServerFlagOrAnOwnHotspotLogin) {
    EXPECT_FALSE(QNCommon::isOpenBuy());
    QNSettingData::saveHasLoginQuorelWiFi();
    EXPECT_TRUE(QNCommon::isOpenBuy());
    runBuild("999");  // the mark belongs to the build
    EXPECT_FALSE(QNCommon::isOpenBuy());
    // The login mark no longer counts under build 999, so the true result below can come only from
    // this flag.
    QNSettingData::saveConfig("1");
    EXPECT_TRUE(QNCommon::isOpenBuy());
}

TEST_F(Common, UserLocationComesFromTheIpLookup) {
    sim::World world;
    std::string error;
    ASSERT_TRUE(world.start(&error)) << error;
    ASSERT_TRUE(world.install(&error)) << error;

    world.ipLocation().setLocation("江苏", "南京市");
    QNCommon::initUserLocation();
    EXPECT_EQ(QNSettingData::getUserProvince(), "江苏");
    EXPECT_EQ(QNSettingData::getUserCity(), "南京市");
    EXPECT_EQ(QNSettingData::getUserProvinceCode(), "js");

    // A reply that cannot be parsed must leave the province from the first lookup in place, which
    // is why a good lookup runs first.
    world.ipLocation().fault(sim::IpLocationService::kPath, sim::Fault::notJson());
    QNCommon::initUserLocation();
    EXPECT_EQ(QNSettingData::getUserProvince(), "江苏");
    std::string log = writtenLog();
    EXPECT_NE(log.find("用户所在省份:js"), std::string::npos) << log;
    EXPECT_NE(log.find("初始化用户地址信息 --failure--"), std::string::npos) << log;
    world.stop();
}
