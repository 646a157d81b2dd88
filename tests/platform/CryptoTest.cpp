#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/crypto/Aes.h"
#include "platform/crypto/Base64.h"
#include "platform/crypto/Md5.h"
#include "platform/crypto/Rsa.h"

using namespace platform;

namespace {

std::string unhex(std::string_view hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(char(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

// A throwaway 1024-bit key made for these tests; the vectors below were made
// from it with the openssl command line tool.
const char kTestKeyPem[] = R"(-----BEGIN PRIVATE KEY-----
MIICdgIBADANBgkqhkiG9w0BAQEFAASCAmAwggJcAgEAAoGBANWjkk2Ofy2iiqGu
j6Xxw4sRMtuug6h/XXuB1dwtf4DG5IuoVS+7vjHWEmhuDNdbIIi9jW57qwCWyabl
LmWqduiZT6uorEaIghN92aqjvpeoxA+Eequ2/L5T5XrVI2T8/rGObjgw3UvETQPs
g9xIY6stUp9vHdTwwcVbSklaHGorAgMBAAECgYAJIXmSSQHUgHruWBiZnhCec/i5
fObxn6fuLGlohKVLarS/50zkwmBpnt2givuPhLyKO5e83ho75zXtJSRrgfKdAFpK
fLFt/AZIYQzphkUjp8hrPW/seE7MI27ZL0zbhU7pfcfvhjI5PZaqsTmBWhpXO4ag
qE7rqQsowgHx1uxNEQJBAO1reAFwA/gGFMALTqbOwWQyWO4z5Sa5ixQ6rnyk47ce
wPxPT0Xb1nunuRhTLv4h3VmjfHEy0dZxYQ1U0h/dtFMCQQDmW6u/vLNlmGHgJPM7
TLO6MF/djOKCb/GDk1gq+aG0DwbmQeL3F89q1hJyj60NO471bAkKkbieTmY1ZolW
BDfJAkEAq3nhVPh4hVyvA/2msufF2f5bKMAmk4+TGetANxpItevqatFFailbgjgj
gaQi3r3Kx4FC0edokz+UXzKSCR3xrQJAGAHJvmu+DoJ5ANEZAD8YI/lSpFZAbPOZ
qeq7L49giNFgGLMZIkM6/Jlexs2ubUidt3oQ3yccpHLrN/l9qpc58QJAB1JOM7dm
H5EfD+4QWkhj4WWJHsfL83qXxA6b5aswd4lucd+2Notf/x//nMW4Ri5/C2tUAKUS
p5UFsWH/fhZIMQ==
-----END PRIVATE KEY-----
)";

const char kTwoBlockPlain[] =
    "{\"account\":\"13800000000\",\"password\":\"密码-p@ss\",\"expires\":1700000000}"
    "{\"account\":\"13800000000\",\"password\":\"密码-p@ss\",\"expires\":1700000000}";

}  // namespace

TEST(Md5, KnownDigestsInLowerCaseHex) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
        {"中文", "a7bac2239fcdcb3a067903d8077c4a07"},
    };
    for (const auto& [in, hex] : cases) EXPECT_EQ(md5Hex(in), hex) << in;
    EXPECT_EQ(md5Raw("abc"), unhex("900150983cd24fb0d6963f7d28e17f72"));
}

TEST(Base64, EncodesStandardAlphabetWithPadding) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"},
        {std::string("\xfb\xff\xbf", 3), "+/+/"},
    };
    for (const auto& [plain, b64] : cases) {
        EXPECT_EQ(base64Encode(plain), b64);
        EXPECT_EQ(base64Decode(b64), plain) << b64;
    }
}

TEST(Base64, DecoderSkipsWhitespaceAndStrayPaddingButRejectsForeignCharacters) {
    std::string bytes;
    for (int i = 0; i < 200; ++i) bytes.push_back(char(i * 7));
    std::string b64 = base64Encode(bytes);
    std::string wrapped;
    for (size_t i = 0; i < b64.size(); i += 64) wrapped += b64.substr(i, 64) + "\r\n";
    EXPECT_EQ(base64Decode(wrapped), bytes);

    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"Zm9v\tYmFy", "foobar"},
        {"Zm=9vY\vmFy\f", "foobar"},     // "=" and white space anywhere
        {"Zm8", "fo"},                   // padding may be missing
        {"Zg", "f"},
        {"Zm9vY", std::nullopt},         // a lone last character
        {"Zm9v!", std::nullopt},         // outside the alphabet
        {"Zm9v-_", std::nullopt},        // URL-safe alphabet is not ours
        {"Zm9v\xc3\xa9", std::nullopt},  // non-ASCII
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(base64Decode(in), out) << in;
}

