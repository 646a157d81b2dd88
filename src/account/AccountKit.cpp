/*
 * Sends the requests of the account screens, turns the replies into alerts or a signed-in user,
 * and drives the resend button with its countdown. Code and registration requests both go through
 * startAccountRequest() and are answered to the caller's delegate, which can tell tagged ones
 * apart with hasRequestType(). The number from replyCode() suits the two refusal functions, while
 * handleRegistrationReply() takes the whole reply text. The free functions keep nothing between
 * calls: the login goes to QNLoginInstance and QNSettingData, and only ResendControl has state,
 * its two views and a timer.
 */
#include "account/AccountKit.h"

#include <algorithm>

#include "account/QNRegAgreementViewController.h"
#include "core/QNCommon.h"
#include "core/QNLoginBean.h"
#include "core/QNLoginInstance.h"
#include "core/QNSettingData.h"
#include "core/ReplyFields.h"
#include "platform/l10n/Localizer.h"
#include "platform/text/Json.h"
#include "platform/text/Strings.h"
#include "platform/ui/Hud.h"
#include "shell/QNAppDelegate.h"
#include "shell/QNRGBColorUtil.h"
#include "shell/UIButtonCreate.h"
#include "shell/UIHelpers.h"

using namespace platform::ui;

namespace account {

Color color(const std::string& hex) { return QNRGBColorUtil::colorOfRGBValueAlpha(hex, 1.0); }

ViewPtr titleLabel(const std::string& text) {
    auto label = std::make_shared<Label>(Rect{0, 0, 100, 30}, text);
    label->setFont(Font::system(18));
    label->setTextColor(Color::black());
    label->setBackgroundColor(Color::clear());
    label->setTextAlignment(TextAlignment::Center);
    return label;
}


void showAlert(const std::string& message) { UIHelpers::showAlertWithTitleMsg(localized("QNAlertTitle"), message); }

// showError() is given no mask, so the empty show() before it is what asks for the black one.
void showMaskedError(const std::string& text, double delay) {
    Hud::show("", HudMask::Black);
    Hud::showError(text, delay);
}

// The fallback 0 equals none of the kCode constants, so an unreadable reply passed on to the
// refusal functions reaches their default case and shows no alert.
int64_t replyCode(const std::string& replyText) {
    std::optional<platform::Json> json = platform::parseJson(replyText);
    if (!json) return 0;
    return core::reply::integerOf(*json, "code").value_or(0);
}

// Counts UTF-16 units, not bytes: six Chinese characters count as 6 and pass, though they take 18
// bytes in UTF-8. A character outside the basic plane, such as most emoji, counts as 2.
bool isAcceptedPassword(const std::string& password) {
    const size_t length = platform::utf16Length(password);
    return length >= 6 && length <= 16;
}

bool isSixCharacters(const std::string& code) { return platform::utf16Length(code) == 6; }

// The address, delegate, tag and parameters are all set before startRequest(), which must stay
// last. Without a tag the user information is not touched.
std::shared_ptr<QNInitProtocol> startAccountRequest(const std::string& path, const Params& params,
                                                    std::shared_ptr<QNHTTPRequestDelegate> delegate,
                                                    const std::optional<std::string>& tag) {
    auto request = std::make_shared<QNInitProtocol>();
    request->setBaseUrlWithHostPath(QNHostKind::Account, path);
    request->setDelegate(std::move(delegate));
    if (tag) request->setUserInfo(platform::Json{{kRequestTypeKey, *tag}});
    for (const auto& [name, value] : params) request->addParamValue(name, value);
    request->startRequest(true);
    return request;
}

bool hasRequestType(const QNHTTPRequest& request, const std::string& tag) {
    // value() throws on anything but an object, so the type is tested first; a request without
    // user information simply does not match.
    return request.userInfo.is_object() && request.userInfo.value(kRequestTypeKey, "") == tag;
}

std::shared_ptr<QNInitProtocol> startCodeRequest(const std::string& mobile, const std::string& type, bool withLocation,
                                                 std::shared_ptr<QNHTTPRequestDelegate> delegate,
                                                 const std::optional<std::string>& tag) {
    // "retry" is sent as "false" even when the user asks for a code again; the location goes last,
    // and only when asked for.
    Params params{{"mobileNum", mobile}, {"type", type}, {"retry", "false"}};
    if (withLocation) params.emplace_back("location", QNSettingData::getUserProvinceCode());
    return startAccountRequest("auth/code", params, std::move(delegate), tag);
}

// The request carries no tag, so a delegate that serves several requests cannot recognise this one
// with hasRequestType().
std::shared_ptr<QNInitProtocol> startRegistration(const std::string& mobile, const std::string& password,
                                                  const std::string& verifyCode, const std::string& rmdPhoneNumber,
                                                  std::shared_ptr<QNHTTPRequestDelegate> delegate) {
    return startAccountRequest("auth/reg",
                               {{"mobileNum", mobile},
                                {"password", password},
                                {"verifyCode", verifyCode},
                                {"rmdPhoneNumber", rmdPhoneNumber},
                                {"location", QNSettingData::getUserProvinceCode()},
                                {"channel", "appstore"},
                                {"city", QNSettingData::getUserCity()}},
                               std::move(delegate));
}

bool isOnShownStack(const ViewController& screen) {
    auto nav = screen.navigationController();
    if (!nav) return false;
    const auto& stack = nav->viewControllers();
    // Compares addresses, so another screen of the same class in the stack does not count.
    if (std::none_of(stack.begin(), stack.end(), [&](const ViewControllerPtr& vc) { return vc.get() == &screen; }))
        return false;
    // isViewLoaded() comes first so that view() is not asked of a controller whose view has not
    // been loaded.
    return nav->isViewLoaded() && nav->view()->window() != nullptr;
}

// Stops at the first failure, so the user sees one alert at a time, the one about the terms before
// the one about the number.
bool checkSignUpNumber(bool termsAccepted, const std::string& typed) {
    if (!termsAccepted) {
        showAlert(localized("QNRegMustAgree"));
        return false;
    }
    if (typed.empty() || !QNCommon::isPhoneNumInput(typed)) {
        showAlert(localized("QNRegMustValidMobileNumber"));
        return false;
    }
    return true;
}

std::shared_ptr<CheckBox> makeTermsBox(Rect frame, std::function<void(CheckBox&)> onChange) {
    auto box = std::make_shared<CheckBox>(frame, "我已阅读并同意使用条款和隐私政策", true);
    // The box stores this action, so a shared pointer captured in it would make the box own itself
    // and never be freed.
    std::weak_ptr<CheckBox> weakBox = box;
    box->addAction(ControlEvent::ValueChanged, [weakBox, onChange = std::move(onChange)] {
        if (auto b = weakBox.lock()) onChange(*b);
    });
    return box;
}

void pushAgreement(const ViewController& screen) {
    if (auto nav = screen.navigationController()) nav->pushViewController(std::make_shared<QNRegAgreementViewController>(), false);
}

void alertSignUpCodeRefusal(int64_t code) {
    switch (code) {
        case kCodeNumberExists:
            showAlert(localized("QNRegMobileNumberIsExist"));
            break;
        case kCodeBadNumber:
            showAlert(localized("QNRegMobileNumberError"));
            break;
        case kCodeTooMany:
            showAlert(localized("QNRegFailed"));
            break;
        default:
            break;
    }
}

// Separate from the sign-up version because 101 has the opposite meaning: there the number is
// already taken, here it does not exist.
void alertRecoveryCodeRefusal(int64_t code) {
    switch (code) {
        case kCodeNumberExists:
            showAlert("手机号码不存在");
            break;
        case kCodeBadNumber:
            showAlert("手机号码错误");
            break;
        case kCodeTooMany:
            showAlert("验证码发送次数太多");
            break;
        default:
            break;
    }
}

void handleRegistrationReply(const std::string& replyText, const std::string& mobile, const std::string& password) {
    // A reply with code 100 stores the user id, token and masked number as
    // it is read.
    auto bean = QNBaseBean::createWithJsonString<QNLoginBean>(replyText);
    // Checked before the code is read, so that an unreadable reply gives the general failure alert
    // instead of falling silently into the default case.
    if (!bean->valid()) {
        showAlert(localized("QNRegFailed"));
        return;
    }
    switch (bean->code) {
        case kCodeOk: {
            // Fetched after the reply was parsed, since parsing stores the new id and token; the
            // setters below then add to that record, and setUserInfo() hands it back.
            auto info = QNLoginInstance::getUserInfo();
            info->setLoginUrl("");
            info->setLogoutUrl("");
            info->setUserPwd(password);
            info->setUserName(mobile);
            QNLoginInstance::setUserInfo(info);
            QNSettingData::saveUserPhone(mobile);
            // Comes last so that the rebuilt tabs find the login and the phone already stored.
            // Without an application delegate the account is still saved, and only the change of
            // screen is left out.
            if (auto app = QNAppDelegate::getMainAppDelegate()) app->goMainViewController(true);
            break;
        }
        case kCodeNumberExists:
            showAlert(localized("QNRegMobileNumberIsExist"));
            break;
        case kCodeWrongCode:
            showAlert(localized("QNRegCodeError"));
            break;
        case kCodeBadNumber:
            showAlert(localized("QNRegMobileNumberError"));
            break;
        default:
            break;
    }
}

std::string countdownText(int seconds) { return std::to_string(seconds) + "s后重新获取"; }

// The label's text starts out clear and stays so until startTimer() colours it. The button is
// added after the label, with the same frame, and so covers it. If the field has no right view,
// both are still made but belong to no parent, and the other methods keep working.
ResendControl::ResendControl(QNToolbarTextField& field, double cornerRadius, std::function<void()> action) {
    ViewPtr area = field.rightView();
    label_ = std::make_shared<Label>(Rect{0, 0, 100, 32});
    label_->setFont(Font::system(13));
    label_->setTextColor(Color::clear());
    button_ = UIButtonCreate::createButtonWithFrameTitleTargetSelector({0, 0, 100, 32}, "发送验证码", std::move(action));
    button_->setBackgroundColor(Color::white());
    button_->setTitleColor(color(kAccentColor));
    button_->setCornerRadius(cornerRadius);
    button_->setBorderWidth(1);
    button_->setBorderColor(Color::rgb(71, 149, 255));
    if (area) {
        area->addSubview(label_);
        area->addSubview(button_);
    }
}

void ResendControl::startTimer(platform::RepeatingTimer::Callback tick, bool fireNow) {
    stopTimer();
    timer_ = platform::RepeatingTimer::schedule(1.0, std::move(tick));
    // Replaces the clear colour left by the constructor or showAtRest(). showCountdown() does not
    // set the text colour, so without this line the seconds would be there but invisible.
    if (label_) label_->setTextColor(Color::gray());
    if (fireNow) timer_->fire();
}

// May be called with no timer running, as startTimer() does the first time.
void ResendControl::stopTimer() {
    if (timer_) timer_->invalidate();
    timer_.reset();
}

void ResendControl::showCountdown(int seconds, const std::string& disabledTitle) {
    // A default-constructed control has neither view. The constructor makes both together, so
    // testing the button covers the label as well.
    if (!button_) return;
    button_->setHidden(true);
    label_->setHidden(false);
    // The button is also shrunk to nothing, so showAtRest() has to restore the frame as well as
    // unhide it.
    button_->setFrame({0, 0, 0, 0});
    button_->setEnabled(false);
    button_->setTitleColor(Color::gray());
    button_->setTitleFont(Font::system(13));
    button_->setContentHorizontalAlignment(HorizontalAlignment::Center);
    button_->setTitle(disabledTitle, ControlState::Disabled);
    label_->setBackgroundColor(color("ededec"));
    label_->setTextAlignment(TextAlignment::Center);
    label_->setText(countdownText(seconds));
}

// Undoes showCountdown() but leaves the timer alone: a countdown still running needs stopTimer()
// too, or its next tick may bring the label back.
void ResendControl::showAtRest() {
    if (!button_) return;
    label_->setHidden(true);
    label_->setTextColor(Color::clear());
    button_->setFrame({0, 0, 100, 32});
    button_->setTitle("发送验证码");
    button_->setTitleColor(color(kAccentColor));
    button_->setEnabled(true);
    button_->setHidden(false);
}

}  // namespace account
