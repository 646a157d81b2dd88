#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/ImageCodec.h"

namespace platform {

// The kinds of code a reader can be told to look for.
enum class Symbology { QrCode, DataMatrix, Ean13, Ean8, Code128, Code39 };

// Decodes codes from pictures with ZXing. The phone reads them from its
// camera; here they come from picture files (PNG, JPEG or GIF), so a reader
// is handed a picture instead of pointing a lens. Only the symbologies asked
// for are read. Thread-safe.
class QrReader {
public:
    // Pictures larger than this are not read.
    static constexpr uint64_t kMaxFileBytes = 32ull * 1024 * 1024;

    // The texts of the codes in the picture, in the order found; empty when
    // it holds none of the symbologies, or is no picture the codec reads.
    static std::vector<std::string> read(const RgbaImage& image, const std::vector<Symbology>& symbologies);
    static std::vector<std::string> readPicture(std::string_view bytes, const std::vector<Symbology>& symbologies);
    // The file's picture; nothing (with the reason in error) when the file
    // cannot be read or is not a picture.
    static std::optional<std::vector<std::string>> readPictureFile(const std::string& path,
                                                                   const std::vector<Symbology>& symbologies,
                                                                   std::string* error = nullptr);
};

}  // namespace platform
