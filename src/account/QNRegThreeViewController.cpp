/*
 * Takes a password, a code and an optional recommender and registers the number set by the
 * previous screen. The fields come from loadView, and viewDidLoad adds the bar buttons and puts
 * the button in the page out of use. rightBtnClick leads to touchGoRegNext, which checks the input
 * and sends it. The number and password sent are kept in members so that the reply is handled with
 * those values and not with the current field texts.
 */
#include "account/QNRegThreeViewController.h"

#include "account/AccountKit.h"
#include "platform/text/Strings.h"
#include "platform/ui/Hud.h"
#include "platform/ui/Screen.h"
#include "shell/UIButtonCreate.h"

using namespace platform::ui;

QNRegThreeViewController::QNRegThreeViewController() = default;
QNRegThreeViewController::~QNRegThreeViewController() = default;

void QNRegThreeViewController::loadView() {
    const Rect screen = Screen::main().bounds();
    auto root = std::make_shared<View>(screen);
    root->setBackgroundColor(account::color(account::kBackgroundColor));
    // The three fields stack without gaps: each is 44 high, so they start at 10, 54 and 98, and
    // the last ends at 142, above the button at 160.
    userPwdTxt_ = QNToolbarTextField::createTextFieldWithFramePlaceholderKeyboardType({0, 10, screen.width, 44}, "请设置密码",
                                                                                     KeyboardType::Default);
    userPwdTxt_->setSecureTextEntry(true);
    userCheckCodeTxt_ = QNToolbarTextField::createTextFieldWithFramePlaceholderKeyboardType({0, 54, screen.width, 44}, "请输入验证码",
                                                                                           KeyboardType::NumberPad);
    userRmdTelTxt_ = QNToolbarTextField::createTextFieldWithFramePlaceholderKeyboardType(
        {0, 98, screen.width, 44}, account::localized("QNRegRmdTextTwo"), KeyboardType::NumberPad);
    for (const auto& field : {userPwdTxt_, userCheckCodeTxt_, userRmdTelTxt_}) root->addSubview(field);
    // weak_from_this and shared_from_this need a screen owned by a shared_ptr, so create it with
    // make_shared, as QNRegOneViewController does.
    std::weak_ptr<ViewController> weak = weak_from_this();
    goRegNext_ = UIButtonCreate::createButtonWithFrameTitleTargetSelector({15, 160, screen.width - 30, 44}, "注册", [weak] {
        if (auto self = std::static_pointer_cast<QNRegThreeViewController>(weak.lock())) self->touchGoRegNext();
    });
    root->addSubview(goRegNext_);
    setView(root);
}

void QNRegThreeViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    if (auto nav = navigationController()) {
        nav->setNavigationBarHidden(false, false);
        nav->navigationBar()->setBackgroundImageName("headers");
    }
    navigationItem().titleView = account::titleLabel("设置密码");
    leftNavBtn_ = QNNavBtn::create();
    navigationItem().leftBarButtonItem = leftNavBtn_->leftButtonDelegate(view(), weakAs<NavButtonDelegate>());
    rightNavBtn_ = QNNavBtn::create();
    navigationItem().rightBarButtonItem = rightNavBtn_->rightButtonDelegateTitle(view(), weakAs<NavButtonDelegate>(), "注册");
    // The bar's right button runs the same method, so the one in the page is both hidden and
    // disabled here.
    goRegNext_->setHidden(true);
    goRegNext_->setEnabled(false);
}

void QNRegThreeViewController::touchGoRegNext() {
    // The password is judged as it will be sent (trimmed); this screen
    // looks at it before the code.
    const std::string password = platform::trimWhitespaceAndNewlines(userPwdTxt_->text());
    if (!account::isAcceptedPassword(password)) {
        account::showAlert(account::localized("QNRegMustValidPassword"));
        return;
    }
    // Each failed check returns before the overlay and the request, so the user sees one alert at
    // a time and the sent values stay as they were.
    const std::string typedCode = userCheckCodeTxt_->text();
    if (typedCode.empty() || !account::isSixCharacters(typedCode)) {
        account::showAlert(account::localized("QNRegMustValidCode"));
        return;
    }
    Hud::show(account::localized("QNRegSend"));
    sentTelNo_ = platform::trimWhitespaceAndNewlines(userTelNo_);
    sentPassword_ = password;
    // The recommender is not checked here; an empty field is passed on as an empty string.
    account::startRegistration(sentTelNo_, password, platform::trimWhitespaceAndNewlines(typedCode),
                               platform::trimWhitespaceAndNewlines(userRmdTelTxt_->text()),
                               std::dynamic_pointer_cast<QNHTTPRequestDelegate>(shared_from_this()));
}

void QNRegThreeViewController::requestFinished(const std::shared_ptr<QNHTTPRequest>& request) {
    if (!account::isOnShownStack(*this)) return;
    Hud::dismiss();
    // The reply carries no field texts of this screen, so the stored number and password go along
    // with it.
    account::handleRegistrationReply(request->responseString, sentTelNo_, sentPassword_);
}

void QNRegThreeViewController::requestFailed(const std::shared_ptr<QNHTTPRequest>&) {
    if (!account::isOnShownStack(*this)) return;
    Hud::showError(account::localized("QNRegNetError"));
}

void QNRegThreeViewController::leftBtnClick() {
    if (auto nav = navigationController()) nav->popViewController(false);
}
