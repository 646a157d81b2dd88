/*
 * Builds the introduction pages over the controller's own view and closes the controller when they
 * end. The button on the last page and the pages' own ending both arrive at introDidFinish, which
 * dismisses only if isEnterBySelect_ was set after init() returned.
 */
#include "application/QNUserGuideViewController.h"

#include "platform/ui/Controls.h"

using namespace platform::ui;

std::shared_ptr<QNUserGuideViewController> QNUserGuideViewController::init() {
    auto vc = std::make_shared<QNUserGuideViewController>();
    vc->showIntroWithCustomView();
    vc->initClientInfo_ = QNInitClientInfo::init();
    return vc;
}

void QNUserGuideViewController::showIntroWithCustomView() {
    Rect b = view()->bounds();
    // Centred horizontally: in a 320 by 480 view the button sits at x 100, y 370.
    auto start = std::make_shared<Button>(Rect{b.width / 2 - 60, b.height - 110, 120, 40}, ButtonType::Custom);
    start->setTitle("立即体验");
    start->setTitleColor(Color::rgb(71, 149, 255));
    std::vector<IntroPage> pages = {
        {"QuorelWiFi", "免费WiFi连接工具，装机必备", "", "guide1", nullptr},
        {"Quorel豆", "有豆Quorel连，无豆送券", "", "guide2", nullptr},
        {"Quorel豆券", "免费体验券，每天送哦^_^", "", "guide3", nullptr},
        {"Quorel享包", "专属资源，快速稳定连网", "iPad也支持哦!", "guide4", nullptr},
        {"上网流程", "轻松上网，只需三步", "", "guide5", start},
    };
    auto intro = std::make_shared<IntroView>(b, std::move(pages));
    intro->setDelegate(weakAs<IntroViewDelegate>());
    intro->setTestId("guide");
    // The last page holds the button, so a strong capture here would make the intro own itself
    // through its button's action.
    std::weak_ptr<IntroView> weakIntro = intro;
    // The start button ends the pages as a swipe past the last one does.
    start->addAction(ControlEvent::TouchUpInside, [weakIntro] {
        if (auto i = weakIntro.lock()) i->finish();
    });
    intro->showInView(view(), 1.0);
    intro_ = intro;
}

void QNUserGuideViewController::introDidFinish(IntroView&) {
    if (isEnterBySelect_) dismissViewController(true);
}
