#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/text/Json.h"
#include "sim/HttpPeer.h"
#include "sim/PortalPages.h"
#include "sim/WifiEnvironment.h"

namespace sim {

class CertAuthority;
class MakerCoreData;
class MakerR2Data;

// The China Telecom portal of the "ChinaNet" hotspot, over TLS on two
// addresses: the portal host and the WISPr host (one server logic behind
// both). It serves
// - "/WlanPortalPap/index.jsp": the page a held device is sent to, carrying
//   a WISPr Redirect message whose LoginURL is scripted (relative by default);
// - POST "/login": the WISPr login ("UserName", "Password"), answered with an
//   AuthenticationReply, 50 and a LogoffURL or 100;
// - "/logout": the WISPr logout, a LogoffReply with 150;
// - "/": the frame page of the 安徽, 云南 and 陕西 portals, frame "mainFrame";
// - POST "/authServlet": their login, a first post ("UserName1", ...) and a
//   second ("Username", ...) answered with the "form1" logout form and a WISPr
//   AuthenticationReply, or refused with a "login_fail" Location;
// - "/logoutServlet": their logout.
// A login lets the device through the hotspot; a logout holds it again.
// Accounts: those added, the China Telecom account the maker's server
// lends, and the accounts of the packages it sold, each with "@" and the
// realm.
class ChinaNetPortal {
public:
    static constexpr const char* kSsid = "ChinaNet";
    static constexpr const char* kRealm = "ctwlan.sim.example";
    static constexpr const char* kLoginPagePath = "/WlanPortalPap/index.jsp";
    static constexpr const char* kFramePath = "/wlanportal/ah/login.jsp";

    ChinaNetPortal(std::shared_ptr<PeerContext> context, std::shared_ptr<WifiEnvironment> wifi,
                   std::shared_ptr<MakerR2Data> r2, std::shared_ptr<MakerCoreData> core = nullptr);
    ~ChinaNetPortal();
    ChinaNetPortal(const ChinaNetPortal&) = delete;
    ChinaNetPortal& operator=(const ChinaNetPortal&) = delete;

    // Issues the portal's certificate with ca into dir and starts both peers
    // on free ports. False when any of it fails; nothing runs then.
    bool start(CertAuthority& ca, const std::string& dir, const std::string& portalAddress,
               const std::string& wisprAddress);
    void stop();

    // "127.0.0.70:41234", as the configuration names the hosts.
    std::string portalHost() const;
    std::string wisprHost() const;
    // The page the hotspot sends a held device to.
    std::string loginPageUrl() const;
    Hotspot hotspot() const;
    // The "portal" entries of the configuration that reach this portal: its
    // two hosts, the realm, and whitelist with its first two entries (the
    // portal host and the WISPr host) replaced by the two addresses.
    platform::Json configOverlay(std::vector<std::string> whitelist) const;

    // A full account name, realm included ("13300001111@ctwlan.sim.example").
    void addAccount(const std::string& username, const std::string& password);
    // The LoginURL text of the login page's WISPr message, written into the
    // XML as given ("&amp;" stays); empty leaves the element out.
    void setLoginUrlText(const std::string& text);
    // Scripted replies for a path of both hosts ("" for every path).
    void fault(const std::string& path, Fault f) { faults_->set(path, std::move(f)); }
    void clearFaults() { faults_->clear(); }
    // Sessions logged in and not yet out.
    std::vector<std::string> sessions() const;
    // Every session ends as the portal's time-out ends one: the device is
    // held again, and a logout of such a session answers that it was taken
    // offline already ("您已自动下线").
    void endSessions();
    // A WISPr login of a device the portal already lets through is refused
    // (100, "您已在线，请勿重复登录"), its LogoffURL the one offered (nothing:
    // the repeat opens a session as a first login does, the default).
    void refuseRepeat(std::optional<RepeatLogout> offered);
    // How the WISPr replies write the LogoffURL (by default whole).
    void setLogoutShape(LogoutShape shape);

    struct State;

private:
    std::shared_ptr<PeerContext> context_;
    std::shared_ptr<State> state_;
    std::shared_ptr<FaultTable> faults_ = std::make_shared<FaultTable>();
    std::unique_ptr<HttpPeer> portal_;
    std::unique_ptr<HttpPeer> wispr_;
};

}  // namespace sim
