#pragma once

#include <optional>
#include <string>

#include "core/QNBaseProcotol.h"

// Asks the maker's server to lend a China Mobile account ("ics/r2"),
// reporting the outcome of the last grant and portal login. The reply is
// read by QNR2Bean.
class QNCMCCR2Protocol : public QNBaseProcotol {
public:
    using Text = std::optional<std::string>;

    // initWithLocation:ssid:r2sessionId:r2rid:opCode:opReason:wlanHost:packageInfo:
    QNCMCCR2Protocol(const Text& location, const Text& ssid, const Text& r2sessionId, const Text& r2rid,
                     const Text& opCode, const Text& opReason, const Text& wlanHost, const Text& packageInfo);
    // The same with a coupon: sends couponCode in place of loginTime.
    QNCMCCR2Protocol(const Text& location, const Text& ssid, const Text& r2sessionId, const Text& r2rid,
                     const Text& opCode, const Text& opReason, const Text& wlanHost, const Text& packageInfo,
                     const Text& couponCode);
};
