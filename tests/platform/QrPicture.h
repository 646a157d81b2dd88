#pragma once

#include <qrencode.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/services/ImageCodec.h"
#include "platform/store/FileUtil.h"

// Pictures of QR codes for the tests, made with qrencode: dark modules of
// scale pixels on a light ground with a quiet zone of four modules.
namespace qrtest {

inline platform::RgbaImage qrImage(const std::string& text, int scale = 4, bool transparentGround = false) {
    platform::RgbaImage image;
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M),
                                                         &QRcode_free);
    if (!code) return image;
    const int modules = code->width + 8;
    image.width = image.height = static_cast<uint32_t>(modules * scale);
    image.pixels.assign(size_t(image.width) * image.height * 4, '\0');
    for (uint32_t y = 0; y < image.height; ++y) {
        for (uint32_t x = 0; x < image.width; ++x) {
            const int mx = int(x) / scale - 4;
            const int my = int(y) / scale - 4;
            const bool dark = mx >= 0 && my >= 0 && mx < code->width && my < code->width &&
                              (code->data[my * code->width + mx] & 1);
            char* p = &image.pixels[(size_t(y) * image.width + x) * 4];
            // Dark modules are opaque black; the ground is white, or clear
            // black when transparent (as many writers leave it).
            const char level = dark || transparentGround ? 0 : char(255);
            p[0] = p[1] = p[2] = level;
            p[3] = dark || !transparentGround ? char(255) : 0;
        }
    }
    return image;
}

inline std::string qrPng(const std::string& text, int scale = 4, bool transparentGround = false) {
    return platform::ImageCodec::encodePng(qrImage(text, scale, transparentGround)).value_or("");
}

// Writes the PNG of the code to path; false when it could not.
inline bool writeQrPng(const std::string& path, const std::string& text) {
    const std::string png = qrPng(text);
    return !png.empty() && platform::writeFileAtomic(path, png);
}

}  // namespace qrtest
