#include "account/QNSignInViewController.h"

#include "core/QNSettingData.h"
#include "shell/QNAppDelegate.h"

double QNSignInViewController::inputViewWidth() { return view()->frame().width; }

void QNSignInViewController::finishSignIn() {
    // Back on the Mine tab, which reloads and asks for the balance.
    if (auto d = QNAppDelegate::getMainAppDelegate()) {
        if (auto tabs = d->getMainTabViewController()) tabs->selectAtIndex(1);
    }
    popSelf();
}

void QNSignInViewController::startShareCheck() {
    QNSettingData::saveShouldShowShareView(false);
    QNNewLoginViewController::startShareCheck();
}
