#pragma once

#include <memory>
#include <string>

#include "core/QNHTTPUtil.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "shell/QNNavBtn.h"

// The older sign-up's last screen: password, code and recommender; the bar's
// "注册" registers the account as sign-up step 2 does.
class QNRegThreeViewController : public platform::ui::ViewController,
                                 public NavButtonDelegate,
                                 public QNHTTPRequestDelegate {
public:
    QNRegThreeViewController();
    ~QNRegThreeViewController() override;

    // The screen's interface: the three fields and a button it hides.
    void loadView() override;
    void viewDidLoad() override;

    // Registers; run by the bar's "注册".
    void touchGoRegNext();

    void requestFinished(const std::shared_ptr<QNHTTPRequest>& request) override;
    void requestFailed(const std::shared_ptr<QNHTTPRequest>& request) override;

    void leftBtnClick() override;
    void rightBtnClick() override { touchGoRegNext(); }

    const std::string& userTelNo() const { return userTelNo_; }
    void setUserTelNo(std::string number) { userTelNo_ = std::move(number); }
    std::shared_ptr<platform::ui::TextField> userPwdTxt() const { return userPwdTxt_; }
    std::shared_ptr<platform::ui::TextField> userCheckCodeTxt() const { return userCheckCodeTxt_; }
    std::shared_ptr<platform::ui::TextField> userRmdTelTxt() const { return userRmdTelTxt_; }
    std::shared_ptr<platform::ui::Button> goRegNext() const { return goRegNext_; }

private:
    std::shared_ptr<platform::ui::TextField> userPwdTxt_, userCheckCodeTxt_, userRmdTelTxt_;
    std::shared_ptr<platform::ui::Button> goRegNext_;
    std::string userTelNo_;
    std::shared_ptr<QNNavBtn> leftNavBtn_, rightNavBtn_;
    std::string sentTelNo_, sentPassword_;
};
