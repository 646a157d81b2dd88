#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// 8-bit RGBA pixels, rows top to bottom, no padding.
struct RgbaImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::string pixels;  // width * height * 4 bytes
};

// Decodes downloaded pictures and encodes PNG files. Pictures come from
// outside, so the decoders only ever see bounded input and refuse images
// whose pixels would not fit the limits below. Thread-safe.
class ImageCodec {
public:
    static constexpr uint32_t kMaxSide = 8192;
    static constexpr uint64_t kMaxPixels = 16ull * 1024 * 1024;

    enum class Format { Unknown, Png, Jpeg, Gif };

    struct Dimensions {
        uint32_t width = 0;
        uint32_t height = 0;
    };

    // The format named by the leading bytes.
    static Format sniff(std::string_view bytes);
    // The size a PNG, JPEG or GIF header gives, read without the pixels;
    // nothing when there is no such header.
    static std::optional<Dimensions> dimensions(std::string_view bytes);
    // Whether pixels of this size are within the limits above.
    static bool withinLimits(uint64_t width, uint64_t height);
    // PNG, JPEG or GIF (the first frame); nothing for anything else, for
    // damaged data and for images over the limits.
    static std::optional<RgbaImage> decode(std::string_view bytes);
    // PNG bytes of the image; nothing when the pixels do not match the size.
    static std::optional<std::string> encodePng(const RgbaImage& image);
};

}  // namespace platform
