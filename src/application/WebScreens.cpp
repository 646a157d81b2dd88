/*
 * Registers the web, forum, bean, activity and message screens with the shared router. Each
 * factory returns a new controller, and two of them first copy values from the JSON arguments into
 * it. Arguments are optional throughout: what is absent is simply not set, and the screen is
 * returned all the same. None of the factories uses the navigation controller it is passed.
 */
#include "application/WebScreens.h"

#include "core/QNCoreDataService.h"
#include "screens/QNActivityViewController.h"
#include "screens/QNMsgViewController.h"
#include "screens/QNTieBaViewController.h"
#include "screens/QNWebViewController.h"
#include "shell/QNScreenRouter.h"
#include "wallet/QNBeanRecordTableViewController.h"
#include "wallet/QNBuyViewController.h"

using platform::Json;
using platform::ui::NavigationController;

void installWebScreens() {
    auto& router = QNScreenRouter::shared();
    router.install(QNScreen::WebPage, [](const Json& args, const std::shared_ptr<NavigationController>&) {
        auto vc = std::make_shared<QNWebViewController>();
        // find() on JSON that is no object gives end(), but the check makes plain that the page
        // can be opened without arguments.
        if (args.is_object()) {
            // Type and address are taken independently, each only if it has the expected JSON
            // type. With {"type": "3", "url": "x"} the address is set and the type keeps the
            // controller's own default, because "3" is a string; get() is never asked for a
            // conversion that would throw.
            if (auto t = args.find("type"); t != args.end() && t->is_number_integer()) vc->setWebViewType(t->get<int>());
            if (auto u = args.find("url"); u != args.end() && u->is_string()) vc->setUrlStr(u->get<std::string>());
        }
        return vc;
    });
    router.install(QNScreen::Forum, [](const Json&, const std::shared_ptr<NavigationController>&) {
        return std::make_shared<QNTieBaViewController>();
    });
    router.install(QNScreen::BeanPurchase, [](const Json&, const std::shared_ptr<NavigationController>&) {
        return std::make_shared<QNBuyViewController>();
    });
    router.install(QNScreen::BeanRecords, [](const Json&, const std::shared_ptr<NavigationController>&) {
        return std::make_shared<QNBeanRecordTableViewController>();
    });
    router.install(QNScreen::ActivityList, [](const Json&, const std::shared_ptr<NavigationController>&) {
        return std::make_shared<QNActivityViewController>();
    });
    // The activity as the server lists it (a reply object of the activity list).
    router.install(QNScreen::ActivityDetail, [](const Json& args, const std::shared_ptr<NavigationController>&) {
        auto vc = std::make_shared<QNActivityDetailViewController>();
        // contains() guards the lookup, since operator[] on a const JSON object requires the key
        // to exist. Without an activity the detail screen is returned with no entity set.
        if (args.is_object() && args.contains("activity")) {
            // The raw reply object is turned into the entity here, so callers can pass on what the
            // server sent without building the entity themselves.
            vc->setActivityListEntity(QNCoreDataService::activityFromJson(args["activity"]));
        }
        return vc;
    });
    router.install(QNScreen::Messages, [](const Json&, const std::shared_ptr<NavigationController>&) {
        return std::make_shared<QNMsgViewController>();
    });
}
