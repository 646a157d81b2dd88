/*
 * Covers sharing in two halves: the sheet that offers five targets, and the handler that prepares
 * the content and hands it to the share client. Tapping an enabled target removes the sheet and
 * then calls its delegate with the target's index, the same number the handler's shareToPlatform
 * takes. The fixture resets the application, router and share client around each test because they
 * are shared objects, and it puts back the configuration after tests that change which
 * applications are installed.
 */
#include <string>
#include <vector>

#include "core/QNSettingData.h"
#include "platform/services/ShareClient.h"
#include "platform/store/AppPaths.h"
#include "platform/ui/Ui.h"
#include "screens/QNSocialShareHandler.h"
#include "screens/QNSocialShareView.h"
#include "shell/QNScreenRouter.h"
#include "tests/core/CoreTestEnv.h"

using namespace platform::ui;
using platform::ShareClient;

namespace {

struct Opener : QNShareToPlatformDelegate {
    // Weak, so that this recorder does not itself keep a dismissed sheet alive.
    std::weak_ptr<QNSocialShareView> sheet;
    std::vector<std::string> calls;  // target, and whether the sheet was still up
    void shareToPlatform(int target) override {
        auto s = sheet.lock();
        // The suffix records the order of events: a plain "2" in the list proves that the sheet
        // had left the window before the delegate was called.
        calls.push_back(std::to_string(target) + (s && s->superview() ? " (sheet up)" : ""));
    }
};

class ShareSheetTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        Application::resetShared();
        QNScreenRouter::shared().resetForTests();
        ShareClient::shared().resetForTests();
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        ShareClient::shared().resetForTests();
        QNScreenRouter::shared().resetForTests();
        Application::resetShared();
        // Drops the overlay of installed applications, which would otherwise carry over into later
        // tests.
        platform::AppConfig::load();
        CoreTest::TearDown();
    }
    // Opens the sheet as the tab controller does.
    std::shared_ptr<QNSocialShareView> show(const std::string& title = "分享得Quorel豆") {
        auto sheet = QNSocialShareView::initWithFrame({0, 0, Screen::main().applicationFrame().width, window->frame().height});
        sheet->addActivityInfoTitle("http://ignored/", title);
        // Points the opener at the newest sheet; a test that shows several must not have its calls
        // judged by an earlier one.
        opener->sheet = sheet;
        sheet->setShareDelegate(opener);
        window->addSubview(sheet);
        window->layoutAll();
        return sheet;
    }
    // Gives one digit per target in index order, "1" for enabled. A missing cell returns a message
    // instead, which then appears in the failed comparison.
    static std::string enabledTargets(const std::shared_ptr<QNSocialShareView>& sheet) {
        std::string out;
        for (int i = 0; i < 5; ++i) {
            auto cell = std::dynamic_pointer_cast<QNShareCollectionView>(sheet->shareCollectionView()->cellForItem({0, i}));
            if (!cell) return "cell " + std::to_string(i) + " missing";
            out += cell->socialAppButton()->isEnabled() ? "1" : "0";
        }
        return out;
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<Opener> opener = std::make_shared<Opener>();
    Driver driver;
};

}  // namespace

TEST_F(ShareSheetTest, FiveTargetsInOrderEnabledByWhichApplicationsAreInstalled) {
    struct Case {
        std::vector<std::string> installed;
        std::string enabled;
    };
    // Target 2 needs no application. "qq" adds targets 1 and 4, and "wechat" accounts for the
    // remaining 0 and 3.
    const Case cases[] = {{{}, "00100"}, {{"qq"}, "01101"}, {{"wechat", "qq"}, "11111"}};
    for (const auto& c : cases) {
        // Must come before show(), so that the new sheet is built with this case's applications.
        ASSERT_FALSE(platform::AppConfig::loadWithOverlay({{"share", {{"installed", c.installed}}}}));
        auto sheet = show();
        EXPECT_EQ(enabledTargets(sheet), c.enabled);
        sheet->touchCancelBtn();
    }
    ASSERT_FALSE(platform::AppConfig::load());  // nothing installed
    auto sheet = show();
    std::vector<std::string> labels;
    for (int i = 0; i < 5; ++i) {
        auto cell = std::dynamic_pointer_cast<QNShareCollectionView>(sheet->shareCollectionView()->cellForItem({0, i}));
        labels.push_back(cell->socialAppLabel()->text());
        // The tag equals the position, which ties a tapped button to the target number reported to
        // the delegate.
        EXPECT_EQ(cell->socialAppButton()->tag(), i);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"朋友圈", "空间", "新浪微博", "微信好友", "QQ"}));
    auto moments = std::dynamic_pointer_cast<QNShareCollectionView>(sheet->shareCollectionView()->cellForItem({0, 0}));
    // With no application installed this target is disabled and shows the "_U" picture, the name
    // by which the next test finds it.
    EXPECT_EQ(moments->socialAppButton()->currentImage()->name, "Share_Icon_Time_U");
    EXPECT_TRUE(driver.showsText("分享QuorelWiFi"));
}

