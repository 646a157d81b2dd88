/*
 * Registers the wallet's screens with the shared router. The factories turn the optional JSON
 * arguments into settings on a new controller and return it; the scan entry instead acts on the
 * tab controller that already exists and tells the router whether it could.
 */
#include "application/WalletScreens.h"

#include "application/QNMainTabViewControllerImpl.h"
#include "shell/QNAppDelegate.h"
#include "shell/QNScreenRouter.h"
#include "wallet/QNCouponViewController.h"
#include "wallet/QNExchangedViewController.h"
#include "wallet/QNThinkBeansViewController.h"

using platform::Json;
using platform::ui::NavigationController;
using platform::ui::ViewControllerPtr;

void composeWalletScreens() {
    auto& router = QNScreenRouter::shared();
    router.install(QNScreen::Coupon, [](const Json& args, const std::shared_ptr<NavigationController>&) -> ViewControllerPtr {
        auto vc = QNCouponViewController::create();
        // The object check comes first because value() throws on any other kind of JSON; without
        // the argument the alert stays off.
        vc->setShouldAlertCouponNumChange(args.is_object() && args.value("shouldAlertCouponNumChange", false));
        return vc;
    });
    router.install(QNScreen::Package, [](const Json& args, const std::shared_ptr<NavigationController>&) -> ViewControllerPtr {
        // Page 1 is the default. {"page": 2} opens page 2, while a missing page or the string "2"
        // leaves 1, as only integers are taken.
        int page = 1;
        if (args.is_object() && args.contains("page") && args["page"].is_number_integer()) page = args["page"].get<int>();
        return QNThinkBeansViewController::initWithPageIndex(page);
    });
    router.install(QNScreen::ExchangedPackages,
                   [](const Json&, const std::shared_ptr<NavigationController>&) -> ViewControllerPtr {
                       return std::make_shared<QNExchangedViewController>();
                   });
    // The tab bar's scan of coupon codes: the reader over the tab controller.
    router.installOpener(QNScreen::QRScan, [](const Json&, const std::shared_ptr<NavigationController>&) {
        auto d = QNAppDelegate::getMainAppDelegate();
        // The delegate hands out the tab controller under another type, and the scan needs the
        // implementation class. A missing delegate, a missing controller or one of another class
        // all end as null, reported as false below.
        auto tabs = d ? std::dynamic_pointer_cast<QNMainTabViewControllerImpl>(d->getMainTabViewController()) : nullptr;
        if (!tabs) return false;
        tabs->initQRScanView();
        return true;
    });
}
