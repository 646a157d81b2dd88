#include "portal/CmccEngines.h"

#include "tests/core/CoreTestEnv.h"

namespace {

using portal::CmccEngine;

class CmccEngines : public CoreTest {};

}  // namespace

// Login and logout both ask here, by the portal's host: the default tables
// name Zhejiang 192.0.2.103-104 and Jiangxi 192.0.2.105-106.
TEST_F(CmccEngines, TheHostChoosesTheEngine) {
    struct Case {
        const char* address;
        CmccEngine engine;
    };
    const Case cases[] = {
        {"http://192.0.2.103/zj/portal", CmccEngine::Zhejiang},
        {"http://192.0.2.104:8080/portal?wlanacname=1037.0571.571.00", CmccEngine::Zhejiang},
        {"https://192.0.2.105/jx/login", CmccEngine::Jiangxi},
        {"http://192.0.2.106:8080/", CmccEngine::Jiangxi},
        // On the China Mobile whitelist, but no region of its own.
        {"http://192.0.2.101/portal", CmccEngine::Generic},
        // A host that merely begins like a regional one.
        {"http://192.0.2.1030/portal", CmccEngine::Generic},
        {"http://192.0.2.10/portal", CmccEngine::Generic},
        {"http://portal.cmcc-wlan.example.cn/", CmccEngine::Generic},
        // No host to go by: a page handed over as text, or nothing.
        {"<html><form action='http://192.0.2.105/'></form></html>", CmccEngine::Generic},
        {"", CmccEngine::Generic},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(portal::cmccEngineForUrl(c.address), c.engine);
        if (std::optional<std::string> host = portal::hostOf(c.address)) {
            EXPECT_EQ(portal::cmccEngineForHost(*host), c.engine);
        }
    }

    // A host on both tables is served by the Jiangxi engine, at login and
    // logout alike.
    ASSERT_FALSE(platform::AppConfig::loadWithOverlay(
                     {{"portal", {{"cmccZjHosts", {"192.0.2.107"}}, {"cmccJxHosts", {"192.0.2.107"}}}}})
                     .has_value());
    EXPECT_EQ(portal::cmccEngineForHost("192.0.2.107"), CmccEngine::Jiangxi);
    EXPECT_EQ(portal::cmccEngineForHost("192.0.2.103"), CmccEngine::Generic);
}
