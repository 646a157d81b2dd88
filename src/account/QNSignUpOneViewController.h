#pragma once

#include <memory>
#include <string>

#include "account/QNGetPwdView.h"
#include "core/QNHTTPUtil.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"
#include "shell/QNNavBtn.h"

// The first screen of signing up: the mobile number, the box that accepts
// the terms of use, and "获取验证码", which asks the account host for an SMS
// code and, when it is sent, hands the number to sign-up step 2.
class QNSignUpOneViewController : public platform::ui::ViewController,
                                  public NavButtonDelegate,
                                  public QNHTTPRequestDelegate {
public:
    QNSignUpOneViewController();
    ~QNSignUpOneViewController() override;

    void viewDidLoad() override;

    // Called by the terms box on every change: ticking opens the terms page.
    void checkBoxViewChangedState(platform::ui::CheckBox& box);
    // "获取验证码".
    void sendMessage();

    void requestFinished(const std::shared_ptr<QNHTTPRequest>& request) override;
    void requestFailed(const std::shared_ptr<QNHTTPRequest>& request) override;

    void leftBtnClick() override;
    void rightBtnClick() override {}

    bool isChecked() const { return isChecked_; }
    std::shared_ptr<QNGetPwdView> getPwdView() const { return getPwdView_; }
    std::shared_ptr<platform::ui::Button> sendMessageBtn() const { return sendMessageBtn_; }
    std::shared_ptr<platform::ui::CheckBox> checkBox() const { return checkBox_; }
    std::shared_ptr<QNNavBtn> navBtn() const { return navBtn_; }

private:
    std::shared_ptr<QNGetPwdView> getPwdView_;
    std::shared_ptr<platform::ui::Button> sendMessageBtn_;
    std::shared_ptr<platform::ui::CheckBox> checkBox_;
    bool isChecked_ = true;
    std::shared_ptr<QNNavBtn> navBtn_;
    // The number the running code request was sent for.
    std::string sentTelNo_;
};
