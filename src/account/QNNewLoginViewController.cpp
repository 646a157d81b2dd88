/*
 * Runs the phone-and-password sign-in screen, from building its views to storing the account.
 * setUserName and updatePassword take in the two values, touchLogin checks them, doLoginWithPass
 * sends them, and requestFinished or requestFailed receives the outcome. dealLoginResult acts on
 * the reply's code; on success it stores the user before the screen leaves the stack and the
 * success notification goes out. The close button and a finished sign-in share popSelf, which
 * copes with the screen being covered or already gone. logineViewY_ holds the vertical position to
 * which moveDownForKeyboardHidden returns the view.
 */
#include "account/QNNewLoginViewController.h"

#include <algorithm>

#include "core/QNCommon.h"
#include "core/QNLoginBean.h"
#include "core/QNLoginInstance.h"
#include "core/QNLoginProtocol.h"
#include "core/QNNTPUtil.h"
#include "core/QNSettingData.h"
#include "platform/l10n/Localizer.h"
#include "platform/loop/Dispatch.h"
#include "platform/loop/MainLoop.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Hud.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Views.h"
#include "screens/QNCheckShareInfoHandler.h"
#include "shell/QNRGBColorUtil.h"
#include "shell/QNScreenRouter.h"
#include "shell/UIButtonCreate.h"
#include "shell/UIDeviceResolutions.h"
#include "shell/UIHelpers.h"

using namespace platform::ui;
using platform::localized;

namespace {


void alert(const std::string& message) { UIHelpers::showAlertWithTitleMsg(localized("QNAlertTitle"), message); }

// Rules out a missing and an empty value first, so the format check sees a real string and callers
// may dereference the phone after a true result.
bool isValidPhone(const std::optional<std::string>& phone) {
    return phone && !phone->empty() && QNCommon::isPhoneNumInput(*phone);
}

}  // namespace

QNNewLoginViewController::QNNewLoginViewController() = default;
QNNewLoginViewController::~QNNewLoginViewController() = default;

double QNNewLoginViewController::inputViewWidth() { return Screen::main().applicationFrame().width; }

void QNNewLoginViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    auto v = view();
    v->setBackgroundColor(QNRGBColorUtil::colorOfRGBValueAlpha("ededf3", 1));

    navBtn_ = QNNavBtn::create();
    navigationItem().leftBarButtonItem = navBtn_->leftButtonWithImageImagePressedParentViewDelegate(
        "deleteButton", "deleteButton_pressed", v, weakAs<NavButtonDelegate>());
    navigationItem().rightBarButtonItem = navBtn_->rightButtonDelegateTitle(v, weakAs<NavButtonDelegate>(), "注册");

    auto title = std::make_shared<Label>(Rect{0, 0, 100, 30}, "登录");
    title->setFont(Font::system(18));
    title->setTextColor(Color::black());
    title->setBackgroundColor(Color::clear());
    title->setTextAlignment(TextAlignment::Center);
    navigationItem().titleView = title;

    auto line = std::make_shared<View>(Rect{0, 0, Screen::main().applicationFrame().width, 0.5});
    line->setBackgroundColor(QNRGBColorUtil::colorOfRGBValueAlpha("b2b2b2", 1));
    v->addSubview(line);
    auto logo = std::make_shared<ImageView>(Rect{v->frame().width / 2 - 20, 10, 40, 40});
    logo->setImageNamed("logo.png");
    v->addSubview(logo);

    // The band covers the logo: it is added after it.
    inputView_ = SignInInputView::initWithFrameTextFieldDelegate(
        {0, 15, inputViewWidth(), 88},
        std::dynamic_pointer_cast<TextFieldDelegate>(shared_from_this()));
    inputView_->setBackgroundColor(Color::white());
    v->addSubview(inputView_);

    const double width = Screen::main().applicationFrame().width;
    // The buttons are members, so a strong capture in their closures would make the screen keep
    // itself alive.
    std::weak_ptr<QNNewLoginViewController> weak = weakAs<QNNewLoginViewController>();
    Rect band = inputView_->frame();
    signInButton_ = UIButtonCreate::createButtonWithFrameTitleTargetSelector({15, band.maxY() + 30, width - 30, 44}, "登录", [weak] {
        if (auto s = weak.lock()) s->touchLogin();
    });
    signInButton_->setTestId("signInButton");
    signInButton_->setTitleColor(Color::white());
    signInButton_->setBackgroundColor(QNRGBColorUtil::colorOfRGBValueAlpha("4795ff", 1));
    v->addSubview(signInButton_);

    Rect signIn = signInButton_->frame();
    // With a width of 320 the sign-in button spans 15 to 305 and ends at y 177. The recovery
    // button then starts at x 182 (0 + 290 - 108) and y 192, and is 160 wide; the larger shift of
    // 130 puts it 22 points further left.
    double shift = UIDeviceResolutions::isRunningOniPhone6OrAfter() ? 130 : 108;
    forgetPwdBtn_ = UIButtonCreate::createButtonWithFrameTitleTargetSelector(
        {band.x + signIn.width - shift, signIn.maxY() + 15, band.width / 2, 22}, "忘记密码 >", [weak] {
            if (auto s = weak.lock()) s->touchForgetPwd();
        });
    forgetPwdBtn_->setTestId("forgetPwdBtn");
    forgetPwdBtn_->setTitleColor(QNRGBColorUtil::colorOfRGBValueAlpha("929292", 1));
    v->addSubview(forgetPwdBtn_);

    // Recorded here so that touchRegister has a position to restore even if no field has been
    // edited.
    logineViewY_ = v->frame().y;
}

