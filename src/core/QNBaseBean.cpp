/*
 * Decodes reply text and calls the override even when nothing was decoded, so a reused record can
 * reset itself.
 */
#include "core/QNBaseBean.h"

void QNBaseBean::initWithJsonString(const std::optional<std::string>& jsonString) {
    std::optional<platform::Json> json;
    if (jsonString) json = platform::parseJson(*jsonString);
    initDataWithJSON(json);
}

void QNBaseBean::initDataWithJSON(const std::optional<platform::Json>&) {}
