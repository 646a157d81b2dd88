// The stored settings file as the store loads it and the settings read it.
#include "platform/store/UserDefaults.h"
#include "tests/fuzz/FuzzHome.h"
#include "tests/fuzz/SettingsReads.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::useTemporaryHome();
    platform::UserDefaults::resetStandard();
    const std::string file = platform::AppPaths::preferences() + "/defaults.json";
    ::unlink((file + ".corrupt").c_str());
    ::unlink((file + ".good").c_str());  // each input stands alone
    if (!fuzz::writePlain(file, data, size)) return 0;
    platform::AppPaths::setHome(fuzz::home());  // the store reads the file again
    fuzz::readEverySetting();
    fuzz::endInput();
    return 0;
}
