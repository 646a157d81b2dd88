// The connection screen's own request, the purchased-package sync, and what
// the session's reports (CarrierSessionReports) show on the screen.

#include "connection/ConnectionHelpers.h"
#include "connection/QNNewMainViewController.h"
#include "core/QNCommon.h"
#include "core/QNPfsyncProtocol.h"
#include "core/QNSettingData.h"
#include "platform/l10n/Localizer.h"
#include "platform/loop/MainLoop.h"
#include "platform/ui/Hud.h"
#include "wallet/QNPfsyncList.h"

using namespace platform::ui;

void QNNewMainViewController::updateData(int tag) {
    if (QNSettingData::getUserID().empty()) return;
    connection::sendTagged(std::make_shared<QNPfsyncProtocol>(std::string("[]")),
                           std::dynamic_pointer_cast<QNHTTPRequestDelegate>(shared_from_this()), tag, false);
}

void QNNewMainViewController::requestFinished(const std::shared_ptr<QNHTTPRequest>& request) {
    Hud::dismiss();
    if (connection::requestTag(request) == REQUEST_TYPE_PACKAGE_SYNC) {
        pfsyncList_ = QNPfsyncList::fromSyncReply(request->responseString);
    }
}

void QNNewMainViewController::requestFailed(const std::shared_ptr<QNHTTPRequest>& request) {
    // A failed package sync keeps the list it had and shows nothing; the
    // overlay of a login it may have come with stays.
    if (connection::requestTag(request) != REQUEST_TYPE_PACKAGE_SYNC) Hud::dismiss();
}

void QNNewMainViewController::onTouchuAddDurationFunction(const std::shared_ptr<platform::ui::Button>&) {
    const int32_t remainder = QNSettingData::getRemainderTime();
    const int64_t fee = QNSettingData::getR2FeeDefaultDuration();
    if (remainder < fee) {
        mainContentView_->updateAddDurationBtnEnable(false);
        Hud::show(platform::Localizer::shared().text("QNAddDurationing"), HudMask::Clear);
        reports_->startAddDurationProtocol();
    } else {
        connection::showAlertMessage(platform::Localizer::shared().format("QNHasEnoughTime", remainder, fee));
    }
}

void QNNewMainViewController::showOnline() {
    // The status first: a logged-in session's status dismisses the
    // overlay, and the success text must outlast that.
    setStatusConnectedOrStatusOK();
    onMain([](QNNewMainViewController& s) {
        Hud::showSuccess(platform::Localizer::shared().text("QNGetOnlineSuccess"));
        if (s.mainContentView_) s.mainContentView_->updateBtnEnable(true);
    });
}

void QNNewMainViewController::showAddDurationEnabled(bool enable) {
    if (mainContentView_) mainContentView_->updateAddDurationBtnEnable(enable);
}

void QNNewMainViewController::afterMain(double seconds, std::function<void(QNNewMainViewController&)> fn) {
    std::weak_ptr<ViewController> weak = weak_from_this();
    platform::MainLoop::main().postAfter(seconds, [weak, fn = std::move(fn)] {
        if (auto s = std::static_pointer_cast<QNNewMainViewController>(weak.lock())) fn(*s);
    });
}
