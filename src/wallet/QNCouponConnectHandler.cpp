/*
 * Settles whether beans or a coupon pay for a carrier connection, in up to two network steps. The
 * bean balance is fetched first; when it is above 2 or cannot be read, the beans pay and no coupon
 * query starts. Otherwise the user's coupons are queried and filtered against the carrier word
 * kept in connectSsid_, then offered in a sheet or reported as none fitting. The answer leaves
 * through one of the four tell methods, which is also where the settings are written.
 */
#include "wallet/QNCouponConnectHandler.h"

#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "core/ReplyFields.h"
#include "platform/device/DeviceInfo.h"
#include "platform/l10n/Localizer.h"
#include "platform/ui/Hud.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Views.h"
#include "wallet/CouponRestrictions.h"
#include "wallet/QNCouponActionSheet.h"

using platform::Json;
using platform::ui::Hud;
using platform::ui::HudMask;

namespace {

// Text without a leading integer counts as 0, so such a user id is treated as signed out and such
// an app build as build 0.
int64_t number(const std::string& text) { return core::reply::leadingInteger(text).value_or(0); }

// The label takes the header's whole bounds, the full application width by 30, so its text is
// centred on the sheet.
platform::ui::ViewPtr sheetHeader() {
    using namespace platform::ui;
    const double width = Screen::main().applicationFrame().width;
    auto header = std::make_shared<View>(Rect{0, 0, width, 30});
    auto cover = std::make_shared<ImageView>(Image::named("Cover"));
    cover->setFrame({10, 10, 40, 40});
    header->addSubview(cover);
    auto label = std::make_shared<Label>(header->bounds(), QNCouponConnectHandler::kSheetHeaderText);
    label->setTextAlignment(TextAlignment::Center);
    label->setFont(Font::named("Avenir", 12));
    label->setTextColor(Color::rgb(51, 51, 51));
    label->setBackgroundColor(Color::rgb(237, 237, 237));
    header->addSubview(label);
    return header;
}

}  // namespace

std::shared_ptr<QNCouponConnectHandler> QNCouponConnectHandler::create() {
    return std::shared_ptr<QNCouponConnectHandler>(new QNCouponConnectHandler());
}

void QNCouponConnectHandler::checkCouldUseCoupon(const std::string& word) {
    updateBeansForCouponUse();
    connectSsid_ = word;
}

// Only a user id with a positive number starts the balance request. An empty id or "0" takes the
// overlay down and asks nothing.
void QNCouponConnectHandler::updateBeansForCouponUse() {
    const std::string uid = QNSettingData::getUserID();
    if (uid.empty() || number(uid) <= 0) {
        Hud::dismiss();
        return;
    }
    updateBeansProtocol_ = std::make_shared<QNSelectBeanProtocol>();
    updateBeansProtocol_->setDelegateBeans(shared_from_this());
    updateBeansProtocol_->setUserInfo(Json{{"Request_Type", "GetBeansForCouponUse"}});
    updateBeansProtocol_->startRequest(true);
}

// The limit is inclusive: a balance of 2 goes on to the coupon query, a balance of 3 lets the
// beans pay.
void QNCouponConnectHandler::onGetBenas(int64_t beans) {
    // Telling the card may make it drop its handler. This local pointer keeps the object alive
    // until the method returns.
    auto keep = shared_from_this();
    updateBeansProtocol_->setDelegateBeans(nullptr);
    Hud::dismiss();
    if (beans <= 2) {
        startUseCouponToLogin();
    } else {
        tellBeansPay();
    }
}

// An unreadable balance ends like one above 2: the card gets nullopt and no coupon is looked up.
void QNCouponConnectHandler::onGetFailed(const std::string&) {
    auto keep = shared_from_this();
    updateBeansProtocol_->setDelegateBeans(nullptr);
    QNCommon::addLog("获取Quorel豆数失败");
    Hud::show();
    Hud::showError(platform::Localizer::shared().text("QNNetworkDisconnectToast"), 2.0);
    tellBeansPay();
}

void QNCouponConnectHandler::startUseCouponToLogin() {
    Hud::show(platform::Localizer::shared().text("QNCouponConnectGetList"), HudMask::Black);
    couponProtocolHandler_ = std::make_shared<QNCouponProtocolHandler>();
    // This handler owns the protocol handler, so the way back is weak; a strong pointer here would
    // make the two keep each other alive.
    couponProtocolHandler_->setDelegate(weak_from_this());
    couponProtocolHandler_->couponProtocolRequestWithTagWithInfo(QNCouponProtocolHandler::UserCouponQuery);
}

