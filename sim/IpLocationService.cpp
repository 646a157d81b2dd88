/*
 * Answers one fixed lookup path with a province and a city that a caller can change while it runs.
 * The peer passes each request it lets through to handle, which builds the reply from the two
 * names and sends it as JSON or as a script, by the format parameter.
 */
#include "sim/IpLocationService.h"

#include <httplib.h>

#include "platform/text/Json.h"

namespace sim {

IpLocationService::IpLocationService(std::shared_ptr<PeerContext> context)
    : peer_("iplocation", std::move(context), faults_,
            [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); }) {}

bool IpLocationService::start(const std::string& address) { return peer_.start(address); }

void IpLocationService::setLocation(std::string province, std::string city) {
    std::lock_guard<std::mutex> lock(mu_);
    province_ = std::move(province);
    city_ = std::move(city);
}

void IpLocationService::handle(const httplib::Request& req, httplib::Response& res) {
    if (req.path != kPath) {
        res.status = 404;
        res.set_content("not found", "text/plain");
        return;
    }
    platform::Json info = platform::Json::object();
    {
        // Both names are read under one lock, so a reply cannot pair the province of one
        // setLocation call with the city of another.
        std::lock_guard<std::mutex> lock(mu_);
        info = {{"ret", 1},          {"start", -1},       {"end", -1},    {"country", "中国"},
                {"province", province_}, {"city", city_}, {"district", ""}, {"isp", ""},
                {"type", ""},         {"desc", ""}};
    }
    res.status = 200;
    if (req.get_param_value("format") == "json") {
        res.set_content(platform::dumpJson(info), "application/json; charset=utf-8");
    } else {
        // Without the format the service answers a script for web pages.
        res.set_content("var remote_ip_info = " + platform::dumpJson(info) + ";", "application/javascript; charset=utf-8");
    }
}

}  // namespace sim
