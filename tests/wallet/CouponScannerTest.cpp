/*
 * Checks the coupon scanner from the text in a scanned picture to the request, the message and the
 * state of the reader that follow. The fixture puts a plain root controller on the window; open()
 * starts a scanner over it, scan() feeds it a picture, and the test then pumps the loop until the
 * outcome shows. The static text helpers are tested first by themselves, so later tests can use
 * keyOf as their expected value. The simulated server, the HUD and the analytics are shared
 * between the rounds of a loop, so the loops reset what they are about to read.
 */
#include <optional>
#include <string>
#include <vector>

#include "platform/config/AppConfig.h"
#include "platform/l10n/Localizer.h"
#include "platform/ui/QrReaderController.h"
#include "tests/platform/QrPicture.h"
#include "tests/wallet/ServiceTestEnv.h"
#include "wallet/QNCouponCodeScanner.h"

using platform::Json;
using namespace platform::ui;

namespace {

// Counts the delegate calls instead of just noting one, so a bind reported twice fails the check
// for exactly 1.
struct BindRecorder : QNCouponCodeScannerDelegate {
    int binds = 0;
    void couponCodeScannerDidBind(QNCouponCodeScanner&) override { ++binds; }
};

// The texts under test are built from the configured address, so the cases still hold when the
// configuration changes.
std::string address() { return platform::AppConfig::get().string("product.mobileWebAddress"); }

}  // namespace

class CouponScanner : public ServiceTest {
protected:
    // The root must be on the window before open(), because initQRScanView receives it and
    // readerShown() looks at what the window shows.
    void SetUp() override {
        ServiceTest::SetUp();
        root = std::make_shared<ViewController>();
        window->setRootViewController(root);
        recorder = std::make_shared<BindRecorder>();
    }

    // Hands back the scanner with its reader already up; the caller's pointer is what the later
    // checks go through. The recorder belongs to the fixture and serves every scanner opened in a
    // test, so its count adds up until a test sets it to 0.
    std::shared_ptr<QNCouponCodeScanner> open(QNCouponCodeScanner::Looks looks) {
        auto scanner = QNCouponCodeScanner::create(looks, recorder);
        scanner->initQRScanView(root);
        return scanner;
    }
    // Compares the controllers themselves, so it turns false both when the reader closes and when
    // something else comes to cover it.
    bool readerShown(const QNCouponCodeScanner& s) const { return window->visibleViewController() == s.qrScan(); }

    // The reader sees a picture of the text.
    void scan(const std::string& text) {
        // One file serves all scans and is written anew each time. The ASSERTs need a void
        // function, and a failing one leaves just this helper, not the test that called it.
        const std::string path = home_ + "/code.png";
        ASSERT_TRUE(qrtest::writeQrPng(path, text));
        ASSERT_TRUE(driver.scanPicture(path));
    }
    // Lets the exchanges under way end.
    void settle() { pump([] { return false; }, 0.3); }

    std::shared_ptr<ViewController> root;
    std::shared_ptr<BindRecorder> recorder;
};

// Ownership and key are two independent questions: the foreign address gives no product code, yet
// keyOf still returns its "Q12". A missing marker gives nullopt, while a marker with nothing
// behind it gives an empty string, and callers have to keep these apart.
TEST_F(CouponScanner, KeysAreTakenFromTextsOfTheProduct) {
    struct Case {
        std::string text;
        bool ours;
        std::optional<std::string> key;
    };
    const std::string a = address();
    std::string upper = a;
    // toupper is undefined for negative values other than EOF, hence the cast to unsigned char
    // first.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const Case cases[] = {
        {a + "/c?QRCode=Q12", true, "Q12"},
        {upper + "/C?QRCode=A12", true, "A12"},                      // the address in any case
        {a + "/c?QRCode=A1&x=QRCode=B2", true, "A1&x="},              // only between the first two markers
        {a + "/c?QRCode=", true, ""},                                 // empty: never sent
        {a + "/c?code=Q12", true, std::nullopt},
        {"http://shop.example.com/?QRCode=Q12", false, "Q12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(QNCouponCodeScanner::isProductCode(c.text), c.ours);
        EXPECT_EQ(QNCouponCodeScanner::keyOf(c.text), c.key);
    }
}

