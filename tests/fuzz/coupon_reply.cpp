// Payloads of the coupon host as the coupon records read them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/fuzz/FuzzHome.h"
#include "wallet/QNCouponModel.h"

// Parses the same bytes twice, once as a user's coupons and once as used-time records. The entries
// each parse collects are then converted one by one, so malformed single entries are exercised as
// well as the outer object.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::useTemporaryHome();
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto coupons = QNBaseBean::createWithJsonString<QNUserCouponModel>(text);
    for (const auto& c : coupons->couponModelArray) QNCouponModel::fromObject(c);
    auto records = QNBaseBean::createWithJsonString<QNTimeRecordModel>(text);
    for (const auto& r : records->usedTimeRecordModelArray) QNUsedTimeRecordModel::fromObject(r);
    fuzz::endInput();
    return 0;
}
