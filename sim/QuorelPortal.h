#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/text/Json.h"
#include "sim/HttpPeer.h"
#include "sim/PortalPages.h"
#include "sim/WifiEnvironment.h"

namespace sim {

class MakerCoreData;

// The portal of the maker's own "QuorelWiFi" hotspots, over plain HTTP at
// the address the configuration names as the own portal. It serves
// - "/portal/index": where the hotspot sends a held device; by default a
//   redirect that sets a cookie, on to the login page (or the page itself);
// - "/portal/page": the login form with "username" and "password";
// - POST "/portal/auth": the login, answered with the "quorelWiFi" status
//   comment and, on success, a meta refresh to "/portal/login/online";
// - "/portal/logout/online": the logout (the refresh target with "login"
//   turned into "logout").
// A login lets the device through the hotspot; a logout holds it again.
// Accounts: those added, and "cid-uid" with the user's token for an
// installation and user the maker's server knows.
class QuorelPortal {
public:
    static constexpr const char* kSsid = "QuorelWiFi";

    QuorelPortal(std::shared_ptr<PeerContext> context, std::shared_ptr<WifiEnvironment> wifi,
                 std::shared_ptr<MakerCoreData> maker);
    ~QuorelPortal();
    QuorelPortal(const QuorelPortal&) = delete;
    QuorelPortal& operator=(const QuorelPortal&) = delete;

    bool start(const std::string& address);
    void stop();

    std::string address() const;
    std::string baseUrl() const;
    // The page the hotspot sends a held device to.
    std::string loginPageUrl() const;
    Hotspot hotspot() const;
    // The "portal" entry of the configuration that reaches this portal.
    platform::Json configOverlay() const;

    void addAccount(const std::string& username, const std::string& password);
    // Whether "/portal/index" serves the login page itself (setting its
    // cookie there) instead of redirecting to it.
    void setDirectPage(bool direct);
    // Whether its redirect names the login page by its path alone.
    void setRelativeRedirects(bool on);
    // How the success page's refresh writes the address (by default whole).
    void setLogoutShape(LogoutShape shape);
    // Scripted replies for a path ("" for every path).
    void fault(const std::string& path, Fault f) { faults_->set(path, std::move(f)); }
    void clearFaults() { faults_->clear(); }
    std::vector<std::string> sessions() const;

    struct State;

private:
    std::shared_ptr<PeerContext> context_;
    std::shared_ptr<State> state_;
    std::shared_ptr<FaultTable> faults_ = std::make_shared<FaultTable>();
    std::unique_ptr<HttpPeer> peer_;
};

}  // namespace sim
