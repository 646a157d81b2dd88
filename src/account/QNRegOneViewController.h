#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/QNHTTPUtil.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "shell/QNNavBtn.h"

// The older sign-up's first screen: the number and the terms box; the
// interface's "下一步" asks for a sign-up code as sign-up step 1 does and
// leads to QNRegThreeViewController.
class QNRegOneViewController : public platform::ui::ViewController,
                               public NavButtonDelegate,
                               public QNHTTPRequestDelegate {
public:
    QNRegOneViewController();
    ~QNRegOneViewController() override;

    // The screen's interface: the phone field and "下一步".
    void loadView() override;
    void viewDidLoad() override;

    void checkBoxViewChangedState(platform::ui::CheckBox& box);
    // The action of "下一步".
    void touchRegNext();

    void requestFinished(const std::shared_ptr<QNHTTPRequest>& request) override;
    void requestFailed(const std::shared_ptr<QNHTTPRequest>& request) override;

    void leftBtnClick() override;
    void rightBtnClick() override {}

    const std::optional<std::string>& userTelNo() const { return userTelNo_; }
    void setUserTelNo(std::optional<std::string> number) { userTelNo_ = std::move(number); }
    std::shared_ptr<platform::ui::TextField> userTelTxt() const { return userTelTxt_; }
    std::shared_ptr<platform::ui::Button> goRegNext() const { return goRegNext_; }
    std::shared_ptr<platform::ui::CheckBox> checkBox() const { return checkBox_; }
    bool isChecked() const { return isChecked_; }

private:
    std::shared_ptr<platform::ui::TextField> userTelTxt_;
    std::shared_ptr<platform::ui::Button> goRegNext_;
    std::shared_ptr<platform::ui::CheckBox> checkBox_;
    std::optional<std::string> userTelNo_;
    bool isChecked_ = true;
    std::shared_ptr<QNNavBtn> navBtn_;
    std::string sentTelNo_;
};
