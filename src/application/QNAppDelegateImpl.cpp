#include "application/QNAppDelegateImpl.h"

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

void composeScreens() {}

std::shared_ptr<QNAppDelegateImpl> makeApplicationDelegate() {
    composeScreens();
    return std::make_shared<QNAppDelegateImpl>();
}
