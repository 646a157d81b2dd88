#include <functional>
#include <thread>
#include <vector>

#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "tests/core/CoreTestEnv.h"
#include "tests/core/SessionKeys.h"

using platform::Json;

class SettingData : public CoreTest {};

TEST_F(SettingData, FreshInstallationAnswersEachKeysDefault) {
    const DefaultRow rows[] = {
        {"getUserPhone", [] { return show(QNSettingData::getUserPhone()); }, "nil"},
        {"getUserID", [] { return show(QNSettingData::getUserID()); }, "\"\""},
        {"getUserToken", [] { return show(QNSettingData::getUserToken()); }, "nil"},
        {"getMaskPhone", [] { return show(QNSettingData::getMaskPhone()); }, "nil"},
        {"getCID", [] { return show(QNSettingData::getCID()); }, "\"\""},
        {"getPrivateKey", [] { return show(QNSettingData::getPrivateKey()); }, "\"\""},
        {"isPrivateKeyValid", [] { return show(QNSettingData::isPrivateKeyValid()); }, "YES"},
        {"getInitFailTimes", [] { return show(QNSettingData::getInitFailTimes()); }, "0"},
        {"getUserProvince", [] { return show(QNSettingData::getUserProvince()); }, "\"\""},
        {"getUserCity", [] { return show(QNSettingData::getUserCity()); }, "\"\""},
        {"getUserLoactionByAcName", [] { return show(QNSettingData::getUserLoactionByAcName()); }, "nil"},
        {"getUserProvinceCode", [] { return show(QNSettingData::getUserProvinceCode()); }, "\"sh\""},
        {"isLogined", [] { return show(QNSettingData::isLogined()); }, "NO"},
        {"isLogOpen", [] { return show(QNSettingData::isLogOpen()); }, "YES"},
        {"getConfig", [] { return show(QNSettingData::getConfig()); }, "nil"},
        {"getHasLoginQuorelWiFi", [] { return show(QNSettingData::getHasLoginQuorelWiFi()); }, "NO"},
    };
    for (const DefaultRow& row : rows) EXPECT_EQ(row.read(), row.expected) << row.getter;
    // Reading a default never stores it (the valid-key mark stays absent).
    EXPECT_FALSE(stored("QN_PRIVATE_KEY_VALID"));
}

TEST_F(SettingData, EachSaveStoresItsKeyInItsOwnFormAndWritesItOut) {
    const std::string build = QNCommon::getAppBuild();
    struct Row {
        const char* what;
        std::function<void()> save;
        std::string key;
        Json expected;  // null: the key is absent
    };
    const Row rows[] = {
        {"phone", [] { QNSettingData::saveUserPhone("13812345678"); }, "QN_USER_PHONE", "13812345678"},
        {"user id", [] { QNSettingData::saveUserID("u42"); }, "QN_USER_ID", "u42"},
        {"token nil removes", [] { QNSettingData::saveUserToken("t"); QNSettingData::saveUserToken(std::nullopt); },
         "QN_USER_TOKEN", nullptr},
        {"client id under the build", [] { QNSettingData::setCID("1001"); }, "QN_USER_CID_" + build, "1001"},
        {"key invalid", [] { QNSettingData::savePrivateKeyValid(false); }, "QN_PRIVATE_KEY_VALID", "N"},
        {"key valid", [] { QNSettingData::savePrivateKeyValid(true); }, "QN_PRIVATE_KEY_VALID", "Y"},
        {"fail count", [] { QNSettingData::addInitFailTimes(); QNSettingData::addInitFailTimes(); },
         "QN_INIT_FAIL_TIMES", "2"},
        {"fail count cleared", [] { QNSettingData::addInitFailTimes(); QNSettingData::clearInitFailTimes(); },
         "QN_INIT_FAIL_TIMES", "0"},
        {"province by code", [] { QNSettingData::setUserProvinceCode("zj"); }, "QN_USER_PROVINCE", "浙江"},
        {"unknown code", [] { QNSettingData::setUserProvinceCode("xx"); }, "QN_USER_PROVINCE", nullptr},
        {"city gets suffix", [] { QNSettingData::setUserCity("杭州"); }, "QN_USER_CITY", "杭州市"},
        {"city keeps one suffix", [] { QNSettingData::setUserCity("杭州市"); }, "QN_USER_CITY", "杭州市"},
        {"empty city keeps stored",
         [] { QNSettingData::setUserCity("南京"); QNSettingData::setUserCity(""); QNSettingData::setUserCity(std::nullopt); },
         "QN_USER_CITY", "南京市"},
        {"empty province keeps stored",
         [] { QNSettingData::setUserProvince("江苏"); QNSettingData::setUserProvince(""); QNSettingData::setUserProvinceCode(""); },
         "QN_USER_PROVINCE", "江苏"},
        {"ac code", [] { QNSettingData::saveUserLoactionByAcName("zj"); }, "QN_USER_LOCATION_BY_ACNAME_CODE", "zj"},
        {"login time in ms", [] { QNSettingData::saveUserLoginTimestamp(); }, "QN_USER_LOGIN_TIMESTAMP",
         "1700000000000"},
        {"log closed", [] { QNSettingData::saveLogOpenFlag(false); }, "log_open_flag", "false"},
        {"purchase flag", [] { QNSettingData::saveConfig("1"); }, "QN_CONFIG_OPEN_BUG", "1"},
        {"purchase flag ignores others", [] { QNSettingData::saveConfig("1"); QNSettingData::saveConfig("2"); QNSettingData::saveConfig(""); },
         "QN_CONFIG_OPEN_BUG", "1"},
        {"own hotspot mark under the build", [] { QNSettingData::saveHasLoginQuorelWiFi(); },
         "ad_flag_has_loginQuorielwifi_" + build, "Y"},
    };
    for (const Row& row : rows) {
        platform::UserDefaults::standard().remove(row.key);
        platform::UserDefaults::standard().synchronize();
        row.save();
        // Written out by the store's writer: a store opened afresh from the
        // file sees it.
        platform::UserDefaults::standard().waitForWrites();
        platform::UserDefaults fromFile(platform::UserDefaults::standard().filePath());
        std::optional<Json> value = fromFile.object(row.key);
        if (row.expected.is_null()) {
            EXPECT_FALSE(value) << row.what;
        } else {
            EXPECT_EQ(value.value_or(nullptr), row.expected) << row.what;
        }
    }
}