TEST_F(ShareSheetTest, OnlyATargetReachesTheOpenerAndOnlyAfterTheSheetHasGone) {
    auto sheet = show();
    ASSERT_TRUE(driver.tap("取消"));
    EXPECT_FALSE(sheet->superview());
    sheet = show();
    // The backdrop is the sheet's first subview, lying behind the rest. Tapping it closes the
    // sheet just like the cancel button, without a call to the opener.
    ASSERT_TRUE(driver.tap(sheet->subviews().front()));  // the backdrop
    EXPECT_FALSE(sheet->superview());
    EXPECT_TRUE(opener->calls.empty());

    sheet = show();
    // This target is usable with nothing installed, so the test needs no overlay.
    ASSERT_TRUE(driver.tap("Share_Icon_Sina"));
    EXPECT_EQ(opener->calls, (std::vector<std::string>{"2"}));
    EXPECT_FALSE(sheet->superview());
    // A disabled target does nothing.
    sheet = show();
    EXPECT_FALSE(driver.tap("Share_Icon_Time_U"));
    EXPECT_EQ(opener->calls.size(), 1u);
}

TEST_F(ShareSheetTest, ThePictureInvitesASignedOutUserToSignInAndTheTitleBreaksAtEveryMarker) {
    std::vector<std::string> opened;
    QNScreenRouter::shared().installOpener(QNScreen::SignIn, [&](const platform::Json&, const auto&) {
        opened.push_back("SignIn");
        return true;
    });
    // Two markers in different case: both must turn into line breaks, so neither the first match
    // alone nor an exact-case match would do.
    auto sheet = show("分享<BR>得豆<br>啦");
    EXPECT_EQ(sheet->activityTitleLabel()->text(), "分享\n得豆\n啦");
    EXPECT_EQ(sheet->activityImageView()->image()->name, "Share_Icon_Login");
    ASSERT_TRUE(driver.tap("shareActivityImage"));
    EXPECT_EQ(opened, (std::vector<std::string>{"SignIn"}));
    EXPECT_FALSE(sheet->superview());

    // Storing a user id is what makes the user signed in here. A new sheet is shown afterwards,
    // and its picture no longer reacts to taps.
    QNSettingData::saveUserID("5001");
    sheet = show();
    EXPECT_EQ(sheet->activityImageView()->image()->name, "Share_Icon_Default");
    EXPECT_FALSE(sheet->activityImageView()->hasTapHandler());
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(ShareSheetTest, TheContentOfEachTargetComesFromTheSavedConfiguration) {
    QNSocialShareHandler::initSocialShare();
    for (const char* t : {"wxtimeline", "qzone", "sina", "wxsession", "qq"}) EXPECT_TRUE(ShareClient::shared().isRegistered(t)) << t;

    platform::Json info{{"shareTitle", "QuorelWiFi"}, {"shareContent", "免费连接热点"}, {"shareUrl", "http://q.example/s"}};
    // Does two jobs: it returns the content for target 2 and also fills in the share client's
    // content for other targets, which is why "qq" can be read back below.
    QNShareContent sina = QNSocialShareHandler::prepareShareContent(info);
    // Title, content and address are joined into one text with newlines, while "qq" receives them
    // as separate fields.
    EXPECT_EQ(sina.sinaShareContent, "QuorelWiFi\n免费连接热点\nhttp://q.example/s");
    // No saved picture: the resource stands in.
    EXPECT_EQ(sina.sinaShareImage, platform::AppPaths::resourcesDir() + "/Share_Icon_Default.png");
    auto qq = ShareClient::shared().contentFor("qq");
    EXPECT_EQ(qq.title, "QuorelWiFi");
    EXPECT_EQ(qq.url, "http://q.example/s");
    EXPECT_EQ(qq.text, "免费连接热点");
    EXPECT_EQ(ShareClient::shared().qqMessageType(), 0);
    EXPECT_TRUE(ShareClient::shared().finishToastHidden());

    ShareClient::shared().setScriptedAnswer(200);
    std::vector<int> answers;
    // Index 5 lies past the last target, 4, and target 0 is one that needs an application. Both
    // are refused with false, and their callbacks don't run.
    EXPECT_FALSE(QNSocialShareHandler::shareToPlatform(5, sina, [&](int code, const std::string&) { answers.push_back(code); }));
    EXPECT_FALSE(QNSocialShareHandler::shareToPlatform(0, sina, [&](int code, const std::string&) { answers.push_back(code); }));
    EXPECT_TRUE(QNSocialShareHandler::shareToPlatform(2, sina, [&](int code, const std::string&) { answers.push_back(code); }));
    // The accepted share answers through the main loop, so the loop has to run before the
    // callback's code is checked. The single 200 belongs to target 2.
    platform::MainLoop::main().runUntilIdle();
    EXPECT_EQ(answers, (std::vector<int>{200}));
    ASSERT_EQ(ShareClient::shared().outbox().size(), 1u);
    auto weibo = ShareClient::shared().outbox()[0];
    EXPECT_EQ(weibo.text, sina.sinaShareContent);
    EXPECT_EQ(weibo.url, "http://q.example/s");
    EXPECT_EQ(weibo.imagePath, sina.sinaShareImage);
}
