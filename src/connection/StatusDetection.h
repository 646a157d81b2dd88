#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "connection/QNConnectionStatus.h"
#include "platform/loop/OperationQueue.h"

namespace connection {

class CarrierSessionOwner;

// What happened to the session on the hotspot, as the logins, the logouts,
// the re-checks and the background handlers tell it. They say what
// happened; the status it gives is the detection's to decide (report).
struct SessionOutcome {
    enum class Kind {
        // A login went through, or a re-check found the session still open.
        LoggedIn,
        // No session of this application is open here: the portal let the
        // device go, or none was opened.
        LoggedOut,
        // The device left the hotspot while its login ran.
        LeftHotspot,
        // The portal lets the device through on a session that is not this
        // application's: the internet is reachable, with nothing to log in
        // to or out of.
        LetThrough,
        // The probe before a login failed.
        ProbeFailed,
    };
    // Most outcomes are told by their kind alone.
    SessionOutcome(Kind k) : kind(k) {}
    // Each carrier words a failed probe its own way: status is its word.
    static SessionOutcome probeFailed(int32_t status) {
        SessionOutcome o(Kind::ProbeFailed);
        o.probeStatus = status;
        return o;
    }

    Kind kind;
    // ProbeFailed: the status the carrier gives its failed probe.
    int32_t probeStatus = STATUS_NETWORK_ERROR;
};

// The connection screen's status: the one place it is stored, and the
// detections that turn the current network and a portal probe into it.
// Owned by the screen, which draws what is published here.
//
// Threads: a detection runs its probe off the main loop (a thread of its
// own, the shared pool, or the China Telecom probe queue); the status, the
// network type and the busy flag are shared with those threads. Anything
// that touches a view runs on the main loop.
class StatusDetection {
public:
    // What a detection needs of the screen that owns it.
    class Screen {
    public:
        // Runs fn with the detection on the main loop while the screen
        // exists; callable from any thread.
        using Poster = std::function<void(std::function<void(StatusDetection&)>)>;
        virtual ~Screen() = default;
        // Draws n; main loop only.
        virtual void drawStatus(int32_t n) = 0;
        // The action button; main loop only.
        virtual void setButtonEnabled(bool enable) = 0;
        virtual Poster poster() = 0;
        // The screen itself, held by work off the loop (let go of on the
        // main loop); null once it is going away.
        virtual std::shared_ptr<void> hold() = 0;
    };

    // owner: the session's, which says whether the application holds a
    // session here; pending counts the work handed off the loop not yet
    // ended; probeQueue runs the China Telecom probe.
    StatusDetection(Screen& screen, std::shared_ptr<const CarrierSessionOwner> owner,
                    std::shared_ptr<std::atomic<int>> pending, std::shared_ptr<platform::OperationQueue> probeQueue);
    ~StatusDetection();
    StatusDetection(const StatusDetection&) = delete;
    StatusDetection& operator=(const StatusDetection&) = delete;

    // Statuses after which an open internet means the user got online
    // without the application's login.
    static bool isDetectionStatus(int32_t status);

    int32_t status() const { return status_.load(); }
    uint32_t networkStatus() const { return networkStatus_.load(); }
    void setNetworkStatus(uint32_t status) { networkStatus_ = status; }
    void updateNetWorkStatus();
    bool isGettingStattus() const;

    // What happened to the session, turned into the status it gives: the
    // one way a status comes from outside the detections. Stored at once,
    // drawn on the main loop; it supersedes any detection running.
    void report(const SessionOutcome& outcome);
    // The status an outcome gives.
    static int32_t statusOf(const SessionOutcome& outcome);
    // A status stored and drawn as it is, superseding any detection running
    // (report's, and a test's starting point).
    void publish(int32_t n);
    // Status 0 at the start of a detection: drawn, but it supersedes nothing.
    void showChecking();

    // A detection off the main loop, on the shared pool.
    void checkStatus();
    // The detection itself; checkStatus runs it off the main loop.
    void getNetType();
    // The detection after the network changed. whileBusy runs once the busy
    // flag is taken (not at all when a detection is running), before the
    // probe.
    void detectAfterReachabilityChange(const std::function<void()>& whileBusy);

