/*
 * Posts status changes and the overlay's dismissal to the main loop; the weakly held view is
 * checked before posting and again when the task runs, so a view destroyed in between is skipped.
 */
#include "connection/QNNewMainViewHandler.h"

#include "connection/QNConnectionStatus.h"
#include "connection/QNMainContentView.h"
#include "core/QNSettingData.h"
#include "platform/loop/MainLoop.h"
#include "platform/ui/Hud.h"

void QNNewMainViewHandler::updateStatus(int32_t n) {
    if (mainContentView.expired()) return;
    platform::MainLoop::main().post([view = mainContentView, n] {
        if (auto v = view.lock()) v->updateStatus(n);
    });
}

void QNNewMainViewHandler::setStatusConnectedOrStatusOK() {
    updateStatus(QNSettingData::isLogined() ? STATUS_NETWORK_OK : STATUS_INTERNET_DIRECT);
    platform::MainLoop::main().post([] { platform::ui::Hud::dismiss(); });
}
