/*
 * Checks who keeps a request and its delegate alive while the server has not answered. One test
 * builds the listed requests from stored makers, lets their delegates go while the exchanges are
 * held, then waits for the paths to turn up at the server. Another sets a kept delegate beside a
 * dropped one, and the last follows the count of detached work through replies and a quit. A fault
 * has to be set before the request it should hold is started.
 */
#include <functional>
#include <set>
#include <vector>

#include "core/QNActiveCouponProtocol.h"
#include "core/QNActivityProtocol.h"
#include "core/QNAddDurationProtocol.h"
#include "core/QNConfigProtocol.h"
#include "core/QNDetachedWork.h"
#include "core/QNFeedbackProtocol.h"
#include "core/QNGetCouponProtocol.h"
#include "core/QNHeartbeatProtocol.h"
#include "core/QNInitProtocol.h"
#include "core/QNLoginProtocol.h"
#include "core/QNPListProtocol.h"
#include "core/QNPbuyProtocol.h"
#include "core/QNPfsyncProtocol.h"
#include "core/QNPstartProtocol.h"
#include "core/QNQRScanProtocol.h"
#include "core/QNQueryCouponProtocol.h"
#include "core/QNSelectBeanProtocol.h"
#include "core/QNSettingProcol.h"
#include "core/QNShareSuccessProtocol.h"
#include "core/QNSingleCouponProtocol.h"
#include "core/QNSocialShareProtocol.h"
#include "core/QNUploadToken.h"
#include "core/QNUseCouponProtocol.h"
#include "core/QNUsedTimeProtocol.h"
#include "core/QNUserCouponQueryProtocol.h"
#include "core/QNVersionUpdateProtocol.h"
#include "portal/QNCMCCR2Protocol.h"
#include "portal/QNCMCCR2StartProtocol.h"
#include "portal/QNCMCCR2StopProtocol.h"
#include "portal/QNChinaNetR2Protocol.h"
#include "portal/QNChinaNetR2StartProtocol.h"
#include "portal/QNChinaNetR2StopProtocol.h"
#include "tests/core/ServerTestEnv.h"
#include "wallet/QNExchangedViewController.h"
#include "wallet/QNSellProductsBean.h"
#include "wallet/QNStoreManager.h"

namespace {

using platform::Json;
using Make = std::function<std::shared_ptr<QNBaseProcotol>()>;

// Packs a constructor call into a maker. The arguments are captured by value, so a maker still
// works after everyKind has returned and its local text is gone, and two calls give two separate
// requests.
template <class T, class... Args>
Make kind(Args... args) {
    return [=] { return std::shared_ptr<QNBaseProcotol>(std::make_shared<T>(args...)); };
}

// A delegate that keeps its request, as screens and handlers do.
struct KeepsItsRequest : ReplyRecorder {
    // A strong reference: if the request held its delegate strongly in turn, the two would keep
    // each other alive and neither would be freed.
    std::shared_ptr<QNBaseProcotol> request;
};

// Where a request goes on its host, as the world's faults name it.
std::string pathOf(const QNBaseProcotol& request) {
    const std::string& base = request.baseUrl();
    const size_t scheme = base.find("://");
    // Stepping 3 past the find position skips "://", so its slashes are not taken for the start of
    // the path. With scheme http and host h, "://" is found at 4, the search starts at 7, and the
    // slash at 8 leaves "cs/pfsync" without a leading slash. A base without a scheme is searched
    // from 0, and one without a path gives an empty string.
    const size_t slash = base.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    return slash == std::string::npos ? std::string() : base.substr(slash + 1);
}

struct Kind {
    const char* name;
    Make make;
};

std::vector<Kind> everyKind() {
    using Text = std::optional<std::string>;
    // Filler for constructor arguments, since the test checks lifetimes and paths and not what a
    // request carries.
    const Text s("s1");
    return {
        {"account", [] {
             // Built by hand because its address is set after construction, which kind cannot do;
             // it has to be there before pathOf reads baseUrl.
             auto r = std::make_shared<QNInitProtocol>();
             r->setBaseUrlWithHostPath(QNHostKind::Account, "auth/code");
             return std::shared_ptr<QNBaseProcotol>(r);
         }},
        {"heartbeat", kind<QNHeartbeatProtocol>(s)},
        {"add duration", kind<QNAddDurationProtocol>(s)},
        {"config", kind<QNConfigProtocol>()},
        {"purchase flag", kind<QNSettingProcol>()},
        {"bean balance", kind<QNSelectBeanProtocol>()},
        {"push token", kind<QNUploadToken>()},
        {"version", kind<QNVersionUpdateProtocol>(Json())},
        {"sign-in", kind<QNLoginProtocol>(Text("138"), Text("p"))},
        {"catalogue", kind<QNPListProtocol>()},
        {"buy", kind<QNPbuyProtocol>(Text("301"))},
        {"package sync", kind<QNPfsyncProtocol>(Text("[]"))},
        {"package start", kind<QNPstartProtocol>(Text("CMCC"), Text("77"))},
        {"bean products", kind<QNGetSellProductsProtocol>()},
        {"bean purchase", kind<QNSendPurchasedProtocol>(std::string("iap"), std::string("receipt"))},
        {"QR code", kind<QNQRScanProtocol>(Text("Qabc"))},
        {"coupon code", kind<QNSingleCouponProtocol>(Text("C1"))},
        {"coupons", kind<QNUserCouponQueryProtocol>()},
        {"time records", kind<QNUsedTimeProtocol>()},
        {"use coupon", kind<QNUseCouponProtocol>(Json{{"couponId", 1}, {"sessionId", "s9"}})},
        {"activate coupon", kind<QNActiveCouponProtocol>(Json{{"couponId", "c7"}})},
        {"get coupon", kind<QNGetCouponProtocol>(Json{{"couponDefId", 5}})},
        {"query coupon", kind<QNQueryCouponProtocol>(Json::object())},
        {"share config", kind<QNSocialShareProtocol>(Json())},
        {"share done", kind<QNShareSuccessProtocol>(Json{{"shareEventId", "7"}})},
        {"activities", kind<QNActivityProtocol>(Json())},
        {"feedback", kind<QNFeedbackProtocol>(Text("hi"), Text(), Text(), Text("2"))},
        {"China Mobile grant", kind<QNCMCCR2Protocol>(s, s, s, s, s, s, s, s)},
        {"China Telecom grant", kind<QNChinaNetR2Protocol>(s, s, s, s, s, s, s)},
        {"China Mobile start", kind<QNCMCCR2StartProtocol>(s, s, s, s)},
        {"China Telecom start", kind<QNChinaNetR2StartProtocol>(s, s)},
        {"China Mobile stop", kind<QNCMCCR2StopProtocol>(s, true)},
        {"China Telecom stop", kind<QNChinaNetR2StopProtocol>(s, false)},
    };
}

}  // namespace

