/*
 * Fills a request with the parameters of a grant through portal::r2::addGrantParams; the two
 * constructors differ only in whether a coupon code goes along.
 */
#include "portal/QNChinaNetR2Protocol.h"

#include "portal/R2Params.h"

QNChinaNetR2Protocol::QNChinaNetR2Protocol(const Text& location, const Text& ssid, const Text& r2sessionId,
                                           const Text& r2rid, const Text& opCode, const Text& opReason,
                                           const Text& wlanHost) {
    // The seven texts share one type and go by position, so two swapped by mistake would still
    // compile.
    portal::r2::addGrantParams(*this,
                               {location, ssid, r2sessionId, r2rid, opCode, opReason, wlanHost, false, {}, false, {}});
}

QNChinaNetR2Protocol::QNChinaNetR2Protocol(const Text& location, const Text& ssid, const Text& r2sessionId,
                                           const Text& r2rid, const Text& opCode, const Text& opReason,
                                           const Text& wlanHost, const Text& couponCode) {
    portal::r2::addGrantParams(
        *this, {location, ssid, r2sessionId, r2rid, opCode, opReason, wlanHost, false, {}, true, couponCode});
}