TEST(Aes128Cbc, MatchesNistVectorWithPkcs7BlockOnTop) {
    // SP 800-38A F.2.1, first two blocks.
    std::string key = unhex("2b7e151628aed2a6abf7158809cf4f3c");
    std::string iv = unhex("000102030405060708090a0b0c0d0e0f");
    std::string plain = unhex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
    auto cipher = aes128CbcEncrypt(plain, key, iv);
    ASSERT_TRUE(cipher);
    ASSERT_EQ(cipher->size(), 48u);  // a whole padding block follows aligned input
    EXPECT_EQ(cipher->substr(0, 32), unhex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"));
    EXPECT_EQ(aes128CbcDecrypt(*cipher, key, iv), plain);
}

TEST(Aes128Cbc, MatchesOpensslEncWithMd5KeyAndZeroIv) {
    std::string key = md5Raw("secret");
    std::string iv(16, '\0');
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"hello, 世界", "ASCncCj5wj4J4mH86aaYqQ=="},
        {"", "mNaP3OkGALunGOuduSIntQ=="},  // the empty text is still one block
    };
    for (const auto& [plain, b64] : cases) {
        auto cipher = aes128CbcEncrypt(plain, key, iv);
        ASSERT_TRUE(cipher);
        EXPECT_EQ(base64Encode(*cipher), b64);
        EXPECT_EQ(aes128CbcDecrypt(*base64Decode(b64), key, iv), plain);
    }
}

TEST(Aes128Cbc, RejectsWrongKeyBadLengthsAndKeySizes) {
    std::string iv(16, '\0');
    std::string cipher = *base64Decode("ASCncCj5wj4J4mH86aaYqQ==");
    EXPECT_FALSE(aes128CbcDecrypt(cipher, md5Raw("wrong"), iv));  // bad padding
    EXPECT_FALSE(aes128CbcDecrypt(cipher.substr(0, 15), md5Raw("secret"), iv));
    EXPECT_FALSE(aes128CbcDecrypt("", md5Raw("secret"), iv));
    EXPECT_FALSE(aes128CbcEncrypt("x", "short key", iv));
    EXPECT_FALSE(aes128CbcEncrypt("x", md5Raw("secret"), "short iv"));
}

TEST(Rsa, SignatureMatchesOpensslAndVerifies) {
    auto key = RsaPrivateKey::fromPkcs8(kTestKeyPem);
    ASSERT_TRUE(key);
    // openssl dgst -md5 -sign key.pem: PKCS#1 v1.5 signatures are deterministic.
    const std::string text = "cid=42&t=1700000000000&rnd=7&";
    const std::string expected =
        "LiekMlxwBBcA9yzKcx4nemqG9j7lOGrFbKX+LuNaatwBIxJ5sU5y/xnXvVKx5+b0m2i5JIq0dXxIsAyzfKol1EM0llq1JsY7YALgfzxyFy/"
        "0A/vmRTYYEIOgHUJruEj+nTD8zt4oqAX4+d0extGuCkELE8h5ylQAXt7deqdR1eE=";
    EXPECT_EQ(key->signMd5Base64(text), expected);

    auto pub = RsaPublicKey::fromPem(key->publicKeyPem());
    ASSERT_TRUE(pub);
    EXPECT_TRUE(pub->verifyMd5Base64(text, expected));
    EXPECT_FALSE(pub->verifyMd5Base64(text + "x", expected));
    EXPECT_FALSE(pub->verifyMd5Base64(text, "AAAA"));
}

