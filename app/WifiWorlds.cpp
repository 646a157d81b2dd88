/*
 * Carries out the front end's Wi-Fi actions, either within the program or by asking a control
 * address over HTTP. The first kind makes a network's state up from its name and finishes at once.
 * The second sends its requests through one helper, which turns a reply into JSON and an Answer;
 * the action's callback then checks the fields and passes the Answer on. A successful join or
 * leave of either kind sets the shared NetworkEnvironment before it calls then. Once an Answer has
 * an error, the later steps leave the body unread.
 */
#include "WifiWorlds.h"

#include <cstdint>
#include <cstdio>

#include "platform/text/Url.h"

namespace {

using Answer = FrontEnd::World::Answer;
using Then = FrontEnd::World::Then;

// FNV-1a: a network's name to the numbers of its access point.
uint64_t nameHash(const std::string& text) {
    // An empty name gives this starting value unchanged. The loop takes bytes as unsigned, since a
    // negative char would be sign-extended and change the upper bits for names outside ASCII. The
    // product wraps modulo 2^64, as the hash intends.
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// A message that names what the answer was to.
std::string notUnderstood(const char* what, const std::string& fault) {
    return std::string("the world's answer to ") + what + " is not understood: " + fault;
}

}  // namespace

// The same name gives the same addresses on every call: bytes 0 to 4 of the hash go to the bssid,
// 5 to 7 to the ipv4.
platform::WifiState ownWifiState(const std::string& ssid) {
    const uint64_t h = nameHash(ssid);
    auto byte = [h](int i) { return static_cast<unsigned>((h >> (8 * i)) & 0xFF); };
    char bssid[18];
    // A locally administered unicast address, as the one before was.
    std::snprintf(bssid, sizeof bssid, "02:%02x:%02x:%02x:%02x:%02x", byte(0), byte(1), byte(2), byte(3), byte(4));
    char ipv4[16];
    // A private address of 10/8, never a network's or its broadcast one.
    std::snprintf(ipv4, sizeof ipv4, "10.%u.%u.%u", byte(5), byte(6), 1 + byte(7) % 254);
    platform::WifiState s;
    s.ssid = ssid;
    s.bssid = bssid;
    s.ipv4 = ipv4;
    s.reachable = true;
    s.viaWifi = true;
    return s;
}

// Here then runs before join or leave returns, on the caller's thread. The hotspots and textedCode
// actions are left as a new World has them.
FrontEnd::World ownWifi() {
    FrontEnd::World w;
    w.join = [](const std::string& ssid, Then then) {
        platform::NetworkEnvironment::shared().setState(ownWifiState(ssid));
        then({});
    };
    w.leave = [](Then then) {
        platform::NetworkEnvironment::shared().setState({});
        then({});
    };
    return w;
}

// Fills a local state first and hands it over only when no field was at fault, so on a returned
// fault the caller's state is untouched.
std::optional<std::string> ControlledWorld::wifiStateOf(const platform::Json& answer, platform::WifiState* state) {
    platform::JsonFields fields(answer);
    platform::WifiState s;
    s.ssid = fields.text("ssid");
    s.bssid = fields.text("bssid");
    s.ipv4 = fields.text("ipv4");
    s.reachable = fields.boolean("reachable");
    s.viaWifi = fields.boolean("viaWifi");
    s.viaCellular = fields.boolean("viaCellular");
    if (fields.fault()) return fields.fault();
    *state = std::move(s);
    return std::nullopt;
}

// The actions keep this object's address, so it must outlive the World returned. A request already
// under way no longer needs it: the callbacks for the reply hold only what they were given.
FrontEnd::World ControlledWorld::actions() {
    FrontEnd::World w;
    // A joined or left network becomes the device's Wi-Fi; an answer that
    // does not say which changes nothing, and says so.
    auto adopting = [](const char* what, Then then) {
        // The pointer what is kept until the reply comes, so it must be a string literal or live
        // as long.
        return [what, then = std::move(then)](const platform::Json& state, Answer a) {
            platform::WifiState s;
            if (!a.error) {
                if (std::optional<std::string> fault = wifiStateOf(state, &s)) {
                    a.error = notUnderstood(what, *fault);
                } else {
                    platform::NetworkEnvironment::shared().setState(s);
                }
            }
            then(a);
        };
    };
    w.join = [this, adopting](const std::string& ssid, Then then) {
        // Escaped, or a network named "A&B" would arrive as "A" with a second parameter.
        ask("POST", "/join?ssid=" + platform::escapeQueryValue(ssid), adopting("join", std::move(then)));
    };
    w.leave = [this, adopting](Then then) { ask("POST", "/leave", adopting("leave", std::move(then))); };
    w.hotspots = [this](Then then) {
        ask("GET", "/hotspots", [then](const platform::Json& list, Answer a) {
            if (!a.error && !list.is_array()) {
                a.error = notUnderstood("hotspots", std::string("it is ") + platform::jsonTypeName(list) + ", not an array");
            }
            // With an error set the loop runs over an empty array, so a refusal's body is not
            // taken for hotspots.
            for (const platform::Json& h : a.error ? platform::Json::array() : list) {
                if (!h.is_object()) {
                    // The list is all or nothing: a bad third entry also drops the two lines
                    // gathered before it.
                    a.lines.clear();
                    a.error = notUnderstood("hotspots", std::string("a hotspot is ") + platform::jsonTypeName(h) +
                                                            ", not an object");
                    break;
                }
                platform::JsonFields fields(h);
                const std::string ssid = fields.text("ssid");
                const bool portal = fields.boolean("portal");
                if (fields.fault()) {
                    a.lines.clear();
                    a.error = notUnderstood("hotspots", "a hotspot's " + *fields.fault());
                    break;
                }
                a.lines.push_back(ssid + (portal ? " (portal)" : ""));
            }
            then(a);
        });
    };
    w.textedCode = [this](const std::string& mobile, Then then) {
        ask("GET", "/sms?mobile=" + platform::escapeQueryValue(mobile), [then](const platform::Json& reply, Answer a) {
            if (!a.error) {
                platform::JsonFields fields(reply);
                const std::string code = fields.text("code");
                if (fields.fault()) {
                    a.error = notUnderstood("sms", *fields.fault());
                } else {
                    a.lines.push_back(code);
                }
            }
            then(a);
        });
    };
    return w;
}

// Waits for the reply in the call itself, unlike the actions, with the caller's timeout in place
// of the usual 10 seconds. The device's state changes only when nullopt is returned.
std::optional<std::string> ControlledWorld::follow(double timeoutSeconds) {
    platform::HttpRequest request = requestOf("GET", "/state");
    request.timeoutSeconds = timeoutSeconds;
    auto [state, a] = answerOf(platform::Http::perform(std::move(request)));
    if (a.error) return "the world's control address: " + *a.error;
    platform::WifiState s;
    if (std::optional<std::string> fault = wifiStateOf(state, &s)) {
        return "the world's control address: " + notUnderstood("the state read", *fault);
    }
    platform::NetworkEnvironment::shared().setState(s);
    return std::nullopt;
}

platform::HttpRequest ControlledWorld::requestOf(const std::string& method, const std::string& path) const {
    platform::HttpRequest request;
    request.method = method;
    request.url = url_ + path;
    if (method == "POST") request.body = "";
    request.timeoutSeconds = 10;
    request.userAgent = std::nullopt;
    return request;
}

// The order of the cases decides the message: an HTML page with status 500 is reported as not
// JSON, while a 403 with {"error": "busy"} gives "busy". Only 200 counts as success. Without a
// parsed body the JSON returned is null, so callers look at the error first.
std::pair<platform::Json, Answer> ControlledWorld::answerOf(const platform::HttpResponse& r) {
    Answer a;
    std::optional<platform::Json> body = r.ok() ? platform::parseJson(r.text) : std::nullopt;
    if (!r.ok()) {
        a.error = "the world does not answer (" + r.error->message + ")";
    } else if (!body) {
        a.error = "the world's answer is not JSON (HTTP " + std::to_string(r.status) + ")";
    } else if (r.status != 200) {
        // The refusal's reason, when it gives one as text.
        a.error = platform::JsonFields(*body).text("error", "refused");
    }
    return {body.value_or(platform::Json()), a};
}

void ControlledWorld::ask(const std::string& method, const std::string& path,
                          std::function<void(const platform::Json&, Answer)> then) {
    platform::Http::start(requestOf(method, path), [then = std::move(then)](const platform::HttpResponse& r) {
        auto [body, a] = answerOf(r);
        then(body, a);
    });
}
