/*
 * Completes a sign-up with the code, a password and an optional recommender, and lets the user ask
 * for the code again after a countdown. Resends and the registration share one delegate, and
 * kResendTag tells their replies apart. seconds_ and resend_ drive the countdown, which starts on
 * load and again after each accepted resend. Editing the password or recommender shifts the whole
 * view up, and the end of editing shifts it back.
 */
#include "account/QNSignUpTwoViewController.h"

#include "platform/text/Strings.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Hud.h"
#include "platform/ui/Screen.h"
#include "shell/UIButtonCreate.h"
#include "shell/UIDeviceResolutions.h"

using namespace platform::ui;

QNSignUpTwoViewController::QNSignUpTwoViewController() = default;

// Covers a screen destroyed without viewDidDisappear having stopped the timer. It also runs if the
// view never loaded, so stopTimer has to accept a control that was never started.
QNSignUpTwoViewController::~QNSignUpTwoViewController() { stopCountdown(); }

// shared_from_this needs a living shared owner, so this must not be called from the constructor or
// destructor.
std::shared_ptr<QNHTTPRequestDelegate> QNSignUpTwoViewController::asDelegate() {
    return std::dynamic_pointer_cast<QNHTTPRequestDelegate>(shared_from_this());
}

void QNSignUpTwoViewController::viewDidLoad() {
    QNBaseNavViewController::viewDidLoad();
    view()->setBackgroundColor(account::color(account::kBackgroundColor));
    seconds_ = account::kResendSeconds;
    navigationItem().titleView = account::titleLabel("注册");

    std::weak_ptr<QNSignUpTwoViewController> weak = std::static_pointer_cast<QNSignUpTwoViewController>(shared_from_this());
    backgroundObserver_ = platform::NotificationCenter::defaultCenter().observe(
        kApplicationDidEnterBackgroundNotification, [weak](const platform::Notification&) {
            if (auto self = weak.lock()) self->applicationDidEnterBackground();
        });
    backgroundObserved_ = true;
    // The shift used by both editing callbacks. It must keep its value between a begin and its
    // end, or the view would not return to its place.
    moveViewHeight_ = UIDeviceResolutions::isRunningBeforeiPhone5() ? 64 : 44;

    const Rect app = Screen::main().applicationFrame();
    signUpView_ = std::make_shared<QNGetPwdView>(Rect{0, 0, app.width, app.height});
    const auto& steps = QNGetPwdView::kSignUpSteps;
    signUpView_->addLabelViewWithTitle1Title2Title3Title4Title5(steps[0], steps[1], steps[2], steps[3], steps[4]);
    signUpView_->thirdLabel()->setTextColor(account::color(account::kAccentColor));
    signUpView_->fifthLabel()->setTextColor(account::color(account::kAccentColor));
    signUpView_->addTextFieldViewWithRmdTel(true);
    view()->addSubview(signUpView_);
    auto fieldDelegate = weakAs<TextFieldDelegate>();
    // The tags name the fields whose editing moves the view; both editing callbacks test for 0 and
    // 1.
    signUpView_->pwdTextField()->setDelegate(fieldDelegate);
    signUpView_->pwdTextField()->setTag(0);
    signUpView_->rmdTelTextField()->setDelegate(fieldDelegate);
    signUpView_->rmdTelTextField()->setTag(1);

    // Built after addTextFieldViewWithRmdTel because it takes a reference to the code field.
    resend_ = account::ResendControl(*signUpView_->smsTextField(), 3, [weak] {
        if (auto self = weak.lock()) self->reSendMessage();
    });

    // The position follows the recommender field: if that ends at 250, the button starts at 280.
    signUpBtn_ = UIButtonCreate::createButtonWithFrameTitleTargetSelector(
        {15, signUpView_->rmdTelTextField()->frame().maxY() + 30, app.width - 30, 44}, "注册并登录", [weak] {
            if (auto self = weak.lock()) self->signUpAndLogin();
        });
    signUpBtn_->setBackgroundColor(account::color(account::kAccentColor));
    signUpBtn_->setTitleColor(Color::white());
    view()->addSubview(signUpBtn_);

    // Step 1 has just sent a code: the countdown shows at once.
    startCountdown(true);
}

void QNSignUpTwoViewController::viewDidDisappear(bool animated) {
    // Observed from the load until the screen first goes off screen.
    backgroundObserver_.reset();
    // A countdown of a screen that has gone has nobody to show it to.
    if (!account::isOnShownStack(*this)) stopCountdown();
    QNBaseNavViewController::viewDidDisappear(animated);
}

// Giving up focus ends editing, so a shifted view moves back and its step labels reappear.
void QNSignUpTwoViewController::applicationDidEnterBackground() {
    signUpView_->pwdTextField()->resignFirstResponder();
    signUpView_->rmdTelTextField()->resignFirstResponder();
}

void QNSignUpTwoViewController::startCountdown(bool fireNow) {
    // The counter is refilled before the timer starts, since with fireNow the first tick may read
    // it at once.
    seconds_ = account::kResendSeconds;
    // The tick gets a weak reference, so a running timer does not keep the screen alive.
    resend_.startTimer(account::countdownTick(std::weak_ptr<QNSignUpTwoViewController>(std::static_pointer_cast<QNSignUpTwoViewController>(shared_from_this()))), fireNow);
}

