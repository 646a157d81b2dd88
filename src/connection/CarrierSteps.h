#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/Carrier.h"

class QNBaseProcotol;
class QNCarrierTableCell;
class QNCountBean;
struct QNCarrierCardKind;

// The part of a carrier that needs the connection screen, beside its record
// (core/Carrier.h): its login and logout steps, its session reports and its
// card. One row per carrier (the own hotspot's included), kept beside the
// carrier's logins; every part of the screen finds it from the record and
// none names a carrier. This file sits below the rest of src/connection,
// which it only names.
namespace connection {

using core::Carrier;

class CarrierTarget;
class LoginTarget;
class CarrierSessionReports;
class CarrierSessionOwner;

// How a logout begins: with the stop report to the maker's server, whose
// reply leads to the portal logout, or at the portal at once.
enum class LogoutStart { StopReport, Portal };

// A lent session's reports, each under its tag in the record (the repeats
// on the backup host).
enum class SessionReport { Start, Restart, Stop, Restop };

// A carrier's card off the hotspot: its kind, the table's reuse identifier,
// the cell and its unfolded height.
struct CarrierCard {
    const QNCarrierCardKind* kind;
    const char* reuseIdentifier;
    std::shared_ptr<QNCarrierTableCell> (*make)(const char* reuseIdentifier);
    double (*expandHeight)();
};

struct CarrierSteps {
    int kind;  // the record's
    // The status after the probe before a login failed with result ("1" to
    // "3"); packageLogin: the login of a purchased package.
    int32_t (*probeErrorStatus)(const std::string& result, bool packageLogin);
    // Starts its login on the screen, or says why there is none.
    void (*login)(CarrierTarget& target);
    // The login's step after its probe with a lent account, and with a
    // package card; then the card login at the portal's address. Nothing
    // where the carrier has no such road.
    void (*lentLoginAfterProbe)(LoginTarget& target, const std::string& result,
                                const std::shared_ptr<QNCountBean>& account);
    void (*packageLoginAfterProbe)(LoginTarget& target, const std::string& result);
    void (*packageLoginAt)(LoginTarget& target, const std::string& loginUrl);
    // How its logout begins: asked for by the user, or on its own (a lent
    // session's end, an expired package, the background handler).
    LogoutStart (*logoutStart)(const CarrierSessionOwner& owner, bool userAsked);
    // The stop report of the session sessionId (userStop: the user ended
    // it), the same message on both hosts; nothing where it reports none.
    std::shared_ptr<QNBaseProcotol> (*stopMessage)(const std::string& sessionId, bool userStop);
    // The portal logout on the screen without a stop report to wait for
    // (stopSent: it went out before, or the session's start never did).
    void (*portalLogout)(LoginTarget& target, bool stopSent);
    // The portal logout once the stop report's exchange ended; stopSuccess:
    // the server took the stop.
    void (*logoutAfterStop)(LoginTarget& target, bool logoutSuccess, bool stopSuccess);
    // The same two without the screen, for owner's session; nothing where
    // the background has no logout for it.
    void (*backgroundStopReport)(const std::shared_ptr<CarrierSessionOwner>& owner);
    void (*backgroundPortalLogout)(const std::shared_ptr<CarrierSessionOwner>& owner);
    // The re-check of a logged-in lent session: logged when the portal is
    // back; and whether it wants the lent mark beside the saved account.
    const char* recheckMarker;
    bool recheckNeedsLentMark;
    // Logged out with a lent account saved: the login starts at once, not
    // after a moment.
    bool lentLoginAtOnce;
    // An expired package's logout goes through the logins after a moment,
    // not through the network check at once.
    bool expiryLogoutDeferred;
    // The start report of the session sessionId, the same message on both
    // hosts; nothing where it reports none.
    std::shared_ptr<QNBaseProcotol> (*startMessage)(const std::string& sessionId);
    // A package login's report (the package's start with its trade id): its
    // log line, and whether a start report with no session id goes first.
    const char* packageStartLine;
    bool packageReportsStart;
    // What the reply to one of its session reports leads to (reply: the
    // reply's text; nothing when the exchange failed, on which the report
    // closes the overlay itself where it is to go).
    void (*reportAnswered)(CarrierSessionReports& reports, SessionReport report,
                           const std::optional<std::string>& reply);
    // Whether the portal's logout of a session on it can still be tried from
    // here (the address or form it needs is kept); nothing where it always
    // can.
    bool (*portalLogoutKept)();
    // Its card off the hotspot; nothing where it has none.
    const CarrierCard* card;
};

// The rows, each beside its carrier's logins.
extern const CarrierSteps kCmccSteps;
extern const CarrierSteps kChinaNetSteps;
extern const CarrierSteps kOwnSteps;

// The steps of carrier, and the record of a row.
const CarrierSteps& stepsOf(const Carrier& carrier);
const Carrier& carrierOf(const CarrierSteps& steps);

}  // namespace connection
