#pragma once

#include <memory>
#include <string>

#include "account/AccountKit.h"
#include "account/QNGetPwdView.h"
#include "core/QNHTTPUtil.h"
#include "platform/loop/RepeatingTimer.h"
#include "shell/QNBaseNavViewController.h"

// The second screen of password recovery: the SMS code and the new password;
// "提交" resets the password and goes back to the sign-in screen that started
// the recovery. A countdown governs when a new code may be asked for.
class QNGetPwdAViewController : public QNBaseNavViewController, public QNHTTPRequestDelegate {
public:
    QNGetPwdAViewController();
    ~QNGetPwdAViewController() override;

    const std::string& userTelNo() const { return userTelNo_; }
    void setUserTelNo(std::string number) { userTelNo_ = std::move(number); }

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;

    // "发送验证码".
    void sendMessage();
    // "提交".
    void validateMessage();
    // One tick of the countdown.
    void timerFireMethod(platform::RepeatingTimer& timer);

    void requestFinished(const std::shared_ptr<QNHTTPRequest>& request) override;
    void requestFailed(const std::shared_ptr<QNHTTPRequest>& request) override;

    std::shared_ptr<QNGetPwdView> getPwdView() const { return getPwdView_; }
    std::shared_ptr<platform::ui::Button> resendMsgBtn() const { return resend_.button(); }
    std::shared_ptr<platform::ui::Label> resendMsgLabel() const { return resend_.label(); }
    std::shared_ptr<platform::ui::Button> validateBtn() const { return validateBtn_; }
    const std::shared_ptr<platform::RepeatingTimer>& timer() const { return resend_.timer(); }
    int seconds() const { return seconds_; }

    static constexpr const char* kSendMessageTag = "sendMessage";
    static constexpr const char* kValidateMessageTag = "validateMessage";

private:
    // Stops the running countdown, if any, and starts a new one from 60
    // whose first tick comes after a second.
    void startCountdown();
    void stopCountdown();

    std::string userTelNo_;
    std::shared_ptr<QNGetPwdView> getPwdView_;
    account::ResendControl resend_;
    std::shared_ptr<platform::ui::Button> validateBtn_;
    int seconds_ = account::kResendSeconds;
    // A new code has been asked for and its reply has not come yet.
    bool resendInFlight_ = false;
};
