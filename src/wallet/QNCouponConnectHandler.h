#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/QNSelectBeanProtocol.h"
#include "platform/text/Json.h"
#include "wallet/QNCouponModel.h"
#include "wallet/QNCouponProtocolHandler.h"

// The carrier card that asks whether a bean coupon pays for its lent account.
class QNCouponConnectDelegate {
public:
    virtual ~QNCouponConnectDelegate() = default;
    // code: the chosen coupon's code; "" when the balance is 2 or less and
    // no coupon fits; nothing when beans pay (the balance is above 2, or it
    // could not be read).
    virtual void couldGetR2WithCouponCode(const std::optional<std::string>& code) { (void)code; }
    // No choice was made: the coupon query failed in transport, or the user
    // cancelled the sheet. Nothing was stored; the card stops waiting.
    virtual void couponChoiceEndedWithoutCoupon() {}
};

// Decides, before a carrier card asks for a lent account for a signed-in
// user, whether a bean coupon pays instead of beans: with more than 2 beans
// the beans pay; with 2 or fewer the user's active coupons that fit this
// connection are offered in the coupon sheet. The outcome reaches the card
// once, on the main thread, and goes into "get_r2_with_coupon" and
// "qn_r2_coupon_code_type".
//
// The card keeps the handler while its balance request and its coupon query
// run (a request never keeps its delegate); the sheet, once up, keeps it
// until it is gone. Create with create().
class QNCouponConnectHandler : public QNSelectBeanProtocolDelegate,
                               public QNCouponProtocolDelegate,
                               public std::enable_shared_from_this<QNCouponConnectHandler> {
public:
    static constexpr const char* kSheetHeaderText = "Quorel豆不足，请使用Quorel豆券连接";

    static std::shared_ptr<QNCouponConnectHandler> create();

    // word: "cmcc" (China Mobile card) or "ChinaNet" (China Telecom card).
    void checkCouldUseCoupon(const std::string& word);

    void setDelegate(std::weak_ptr<QNCouponConnectDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<QNCouponConnectDelegate> delegate() const { return delegate_.lock(); }

    void onGetBenas(int64_t beans) override;
    void onGetFailed(const std::string& message) override;
    void couponInfoWithStringWithTag(const std::optional<std::string>& text, int tag) override;
    void couponInfoFailedWithTag(int tag) override;

    // The active coupons that fit a connection on the carrier word, for the
    // user's city and province and this device and build, in their order.
    static std::vector<platform::Json> couldConnectCouponArr(const std::vector<platform::Json>& activeCoupons,
                                                             const std::string& connectSsid);

    const std::string& connectSsid() const { return connectSsid_; }
    const std::vector<platform::Json>& couldConnectCoupons() const { return couldConnectCoupons_; }

private:
    QNCouponConnectHandler() = default;
    void updateBeansForCouponUse();
    void startUseCouponToLogin();
    void showCouponSheet();
    void tellBeansPay();
    void tellNoCouponFits();
    void tellChosen(const platform::Json& coupon);
    void tellNoChoice();

    std::weak_ptr<QNCouponConnectDelegate> delegate_;
    std::string connectSsid_;
    std::shared_ptr<QNSelectBeanProtocol> updateBeansProtocol_;
    std::shared_ptr<QNCouponProtocolHandler> couponProtocolHandler_;
    std::shared_ptr<QNUserCouponViewModel> viewModel_;
    std::vector<platform::Json> couldConnectCoupons_;
};
