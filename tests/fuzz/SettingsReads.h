#pragma once

// What start-up and the screens read of the stored settings, for the targets
// that feed the store its files.

#include "core/QNSettingData.h"
#include "platform/store/UserDefaults.h"

namespace fuzz {

inline void readEverySetting() {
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
}

}  // namespace fuzz
