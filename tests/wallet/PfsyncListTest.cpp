/*
 * Exercises the stored list of purchased packages from sync reply to cache file. The fixture
 * builds replies with a fixed token and the suite's public key, while the settings hold that token
 * and the matching private key, so the accounts inside can be read back. Each test feeds such text
 * to fromSyncReply, then looks at the returned list, at the shared instance and at the file. File
 * checks go through helpers that flush pending saves first, since an unflushed read could see the
 * previous content.
 */
#include <sys/stat.h>

#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "platform/store/FileUtil.h"
#include "sim/CryptoVectors.h"
#include "sim/PackageVectors.h"
#include "tests/core/CoreTestEnv.h"
#include "wallet/QNPfsyncList.h"
#include "tests/core/LogFile.h"

using platform::Json;

namespace {

const char* const kToken = "tok-5f2a";

// The parts of a package that the tests vary; reply() fills in the rest. Rows are initialised by
// position, so the field order matters, and {} in an optional's place means the value is absent,
// not false or an empty list.
struct Pkg {
    int64_t tradeId;
    const char* ssid;
    std::optional<Json> location;
    std::optional<bool> isValid;
    const char* username;
    const char* password;
};

}  // namespace

class PfsyncList : public CoreTest {
protected:
    // Runs once for the whole suite, so the tests share one key pair and don't each pay for
    // generating one.
    static void SetUpTestSuite() { keys_ = sim::generateInstallKey(1024); }

    void SetUp() override {
        CoreTest::SetUp();
        // A fatal failure here skips the test body and keeps the dereferences of keys_ from
        // running on an empty optional.
        ASSERT_TRUE(keys_);
        QNSettingData::setCID("1001");
        QNSettingData::setPrivateKey(keys_->privateKeyPem);
        QNSettingData::saveUserToken(kToken);
    }

    // A sync reply listing the packages, made by the world for this user.
    static std::string reply(const std::vector<Pkg>& packages) {
        Json array = Json::array();
        for (const Pkg& p : packages) {
            sim::PurchasedPackage pkg;
            pkg.tradeId = p.tradeId;
            pkg.pid = static_cast<int32_t>(p.tradeId) + 100;
            pkg.productName = "包" + std::to_string(p.tradeId);
            pkg.ssid = p.ssid;
            pkg.location = p.location;
            pkg.isValid = p.isValid;
            pkg.expireTime = 1700086400000;
            pkg.account = {p.username, p.password};
            std::optional<Json> json = sim::purchasedPackageJson(pkg, kToken, keys_->publicKeyPem);
            EXPECT_TRUE(json);
            // A failed build is reported above but doesn't stop the helper, because a fatal
            // assertion can't be used in a function that returns a value. The empty object keeps
            // value_or from throwing.
            array.push_back(json.value_or(Json::object()));
        }
        return platform::dumpJson(array);
    }

    // The file as written so far: saves reach it from a thread of their own.
    static std::optional<std::string> cacheText() {
        QNPfsyncList::flushCache();
        return platform::readFile(QNPfsyncList::cachePath());
    }

    // Identifies the file on disk, so a save that replaces it shows up even when the content is
    // the same. Returns 0 when there is no file.
    static ino_t cacheInode() {
        QNPfsyncList::flushCache();
        struct stat st {};
        return ::stat(QNPfsyncList::cachePath().c_str(), &st) == 0 ? st.st_ino : 0;
    }

    // Reads tradeId and switch of each record, in file order. A missing, unparsable or non-array
    // file gives an empty vector, just as an empty array does; a record lacking either key throws.
    static std::vector<std::pair<int64_t, bool>> fileRecords() {
        std::vector<std::pair<int64_t, bool>> out;
        std::optional<std::string> text = cacheText();
        std::optional<Json> json = text ? platform::parseJson(*text) : std::nullopt;
        if (!json || !json->is_array()) return out;
        for (const Json& o : *json) out.emplace_back(o.at("tradeId").get<int64_t>(), o.at("isValid").get<bool>());
        return out;
    }

    static std::optional<sim::InstallKeyPair> keys_;
};
std::optional<sim::InstallKeyPair> PfsyncList::keys_;

