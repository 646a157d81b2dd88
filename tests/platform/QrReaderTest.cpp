/*
 * Checks that the reader finds the text of QR codes in pictures, both from bytes in memory and
 * from files, and that a file it can't read gives an error naming its path. Readable pictures come
 * from the qrtest helpers; the oversized ones are bare headers built here, since the size they
 * state is enough to have them refused. Both file tests work in a folder named after the process
 * id, made at the start and removed at the end.
 */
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

uint32_t crc32(std::string_view bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        // The subtraction gives all ones when the low bit is set and zero when it isn't, so the
        // polynomial goes in without a branch: a crc of 1 becomes 0xEDB88320, a crc of 2 just
        // becomes 1.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string bigEndian(uint32_t v) {
    // PNG stores numbers with the high byte first: 20000 is 0x4E20 and becomes 00 00 4E 20.
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string pngChunk(const std::string& type, const std::string& data) {
    // The length counts the data alone, while the checksum covers the type and the data.
    return bigEndian(uint32_t(data.size())) + type + data + bigEndian(crc32(type + data));
}

// The header of a PNG picture of the given size: all a reader needs to
// know the size, none of the pixels.
std::string pngHeader(uint32_t width, uint32_t height) {
    // The explicit length 5 keeps the zero bytes, at the first of which a plain literal would end.
    const std::string ihdr = bigEndian(width) + bigEndian(height) + std::string("\x08\x06\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", "") + pngChunk("IEND", "");
}

// GIF puts the low byte first, unlike PNG: 9000 is 0x2328 and becomes 28 23.
std::string gifHeader(uint16_t width, uint16_t height) {
    return std::string("GIF89a") + char(width & 0xFF) + char(width >> 8) + char(height & 0xFF) + char(height >> 8) +
           std::string("\x00\x00\x00;", 4);
}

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
    // Fills the alpha bytes too, which leaves an opaque white picture of the same size as one with
    // a code.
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
    // A file that is no picture, a file that isn't there and a folder must each fail with an error
    // naming the path.
    for (const std::string& bad : {text, (dir / "missing.png").string(), dir.string()}) {
        SCOPED_TRACE(bad);
        std::string error;
        EXPECT_FALSE(QrReader::readPictureFile(bad, kQrOnly, &error));
        EXPECT_NE(error.find(bad), std::string::npos) << error;
    }
    std::filesystem::remove_all(dir);
}

TEST(QrReader, PicturesTooLargeToReadAreToldWithTheirSizeAndTheLimit) {
    const auto dir = std::filesystem::temp_directory_path() / ("qr-reader-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    struct Case {
        const char* what;
        std::string bytes;
        std::string size;
    };
    // Each limit is met on its own: 9000 x 10 is only 90000 pixels but has a side over 8192, while
    // 8192 x 8192 has sides just within the limit and 67108864 pixels in all.
    const Case cases[] = {
        {"a PNG", pngHeader(20000, 20000), "20000 x 20000 pixels"},
        {"a GIF with one side too long", gifHeader(9000, 10), "9000 x 10 pixels"},
        {"a PNG over the pixel count", pngHeader(8192, 8192), "8192 x 8192 pixels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The name has no extension, so the kind of picture can only come from the bytes.
        const std::string path = (dir / "big").string();
        ASSERT_TRUE(writeFileAtomic(path, c.bytes));
        std::string error;
        EXPECT_FALSE(QrReader::readPictureFile(path, kQrOnly, &error));
        EXPECT_EQ(error, path + " is too large a picture: " + c.size +
                             "; the reader takes at most 8192 pixels a side and 16777216 pixels in all");
    }
    std::filesystem::remove_all(dir);
}
