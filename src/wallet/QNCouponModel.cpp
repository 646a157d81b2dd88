/*
 * Turns the coupon host's JSON into models for coupons, the user's coupon summary and usage
 * records, and wraps the lists for the screens. Each parser first resets its object and then
 * returns early unless it got a JSON object, so a reused model never mixes old and new fields. The
 * summary and the record list keep their entries as raw JSON objects; fromObject turns a single
 * one into a typed model. The view models copy the lists when they are built, so parse the model
 * before wrapping it.
 */
#include "wallet/QNCouponModel.h"

#include <algorithm>
#include <utility>

#include "core/QNCommon.h"
#include "core/ReplyFields.h"

using platform::Json;
using namespace core::reply;

namespace {

// A missing key or a value that is not an object reads as false; what counts as true is left to
// truthValue.
bool boolean(const Json& o, const char* key) {
    if (!o.is_object()) return false;
    auto it = o.find(key);
    return it != o.end() && truthValue(*it);
}

// Compares exactly, so "active" is not "ACTIVE". The value's type is checked before get_ref asks
// for a string, so a numeric or null state simply does not match.
bool isState(const Json& coupon, const char* state) {
    if (!coupon.is_object()) return false;
    auto it = coupon.find("state");
    return it != coupon.end() && it->is_string() && it->get_ref<const std::string&>() == state;
}

// Has no object check of its own: call it only after isState has accepted the coupon, as the
// filter in the summary parser does. A null expiry counts as none, while 0 counts as an expiry.
bool hasExpiry(const Json& coupon) {
    auto it = coupon.find("stateExpireDate");
    return it != coupon.end() && !it->is_null();
}

// An interval text without a leading integer counts as 0 days, which sorts the coupon after
// expired ones and before those with days left.
int64_t daysToExpiry(const Json& coupon) {
    return leadingInteger(QNCommon::getIntervalTime(int64Of(coupon, "stateExpireDate"))).value_or(0);
}

}  // namespace

int32_t QNCouponModel::stateOfText(const std::string& text) {
    static const std::pair<const char*, int32_t> kStates[] = {
        {"CREATE", QNCouponStateCreate}, {"BIND", QNCouponStateBind},     {"BINDEXPIRE", QNCouponStateBindExpire},
        {"ACTIVE", QNCouponStateActive}, {"ACTIVEEXPIRE", QNCouponStateActiveExpire},
        {"USED", QNCouponStateUsed},     {"USING", QNCouponStateUsing},   {"EXPIRE", QNCouponStateExpire},
    };
    for (const auto& [name, state] : kStates) {
        if (text == name) return state;
    }
    // An unknown text gives the same value as "CREATE", so callers cannot tell the two apart.
    return QNCouponStateCreate;
}

void QNCouponModel::initDataWithJSON(const std::optional<Json>& json) {
    *this = QNCouponModel();
    if (!json || !json->is_object()) return;
    const Json& o = *json;
    // A state that is missing or not a string leaves the default, QNCouponStateCreate.
    if (auto s = o.find("state"); s != o.end() && s->is_string()) state = stateOfText(s->get<std::string>());
    code = textOf(o, "code");
    couponDefCode = textOf(o, "couponDefCode");
    name = textOf(o, "name");
    couponDescription = textOf(o, "manual");
    manual = textOf(o, "description");
    icon = textOf(o, "icon");
    beanNum = int64Of(o, "beanNum");
    stateDate = int64Of(o, "stateDate");
    stateExpireDate = int64Of(o, "stateExpireDate");
    timestamp = int64Of(o, "timestamp");
    isLock = boolean(o, "isLock");
    activeManual = textOf(o, "activeManual");
    activeType = textOf(o, "activeType");
    activeUrl = textOf(o, "activeUrl");
    supportSsid = textOf(o, "supportSsid");
    supportCity = textOf(o, "supportCity");
    supportLocation = textOf(o, "supportLocation");
    supportModel = textOf(o, "supportModel");
    supportVersion = textOf(o, "supportVersion");
}

std::shared_ptr<QNCouponModel> QNCouponModel::fromObject(const Json& object) {
    auto model = std::make_shared<QNCouponModel>();
    model->initDataWithJSON(object);
    return model;
}

// Sorts small keys of days and position, so each expiry is worked out once and the JSON objects
// are copied only into the result. Coupons A, B, C with 5, 2 and 5 days come out as B, C, A.
std::vector<Json> QNUserCouponModel::sortByDaysToExpiry(const std::vector<Json>& coupons) {
    struct Keyed {
        int64_t days;
        size_t index;
    };
    std::vector<Keyed> keys;
    keys.reserve(coupons.size());
    for (size_t i = 0; i < coupons.size(); ++i) keys.push_back({daysToExpiry(coupons[i]), i});
    // Positions are unique, so no two keys compare equal and the result is fixed even though
    // std::sort is not stable.
    std::sort(keys.begin(), keys.end(), [](const Keyed& a, const Keyed& b) {
        return a.days != b.days ? a.days < b.days : a.index > b.index;
    });
    std::vector<Json> out;
    out.reserve(coupons.size());
    for (const Keyed& k : keys) out.push_back(coupons[k.index]);
    return out;
}

