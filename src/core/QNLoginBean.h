#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/QNBaseBean.h"

// The reply of a sign-in or account registration. A reply with code 100
// stores the user id, the token and the masked number at once.
class QNLoginBean : public QNBaseBean {
public:
    std::optional<std::string> maskMobileNum;
    int64_t code = 0;
    int32_t uid = 0;
    std::optional<std::string> token;

    void initDataWithJSON(const std::optional<platform::Json>& json) override;
};
