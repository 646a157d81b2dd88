#pragma once

#include <memory>
#include <string>

#include "core/QNHTTPUtil.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "shell/QNNavBtn.h"

// The older recovery's last screen: code and new password; the bar's "提交"
// resets the password as recovery step 2 does and goes back to the second
// screen of the stack.
class QNGetPwdTwoViewController : public platform::ui::ViewController,
                                  public NavButtonDelegate,
                                  public platform::ui::TextFieldDelegate,
                                  public QNHTTPRequestDelegate {
public:
    QNGetPwdTwoViewController();
    ~QNGetPwdTwoViewController() override;

    // The screen's interface: the code and password fields.
    void loadView() override;
    void viewDidLoad() override;

    void leftBtnClick() override;
    // Resets the password.
    void rightBtnClick() override;
    bool textFieldShouldReturn(platform::ui::TextField& field) override;

    void requestFinished(const std::shared_ptr<QNHTTPRequest>& request) override;
    void requestFailed(const std::shared_ptr<QNHTTPRequest>& request) override;

    const std::string& userPhoneNum() const { return userPhoneNum_; }
    void setUserPhoneNum(std::string number) { userPhoneNum_ = std::move(number); }
    std::shared_ptr<platform::ui::TextField> tfCode() const { return tfCode_.lock(); }
    std::shared_ptr<platform::ui::TextField> tfPwd() const { return tfPwd_.lock(); }

private:
    std::weak_ptr<platform::ui::TextField> tfCode_, tfPwd_;
    std::string userPhoneNum_;
    std::shared_ptr<QNNavBtn> leftNavBtn_, rightNavBtn_;
};
