/*
 * Tests the agreement screen with a fetcher that records each URL and keeps the completion
 * callback instead of loading anything. A test pushes the screen, runs the loop so the request
 * goes out, then calls answerPage or failPage to end the load when it chooses.
 */
#include "account/QNRegAgreementViewController.h"
#include "tests/account/AccountFormFixture.h"

using namespace platform::ui;

namespace {

// The web view's fetches are held here and answered by the test.
class AgreementTest : public AccountFormTest {
protected:
    void SetUp() override {
        AccountFormTest::SetUp();
        WebView::setFetcher([this](const UrlRequest& r, std::function<void(const WebView::Response&)> done) {
            requested.push_back(r.url);
            pending = std::move(done);
            // The returned function does nothing, so pending can still be called after the screen
            // was left, which the late failure below relies on.
            return [] {};
        });
    }
    void TearDown() override {
        // The fetcher captures this fixture, so it is replaced before the fixture goes away.
        WebView::setFetcher({});
        AccountFormTest::TearDown();
    }
    void answerPage() {
        WebView::Response r;
        r.status = 200;
        // Needs a recorded request: back() on an empty vector is undefined.
        r.url = requested.back();
        r.text = "<html><head><title>用户协议</title></head><body>QuorelWiFi 使用条款</body></html>";
        pending(r);
        loop().runUntilIdle();
    }
    void failPage() {
        WebView::Response r;
        r.error = WebError{kWebErrorDomainURL, kWebErrorCannotConnect, "offline"};
        pending(r);
        loop().runUntilIdle();
    }

    std::vector<std::string> requested;
    std::function<void(const WebView::Response&)> pending;
};

TEST_F(AgreementTest, LoadsTheLicencePageOfTheProductSite) {
    push(std::make_shared<QNRegAgreementViewController>());
    loop().runUntilIdle();
    ASSERT_EQ(requested.size(), 1u);
    EXPECT_EQ(requested[0], world.web().url() + "/license.html");
    EXPECT_EQ(hud().text, "数据加载中,请稍后...");
    EXPECT_EQ(hud().mask, HudMask::None);
    EXPECT_FALSE(nav()->isNavigationBarHidden());
    answerPage();
    EXPECT_FALSE(hud().visible);
    EXPECT_TRUE(driver.showsText("QuorelWiFi 使用条款"));
    ASSERT_TRUE(driver.goBack());
    // Only the tabs at the root of the stack remain.
    EXPECT_EQ(nav()->viewControllers().size(), 1u);
}

TEST_F(AgreementTest, AFailedLoadShowsItsErrorAndALoadEndingAfterBackIsIgnored) {
    push(std::make_shared<QNRegAgreementViewController>());
    loop().runUntilIdle();
    failPage();
    EXPECT_EQ(hud().form, HudForm::Error);
    EXPECT_EQ(hud().text, "数据加载失败,请稍后在试");
    // Moves the manual clock on by 0.9 seconds, by which time the error overlay has closed itself.
    loop().advance(0.9);
    EXPECT_FALSE(hud().visible);

    // Back while loading closes the overlay; a late failure leaves the
    // overlay of the screen shown now alone.
    auto screen = push(std::make_shared<QNRegAgreementViewController>());
    loop().runUntilIdle();
    EXPECT_TRUE(hud().visible);
    screen->leftBtnClick();
    EXPECT_FALSE(hud().visible);
    // This overlay stands in for the next screen's; the late failure must change neither its text
    // nor its progress form.
    Hud::show("another screen's overlay");
    failPage();
    EXPECT_EQ(hud().text, "another screen's overlay");
    EXPECT_EQ(hud().form, HudForm::Progress);
}

}  // namespace
