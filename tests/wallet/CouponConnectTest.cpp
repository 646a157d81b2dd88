/*
 * Checks how a carrier card learns whether beans or a coupon will pay for its connection, with the
 * handler running against a simulated server. The card's question reads the bean balance first;
 * only a low balance leads on to the coupon query, a filter over the coupons, and a sheet for the
 * user to choose from. Outcomes arrive at a recording delegate and in stored settings, so the
 * tests compare both, along with the overlay that blocks the screen meanwhile. Replies and timers
 * move only while a test pumps or advances the main loop. The last test calls the filter directly,
 * with no server involved.
 */
#include <optional>
#include <string>
#include <vector>

#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "platform/config/AppConfig.h"
#include "platform/l10n/Localizer.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/Hud.h"
#include "tests/wallet/ServiceTestEnv.h"
#include "wallet/QNCouponActionSheet.h"
#include "wallet/QNCouponConnectHandler.h"
#include "wallet/QNCouponTableViewCell.h"

using platform::Json;
using platform::ui::Hud;

namespace {

constexpr const char* kQuery = "/coupon/queryUserCoupon";
constexpr int64_t kDayMs = 86400000;

// Keeps the outcomes apart: an empty optional means beans pay, an empty string means no coupon
// fits, any other string is the chosen code, and the counter stands for a question that ended with
// no choice.
struct Card : QNCouponConnectDelegate {
    std::vector<std::optional<std::string>> told;
    int endedWithoutCoupon = 0;
    void couldGetR2WithCouponCode(const std::optional<std::string>& code) override { told.push_back(code); }
    void couponChoiceEndedWithoutCoupon() override { ++endedWithoutCoupon; }
    // Covers both callbacks, so a wait on it also ends when the handler takes the path a test did
    // not expect, and the assertions after it then show which one.
    bool heard() const { return !told.empty() || endedWithoutCoupon > 0; }
};

// Builds a coupon that fits everywhere unless restrictions are given; they are merged last, so
// they can add keys such as supportSsid or replace a default.
Json coupon(const std::string& code, const std::string& state, Json restrictions = Json::object()) {
    Json c{{"code", code},
           {"couponDefCode", "def-" + code},
           {"state", state},
           {"name", "券" + code},
           {"manual", code + " 说明"},
           {"icon", ""},
           {"beanNum", 2},
           {"stateExpireDate", 1700000000000LL + 3 * kDayMs}};
    c.update(restrictions);
    return c;
}

}  // namespace

class CouponConnect : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        // The city and province restrictions in the last test are matched against these two
        // values.
        QNSettingData::setUserProvince("上海");
        QNSettingData::setUserCity("上海市");
    }

    // What a carrier card does: the blocking overlay, a handler it keeps
    // until the next question (its requests do not keep it), and the
    // question with its carrier word.
    std::weak_ptr<QNCouponConnectHandler> ask(const std::string& word) {
        Hud::show("", platform::ui::HudMask::Clear);
        // Replacing the pointer drops the card's hold on the previous handler, so a test that asks
        // several times has one current question. The caller gets a weak pointer and can check the
        // handler's lifetime without extending it.
        cardsHandler = QNCouponConnectHandler::create();
        cardsHandler->setDelegate(card);
        cardsHandler->checkCouldUseCoupon(word);
        return cardsHandler;
    }
    // The result of the wait is not passed on, so callers assert on the returned sheet.
    std::shared_ptr<platform::ui::ActionSheet> sheetShown() {
        pump([] { return !platform::ui::Application::shared().sheets().visible().empty(); });
        return sheets().top();
    }

    std::shared_ptr<Card> card = std::make_shared<Card>();
    std::shared_ptr<QNCouponConnectHandler> cardsHandler;
};

TEST_F(CouponConnect, MoreThanTwoBeansPayAndNoCouponIsAskedFor) {
    // The coupon below is active and unrestricted, so it would fit; with 3 beans the query count
    // must still be zero, which shows that the balance alone decided.
    world.makerData().setBeans(user.uid, 3);
    world.makerData().setCoupons(user.uid, Json::array({coupon("X", "ACTIVE")}));
    ask("cmcc");
    ASSERT_TRUE(pump([&] { return card->heard(); }));
    EXPECT_EQ(card->told, std::vector<std::optional<std::string>>{std::nullopt});
    EXPECT_EQ(stored("get_r2_with_coupon"), "N");
    EXPECT_FALSE(Hud::isVisible());
    EXPECT_EQ(seen(kQuery), 0u);
}

