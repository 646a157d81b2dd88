#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/QNBaseBean.h"

// A carrier account: the one inside a purchased package's card, or the one
// the maker's server lends for a limited time. Valid once read from a JSON
// object. The password is never logged or written anywhere by this record.
class QNCountBean : public QNBaseBean {
public:
    std::optional<std::string> username;  // an account is held when this is present
    std::optional<std::string> password;
    std::optional<std::string> expireTime;  // never filled: a package's end is its own record's
    int32_t code = 0;                       // the lent-account grant's result code; 0 for a package

    // From a JSON object: "username" and "password" when they are texts.
    // Anything else leaves the record invalid with no account.
    void initDataWithJSON(const std::optional<platform::Json>& json) override;

    // A record read from the JSON text (valid or not).
    static std::shared_ptr<QNCountBean> fromJsonString(const std::optional<std::string>& jsonString);
};
