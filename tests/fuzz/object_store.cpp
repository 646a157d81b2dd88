// Rows of the local object store: a package or an activity from the server's
// JSON, saved and read back.
#include "core/QNCoreDataService.h"
#include "tests/fuzz/FuzzHome.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::useTemporaryHome();
    static QNCoreDataService store;
    std::optional<platform::Json> json = platform::parseJson(fuzz::text(data, size));
    if (!json) return 0;
    const platform::Json rows = json->is_array() ? *json : platform::Json::array({*json});
    for (int type : {1, 2}) {
        for (const platform::Json& row : rows) store.addDataWithEntityTypeWithData(type, row);
        store.queryDataWithEntityTypeWithPredicate(type);
        store.deleteDataWithEntityType(type);
    }
    fuzz::endInput();
    return 0;
}
