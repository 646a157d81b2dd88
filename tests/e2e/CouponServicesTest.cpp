/*
 * Drives the launched application against the simulated world through four services: choosing a
 * coupon when beans run short, paying a session with a coupon, reading the activity list, and
 * asking for a rating. The coupon tests seed the user's coupons on the server side, push a small
 * harness screen and tap its button; a handler then answers through the screen's delegate methods.
 * The harness records each answer, and the tests compare that record with the overlay, the stored
 * settings and the world's own data. The fixture launches first, because the harness screens are
 * pushed on the running application's navigation controller.
 */
#include <optional>
#include <string>
#include <vector>

#include "core/QNSettingData.h"
#include "screens/QNActivityDataHandler.h"
#include "screens/QNEvaluateView.h"
#include "tests/e2e/AppFixture.h"
#include "wallet/QNCouponConnectHandler.h"
#include "wallet/QNCouponProtocolHandler.h"

using platform::Json;
using namespace platform::ui;

namespace {

constexpr int64_t kDayMs = 86400000;
// A fixed base, so coupon dates come out the same on each run: five days later is 1700000000000 +
// 5 * 86400000 = 1700432000000.
constexpr int64_t kNowMs = 1700000000000LL;

// Stands for a carrier card of the connection screen: its connect button
// asks whether a coupon pays before it would request the lent account, and
// it shows what it was told.
class CardHarness : public ViewController, public QNCouponConnectDelegate {
public:
    void viewDidLoad() override {
        view()->setBackgroundColor(Color::white());
        auto connect = std::make_shared<Button>(Rect{20, 120, 120, 40}, ButtonType::System);
        connect->setTitle("连接");
        // Held weakly, since the button hangs in this controller's own view and a strong pointer
        // in its action would keep the controller alive in a cycle. Once the screen is gone a tap
        // does nothing.
        std::weak_ptr<CardHarness> weak = std::static_pointer_cast<CardHarness>(shared_from_this());
        connect->addAction(ControlEvent::TouchUpInside, [weak] {
            if (auto self = weak.lock()) self->connect();
        });
        view()->addSubview(connect);
        outcome = std::make_shared<Label>(Rect{20, 180, 280, 30}, "");
        view()->addSubview(outcome);
    }
    void connect() {
        // Replaces the text of the previous round, so that a later "no coupon" or "coupon:CM1"
        // must come from this round's answer.
        outcome->setText("connecting");
        // The harness has no call that hides this overlay; the first test expects it gone once the
        // sheet is up, so the handler has to take it down.
        Hud::show("", HudMask::Clear);
        // Kept in a member because the answer arrives after this method has returned. Each tap
        // replaces the handler of the tap before.
        handler = QNCouponConnectHandler::create();
        handler->setDelegate(weakAs<QNCouponConnectDelegate>());
        handler->checkCouldUseCoupon("cmcc");
    }
    // No code means that the beans pay. Pushing the empty optional as well lets a test tell "told
    // to use beans" (one empty entry) from "told nothing" (no entries).
    void couldGetR2WithCouponCode(const std::optional<std::string>& code) override {
        told.push_back(code);
        outcome->setText(code ? "coupon:" + *code : "beans");
    }
    // Leaves told untouched, so a closed sheet cannot be mistaken for the beans answer.
    void couponChoiceEndedWithoutCoupon() override { outcome->setText("no coupon"); }

    std::shared_ptr<Label> outcome;
    std::shared_ptr<QNCouponConnectHandler> handler;
    std::vector<std::optional<std::string>> told;
};

// Stands for the coupon screen's deduction: the blocking overlay, then the
// coupon use through the dispatcher.
class DeductionHarness : public ViewController, public QNCouponProtocolDelegate {
public:
    void viewDidLoad() override {
        view()->setBackgroundColor(Color::white());
        auto deduct = std::make_shared<Button>(Rect{20, 120, 120, 40}, ButtonType::System);
        deduct->setTitle("抵扣");
        std::weak_ptr<DeductionHarness> weak = std::static_pointer_cast<DeductionHarness>(shared_from_this());
        deduct->addAction(ControlEvent::TouchUpInside, [weak] {
            if (auto self = weak.lock()) self->deduct();
        });
        view()->addSubview(deduct);
    }
    void deduct() {
        Hud::show("抵扣中...", HudMask::Black);
        dispatcher = std::make_shared<QNCouponProtocolHandler>();
        dispatcher->setDelegate(weakAs<QNCouponProtocolDelegate>());
        dispatcher->couponProtocolRequestWithTagWithInfo(QNCouponProtocolHandler::UseCoupon,
                                                         {{"sessionId", "s-1"}, {"couponId", couponId}});
    }
    // A refused use arrives here too, with no text, so waiting for a non-empty replies covers
    // success and failure alike.
    void couponInfoWithStringWithTag(const std::optional<std::string>& text, int tag) override {
        replies.emplace_back(text, tag);
    }