TEST_F(CouponConnect, WithTwoBeansTheFittingCouponsAreOfferedAndTheChoiceIsStored) {
    world.makerData().setBeans(user.uid, 2);
    // Asked with "cmcc", X fits because case is ignored, Y names another network, and Z is bound
    // but not active. One coupon button is left.
    world.makerData().setCoupons(user.uid, Json::array({coupon("X", "ACTIVE", {{"supportSsid", "CMCC"}}),
                                                        coupon("Y", "ACTIVE", {{"supportSsid", "ChinaNet"}}),
                                                        coupon("Z", "BIND")}));
    auto handler = ask("cmcc");
    auto sheet = sheetShown();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->headerView()->subviews().back()->visibleText(), "Quorel豆不足，请使用Quorel豆券连接");
    ASSERT_EQ(sheet->numberOfButtons(), 2);  // X, and cancel
    auto row = std::dynamic_pointer_cast<QNCouponTableViewCell>(sheet->buttonView(0)->subviews().back());
    EXPECT_EQ(row->title->text(), "券X");
    EXPECT_EQ(row->content->text(), "X 说明");
    EXPECT_EQ(row->expire_date->text(), "离到期还有:3天");
    // The history is searched because this overlay has already closed when the sheet is up, and
    // because ask() put its own show event there first.
    const auto& overlay = Hud::history();
    EXPECT_TRUE(std::any_of(overlay.begin(), overlay.end(), [](const platform::ui::HudEvent& e) {
        return e.action == "show" && e.mask == platform::ui::HudMask::Black &&
               e.text == platform::Localizer::shared().text("QNCouponConnectGetList");
    }));
    EXPECT_FALSE(Hud::isVisible());

    ASSERT_TRUE(driver.pressSheetButton(0));
    EXPECT_FALSE(card->heard());  // the sheet slides away first
    platform::MainLoop::main().advance(0.5);
    EXPECT_EQ(card->told, std::vector<std::optional<std::string>>{std::string("X")});
    // This "Y" is the stored yes flag, not coupon Y. The delegate hears the coupon's code, X,
    // while the settings keep its definition code, def-X.
    EXPECT_EQ(stored("get_r2_with_coupon"), "Y");
    EXPECT_EQ(QNSettingData::getR2CouponCode(), "def-X");
    // Neither the sheet nor its rows keep the handler once it is gone.
    sheet.reset();
    cardsHandler.reset();
    EXPECT_TRUE(handler.expired());
}

TEST_F(CouponConnect, NoFittingCouponOrARefusedQueryTellsAnEmptyCode) {
    world.makerData().setBeans(user.uid, 0);
    struct Case {
        const char* what;
        Json coupons;
        std::optional<sim::Fault> fault;
    };
    // The refusal arrives with HTTP status 200 and is told apart only by the code in its body.
    const Case cases[] = {
        {"only a bound coupon", Json::array({coupon("Z", "BIND")}), std::nullopt},
        {"a coupon for another network", Json::array({coupon("Y", "ACTIVE", {{"supportSsid", "ChinaNet"}})}),
         std::nullopt},
        {"the query refused", Json::array({coupon("X", "ACTIVE")}),
         sim::Fault::statusReply(200, R"({"code":101})", "application/json;charset=UTF-8")},
    };
    for (const Case& c : cases) {
        world.maker().clearFaults();
        if (c.fault) world.maker().fault(kQuery, *c.fault);
        world.makerData().setCoupons(user.uid, c.coupons);
        // Reset each round, so the "Y" expected below must have been written by this round's
        // question.
        QNSettingData::saveGetR2WithCoupon(false);
        card = std::make_shared<Card>();
        ask("cmcc");
        ASSERT_TRUE(pump([&] { return card->heard(); })) << c.what;
        // A present but empty string, unlike the empty optional that means beans pay.
        EXPECT_EQ(card->told, std::vector<std::optional<std::string>>{std::string()}) << c.what;
        EXPECT_EQ(stored("get_r2_with_coupon"), "Y") << c.what;
        EXPECT_TRUE(sheets().visible().empty()) << c.what;
    }
}

