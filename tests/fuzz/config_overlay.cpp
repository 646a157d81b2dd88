// A configuration overlay file (--config, $QN_CONFIG) as the configuration
// loads it.
#include "platform/config/AppConfig.h"
#include "tests/fuzz/FuzzHome.h"

// Stores the input as an overlay file, has the configuration load it, then looks up dotted keys
// through accessors of several types. The static path is built once, after the temporary home it
// depends on.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::useTemporaryHome();
    static const std::string file = fuzz::home() + "/overlay.json";
    if (!fuzz::writePlain(file, data, size)) return 0;
    if (!platform::AppConfig::load(file)) {
        const platform::AppConfig& config = platform::AppConfig::get();
        config.string("hosts.api");
        config.strings("services.probeSites");
        config.integer("app.build");
        config.value("portals");
    }
    fuzz::endInput();
    return 0;
}
