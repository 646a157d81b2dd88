/*
 * Checks the app's crypto helpers against the simulated server's own implementation, so that an
 * error shared by the app's enciphering and deciphering cannot cancel itself out. What one side
 * enciphers the other must read, signatures made here must verify there, and both must derive
 * equal local keys. The RSA tests share one key pair, passed in as PEM or stored in QNSettingData
 * before the calls that take no key argument.
 */
#include "core/QNCommon.h"
#include "core/QNSecureUtil.h"
#include "core/QNSettingData.h"
#include "sim/CryptoVectors.h"
#include "tests/core/CoreTestEnv.h"

class SecureUtil : public CoreTest {
protected:
    // Generated once for the suite rather than per test. The result is optional, so each test that
    // dereferences it asserts it first.
    static void SetUpTestSuite() { keys_ = sim::generateInstallKey(1024); }
    static std::optional<sim::InstallKeyPair> keys_;
};
std::optional<sim::InstallKeyPair> SecureUtil::keys_;

TEST_F(SecureUtil, AesAgreesWithTheServerBothWays) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "pw"},
        {"{\"user\":\"13800000000\",\"pwd\":\"a1b2\"}", "1001" + QNSecureUtil::getLK()},
        {"中国移动 CMCC-WEB", "中文密码"},
        {std::string(1000, 'x'), "p"},
    };
    for (const auto& [plain, password] : cases) {
        std::optional<std::string> mine = QNSecureUtil::AESEncryptKey(plain, password);
        ASSERT_TRUE(mine);
        EXPECT_EQ(sim::aesDecipher(*mine, password), plain);
        std::optional<std::string> theirs = sim::aesEncipher(plain, password);
        ASSERT_TRUE(theirs);
        EXPECT_EQ(QNSecureUtil::AESDecryptKey(theirs, password), plain);
        // A wrong password has to end in nullopt, not in garbled text.
        EXPECT_EQ(QNSecureUtil::AESDecryptKey(theirs, password + "x"), std::nullopt);
    }
    // Empty text still fills one 16-byte padding block, and 16 bytes become 24 Base64 characters.
    EXPECT_EQ(QNSecureUtil::AESEncryptKey("", "pw")->size(), 24u);
    // The password counts up to its first zero byte.
    EXPECT_EQ(QNSecureUtil::AESKeyForPassword(std::string("ab\0cd", 5)), QNSecureUtil::AESKeyForPassword("ab"));
    // Deciphered bytes that are not UTF-8 are no text.
    std::optional<std::string> latin1 = sim::aesEncipher("caf\xE9", "pw");
    // 0xE9 opens a three-byte UTF-8 sequence, but nothing follows it here.
    EXPECT_EQ(QNSecureUtil::AESDecryptKey(latin1, "pw"), std::nullopt);
}