void QNNewLoginViewController::setUserName(const std::string& text) { username_ = text; }

void QNNewLoginViewController::updatePassword(const std::string& text) { password_ = text; }

// ---- Actions ----

void QNNewLoginViewController::touchLogin() {
    // Both members are optional and are dereferenced only after these two checks have passed. Each
    // check returns at once, so a user with both values missing sees just the message about the
    // phone.
    if (!isValidPhone(username_)) {
        alert("请输入合法的手机号码");
        return;
    }
    if (!password_ || password_->empty()) {
        alert("请输入登陆密码");
        return;
    }
    doLoginWithPass(*username_, *password_);
}

void QNNewLoginViewController::doLoginWithPass(const std::string& phone, const std::string& pass) {
    Hud::show(localized("QNLogging"));
    auto request = std::make_shared<QNLoginProtocol>(phone, pass);
    request->setDelegate(std::dynamic_pointer_cast<QNHTTPRequestDelegate>(shared_from_this()));
    request->startRequest(true);
}

void QNNewLoginViewController::requestFinished(const std::shared_ptr<QNHTTPRequest>& request) {
    Hud::dismiss();
    auto bean = QNBaseBean::createWithJsonString<QNLoginBean>(request->responseString);
    if (bean->valid()) {
        dealLoginResult(*bean);
    } else {
        // A reply that is no sign-in answer (a server's error page, an
        // address refused as too long) is a failed exchange to the user.
        Hud::showError(localized("QNNetworkDisconnectToast"), 1.0);
        // An unreadable reply often means a device clock the server's
        // signature check refuses; the check takes up to its time-out, so
        // it runs off the main thread and only writes the log.
        platform::Dispatch::global([] { QNNTPUtil::checkTimeInterval(); });
    }
    // Reached after each reply, refused sign-ins and unreadable answers included, but not after
    // requestFailed.
    startShareCheck();
}

void QNNewLoginViewController::requestFailed(const std::shared_ptr<QNHTTPRequest>&) {
    Hud::showError(localized("QNNetworkDisconnectToast"), 1.0);
}

void QNNewLoginViewController::dealLoginResult(const QNLoginBean& bean) {
    switch (bean.code) {
        case 100: {
            std::shared_ptr<UserInfoModel> info = QNLoginInstance::getUserInfo();
            // The URLs are blanked so that values from an earlier sign-in do not remain beside the
            // new name and password.
            info->setLoginUrl(std::string());
            info->setLogoutUrl(std::string());
            info->setUserPwd(password_);
            info->setUserName(username_);
            QNLoginInstance::setUserInfo(info);
            QNSettingData::saveUserPhone(username_);
            QNSettingData::saveUserLoginTimestamp();
            // The account is stored before the screen closes and before observers are told, so
            // code that reacts to the notification can already read the new user.
            finishSignIn();
            platform::NotificationCenter::defaultCenter().post(kLoginSuccessNotification);
            break;
        }
        case 201: alert("用户不存在!"); break;
        case 202: alert("用户被禁用!"); break;
        case 203: alert("用户名或密码错误!"); break;
        default: break;
    }
}

