#pragma once

#include <memory>
#include <optional>
#include <string>

#include "account/SignInInputView.h"
#include "core/QNHTTPUtil.h"
#include "platform/ui/ViewController.h"
#include "shell/QNNavBtn.h"

class QNLoginBean;
class QNCheckShareInfoHandler;

// Posted on the default notification center, object null, after a
// successful sign-in (the screen has popped itself by then).
inline constexpr const char* kLoginSuccessNotification = "LoginSuccessNotification";

// The sign-in screen of the whole application: mobile number and password
// against the maker's account host. Every screen whose action needs a
// signed-in user opens it (through QNScreenRouter, QNScreen::SignIn); the
// Mine tab opens its twin, QNSignInViewController.
//
// Signed in means QNSettingData::getUserID() is not empty. A reply with code
// 100 stores the user id, token and masked number (QNLoginBean), then this
// screen fills the credentials holder, stores the phone and the time,
// pops itself and posts kLoginSuccessNotification. After every reply of
// the request the share check runs again.
class QNNewLoginViewController : public platform::ui::ViewController,
                                 public NavButtonDelegate,
                                 public platform::ui::TextFieldDelegate,
                                 public SignInInputViewDelegate,
                                 public QNHTTPRequestDelegate {
public:
    QNNewLoginViewController();
    ~QNNewLoginViewController() override;

    void viewDidLoad() override;

    // The navigation controller the creator pushed the screen on; not
    // retained, and never read by the screen itself.
    std::shared_ptr<platform::ui::NavigationController> rootNav() const { return rootNav_.lock(); }
    void setRootNav(const std::shared_ptr<platform::ui::NavigationController>& nav) { rootNav_ = nav; }

    // The input view's reports.
    void setUserName(const std::string& text) override;
    void updatePassword(const std::string& text) override;
    const std::optional<std::string>& username() const { return username_; }
    const std::optional<std::string>& password() const { return password_; }

    void touchLogin();
    void touchRegister();
    void touchForgetPwd();
    void leftBtnClick() override;
    void rightBtnClick() override;

    // Starts the sign-in request with the texts as typed.
    void doLoginWithPass(const std::string& phone, const std::string& pass);
    void requestFinished(const std::shared_ptr<QNHTTPRequest>& request) override;
    void requestFailed(const std::shared_ptr<QNHTTPRequest>& request) override;
    void dealLoginResult(const QNLoginBean& bean);

    void textFieldDidBeginEditing(platform::ui::TextField& field) override;
    bool textFieldShouldReturn(platform::ui::TextField& field) override;
    void moveDownForKeyboardHidden();
    static std::shared_ptr<platform::ui::View> findFirstResponderBeneathView(const std::shared_ptr<platform::ui::View>& view);

    std::shared_ptr<SignInInputView> inputView() const { return inputView_; }
    std::shared_ptr<platform::ui::Button> signInButton() const { return signInButton_; }
    std::shared_ptr<platform::ui::Button> forgetPwdBtn() const { return forgetPwdBtn_; }
    std::shared_ptr<QNCheckShareInfoHandler> checkShareInfoHandler() const { return checkShareInfoHandler_; }
    double logineViewY() const { return logineViewY_; }

protected:
    // What the twin of the Mine tab does differently.
    virtual double inputViewWidth();
    // Code 100, after the credentials and the time are stored: leave.
    virtual void finishSignIn();
    // After every reply of the sign-in request.
    virtual void startShareCheck();
    // Takes this screen off its navigation controller, unanimated.
    void popSelf();

private:
    std::shared_ptr<SignInInputView> inputView_;
    std::shared_ptr<platform::ui::Button> signInButton_;
    std::shared_ptr<platform::ui::Button> forgetPwdBtn_;
    double logineViewY_ = 0;
    std::optional<std::string> username_;
    std::optional<std::string> password_;
    std::shared_ptr<QNNavBtn> navBtn_;
    std::shared_ptr<QNCheckShareInfoHandler> checkShareInfoHandler_;
    std::weak_ptr<platform::ui::NavigationController> rootNav_;

    friend class QNSignInViewController;
};
