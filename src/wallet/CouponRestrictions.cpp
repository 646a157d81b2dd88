#include "wallet/CouponRestrictions.h"

#include "core/ReplyFields.h"
#include "platform/text/Strings.h"

using platform::Json;

namespace {

std::string restriction(const Json& coupon, const char* key) { return core::reply::textOf(coupon, key).value_or(""); }

bool allows(const Json& coupon, const char* key, const std::string& value) {
    const std::string allowed = restriction(coupon, key);
    return allowed.empty() || (!value.empty() && platform::containsIgnoringCase(allowed, value));
}

}  // namespace

bool couponFitsPlace(const Json& coupon, const QNCouponPlace& place) {
    if (!allows(coupon, "supportSsid", place.ssid)) return false;
    if (!allows(coupon, "supportCity", place.city)) return false;
    if (!allows(coupon, "supportLocation", place.location)) return false;
    if (!allows(coupon, "supportModel", place.model)) return false;
    const std::string version = restriction(coupon, "supportVersion");
    return version.empty() || place.versionCode >= core::reply::leadingInteger(version).value_or(0);
}
