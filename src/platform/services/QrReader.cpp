/*
 * Finds barcodes in pictures and returns their texts, using ZXing on a grey version of the pixels.
 * The three entry points build on each other: a file is checked and loaded, its bytes are decoded
 * by ImageCodec, and the pixels are searched for the wanted symbologies. Only the file variant
 * explains a failure; the others return an empty list both for an unusable picture and for one
 * without codes.
 */
#include "platform/services/QrReader.h"

#include <filesystem>

// Has to precede the ZXing header, where it makes text() return a UTF-8 std::string.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include "platform/store/FileUtil.h"

namespace platform {

namespace {

// An empty list gives an empty set, which ZXing itself would take to mean every format; read()
// returns early on it instead.
ZXing::BarcodeFormats formatsOf(const std::vector<Symbology>& symbologies) {
    ZXing::BarcodeFormats formats;
    for (Symbology s : symbologies) {
        switch (s) {
        case Symbology::QrCode: formats |= ZXing::BarcodeFormat::QRCode; break;
        case Symbology::DataMatrix: formats |= ZXing::BarcodeFormat::DataMatrix; break;
        case Symbology::Ean13: formats |= ZXing::BarcodeFormat::EAN13; break;
        case Symbology::Ean8: formats |= ZXing::BarcodeFormat::EAN8; break;
        case Symbology::Code128: formats |= ZXing::BarcodeFormat::Code128; break;
        case Symbology::Code39: formats |= ZXing::BarcodeFormat::Code39; break;
        }
    }
    return formats;
}

// Grey levels of the picture as it would look on white paper: a transparent
// pixel is background, not black.
std::vector<uint8_t> luminance(const RgbaImage& image) {
    const size_t count = size_t(image.width) * image.height;
    std::vector<uint8_t> out(count);
    const auto* p = reinterpret_cast<const uint8_t*>(image.pixels.data());
    for (size_t i = 0; i < count; ++i, p += 4) {
        // The weights add up to 1000, so white stays 255 and the result fits a byte.
        const unsigned grey = (p[0] * 299u + p[1] * 587u + p[2] * 114u) / 1000u;
        const unsigned alpha = p[3];
        // Blends with white by alpha: a black pixel gives 255 at alpha 0, 127 at alpha 128 and 0
        // at alpha 255.
        out[i] = static_cast<uint8_t>((grey * alpha + 255u * (255u - alpha)) / 255u);
    }
    return out;
}

}  // namespace

std::vector<std::string> QrReader::read(const RgbaImage& image, const std::vector<Symbology>& symbologies) {
    std::vector<std::string> texts;
    const ZXing::BarcodeFormats formats = formatsOf(symbologies);
    // The view below gets a bare pointer and the dimensions, so the pixel string must match them
    // exactly.
    if (formats.empty() || image.width == 0 || image.height == 0 ||
        image.pixels.size() != size_t(image.width) * image.height * 4) {
        return texts;
    }
    const std::vector<uint8_t> grey = luminance(image);
    ZXing::DecodeHints hints;
    hints.setFormats(formats);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    try {
        const ZXing::ImageView view(grey.data(), static_cast<int>(image.width), static_cast<int>(image.height),
                                    ZXing::ImageFormat::Lum);
        for (const ZXing::Result& r : ZXing::ReadBarcodes(view, hints)) {
            if (r.isValid()) texts.push_back(r.text());
        }
    } catch (...) {
        // A picture the library cannot read holds no code we can use.
        texts.clear();
    }
    return texts;
}

std::vector<std::string> QrReader::readPicture(std::string_view bytes, const std::vector<Symbology>& symbologies) {
    std::optional<RgbaImage> image = ImageCodec::decode(bytes);
    return image ? read(*image, symbologies) : std::vector<std::string>{};
}

// Nullopt means the file could not be used, with the reason in error when that is given; an empty
// list means the picture was read and held no code.
std::optional<std::vector<std::string>> QrReader::readPictureFile(const std::string& path,
                                                                  const std::vector<Symbology>& symbologies,
                                                                  std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<std::vector<std::string>> {
        if (error) *error = why;
        return std::nullopt;
    };
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || !std::filesystem::is_regular_file(path, ec)) return fail("cannot read " + path);
    // Checked before loading, so an oversized file is never read into memory.
    if (size > kMaxFileBytes) return fail(path + " is too large");
    std::optional<std::string> bytes = readFile(path);
    if (!bytes) return fail("cannot read " + path);
    std::optional<RgbaImage> image = ImageCodec::decode(*bytes);
    if (!image) {
        // A picture too large to decode is one, and the user can make it smaller.
        auto size = ImageCodec::dimensions(*bytes);
        // The header alone tells oversized from damaged: 9000 x 100 exceeds the side limit and is
        // reported with its size, while a broken 100 x 100 picture gets the general message below.
        if (size && size->width > 0 && size->height > 0 && !ImageCodec::withinLimits(size->width, size->height)) {
            return fail(path + " is too large a picture: " + std::to_string(size->width) + " x " +
                        std::to_string(size->height) + " pixels; the reader takes at most " +
                        std::to_string(ImageCodec::kMaxSide) + " pixels a side and " +
                        std::to_string(ImageCodec::kMaxPixels) + " pixels in all");
        }
        return fail(path + " is not a PNG, JPEG or GIF picture");
    }
    return read(*image, symbologies);
}

}  // namespace platform
