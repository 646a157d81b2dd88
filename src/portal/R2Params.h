#pragma once

#include <optional>
#include <string>

#include "core/QNBaseProcotol.h"

// Parameters the lent-account requests of both carriers build alike.
namespace portal::r2 {

using Text = std::optional<std::string>;

// What a grant request ("ics/r2") reports of the last grant and login.
struct GrantReport {
    Text location, ssid, r2sessionId, r2rid, opCode, opReason, wlanHost;
    bool hasPackageInfo = false;  // China Mobile reports its package information
    Text packageInfo;
    bool withCoupon = false;  // a coupon grant sends couponCode in place of loginTime
    Text couponCode;
};

// Aims the request at "ics/r2", adds the report's parameters and clears
// the stored reason of the last refused grant.
void addGrantParams(QNBaseProcotol& request, const GrantReport& report);

// The start report's parameters up to "r1rid" are the caller's; these
// follow them: the Wi-Fi address (left out without one) and the access
// point's address.
void addDeviceParams(QNBaseProcotol& request);

}  // namespace portal::r2
