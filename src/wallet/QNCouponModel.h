#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/QNBaseBean.h"
#include "platform/text/Json.h"

// The states of a coupon's life, from the text of its "state".
enum QNCouponState : int32_t {
    QNCouponStateCreate = 0,
    QNCouponStateBind = 1,          // bound to the user, not yet activated
    QNCouponStateBindExpire = 2,
    QNCouponStateActive = 3,        // the only state in which a coupon can be used
    QNCouponStateActiveExpire = 4,
    QNCouponStateUsed = 5,
    QNCouponStateUsing = 6,
    QNCouponStateExpire = 7,
};

// One coupon, read from one coupon object of the coupon host's lists. The
// line shown under a coupon's title comes from "manual"; the field manual
// holds "description" (the server names them the other way round).
class QNCouponModel : public QNBaseBean {
public:
    int32_t state = QNCouponStateCreate;
    std::optional<std::string> code;           // sent as the coupon to use; told to the connecting card
    std::optional<std::string> couponDefCode;  // the coupon's kind
    std::optional<std::string> name;
    std::optional<std::string> couponDescription;  // from "manual"
    std::optional<std::string> manual;             // from "description"
    std::optional<std::string> icon;
    int64_t beanNum = 0;
    int64_t stateDate = 0;        // ms since 1970; 0 when absent or null
    int64_t stateExpireDate = 0;  // ms since 1970; 0 when absent or null
    int64_t timestamp = 0;
    bool isLock = false;
    std::optional<std::string> activeManual, activeType, activeUrl;
    // Restrictions: "" or absent is none.
    std::optional<std::string> supportSsid, supportCity, supportLocation, supportModel, supportVersion;

    void initDataWithJSON(const std::optional<platform::Json>& json) override;
    static std::shared_ptr<QNCouponModel> fromObject(const platform::Json& object);

    // The state of a state text, compared exactly; 0 for any other text.
    static int32_t stateOfText(const std::string& text);
};

// The user's coupon summary: the payload of "coupon/queryUserCoupon".
// couponModelArray holds the ACTIVE and BIND coupons that have an expiry,
// activeCouponModelArray the ACTIVE ones among them, both as the reply's
// objects sorted by days to expiry (sortByDaysToExpiry).
class QNUserCouponModel : public QNBaseBean {
public:
    int64_t activeExpiredNum = 0, activeNum = 0, beanNum = 0, bindNum = 0, couponNum = 0, createNum = 0,
            expiredNum = 0, usedNum = 0;
    int64_t uid = 0;
    int64_t timestamp = 0;
    std::vector<platform::Json> couponModelArray;
    std::vector<platform::Json> activeCouponModelArray;

    void initDataWithJSON(const std::optional<platform::Json>& json) override;

    // Whole days to expiry first (QNCommon getIntervalTime of
    // "stateExpireDate", truncated, negative once past); within equal days
    // the coupon that stood later comes first, so sorting twice brings a
    // run of equal days back to its first order.
    static std::vector<platform::Json> sortByDaysToExpiry(const std::vector<platform::Json>& coupons);
};

// The coupon lists as the screens read them.
class QNUserCouponViewModel {
public:
    explicit QNUserCouponViewModel(std::shared_ptr<QNUserCouponModel> userCoupon);
    static std::shared_ptr<QNUserCouponViewModel> initWithUserCoupon(std::shared_ptr<QNUserCouponModel> userCoupon);

    const std::shared_ptr<QNUserCouponModel> userCoupon;
    const std::vector<platform::Json> couponArray;        // the coupon screen's list
    const std::vector<platform::Json> activeCouponArray;  // candidates for deduction and for connecting
    const int64_t totalNumOfCoupon;
};

// One usage record (a period online), read from one record object.
class QNUsedTimeRecordModel : public QNBaseBean {
public:
    std::optional<std::string> sessionId, versionCode, platform, ssid, location, city, model, couponId;
    bool couldUse = false;  // from "couldCouponed": a coupon may still be applied
    bool couponed = false;  // a coupon was applied
    int64_t startTime = 0, stopTime = 0;  // ms since 1970
    std::optional<std::string> duration;
    std::optional<std::string> beanNum;   // "beanNum" as text
    int64_t consumeBeanNum = 0;           // "beanNum" as a number: the beans the period cost
    std::optional<std::string> couponBeanNum;

    void initDataWithJSON(const std::optional<platform::Json>& json) override;
    static std::shared_ptr<QNUsedTimeRecordModel> fromObject(const platform::Json& object);
};

// The user's usage records: the payload of "coupon/queryUserTimingRecord",
// its "timingRecordList" in the reply's order.
class QNTimeRecordModel : public QNBaseBean {
public:
    std::vector<platform::Json> usedTimeRecordModelArray;

    void initDataWithJSON(const std::optional<platform::Json>& json) override;
};

class QNDeductionCouponViewModel {
public:
    explicit QNDeductionCouponViewModel(std::shared_ptr<QNTimeRecordModel> timeRecordModel);
    static std::shared_ptr<QNDeductionCouponViewModel> initWithUsedTimeRecord(
        std::shared_ptr<QNTimeRecordModel> timeRecordModel);

    const std::shared_ptr<QNTimeRecordModel> timeRecordModel;
    const std::vector<platform::Json> usedTimeRecordArray;
};
