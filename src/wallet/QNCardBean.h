#pragma once

#include <memory>
#include <optional>

#include "core/QNBaseBean.h"
#include "core/QNCountBean.h"

// The card inside a purchased package: its carrier account travels
// enciphered under the signed-in user's token. The card's own validity flag
// is never set.
class QNCardBean : public QNBaseBean {
public:
    std::optional<platform::Json> expireTime;  // as received, unread
    // The account; nothing without a user token, or when the account does not
    // decipher to a JSON object.
    std::shared_ptr<QNCountBean> resource;

    void initDataWithJSON(const std::optional<platform::Json>& json) override;
};
