#pragma once

#include <memory>
#include <string>

#include "platform/ui/TableView.h"

// Receives the taps of the Mine tab header's two buttons.
class signInAndSignUpDelegate {
public:
    virtual ~signInAndSignUpDelegate() = default;
    virtual void signIn(const std::shared_ptr<platform::ui::Button>& sender) = 0;
    virtual void signUp(const std::shared_ptr<platform::ui::Button>& sender) = 0;
};

// The 132-point header row of the Mine tab: signed out, an avatar with the
// "登录" and "注册" buttons; signed in, the avatar with the user id and the
// masked phone number. It reads the login state itself at every update.
class QNLoginTableCell : public platform::ui::TableViewCell {
public:
    QNLoginTableCell(platform::ui::CellStyle style, const std::string& reuseIdentifier);
    std::string kind() const override { return "QNLoginTableCell"; }

    // Rebuilds the header for the current login state.
    void updateLoginTableCellView();

    void signInAction();
    void signUpAction();

    std::weak_ptr<signInAndSignUpDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<signInAndSignUpDelegate> d) { delegate_ = std::move(d); }

    std::shared_ptr<platform::ui::ImageView> bgView() const { return bgView_; }
    std::shared_ptr<platform::ui::ImageView> personView() const { return personView_; }
    std::shared_ptr<platform::ui::Button> loginButton() const { return loginButton_; }
    std::shared_ptr<platform::ui::Button> registerButton() const { return registerButton_; }
    std::shared_ptr<platform::ui::Label> userIdLabel() const { return userIdLabel_; }
    std::shared_ptr<platform::ui::Label> telLabel() const { return telLabel_; }

private:
    std::shared_ptr<platform::ui::Button> outlinedButton(platform::ui::Rect frame, const std::string& title, bool signIn);

    std::shared_ptr<platform::ui::ImageView> bgView_;
    std::shared_ptr<platform::ui::ImageView> personView_;
    std::shared_ptr<platform::ui::Button> loginButton_;
    std::shared_ptr<platform::ui::Button> registerButton_;
    std::shared_ptr<platform::ui::Label> userIdLabel_;
    std::shared_ptr<platform::ui::Label> telLabel_;
    std::weak_ptr<signInAndSignUpDelegate> delegate_;
};

// A row with one centred bold label.
class QNMyInfoTableCell : public platform::ui::TableViewCell {
public:
    QNMyInfoTableCell(platform::ui::CellStyle style, const std::string& reuseIdentifier);
    std::string kind() const override { return "QNMyInfoTableCell"; }
    std::shared_ptr<platform::ui::Label> centerLabel() const { return centerLabel_; }

private:
    std::shared_ptr<platform::ui::Label> centerLabel_;
};
