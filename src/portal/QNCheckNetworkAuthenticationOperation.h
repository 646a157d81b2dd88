#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/loop/OperationQueue.h"

// Runs a captive-portal probe off the main thread and hands its result to
// callbacks, on the queue's thread: completionHandler when the probe ended
// and the operation was not cancelled, failHandler when it was cancelled
// (exactly one of the two), executingHandler once when it starts. Each
// callback is called at most once and let go after its call.
class QNCheckNetworkAuthenticationOperation : public platform::Operation {
public:
    using Handler = std::function<void(const std::optional<std::string>&)>;

    // 0 the China Mobile probe, 1 the China Telecom probe; any other value
    // runs no probe and completes with nothing.
    void setNetworkType(int networkType);
    int networkType() const;

    void setCompletionHandler(Handler handler);
    void setFailHandler(Handler handler);
    void setExecutingHandler(Handler handler);
    Handler completionHandler() const;
    Handler failHandler() const;
    Handler executingHandler() const;
    void finishNetworkAuthenticationHandlerFailNetworkAuthenticationHandlerExecuting(Handler completion, Handler fail,
                                                                                     Handler executing);

    void main() override;

private:
    // Takes the handler out, so that it runs at most once.
    Handler take(Handler& handler);

    mutable std::mutex mu_;
    int networkType_ = 0;
    Handler completionHandler_;
    Handler failHandler_;
    Handler executingHandler_;
};
