#pragma once

#include <memory>

#include "platform/ui/Alerts.h"
#include "platform/ui/View.h"

// The rating prompt: an alert asking for a rating in the application store,
// whose answer is recorded as an analytics event; "好" opens the
// application's store page. The object is the alert's delegate and is never
// placed on screen; whoever shows it keeps it while the alert is up.
class QNEvaluateView : public platform::ui::View, public platform::ui::AlertViewDelegate {
public:
    // The flag, raw in the user-defaults store, that the prompt has been
    // shown at the current due weight.
    static constexpr const char* kShownKey = "QN_HAS_NOTIFICATE_EVALUATE";

    static std::shared_ptr<QNEvaluateView> create();

    // The rating check the connection screen runs after each of its network
    // checks. The prompt is due when the rating weight is exactly 6 or 12;
    // it is shown once each time the weight arrives there. Returns the
    // prompt shown now, which the caller keeps while its alert is up, or
    // nothing.
    static std::shared_ptr<QNEvaluateView> checkEvaluateWeight();
    // The prompt is due at this weight.
    static bool isDueWeight(int64_t weight);

    void showAlertView();
    void alertViewClickedButtonAtIndex(platform::ui::AlertView& alert, int index) override;

    std::string kind() const override { return "QNEvaluateView"; }

protected:
    QNEvaluateView() = default;
};
