// The settings as start-up reads them: the file, then the journal of the
// changes made after it was last written, applied over it. The input is the
// file and the journal, split at the first NUL byte; an input without one is
// a journal with no file beside it (a first run cut short before any write
// of the whole store).
#include <unistd.h>

#include <cstring>

#include "platform/store/UserDefaults.h"
#include "tests/fuzz/FuzzHome.h"
#include "tests/fuzz/SettingsReads.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::useTemporaryHome();
    platform::UserDefaults::resetStandard();
    const std::string file = platform::AppPaths::preferences() + "/defaults.json";
    for (const char* suffix : {"", ".journal", ".corrupt", ".good"}) ::unlink((file + suffix).c_str());

    const auto* split = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const uint8_t* journal = data;
    size_t journalSize = size;
    if (split != nullptr) {
        if (!fuzz::writePlain(file, data, static_cast<size_t>(split - data))) return 0;
        journal = split + 1;
        journalSize = size - static_cast<size_t>(journal - data);
    }
    if (!fuzz::writePlain(file + ".journal", journal, journalSize)) return 0;

    platform::AppPaths::setHome(fuzz::home());  // the store reads both again
    fuzz::readEverySetting();
    fuzz::endInput();
    return 0;
}
