/*
 * Both constructors hand their arguments to addGrantParams as one positional list, differing only
 * in the last two values: false with an empty coupon, or true with the caller's.
 */
#include "portal/QNCMCCR2Protocol.h"

#include "portal/R2Params.h"

QNCMCCR2Protocol::QNCMCCR2Protocol(const Text& location, const Text& ssid, const Text& r2sessionId,
                                   const Text& r2rid, const Text& opCode, const Text& opReason,
                                   const Text& wlanHost, const Text& packageInfo) {
    // Nearly all these values share one type, so a swapped pair would still compile; keep the
    // order.
    portal::r2::addGrantParams(
        *this, {location, ssid, r2sessionId, r2rid, opCode, opReason, wlanHost, true, packageInfo, false, {}});
}

QNCMCCR2Protocol::QNCMCCR2Protocol(const Text& location, const Text& ssid, const Text& r2sessionId,
                                   const Text& r2rid, const Text& opCode, const Text& opReason,
                                   const Text& wlanHost, const Text& packageInfo, const Text& couponCode) {
    portal::r2::addGrantParams(
        *this, {location, ssid, r2sessionId, r2rid, opCode, opReason, wlanHost, true, packageInfo, true, couponCode});
}
