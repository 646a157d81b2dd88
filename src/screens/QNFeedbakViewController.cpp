/*
 * Adds a titled right button to the resource page once the base class has loaded it, then pushes
 * the feedback form or pops itself, both without animation.
 */
#include "screens/QNFeedbakViewController.h"

#include "screens/QNHelpViewController.h"

void QNFeedbakViewController::viewDidLoad() {
    QNResourcePageViewController::viewDidLoad();
    navigationItem().rightBarButtonItem = navBtn()->rightButtonDelegateTitle(view(), weakAs<NavButtonDelegate>(), "反馈");
}

void QNFeedbakViewController::rightBtnClick() {
    if (auto nav = navigationController()) nav->pushViewController(std::make_shared<QNHelpViewController>(), false);
}

void QNFeedbakViewController::leftBtnClick() {
    if (auto nav = navigationController()) nav->popViewController(false);
}
