/*
 * Runs one portal probe as a queue operation and reports it through callbacks. main() keeps a
 * fixed order: executing callback, cancel check, probe, second cancel check, then the fail or the
 * completion callback. The fields are shared with other threads under mu_, and each callback is
 * moved out before its call, so neither a callback nor the probe runs with the lock held.
 */
#include "portal/QNCheckNetworkAuthenticationOperation.h"

#include "portal/QNCMCCProtocol.h"
#include "portal/QNChinaNetProtocol.h"

void QNCheckNetworkAuthenticationOperation::setNetworkType(int networkType) {
    std::lock_guard<std::mutex> lock(mu_);
    networkType_ = networkType;
}

int QNCheckNetworkAuthenticationOperation::networkType() const {
    std::lock_guard<std::mutex> lock(mu_);
    return networkType_;
}

void QNCheckNetworkAuthenticationOperation::setCompletionHandler(Handler handler) {
    std::lock_guard<std::mutex> lock(mu_);
    completionHandler_ = std::move(handler);
}

void QNCheckNetworkAuthenticationOperation::setFailHandler(Handler handler) {
    std::lock_guard<std::mutex> lock(mu_);
    failHandler_ = std::move(handler);
}

void QNCheckNetworkAuthenticationOperation::setExecutingHandler(Handler handler) {
    std::lock_guard<std::mutex> lock(mu_);
    executingHandler_ = std::move(handler);
}

QNCheckNetworkAuthenticationOperation::Handler QNCheckNetworkAuthenticationOperation::completionHandler() const {
    std::lock_guard<std::mutex> lock(mu_);
    return completionHandler_;
}

QNCheckNetworkAuthenticationOperation::Handler QNCheckNetworkAuthenticationOperation::failHandler() const {
    std::lock_guard<std::mutex> lock(mu_);
    return failHandler_;
}

QNCheckNetworkAuthenticationOperation::Handler QNCheckNetworkAuthenticationOperation::executingHandler() const {
    std::lock_guard<std::mutex> lock(mu_);
    return executingHandler_;
}

// Each setter locks for itself, so the three are not stored in one step; call this before the
// operation is queued.
void QNCheckNetworkAuthenticationOperation::finishNetworkAuthenticationHandlerFailNetworkAuthenticationHandlerExecuting(
    Handler completion, Handler fail, Handler executing) {
    setCompletionHandler(std::move(completion));
    setFailHandler(std::move(fail));
    setExecutingHandler(std::move(executing));
}

QNCheckNetworkAuthenticationOperation::Handler QNCheckNetworkAuthenticationOperation::take(Handler& handler) {
    std::lock_guard<std::mutex> lock(mu_);
    Handler taken = std::move(handler);
    // A moved-from std::function is left in an unspecified state; the assignment makes it surely
    // empty.
    handler = nullptr;
    return taken;
}

void QNCheckNetworkAuthenticationOperation::main() {
    // Comes before the first cancel check, so a cancel made from within this callback still stops
    // the probe.
    if (Handler executing = take(executingHandler_)) executing(std::nullopt);

    if (isCancelled()) {
        if (Handler fail = take(failHandler_)) fail(std::nullopt);
        return;
    }

    std::optional<std::string> result;
    switch (networkType()) {
        case 0:
            result = QNCMCCProtocol::isNetworkAuthentication();
            break;
        case 1:
            result = QNChinaNetProtocol::isNetworkAuthentication();
            break;
        default:
            break;
    }

    // A cancel may have come while the probe ran.
    if (isCancelled()) {
        // Here the fail callback receives what the finished probe found, whereas the early exit
        // above hands over nothing.
        if (Handler fail = take(failHandler_)) fail(result);
    } else if (Handler completion = take(completionHandler_)) {
        completion(result);
    }
}