    // Off the loop, decides between 2, 3 and 4 once a probe found the
    // internet reachable (its own probe runs on the calling thread).
    void setStatusConnectedOrStatusOK();
    // The first step of the same on the main loop: logged in gives 2 at once
    // (true); otherwise the caller runs probeOnline off the loop and hands
    // the answer to statusAfterOnlineProbe.
    bool settleLoggedIn();
    struct OnlineProbe {
        bool online = false;
        bool viaWifi = false;
    };
    static OnlineProbe probeOnline();
    void statusAfterOnlineProbe(OnlineProbe p) { statusAfterOnlineProbe(p, Detection{}); }

    // Runs a probe operation (0 China Mobile, 1 China Telecom) for a
    // re-check of a logged-in session: the action button is disabled while
    // it runs and enabled again when it ends, also when the operation is
    // cancelled; onResult gets the result on the main loop while the screen
    // exists. Returns the operation, which may be cancelled.
    std::shared_ptr<platform::Operation> recheckWithProbe(int networkType,
                                                          std::function<void(const std::string&)> onResult);

private:
    // Which detection a status comes from. Generation 0 is no detection: a
    // login, a logout or a reply, which supersedes any detection running.
    struct Detection {
        uint64_t generation = 0;
        // The network (its SSID, empty off Wi-Fi) the detection was started
        // on: its probe's answer says nothing of another one.
        std::string network;
    };
    // The log lines of one probe's results, and the hotspot kind it serves.
    struct ProbeReading {
        int kind;
        const char* authenticated;
        const char* direct;
        const char* failures[3];
        const char* portal;
        const char* marker;
    };

    // Takes the busy flag and starts a new detection; nothing when one of
    // the same network is running. One running for a network the device
    // has left is superseded: the new one takes the flag.
    std::optional<Detection> beginDetection();
    // Lets go of the busy flag, unless a later detection has taken it.
    void endDetection(const Detection& d);
    // Whether d's results still count: no other status has superseded it
    // and the device is still on its network.
    bool isCurrent(const Detection& d) const;
    // Stores and draws n unless d no longer counts; false when dropped.
    bool applyStatus(int32_t n, const Detection& d);
    // Draws status n, the seq-th status stored.
    void draw(int32_t n, uint64_t seq);
    void enableButton(bool enable);
    void dismissHud();
    // Runs fn with this detection on the main loop: at once on it; from the
    // thread of a detection off the loop, with the rest of what that
    // detection leaves there (offLoop); from any other thread, posted.
    void onLoop(std::function<void(StatusDetection&)> fn);
    // Runs detect off the main loop with the screen held; what it leaves
    // for the main loop is handed over there in one go when it ends, and the
    // screen let go of there.
    void offLoop(std::function<void()> detect);
    void probeByKind(int kind, const Detection& d, const char* otherBefore, const char* otherAfter);
    // The probe of a China Mobile or own hotspot, off the loop with the busy
    // flag held; ends the detection.
    void probeOffMain(int kind, const Detection& d);
    void getCMCCNetType(const Detection& d);
    void getQuorelWifiNetType(const Detection& d);
    void getChinaNetNetType(const Detection& d);
    void updateStatusWithNetTypeResult(const std::string& result, const Detection& d);
    // The status a probe result gives on the own or the China Telecom
    // hotspot (and, through the China Telecom probe, on any other network).
    void statusFromProbe(const std::string& result, const Detection& d, const ProbeReading& reading);
    void setStatusConnectedOrStatusOK(const Detection& d);
    // What follows setStatusConnectedOrStatusOK's own probe.
    void statusAfterOnlineProbe(OnlineProbe p, const Detection& d);

    Screen& screen_;
    std::shared_ptr<const CarrierSessionOwner> owner_;
    std::shared_ptr<std::atomic<int>> pending_;
    std::shared_ptr<platform::OperationQueue> probeQueue_;
    std::shared_ptr<platform::OperationQueue> recheckQueue_;
    std::atomic<int32_t> status_{STATUS_CHECKING};
    std::atomic<uint32_t> networkStatus_{0};
    mutable std::mutex lock_;  // the busy flag, its holder and the detection generation
    bool isGettingStattus_ = false;
    uint64_t busyGeneration_ = 0;  // the detection holding the busy flag
    std::string busyNetwork_;      // and the network it detects
    // A detection of the busy network was asked for meanwhile, and left to
    // the busy one's answer; and the last status a detection applied, with
    // its generation.
    bool askedWhileBusy_ = false;
    std::optional<std::pair<uint64_t, int32_t>> lastApplied_;
    uint64_t generation_ = 0;
    std::atomic<uint64_t> drawSeq_{0};
};

}  // namespace connection
