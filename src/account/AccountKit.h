#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/QNHTTPUtil.h"
#include "core/QNInitProtocol.h"
#include "platform/l10n/Localizer.h"
#include "platform/loop/RepeatingTimer.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Views.h"
#include "shell/QNToolbarTextField.h"

// What the sign-up and password-recovery screens share: their looks, the
// account-host requests they send, the registration reply, and the resend
// control of the code field.
namespace account {

// The background of every screen of the family, and the accent of its buttons.
inline constexpr const char* kBackgroundColor = "ededf3";
inline constexpr const char* kAccentColor = "4795ff";
// The key of a request's tag in its user information.
inline constexpr const char* kRequestTypeKey = "Request_Type";
// Codes the account host answers.
inline constexpr int64_t kCodeOk = 100;
inline constexpr int64_t kCodeNumberExists = 101;  // sign-up; for recovery: the number is unknown
inline constexpr int64_t kCodeWrongCode = 102;
inline constexpr int64_t kCodeBadNumber = 104;
inline constexpr int64_t kCodeTooMany = 105;
// Sign-up's countdown before a code may be asked for again.
inline constexpr int kResendSeconds = 60;

platform::ui::Color color(const std::string& hex);
// The title view of these screens: a 100 x 30 label, system font 18, black
// on clear, centred.
platform::ui::ViewPtr titleLabel(const std::string& text);
// The text of a key of the application's localized resources.
using platform::localized;
// A one-button alert titled with the localized "QNAlertTitle".
void showAlert(const std::string& message);
// The overlay's error form over the dimmed mask that blocks touches,
// closing by itself after delay seconds.
void showMaskedError(const std::string& text, double delay);

// The integer value of "code" of a JSON object reply; 0 for anything else.
int64_t replyCode(const std::string& replyText);

// Passwords of 6 to 16 characters (counted as the phone counts them) are
// accepted; the placeholder's "6-14" is not what the server enforces.
bool isAcceptedPassword(const std::string& password);
// An SMS code has exactly six characters.
bool isSixCharacters(const std::string& code);

using Params = std::vector<std::pair<std::string, std::string>>;

// Sends a signed request to path on the account host with params besides
// the common ones, answered to the delegate while its screen keeps it; tag,
// when given, goes into the user information under "Request_Type".
std::shared_ptr<QNInitProtocol> startAccountRequest(const std::string& path, const Params& params,
                                                    std::shared_ptr<QNHTTPRequestDelegate> delegate,
                                                    const std::optional<std::string>& tag = std::nullopt);
// Whether the request was tagged with tag.
bool hasRequestType(const QNHTTPRequest& request, const std::string& tag);
// "auth/code" for mobile (already trimmed): type "1" asks for a sign-up code
// (sent with the user's province), "2" for a recovery code.
std::shared_ptr<QNInitProtocol> startCodeRequest(const std::string& mobile, const std::string& type, bool withLocation,
                                                 std::shared_ptr<QNHTTPRequestDelegate> delegate,
                                                 const std::optional<std::string>& tag = std::nullopt);

// "auth/reg" with the texts as they are to be sent (trimmed by the caller),
// the user's province and city, and the channel "appstore".
std::shared_ptr<QNInitProtocol> startRegistration(const std::string& mobile, const std::string& password,
                                                  const std::string& verifyCode, const std::string& rmdPhoneNumber,
                                                  std::shared_ptr<QNHTTPRequestDelegate> delegate);

// Whether the screen still stands in the stack of a navigation controller
// that is on a window: a screen that was popped, or whose stack the
// application replaced, is gone, and its late replies and timers must not
// act on the screens that are shown now.
bool isOnShownStack(const platform::ui::ViewController& screen);

// The checks before a sign-up code is asked for: the terms accepted, then
// the number as typed (surrounding blanks are refused, not trimmed). False,
// with its alert shown, when one fails.
bool checkSignUpNumber(bool termsAccepted, const std::string& typed);
// The ticked terms box of the sign-up screens; onChange hears every change.
std::shared_ptr<platform::ui::CheckBox> makeTermsBox(platform::ui::Rect frame,
                                                     std::function<void(platform::ui::CheckBox&)> onChange);
// Opens the terms page on the screen's navigation controller.
void pushAgreement(const platform::ui::ViewController& screen);

// The alerts of a refused "auth/code" (codes 101, 104 and 105); any other
// code shows nothing.
void alertSignUpCodeRefusal(int64_t code);
void alertRecoveryCodeRefusal(int64_t code);

// The reply of "auth/reg": an unreadable reply or a refusal gives its alert;
// code 100 makes the new account the signed-in one (the reply record stores
// its id, token and masked number), remembers mobile and password in the
// login holder and the phone in the settings, and rebuilds the main tabs
// with the Mine tab selected.
void handleRegistrationReply(const std::string& replyText, const std::string& mobile, const std::string& password);

// The resend control in the right-hand area of a code field: a countdown
// label with the "发送验证码" button over it.
class ResendControl {
public:
    ResendControl() = default;
    // Builds both into field's right view; action runs on a tap.
    ResendControl(QNToolbarTextField& field, double cornerRadius, std::function<void()> action);

    // Counting: the button hidden and disabled, the label showing the
    // seconds left. disabledTitle is the button's title while disabled.
    void showCountdown(int seconds, const std::string& disabledTitle);
    // At rest: the label hidden, the button back and enabled.
    void showAtRest();
    // Starts a countdown that ticks every second, after stopping the one
    // running: two timers on one countdown would count it down twice as
    // fast. fireNow ticks once at once. The tick should hold its screen
    // weakly; the screen stops the countdown when it goes away.
    void startTimer(platform::RepeatingTimer::Callback tick, bool fireNow);
    void stopTimer();
    const std::shared_ptr<platform::RepeatingTimer>& timer() const { return timer_; }

    std::shared_ptr<platform::ui::Label> label() const { return label_; }
    std::shared_ptr<platform::ui::Button> button() const { return button_; }

private:
    std::shared_ptr<platform::ui::Label> label_;
    std::shared_ptr<platform::ui::Button> button_;
    std::shared_ptr<platform::RepeatingTimer> timer_;
};

// The tick of a screen's countdown: its timerFireMethod while the screen
// lives; a tick that finds it gone ends the timer.
template <class Screen>
platform::RepeatingTimer::Callback countdownTick(std::weak_ptr<Screen> screen) {
    return [screen](platform::RepeatingTimer& timer) {
        if (auto self = screen.lock()) {
            self->timerFireMethod(timer);
        } else {
            timer.invalidate();
        }
    };
}

// "%ds后重新获取" with the seconds.
std::string countdownText(int seconds);

}  // namespace account
