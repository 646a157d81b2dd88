// The stored settings file as the store loads it and the settings read it.
#include "core/QNSettingData.h"
#include "platform/store/UserDefaults.h"
#include "tests/fuzz/FuzzHome.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::useTemporaryHome();
    platform::UserDefaults::resetStandard();
    const std::string file = platform::AppPaths::preferences() + "/defaults.json";
    ::unlink((file + ".corrupt").c_str());
    ::unlink((file + ".good").c_str());  // each input stands alone
    if (!fuzz::writePlain(file, data, size)) return 0;
    platform::AppPaths::setHome(fuzz::home());  // the store reads the file again
    platform::UserDefaultsHandle store = platform::UserDefaults::standard();
    for (const std::string& key : store.allKeys()) {
        store.stringForKey(key);
        store.integerForKey(key);
        store.boolForKey(key);
        // What a save would write.
        if (std::optional<platform::Json> value = store.object(key)) platform::dumpJson(*value);
    }
    // A few readers with their own rules for what they find.
    QNSettingData::getClientConfig();
    QNSettingData::getR2FeeDefaultDuration();
    QNSettingData::getShareInfo();
    QNSettingData::getNotificationMsg();
    QNSettingData::getUserProvinceCode();
    QNSettingData::getR2CountDataCode();
    QNSettingData::getEvaluateWeight();
    QNSettingData::shouldGetInfoByEventName(QN_GET_ACTIVITY_LIST_EVENT);
    QNSettingData::isLogOpen();
    fuzz::endInput();
    return 0;
}
