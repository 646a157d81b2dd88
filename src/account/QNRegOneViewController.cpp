/*
 * Collects a phone number and consent, asks for a code and passes the number on to the password
 * screen. loadView creates the field and button that viewDidLoad and touchRegNext rely on. A tap
 * checks the input, records the number in sentTelNo_ and starts the request; the reply comes back
 * through the delegate methods, which act while the screen is still on the shown stack.
 */
#include "account/QNRegOneViewController.h"

#include "account/AccountKit.h"
#include "account/QNRegThreeViewController.h"
#include "platform/text/Strings.h"
#include "platform/ui/Hud.h"
#include "platform/ui/Screen.h"
#include "shell/UIButtonCreate.h"

using namespace platform::ui;

QNRegOneViewController::QNRegOneViewController() = default;
QNRegOneViewController::~QNRegOneViewController() = default;

void QNRegOneViewController::loadView() {
    const Rect screen = Screen::main().bounds();
    auto root = std::make_shared<View>(screen);
    root->setBackgroundColor(account::color(account::kBackgroundColor));
    userTelTxt_ = QNToolbarTextField::createTextFieldWithFramePlaceholderKeyboardType({0, 10, screen.width, 44}, "请输入手机号码",
                                                                                     KeyboardType::NumberPad);
    root->addSubview(userTelTxt_);
    // The action holds the screen weakly, because the screen owns the button and a strong capture
    // would tie the two into a cycle.
    std::weak_ptr<ViewController> weak = weak_from_this();
    goRegNext_ = UIButtonCreate::createButtonWithFrameTitleTargetSelector({15, 110, screen.width - 30, 44}, "下一步", [weak] {
        if (auto self = std::static_pointer_cast<QNRegOneViewController>(weak.lock())) self->touchRegNext();
    });
    goRegNext_->setBackgroundColor(account::color(account::kAccentColor));
    goRegNext_->setTitleColor(Color::white());
    root->addSubview(goRegNext_);
    setView(root);
}

void QNRegOneViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    navigationItem().titleView = account::titleLabel("填写手机号");
    navBtn_ = QNNavBtn::create();
    navigationItem().leftBarButtonItem = navBtn_->leftButtonDelegate(view(), weakAs<NavButtonDelegate>());

    std::weak_ptr<QNRegOneViewController> weak = std::static_pointer_cast<QNRegOneViewController>(shared_from_this());
    checkBox_ = account::makeTermsBox({30, 60, 240, 30}, [weak](CheckBox& box) {
        if (auto self = weak.lock()) self->checkBoxViewChangedState(box);
    });
    view()->addSubview(checkBox_);
    // The preset is copied once, so setUserTelNo must be called before the view loads to reach the
    // field.
    if (userTelNo_) userTelTxt_->setText(*userTelNo_);
}

// Records the state that touchRegNext hands to checkSignUpNumber. isChecked_ starts true, and
// unticking changes the flag without opening a page.
void QNRegOneViewController::checkBoxViewChangedState(CheckBox& box) {
    isChecked_ = box.isChecked();
    if (isChecked_) account::pushAgreement(*this);
}

void QNRegOneViewController::touchRegNext() {
    const std::string typed = userTelTxt_->text();
    if (!account::checkSignUpNumber(isChecked_, typed)) return;
    Hud::show(account::localized("QNRegSendCode"));
    // Kept as a member because the field can change before the reply; the next screen must get the
    // number the code was asked for.
    sentTelNo_ = platform::trimWhitespaceAndNewlines(typed);
    account::startCodeRequest(sentTelNo_, "1", true, std::dynamic_pointer_cast<QNHTTPRequestDelegate>(shared_from_this()));
}

void QNRegOneViewController::requestFinished(const std::shared_ptr<QNHTTPRequest>& request) {
    if (!account::isOnShownStack(*this)) return;
    Hud::dismiss();
    const int64_t code = account::replyCode(request->responseString);
    // A refusal leaves the user here with the number still in the field, ready for another try.
    if (code != account::kCodeOk) {
        account::alertSignUpCodeRefusal(code);
        return;
    }
    auto next = std::make_shared<QNRegThreeViewController>();
    next->setUserTelNo(sentTelNo_);
    if (auto nav = navigationController()) nav->pushViewController(next, false);
}

void QNRegOneViewController::requestFailed(const std::shared_ptr<QNHTTPRequest>&) {
    if (!account::isOnShownStack(*this)) return;
    Hud::showError(account::localized("QNRegNetError"));
}

void QNRegOneViewController::leftBtnClick() {
    if (auto nav = navigationController()) nav->popViewController(false);
}
