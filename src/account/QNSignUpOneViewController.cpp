/*
 * Starts a sign-up by checking the number and the consent, requesting a code and opening step 2
 * when the host accepts. viewDidLoad builds all the controls, and their actions return through
 * weak references to sendMessage and checkBoxViewChangedState. The checkbox flag and the field
 * text feed the check in sendMessage. sentTelNo_ then carries the number from the request to the
 * reply, where it is handed to the next screen.
 */
#include "account/QNSignUpOneViewController.h"

#include "account/AccountKit.h"
#include "account/QNSignUpTwoViewController.h"
#include "platform/text/Strings.h"
#include "platform/ui/Hud.h"
#include "platform/ui/Screen.h"
#include "shell/UIButtonCreate.h"

using namespace platform::ui;

QNSignUpOneViewController::QNSignUpOneViewController() = default;
QNSignUpOneViewController::~QNSignUpOneViewController() = default;

void QNSignUpOneViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    view()->setBackgroundColor(account::color(account::kBackgroundColor));
    navigationItem().titleView = account::titleLabel("注册");

    navBtn_ = QNNavBtn::create();
    // The close button is the default and is replaced below on a deeper stack: with two screens it
    // stays, with three the back button takes its place. Both report to leftBtnClick, so either
    // one pops the screen.
    navigationItem().leftBarButtonItem = navBtn_->leftButtonWithImageImagePressedParentViewDelegate(
        "deleteButton", "deleteButton_pressed", view(), weakAs<NavButtonDelegate>());
    // Opened from a sign-in screen (three or more screens deep) the screen
    // goes back rather than closing.
    if (auto nav = navigationController(); nav && nav->viewControllers().size() > 2) {
        navigationItem().leftBarButtonItem = navBtn_->leftButtonDelegate(view(), weakAs<NavButtonDelegate>());
    }

    const Rect app = Screen::main().applicationFrame();
    getPwdView_ = std::make_shared<QNGetPwdView>(Rect{0, 0, app.width, app.height});
    const auto& steps = QNGetPwdView::kSignUpSteps;
    getPwdView_->addLabelViewWithTitle1Title2Title3Title4Title5(steps[0], steps[1], steps[2], steps[3], steps[4]);
    getPwdView_->firstLabel()->setTextColor(account::color(account::kAccentColor));
    getPwdView_->addSingleTextFieldView();
    view()->addSubview(getPwdView_);

    // One weak reference serves the button and the box. The screen owns both controls, so strong
    // captures would keep it alive after it is popped.
    std::weak_ptr<QNSignUpOneViewController> weak = std::static_pointer_cast<QNSignUpOneViewController>(shared_from_this());
    sendMessageBtn_ = UIButtonCreate::createButtonWithFrameTitleTargetSelector({15, 163, app.width - 30, 44}, "获取验证码", [weak] {
        if (auto self = weak.lock()) self->sendMessage();
    });
    sendMessageBtn_->setBackgroundColor(account::color(account::kAccentColor));
    sendMessageBtn_->setTitleColor(Color::white());
    view()->addSubview(sendMessageBtn_);

    // The box spans 118 to 133, which leaves 30 above the button at 163.
    checkBox_ = account::makeTermsBox({15, 118, 240, 15}, [weak](CheckBox& box) {
        if (auto self = weak.lock()) self->checkBoxViewChangedState(box);
    });
    view()->addSubview(checkBox_);
}

// isChecked_ starts true and changes only here, so sendMessage works from the last state the box
// reported. Clearing the box opens nothing.
void QNSignUpOneViewController::checkBoxViewChangedState(CheckBox& box) {
    // Ticking the box again always opens the terms page.
    isChecked_ = box.isChecked();
    if (isChecked_) account::pushAgreement(*this);
}

void QNSignUpOneViewController::sendMessage() {
    const std::string typed = getPwdView_->singleTextField()->text();
    // A false result ends the tap with no overlay and no request.
    if (!account::checkSignUpNumber(isChecked_, typed)) return;
    Hud::show(account::localized("QNRegSendCode"), HudMask::Black);
    // The field may be edited while the request runs, so the number is fixed here for step 2 to
    // register with.
    sentTelNo_ = platform::trimWhitespaceAndNewlines(typed);
    account::startCodeRequest(sentTelNo_, "1", true, std::dynamic_pointer_cast<QNHTTPRequestDelegate>(shared_from_this()));
}

void QNSignUpOneViewController::requestFinished(const std::shared_ptr<QNHTTPRequest>& request) {
    // A reply for a screen that has gone changes nothing on the screens shown now.
    if (!account::isOnShownStack(*this)) return;
    Hud::dismiss();
    const int64_t code = account::replyCode(request->responseString);
    switch (code) {
        case account::kCodeOk: {
            auto next = std::make_shared<QNSignUpTwoViewController>();
            next->setUserTelNo(sentTelNo_);
            if (auto nav = navigationController()) nav->pushViewController(next, false);
            break;
        }
        // Any code but kCodeOk keeps the user on this screen, with the number still in place for
        // another try.
        default:
            account::alertSignUpCodeRefusal(code);
            break;
    }
}

void QNSignUpOneViewController::requestFailed(const std::shared_ptr<QNHTTPRequest>&) {
    if (!account::isOnShownStack(*this)) return;
    Hud::showError(account::localized("QNRegNetError"), 0.9);
}

void QNSignUpOneViewController::leftBtnClick() {
    if (auto nav = navigationController()) nav->popViewController(false);
}
