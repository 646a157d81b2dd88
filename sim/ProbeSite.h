#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/HttpPeer.h"
#include "sim/WifiEnvironment.h"

namespace sim {

// The public web sites whose "/favicon.ico" tells the device whether it is
// online. Reached directly they serve the icon; on a hotspot that holds the
// device, its portal answers in their place with a redirect to the login
// page (or what portalReply scripts for that hotspot). With no network at
// all the connection is dropped at once. The raw-socket probe's
// absolute-form request ("GET http://host/favicon.ico HTTP/1.1") is
// answered like the HTTP client's, faults included.
class ProbeSite {
public:
    static constexpr const char* kIconPath = "/favicon.ico";
    static constexpr const char* kIconType = "image/x-icon";

    ProbeSite(std::shared_ptr<PeerContext> context, std::shared_ptr<WifiEnvironment> wifi);

    // One site per address, each on a free port.
    bool start(const std::vector<std::string>& addresses);
    void stop();

    std::vector<std::string> urls() const;

    // Replies scripted for a path of both sites, in place of the above.
    void fault(const std::string& path, Fault f) { faults_->set(path, std::move(f)); }
    void clearFaults() { faults_->clear(); }

    // What the portal of that hotspot answers a held device in place of the
    // redirect: a portal page with status 200, another status, silence...
    void portalReply(const std::string& ssid, Fault f) { portalReplies_->set(ssid, std::move(f)); }
    void clearPortalReplies() { portalReplies_->clear(); }

    static const std::string& iconBytes();

private:
    std::shared_ptr<PeerContext> context_;
    std::shared_ptr<WifiEnvironment> wifi_;
    std::shared_ptr<FaultTable> faults_ = std::make_shared<FaultTable>();
    std::shared_ptr<FaultTable> portalReplies_ = std::make_shared<FaultTable>();  // by SSID
    std::vector<std::unique_ptr<HttpPeer>> sites_;
};

}  // namespace sim
