// The connection screen's own request, the purchased-package sync, and the
// add-duration button, whose request goes with the session's reports.

#include "connection/ConnectionHelpers.h"
#include "connection/QNNewMainViewController.h"
#include "core/QNCommon.h"
#include "core/QNPfsyncProtocol.h"
#include "core/QNSettingData.h"
#include "platform/l10n/Localizer.h"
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
        logins_->setPfsyncList(QNPfsyncList::fromSyncReply(request->responseString));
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
        logins_->reports().startAddDurationProtocol();
    } else {
        connection::showAlertMessage(platform::Localizer::shared().format("QNHasEnoughTime", remainder, fee));
    }
}
