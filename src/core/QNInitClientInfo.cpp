/*
 * Starts the start-up tasks through the shared coordinator, keeps the outcome it reports and sends
 * a matching analytics event.
 */
#include "core/QNInitClientInfo.h"

#include <exception>

#include "core/QNCommon.h"

namespace {

void installEvent(const char* name) {
    try {
        QNCommon::mobClickEventAttributes(
            name, std::map<std::string, std::string>{{"appBuild", QNCommon::getAppBuild()},
                                                     {"iosVersion", QNCommon::getIOSVersion()}});
    } catch (const std::exception&) {
        // Analytics never decides the outcome of start-up.
    }
}

}  // namespace

std::shared_ptr<QNInitClientInfo> QNInitClientInfo::init() {
    auto driver = std::make_shared<QNInitClientInfo>();
    driver->startInit();
    return driver;
}

// beginRun must come first: the starters tag their requests with the run number, and a task with
// nothing to do counts itself at once. The weak pointer needs a shared owner, which init()
// provides through make_shared; without one no report would arrive.
void QNInitClientInfo::startInit() {
    isInitSuccess_ = false;
    QNManager::sharedInstance()->beginRun(weak_from_this());
    QNManager::initializeApplication();
    QNManager::initLocationWithNet();
    QNManager::initClientConfig();
}

void QNInitClientInfo::onMangerFinished() {
    isInitSuccess_ = true;
    installEvent("ios_install_success");
}

void QNInitClientInfo::onMangerFailed() {
    isInitSuccess_ = false;
    installEvent("ios_install_fail");
}