TEST_F(SettingData, SignInTimeIsStampedOnFirstReadAndSignOutKeepsTheMaskedNumber) {
    EXPECT_EQ(QNSettingData::getUserLoginTimestamp(), "1700000000000");
    clock_->add(5);
    EXPECT_EQ(QNSettingData::getUserLoginTimestamp(), "1700000000000");

    QNSettingData::saveUserPhone("13812345678");
    QNSettingData::saveUserID("u42");
    QNSettingData::saveUserToken("tok");
    QNSettingData::saveMaskPhone("138****5678");
    QNSettingData::clearUserLoginData();
    EXPECT_EQ(QNSettingData::getUserPhone(), std::nullopt);
    EXPECT_EQ(QNSettingData::getUserID(), "");
    EXPECT_EQ(QNSettingData::getUserToken(), std::nullopt);
    EXPECT_EQ(QNSettingData::getMaskPhone(), "138****5678");
}

TEST_F(SettingData, ProvinceCodePrefersTheAccessControllerCode) {
    QNSettingData::setUserProvince("浙江");
    EXPECT_EQ(QNSettingData::getUserProvinceCode(), "zj");
    QNSettingData::saveUserLoactionByAcName("js");
    EXPECT_EQ(QNSettingData::getUserProvinceCode(), "js");
    QNSettingData::saveUserLoactionByAcName("");
    QNSettingData::setUserProvince("火星");
    EXPECT_EQ(QNSettingData::getUserProvinceCode(), "sh");
}

TEST_F(SettingData, PrivateKeyIsStoredEncipheredAndANewBuildCannotReadIt) {
    QNSettingData::setCID("1001");
    QNSettingData::setPrivateKey("-----BEGIN PRIVATE KEY-----\nMIIB\n-----END PRIVATE KEY-----\n");
    std::optional<Json> raw = stored("QN_USER_PRIVATE_KEY");
    ASSERT_TRUE(raw && raw->is_string());
    EXPECT_EQ(raw->get<std::string>().find("PRIVATE KEY"), std::string::npos);
    EXPECT_EQ(QNSettingData::getPrivateKey(), "-----BEGIN PRIVATE KEY-----\nMIIB\n-----END PRIVATE KEY-----\n");
    EXPECT_TRUE(QNSettingData::isPrivateKeyValid());

    runBuild("321");
    EXPECT_EQ(QNSettingData::getCID(), "");
    EXPECT_EQ(QNSettingData::getPrivateKey(), "");
    EXPECT_EQ(stored("QN_PRIVATE_KEY_VALID"), Json("N"));
    EXPECT_FALSE(QNSettingData::isPrivateKeyValid());
}

TEST_F(SettingData, LoggedInMarksFollowTheAccessPointAddressAndHotspotName) {
    struct Row {
        std::string ssid, bssid, ip;
        std::string markKey;  // where saveIsLogined leaves its "1"
        bool logined;
    };
    const Row rows[] = {
        {"cmcc-web", "aa:bb:cc:00:00:01", "", "aa:bb:cc:00:00:01", true},
        {"CMCC", "aa:bb:cc:00:00:02", "10.2.0.7", "10.2.0.7", true},
        {"cmcc", "aa:bb:cc:00:00:03", "", "aa:bb:cc:00:00:03", false},  // mark kept, name not a hotspot
        {"ChinaNet", "", "", "default_Mac", true},
        {"", "", "", "default_Mac", false},  // no Wi-Fi at all
    };
    for (const Row& row : rows) {
        onWifi(row.ssid, row.bssid, row.ip);
        session_keys::saveIsLogined();
        EXPECT_EQ(stored(row.markKey), Json("1")) << row.ssid;
        EXPECT_EQ(QNSettingData::isLogined(), row.logined) << row.ssid;
        session_keys::clearLogined();
        EXPECT_FALSE(stored(row.markKey)) << row.ssid;
        EXPECT_FALSE(QNSettingData::isLogined()) << row.ssid;
    }
}

TEST_F(SettingData, ConcurrentFailCountsLoseNoIncrement) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 25; ++i) QNSettingData::addInitFailTimes();
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(QNSettingData::getInitFailTimes(), 100);
}
