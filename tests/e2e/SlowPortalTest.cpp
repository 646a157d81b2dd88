#include <algorithm>
#include <chrono>
#include <thread>

#include "core/QNLoginBean.h"
#include "core/QNLoginProtocol.h"
#include "tests/e2e/ConnectionScreenFixture.h"

namespace {

// A hotspot whose portal answers the probes slowly, without end or with far
// too much: the detection and the login wait on it off the main loop, whose
// timers keep running meanwhile.
class SlowPortal : public ConnectionScreenFixture {
protected:

    // A redirect to the portal with a page long enough to trickle for a while.
    static std::string redirectTo(const std::string& portal) {
        const std::string page = "<html><body>" + std::string(1000, '.') + "</body></html>";
        return "HTTP/1.1 302 Found\r\nLocation: " + portal + "\r\nContent-Type: text/html\r\nContent-Length: " +
               std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
    }

    // Drives the loop as the phone's would run it, a timer due every 100 ms,
    // until done() holds or 40 s of real time have passed; the longest real
    // time between two runs of the timer.
    double longestGapUntil(const std::function<bool()>& done) {
        using Clock = std::chrono::steady_clock;
        auto last = Clock::now();
        double longest = 0;
        platform::TimerToken timer = loop->postEvery(0.1, [&] {
            const auto now = Clock::now();
            longest = std::max(longest, std::chrono::duration<double>(now - last).count());
            last = now;
        });
        const auto deadline = Clock::now() + std::chrono::seconds(40);
        do {
            loop->advance(0.1);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (!done() && Clock::now() < deadline);
        timer.cancel();
        return longest;
    }
};

}  // namespace

TEST_F(SlowPortal, TheMainLoopRunsWhileProbesWaitOnThePortal) {
    launchToConnectionScreen();
    signIn();
    struct Case {
        const char* what;
        const char* ssid;
        // The portal's answer to a held device, given its login address.
        std::function<sim::Fault(const std::string& portal)> reply;
        int32_t status;  // where the screen ends
    };
    const Case cases[] = {
        {"a redirect that trickles in for 3 s", "CMCC",
         [](const std::string& portal) { return sim::Fault::drip(3.0, redirectTo(portal)); }, STATUS_CAN_LOGIN},
        // The fetch gives up after its time-out, the raw read after its own.
        {"a redirect that never ends", "CMCC",
         [](const std::string& portal) { return sim::Fault::drip(60.0, redirectTo(portal)); }, STATUS_CAN_LOGIN},
        {"a page of 20 MB", "CMCC",
         [](const std::string&) { return sim::Fault::statusReply(200, std::string(20 << 20, 'x'), "text/html"); },
         STATUS_CAN_LOGIN},
        {"a redirect with 1 MB of headers", "CMCC",
         [](const std::string& portal) {
             return sim::Fault::statusReply(302, "", "text/html",
                                            {{"X-Padding", std::string(1 << 20, 'a')}, {"Location", portal}});
         },
         STATUS_CAN_LOGIN},
        // Becoming active on the own hotspot logs in at once: the login's
        // probe and its portal exchange wait too.
        {"the own hotspot's redirect trickling in, then its login", "QuorelWiFi",
         [](const std::string& portal) { return sim::Fault::drip(3.0, redirectTo(portal)); }, STATUS_NETWORK_OK},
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
        world.probe().portalReply(c.ssid, c.reply(portal));
        app.enterForeground();

        const double gap = longestGapUntil([&] {
            return screen->pendingChecks() == 0 && !screen->isGettingStattus() && screen->curStatus() == c.status;
        });
        EXPECT_EQ(screen->curStatus(), c.status);
        EXPECT_LT(gap, 1.0) << "the main loop stood still";
        settle();
        EXPECT_EQ(screen->curStatus(), c.status);
    }
}
