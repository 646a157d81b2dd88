#pragma once

#include <memory>

#include "connection/LoginsScreen.h"
#include "platform/loop/MainLoop.h"

namespace core {
struct Carrier;
}

namespace connection {

class SessionLogins;
class CarrierSessionOwner;

// The end of a lent carrier session and its re-checks, decided by the
// session's own record (QNCarrierSession), not by whether its account can
// still be read: the timer at its end, the probe that finds the portal
// back, the start report owed after a restart, and the logout that ends it
// (once). The connection screen, the background fetch and a restart start
// them here; what they lead to reaches the screen through the logins and
// the status detection.
//
// Owned by the logins (SessionLogins), whose screen outlives it. Main loop;
// the probe runs off it and its result comes back while this object exists.
class LentSessionEnd : public std::enable_shared_from_this<LentSessionEnd> {
public:
    LentSessionEnd(SessionLogins& logins, LoginsScreen& screen) : logins_(logins), screen_(screen) {}

    // When the session on this hotspot has reached its end, or a logout of
    // it is under way from before (a restart, a portal that refused the
    // logout), its logout starts (once). True when it started here.
    bool endIfDue();
    // A lent session that outlived a restart before its start report went
    // out reports it now (on its hotspot, logged in).
    void resume();
    // A timer at the session's end, while the application is in front; set
    // again whenever the end may have moved.
    void arm();
    // A logged-in lent session's re-check on the hotspot of the kind: the
    // portal back means the session is gone (log in again).
    void recheck(const core::Carrier& carrier);

private:
    // The session's owner, which the logins were handed.
    CarrierSessionOwner& owner();
    void timerFired();
    // The re-check with the probe of the network type; marker is logged
    // when the portal is back.
    void recheckWithProbe(int networkType, const char* marker);

    SessionLogins& logins_;
    LoginsScreen& screen_;
    platform::TimerToken timer_;
};

}  // namespace connection
