/*
 * Asks for a password recovery code and leads on to the screen that uses it. viewDidLoad builds
 * the step band, the number field and the button, whose tap runs sendMessage. That method checks
 * the number, stores it in sentTelNo_ and starts the request with this screen as delegate. The
 * reply either pushes the next screen with the stored number or shows an alert for the refusal
 * code.
 */
#include "account/QNSendMessageViewController.h"

#include "account/AccountKit.h"
#include "account/QNGetPwdAViewController.h"
#include "core/QNCommon.h"
#include "platform/text/Strings.h"
#include "platform/ui/Hud.h"
#include "platform/ui/Screen.h"
#include "shell/UIButtonCreate.h"

using namespace platform::ui;

QNSendMessageViewController::QNSendMessageViewController() = default;
QNSendMessageViewController::~QNSendMessageViewController() = default;

void QNSendMessageViewController::viewDidLoad() {
    QNBaseNavViewController::viewDidLoad();
    view()->setBackgroundColor(account::color(account::kBackgroundColor));
    navigationItem().titleView = account::titleLabel("找回密码");

    const Rect app = Screen::main().applicationFrame();
    getPwdView_ = std::make_shared<QNGetPwdView>(Rect{0, 0, app.width, app.height});
    const auto& steps = QNGetPwdView::kRecoverySteps;
    getPwdView_->addLabelViewWithTitle1Title2Title3Title4Title5(steps[0], steps[1], steps[2], steps[3], steps[4]);
    // The accent colour on the first label marks the step the user is at.
    getPwdView_->firstLabel()->setTextColor(account::color(account::kAccentColor));
    getPwdView_->addSingleTextFieldView();
    view()->addSubview(getPwdView_);

    std::weak_ptr<QNSendMessageViewController> weak = std::static_pointer_cast<QNSendMessageViewController>(shared_from_this());
    // A margin of 15 on both sides gives the width: in a frame 320 wide the button is 290 wide and
    // ends at 305.
    sendMessageBtn_ = UIButtonCreate::createButtonWithFrameTitleTargetSelector({15, 133, app.width - 30, 44}, "获取验证码", [weak] {
        if (auto self = weak.lock()) self->sendMessage();
    });
    sendMessageBtn_->setBackgroundColor(account::color(account::kAccentColor));
    sendMessageBtn_->setTitleColor(Color::white());
    sendMessageBtn_->setCornerRadius(5);
    sendMessageBtn_->setBorderWidth(1);
    sendMessageBtn_->setBorderColor(Color::rgb(71, 149, 255));
    view()->addSubview(sendMessageBtn_);

    // Runs after addSingleTextFieldView, which creates the field. A number set later than this
    // does not reach it.
    if (userTelNo_) getPwdView_->singleTextField()->setText(*userTelNo_);
}

void QNSendMessageViewController::sendMessage() {
    const std::string typed = getPwdView_->singleTextField()->text();
    // A rejected number ends the tap here, before sentTelNo_ changes and before any request.
    if (typed.empty() || !QNCommon::isPhoneNumInput(typed)) {
        account::showMaskedError("请输入合法的手机号码", 0.8);
        return;
    }
    Hud::show("发送验证码", HudMask::Black);
    sentTelNo_ = platform::trimWhitespaceAndNewlines(typed);
    // Recovery passes "2" and false where the sign-up screens pass "1" and true; keep the pairs
    // apart when copying this call.
    account::startCodeRequest(sentTelNo_, "2", false, std::dynamic_pointer_cast<QNHTTPRequestDelegate>(shared_from_this()),
                              std::string(kSendMessageTag));
}

void QNSendMessageViewController::requestFinished(const std::shared_ptr<QNHTTPRequest>& request) {
    if (!account::isOnShownStack(*this)) return;
    Hud::dismiss();
    const int64_t code = account::replyCode(request->responseString);
    switch (code) {
        case account::kCodeOk: {
            auto next = std::make_shared<QNGetPwdAViewController>();
            next->setUserTelNo(sentTelNo_);
            if (auto nav = navigationController()) nav->pushViewController(next, false);
            break;
        }
        default:
            account::alertRecoveryCodeRefusal(code);
            break;
    }
}

// No state needs resetting after a failure: the number stays in its field and the button can be
// tapped again.
void QNSendMessageViewController::requestFailed(const std::shared_ptr<QNHTTPRequest>&) {
    if (!account::isOnShownStack(*this)) return;
    Hud::showError(account::localized("QNNetErrorForWait"), 0.9);
}
