/*
 * Checks a coupon against a place one restriction at a time and stops at the first that fails.
 */
#include "wallet/CouponRestrictions.h"

#include "core/ReplyFields.h"
#include "platform/text/Strings.h"

using platform::Json;

namespace {

bool allows(const Json& coupon, const char* key, const std::string& value) {
    const std::string allowed = core::reply::textOrEmpty(coupon, key);
    // The place's value is looked for inside the coupon's text, so "beijing" fits
    // "Beijing,Shanghai". An unknown, empty value fails as soon as the coupon names anything.
    return allowed.empty() || (!value.empty() && platform::containsIgnoringCase(allowed, value));
}

}  // namespace

bool couponFitsPlace(const Json& coupon, const QNCouponPlace& place) {
    if (!allows(coupon, "supportSsid", place.ssid)) return false;
    if (!allows(coupon, "supportCity", place.city)) return false;
    if (!allows(coupon, "supportLocation", place.location)) return false;
    if (!allows(coupon, "supportModel", place.model)) return false;
    const std::string version = core::reply::textOrEmpty(coupon, "supportVersion");
    // Text without a leading number counts as 0, which a build of 0 or higher meets.
    return version.empty() || place.versionCode >= core::reply::leadingInteger(version).value_or(0);
}
