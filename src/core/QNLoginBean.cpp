/*
 * Reads a sign-in reply into the bean and, on code 100, writes the account to the settings.
 */
#include "core/QNLoginBean.h"

#include "core/QNSettingData.h"
#include "core/ReplyFields.h"

void QNLoginBean::initDataWithJSON(const std::optional<platform::Json>& json) {
    setValid(false);
    if (!json || !json->is_object()) return;
    maskMobileNum = core::reply::textOf(*json, "maskMobileNum");
    code = core::reply::integerOf(*json, "code").value_or(0);
    uid = core::reply::int32Of(*json, "uid");
    token = core::reply::textOf(*json, "token");
    // Any JSON object makes the bean valid, so code, not validity, tells a refused sign-in from a
    // successful one.
    setValid(true);
    if (code == 100) {
        QNSettingData::saveUserID(std::to_string(uid));
        QNSettingData::saveUserToken(token);
        QNSettingData::saveMaskPhone(maskMobileNum);
    }
}
