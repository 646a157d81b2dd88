/*
 * Pops the screen without animation, or does nothing outside a navigation controller.
 */
#include "screens/QNSettingHelpViewController.h"

void QNSettingHelpViewController::leftBtnClick() {
    if (auto nav = navigationController()) nav->popViewController(false);
}
