/*
 * Turns HTTP requests from another process into actions on the simulated world. Once start() has
 * run, the peer hands each request it passes on to handle(), which chooses a branch by path and by
 * whether the method is POST, works on the shared Wi-Fi environment or maker data, and replies
 * through answer(). Branches that change something read the Wi-Fi state again afterwards, so the
 * reply shows the result.
 */
#include "sim/WorldControl.h"

#include <httplib.h>

#include "platform/text/Json.h"
#include "sim/MakerRoutesCore.h"
#include "sim/WifiEnvironment.h"

namespace sim {

namespace {

using platform::Json;

Json stateJson(const platform::WifiState& s) {
    return Json{{"ssid", s.ssid},
                {"bssid", s.bssid},
                {"ipv4", s.ipv4},
                {"reachable", s.reachable},
                {"viaWifi", s.viaWifi},
                {"viaCellular", s.viaCellular}};
}

void answer(httplib::Response& res, const Json& body, int status = 200) {
    res.status = status;
    res.set_content(platform::dumpJson(body), "application/json; charset=utf-8");
}

}  // namespace

// The peer's callback captures this, so the object must not move while it serves. peer_ is
// declared last: the members that handle() uses are built before it and destroyed after it.
WorldControl::WorldControl(std::shared_ptr<PeerContext> context, std::shared_ptr<WifiEnvironment> wifi,
                           std::shared_ptr<MakerCoreData> maker, std::function<void()> timeOutPortals)
    : wifi_(std::move(wifi)),
      maker_(std::move(maker)),
      timeOutPortals_(std::move(timeOutPortals)),
      peer_("control", std::move(context), std::make_shared<FaultTable>(),
            [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); }) {}

bool WorldControl::start(const std::string& address) { return peer_.start(address); }

void WorldControl::handle(const httplib::Request& req, httplib::Response& res) {
    // The method counts too: a POST to /state matches no branch and ends in the 400 below.
    const bool post = req.method == "POST";
    if (req.path == "/state" && !post) {
        answer(res, stateJson(wifi_->state()));
    } else if (req.path == "/hotspots" && !post) {
        Json list = Json::array();
        for (const Hotspot& h : wifi_->hotspots()) list.push_back(Json{{"ssid", h.ssid}, {"portal", h.hasPortal()}});
        answer(res, list);
    } else if (req.path == "/join" && post) {
        const std::string ssid = req.get_param_value("ssid");
        if (!wifi_->joinNetwork(ssid)) {
            answer(res, Json{{"error", "no hotspot named \"" + ssid + "\" (try hotspots)"}}, 404);
        } else {
            answer(res, stateJson(wifi_->state()));
        }
    } else if (req.path == "/leave" && post) {
        wifi_->leaveNetwork();
        answer(res, stateJson(wifi_->state()));
    } else if (req.path == "/portals/timeout" && post) {
        // Calling an empty std::function would throw; without a callback the request just answers
        // the state.
        if (timeOutPortals_) timeOutPortals_();
        answer(res, stateJson(wifi_->state()));
    } else if (req.path == "/sms" && !post) {
        const std::string mobile = req.get_param_value("mobile");
        if (std::optional<std::string> code = maker_->smsCode(mobile)) {
            answer(res, Json{{"code", *code}});
        } else {
            answer(res, Json{{"error", "no code was texted to " + mobile}}, 404);
        }
    } else {
        answer(res, Json{{"error", "no such request"}}, 400);
    }
}

}  // namespace sim
