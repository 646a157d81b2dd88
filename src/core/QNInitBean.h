#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/QNBaseBean.h"

// The deciphered reply of the installation registration: the client id and
// the installation's private key. Valid when the object holds "key",
// whatever "cid" holds.
class QNInitBean : public QNBaseBean {
public:
    int64_t cid = 0;
    std::optional<std::string> key;

    void initDataWithJSON(const std::optional<platform::Json>& json) override;
};
