/*
 * Checks the rating prompt: at which weight it appears, how a stored flag keeps it from repeating,
 * and what is reported when it is shown or answered. A test changes the weight with
 * saveEvaluateWeight, calls checkEvaluateWeight, and then reads the alert history, the flag and
 * the analytics events. The order matters, because weight and flag carry over from one check to
 * the next.
 */
#include <map>
#include <string>

#include "core/QNSettingData.h"
#include "platform/config/AppConfig.h"
#include "platform/services/Analytics.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/Ui.h"
#include "screens/QNEvaluateView.h"
#include "tests/core/CoreTestEnv.h"

using platform::ui::Application;

class Evaluate : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // Alerts and opened addresses are read from the shared application, so it must start empty
        // or counts from another test would be included.
        Application::resetShared();
        window = std::make_shared<platform::ui::Window>();
        window->makeKeyAndVisible();
        platform::Analytics::shared().clearForTests();
        // The expected events carry this place twice, as the city itself and as the short form sh.
        QNSettingData::setUserProvince("上海");
        QNSettingData::setUserCity("上海市");
    }
    void TearDown() override {
        Application::resetShared();
        CoreTest::TearDown();
    }

    static size_t promptsShown() {
        size_t n = 0;
        // The comparison adds 1 for each alert with the prompt's title. Closed alerts stay in the
        // history, so the count only grows during a test.
        for (const auto& a : Application::shared().alerts().history()) n += a.title == "^_^";
        return n;
    }
    static std::map<std::string, std::string> lastEvent(const std::string& name) {
        std::map<std::string, std::string> found;
        for (const auto& e : platform::Analytics::shared().events()) {
            // A later match overwrites an earlier one, so the newest event wins. Without a match
            // the map stays empty.
            if (e.name == name) found = e.attributes;
        }
        return found;
    }

    std::shared_ptr<platform::ui::Window> window;
};

TEST_F(Evaluate, PromptIsShownOnceEachTimeTheWeightArrivesAtSixOrTwelve) {
    struct Step {
        int64_t change;  // added to the weight before the check
        bool shows;
        bool flagAfter;
    };
    // 5, 6 (shown), 6, 7 (flag cleared), 6 (shown again), 12 without a check
    // between (nothing: the flag is still set), 13, 12 (shown), then below zero.
    const Step steps[] = {{5, false, false}, {1, true, true},   {0, false, true},   {1, false, false},
                          {-1, true, true},  {6, false, true},  {1, false, false},  {-1, true, true},
                          {-20, false, false}, {0, false, false}};
    size_t shown = 0;
    for (size_t i = 0; i < std::size(steps); ++i) {
        QNSettingData::saveEvaluateWeight(steps[i].change);
        auto prompt = QNEvaluateView::checkEvaluateWeight();
        shown += steps[i].shows;
        EXPECT_EQ(prompt != nullptr, steps[i].shows) << "step " << i;
        EXPECT_EQ(promptsShown(), shown) << "step " << i;
        // Showing the prompt sets the flag, and a check at a weight such as 7 or 13 clears it.
        // Going from 6 straight to 12 therefore shows nothing, and 12 shows the prompt only after
        // the check at 13.
        EXPECT_EQ(platform::UserDefaults::standard().boolForKey(QNEvaluateView::kShownKey), steps[i].flagAfter)
            << "step " << i;
        if (prompt) Application::shared().alerts().top()->press(0);
    }
    // The view event has the bare place names, while the click event in the next test puts CMCC_
    // before them.
    EXPECT_EQ(lastEvent("ios_evaluate_view_count"),
              (std::map<std::string, std::string>{
                  {"ssid_city", "上海市"}, {"ssid_location", "sh"}, {"location", "sh"}, {"city", "上海市"}}));
}

TEST_F(Evaluate, AnswerIsRecordedAndYesOpensTheStorePage) {
    const std::string store = platform::AppConfig::get().string("services.appStorePage");
    ASSERT_FALSE(store.empty());
    struct Case {
        const char* button;
        const char* choice;
        size_t opened;
    };
    // The list of opened addresses is not emptied between the cases, so opened is a running total
    // and the refusal has to come first.
    const Case cases[] = {{"残忍拒绝", "No", 0}, {"好", "Yes", 1}};
    for (const Case& c : cases) {
        // Adding 6 to a cleared weight gives exactly 6. The flag is put back as well, because the
        // first case leaves it set and the second would then get no prompt.
        QNSettingData::clearEvaluateWeight();
        QNSettingData::saveEvaluateWeight(6);
        platform::UserDefaults::standard().set(QNEvaluateView::kShownKey, false);
        auto prompt = QNEvaluateView::checkEvaluateWeight();
        ASSERT_TRUE(prompt) << c.button;
        auto alert = Application::shared().alerts().top();
        ASSERT_EQ(alert->message(), "QuorelWiFi免费WiFi服务需要您的支持，来个鼓励吧！");
        ASSERT_EQ(alert->buttonTitleAtIndex(0), "残忍拒绝");
        ASSERT_EQ(alert->buttonTitleAtIndex(1), "好");
        // The choice is a C string, so one side is made a std::string to compare the text and not
        // the pointers.
        alert->press(c.choice == std::string("No") ? 0 : 1);
        EXPECT_EQ(Application::shared().openedURLs().size(), c.opened) << c.button;
        EXPECT_EQ(lastEvent("ios_evaluate_click_count"),
                  (std::map<std::string, std::string>{{"ssid_city", "CMCC_上海市"},
                                                      {"ssid_location", "CMCC_sh"},
                                                      {"ssid", "CMCC"},
                                                      {"location", "sh"},
                                                      {"city", "上海市"},
                                                      {"userchoice", c.choice},
                                                      {"weight", "6"}}))
            << c.button;
    }
    EXPECT_EQ(Application::shared().openedURLs().back(), store);
}
