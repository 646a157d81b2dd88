#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text/Json.h"

// The maker's server side of the carrier accounts it hands out: lent
// accounts enciphered for one installation, and purchased packages whose
// card holds the account enciphered under the user's token. The client must
// read back exactly what these produce.
namespace sim {

struct CarrierAccount {
    std::string username;
    std::string password;
};

// {"username", "password"} as the account's JSON text.
std::string accountJson(const CarrierAccount& account);

// A lent account as the grant reply carries it: RSA to the installation's
// public key, then AES under the client id followed by the local key.
std::optional<std::string> lentAccountData(const CarrierAccount& account, const std::string& cid,
                                           const std::string& build, std::string_view publicKeyPem);

// A package's "keyData": the card {"expireTime", "resource"} with the
// account AES-enciphered under the user's token, then RSA to the
// installation's public key.
std::optional<std::string> packageKeyData(const CarrierAccount& account, const std::string& userToken,
                                          int64_t expireTime, std::string_view publicKeyPem);

// One purchased package as the package sync lists it.
struct PurchasedPackage {
    int64_t tradeId = 0;
    int32_t pid = 0;
    std::string productName;
    std::string ssid;                  // "CMCC", "ChinaNet", ...
    std::optional<platform::Json> location;  // province codes; nothing leaves the member out
    int64_t expireTime = 0;            // ms since 1970
    int32_t duration = 0;
    int32_t tradeTime = 0;
    int32_t availableTime = 0;
    std::optional<bool> isValid;       // nothing leaves the member out
    platform::Json description = nullptr;
    CarrierAccount account;
};

// The package's JSON object with its key data made for the user and the
// installation; nothing when the key data could not be made.
std::optional<platform::Json> purchasedPackageJson(const PurchasedPackage& package, const std::string& userToken,
                                                   std::string_view publicKeyPem);

}  // namespace sim