// Follows one scan per case through to the request. The key's first letter picks the path: "Q12"
// goes to /coupon/bind as "code", while "A12" and "q5" go to /coupon/createAndBind as "QRCode", so
// the letter is compared with its case. The looks matter for an empty key alone: nothing is sent
// either way, but the coupon screen's reader closes and the tab bar's stays.
TEST_F(CouponScanner, CodesGoToTheirRequestAndOnlyProductCodesAreSent) {
    struct Case {
        const char* what;
        QNCouponCodeScanner::Looks looks;
        std::string text;
        const char* path;             // the request sent, none when nullptr
        const char* param;            // the parameter carrying the key
        std::optional<std::string> hud;  // the error shown
        bool readerStays;
    };
    const auto tab = QNCouponCodeScanner::tabBarLooks();
    const auto screen = QNCouponCodeScanner::couponScreenLooks();
    const std::string a = address();
    const Case cases[] = {
        {"a coupon code is bound", screen, a + "/c?QRCode=Q12", "/coupon/bind", "code", std::nullopt, false},
        {"another key is created and bound", screen, a + "/c?QRCode=A12", "/coupon/createAndBind", "QRCode",
         std::nullopt, false},
        {"a lower-case q is no coupon code", tab, a + "/c?QRCode=q5", "/coupon/createAndBind", "QRCode", std::nullopt,
         false},
        {"another product", tab, "http://shop.example.com/?QRCode=Q12", nullptr, nullptr,
         std::string(QNCouponCodeScanner::kForeignCodeText), true},
        {"no marker", screen, a + "/c?code=Q12", nullptr, nullptr, std::nullopt, true},
        {"an empty key stays open on the tab bar", tab, a + "/c?QRCode=", nullptr, nullptr, std::nullopt, true},
        {"an empty key closes the coupon screen's", screen, a + "/c?QRCode=", nullptr, nullptr, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Requests, binds, HUD and analytics outlive a round. Without these resets the count of
        // one request or the check for no event would include the case before.
        world.requests().clear();
        recorder->binds = 0;
        Hud::dismiss();
        platform::Analytics::shared().clearForTests();
        auto scanner = open(c.looks);
        // Makes sure the reader was up to begin with; otherwise a reader that never opened would
        // pass for one that closed.
        ASSERT_TRUE(readerShown(*scanner));
        scan(c.text);
        if (c.path) {
            // Either sign ends the wait, since the bind call and the closing need not come in the
            // same turn of the loop.
            ASSERT_TRUE(pump([&] { return recorder->binds > 0 || !readerShown(*scanner); }));
            auto sent = world.requests().forPath(c.path);
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].param(c.param), QNCouponCodeScanner::keyOf(c.text));
        } else {
            // With no request expected there is no event to wait for, so the loop runs for a fixed
            // time to give a wrong request the chance to appear.
            settle();
            EXPECT_TRUE(world.requests().forPath("/coupon/bind").empty());
            EXPECT_TRUE(world.requests().forPath("/coupon/createAndBind").empty());
        }
        // Reduces the HUD to its error text. A success message, such as the one after a bind,
        // counts as nullopt here and is checked in the next test.
        EXPECT_EQ(Hud::isVisible() && Hud::state().form == HudForm::Error ? std::optional(Hud::state().text)
                                                                          : std::nullopt,
                  c.hud);
        EXPECT_EQ(readerShown(*scanner), c.readerStays);
        // The timer moves the scan line, so it has to run exactly as long as the reader is up.
        EXPECT_EQ(scanner->isTimerRunning(), c.readerStays);
        // Only a product code counts as sent.
        EXPECT_EQ(events().empty(), c.hud.has_value());
        // Cases that keep the reader open close it here, so the next round opens its own over a
        // bare root.
        if (readerShown(*scanner)) scanner->qrScan()->cancel();
        EXPECT_FALSE(readerShown(*scanner));
    }
}

