#pragma once

#include <memory>
#include <optional>
#include <string>

#include "account/QNGetPwdView.h"
#include "core/QNHTTPUtil.h"
#include "platform/ui/Controls.h"
#include "shell/QNBaseNavViewController.h"

// The first screen of password recovery: the mobile number, and
// "获取验证码", which asks the account host for a recovery code and, when it
// is sent, opens the second screen for the code and the new password.
class QNSendMessageViewController : public QNBaseNavViewController, public QNHTTPRequestDelegate {
public:
    QNSendMessageViewController();
    ~QNSendMessageViewController() override;

    // The number the opening screen presets; nothing leaves the field empty.
    const std::optional<std::string>& userTelNo() const { return userTelNo_; }
    void setUserTelNo(std::optional<std::string> number) { userTelNo_ = std::move(number); }

    void viewDidLoad() override;
    // "获取验证码".
    void sendMessage();

    void requestFinished(const std::shared_ptr<QNHTTPRequest>& request) override;
    void requestFailed(const std::shared_ptr<QNHTTPRequest>& request) override;

    std::shared_ptr<QNGetPwdView> getPwdView() const { return getPwdView_; }
    std::shared_ptr<platform::ui::Button> sendMessageBtn() const { return sendMessageBtn_; }

    static constexpr const char* kSendMessageTag = "sendMessage";

private:
    std::optional<std::string> userTelNo_;
    std::shared_ptr<QNGetPwdView> getPwdView_;
    std::shared_ptr<platform::ui::Button> sendMessageBtn_;
    // The number the running code request was sent for.
    std::string sentTelNo_;
};
