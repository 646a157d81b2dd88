#include <chrono>
#include <functional>
#include <memory>

#include "core/QNLoginBean.h"
#include "core/QNLoginProtocol.h"
#include "tests/e2e/ConnectionScreenFixture.h"

namespace {

// A hotspot whose portal answers the probes slowly, without end or with far
// too much: the detection and the login wait on it off the main loop, which
// keeps running meanwhile.
class SlowPortal : public ConnectionScreenFixture {
protected:

    // A redirect to the portal with a page long enough to trickle for a while.
    static std::string redirectTo(const std::string& portal) {
        const std::string page = "<html><body>" + std::string(1000, '.') + "</body></html>";
        return "HTTP/1.1 302 Found\r\nLocation: " + portal + "\r\nContent-Type: text/html\r\nContent-Length: " +
               std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
    }

    // Drives the loop as the phone's would run it, its clock moving 0.1 s
    // at a time, until done() holds; false after 60 s of real time (room for
    // a probe's time-outs on a loaded machine).
    bool driveUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            loop->advance(0.1);
            loop->runUntil(done, 0.02);
        }
        return true;
    }

    size_t probes() const { return world.requests().forPath("/favicon.ico").size(); }
};

}  // namespace

TEST_F(SlowPortal, TheMainLoopRunsWhileProbesWaitOnThePortal) {
    launchToConnectionScreen();
    signIn();
    using Gate = std::shared_ptr<const sim::StopSignal>;
    struct Case {
        const char* what;
        const char* ssid;
        // The portal's answer to a held device, given its login address; a
        // trickle starts once the gate is raised.
        std::function<sim::Fault(const std::string& portal, const Gate& gate)> reply;
        int32_t status;  // where the screen ends
        bool held;       // the world holds the first probe until the gate is raised
    };
    const Case cases[] = {
        {"a redirect that trickles in for 3 s", "CMCC",
         [](const std::string& portal, const Gate& gate) { return sim::Fault::drip(3.0, redirectTo(portal), gate); },
         STATUS_CAN_LOGIN, true},
        // The fetch gives up after its time-out, the raw read after its own.
        {"a redirect that never ends", "CMCC",
         [](const std::string& portal, const Gate& gate) { return sim::Fault::drip(60.0, redirectTo(portal), gate); },
         STATUS_CAN_LOGIN, true},
        {"a page of 20 MB", "CMCC",
         [](const std::string&, const Gate&) {
             return sim::Fault::statusReply(200, std::string(20 << 20, 'x'), "text/html");
         },
         STATUS_CAN_LOGIN, false},
        {"a redirect with 1 MB of headers", "CMCC",
         [](const std::string& portal, const Gate&) {
             return sim::Fault::statusReply(302, "", "text/html",
                                            {{"X-Padding", std::string(1 << 20, 'a')}, {"Location", portal}});
         },
         STATUS_CAN_LOGIN, false},
        // Becoming active on the own hotspot logs in at once: the login's
        // probe and its portal exchange wait too.
        {"the own hotspot's redirect trickling in, then its login", "QuorelWiFi",
         [](const std::string& portal, const Gate& gate) { return sim::Fault::drip(3.0, redirectTo(portal), gate); },
         STATUS_NETWORK_OK, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world.leaveNetwork();
        world.probe().clearPortalReplies();
        settle();
        auto& app = platform::ui::Application::shared();
        app.enterBackground();
        ASSERT_TRUE(world.joinNetwork(c.ssid));
        std::string portal;
        ASSERT_EQ(world.wifi().probeView(&portal), sim::ProbeView::HeldByPortal);
        auto gate = std::make_shared<sim::StopSignal>();
        world.probe().portalReply(c.ssid, c.reply(portal, gate));
        const size_t probesBefore = probes();
        app.enterForeground();

        if (c.held) {
            // The world holds the probe until a task posted to the loop lets
            // it go: the task runs only if the loop is not waiting on it.
            ASSERT_TRUE(driveUntil([&] { return probes() > probesBefore; }));
            bool ran = false;
            bool probeWaited = false;
            loop->post([&] {
                ran = true;
                probeWaited = screen->pendingChecks() > 0 && world.wifi().probeView() == sim::ProbeView::HeldByPortal;
                gate->raise();
            });
            EXPECT_TRUE(driveUntil([&] { return ran; }));
            EXPECT_TRUE(probeWaited) << "the main loop stood still while the probe waited";
        }
        gate->raise();

        EXPECT_TRUE(driveUntil([&] {
            return screen->pendingChecks() == 0 && !screen->isGettingStattus() && screen->curStatus() == c.status;
        }));
        EXPECT_EQ(screen->curStatus(), c.status);
        settle();
        EXPECT_EQ(screen->curStatus(), c.status);
    }
}
