/*
 * Runs a simulated world and changes it over HTTP, as a separate process would. The address comes
 * from the world's configuration overlay and exists only after the control has been offered. Each
 * reply is compared with what the world object itself reports, so the test covers both the answer
 * and its effect. The steps build on each other: the failed join, for example, relies on the
 * hotspot joined before it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/config/AppConfig.h"
#include "platform/net/Http.h"
#include "platform/text/Json.h"
#include "sim/World.h"

using platform::Json;

namespace {

struct Reply {
    long status = 0;
    Json body;
};

// A body that is not JSON becomes a null value instead of an error, so a check on the status alone
// still works for such replies.
Reply ask(const std::string& method, const std::string& url) {
    platform::HttpRequest r;
    r.method = method;
    r.url = url;
    if (method == "POST") r.body = "";
    r.timeoutSeconds = 5;
    platform::HttpResponse res = platform::Http::perform(r);
    return {res.status, platform::parseJson(res.text).value_or(Json())};
}

}  // namespace

// What a front end in another process does to the world goes through the
// control address its overlay names.
TEST(WorldControl, JoinsLeavesListsAndReadsTextedCodes) {
    sim::World world;
    std::string error;
    ASSERT_TRUE(world.start(&error)) << error;
    // Control is off by default: starting the world does not put an address in the overlay.
    EXPECT_FALSE(world.configOverlay()["network"].contains("worldControl"));
    ASSERT_TRUE(world.offerControl(&error)) << error;
    const std::string control = world.configOverlay()["network"].value("worldControl", "");
    ASSERT_FALSE(control.empty());
    // The overlay names it in the key the application's configuration takes.
    ASSERT_FALSE(platform::AppConfig::loadWithOverlay(world.configOverlay()).has_value());
    EXPECT_EQ(platform::AppConfig::get().string("network.worldControl"), control);

    Reply hotspots = ask("GET", control + "/hotspots");
    EXPECT_EQ(hotspots.status, 200);
    // Compares whole objects, so the entry must have exactly these two members, and it must be
    // listed once.
    EXPECT_TRUE(hotspots.body.is_array() &&
                std::count(hotspots.body.begin(), hotspots.body.end(), Json{{"ssid", "CMCC"}, {"portal", true}}) == 1)
        << hotspots.body;

    Reply joined = ask("POST", control + "/join?ssid=CMCC");
    EXPECT_EQ(joined.status, 200);
    EXPECT_EQ(joined.body.value("ssid", ""), "CMCC");
    EXPECT_TRUE(joined.body.value("viaWifi", false));
    EXPECT_EQ(world.wifi().state().ssid, "CMCC");
    // Join answers with the same state object that a later question for the state returns.
    EXPECT_EQ(ask("GET", control + "/state").body, joined.body);

    Reply unknown = ask("POST", control + "/join?ssid=Nowhere");
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.body.value("error", ""), "no hotspot named \"Nowhere\" (try hotspots)");
    // A refused join must not drop the connection the device already has.
    EXPECT_EQ(world.wifi().state().ssid, "CMCC");

    // The default "?" tells a missing member from the empty name that stands for no network.
    EXPECT_EQ(ask("POST", control + "/leave").body.value("ssid", "?"), "");
    EXPECT_EQ(world.wifi().state().ssid, "");

    // No code has been texted to this number yet, so there is nothing to read. Once the world
    // issues one, the same request returns exactly that code.
    EXPECT_EQ(ask("GET", control + "/sms?mobile=13912345678").status, 404);
    const std::string code = world.makerData().issueSmsCode("13912345678");
    EXPECT_EQ(ask("GET", control + "/sms?mobile=13912345678").body, (Json{{"code", code}}));

    EXPECT_EQ(ask("GET", control + "/join?ssid=CMCC").status, 400);  // a change is a POST

    // The portals time their sessions out: the device is held again.
    world.letThrough("ChinaNet", true);
    EXPECT_EQ(ask("GET", control + "/portals/timeout").status, 400);
    // The refused GET must have changed nothing; only the POST below ends the session.
    EXPECT_TRUE(world.isLetThrough("ChinaNet"));
    EXPECT_EQ(ask("POST", control + "/portals/timeout").status, 200);
    EXPECT_FALSE(world.isLetThrough("ChinaNet"));
    world.stop();
}
