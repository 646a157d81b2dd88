#pragma once

#include <optional>
#include <string>
#include <utility>

#include "FrontEnd.h"
#include "platform/net/NetworkEnvironment.h"
#include "platform/net/Http.h"
#include "platform/text/Json.h"

// The device's Wi-Fi as the front end's join, leave, hotspots and sms reach
// it when the simulated world does not run in this process: the
// application's own (no world at all), or a world in another process
// through its control address.

// The application's own Wi-Fi: the network the user names. Each network is
// an access point of its own, with an address of its own, the same at every
// launch (as a world's hotspots are): what the application keeps per access
// point (a session's logged-in marks) stays with its network.
FrontEnd::World ownWifi();
// The Wi-Fi state of being on that network.
platform::WifiState ownWifiState(const std::string& ssid);

// A world in another process, through the control address its overlay
// names: each action is one request, answered on the main loop; a joined
// or left network becomes the device's Wi-Fi. An answer that is not what the
// world sends (not JSON, a member of the wrong type) is refused with a
// message that says what was wrong, and changes nothing.
class ControlledWorld {
public:
    explicit ControlledWorld(std::string url) : url_(std::move(url)) {}

    FrontEnd::World actions();

    const std::string& url() const { return url_; }

    // The device starts on the network the world has it on, as a phone
    // starts an application on the Wi-Fi it has: known before the launch,
    // so that the start itself (not a change of network after it) finds the
    // hotspot. Blocks for at most timeoutSeconds; what went wrong, or
    // nothing.
    std::optional<std::string> follow(double timeoutSeconds = 5);

    // The Wi-Fi state of an answer of the world; what is wrong with it, or
    // nothing.
    static std::optional<std::string> wifiStateOf(const platform::Json& answer, platform::WifiState* state);

private:
    using Answer = FrontEnd::World::Answer;
    platform::HttpRequest requestOf(const std::string& method, const std::string& path) const;
    static std::pair<platform::Json, Answer> answerOf(const platform::HttpResponse& r);
    void ask(const std::string& method, const std::string& path, std::function<void(const platform::Json&, Answer)> then);

    std::string url_;
};
