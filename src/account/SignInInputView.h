#pragma once

#include <memory>
#include <string>

#include "platform/ui/TextField.h"

// What the owner of a SignInInputView hears: the whole current text of a
// field after each change. Both optional.
class SignInInputViewDelegate {
public:
    virtual ~SignInInputViewDelegate() = default;
    virtual void setUserName(const std::string& text) { (void)text; }
    virtual void updatePassword(const std::string& text) { (void)text; }
};

// The white band of the sign-in screens with the phone-number field (tag
// 100) and the password field (tag 101). Every change of either field goes
// to the owner, so that the screen always holds the current texts.
class SignInInputView : public platform::ui::View {
public:
    static constexpr int kUsernameTag = 100;
    static constexpr int kPasswordTag = 101;

    // The object becomes the text-field delegate of both fields and the
    // view's delegate; it hears the changes when it is also a
    // SignInInputViewDelegate. Held weakly.
    static std::shared_ptr<SignInInputView> initWithFrameTextFieldDelegate(
        platform::ui::Rect frame, const std::shared_ptr<platform::ui::TextFieldDelegate>& delegate);

    std::string kind() const override { return "SignInInputView"; }

    std::shared_ptr<platform::ui::TextField> usernameField() const { return usernameField_; }
    std::shared_ptr<platform::ui::TextField> passwordField() const { return passwordField_; }
    std::weak_ptr<platform::ui::TextFieldDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<platform::ui::TextFieldDelegate> d) { delegate_ = std::move(d); }

    // The text-did-change observers of the two fields.
    void saveUsernameChange();
    void savePasswordChange();

    explicit SignInInputView(platform::ui::Rect frame);
    ~SignInInputView() override;

private:
    void build(const std::shared_ptr<platform::ui::TextFieldDelegate>& delegate);
    std::shared_ptr<SignInInputViewDelegate> owner() const;

    std::shared_ptr<platform::ui::TextField> usernameField_;
    std::shared_ptr<platform::ui::TextField> passwordField_;
    std::weak_ptr<platform::ui::TextFieldDelegate> delegate_;
};
