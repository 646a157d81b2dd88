/*
 * Converts bytes to Base64 text and back, three bytes to four characters at a time, with the one
 * or two bytes left over handled after the main loop. The decoder classifies characters through a
 * table derived from the encoder's alphabet, so the two cannot disagree.
 */
#include "platform/crypto/Base64.h"

#include <array>

namespace platform {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Worked out at compile time: 0 to 63 is a character's value, -2 marks one to skip, -1 one that
// makes the text invalid.
constexpr std::array<int8_t, 256> makeTable() {
    std::array<int8_t, 256> t{};
    for (auto& v : t) v = -1;
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = int8_t(i);
    for (char c : {' ', '\t', '\n', '\v', '\f', '\r', '='}) t[static_cast<unsigned char>(c)] = -2;
    return t;
}

constexpr std::array<int8_t, 256> kTable = makeTable();

}  // namespace

std::string base64Encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t n = bytes.size();
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8) | p[i + 2];
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
        out.push_back(kAlphabet[v & 63]);
    }
    if (n - i == 1) {
        // The missing low bytes count as zero: "M" (0x4D) gives the values 19 and 16, hence
        // "TQ==".
        uint32_t v = uint32_t(p[i]) << 16;
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.append("==");
    } else if (n - i == 2) {
        uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8);
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
        out.push_back('=');
    }
    return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3);
    uint32_t acc = 0;
    int count = 0;
    for (unsigned char c : text) {
        int8_t v = kTable[c];
        if (v == -2) continue;
        if (v < 0) return std::nullopt;
        acc = (acc << 6) | uint32_t(v);
        if (++count == 4) {
            out.push_back(char((acc >> 16) & 0xFF));
            out.push_back(char((acc >> 8) & 0xFF));
            out.push_back(char(acc & 0xFF));
            acc = 0;
            count = 0;
        }
    }
    // One character carries six bits, too few for a byte.
    if (count == 1) return std::nullopt;
    if (count == 2) {
        // Twelve bits hold one byte and four spare bits, which are dropped: "TQ" gives 1232, and
        // 1232 >> 4 is 77, "M".
        out.push_back(char((acc >> 4) & 0xFF));
    } else if (count == 3) {
        // Eighteen bits hold two bytes and two spare bits: "TWE" gives 79236, whose shifts yield
        // 77 and 97, "Ma".
        out.push_back(char((acc >> 10) & 0xFF));
        out.push_back(char((acc >> 2) & 0xFF));
    }
    return out;
}

}  // namespace platform
