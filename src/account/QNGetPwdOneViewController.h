#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/QNHTTPUtil.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TextField.h"
#include "shell/QNBaseNavViewController.h"

// The older recovery's first screen: the number; the interface's "下一步"
// asks for a recovery code as recovery step 1 does and leads to
// QNGetPwdTwoViewController.
class QNGetPwdOneViewController : public QNBaseNavViewController, public QNHTTPRequestDelegate {
public:
    QNGetPwdOneViewController();
    ~QNGetPwdOneViewController() override;

    // The screen's interface: the phone field and "下一步".
    void loadView() override;
    void viewDidLoad() override;

    // The action of "下一步".
    void touchNext();

    void requestFinished(const std::shared_ptr<QNHTTPRequest>& request) override;
    void requestFailed(const std::shared_ptr<QNHTTPRequest>& request) override;

    const std::optional<std::string>& userTelNo() const { return userTelNo_; }
    void setUserTelNo(std::optional<std::string> number) { userTelNo_ = std::move(number); }
    std::shared_ptr<platform::ui::TextField> tfPhoneNum() const { return tfPhoneNum_.lock(); }
    std::shared_ptr<platform::ui::Button> sendMessageBtn() const { return sendMessageBtn_.lock(); }

private:
    std::weak_ptr<platform::ui::TextField> tfPhoneNum_;
    std::weak_ptr<platform::ui::Button> sendMessageBtn_;
    std::optional<std::string> userTelNo_;
    std::string sentTelNo_;
};
