/*
 * Gives a screen its back button on load and pops the screen when it is tapped; setUpNavBtn
 * creates the button maker that subclasses reach through navBtn() afterwards.
 */
#include "shell/QNBaseNavViewController.h"

#include "platform/ui/Hud.h"

using namespace platform::ui;

void QNBaseNavViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    setUpNavBtn();
}

void QNBaseNavViewController::setUpNavBtn() {
    navBtn_ = QNNavBtn::create();
    navigationItem().leftBarButtonItem = navBtn_->leftButtonDelegate(view(), weakAs<NavButtonDelegate>());
}

void QNBaseNavViewController::leftBtnClick() {
    if (Hud::isVisible()) Hud::dismiss();
    if (auto nav = navigationController()) nav->popViewController(false);
}
