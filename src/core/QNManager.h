#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/QNHTTPUtil.h"

// Told how a start-up run ended (names spelled so).
class QNManagerDelegate {
public:
    virtual ~QNManagerDelegate() = default;
    virtual void onMangerFinished() {}
    virtual void onMangerFailed() {}
};

// The start-up coordinator: the installation registration, the location
// lookup by IP address and the client configuration, started together by
// QNInitClientInfo. A run reports to its delegate once both the registration
// and the location task have ended: finished when both ended well, failed
// otherwise. The configuration is fetched alongside and stored when usable;
// the report does not wait for it. Each run counts afresh, so a run started
// again after a failure reports too; replies of an earlier run are still
// acted on, but no longer counted.
//
// Everything runs on the main thread.
class QNManager : public QNHTTPRequestDelegate, public std::enable_shared_from_this<QNManager> {
public:
    static constexpr const char* REQUEST_INIT_APPLICATION = "REQUEST_INIT_APPLICATION";
    static constexpr const char* REQUEST_INIT_LOCATION = "REQUEST_INIT_LOCATION";
    static constexpr const char* REQUEST_INIT_CLIENT_CONFIG = "REQUEST_INIT_CLIENT_CONFIG";

    static std::shared_ptr<QNManager> sharedInstance();

    // Each starts one task of the current run.
    static void initializeApplication();
    static void initLocationWithNet();
    static void initClientConfig();

    // Whether an installation registration is on its way to the server.
    static bool registrationUnderWay();
    // Runs then once no registration is on its way any more (at once when
    // none is), or after maxSeconds, whichever comes first. A signed request
    // that has no client id yet waits so for the one being fetched.
    static void whenRegistrationEnds(double maxSeconds, std::function<void()> then);

    // Starts a new run: the counters start from 0 and the delegate is
    // replaced (held weakly).
    void beginRun(std::weak_ptr<QNManagerDelegate> delegate);
    void setDelegate(std::weak_ptr<QNManagerDelegate> delegate) { delegate_ = std::move(delegate); }

    // Count one ended task of the current run.
    void finishedTask();
    void failedTask();
    int32_t nDealTaskCount() const { return nDealTaskCount_; }
    int32_t nFailedTaskCount() const { return nFailedTaskCount_; }

    void requestFinished(const std::shared_ptr<QNHTTPRequest>& request) override;
    void requestFailed(const std::shared_ptr<QNHTTPRequest>& request) override;

    // Tests only: a new coordinator, as in a new process.
    static void resetForTests();

private:
    void countTask(bool success);
    // The task's tag and run, read back from a reply's user information.
    static platform::Json tagFor(const char* requestType, int64_t run);
    void onRegistration(const std::shared_ptr<QNHTTPRequest>& request, bool counted);
    void onLocation(const std::shared_ptr<QNHTTPRequest>& request, bool counted);
    void onClientConfig(const std::shared_ptr<QNHTTPRequest>& request);

    std::weak_ptr<QNManagerDelegate> delegate_;
    int64_t run_ = 0;
    int32_t nDealTaskCount_ = 0;
    int32_t nFailedTaskCount_ = 0;
};