    // Read at the moment of the tap, so a test sets it after opening the screen and before
    // pressing the button.
    std::string couponId;
    std::shared_ptr<QNCouponProtocolHandler> dispatcher;
    std::vector<std::pair<std::optional<std::string>, int>> replies;
};

Json coupon(const std::string& code, const std::string& state, Json restrictions = Json::object()) {
    Json c{{"code", code},
           {"couponDefCode", "def-" + code},
           {"state", state},
           {"name", "券" + code},
           {"manual", "抵 2 Quorel豆"},
           {"icon", ""},
           {"beanNum", 2},
           {"stateExpireDate", kNowMs + 5 * kDayMs}};
    // Merged last: a restriction adds its key, or replaces a default of the same name.
    // coupon("CM1", "ACTIVE", {{"supportSsid", "CMCC"}}) keeps couponDefCode "def-CM1" and gains
    // supportSsid.
    c.update(restrictions);
    return c;
}

}  // namespace

class CouponServices : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // A launched application, registered (signed requests) and placed in
        // the world's city, with a signed-in user.
        launch();
        waitForLaunch();
        // The user starts with 2 beans, which the first test relies on as too few; 3 are enough
        // there.
        user = world.makerData().addUser("13900000002", "pw", 2);
        // Id and token go straight into the settings, without a sign-in request.
        QNSettingData::saveUserID(std::to_string(user.uid));
        QNSettingData::saveUserToken(user.token);
    }

    // Pushes without animation and hands the screen back, so that a test can read what the harness
    // recorded.
    template <class Screen>
    std::shared_ptr<Screen> open() {
        auto screen = std::make_shared<Screen>();
        QNAppDelegate::getMainAppDelegate()->getMainViewController()->pushViewController(screen, false);
        return screen;
    }

    static std::string stored(const char* key) { return platform::UserDefaults::standard().stringForKey(key); }

    sim::MakerUser user;
};

TEST_F(CouponServices, ShortOfBeansTheUserPaysWithACouponFittingTheConnection) {
    // CM1 alone may be offered: it is active and fits the "cmcc" the card asks with. BJ1 is bound
    // to another city, and BD1 is in state BIND rather than ACTIVE.
    world.makerData().setCoupons(user.uid, Json::array({coupon("CM1", "ACTIVE", {{"supportSsid", "CMCC"}}),
                                                        coupon("BJ1", "ACTIVE", {{"supportCity", "北京市"}}),
                                                        coupon("BD1", "BIND")}));
    auto card = open<CardHarness>();
    ASSERT_TRUE(driver.tap("连接"));
    ASSERT_TRUE(pump([] { return !Application::shared().sheets().visible().empty(); }));
    EXPECT_TRUE(driver.showsText("Quorel豆不足，请使用Quorel豆券连接"));
    EXPECT_TRUE(driver.showsText("券CM1"));
    EXPECT_FALSE(driver.showsText("券BJ1"));
    EXPECT_FALSE(driver.showsText("券BD1"));
    EXPECT_FALSE(Hud::isVisible());

    ASSERT_TRUE(driver.pressSheetButton(0));  // the row of 券CM1
    loop->advance(0.5);
    EXPECT_EQ(card->told, std::vector<std::optional<std::string>>{std::string("CM1")});
    EXPECT_TRUE(driver.showsText("coupon:CM1"));
    EXPECT_EQ(stored("get_r2_with_coupon"), "Y");
    // The definition code is what is stored here, "def-CM1", while the delegate was given the
    // coupon's own code, "CM1".
    EXPECT_EQ(stored("qn_r2_coupon_code_type"), "def-CM1");

    // With enough beans the beans pay and the coupons are not asked for.
    world.makerData().setBeans(user.uid, 3);
    const size_t queries = seen("/coupon/queryUserCoupon");
    // Without this the wait below would end at once on the answer of the first round.
    card->told.clear();
    ASSERT_TRUE(driver.tap("连接"));
    ASSERT_TRUE(pump([&] { return !card->told.empty(); }));
    EXPECT_EQ(card->told, std::vector<std::optional<std::string>>{std::nullopt});
    EXPECT_EQ(stored("get_r2_with_coupon"), "N");
    EXPECT_EQ(seen("/coupon/queryUserCoupon"), queries);

    // A user who closes the sheet has chosen nothing; the card stops waiting.
    world.makerData().setBeans(user.uid, 1);
    card->told.clear();
    ASSERT_TRUE(driver.tap("连接"));
    ASSERT_TRUE(pump([] { return !Application::shared().sheets().visible().empty(); }));
    ASSERT_TRUE(driver.pressSheetButton("取消"));
    // Time passes before told is checked, so that an answer sent late would still be caught.
    loop->advance(0.5);
    EXPECT_TRUE(driver.showsText("no coupon"));
    EXPECT_TRUE(card->told.empty());
    EXPECT_EQ(stored("get_r2_with_coupon"), "N");
}

