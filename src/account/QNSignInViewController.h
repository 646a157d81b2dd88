#pragma once

#include "account/QNNewLoginViewController.h"

// The sign-in screen the Mine tab opens: QNNewLoginViewController with the
// input band as wide as its own view, and a successful sign-in that brings
// the user back to the Mine tab (selected, table reloaded, balance asked).
class QNSignInViewController : public QNNewLoginViewController {
protected:
    double inputViewWidth() override;
    void finishSignIn() override;
    void startShareCheck() override;
};
