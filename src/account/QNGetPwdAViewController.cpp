/*
 * Collects the SMS code and the new password for the number in userTelNo_ and resets the password
 * with them. viewDidLoad builds the form and starts the countdown that governs resending;
 * timerFireMethod counts it down and then puts the resend control back at rest. Resend and reset
 * replies arrive at the same two delegate methods and are told apart by request tag. userTelNo_ is
 * read when a request is sent, so it has to be set before either button is pressed.
 */
#include "account/QNGetPwdAViewController.h"

#include "platform/text/Strings.h"
#include "platform/ui/Hud.h"
#include "platform/ui/Screen.h"
#include "shell/UIButtonCreate.h"

using namespace platform::ui;

QNGetPwdAViewController::QNGetPwdAViewController() = default;

// Covers a controller that is destroyed while its countdown is still running.
QNGetPwdAViewController::~QNGetPwdAViewController() { stopCountdown(); }

void QNGetPwdAViewController::viewDidLoad() {
    QNBaseNavViewController::viewDidLoad();
    view()->setBackgroundColor(account::color(account::kBackgroundColor));
    navigationItem().titleView = account::titleLabel("找回密码");
    seconds_ = account::kResendSeconds;

    const Rect app = Screen::main().applicationFrame();
    getPwdView_ = std::make_shared<QNGetPwdView>(Rect{0, 0, app.width, app.height});
    const auto& steps = QNGetPwdView::kRecoverySteps;
    getPwdView_->addLabelViewWithTitle1Title2Title3Title4Title5(steps[0], steps[1], steps[2], steps[3], steps[4]);
    // This screen covers both the SMS check and the new password, so steps 2 and 3 are both
    // accented.
    getPwdView_->thirdLabel()->setTextColor(account::color(account::kAccentColor));
    getPwdView_->fifthLabel()->setTextColor(account::color(account::kAccentColor));
    // Must come before resend_ is set up, because this call creates the SMS field that is
    // dereferenced there.
    getPwdView_->addTextFieldViewWithRmdTel(false);
    view()->addSubview(getPwdView_);

    // The controls belong to this controller, so their actions hold it weakly; a shared pointer
    // would make a cycle. shared_from_this also requires that the controller is already owned by a
    // shared_ptr.
    std::weak_ptr<QNGetPwdAViewController> weak = std::static_pointer_cast<QNGetPwdAViewController>(shared_from_this());
    resend_ = account::ResendControl(*getPwdView_->smsTextField(), 5, [weak] {
        if (auto self = weak.lock()) self->sendMessage();
    });

    // The password field ends at 59 + 44 + 44 = 147, so y = 162 leaves a gap of 15 points below
    // it.
    validateBtn_ = UIButtonCreate::createButtonWithFrameTitleTargetSelector({15, 162, app.width - 30, 44}, "提交", [weak] {
        if (auto self = weak.lock()) self->validateMessage();
    });
    validateBtn_->setBackgroundColor(account::color(account::kAccentColor));
    validateBtn_->setTitleColor(Color::white());
    view()->addSubview(validateBtn_);

    // The first tick comes a second after the load; until then the button
    // can still be pressed.
    startCountdown();
}

void QNGetPwdAViewController::viewDidDisappear(bool animated) {
    // The view can disappear while the controller is still on the shown stack; the countdown then
    // goes on.
    if (!account::isOnShownStack(*this)) stopCountdown();
    QNBaseNavViewController::viewDidDisappear(animated);
}

void QNGetPwdAViewController::startCountdown() {
    seconds_ = account::kResendSeconds;
    resend_.startTimer(account::countdownTick(std::weak_ptr<QNGetPwdAViewController>(std::static_pointer_cast<QNGetPwdAViewController>(shared_from_this()))), false);
}

void QNGetPwdAViewController::stopCountdown() { resend_.stopTimer(); }

