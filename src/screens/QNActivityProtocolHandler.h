#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "core/QNActivityProtocol.h"
#include "core/QNHTTPUtil.h"
#include "platform/text/Json.h"

// Sends the activity list request ("activ/activityList") and turns its reply
// into one of two blocks: the success block gets the reply's array, the
// failure block gets nothing. Both blocks are cleared once either ran.
//
// The request object is made on first use and sent again for every later
// call, so its parameters are those of the moment it was made; a call while
// a reply is outstanding replaces the blocks, and only the last caller hears
// back. Its owner keeps it until the reply; the request does not.
class QNActivityProtocolHandler : public QNHTTPRequestDelegate,
                                  public std::enable_shared_from_this<QNActivityProtocolHandler> {
public:
    using Block = std::function<void(const std::optional<platform::Json>&)>;

    static constexpr double kTimeoutSeconds = 7.0;
    static constexpr const char* kRequestType = "Activity_List";

    // Starts the request, then keeps both blocks.
    void finishGetActivityListHandlerFailGetActivityListHandler(Block success, Block fail);
    // Stops the running request: neither block runs for it, and both are
    // dropped.
    void stopRequestActivityList();

    void requestFinished(const std::shared_ptr<QNHTTPRequest>& request) override;
    void requestFailed(const std::shared_ptr<QNHTTPRequest>& request) override;

    const std::shared_ptr<QNActivityProtocol>& activityProtocolRequest() const { return activityProtocolRequest_; }

private:
    void fail();

    std::shared_ptr<QNActivityProtocol> activityProtocolRequest_;
    Block successHandler_;
    Block failHandler_;
};