TEST_F(PfsyncList, SyncKeepsTheLocalSwitchAndOrdersByTradeId) {
    // The reply lists 7 before 3, yet 7 is expected at index 1: the list is ordered by ascending
    // tradeId.
    auto first = QNPfsyncList::fromSyncReply(reply({{7, "CMCC", {}, {}, "u7", "p7"}, {3, "CMCC", {}, {}, "u3", "p3"}}));
    ASSERT_TRUE(first->valid());
    // The user switches package 7 off; the package list saves it.
    ASSERT_EQ(first->pfsyncList()->at(1)->tradeId, 7);
    first->pfsyncList()->at(1)->setIsValid(false);
    ASSERT_TRUE(first->saveToCacheObjToJson());
    ASSERT_EQ(fileRecords(), (std::vector<std::pair<int64_t, bool>>{{3, true}, {7, false}}));

    auto held = QNPfsyncList::instance();
    // Package 7 arrives explicitly switched on and must stay off, as the saved switch wins over
    // the reply. Package 9 is new and has no switch in the reply, so it starts on.
    auto synced = QNPfsyncList::fromSyncReply(
        reply({{7, "CMCC", {}, true, "u7", "p7"}, {9, "CMCC", {}, {}, "u9", "p9"}, {3, "CMCC", {}, {}, "u3", "p3"}}));
    EXPECT_TRUE(synced->valid());
    EXPECT_EQ(fileRecords(), (std::vector<std::pair<int64_t, bool>>{{3, true}, {7, false}, {9, true}}));

    // The shared list is read again from the file; one held from before keeps its records.
    auto now = QNPfsyncList::instance();
    // Comparing addresses is reliable here because held keeps the old list alive, so its memory
    // can't be reused for the new one.
    EXPECT_NE(now, held);
    ASSERT_EQ(now->pfsyncList()->size(), 3u);
    EXPECT_FALSE(now->pfsyncList()->at(1)->isValid());
    EXPECT_EQ(held->pfsyncList()->size(), 2u);

    std::string text = cacheText().value_or("");
    EXPECT_NE(text.find("\n  {"), std::string::npos) << "pretty-printed";
    struct stat st {};
    ASSERT_EQ(::stat(QNPfsyncList::cachePath().c_str(), &st), 0);
    // The mask strips the file type bits; what remains must be read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(PfsyncList, ASyncThatChangesNothingLeavesTheFileAlone) {
    // Every join syncs the packages; most of those syncs bring nothing new.
    const std::string one = reply({{1, "CMCC", {}, {}, "u1", "p1"}});
    QNPfsyncList::fromSyncReply(one);
    const ino_t written = cacheInode();
    // Zero would mean no file, and the comparison of equal inodes below would then prove nothing.
    ASSERT_NE(written, 0u);
    QNPfsyncList::fromSyncReply(one);
    EXPECT_EQ(QNPfsyncList::instance()->pfsyncList()->size(), 1u);
    EXPECT_EQ(cacheInode(), written) << "rewritten without a change";

    QNPfsyncList::fromSyncReply(reply({{1, "CMCC", {}, {}, "u1", "p1"}, {2, "CMCC", {}, {}, "u2", "p2"}}));
    // A real change must give a new inode, which also shows that the equality check above can
    // detect a rewrite.
    EXPECT_NE(cacheInode(), written);
    EXPECT_EQ(fileRecords(), (std::vector<std::pair<int64_t, bool>>{{1, true}, {2, true}}));
}

TEST_F(PfsyncList, AReplyThatIsNoArrayLeavesTheFileAsItWas) {
    // The package is stored switched off, so the checks below can tell a record kept from the
    // cache from one created with the default switch, which is on.
    QNPfsyncList::fromSyncReply(reply({{5, "ChinaNet", {}, false, "u5", "p5"}}));
    const std::optional<std::string> before = cacheText();
    ASSERT_TRUE(before);
    // In turn: valid JSON of the wrong type, empty text, text that isn't JSON, a JSON null, and an
    // array cut short.
    for (const char* text : {R"({"code":205,"codeDesc":"busy"})", "", "<html>portal</html>", "null", "[1,"}) {
        auto held = QNPfsyncList::instance();
        auto list = QNPfsyncList::fromSyncReply(text);
        EXPECT_FALSE(list->valid()) << text;
        ASSERT_TRUE(list->pfsyncList()) << text;
        // A rejected reply still yields a usable list, filled with the cached record; valid()
        // alone tells the caller that the sync failed.
        EXPECT_EQ(list->pfsyncList()->size(), 1u) << text;
        EXPECT_FALSE(list->pfsyncList()->at(0)->isValid()) << text;
        EXPECT_EQ(cacheText(), before) << text;
        EXPECT_NE(QNPfsyncList::instance(), held) << text;
    }

    // An empty array empties the list and the file.
    auto empty = QNPfsyncList::fromSyncReply("[]");
    EXPECT_TRUE(empty->valid());
    EXPECT_TRUE(empty->pfsyncList()->empty());
    // The file must still exist and parse as an empty array; a deleted or blank file would fail
    // here.
    EXPECT_EQ(platform::parseJson(cacheText().value_or("")), Json::array());
    EXPECT_EQ(QNPfsyncList::getValidBeanCount(), 0);
    EXPECT_EQ(QNPfsyncList::validSSID(), "");
}