TEST_F(CouponServices, ACouponUseConsumesTheCouponAndARefusalFreesTheInterface) {
    world.makerData().setCoupons(user.uid, Json::array({coupon("U1", "ACTIVE")}));
    // The session "s-1" is the one the harness names in its request; it may take a coupon and has
    // none yet, so the flag seen below is set by this use.
    world.makerData().setTimingRecords(
        user.uid, Json::array({{{"sessionId", "s-1"}, {"couldCouponed", true}, {"couponed", false}, {"beanNum", "2"}}}));
    auto screen = open<DeductionHarness>();
    screen->couponId = "U1";

    ASSERT_TRUE(driver.tap("抵扣"));
    ASSERT_TRUE(pump([&] { return !screen->replies.empty(); }));
    EXPECT_EQ(Hud::state().form, HudForm::Success);
    EXPECT_EQ(Hud::state().text, "已使用Quorel豆券抵扣");
    // The server's side of the use: the coupon is spent, the timing record is marked, and a single
    // use is noted for the session.
    auto held = world.makerData().user(user.uid);
    EXPECT_EQ(held->coupons[0].value("state", ""), "USED");
    EXPECT_TRUE(held->timingRecords[0].value("couponed", false));
    ASSERT_EQ(held->couponUses.size(), 1u);
    EXPECT_EQ(held->couponUses[0].value("sessionId", ""), "s-1");
    loop->advance(2.0);
    EXPECT_FALSE(Hud::isVisible());

    // The same coupon again: the server answers 101, and the overlay that
    // blocked the screen turns into the error and goes.
    screen->replies.clear();
    ASSERT_TRUE(driver.tap("抵扣"));
    // Looked at before the wait for the reply, while the overlay still covers the button.
    EXPECT_FALSE(driver.canTap(driver.find("抵扣")));
    ASSERT_TRUE(pump([&] { return !screen->replies.empty(); }));
    EXPECT_EQ(screen->replies[0].first, std::nullopt);
    EXPECT_EQ(Hud::state().form, HudForm::Error);
    EXPECT_EQ(Hud::state().text, "该Quorel豆券不可用");
    loop->advance(1.0);
    EXPECT_FALSE(Hud::isVisible());
    EXPECT_TRUE(driver.canTap(driver.find("抵扣")));
}

TEST_F(CouponServices, ActivitiesGiveBannersAndTheConnectedCardAndAnswerFromTheCacheWhenTheHostIsDown) {
    auto handler = QNActivityDataHandler::create();
    // Empty until the callback runs, which keeps "not answered yet" apart from an answer with no
    // activities.
    std::optional<size_t> got;
    handler->requestActivityListWithBlock([&](const QNActivityList& list) { got = list.size(); });
    ASSERT_TRUE(pump([&] { return got.has_value(); }));
    EXPECT_EQ(*got, world.makerData().activities().size());
    const Json banners = handler->queryActivityListInFrontPage();
    ASSERT_EQ(banners.size(), 3u);
    EXPECT_EQ(banners[0].value("clickUrl", ""), world.web().url() + "/pages/activity1.html");
    EXPECT_EQ(banners[0].value("imageUrl", ""), world.web().pictureUrl("activity1"));
    auto card = handler->queryActivityInfoInConnectedPage();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->value("title", ""), "连上了！");

    world.maker().fault("/activ/activityList", sim::Fault::drop());
    // Emptied again, or the next wait would pass on the first reply's count.
    got.reset();
    bool fromCache = false;
    handler->requestActivityListWithBlock([&](const QNActivityList& list) {
        got = list.size();
        fromCache = !list.fromReply;
    });
    ASSERT_TRUE(pump([&] { return got.has_value(); }));
    EXPECT_TRUE(fromCache);
    // Counts the whole list, not just the 3 banners of the front page.
    EXPECT_EQ(*got, 4u);
    EXPECT_EQ(handler->queryActivityListInFrontPage(), banners);
}

TEST_F(CouponServices, TheSixthNetWinAsksForARatingAndYesOpensTheStorePage) {
    // The weight is written directly instead of being earned by connecting: at 5 there is no
    // prompt, at 1 there is.
    QNSettingData::saveEvaluateWeight(5);
    EXPECT_FALSE(QNEvaluateView::checkEvaluateWeight());
    QNSettingData::saveEvaluateWeight(1);
    auto prompt = QNEvaluateView::checkEvaluateWeight();
    ASSERT_TRUE(prompt);
    EXPECT_TRUE(driver.showsText("QuorelWiFi免费WiFi服务需要您的支持，来个鼓励吧！"));
    ASSERT_TRUE(driver.pressAlertButton("好"));
    ASSERT_EQ(Application::shared().openedURLs().size(), 1u);
    EXPECT_EQ(Application::shared().openedURLs()[0], platform::AppConfig::get().string("services.appStorePage"));
    EXPECT_FALSE(QNEvaluateView::checkEvaluateWeight());  // once at this weight
}