void QNUserCouponModel::initDataWithJSON(const std::optional<Json>& json) {
    *this = QNUserCouponModel();
    if (!json || !json->is_object()) return;
    const Json& o = *json;
    activeExpiredNum = int64Of(o, "activeExpiredNum");
    activeNum = int64Of(o, "activeNum");
    beanNum = int64Of(o, "beanNum");
    bindNum = int64Of(o, "bindNum");
    couponNum = int64Of(o, "couponNum");
    createNum = int64Of(o, "createNum");
    expiredNum = int64Of(o, "expiredNum");
    usedNum = int64Of(o, "usedNum");
    uid = int64Of(o, "uid");
    timestamp = int64Of(o, "timestamp");

    std::vector<Json> usable;
    if (auto list = o.find("couponResponseList"); list != o.end() && list->is_array()) {
        for (const Json& c : *list) {
            // The order of the tests matters: isState rejects entries that are not objects before
            // hasExpiry searches them.
            if ((isState(c, "ACTIVE") || isState(c, "BIND")) && hasExpiry(c)) usable.push_back(c);
        }
    }
    couponModelArray = sortByDaysToExpiry(usable);
    std::vector<Json> active;
    for (const Json& c : couponModelArray) {
        if (isState(c, "ACTIVE")) active.push_back(c);
    }
    // The input is already sorted, yet this second pass changes the order: it turns ties round
    // again. If A, B and C all have 5 days and only B is BIND, couponModelArray is C, B, A and the
    // active list A, C. Dropping the call would leave C, A.
    activeCouponModelArray = sortByDaysToExpiry(active);
}

// Members are initialised in the order of their declaration, so userCoupon must stay declared
// first: the others read from it. A null model is replaced by an empty one. The total is the
// server's "couponNum", not the length of the filtered list, so the two can differ.
QNUserCouponViewModel::QNUserCouponViewModel(std::shared_ptr<QNUserCouponModel> model)
    : userCoupon(model ? std::move(model) : std::make_shared<QNUserCouponModel>()),
      couponArray(userCoupon->couponModelArray),
      activeCouponArray(userCoupon->activeCouponModelArray),
      totalNumOfCoupon(userCoupon->couponNum) {}

std::shared_ptr<QNUserCouponViewModel> QNUserCouponViewModel::initWithUserCoupon(
    std::shared_ptr<QNUserCouponModel> userCoupon) {
    return std::make_shared<QNUserCouponViewModel>(std::move(userCoupon));
}

void QNUsedTimeRecordModel::initDataWithJSON(const std::optional<Json>& json) {
    *this = QNUsedTimeRecordModel();
    if (!json || !json->is_object()) return;
    const Json& o = *json;
    sessionId = textOf(o, "sessionId");
    versionCode = textOf(o, "versionCode");
    platform = textOf(o, "platform");
    ssid = textOf(o, "ssid");
    location = textOf(o, "location");
    city = textOf(o, "city");
    model = textOf(o, "model");
    couponId = textOf(o, "couponId");
    couldUse = boolean(o, "couldCouponed");
    couponed = boolean(o, "couponed");
    startTime = int64Of(o, "startTime");
    stopTime = int64Of(o, "stopTime");
    duration = textOf(o, "duration");
    // One reply key fills two fields, so a change to how "beanNum" is read has to cover both.
    beanNum = textOf(o, "beanNum");
    consumeBeanNum = int64Of(o, "beanNum");
    couponBeanNum = textOf(o, "couponBeanNum");
}

std::shared_ptr<QNUsedTimeRecordModel> QNUsedTimeRecordModel::fromObject(const Json& object) {
    auto model = std::make_shared<QNUsedTimeRecordModel>();
    model->initDataWithJSON(object);
    return model;
}

void QNTimeRecordModel::initDataWithJSON(const std::optional<Json>& json) {
    *this = QNTimeRecordModel();
    if (!json || !json->is_object()) return;
    // Records are taken over unfiltered and in order. A missing list, or one that is not an array,
    // leaves the result empty.
    if (auto list = json->find("timingRecordList"); list != json->end() && list->is_array()) {
        usedTimeRecordModelArray.assign(list->begin(), list->end());
    }
}

// As in the coupon view model, null becomes an empty model, and timeRecordModel must stay declared
// before the array copied from it.
QNDeductionCouponViewModel::QNDeductionCouponViewModel(std::shared_ptr<QNTimeRecordModel> model)
    : timeRecordModel(model ? std::move(model) : std::make_shared<QNTimeRecordModel>()),
      usedTimeRecordArray(timeRecordModel->usedTimeRecordModelArray) {}

std::shared_ptr<QNDeductionCouponViewModel> QNDeductionCouponViewModel::initWithUsedTimeRecord(
    std::shared_ptr<QNTimeRecordModel> timeRecordModel) {
    return std::make_shared<QNDeductionCouponViewModel>(std::move(timeRecordModel));
}
