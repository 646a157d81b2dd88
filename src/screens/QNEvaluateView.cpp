/*
 * Decides from a stored weight and a saved flag whether to show the rating alert, and reports both
 * the showing and the answer as analytics events. The check creates the prompt, shows it and sets
 * the flag; the button callback later records the choice and may open the store page.
 */
#include "screens/QNEvaluateView.h"

#include <exception>
#include <map>
#include <string>

#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "platform/config/AppConfig.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/Application.h"

namespace {

struct Place {
    std::string city;
    std::string location;
};

Place userPlace() { return {QNSettingData::getUserCity(), QNCommon::getLocation(QNSettingData::getUserProvince())}; }

}  // namespace

// The constructor is protected, so make_shared cannot reach it and the object is built with new
// inside the class.
std::shared_ptr<QNEvaluateView> QNEvaluateView::create() {
    return std::shared_ptr<QNEvaluateView>(new QNEvaluateView());
}

bool QNEvaluateView::isDueWeight(int64_t weight) { return weight == 6 || weight == 12; }

std::shared_ptr<QNEvaluateView> QNEvaluateView::checkEvaluateWeight() {
    auto defaults = platform::UserDefaults::standard();
    const bool shown = defaults.boolForKey(kShownKey);
    const bool due = isDueWeight(QNSettingData::getEvaluateWeight());
    // Leaving a due weight arms the prompt again. With checks at 6, 7 and 12, the prompt shows at
    // 6, the flag is cleared at 7, and it shows again at 12. Going from 6 straight to 12 with no
    // check between leaves the flag set, and nothing shows.
    if (shown && !due) {
        defaults.set(kShownKey, false);
        defaults.synchronizeSoon();
        return nullptr;
    }
    if (shown || !due) return nullptr;

    auto prompt = create();
    prompt->showAlertView();
    defaults.set(kShownKey, true);
    defaults.synchronizeSoon();
    const Place place = userPlace();
    QNCommon::mobClickEventAttributes("ios_evaluate_view_count", std::map<std::string, std::string>{
                                                                     {"ssid_city", place.city},
                                                                     {"ssid_location", place.location},
                                                                     {"location", place.location},
                                                                     {"city", place.city},
                                                                 });
    return prompt;
}

void QNEvaluateView::showAlertView() {
    auto self = std::static_pointer_cast<QNEvaluateView>(sharedSelf());
    // The alert gets only a weak pointer to its delegate, so the click is lost if the caller drops
    // the prompt.
    platform::ui::AlertView::create("^_^", "QuorelWiFi免费WiFi服务需要您的支持，来个鼓励吧！",
                                    std::weak_ptr<platform::ui::AlertViewDelegate>(self), "残忍拒绝", {"好"})
        ->show();
}

void QNEvaluateView::alertViewClickedButtonAtIndex(platform::ui::AlertView&, int index) {
    // Index 0 is the refusal and 1 is "好"; other indexes are neither recorded nor acted on.
    if (index != 0 && index != 1) return;
    try {
        const Place place = userPlace();
        // The answer is told as if on China Mobile whatever the network.
        QNCommon::mobClickEventAttributes("ios_evaluate_click_count",
                                          std::map<std::string, std::string>{
                                              {"ssid_city", "CMCC_" + place.city},
                                              {"ssid_location", "CMCC_" + place.location},
                                              {"ssid", "CMCC"},
                                              {"location", place.location},
                                              {"city", place.city},
                                              {"userchoice", index == 0 ? "No" : "Yes"},
                                              {"weight", std::to_string(QNSettingData::getEvaluateWeight())},
                                          });
    } catch (const std::exception&) {
        // The analytics client's troubles never reach the user.
    }
    // Kept outside the try block so that a failure in the analytics step does not stop the store
    // page from opening.
    if (index == 1) platform::ui::Application::shared().openURL(platform::AppConfig::get().string("services.appStorePage"));
}
