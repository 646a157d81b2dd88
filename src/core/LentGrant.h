#pragma once

#include <cstdint>

// What a lent session's durations may be. The maker lends an account for
// minutes or hours; no grant runs longer than a week, and one of no time or
// less is none. A duration outside that is the server's fault, never a
// session to run: kept as is it would end the session at once (the end
// overflows) or hold it open for ever.
namespace core::lent {

inline constexpr int64_t kLongestGrantSeconds = 7 * 24 * 60 * 60;

inline bool isSaneDuration(int64_t seconds) { return seconds > 0 && seconds <= kLongestGrantSeconds; }

}  // namespace core::lent
