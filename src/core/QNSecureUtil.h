#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/crypto/Rsa.h"

// Cipher and signing helpers: the AES text cipher keyed by the MD5 of a
// password, Base64 and MD5 texts, RSA signing and decryption with the
// installation's private key, and the local key, a device-bound key text that
// is derived at run time and never stored, logged or sent.
class QNSecureUtil {
public:
    // ---- Byte and text helpers ----

    // The 16-byte MD5 digest of the password (read up to its first zero byte).
    static std::string AESKeyForPassword(const std::string& password);
    // Base64 of AES-128-CBC (PKCS#7, zero IV) of the UTF-8 text; nothing when
    // the cipher fails.
    static std::optional<std::string> AES256EncryptWithPlainTextPwd(const std::string& plainText,
                                                                    const std::string& password);
    // The plain text back; nothing for malformed Base64, a wrong key, bad
    // padding or a result that is not UTF-8.
    static std::optional<std::string> AES256DecryptWithCiphertextPwd(const std::optional<std::string>& cipherText,
                                                                     const std::string& password);
    static std::string base64Encoding(std::string_view bytes);
    // Nothing for nothing or malformed text; white space and "=" are skipped.
    static std::optional<std::string> dataWithBase64EncodedString(const std::optional<std::string>& text);
    // 32 lower-case hex digits; nothing for the empty text.
    static std::optional<std::string> stringFromMD5(const std::string& text);

    // ---- Signing and deciphering with the installation's key ----

    // signedStringPrivatekey with the stored private key.
    static std::string signedString(const std::string& text);
    // The stored private key, read now, to sign with later (on another
    // thread, say); nothing when it cannot be loaded, and the stored key is
    // then marked invalid at once.
    static std::optional<platform::RsaPrivateKey> storedSigningKey();
    // Base64 RSA-MD5 signature of the text with the key; "" without one.
    static std::string signedStringWithKey(const std::string& text, const std::optional<platform::RsaPrivateKey>& key);
    // Base64 RSA-MD5 signature of the text; "" when the key cannot be loaded
    // (and the stored key is then marked invalid).
    static std::string signedStringPrivatekey(const std::string& text, const std::string& privateKey);
    // RSADecryptPrivatekey with the stored private key.
    static std::string RSADecrypt(const std::string& cipherText);
    // The plain text of Base64 cipher blocks written least significant byte
    // first; "" when the key cannot be loaded or the blocks do not decipher.
    static std::string RSADecryptPrivatekey(const std::string& cipherText, const std::string& privateKey);

    static std::optional<std::string> AESEncryptKey(const std::string& plainText, const std::string& password);
    static std::optional<std::string> AESDecryptKey(const std::optional<std::string>& cipherText,
                                                    const std::string& password);

    // ---- Local keys ----

    // The local key of this build. Keep it inside passwords only.
    static std::string getLK();
    // Twelve characters picked from the seed's first 30, the seed, and the
    // local key; "" for nothing or a seed shorter than 30 characters.
    static std::string getLK(const std::optional<std::string>& seed);
};
