#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/text/Json.h"
#include "sim/MakerServer.h"

// What the maker's routes share: the refusal code, the clock, the user a
// request names, and the coupon host's wrapping of its payload.
namespace sim::routes {

constexpr int kCodeRefused = 101;

inline int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The "uid" parameter when it is a plain decimal number of at most 9 digits.
inline std::optional<int32_t> uidOf(const MakerRequest& r) {
    std::string text = r.value("uid");
    if (text.empty() || text.size() > 9) return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    return static_cast<int32_t>(std::stol(text));
}

// The coupon host wraps its payload as JSON text under "response".
inline MakerReply wrapped(const platform::Json& payload) {
    return MakerReply::json(platform::Json{
        {"code", MakerServer::kCodeOk}, {"codeDesc", "ok"}, {"response", platform::dumpJson(payload)}});
}

}  // namespace sim::routes
