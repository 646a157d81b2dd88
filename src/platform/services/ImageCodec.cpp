#include "platform/services/ImageCodec.h"

#include <climits>
#include <cstring>
#include <memory>

#include <png.h>

// Pictures other than PNG go through stb_image, built here with only the
// decoders we accept. Without the header the codec still reads PNG.
#if __has_include(<stb/stb_image.h>)
#define QN_HAVE_STB_IMAGE 1
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#define STBI_MAX_DIMENSIONS 8192
#include <stb/stb_image.h>
#else
#define QN_HAVE_STB_IMAGE 0
#endif

namespace platform {

namespace {

bool withinLimits(uint64_t width, uint64_t height) {
    return width > 0 && height > 0 && width <= ImageCodec::kMaxSide && height <= ImageCodec::kMaxSide &&
           width * height <= ImageCodec::kMaxPixels;
}

std::optional<RgbaImage> decodePng(std::string_view bytes) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
    if (!withinLimits(image.width, image.height)) {
        png_image_free(&image);
        return std::nullopt;
    }
    image.format = PNG_FORMAT_RGBA;
    RgbaImage out;
    out.width = image.width;
    out.height = image.height;
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return out;
}

#if QN_HAVE_STB_IMAGE
std::optional<RgbaImage> decodeWithStb(std::string_view bytes) {
    if (bytes.size() > static_cast<size_t>(INT_MAX)) return std::nullopt;
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int size = static_cast<int>(bytes.size());
    int width = 0, height = 0, channels = 0;
    // The header first, so that a picture claiming huge sides is refused
    // before anything is allocated for it.
    if (!stbi_info_from_memory(data, size, &width, &height, &channels)) return std::nullopt;
    if (width <= 0 || height <= 0 || !withinLimits(uint64_t(width), uint64_t(height))) return std::nullopt;
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(stbi_load_from_memory(data, size, &width, &height, &channels, 4),
                                                     stbi_image_free);
    if (!pixels || width <= 0 || height <= 0 || !withinLimits(uint64_t(width), uint64_t(height))) return std::nullopt;
    RgbaImage out;
    out.width = static_cast<uint32_t>(width);
    out.height = static_cast<uint32_t>(height);
    out.pixels.assign(reinterpret_cast<const char*>(pixels.get()), size_t(out.width) * out.height * 4);
    return out;
}
#endif

}  // namespace

ImageCodec::Format ImageCodec::sniff(std::string_view bytes) {
    if (bytes.size() >= 8 && bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) return Format::Png;
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xFF\xD8\xFF") return Format::Jpeg;
    if (bytes.size() >= 6 && (bytes.substr(0, 6) == "GIF87a" || bytes.substr(0, 6) == "GIF89a")) return Format::Gif;
    return Format::Unknown;
}

std::optional<RgbaImage> ImageCodec::decode(std::string_view bytes) {
    switch (sniff(bytes)) {
        case Format::Png:
            return decodePng(bytes);
        case Format::Jpeg:
        case Format::Gif:
#if QN_HAVE_STB_IMAGE
            return decodeWithStb(bytes);
#else
            return std::nullopt;
#endif
        case Format::Unknown:
            break;
    }
    return std::nullopt;
}

std::optional<std::string> ImageCodec::encodePng(const RgbaImage& image) {
    if (!withinLimits(image.width, image.height)) return std::nullopt;
    if (image.pixels.size() != size_t(image.width) * image.height * 4) return std::nullopt;
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width;
    png.height = image.height;
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), 0, nullptr) || size == 0)
        return std::nullopt;
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.pixels.data(), 0, nullptr)) return std::nullopt;
    out.resize(size);
    return out;
}

}  // namespace platform
