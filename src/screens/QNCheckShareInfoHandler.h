#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/QNHTTPUtil.h"
#include "core/QNShareSuccessProtocol.h"
#include "core/QNSocialShareProtocol.h"

// Posted on the main thread after a successful share check. Its object is
// the share event id as a std::string, or null when the server offers no
// share event.
inline constexpr const char* kQNNotificationCheckShareInfoInBack = "QNNotificationCheckShareInfoInBack";

class QNShareSuccessDelegate {
public:
    virtual ~QNShareSuccessDelegate() = default;
    // granted: the server rewarded the reported share.
    virtual void sendShareSuccessInfoDone(bool granted) = 0;
};

// Fetches the share configuration ("config/client"), stores it (the store
// downloads its two pictures), and announces the share event; also reports
// a completed share ("coupon/executeEvent"). Its caller keeps it until the
// reply: a dropped handler hears nothing.
// Everything here runs on the main thread.
class QNCheckShareInfoHandler : public QNHTTPRequestDelegate, public std::enable_shared_from_this<QNCheckShareInfoHandler> {
public:
    static constexpr const char* kTagCheck = "Check_Share_Info_Bg";
    static constexpr const char* kTagSuccess = "Share_Success";

    static std::shared_ptr<QNCheckShareInfoHandler> create() { return std::make_shared<QNCheckShareInfoHandler>(); }

    void checkShareInfoInBackground();
    void sendShareSuccessInfo();
    // The check's request; nothing before the first check.
    const std::shared_ptr<QNSocialShareProtocol>& socialShareProtocol() const { return socialShareProtocol_; }

    void setShareDelegate(std::shared_ptr<QNShareSuccessDelegate> d) { shareDelegate_ = std::move(d); }
    std::shared_ptr<QNShareSuccessDelegate> shareDelegate() const { return shareDelegate_; }

    void requestFinished(const std::shared_ptr<QNHTTPRequest>& request) override;
    void requestFailed(const std::shared_ptr<QNHTTPRequest>& request) override;

    // The configuration text of a "config/client" reply value made JSON:
    // apostrophes become double quotes, tabs spaces, line feeds "<br>".
    static std::string rewriteConfigValue(const std::string& value);

private:
    void checkReply(const std::string& text);
    void successReply(const std::string& text);

    std::shared_ptr<QNShareSuccessDelegate> shareDelegate_;
    std::shared_ptr<QNSocialShareProtocol> socialShareProtocol_;
    std::shared_ptr<QNShareSuccessProtocol> shareSuccessProtocol_;
};
