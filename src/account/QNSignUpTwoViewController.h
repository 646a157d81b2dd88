#pragma once

#include <memory>
#include <optional>
#include <string>

#include "account/AccountKit.h"
#include "account/QNGetPwdView.h"
#include "core/QNHTTPUtil.h"
#include "platform/loop/RepeatingTimer.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/TextField.h"
#include "shell/QNBaseNavViewController.h"

// The second screen of signing up: the SMS code, a password of 6 to 16
// characters and, optionally, a recommender's number; "注册并登录" registers
// the account and signs it in. A countdown from 60 seconds governs when a new
// code may be asked for.
class QNSignUpTwoViewController : public QNBaseNavViewController,
                                  public platform::ui::TextFieldDelegate,
                                  public QNHTTPRequestDelegate {
public:
    QNSignUpTwoViewController();
    ~QNSignUpTwoViewController() override;

    const std::string& userTelNo() const { return userTelNo_; }
    void setUserTelNo(std::string number) { userTelNo_ = std::move(number); }

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;

    // Ends editing of the password and recommender fields.
    void applicationDidEnterBackground();
    // "发送验证码".
    void reSendMessage();
    // "注册并登录".
    void signUpAndLogin();
    // One tick of the countdown.
    void timerFireMethod(platform::RepeatingTimer& timer);

    void textFieldDidBeginEditing(platform::ui::TextField& field) override;
    void textFieldDidEndEditing(platform::ui::TextField& field) override;
    // Shifts the screen's view vertically, animated.
    void moveView(double distance);

    void requestFinished(const std::shared_ptr<QNHTTPRequest>& request) override;
    void requestFailed(const std::shared_ptr<QNHTTPRequest>& request) override;

    std::shared_ptr<QNGetPwdView> signUpView() const { return signUpView_; }
    std::shared_ptr<platform::ui::Button> resendMsgBtn() const { return resend_.button(); }
    std::shared_ptr<platform::ui::Label> resendMsgLabel() const { return resend_.label(); }
    std::shared_ptr<platform::ui::Button> signUpBtn() const { return signUpBtn_; }
    const std::shared_ptr<platform::RepeatingTimer>& timer() const { return resend_.timer(); }
    int seconds() const { return seconds_; }
    double moveViewHeight() const { return moveViewHeight_; }

private:
    static constexpr const char* kResendTag = "reSendMessage";

    // Stops the running countdown, if any, and starts a new one from 60.
    void startCountdown(bool fireNow);
    void stopCountdown();
    void setBandHidden(bool hidden);
    std::shared_ptr<QNHTTPRequestDelegate> asDelegate();

    std::string userTelNo_;
    std::shared_ptr<QNGetPwdView> signUpView_;
    account::ResendControl resend_;
    std::shared_ptr<platform::ui::Button> signUpBtn_;
    int seconds_ = account::kResendSeconds;
    double moveViewHeight_ = 44;
    platform::ObserverToken backgroundObserver_;
    bool backgroundObserved_ = false;
    // A new code has been asked for and its reply has not come yet.
    bool resendInFlight_ = false;
    // What the running registration sent.
    std::string sentTelNo_, sentPassword_;
};
