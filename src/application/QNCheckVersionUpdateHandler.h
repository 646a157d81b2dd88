#pragma once

#include <memory>
#include <string>

#include "core/QNHTTPUtil.h"
#include "core/QNVersionUpdateProtocol.h"
#include "platform/text/Json.h"
#include "platform/ui/Alerts.h"

// Asks the maker's server whether a newer version exists. In the
// foreground an offer is shown in an alert whose "升级" opens the download
// address; in the background only "VersionUpdateNotification" is posted,
// with the object "True" (an offer) or "False".
//
// An offer is a 200 reply whose body is a JSON object with a text "url";
// an empty 200 body means the version is the newest; anything else is a
// failure. The handler lives as long as its request, and in the foreground
// as long as its alert.
class QNCheckVersionUpdateHandler : public QNHTTPRequestDelegate,
                                    public platform::ui::AlertViewDelegate,
                                    public std::enable_shared_from_this<QNCheckVersionUpdateHandler> {
public:
    static constexpr const char* kNotification = "VersionUpdateNotification";

    void checkVersionUpdate(const platform::Json& info = nullptr);
    void checkVersionUpdateInBackground();
    void showUpdateView(const platform::Json& offer);

    void alertViewClickedButtonAtIndex(platform::ui::AlertView&, int index) override;
    void requestFinished(const std::shared_ptr<QNHTTPRequest>& request) override;
    void requestFailed(const std::shared_ptr<QNHTTPRequest>& request) override;

    const std::string& urlStr() const { return urlStr_; }

    // The offer of a reply: the decoded object when the reply is one.
    static std::optional<platform::Json> offerOf(const QNHTTPRequest& reply);

private:
    void start(const char* tag);
    static bool isBackground(const QNHTTPRequest& reply);
    void failed();

    std::string urlStr_;
    std::shared_ptr<QNVersionUpdateProtocol> request_;
};
