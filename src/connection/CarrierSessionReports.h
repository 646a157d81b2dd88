#pragma once

#include <functional>
#include <memory>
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
        // The stop report's exchange ended: the portal's logout follows.
        // stopSuccess: the server took the stop.
        virtual void logoutCMCCWifi(bool stopSuccess) = 0;
        virtual void logoutChinaNetWifiStopSuccess(bool logoutSuccess, bool stopSuccess) = 0;
        // Whether the China Telecom stop report's reply is logged.
        virtual bool logsChinaNetStopReply() const { return true; }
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

    // Start reports of a lent session, and of a package session with its
    // trade id; the repeats go to the backup host.
    void startReport(const core::Carrier& carrier);
    void restartReport(const core::Carrier& carrier);
    void useCMCCPStartProtocolTradeId(const std::string& ssid, const std::string& tradeId);
    void useChinaNetPStartProtocolTradeId(const std::string& ssid, const std::string& tradeId);
    // Stop reports; the logout dispatch starts them through the carrier's
    // record.
    virtual void CMCCStopR2Protocol(bool isUserStop);
    void CMCCReStopR2Protocol(bool isUserStop);
    virtual void ChinaNetStopR2Protocol(bool isUserStop);
    void ChinaNetReStopR2Protocol(bool isUserStop);
    void startAddDurationProtocol();

    // The server took a start report, or a login again within a session
    // whose start went out: online, with the success text and a package
    // sync (the start result is the session's to write).
    void startConfirmed();

    void requestFinished(const std::shared_ptr<QNHTTPRequest>& request) override;
    void requestFailed(const std::shared_ptr<QNHTTPRequest>& request) override;

private:
    // Sends a request with this object as delegate and the tag as its
    // "RequestType"; on the backup host when asked.
    void sendTagged(const std::shared_ptr<QNBaseProcotol>& request, int tag, bool backupHost);
    // A reply's tag in the screen's numbers; 0 when it has none.
    int ownTag(const std::shared_ptr<QNHTTPRequest>& request) const;
    // Runs fn on the main loop after a while of the clock.
    void afterMain(double seconds, std::function<void(CarrierSessionReports&)> fn);
    // The China Mobile start report is repeated on the backup host after
    // 1 s; 4 s later the user is shown online. replied: the first report
    // had a reply (not the awaited one) rather than none.
    void restartCMCCReport(bool replied);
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
// background handlers carry out; the China Telecom stop's reply is not
// logged.
class HeadlessReportsScreen : public CarrierSessionReports::Screen {
public:
    bool onLoginNetwork() const override { return false; }
    void showOnline() override {}
    void showButtonEnabled(bool) override {}
    void showAddDurationEnabled(bool) override {}
    void armSessionEnd() override {}
    void logoutCMCCWifi(bool) override {}
    void logoutChinaNetWifiStopSuccess(bool, bool) override {}
    bool logsChinaNetStopReply() const override { return false; }
};

}  // namespace connection