// Sends the same valid code each time and varies the server's answer. A refusal shows its
// description, or the code when the description is empty: 205 becomes "错误代码：205". After any
// failure the reader and its timer stay, so that the user can scan again.
TEST_F(CouponScanner, RepliesCloseTheReaderOnlyWhenTheCodeWasBound) {
    const std::string text = address() + "/c?QRCode=Q700";
    struct Case {
        const char* what;
        std::optional<sim::Fault> fault;
        HudForm form;
        std::string hud;
        bool bound;
    };
    // Builds the usual envelope: the inner reply is dumped to a string and placed under
    // "response", so it is JSON text inside JSON. The outer code stays 100 even for a refusal; the
    // verdict is the inner code. The unwrapped case below carries an object there instead and must
    // read the same.
    const auto wrapped = [](const Json& inner) {
        return sim::Fault::statusReply(200, platform::dumpJson(Json{{"code", 100}, {"response", platform::dumpJson(inner)}}),
                                       "application/json;charset=UTF-8");
    };
    const Case cases[] = {
        {"bound", std::nullopt, HudForm::Success, "绑定成功", true},
        {"refused with a reason", wrapped({{"code", 201}, {"description", "该Quorel豆券已被绑定"}}), HudForm::Error,
         "该Quorel豆券已被绑定", false},
        {"refused without one", wrapped({{"code", 205}, {"description", ""}}), HudForm::Error, "错误代码：205", false},
        {"refused, the reply unwrapped",
         sim::Fault::statusReply(200,
                                 platform::dumpJson(Json{{"code", 100},
                                                         {"response", {{"code", 201}, {"description", "该Quorel豆券已被绑定"}}}}),
                                 "application/json;charset=UTF-8"),
         HudForm::Error, "该Quorel豆券已被绑定", false},
        {"no answer", sim::Fault::drop(), HudForm::Error,
         platform::Localizer::shared().text("QNNetworkDisconnectToast"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world.maker().clearFaults();
        if (c.fault) world.maker().fault("/coupon/bind", *c.fault);
        // Starting from no coupons makes the later size of 1 proof that this bind added exactly
        // one.
        world.makerData().setCoupons(user.uid, Json::array());
        Hud::clearHistory();
        recorder->binds = 0;
        auto scanner = open(QNCouponCodeScanner::tabBarLooks());
        scan(text);
        // The last HUD entry may still be the "show" of the wait, so the loop runs until another
        // action follows it, which is the reply's message.
        ASSERT_TRUE(pump([] { return !Hud::history().empty() && Hud::history().back().action != "show"; }));
        EXPECT_EQ(Hud::state().form, c.form);
        EXPECT_EQ(Hud::state().text, c.hud);
        EXPECT_DOUBLE_EQ(Hud::history().back().delay, 2.8);
        EXPECT_EQ(recorder->binds, c.bound ? 1 : 0);
        EXPECT_EQ(readerShown(*scanner), !c.bound);
        EXPECT_EQ(scanner->isTimerRunning(), !c.bound);
        if (c.bound) {
            EXPECT_EQ(world.makerData().user(user.uid)->coupons.size(), 1u);
            EXPECT_EQ(events().back(), "ios_package_scan_success");
        } else {
            scanner->qrScan()->cancel();
        }
    }
}

// Drives the main loop's clock by hand, so the positions are exact and nothing waits in real time.
TEST_F(CouponScanner, TheLineSweepsTheWindowWhileTheReaderIsUp) {
    auto scanner = open(QNCouponCodeScanner::tabBarLooks());
    auto line = scanner->qrCodeLine();
    // The lower edge of the upper view is the top of the scan window, and the line starts there.
    const double top = scanner->upperView()->frame().maxY();
    EXPECT_DOUBLE_EQ(line->frame().y, top);
    EXPECT_DOUBLE_EQ(scanner->upperView()->backgroundColor().alpha, 0.5);
    // Every 1.8 s it slides to the other edge of the window.
    platform::MainLoop::main().advance(1.85);
    EXPECT_DOUBLE_EQ(line->frame().y, top + QNCouponCodeScanner::kWindowSide);
    EXPECT_DOUBLE_EQ(line->frame().height, 1);
    platform::MainLoop::main().advance(1.8);
    EXPECT_DOUBLE_EQ(line->frame().y, top);

    // The close button ends the scan and its timer.
    ASSERT_TRUE(driver.tap(scanner->closeBtn()));
    EXPECT_FALSE(readerShown(*scanner));
    EXPECT_FALSE(scanner->isTimerRunning());

    // A reader that goes away by another road takes its timer with it.
    auto again = open(QNCouponCodeScanner::couponScreenLooks());
    EXPECT_DOUBLE_EQ(again->upperView()->backgroundColor().alpha, 0.4);
    // Dismisses through the root, not the scanner, so neither the close button nor cancel() gets
    // the chance to stop the timer.
    root->dismissViewController(false);
    EXPECT_FALSE(again->isTimerRunning());
}
