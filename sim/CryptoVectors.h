#pragma once

#include <optional>
#include <string>
#include <string_view>

// The maker's server side of the client's ciphers: what it enciphers the
// client must decipher, and what the client signs it must verify. The key
// derivation is written out here on its own, from the shared constants in
// the configuration, so that a test of one against the other catches a
// change on either side.
namespace sim {

// The local key of a client build.
std::string serverLocalKey(const std::string& build);
// The seeded key of a client build for a device identifier; "" when the
// identifier is shorter than 30 characters.
std::string serverSeededKey(const std::string& seed, const std::string& build);

// Base64 of AES-128-CBC (PKCS#7, zero IV) under the MD5 of the password.
std::optional<std::string> aesEncipher(std::string_view plain, std::string_view password);
std::optional<std::string> aesDecipher(std::string_view cipherB64, std::string_view password);

// A per-installation key pair as the server issues it: the private key as
// PKCS#8 PEM for the client, the public key as PEM for the server.
struct InstallKeyPair {
    std::string privateKeyPem;
    std::string publicKeyPem;
};
std::optional<InstallKeyPair> generateInstallKey(int bits = 1024);

// Base64 RSA cipher blocks (PKCS#1 v1.5), each written least significant byte first.
std::optional<std::string> rsaEncipher(std::string_view plain, std::string_view publicKeyPem);
// Whether a Base64 RSA-MD5 signature of the text holds for the public key.
bool verifySignature(std::string_view text, std::string_view signatureB64, std::string_view publicKeyPem);

// Lent-account data as the client reads it back: RSA to the installation's
// key first, then AES under the client id followed by the local key.
std::optional<std::string> encipherForInstall(std::string_view plain, const std::string& cid,
                                              const std::string& build, std::string_view publicKeyPem);

}  // namespace sim
