/*
 * Registers factories for sign-up, password recovery and the terms page with the shared screen
 * router, each building a new controller when called. It defines the same composeAccountScreens()
 * as AccountComposition.cpp, so one program can link only one of the two.
 */
#include "application/AccountScreens.h"

#include "account/QNRegAgreementViewController.h"
#include "account/QNSendMessageViewController.h"
#include "account/QNSignUpOneViewController.h"
#include "shell/QNScreenRouter.h"

using platform::ui::NavigationController;
using platform::ui::ViewControllerPtr;

void composeAccountScreens() {
    auto& router = QNScreenRouter::shared();
    // The declared return type makes each factory return the base controller pointer instead of a
    // pointer to its own class.
    router.install(QNScreen::SignUp, [](const platform::Json&, const std::shared_ptr<NavigationController>&) -> ViewControllerPtr {
        return std::make_shared<QNSignUpOneViewController>();
    });
    // The sign-in screens preset the number typed there when it is a valid one.
    router.install(QNScreen::PasswordRecovery,
                   [](const platform::Json& args, const std::shared_ptr<NavigationController>&) -> ViewControllerPtr {
                       auto screen = std::make_shared<QNSendMessageViewController>();
                       // Checked in this order so that the key is read only from an object that
                       // has it as a string.
                       if (args.is_object() && args.contains("userTelNo") && args["userTelNo"].is_string())
                           screen->setUserTelNo(args["userTelNo"].get<std::string>());
                       return screen;
                   });
    router.install(QNScreen::Agreement, [](const platform::Json&, const std::shared_ptr<NavigationController>&) -> ViewControllerPtr {
        return std::make_shared<QNRegAgreementViewController>();
    });
}
