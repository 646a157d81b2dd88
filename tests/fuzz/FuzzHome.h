#pragma once

// Every fuzz target runs in a temporary home of its own, removed when the
// run ends, and empties the diagnostic log after each input: a long fuzzing
// run writes nothing outside /tmp and cannot fill the disk through the log.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/QNCommon.h"
#include "platform/store/AppPaths.h"

namespace fuzz {

inline std::string& home() {
    static std::string h;
    return h;
}

inline void removeHome() {
    std::error_code ec;
    std::filesystem::remove_all(home(), ec);
}

// Call first in LLVMFuzzerTestOneInput; the home is made once.
inline void useTemporaryHome() {
    if (!home().empty()) return;
    char pattern[] = "/tmp/qn-fuzz-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) ::abort();
    home() = pattern;
    platform::AppPaths::setHome(home());
    std::atexit(removeHome);
}

// Call last: the input's log lines go. The log's writer thread is waited
// for, so that what the input asked of it is done (and freed) within the
// input: libFuzzer takes memory still held at the end of an input for a
// possible leak and looks for one, which costs more than the input itself.
inline void endInput() {
    QNCommon::deleteLogFile();
    QNCommon::flushLog();
}

inline std::string text(const uint8_t* data, size_t size) { return std::string(reinterpret_cast<const char*>(data), size); }

// The input as a file, written plainly: the atomic save syncs every write to
// the disk, which would slow a run to a crawl.
inline bool writePlain(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

}  // namespace fuzz
