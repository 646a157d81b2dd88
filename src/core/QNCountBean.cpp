/*
 * Fills an account record from JSON, clearing it first so that a reused record never keeps an
 * earlier account when the new input is unusable.
 */
#include "core/QNCountBean.h"

namespace {

std::optional<std::string> textMember(const platform::Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

void QNCountBean::initDataWithJSON(const std::optional<platform::Json>& json) {
    setValid(false);
    username.reset();
    password.reset();
    if (!json || !json->is_object()) return;
    username = textMember(*json, "username");
    password = textMember(*json, "password");
    // An object lacking both texts still counts as valid, so validity alone does not prove that an
    // account is held.
    setValid(true);
}

std::shared_ptr<QNCountBean> QNCountBean::fromJsonString(const std::optional<std::string>& jsonString) {
    auto bean = std::make_shared<QNCountBean>();
    bean->initWithJsonString(jsonString);
    return bean;
}
