/*
 * Sends the coupon requests and turns their replies into delegate calls and on-screen messages. A
 * tag picks the request class, and the matching text from kTypes travels in the request's user
 * info; when the reply comes, that text alone tells which request it belongs to. Payloads are
 * handed on as unparsed text, with nullopt standing for a refusal. The object must be owned by a
 * shared_ptr before a request is made, because it passes itself as the delegate.
 */
#include "wallet/QNCouponProtocolHandler.h"

#include "core/QNActiveCouponProtocol.h"
#include "core/QNGetCouponProtocol.h"
#include "core/QNQueryCouponProtocol.h"
#include "core/QNUseCouponProtocol.h"
#include "core/QNUsedTimeProtocol.h"
#include "core/ReplyFields.h"
#include "platform/l10n/Localizer.h"
#include "platform/ui/Hud.h"

using platform::Json;
using platform::ui::Hud;

namespace {

// Indexed by tag, so the order must follow the tag values. The reply methods compare against the
// same texts, so a changed entry must be changed there too.
constexpr const char* kTypes[] = {"USED_TIME", "USE_COUPON", "ACTIVE_COUPON", "USER_COUPON_QUERY", "QUERY_COUPON",
                                  "GET_COUPON"};
constexpr int kCodeOk = 100;

std::string disconnectText() { return platform::Localizer::shared().text("QNNetworkDisconnectToast"); }

}  // namespace

std::optional<std::string> QNCouponProtocolHandler::requestTypeOfTag(int tag) {
    // Tags 0 to 5 have a type; -1 and 6 give nullopt.
    if (tag < 0 || tag >= static_cast<int>(std::size(kTypes))) return std::nullopt;
    return std::string(kTypes[tag]);
}

void QNCouponProtocolHandler::couponProtocolRequestWithTagWithInfo(int tag, const Json& info) {
    std::shared_ptr<QNBaseProcotol> request;
    switch (tag) {
    case UsedTime:
        request = std::make_shared<QNUsedTimeProtocol>();
        break;
    case UseCoupon:
        request = std::make_shared<QNUseCouponProtocol>(info);
        break;
    case ActiveCoupon:
        request = std::make_shared<QNActiveCouponProtocol>(info);
        break;
    case UserCouponQuery:
        // This request is also kept in a member so that the reply methods can detach its delegate
        // once it has ended.
        userCouponQueryRequest_ = std::make_shared<QNUserCouponQueryProtocol>();
        request = userCouponQueryRequest_;
        break;
    case QueryCoupon:
        request = std::make_shared<QNQueryCouponProtocol>(info);
        break;
    case GetCoupon:
        request = std::make_shared<QNGetCouponProtocol>(info);
        break;
    default:
        // An unknown tag sends nothing and tells nobody. Returning here also keeps a null request
        // and an out-of-range kTypes index from the lines below.
        return;
    }
    request->setDelegate(shared_from_this());
    request->setUserInfo(Json{{"Request_Type", kTypes[tag]}});
    request->startRequest(true);
}

void QNCouponProtocolHandler::requestFinished(const std::shared_ptr<QNHTTPRequest>& request) {
    const std::string type = request->userInfo.is_object() ? request->userInfo.value("Request_Type", "") : "";
    std::optional<Json> top = platform::parseJson(request->responseString);
    const bool isObject = top && top->is_object();
    // A body that is not a JSON object, or has no code, yields 0 and so takes the refusal path.
    const int64_t code = isObject ? core::reply::integerOf(*top, "code").value_or(0) : 0;
    // Reading *top is valid here because code can only be 100 when top holds an object.
    std::optional<std::string> payload = code == kCodeOk ? core::reply::responseText(*top) : std::nullopt;
    std::optional<Json> payloadObject = payload ? platform::parseJson(*payload) : std::nullopt;
    // Locked once for the whole method, so the delegate stays alive throughout its callback.
    auto delegate = delegate_.lock();

    if (type == "USE_COUPON") {
        if (code == kCodeOk) {
            std::string description;
            if (payloadObject && payloadObject->is_object()) {
                description = core::reply::textOf(*payloadObject, "description").value_or("");
            }
            Hud::showSuccess(description, 2.0);
        } else {
            // A refusal must not leave the caller's blocking overlay up.
            std::string reason = isObject ? core::reply::textOf(*top, "codeDesc").value_or("") : "";
            Hud::showError(reason.empty() ? disconnectText() : reason, 1.0);
        }
        // Called after a refusal too, with nullopt, so the caller learns that the attempt is over.
        if (delegate) delegate->couponInfoWithStringWithTag(payload, UseCoupon);
    } else if (type == "USER_COUPON_QUERY") {
        if (delegate) delegate->couponInfoWithStringWithTag(payload, UserCouponQuery);
        if (userCouponQueryRequest_) userCouponQueryRequest_->setDelegate(nullptr);
    } else if (type == "USED_TIME") {
        // A body that does not parse or is JSON null is not passed on; a refusal with a readable
        // body is, as nullopt.
        if (top && !top->is_null() && delegate) delegate->couponInfoWithStringWithTag(payload, UsedTime);
    }
}

// The error message appears for every request type, but the delegate is told only about the coupon
// query and the usage records.
void QNCouponProtocolHandler::requestFailed(const std::shared_ptr<QNHTTPRequest>& request) {
    const std::string type = request->userInfo.is_object() ? request->userInfo.value("Request_Type", "") : "";
    Hud::show();
    Hud::showError(disconnectText(), 1.0);
    auto delegate = delegate_.lock();
    if (type == "USER_COUPON_QUERY") {
        if (delegate) delegate->couponInfoFailedWithTag(UserCouponQuery);
        if (userCouponQueryRequest_) userCouponQueryRequest_->setDelegate(nullptr);
    } else if (type == "USED_TIME") {
        if (delegate) delegate->couponInfoFailedWithTag(UsedTime);
    }
}