TEST_F(CouponConnect, FailuresAndACancelledSheetNeverLeaveTheCardWaiting) {
    world.makerData().setCoupons(user.uid, Json::array({coupon("X", "ACTIVE")}));
    // Seeded so that each stage shows whether it writes: the failed balance must turn the flag to
    // "N", while a cancelled sheet must leave both values alone.
    QNSettingData::saveGetR2WithCoupon(true);
    QNSettingData::saveR2CouponCode("def-old");

    // The balance cannot be read: beans pay.
    world.maker().fault("/ics/bean", sim::Fault::primaryDown());
    ask("ChinaNet");
    ASSERT_TRUE(pump([&] { return card->heard(); }));
    EXPECT_EQ(card->told, std::vector<std::optional<std::string>>{std::nullopt});
    EXPECT_EQ(stored("get_r2_with_coupon"), "N");
    EXPECT_NE(logText().find("获取Quorel豆数失败"), std::string::npos);
    EXPECT_EQ(Hud::state().form, platform::ui::HudForm::Error);
    EXPECT_EQ(Hud::history().back().delay, 2.0);

    // The coupon query is lost, or the user cancels the sheet: no choice.
    world.maker().clearFaults();
    world.makerData().setBeans(user.uid, 1);
    // The balance failure above stored "N", so the flag is set again before the next two stages.
    QNSettingData::saveGetR2WithCoupon(true);
    world.maker().fault(kQuery, sim::Fault::drop());
    card = std::make_shared<Card>();
    ask("ChinaNet");
    ASSERT_TRUE(pump([&] { return card->heard(); }));
    // A lost query ends through the other callback, whereas a refused one tells an empty code.
    EXPECT_EQ(card->endedWithoutCoupon, 1);
    EXPECT_TRUE(card->told.empty());

    world.maker().clearFaults();
    card = std::make_shared<Card>();
    ask("ChinaNet");
    ASSERT_TRUE(sheetShown());
    ASSERT_TRUE(driver.pressSheetButton("取消"));
    platform::MainLoop::main().advance(0.5);
    EXPECT_EQ(card->endedWithoutCoupon, 1);
    EXPECT_TRUE(card->told.empty());
    EXPECT_EQ(stored("get_r2_with_coupon"), "Y");
    EXPECT_EQ(QNSettingData::getR2CouponCode(), "def-old");

    // Nobody signed in: the overlay goes and nothing is asked or told.
    QNSettingData::clearUserLoginData();
    const size_t asked = seen("/ics/bean");
    card = std::make_shared<Card>();
    ask("cmcc");
    // Checked before any pumping: the overlay has to be gone by the time the call returns.
    EXPECT_FALSE(Hud::isVisible());
    // The condition never holds, so this waits out the full 0.2 and gives a stray request time to
    // show up in the count.
    pump([] { return false; }, 0.2);
    EXPECT_EQ(seen("/ics/bean"), asked);
    EXPECT_FALSE(card->heard());
}

TEST_F(CouponConnect, CouponsFitTheConnectionTheCityTheProvinceTheDeviceAndTheBuild) {
    Json overlay = world.configOverlay();
    overlay["app"]["build"] = "120";
    overlay["device"]["model"] = "iPhone6,2";
    ASSERT_FALSE(platform::AppConfig::loadWithOverlay(overlay).has_value());
    struct Case {
        Json restrictions;
        const char* word;
        bool fits;
    };
    // One matching entry in a list is enough, and an empty restriction counts as none. Network and
    // model ignore case, but a city must match whole. An empty connection word fails a named
    // network. The version is a minimum: build 120 passes 119 and 120 but not 121, given as text
    // or as a number.
    const Case cases[] = {
        {Json::object(), "cmcc", true},
        {{{"supportSsid", "CMCC,ChinaNet"}}, "cmcc", true},
        {{{"supportSsid", "CMCC"}}, "ChinaNet", false},
        {{{"supportSsid", "CMCC"}}, "", false},
        {{{"supportSsid", ""}, {"supportCity", ""}}, "", true},
        {{{"supportCity", "上海"}}, "cmcc", false},  // the city is stored as 上海市
        {{{"supportCity", "上海市,北京市"}}, "cmcc", true},
        {{{"supportLocation", "BJ,SH"}}, "cmcc", true},
        {{{"supportLocation", "bj"}}, "cmcc", false},
        {{{"supportModel", "iphone6,2;iPhone7,1"}}, "cmcc", true},
        {{{"supportModel", "iPhone7,1"}}, "cmcc", false},
        {{{"supportVersion", "121"}}, "cmcc", false},
        {{{"supportVersion", "120"}}, "cmcc", true},
        {{{"supportVersion", 119}}, "cmcc", true},
    };
    for (const Case& c : cases) {
        auto fitting = QNCouponConnectHandler::couldConnectCouponArr({coupon("X", "ACTIVE", c.restrictions)}, c.word);
        EXPECT_EQ(fitting.size(), c.fits ? 1u : 0u) << c.restrictions.dump() << " on " << c.word;
    }
}
