#include "application/QNAppDelegateImpl.h"

#include "account/QNRegAgreementViewController.h"
#include "account/QNSendMessageViewController.h"
#include "account/QNSignUpOneViewController.h"

#include "core/QNCommon.h"
#include "platform/ui/Window.h"
#include "shell/QNScreenRouter.h"
#include "shell/UITextFieldLine.h"

using namespace platform::ui;

namespace {

// The two tabs until their own screens are wired in: an empty screen with
// the tab's title.
class TabPlaceholder : public ViewController {
public:
    explicit TabPlaceholder(std::string title) { setTitle(std::move(title)); }
    void viewDidLoad() override { view()->setBackgroundColor(Color::white()); }
};

class MainTab : public QNMainTabViewController {
public:
    void viewDidLoad() override {
        setViewControllers({std::make_shared<TabPlaceholder>("WiFi 连接"), std::make_shared<TabPlaceholder>("我的")});
    }
    void selectAtIndex(int index) override {
        if (index == 0 || index == 1) setSelectedIndex(index);
    }
};

}  // namespace

bool QNAppDelegateImpl::didFinishLaunching(Application&, const platform::Json&) {
    QNAppDelegate::install(shared_from_this());
    QNCommon::addLog("app start");
    UITextFieldLine::install();
    window_ = std::make_shared<Window>();
    goMainViewController(false);
    window_->makeKeyAndVisible();
    return true;
}

void QNAppDelegateImpl::goMainViewController(bool selectMine) {
    auto nav = std::make_shared<NavigationController>();
    window_->setRootViewController(nav);
    auto tab = std::make_shared<MainTab>();
    mainTabViewController_ = tab;
    nav->pushViewController(tab, false);
    if (selectMine) tab->selectAtMyInfo();
    window_->setRootViewController(nav);
}

void composeScreens() {
    auto& router = QNScreenRouter::shared();
    router.install(QNScreen::SignUp, [](const platform::Json&, const std::shared_ptr<NavigationController>&) {
        return std::make_shared<QNSignUpOneViewController>();
    });
    router.install(QNScreen::PasswordRecovery, [](const platform::Json& args, const std::shared_ptr<NavigationController>&) {
        auto screen = std::make_shared<QNSendMessageViewController>();
        if (args.is_object() && args.contains("userTelNo") && args["userTelNo"].is_string())
            screen->setUserTelNo(args["userTelNo"].get<std::string>());
        return screen;
    });
    router.install(QNScreen::Agreement, [](const platform::Json&, const std::shared_ptr<NavigationController>&) {
        return std::make_shared<QNRegAgreementViewController>();
    });
}

std::shared_ptr<QNAppDelegateImpl> makeApplicationDelegate() {
    composeScreens();
    return std::make_shared<QNAppDelegateImpl>();
}
