#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/text/Json.h"
#include "wallet/QNCardBean.h"

// One purchased time package. Its carrier account is deciphered from keyData
// when the record is read and lives in memory only.
class QNPfsyncBean {
public:
    int64_t tradeId = 0;  // one purchase; the key of the local switch and of the order
    int32_t pid = 0;
    std::optional<std::string> productName;
    std::optional<std::string> ssid;  // holds "cmcc" or "chinanet", any case
    // Kept and written back as received, never interpreted; wider than 32
    // bits so that the cache never alters a value.
    int64_t duration = 0;
    int64_t tradeTime = 0;
    int64_t availableTime = 0;
    std::optional<platform::Json> location;  // province codes as received; nothing when absent or null
    int64_t expireTime = 0;                   // ms since 1970
    std::optional<std::string> keyData;       // Base64 of RSA ciphertext, as received
    std::optional<platform::Json> description;  // text, or null as received
    std::shared_ptr<QNCardBean> cardBean;

    // Reads a record from one element of a sync reply or of the cache; a
    // value that is not a JSON object gives an empty record switched off.
    void initWithDic(const platform::Json& value);
    // keyData deciphered with the installation's private key; "" on failure.
    std::string decryKeyData() const;

    bool isValid() const { return isValid_; }
    void setIsValid(bool valid) { isValid_ = valid; }

    // The record's card carries an account with a user name.
    bool holdsAccount() const;
    // The user's province is on the record's location list (no list: any).
    bool matchesProvince(const std::string& provinceCode) const;

    // The record as the cache file keeps it: never the account.
    platform::Json toCacheJson() const;

private:
    bool isValid_ = false;
};
