// Downloaded share pictures.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/services/ImageCodec.h"

// Passes the input bytes uncopied to the decoder and discards the result; only crashes count.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::ImageCodec::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
