/*
 * Reads a card from JSON and deciphers its carrier account with the user's token; a step that
 * fails leaves resource empty.
 */
#include "wallet/QNCardBean.h"

#include "core/QNSecureUtil.h"
#include "core/QNSettingData.h"

void QNCardBean::initDataWithJSON(const std::optional<platform::Json>& json) {
    // Cleared first, so that a bean filled twice keeps nothing of the earlier reply when this one
    // returns early.
    resource.reset();
    expireTime.reset();
    if (!json || !json->is_object()) return;
    if (auto it = json->find("expireTime"); it != json->end()) expireTime = *it;

    std::optional<std::string> token = QNSettingData::getUserToken();
    if (!token) return;
    auto it = json->find("resource");
    if (it == json->end() || !it->is_string()) return;
    std::optional<std::string> accountText = QNSecureUtil::AESDecryptKey(it->get<std::string>(), *token);
    if (!accountText) return;
    std::shared_ptr<QNCountBean> account = QNCountBean::fromJsonString(accountText);
    if (account->valid()) resource = std::move(account);
}
