/*
 * Builds the enciphered account texts that a client has to open, from an account's JSON up to a
 * whole purchased package. A cipher step that fails yields nothing, and the callers pass that on
 * instead of sending a partial object.
 */
#include "sim/PackageVectors.h"

#include "sim/CryptoVectors.h"

namespace sim {

std::string accountJson(const CarrierAccount& account) {
    return platform::dumpJson(platform::Json{{"username", account.username}, {"password", account.password}});
}

std::optional<std::string> lentAccountData(const CarrierAccount& account, const std::string& cid,
                                           const std::string& build, std::string_view publicKeyPem) {
    return encipherForInstall(accountJson(account), cid, build, publicKeyPem);
}

std::optional<std::string> packageKeyData(const CarrierAccount& account, const std::string& userToken,
                                          int64_t expireTime, std::string_view publicKeyPem) {
    // The account is enciphered under the user token first and the result goes into the card, so a
    // reader must undo RSA before the token is of use.
    std::optional<std::string> resource = aesEncipher(accountJson(account), userToken);
    if (!resource) return std::nullopt;
    std::string card = platform::dumpJson(platform::Json{{"expireTime", expireTime}, {"resource", *resource}});
    return rsaEncipher(card, publicKeyPem);
}

std::optional<platform::Json> purchasedPackageJson(const PurchasedPackage& package, const std::string& userToken,
                                                   std::string_view publicKeyPem) {
    std::optional<std::string> keyData = packageKeyData(package.account, userToken, package.expireTime, publicKeyPem);
    if (!keyData) return std::nullopt;
    platform::Json out{
        {"tradeId", package.tradeId},         {"pid", package.pid},
        {"productName", package.productName}, {"ssid", package.ssid},
        {"expireTime", package.expireTime},   {"duration", package.duration},
        {"tradeTime", package.tradeTime},     {"availableTime", package.availableTime},
        {"keyData", *keyData},                {"description", package.description},
    };
    // Both tests ask whether a value was given, not what it is: an isValid of false is still
    // written. The description, in contrast, appears as null when unset.
    if (package.location) out["location"] = *package.location;
    if (package.isValid) out["isValid"] = *package.isValid;
    return out;
}

}  // namespace sim
