// The purchased-package cache "exchanged.data" as the package list loads it.
#include "tests/fuzz/FuzzHome.h"
#include "wallet/QNPfsyncList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::useTemporaryHome();
    if (!fuzz::writePlain(QNPfsyncList::cachePath(), data, size)) return 0;
    auto list = std::make_shared<QNPfsyncList>();
    list->loadFromCache();
    if (list->pfsyncList()) {
        for (const auto& record : *list->pfsyncList()) {
            record->decryKeyData();
            record->holdsAccount();
            platform::dumpJson(record->toCacheJson());  // what a save would write
        }
    }
    fuzz::endInput();
    return 0;
}