// Text is nullopt when the server refused the query. Should the parsed bean be null, the view
// model puts an empty one in its place, so the lists are empty and the no-coupon path runs. The
// protocol handler holds its locked delegate pointer during this call, so no extra keep is needed
// here.
void QNCouponConnectHandler::couponInfoWithStringWithTag(const std::optional<std::string>& text, int) {
    viewModel_ = QNUserCouponViewModel::initWithUserCoupon(QNBaseBean::createWithJsonString<QNUserCouponModel>(text));
    couldConnectCoupons_ = couldConnectCouponArr(viewModel_->activeCouponArray, connectSsid_);
    Hud::dismiss();
    if (couldConnectCoupons_.empty()) {
        tellNoCouponFits();
    } else {
        showCouponSheet();
    }
}

void QNCouponConnectHandler::couponInfoFailedWithTag(int) {
    // The dispatcher shows the error; the card must not stay waiting.
    tellNoChoice();
}

std::vector<Json> QNCouponConnectHandler::couldConnectCouponArr(const std::vector<Json>& activeCoupons,
                                                                const std::string& connectSsid) {
    // City, province, model and build are read once per call, so every coupon in the list is
    // judged against the same place.
    const QNCouponPlace here{connectSsid, QNSettingData::getUserCity(), QNSettingData::getUserProvinceCode(),
                             platform::DeviceInfo::model(), number(QNCommon::getAppBuild())};
    std::vector<Json> fitting;
    for (const Json& coupon : activeCoupons) {
        if (couponFitsPlace(coupon, here)) fitting.push_back(coupon);
    }
    return fitting;
}

void QNCouponConnectHandler::showCouponSheet() {
    QNCouponActionSheet sheet;
    sheet.applyCouponConfiguration();
    sheet.setHeaderView(sheetHeader());
    // Each row and the cancel button keep this handler until the sheet is gone.
    auto self = shared_from_this();
    for (const Json& coupon : couldConnectCoupons_) {
        // Captures the coupon by reference, which holds only because the lambda is used within
        // this turn of the loop. The row handler below runs after the loop has ended and therefore
        // copies the coupon.
        auto text = [&coupon](const char* key) { return core::reply::textOf(coupon, key).value_or(""); };
        const int64_t expiry = core::reply::integerOf(coupon, "stateExpireDate").value_or(0);
        sheet.addButtonWithTitleImageUrlCouponDescExpireDateConsumeBeansTypeHandler(
            text("name"), text("icon"), text("manual"), QNCommon::getIntervalTime(expiry),
            core::reply::integerOf(coupon, "beanNum").value_or(0), QNCouponActionSheet::Normal,
            [self, coupon] { self->tellChosen(coupon); });
    }
    sheet.setCancelHandler([self] { self->tellNoChoice(); });
    sheet.show();
}

// Nullopt means that beans pay and must stay distinct from the empty string, which means that no
// coupon fits.
void QNCouponConnectHandler::tellBeansPay() {
    if (auto d = delegate_.lock()) {
        d->couldGetR2WithCouponCode(std::nullopt);
        QNSettingData::saveGetR2WithCoupon(false);
    }
}

void QNCouponConnectHandler::tellNoCouponFits() {
    if (auto d = delegate_.lock()) d->couldGetR2WithCouponCode(std::string());
    QNSettingData::saveGetR2WithCoupon(true);
}

// The settings are written after the callback returns. The kind is passed on as an optional, so a
// coupon without "couponDefCode" hands over nullopt, not "".
void QNCouponConnectHandler::tellChosen(const Json& coupon) {
    if (auto d = delegate_.lock()) {
        d->couldGetR2WithCouponCode(core::reply::textOf(coupon, "code").value_or(""));
        QNSettingData::saveGetR2WithCoupon(true);
        QNSettingData::saveR2CouponCode(core::reply::textOf(coupon, "couponDefCode"));
    }
}

// Touches no setting, so the values of an earlier choice stay as they were.
void QNCouponConnectHandler::tellNoChoice() {
    if (auto d = delegate_.lock()) d->couponChoiceEndedWithoutCoupon();
}