// Every kind of request of the maker's client, each held by the world when
// its delegate's owner lets go: the delegate goes at once, request and all,
// although the delegate keeps its request. The test ends with the exchanges
// still held, so LeakSanitizer sees whatever one would keep.
TEST_F(ServerTest, ARequestHeldByTheWorldKeepsNoDelegate) {
    registerInstallation();
    // A set, so kinds that share a path are waited for once.
    std::set<std::string> held;
    for (const Kind& k : everyKind()) {
        // Declared outside the block so that it can still be asked once the owner's reference has
        // gone.
        std::weak_ptr<KeepsItsRequest> handler;
        {
            auto owned = std::make_shared<KeepsItsRequest>();
            owned->request = k.make();
            const std::string path = pathOf(*owned->request);
            // seen() wants the leading slash, while fault() takes the path without it.
            held.insert("/" + path);
            world.maker().fault(path, sim::Fault::noAnswer(30));
            // Closes the ring of handler, request and delegate that the test is about.
            owned->request->setDelegate(owned);
            // A purchase is posted; every other request goes as a GET.
            if (auto purchase = std::dynamic_pointer_cast<QNSendPurchasedProtocol>(owned->request)) {
                purchase->startPostRequest();
            } else {
                owned->request->startRequest(true);
            }
            handler = owned;
        }
        EXPECT_TRUE(handler.expired()) << k.name;
    }
    // Shows that the requests did go out. Without this wait the expiry checks above could pass
    // simply because nothing had been sent.
    ASSERT_TRUE(pump([&] {
        for (const std::string& path : held) {
            if (seen(path) == 0) return false;
        }
        return true;
    })) << requestPaths();
}

// The reply of a request whose delegate has gone finds nobody; the delegate
// its owner still keeps hears its own.
TEST_F(ServerTest, ALateReplyFindsNobody) {
    registerInstallation();
    auto kept = std::make_shared<ReplyRecorder>();
    auto keptRequest = std::make_shared<QNActivityProtocol>();
    keptRequest->setDelegate(kept);
    auto dropped = std::make_shared<ReplyRecorder>();
    std::weak_ptr<ReplyRecorder> gone = dropped;
    // The test holds both requests itself, so it can watch the late exchange finish after its
    // delegate is gone.
    auto lateRequest = std::make_shared<QNActivityProtocol>();
    lateRequest->setDelegate(dropped);
    keptRequest->startRequest(true);
    lateRequest->startRequest(true);
    // Both requests are already started, and the loop has not been pumped since, so the reply
    // comes after the delegate has gone. This was the last strong reference outside the request.
    dropped.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(lateRequest->delegate(), nullptr);
    // Waiting for the late exchange as well matters: with the kept reply alone the test could end
    // before the dropped delegate's reply had arrived.
    ASSERT_TRUE(pump([&] { return kept->replies() == 1 && lateRequest->request()->finished(); }));
    EXPECT_EQ(kept->finished.size(), 1u);
}

// Work nobody waits for (the push token's upload, a package sync) is kept
// as detached work until its reply, and let go at a quit while it is held.
TEST_F(ServerTest, WorkNobodyWaitsForIsKeptUntilItsReplyOrTheQuit) {
    registerInstallation();
    // A baseline, so the counts below do not depend on detached work that was there before.
    const size_t before = QNDetachedWork::count();
    QNUploadToken::UploadTokenWithToken(std::string("feed01"));
    QNExchangedViewController::syncPackages();
    // Both pieces of work are counted as soon as the calls return, before the loop runs.
    EXPECT_EQ(QNDetachedWork::count(), before + 2);
    ASSERT_TRUE(pump([&] { return QNDetachedWork::count() == before; })) << requestPaths();
    // The work ended by being answered and not just by being dropped: the upload left its flag.
    EXPECT_TRUE(QNSettingData::getPushTokenFlag());
    EXPECT_EQ(seen("/cs/pfsync"), 1u);

    // Set after the first sync was answered, so it is the second one that is held.
    world.maker().fault("cs/pfsync", sim::Fault::noAnswer(30));
    QNExchangedViewController::syncPackages();
    ASSERT_TRUE(pump([&] { return seen("/cs/pfsync") == 2; }));
    EXPECT_EQ(QNDetachedWork::count(), before + 1);
    QNDetachedWork::dropAll();
    // Zero and not the baseline, because dropAll lets go of whatever is left.
    EXPECT_EQ(QNDetachedWork::count(), 0u);
}
