#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/QNHTTPUtil.h"
#include "core/QNUserCouponQueryProtocol.h"
#include "platform/text/Json.h"

// Told what the coupon requests brought; both operations are optional.
class QNCouponProtocolDelegate {
public:
    virtual ~QNCouponProtocolDelegate() = default;
    // A reply arrived: text is its "response" payload, nothing when the
    // reply's code was not 100.
    virtual void couponInfoWithStringWithTag(const std::optional<std::string>& text, int tag) {
        (void)text;
        (void)tag;
    }
    // The request failed in transport (tags 0 and 3 only).
    virtual void couponInfoFailedWithTag(int tag) { (void)tag; }
};

// Sends the coupon host's requests about the user's coupons, chosen by tag,
// and hands each reply's payload (the JSON text under "response") to its
// delegate undecoded:
//   0 "USED_TIME"          coupon/queryUserTimingRecord
//   1 "USE_COUPON"         coupon/use          {"couponId", "sessionId"}
//   2 "ACTIVE_COUPON"      coupon/active       {"couponId"}
//   3 "USER_COUPON_QUERY"  coupon/queryUserCoupon
//   4 "QUERY_COUPON"       coupon/query        {"couponId"}
//   5 "GET_COUPON"         coupon/get          {"couponDefId"}
// A coupon use ends the caller's progress overlay: its success mark with the
// payload's description, or its error mark when the server refused.
//
// The delegate is held weakly, so an owner that is also the delegate never
// keeps itself; the owner keeps the dispatcher until its replies (a request
// never keeps its delegate).
// Create with std::make_shared. Main thread.
class QNCouponProtocolHandler : public QNHTTPRequestDelegate,
                                public std::enable_shared_from_this<QNCouponProtocolHandler> {
public:
    enum Tag { UsedTime = 0, UseCoupon = 1, ActiveCoupon = 2, UserCouponQuery = 3, QueryCoupon = 4, GetCoupon = 5 };

    // Sends the request of the tag with the values of info; any other tag
    // sends nothing.
    void couponProtocolRequestWithTagWithInfo(int tag, const platform::Json& info = nullptr);

    void setDelegate(std::weak_ptr<QNCouponProtocolDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<QNCouponProtocolDelegate> delegate() const { return delegate_.lock(); }

    // The last coupon query sent (tag 3).
    const std::shared_ptr<QNUserCouponQueryProtocol>& userCouponQueryRequest() const { return userCouponQueryRequest_; }

    void requestFinished(const std::shared_ptr<QNHTTPRequest>& request) override;
    void requestFailed(const std::shared_ptr<QNHTTPRequest>& request) override;

    // The "Request_Type" word of a tag; nothing for a tag that sends nothing.
    static std::optional<std::string> requestTypeOfTag(int tag);

private:
    std::weak_ptr<QNCouponProtocolDelegate> delegate_;
    std::shared_ptr<QNUserCouponQueryProtocol> userCouponQueryRequest_;
};
