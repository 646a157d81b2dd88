/*
 * Takes the recovery code and a new password and sends both with the number given through
 * setUserPhoneNum. loadView creates the fields, and viewDidLoad connects them and the two bar
 * buttons to this controller. The right button checks the input and starts the reset; the left one
 * goes back a screen without sending anything. The number has to be set before the right button is
 * pressed, since it is read at that moment.
 */
#include "account/QNGetPwdTwoViewController.h"

#include "account/AccountKit.h"
#include "platform/text/Strings.h"
#include "platform/ui/Hud.h"
#include "platform/ui/Screen.h"
#include "shell/QNToolbarTextField.h"

using namespace platform::ui;

QNGetPwdTwoViewController::QNGetPwdTwoViewController() = default;
QNGetPwdTwoViewController::~QNGetPwdTwoViewController() = default;

void QNGetPwdTwoViewController::loadView() {
    const Rect screen = Screen::main().bounds();
    auto root = std::make_shared<View>(screen);
    root->setBackgroundColor(account::color(account::kBackgroundColor));
    auto code = QNToolbarTextField::createTextFieldWithFramePlaceholderKeyboardType({0, 10, screen.width, 44}, "请输入验证码",
                                                                                   KeyboardType::NumberPad);
    auto pwd = QNToolbarTextField::createTextFieldWithFramePlaceholderKeyboardType({0, 54, screen.width, 44}, "请设置新密码",
                                                                                  KeyboardType::Default);
    pwd->setSecureTextEntry(true);
    root->addSubview(code);
    root->addSubview(pwd);
    // Both fields belong to the view tree and are held weakly here, so tfCode() and tfPwd() can
    // return null.
    tfCode_ = code;
    tfPwd_ = pwd;
    setView(root);
}

void QNGetPwdTwoViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    navigationItem().titleView = account::titleLabel("重设密码");
    // The controller reaches the fields through its view, so they get only a weak reference back
    // to it; a strong one could keep both alive.
    auto fieldDelegate = weakAs<TextFieldDelegate>();
    if (auto f = tfPwd()) f->setDelegate(fieldDelegate);
    if (auto f = tfCode()) f->setDelegate(fieldDelegate);
    // Both button helpers are kept in members so that they outlive this method.
    leftNavBtn_ = QNNavBtn::create();
    navigationItem().leftBarButtonItem = leftNavBtn_->leftButtonDelegate(view(), weakAs<NavButtonDelegate>());
    rightNavBtn_ = QNNavBtn::create();
    navigationItem().rightBarButtonItem = rightNavBtn_->rightButtonDelegateTitle(view(), weakAs<NavButtonDelegate>(), "提交");
}

void QNGetPwdTwoViewController::leftBtnClick() {
    if (auto nav = navigationController()) nav->popViewController(false);
}

void QNGetPwdTwoViewController::rightBtnClick() {
    auto codeField = tfCode();
    auto pwdField = tfPwd();
    // Without both fields there is nothing to read, so the press is dropped with no message.
    if (!codeField || !pwdField) return;
    // Recovery sends the code and the password exactly as typed.
    const std::string code = codeField->text();
    const std::string password = pwdField->text();
    // The code is checked before the password, so when both are wrong only the code alert appears.
    if (code.empty() || !account::isSixCharacters(code)) {
        account::showAlert("请输入合法的验证码");
        return;
    }
    if (!account::isAcceptedPassword(password)) {
        account::showAlert("请输入合法的密码");
        return;
    }
    Hud::show("设置中...");
    // No tag is passed: this is the only request the screen starts, so the reply handlers need not
    // tell requests apart. The cast is needed because shared_from_this does not yield the delegate
    // type.
    account::startAccountRequest(
        "auth/resetpwd",
        {{"mobileNum", platform::trimWhitespaceAndNewlines(userPhoneNum_)}, {"password", password}, {"verifyCode", code}},
        std::dynamic_pointer_cast<QNHTTPRequestDelegate>(shared_from_this()));
}

bool QNGetPwdTwoViewController::textFieldShouldReturn(TextField& field) {
    // Giving up first responder status is what closes the keyboard on return.
    field.resignFirstResponder();
    return true;
}

void QNGetPwdTwoViewController::requestFinished(const std::shared_ptr<QNHTTPRequest>& request) {
    // A reply that comes after the screen has left the shown stack is dropped before it can touch
    // the overlay or the navigation.
    if (!account::isOnShownStack(*this)) return;
    Hud::dismiss();
    const int64_t code = account::replyCode(request->responseString);
    if (code == account::kCodeNumberExists) {
        account::showAlert("密码重置失败");
    } else if (code == account::kCodeOk) {
        Hud::showSuccess("密码重置成功", 0.9);
        // Always the second screen of the stack, however deep it is.
        auto nav = navigationController();
        // Index 1 lies below the top only with three or more screens. From a stack of four the pop
        // removes two screens; with two, index 1 would be the top itself and there is nothing to
        // pop.
        if (nav && nav->viewControllers().size() > 2) {
            const auto target = nav->viewControllers()[1];
            nav->popToViewController(target, false);
        }
    }
}

void QNGetPwdTwoViewController::requestFailed(const std::shared_ptr<QNHTTPRequest>&) {
    if (!account::isOnShownStack(*this)) return;
    Hud::showError(account::localized("QNNetErrorForWait"));
}
