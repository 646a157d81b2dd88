#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/text/Json.h"

class QNBaseProcotol;
class QNHTTPRequestDelegate;
class QNPfsyncBean;
struct QNHTTPRequest;

// Small helpers the connection screen and its flows share.
namespace connection {

// What a package session shows under its title: the package's name and
// when it expires; empty without a package.
std::string packageSummary(const std::shared_ptr<QNPfsyncBean>& package);

// The analytics attributes of the login and logout flows: the carrier word,
// the user's province code and city, and, for the carrier flows, the host
// of the portal address used.
std::map<std::string, std::string> locationAttributes(const std::string& carrier,
                                                      const std::optional<std::string>& wlanHost = std::nullopt);

// The activity of the connected page: "iconImgUrl", "title", "summary" and
// "clickUrl"; an empty object when there is none.
platform::Json connectedPageActivity();

// Lets go of an object on the main loop: a background thread that held the
// last reference to a screen must not destroy its views there.
void releaseOnMain(std::shared_ptr<void> object);

// One piece of work counted in pending (the screen's count of work handed
// off the loop) until the returned token goes: a hand-back to the main loop
// that holds it is counted until it has run (or been dropped), so that the
// count never reads none between a worker's end and the step it handed back.
std::shared_ptr<void> countedIn(const std::shared_ptr<std::atomic<int>>& pending);

// The "RequestType" tag a request carries in its user information; 0 when
// it has none.
int requestTag(const std::shared_ptr<QNHTTPRequest>& request);
// Sends a report signed, asynchronously, tagged for its delegate; on the
// maker's backup address when asked.
void sendTagged(const std::shared_ptr<QNBaseProcotol>& request, std::shared_ptr<QNHTTPRequestDelegate> delegate, int tag,
                bool backupHost);

// A one-button alert titled "QNAlertTitle" with the localized text of key.
void showLocalizedAlert(const std::string& key);
// The same with a message given as it is.
void showAlertMessage(const std::string& message);

// A lent account's grant (seconds), less a margin, is how long it is saved
// here, in whole minutes; nothing when the grant is unknown or too short to
// leave any.
std::optional<int64_t> lentTimeOutMinutes(std::optional<int64_t> grantedSeconds);

}  // namespace connection
