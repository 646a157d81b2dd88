#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/services/QrReader.h"
#include "tests/platform/QrPicture.h"

using namespace platform;

namespace {

const std::vector<Symbology> kQrOnly{Symbology::QrCode};

}  // namespace

TEST(QrReader, ReadsTheTextOfQrCodesInPictures) {
    struct Case {
        const char* what;
        std::string png;
        std::vector<Symbology> symbologies;
        std::vector<std::string> texts;
    };
    const std::string coupon = "http://m.quorelwifi.example/c?QRCode=A77";
    const std::string chinese = "扫码领取Quorel豆券 QRCode=Q12";
    RgbaImage blank = qrtest::qrImage("x");
    for (size_t i = 0; i < blank.pixels.size(); ++i) blank.pixels[i] = char(255);
    const Case cases[] = {
        {"a web address", qrtest::qrPng(coupon), kQrOnly, {coupon}},
        {"UTF-8 text", qrtest::qrPng(chinese), kQrOnly, {chinese}},
        {"a transparent ground reads as paper", qrtest::qrPng(coupon, 3, true), kQrOnly, {coupon}},
        {"no code in the picture", *ImageCodec::encodePng(blank), kQrOnly, {}},
        {"QR codes not asked for", qrtest::qrPng(coupon), {Symbology::Ean13}, {}},
        {"nothing asked for", qrtest::qrPng(coupon), {}, {}},
        {"not a picture", "QRCode=A77", kQrOnly, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(QrReader::readPicture(c.png, c.symbologies), c.texts);
    }
}

TEST(QrReader, PictureFilesThatCannotBeReadSayWhy) {
    const auto dir = std::filesystem::temp_directory_path() / ("qr-reader-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string good = (dir / "code.png").string();
    const std::string text = (dir / "note.txt").string();
    ASSERT_TRUE(qrtest::writeQrPng(good, "hello"));
    ASSERT_TRUE(writeFileAtomic(text, "QRCode=A77"));

    auto read = QrReader::readPictureFile(good, kQrOnly);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, std::vector<std::string>{"hello"});
    for (const std::string& bad : {text, (dir / "missing.png").string(), dir.string()}) {
        SCOPED_TRACE(bad);
        std::string error;
        EXPECT_FALSE(QrReader::readPictureFile(bad, kQrOnly, &error));
        EXPECT_NE(error.find(bad), std::string::npos) << error;
    }
    std::filesystem::remove_all(dir);
}
