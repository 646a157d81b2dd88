#pragma once

#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/QNHTTPUtil.h"

class QNBaseProcotol;

namespace core {
struct Carrier;
}

namespace connection {

class CarrierSessionOwner;

// The carrier session's reports to the maker's server: the start (and its
// repeat on the backup host), the stop (and its repeat) and the
// add-duration request, each tagged, and what their replies lead to. The
// connection screen's logins (SessionLogins) own one; the login flows, the
// logout dispatch and the screen send through it. Which report is owed is
// the session owner's to say (CarrierSessionOwner); this sends it and hands
// the outcome on.
//
// Its owner keeps this object while replies are awaited (a request never
// keeps its delegate); what shows the outcome is held weakly, so that a
// reply after the screen has gone shows nothing and keeps no screen alive.
// Main loop.
class CarrierSessionReports : public QNHTTPRequestDelegate,
                              public std::enable_shared_from_this<CarrierSessionReports> {
public:
    // What the outcomes of the reports show and start.
    class Screen {
    public:
        virtual ~Screen() = default;
        // Whether the device is still on the network the login started on.
        virtual bool onLoginNetwork() const = 0;
        // The server took the start: online, with the success text.
        virtual void showOnline() = 0;
        virtual void showButtonEnabled(bool enable) = 0;
        virtual void showAddDurationEnabled(bool enable) = 0;
        // The session's end may have moved.
        virtual void armSessionEnd() = 0;
        // The stop report's exchange ended (or a start's chain that gives
        // the session up): carrier's portal logout follows, as its steps'
        // logoutAfterStop. stopSuccess: the server took the stop.
        virtual void logoutAfterStop(const core::Carrier& carrier, bool logoutSuccess, bool stopSuccess) = 0;
        // Whether the text of a stop report's reply is logged, where its
        // carrier logs it.
        virtual bool logsStopReplies() const { return true; }
    };

    // owner: the session's, which says what the reports go under and hears
    // when their chains end.
    CarrierSessionReports(std::weak_ptr<Screen> screen, std::shared_ptr<CarrierSessionOwner> owner)
        : screen_(std::move(screen)), owner_(std::move(owner)) {}
    // Reports that keep what shows their outcome as long as they live (a
    // background handler, which nothing else keeps). Nobody waits for them:
    // they are detached work, let go once a reply (or a timer) of theirs
    // has started nothing more. A background handler numbers its tags one
    // lower than the screen's.
    static std::shared_ptr<CarrierSessionReports> holding(std::shared_ptr<Screen> screen,
                                                          std::shared_ptr<CarrierSessionOwner> owner);
    ~CarrierSessionReports() override = default;

    // Start reports of a lent session on carrier, and of a package session
    // with its trade id; the repeats go to the backup host. The messages
    // are the carrier's steps'.
    void startReport(const core::Carrier& carrier);
    void restartReport(const core::Carrier& carrier);
    void packageStartReport(const core::Carrier& carrier, const std::string& ssid, const std::string& tradeId);
    // Stop reports of the session on carrier; the logout dispatch starts
    // them, the repeat follows a failed stop.
    virtual void stopReport(const core::Carrier& carrier, bool isUserStop);
    void restopReport(const core::Carrier& carrier, bool isUserStop);
    void startAddDurationProtocol();

    // The server took a start report, or a login again within a session
    // whose start went out: online, with the success text and a package
    // sync (the start result is the session's to write).
    void startConfirmed();

    void requestFinished(const std::shared_ptr<QNHTTPRequest>& request) override;
    void requestFailed(const std::shared_ptr<QNHTTPRequest>& request) override;

    // For a carrier's handling of its reports' replies (its steps'
    // reportAnswered): what shows their outcome, while it exists; fn on the
    // main loop after a while of the clock; and a reply's "code" (nothing
    // when the reply is no JSON object).
    std::shared_ptr<Screen> screen() const { return screen_.lock(); }
    // The session's owner, which hears when the reports' chains end.
    CarrierSessionOwner& owner() const { return *owner_; }
    void afterMain(double seconds, std::function<void(CarrierSessionReports&)> fn);
    static std::optional<int64_t> replyCode(const std::string& replyText);

private:
    // Sends a request with this object as delegate and the tag as its
    // "RequestType"; on the backup host when asked.
    void sendTagged(const std::shared_ptr<QNBaseProcotol>& request, int tag, bool backupHost);
    // A reply's tag in the screen's numbers; 0 when it has none.
    int ownTag(const std::shared_ptr<QNHTTPRequest>& request) const;
    void addDurationFinished(const std::string& replyText);
    void onFinished(const std::shared_ptr<QNHTTPRequest>& request);
    void onFailed(const std::shared_ptr<QNHTTPRequest>& request);
    // Background reports whose reply or timer started nothing since
    // sentBefore are over.
    void letGoIfIdle(int sentBefore);

    std::weak_ptr<Screen> screen_;
    std::shared_ptr<CarrierSessionOwner> owner_;
    std::shared_ptr<Screen> held_;
    // Requests and timers started, for letGoIfIdle.
    int sent_ = 0;
    // Added to the screen's tag numbers on the way out, taken off a reply's.
    int tagShift_ = 0;
};

// What the reports show where no screen shows them, in the background:
// nothing but the portal logout that follows a stop report, which the
// background handlers carry out; a stop's reply is not logged.
class HeadlessReportsScreen : public CarrierSessionReports::Screen {
public:
    bool onLoginNetwork() const override { return false; }
    void showOnline() override {}
    void showButtonEnabled(bool) override {}
    void showAddDurationEnabled(bool) override {}
    void armSessionEnd() override {}
    void logoutAfterStop(const core::Carrier&, bool, bool) override {}
    bool logsStopReplies() const override { return false; }
};

}  // namespace connection