TEST_F(PfsyncList, QueriesCountAccountsBySwitchAndProvince) {
    // The user's province code falls back to "sh".
    QNPfsyncList::fromSyncReply(reply({
        {1, "CMCC", Json::array({"GD", "SH"}), {}, "u1", "p1"},  // on, province listed
        {2, "ChinaNet", Json::array(), {}, "u2", "p2"},          // on, empty list: no province
        {3, "CMCC-WEB", std::nullopt, {}, "u3", "p3"},           // on, no list: any province
        {4, "ChinaNet", Json::array({"sh"}), false, "u4", "p4"}, // off
    }));
    auto list = QNPfsyncList::instance();
    ASSERT_EQ(list->pfsyncList()->size(), 4u);
    EXPECT_EQ(list->pfsyncList()->at(0)->cardBean->resource->username, "u1");
    EXPECT_EQ(list->pfsyncList()->at(0)->cardBean->resource->password, "p1");
    // With "sh", package 1 counts because "SH" matches regardless of case, and package 3 because
    // it has no list. Package 2 fails on its empty list and package 4 on its switch.
    EXPECT_EQ(QNPfsyncList::getValidBeanCount(), 2);
    EXPECT_EQ(QNPfsyncList::getBeanCount(), 4);
    EXPECT_EQ(QNPfsyncList::ssid(), "CMCCChinaNetCMCC-WEBChinaNet");
    // Only the switch filters this string: package 2 stays in although it matches no province, and
    // package 4 drops out. Names are joined in tradeId order without a separator, and the
    // unfiltered string above keeps duplicates.
    EXPECT_EQ(QNPfsyncList::validSSID(), "CMCCChinaNetCMCC-WEB");

    QNSettingData::saveUserLoactionByAcName("GD");
    EXPECT_EQ(QNPfsyncList::getValidBeanCount(), 2);  // packages 1 and 3
    QNSettingData::saveUserLoactionByAcName("zj");
    EXPECT_EQ(QNPfsyncList::getValidBeanCount(), 1);  // package 3 only
}

TEST_F(PfsyncList, PackagesHoldNoAccountWithoutTheRightKeys) {
    const std::string text = reply({{1, "CMCC", {}, {}, "u1", "p1"}, {2, "ChinaNet", {}, {}, "u2", "p2"}});
    struct Row {
        const char* what;
        std::function<void()> change;
    };
    const Row rows[] = {
        {"signed out", [] { QNSettingData::clearUserLoginData(); }},
        {"another user's token", [] { QNSettingData::saveUserToken("tok-other"); }},
        {"another installation's key", [] {
             std::optional<sim::InstallKeyPair> other = sim::generateInstallKey(1024);
             ASSERT_TRUE(other);
             QNSettingData::setPrivateKey(other->privateKeyPem);
         }},
    };
    for (const Row& row : rows) {
        // Each row's change persists in the settings, so the right token and key are put back
        // before the next sync.
        QNSettingData::saveUserToken(kToken);
        QNSettingData::setPrivateKey(keys_->privateKeyPem);
        QNPfsyncList::fromSyncReply(text);
        EXPECT_EQ(QNPfsyncList::getBeanCount(), 2) << row.what;

        row.change();
        // A list read before keeps its accounts; one read afresh holds none.
        auto before = QNPfsyncList::instance();
        // Forces the next instance() to read the file again, now under the changed settings.
        QNPfsyncList::dropShared();
        auto after = QNPfsyncList::instance();
        EXPECT_TRUE(before->pfsyncList()->at(0)->holdsAccount()) << row.what;
        ASSERT_EQ(after->pfsyncList()->size(), 2u) << row.what;
        EXPECT_FALSE(after->pfsyncList()->at(0)->holdsAccount()) << row.what;
        EXPECT_EQ(QNPfsyncList::getValidBeanCount(), 0) << row.what;
        // Both packages are still listed, yet the count is 0: it covers packages that hold an
        // account, not records.
        EXPECT_EQ(QNPfsyncList::getBeanCount(), 0) << row.what;
        EXPECT_EQ(QNPfsyncList::ssid(), "") << row.what;
    }
}

TEST_F(PfsyncList, NeitherTheCacheNorTheLogHoldsAnAccount) {
    const char* password = "Secr3tPwd";
    const char* user = "13811112222";
    QNPfsyncList::fromSyncReply(reply({{1, "CMCC", Json::array({"sh"}), {}, user, password}}));
    auto list = QNPfsyncList::instance();
    // Shows that the account is readable in memory, so its absence from the file and the log isn't
    // merely the result of an account that failed to open.
    ASSERT_EQ(list->pfsyncList()->at(0)->cardBean->resource->password, password);
    EXPECT_EQ(QNPfsyncList::getValidBeanCount(), 1);
    EXPECT_EQ(QNPfsyncList::validSSID(), "CMCC");
    list->pfsyncList()->at(0)->setIsValid(false);
    list->saveToCacheObjToJson();

    std::string cache = cacheText().value_or("");
    std::string log = writtenLog();
    // An empty log would pass the searches below without proving anything.
    ASSERT_NE(log.find("有效SSID"), std::string::npos) << "the log was written";
    for (const std::string* text : {&cache, &log}) {
        EXPECT_EQ(text->find(password), std::string::npos);
        EXPECT_EQ(text->find(user), std::string::npos);
    }
}