TEST(Rsa, DecryptsOpensslCiphertextInEitherBlockOrderWithOaepFallback) {
    auto key = RsaPrivateKey::fromPkcs8(kTestKeyPem);
    ASSERT_TRUE(key);
    // Two PKCS#1 blocks from openssl pkeyutl, then each block byte-reversed.
    const std::string littleEndian =
        "7CFnedngoUyfQwsxbgYGvkM+r6xFnMepZB2Z0OiNbSuInrhR8WuwzZyoC+Ea+t8GMC++1d2h2RjRq/zE72/zJB8R35yAjm/"
        "Uw8cKa9cIiJdFRlO8sOtoCWWgAiLsj+1nNuhLDNYFsD42FB7yU58Yx3xbxUNkohdpMd7HkRWUhCTbzQeT+guqw9045NExU89CpV7Pdc2JmWnbDQ"
        "pgRekItPj4FSniIp/YujG80ORlQdsczMBiD17We8lS894zm8itagPr7/V3BB50GCLWHqz8odIUWjimYjSH7VtnoKyMRu8gFwhe0grlD/"
        "Bx3YMJStagejjXwlcdM3R6S1sZHLoRsQ==";
    const std::string bigEndian =
        "JISUFZHH3jFpF6JkQ8VbfMcYn1PyHhQ2PrAF1gxL6DZn7Y/sIgKgZQlo67C8U0ZFl4gI12sKx8PUb46AnN8RHyTzb+/E/"
        "KvRGNmh3dW+LzAG3/oa4QuonM2wa/FRuJ6IK22N6NCZHWSpx5xFrK8+Q74GBm4xC0OfTKHg2XlnIeyxEbocGVtLenQzHVfC1zh6oNZKCYPdcfAP5"
        "QrSXggXIO9GjKygZ1vthzRipjhaFNKh/Kwe1iIYdB4Ed/Xv6wNqrcibM97zUsl71l4PYsDMHNtBZeTQvDG62J8i4ikV+Pi0COlFYAoN22mZic11z"
        "16lQs9TMdHkON3Dqgv6kwfN2w==";
    EXPECT_EQ(key->decryptBase64(littleEndian), kTwoBlockPlain);
    EXPECT_EQ(key->decryptBase64(bigEndian, RsaBlockOrder::BigEndian), kTwoBlockPlain);
    EXPECT_FALSE(key->decryptBase64(bigEndian, RsaBlockOrder::LittleEndian));

    const std::string oaepLittleEndian =
        "wjqCGFvzQKhb1XCuMSoumS2fbIMz7iUe6B9P2A38mSApDToOB3NAIG0KVRxQOvXYWWK9oatRLXUTbA3s6nA0ByZsmwLwnVzR+"
        "nTnFMUSLfh26615OOQFl1HFUJwIKsrjouzI0bX9Jt847CprpxR/aj7jGi9F/vEYeaDgnNA7bGE=";
    EXPECT_EQ(key->decryptBase64(oaepLittleEndian), "oaep block");

    EXPECT_FALSE(key->decryptBase64(littleEndian.substr(0, 40)));  // not whole blocks
    EXPECT_FALSE(key->decryptBase64("not base64!"));
    EXPECT_FALSE(key->decryptBase64(""));
}

// OAEP is covered by the fixed vector above only: about one OAEP block in 700
// also passes the PKCS#1 check tried first, so random OAEP blocks would make
// this test flaky.
TEST(Rsa, GeneratedKeyRoundTripsThroughPemInBothBlockOrders) {
    auto key = RsaPrivateKey::generate(1024);
    ASSERT_TRUE(key);
    auto reloaded = RsaPrivateKey::fromPkcs8(key->toPkcs8Pem());
    ASSERT_TRUE(reloaded);
    auto pub = RsaPublicKey::fromPem(key->publicKeyPem());
    ASSERT_TRUE(pub);

    std::string plain;
    for (int i = 0; i < 300; ++i) plain.push_back(char('a' + i % 26));
    for (auto order : {RsaBlockOrder::LittleEndian, RsaBlockOrder::BigEndian}) {
        for (const std::string& text : {plain, std::string()}) {
            auto cipher = pub->encryptBase64(text, order);
            ASSERT_TRUE(cipher);
            EXPECT_EQ(reloaded->decryptBase64(*cipher, order), text);
        }
    }
    auto sig = reloaded->signMd5Base64("data");
    ASSERT_TRUE(sig);
    EXPECT_TRUE(pub->verifyMd5Base64("data", *sig));
}

TEST(Rsa, LoadsOnlyUnencryptedPkcs8) {
    std::string pem = kTestKeyPem;
    std::string body = pem.substr(pem.find('\n') + 1);
    body = body.substr(0, body.find("-----END"));
    EXPECT_TRUE(RsaPrivateKey::fromPkcs8(body));  // the Base64 body without armour

    std::string pkcs1 = pem;
    pkcs1.replace(pkcs1.find("BEGIN PRIVATE"), 13, "BEGIN RSA PRIVATE");
    pkcs1.replace(pkcs1.find("END PRIVATE"), 11, "END RSA PRIVATE");
    for (const std::string& bad : {std::string(), std::string("garbage"), pkcs1, pem.substr(0, 300)})
        EXPECT_FALSE(RsaPrivateKey::fromPkcs8(bad)) << bad;
}
