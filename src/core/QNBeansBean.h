#pragma once

#include <cstdint>

#include "core/QNBaseBean.h"

// The bean balance: "userBean" of a JSON object (0 when absent), valid only
// when the server answered code 100.
class QNBeansBean : public QNBaseBean {
public:
    int64_t beans = 0;

    void initDataWithJSON(const std::optional<platform::Json>& json) override;
};