TEST_F(SecureUtil, Base64AndMd5Texts) {
    // Line breaks, spaces and a "=" in mid-text are skipped: "aGVs=bG8=" gives "hel" and then
    // "lo". A lone fifth character carries only six bits, too few for a byte.
    const std::pair<std::optional<std::string>, std::optional<std::string>> decodes[] = {
        {"aGVsbG8gd29ybGQ=", "hello world"},
        {"aGVs\nbG8g\r\nd29y bGQ=", "hello world"},
        {"aGVs=bG8=", "hello"},
        {"", ""},
        {"aGVsb", std::nullopt},   // five characters: a lone final one
        {"aGVs*G8=", std::nullopt},
        {"aGVs中", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [text, bytes] : decodes)
        EXPECT_EQ(QNSecureUtil::dataWithBase64EncodedString(text), bytes) << text.value_or("nil");
    EXPECT_EQ(QNSecureUtil::base64Encoding(""), "");
    EXPECT_EQ(QNSecureUtil::stringFromMD5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(QNSecureUtil::stringFromMD5(""), std::nullopt);
}

TEST_F(SecureUtil, SignaturesVerifyAtTheServerAndItsCipherBlocksDecipher) {
    ASSERT_TRUE(keys_);
    const std::string text = "cid=1001&t=1700000000000&rnd=0.123000&versionCode=320";
    std::string signature = QNSecureUtil::signedStringPrivatekey(text, keys_->privateKeyPem);
    EXPECT_TRUE(sim::verifySignature(text, signature, keys_->publicKeyPem));
    EXPECT_FALSE(sim::verifySignature(text + "&x=1", signature, keys_->publicKeyPem));

    // Long enough for several cipher blocks, so the block order matters.
    std::string plain = "{\"userName\":\"13800000000\",\"password\":\"pA55\",\"note\":\"" + std::string(300, 'n') + "\"}";
    // The text is 354 bytes and a 1024-bit key works on 128-byte blocks, so at least three are
    // needed.
    std::optional<std::string> cipher = sim::rsaEncipher(plain, keys_->publicKeyPem);
    ASSERT_TRUE(cipher);
    EXPECT_EQ(QNSecureUtil::RSADecryptPrivatekey(*cipher, keys_->privateKeyPem), plain);
    EXPECT_EQ(QNSecureUtil::RSADecryptPrivatekey(*cipher, "not a key"), "");
}

TEST_F(SecureUtil, LentAccountDataDeciphersWithTheStoredInstallKey) {
    ASSERT_TRUE(keys_);
    QNSettingData::setCID("1001");
    QNSettingData::setPrivateKey(keys_->privateKeyPem);
    const std::string account = "{\"user\":\"jx0001\",\"pwd\":\"k9\"}";
    // Two layers: RSA inside, AES outside. The AES password joins the client id and the build's
    // local key, so the id and build given here must match the stored ones used below.
    std::optional<std::string> data = sim::encipherForInstall(account, "1001", QNCommon::getAppBuild(), keys_->publicKeyPem);
    ASSERT_TRUE(data);
    std::optional<std::string> rsa = QNSecureUtil::AESDecryptKey(data, QNSettingData::getCID() + QNSecureUtil::getLK());
    ASSERT_TRUE(rsa);
    EXPECT_EQ(QNSecureUtil::RSADecrypt(*rsa), account);
    EXPECT_TRUE(sim::verifySignature("x", QNSecureUtil::signedString("x"), keys_->publicKeyPem));
}

TEST_F(SecureUtil, SigningWithAnUnloadableKeyMarksItInvalid) {
    // The signing attempt comes first because it is what clears the valid flag; this test stores
    // no key.
    EXPECT_EQ(QNSecureUtil::signedString("x"), "");
    EXPECT_FALSE(QNSettingData::isPrivateKeyValid());
}

TEST_F(SecureUtil, LocalKeysMatchTheServersDerivation) {
    for (const char* build : {"320", "1", "99999999999999", "abc", "0"}) {
        runBuild(build);
        std::string lk = QNSecureUtil::getLK();
        EXPECT_FALSE(lk.empty()) << build;
        EXPECT_EQ(lk, sim::serverLocalKey(build)) << build;
    }
    // The loop ends on build "0", and the seeded keys below are compared with the server's for
    // "320".
    runBuild("320");
    const std::string seed30 = "0123456789abcdef0123456789abcd";
    // One character short of the 30 a seed needs.
    EXPECT_EQ(QNSecureUtil::getLK(seed30.substr(0, 29)), "");
    EXPECT_EQ(QNSecureUtil::getLK(std::nullopt), "");
    std::string seeded = QNSecureUtil::getLK(seed30);
    EXPECT_EQ(seeded.size(), 12 + 30 + QNSecureUtil::getLK().size());
    EXPECT_EQ(seeded, sim::serverSeededKey(seed30, "320"));
    EXPECT_EQ(QNSecureUtil::getLK(seed30 + "ffff"), sim::serverSeededKey(seed30 + "ffff", "320"));
}