void QNSignUpTwoViewController::stopCountdown() { resend_.stopTimer(); }

void QNSignUpTwoViewController::timerFireMethod(platform::RepeatingTimer& timer) {
    // Counts down before showing: from 3, the ticks show 2 and 1, and the third tick takes the
    // branch below. Zero is never shown.
    if (seconds_ > 1) {
        --seconds_;
        resend_.showCountdown(seconds_, std::to_string(seconds_));
        return;
    }
    timer.invalidate();
    // The control is stopped only if it still holds this timer, so an old timer cannot stop its
    // successor. The reference is not used after this line, as stopTimer may release the timer.
    if (resend_.timer().get() == &timer) resend_.stopTimer();
    seconds_ = account::kResendSeconds;
    resend_.showAtRest();
}

void QNSignUpTwoViewController::reSendMessage() {
    // One resend at a time: the overlay of a resend does not block touches.
    if (resendInFlight_) return;
    // Set before the request starts and cleared by both reply methods; a path that missed the
    // clearing would block later resends.
    resendInFlight_ = true;
    Hud::show("发送验证码...");
    account::startCodeRequest(platform::trimWhitespaceAndNewlines(userTelNo_), "1", true, asDelegate(),
                              std::string(kResendTag));
}

void QNSignUpTwoViewController::signUpAndLogin() {
    const std::string code = platform::trimWhitespaceAndNewlines(signUpView_->smsTextField()->text());
    // The password is judged as it will be sent: trimmed, so that blanks
    // around it cannot make a short password pass.
    const std::string password = platform::trimWhitespaceAndNewlines(signUpView_->pwdTextField()->text());
    // The code is checked before the password, so with both wrong the alert is about the code.
    if (!account::isSixCharacters(signUpView_->smsTextField()->text())) {
        account::showAlert(account::localized("QNRegMustValidCode"));
        return;
    }
    if (!account::isAcceptedPassword(password)) {
        account::showAlert(account::localized("QNRegMustValidPassword"));
        return;
    }
    Hud::show(account::localized("QNRegSend"), HudMask::Black);
    // Number and password are stored as sent, because handleRegistrationReply needs them after the
    // fields may have changed.
    sentTelNo_ = platform::trimWhitespaceAndNewlines(userTelNo_);
    sentPassword_ = password;
    account::startRegistration(sentTelNo_, password, code,
                               platform::trimWhitespaceAndNewlines(signUpView_->rmdTelTextField()->text()), asDelegate());
}

void QNSignUpTwoViewController::requestFinished(const std::shared_ptr<QNHTTPRequest>& request) {
    const bool resend = account::hasRequestType(*request, kResendTag);
    // Cleared before the stack test, whose early return would otherwise leave the flag set.
    if (resend) resendInFlight_ = false;
    if (!account::isOnShownStack(*this)) return;
    Hud::dismiss();
    if (!resend) {
        account::handleRegistrationReply(request->responseString, sentTelNo_, sentPassword_);
        return;
    }
    const int64_t code = account::replyCode(request->responseString);
    if (code == account::kCodeOk) {
        // A new code restarts the full countdown, this time without an immediate tick. A refusal
        // starts no countdown.
        startCountdown(false);
    } else {
        account::alertSignUpCodeRefusal(code);
    }
}

void QNSignUpTwoViewController::requestFailed(const std::shared_ptr<QNHTTPRequest>& request) {
    // A failed registration leaves the flag alone, since a resend may still be running.
    if (account::hasRequestType(*request, kResendTag))
        resendInFlight_ = false;
    if (!account::isOnShownStack(*this)) return;
    Hud::showError(account::localized("QNRegNetError"), 0.9);
}

// Hides or shows the five step labels together; the input fields are not affected.
void QNSignUpTwoViewController::setBandHidden(bool hidden) {
    for (const auto& label : {signUpView_->firstLabel(), signUpView_->secondLabel(), signUpView_->thirdLabel(),
                              signUpView_->fourthLabel(), signUpView_->fifthLabel()})
        label->setHidden(hidden);
}

void QNSignUpTwoViewController::textFieldDidBeginEditing(TextField& field) {
    // The same test stands in textFieldDidEndEditing, so every shift up has its matching shift
    // down. Going from one field to the other therefore adds up to no net change.
    if (field.tag() != 0 && field.tag() != 1) return;
    moveView(-moveViewHeight_);
    setBandHidden(true);
}

void QNSignUpTwoViewController::textFieldDidEndEditing(TextField& field) {
    if (field.tag() != 0 && field.tag() != 1) return;
    moveView(moveViewHeight_);
    setBandHidden(false);
}

// Moves relative to the current frame: with a distance of 44, y goes from 0 to -44 and back to 0.
// The block captures locals by reference, so animate has to run it before this method returns.
void QNSignUpTwoViewController::moveView(double distance) {
    auto v = view();
    animate(0.3, [&] {
        Rect frame = v->frame();
        frame.y += distance;
        v->setFrame(frame);
    });
}