void QNNewLoginViewController::finishSignIn() { popSelf(); }

void QNNewLoginViewController::startShareCheck() {
    // Requests start on the main loop; the check runs as soon as this reply
    // has been handled.
    auto self = std::static_pointer_cast<QNNewLoginViewController>(shared_from_this());
    // The strong capture keeps the screen alive until the task runs, since a successful sign-in
    // may already have popped it and the handler is stored in one of its members.
    platform::MainLoop::main().post([self] {
        self->checkShareInfoHandler_ = QNCheckShareInfoHandler::create();
        QNSettingData::saveShouldShowShareView(false);
        self->checkShareInfoHandler_->checkShareInfoInBackground();
        QNSettingData::saveGetInfoByEventName(QN_GET_SHARE_INFO_EVENT_NAME);
    });
}

void QNNewLoginViewController::popSelf() {
    // This can run twice, for example when the user closes the screen and the sign-in reply comes
    // later. A missing navigation controller, or a stack without this screen, then ends the call
    // with nothing changed.
    auto nav = navigationController();
    if (!nav) return;
    auto self = shared_from_this();
    if (nav->topViewController() == self) {
        nav->popViewController(false);
        return;
    }
    // A screen pushed over this one while the reply was on its way stays.
    std::vector<ViewControllerPtr> stack = nav->viewControllers();
    // With a stack of A, this screen, B, the test for the top fails, the erase leaves A, B, and B
    // stays visible.
    auto it = std::find(stack.begin(), stack.end(), self);
    if (it == stack.end()) return;
    stack.erase(it);
    nav->setViewControllers(std::move(stack), false);
}

void QNNewLoginViewController::touchRegister() {
    moveDownForKeyboardHidden();
    QNScreenRouter::shared().open(QNScreen::SignUp, platform::Json::object(), navigationController());
}

void QNNewLoginViewController::touchForgetPwd() {
    platform::Json args = platform::Json::object();
    // An invalid or missing number is left out, so the recovery screen gets either a checked
    // number or an empty object.
    if (isValidPhone(username_)) args["userTelNo"] = *username_;
    QNScreenRouter::shared().open(QNScreen::PasswordRecovery, args, navigationController());
}

void QNNewLoginViewController::leftBtnClick() { popSelf(); }

void QNNewLoginViewController::rightBtnClick() { touchRegister(); }

// ---- Keyboard ----

void QNNewLoginViewController::textFieldDidBeginEditing(TextField&) { logineViewY_ = view()->frame().y; }

bool QNNewLoginViewController::textFieldShouldReturn(TextField& field) {
    field.resignFirstResponder();
    return false;
}

// Searches depth first below the given view, which is not tested itself; null means that nothing
// beneath it has focus.
std::shared_ptr<View> QNNewLoginViewController::findFirstResponderBeneathView(const std::shared_ptr<View>& view) {
    for (const auto& sub : view->subviews()) {
        if (sub->isFirstResponder()) return sub;
        if (auto found = findFirstResponderBeneathView(sub)) return found;
    }
    return nullptr;
}

void QNNewLoginViewController::moveDownForKeyboardHidden() {
    auto v = view();
    if (auto responder = findFirstResponderBeneathView(v)) responder->resignFirstResponder();
    // The closure copies the target y and reaches the view weakly, so it stays valid if the screen
    // goes away first. It sets x to 0 and keeps whatever size the view has when it runs.
    std::weak_ptr<View> weak = v;
    double y = logineViewY_;
    animate(0.2, [weak, y] {
        if (auto view = weak.lock()) view->setFrame({0, y, view->frame().width, view->frame().height});
    });
}
