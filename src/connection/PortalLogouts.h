#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace core {
struct Carrier;
}

// The carrier portal logouts, shared by the connection screen and the
// background logout handlers. Called on the main thread; the portal's
// exchanges run on the shared pool and the outcome is shown on the main
// loop once they end.
namespace connection {

class CarrierSessionOwner;

// Where the logout tells its outcome; an empty function tells nobody (the
// background handler has no screen).
struct LogoutTarget {
    // The owner of the session the logout ends, which hears how it ended.
    std::shared_ptr<CarrierSessionOwner> owner;
    // The portal let the device go, or the session can no longer be taken
    // for this application's.
    std::function<void()> loggedOut;
    std::function<void(bool)> enableButton;
};

// Portal logouts whose exchanges run or whose outcome is not yet shown.
int portalLogoutsInFlight();

// The log lines that name the caller: at the start (with the logout
// address) and around the reply's text.
struct PortalLogoutLines {
    const char* start;
    const char* replyStart;
    const char* replyEnd;
};

// The portal logouts of a session on carrier, by what its login kept; the
// carrier names the session, its failure records and its events.
//
// The logout address (China Telecom): a GET of it, whose WISPr reply says
// 150 when the session is over. Without a saved logout address nothing is
// sent and the logout counts as failed ("1003", as a failed exchange does).
// stopHeard says whether the maker answered the stop report before it (a
// stop it did not is owed until it does); logoutFailTime, when given, is
// when the logout ended for the next grant request to tell the server.
void logoutByAddress(const core::Carrier& carrier, bool stopHeard, std::optional<int64_t> logoutFailTime,
                     const PortalLogoutLines& lines, const LogoutTarget& target);

// The logout form (China Mobile): posted by the engine its host chooses,
// once more after a second when refused. stopSuccess says whether the
// maker's server took the stop report; alertEverySession shows the refusal
// after a confirmed stop whatever the session's account (the background
// handler), where the screen shows it only for a lent-account session.
void logoutByForm(const core::Carrier& carrier, bool stopSuccess, bool alertEverySession, const LogoutTarget& target);

}  // namespace connection
