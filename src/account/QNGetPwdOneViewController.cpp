/*
 * Asks for a phone number, requests a recovery code for it and, once the server accepts, opens the
 * screen that takes the code. loadView creates the controls, viewDidLoad fills in a known number,
 * and touchNext checks the input and sends the request. The push waits for requestFinished, with
 * sentTelNo_ carrying the number across the gap between request and reply.
 */
#include "account/QNGetPwdOneViewController.h"

#include "account/AccountKit.h"
#include "account/QNGetPwdTwoViewController.h"
#include "core/QNCommon.h"
#include "platform/ui/Hud.h"
#include "platform/ui/Screen.h"
#include "shell/QNToolbarTextField.h"
#include "shell/UIButtonCreate.h"

using namespace platform::ui;

QNGetPwdOneViewController::QNGetPwdOneViewController() = default;
QNGetPwdOneViewController::~QNGetPwdOneViewController() = default;

void QNGetPwdOneViewController::loadView() {
    const Rect screen = Screen::main().bounds();
    auto root = std::make_shared<View>(screen);
    root->setBackgroundColor(account::color(account::kBackgroundColor));
    auto phone = QNToolbarTextField::createTextFieldWithFramePlaceholderKeyboardType({0, 10, screen.width, 44}, "请输入手机号码",
                                                                                    KeyboardType::NumberPad);
    root->addSubview(phone);
    // Held weakly because the view tree owns the field; tfPhoneNum() returns null once the tree
    // has released it, so callers check.
    tfPhoneNum_ = phone;
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The phone field ends at 10 + 44 = 54, so y = 74 leaves 20 points between it and the button.
    auto next = UIButtonCreate::createButtonWithFrameTitleTargetSelector({15, 74, screen.width - 30, 44}, "下一步", [weak] {
        if (auto self = std::static_pointer_cast<QNGetPwdOneViewController>(weak.lock())) self->touchNext();
    });
    next->setBackgroundColor(account::color(account::kAccentColor));
    next->setTitleColor(Color::white());
    root->addSubview(next);
    sendMessageBtn_ = next;
    setView(root);
}

void QNGetPwdOneViewController::viewDidLoad() {
    QNBaseNavViewController::viewDidLoad();
    navigationItem().titleView = account::titleLabel("填写手机号");
    // The number is copied into the field just once, here; setting userTelNo_ after loading does
    // not change the text.
    if (userTelNo_) {
        if (auto field = tfPhoneNum()) field->setText(*userTelNo_);
    }
}

void QNGetPwdOneViewController::touchNext() {
    auto field = tfPhoneNum();
    // A missing field counts as empty input and ends in the same alert as a malformed number.
    const std::string typed = field ? field->text() : "";
    if (typed.empty() || !QNCommon::isPhoneNumInput(typed)) {
        account::showAlert("请输入合法的手机号码");
        return;
    }
    Hud::show("发送验证码...");
    // The pattern admits no blanks: the number typed is the number sent.
    sentTelNo_ = typed;
    account::startCodeRequest(typed, "2", false, std::dynamic_pointer_cast<QNHTTPRequestDelegate>(shared_from_this()));
}

void QNGetPwdOneViewController::requestFinished(const std::shared_ptr<QNHTTPRequest>& request) {
    if (!account::isOnShownStack(*this)) return;
    Hud::dismiss();
    const int64_t code = account::replyCode(request->responseString);
    // On a refusal the user stays here with the number still in the field and can press the button
    // again.
    if (code != account::kCodeOk) {
        account::alertRecoveryCodeRefusal(code);
        return;
    }
    auto next = std::make_shared<QNGetPwdTwoViewController>();
    // The number the code was requested for, not the field's present text, which may have been
    // edited while the reply was pending.
    next->setUserPhoneNum(sentTelNo_);
    if (auto nav = navigationController()) nav->pushViewController(next, false);
}

void QNGetPwdOneViewController::requestFailed(const std::shared_ptr<QNHTTPRequest>&) {
    if (!account::isOnShownStack(*this)) return;
    Hud::showError(account::localized("QNNetErrorForWait"));
}
