#pragma once

#include <cstdint>
#include <string>

#include "platform/text/Json.h"

// Where a coupon would be used: the network, the city and province, the
// device model and the application build. The coupon choice at connect time
// fills it from the connection and the device, the deduction from a usage
// record.
struct QNCouponPlace {
    std::string ssid;
    std::string city;
    std::string location;  // province code
    std::string model;
    int64_t versionCode = 0;
};

// Whether the coupon's restrictions let it be used there: each of
// "supportSsid", "supportCity", "supportLocation" and "supportModel" is
// absent, empty, or contains the place's value (letters in any case; an
// empty value is never contained), and "supportVersion" is absent, empty or
// no higher than the build.
bool couponFitsPlace(const platform::Json& coupon, const QNCouponPlace& place);
