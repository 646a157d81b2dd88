// Raw portal replies as the socket probe reads them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/QNSocketUtil.h"
#include "tests/fuzz/FuzzHome.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::useTemporaryHome();
    QNSocketUtil::parserWithResultData(std::string_view(reinterpret_cast<const char*>(data), size));
    fuzz::endInput();
    return 0;
}
