#pragma once

#include <functional>
#include <memory>
#include <string>

#include "sim/HttpPeer.h"

namespace sim {

class MakerCoreData;
class WifiEnvironment;

// The world's own address for a front end in another process: what the
// user does around the phone (join or leave a hotspot, look at the hotspots
// around, read a texted code) goes to the world through it. Every answer is
// JSON; a refusal has status 404 or 400 and {"error": reason}.
//   GET  /state             the device's Wi-Fi as the world sees it
//   GET  /hotspots          [{"ssid", "portal"}]
//   POST /join?ssid=NAME    joins, and answers the new state
//   POST /leave             leaves, and answers the new state
//   GET  /sms?mobile=NUMBER {"code"}: the last code texted to that number
//   POST /portals/timeout   every carrier portal ends its sessions, as its
//                           time-out would, and answers the new state
class WorldControl {
public:
    static constexpr const char* kAddress = "127.0.0.99";

    // timeOutPortals ends the carrier portals' sessions.
    WorldControl(std::shared_ptr<PeerContext> context, std::shared_ptr<WifiEnvironment> wifi,
                 std::shared_ptr<MakerCoreData> maker, std::function<void()> timeOutPortals);

    bool start(const std::string& address = kAddress);
    void stop() { peer_.stop(); }
    std::string url() const { return peer_.baseUrl(); }

private:
    void handle(const httplib::Request& req, httplib::Response& res);

    std::shared_ptr<WifiEnvironment> wifi_;
    std::shared_ptr<MakerCoreData> maker_;
    std::function<void()> timeOutPortals_;
    HttpPeer peer_;
};

}  // namespace sim