void QNGetPwdAViewController::timerFireMethod(platform::RepeatingTimer& timer) {
    // Zero is displayed for one tick before the countdown ends: at seconds_ = 1 a tick shows 0,
    // and the next tick finds 0 and restores the resting state.
    if (seconds_ <= 0) {
        timer.invalidate();
        // The stored timer is stopped only if it is the one that fired, not one that has since
        // replaced it.
        if (resend_.timer().get() == &timer) resend_.stopTimer();
        seconds_ = account::kResendSeconds;
        resend_.showAtRest();
        return;
    }
    --seconds_;
    resend_.showCountdown(seconds_, account::countdownText(seconds_));
}

void QNGetPwdAViewController::sendMessage() {
    // One resend at a time: the overlay of a resend does not block touches.
    if (resendInFlight_) return;
    // Set before the request starts, so that its reply, however early, is what clears the flag.
    resendInFlight_ = true;
    Hud::show("发送验证码...");
    account::startCodeRequest(platform::trimWhitespaceAndNewlines(userTelNo_), "2", false,
                              std::dynamic_pointer_cast<QNHTTPRequestDelegate>(shared_from_this()), std::string(kSendMessageTag));
}

void QNGetPwdAViewController::validateMessage() {
    // Recovery sends the code and the password exactly as typed.
    const std::string code = getPwdView_->smsTextField()->text();
    const std::string password = getPwdView_->pwdTextField()->text();
    if (!account::isSixCharacters(code)) {
        account::showMaskedError("请输入正确的验证码", 1.2);
        return;
    }
    if (!account::isAcceptedPassword(password)) {
        account::showAlert("请输入合法的密码");
        return;
    }
    Hud::show("设置中", HudMask::Black);
    account::startAccountRequest(
        "auth/resetpwd",
        {{"mobileNum", platform::trimWhitespaceAndNewlines(userTelNo_)}, {"password", password}, {"verifyCode", code}},
        std::dynamic_pointer_cast<QNHTTPRequestDelegate>(shared_from_this()), std::string(kValidateMessageTag));
}

void QNGetPwdAViewController::requestFinished(const std::shared_ptr<QNHTTPRequest>& request) {
    const bool resend = account::hasRequestType(*request, kSendMessageTag);
    // Cleared ahead of the stack check; otherwise a reply ignored by the early return would leave
    // resending blocked for good.
    if (resend) resendInFlight_ = false;
    if (!account::isOnShownStack(*this)) return;
    Hud::dismiss();
    const int64_t code = account::replyCode(request->responseString);
    if (resend) {
        if (code == account::kCodeOk) {
            // Only an accepted resend restarts the countdown; a refusal leaves the resend control
            // as it is.
            startCountdown();
        } else {
            account::alertRecoveryCodeRefusal(code);
        }
        return;
    }
    if (!account::hasRequestType(*request, kValidateMessageTag)) return;
    if (code == account::kCodeOk) {
        Hud::showSuccess("密码重置成功", 1.0);
        // Back to the screen below the recovery: the sign-in screen that
        // started it, one or three screens down.
        auto nav = navigationController();
        if (!nav) return;
        const auto stack = nav->viewControllers();
        const size_t n = stack.size();
        // The index of the screen to return to: five screens give 2 and six give 3, two below the
        // top, while any shorter stack gives 1. The check that follows skips the pop when a lone
        // screen has no index 1.
        const size_t target = n < 5 ? 1 : n - 3;
        if (target < n) nav->popToViewController(stack[target], false);
    } else if (code == account::kCodeNumberExists) {
        account::showAlert("密码重置失败");
    }
}

void QNGetPwdAViewController::requestFailed(const std::shared_ptr<QNHTTPRequest>& request) {
    // A failed resend also frees the flag, so the user can try again.
    if (account::hasRequestType(*request, kSendMessageTag)) resendInFlight_ = false;
    if (!account::isOnShownStack(*this)) return;
    Hud::showError(account::localized("QNNetErrorForWait"), 0.9);
}
