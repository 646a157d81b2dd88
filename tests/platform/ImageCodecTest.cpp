/*
 * Decodes small PNG, JPEG and GIF pictures held in memory and checks the RGBA bytes that come out,
 * then feeds damaged ones that must give an empty optional. One helper builds a flat picture and
 * the other reads a pixel back as text. Both rest on the same layout: rows from the top, four
 * bytes to a pixel, no padding between rows.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/services/ImageCodec.h"
#include "tests/platform/JpegFixture.h"

using platform::ImageCodec;
using platform::RgbaImage;

namespace {

// 217 bytes: one 1 x 1 grey frame whose huffman table claims 16 x 17 = 272
// codes, past the 256 a table can hold.
const std::string kHuffmanCountsPast256(
    "\xff\xd8\xff\xdb\x00\x43\x00\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01"
    "\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01"
    "\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\xff\xc0\x00\x0b\x08\x00\x01"
    "\x00\x01\x01\x01\x11\x00\xff\xc4\x00\x73\x00\x11\x11\x11\x11\x11\x11\x11\x11\x11\x11\x11\x11\x11\x11\x11"
    "\x11\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18"
    "\x19\x1a\x1b\x1c\x1d\x1e\x1f\x20\x21\x22\x23\x24\x25\x26\x27\x28\x29\x2a\x2b\x2c\x2d\x2e\x2f\x30\x31\x32"
    "\x33\x34\x35\x36\x37\x38\x39\x3a\x3b\x3c\x3d\x3e\x3f\x40\x41\x42\x43\x44\x45\x46\x47\x48\x49\x4a\x4b\x4c"
    "\x4d\x4e\x4f\x50\x51\x52\x53\x54\x55\x56\x57\x58\x59\x5a\x5b\x5c\x5d\x5e\x5f\xff\xda\x00\x08\x01\x01\x00"
    "\x00\x3f\x00\x00\x00\x00\x00\xff\xd9",
    217);

// One transparent pixel.
const std::string kGif1x1("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00,"
                          "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02"
                          "D\x01\x00;",
                          43);

// A 3 x 4 screen with one interlaced 2 x 3 frame at (1, 1) in its own two
// colours: rows {0, 1}, {1, 0}, {1, 1}.
const std::string kGifInterlacedFrame(
    "\x47\x49\x46\x38\x37\x61\x03\x00\x04\x00\x91\x03\x00\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\xff\x2c\x01"
    "\x00\x01\x00\x02\x00\x03\x00\xc0\x0a\x14\x1e\xc8\x64\x32\x02\x03\x44\x1e\x50\x00\x3b",
    48);

// The offset is (y * width + x) * 4, so (1, 1) in a picture 3 wide starts at byte 16. Nothing
// checks the range: assert the size of the picture before calling. The casts keep a byte such as
// 200 from printing as a negative number where char is signed.
std::string pixel(const RgbaImage& image, uint32_t x, uint32_t y) {
    const char* p = image.pixels.data() + (size_t(y) * image.width + x) * 4;
    char text[32];
    std::snprintf(text, sizeof text, "%d,%d,%d,%d", (unsigned char)p[0], (unsigned char)p[1], (unsigned char)p[2],
                  (unsigned char)p[3]);
    return text;
}

// The text must be exactly four bytes long, or the length of pixels no longer agrees with width
// and height.
RgbaImage solid(uint32_t w, uint32_t h, std::string rgba) {
    RgbaImage image;
    image.width = w;
    image.height = h;
    for (size_t i = 0; i < size_t(w) * h; ++i) image.pixels += rgba;
    return image;
}

}  // namespace

TEST(ImageCodec, DecodesEachFormatToRgba) {
    // Four different channel values make a swapped order or a lost alpha show up.
    const RgbaImage png = solid(3, 2, std::string("\x11\x22\x33\x44", 4));
    std::optional<RgbaImage> back = ImageCodec::decode(*ImageCodec::encodePng(png));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixels, png.pixels);

    std::optional<RgbaImage> jpeg = ImageCodec::decode(jpegBytes(5, 4, 0x40, 0x80, 0xC0));
    ASSERT_TRUE(jpeg);
    ASSERT_EQ(std::make_pair(jpeg->width, jpeg->height), std::make_pair(5u, 4u));
    // JPEG is lossy, hence the tolerance of 3. Pixel 7 in a row of 5 is (2, 1), and the expected
    // values are 64, 128 and 192.
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_NEAR((unsigned char)jpeg->pixels[4 * 7 + channel], 0x40 * (channel + 1), 3) << channel;
    // JPEG carries no alpha, so the decoder has to fill it in as opaque.
    EXPECT_EQ((unsigned char)jpeg->pixels[4 * 7 + 3], 0xFF);

    std::optional<RgbaImage> dot = ImageCodec::decode(kGif1x1);
    ASSERT_TRUE(dot);
    EXPECT_EQ(pixel(*dot, 0, 0), "0,0,0,0");  // the transparent index

    std::optional<RgbaImage> frame = ImageCodec::decode(kGifInterlacedFrame);
    ASSERT_TRUE(frame);
    // The picture has the size of the screen, not of the 2 x 3 frame, so row 0 and column 0 stay
    // clear. Interlacing stores the three frame rows in the order 0, 2, 1; a decoder that ignored
    // it would swap the last two rows here.
    ASSERT_EQ(std::make_pair(frame->width, frame->height), std::make_pair(3u, 4u));
    const std::string first = "10,20,30,255", second = "200,100,50,255", none = "0,0,0,0";
    const std::string expected[4][3] = {
        {none, none, none}, {none, first, second}, {none, second, first}, {none, second, second}};
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 3; ++x) EXPECT_EQ(pixel(*frame, x, y), expected[y][x]) << x << "," << y;
}

TEST(ImageCodec, DamagedAndOversizedPicturesAreRefused) {
    const std::string png = *ImageCodec::encodePng(solid(4, 4, std::string("\x01\x02\x03\x04", 4)));
    std::string hugeGif = kGif1x1;
    hugeGif.replace(6, 4, "\xff\xff\xff\xff");  // a 65535 x 65535 screen
    std::string hugeJpeg = jpegBytes(2, 2);
    const size_t sof = hugeJpeg.find("\xff\xc0");
    // If the marker were not found, npos + 5 would wrap to 4 and the replace would overwrite the
    // wrong bytes.
    ASSERT_NE(sof, std::string::npos);
    // The marker, the segment length and the precision take five bytes; height and width follow,
    // two bytes each.
    hugeJpeg.replace(sof + 5, 4, "\x7f\xff\x7f\xff");  // 32767 x 32767
    const std::pair<const char*, std::string> cases[] = {
        {"huffman table with more than 256 codes", kHuffmanCountsPast256},
        {"jpeg cut inside its tables", jpegBytes(8, 8).substr(0, 180)},
        {"jpeg claiming huge sides", hugeJpeg},
        {"png cut short", png.substr(0, png.size() / 2)},
        {"gif claiming huge sides", hugeGif},
        {"gif without a frame", std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14)},
        {"gif cut inside its frame", kGifInterlacedFrame.substr(0, 40)},
        {"text", "<html>portal</html>"},
        {"nothing", ""},
    };
    for (const auto& [what, bytes] : cases) EXPECT_EQ(ImageCodec::decode(bytes), std::nullopt) << what;
}
