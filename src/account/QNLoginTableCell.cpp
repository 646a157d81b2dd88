/*
 * Builds two table cells: a login header that redraws itself for the stored login state, and a
 * plain row with one centred label. The header's constructor lays down just the background;
 * updateLoginTableCellView has to run before anything else shows, and again after a sign-in or
 * sign-out, since nothing here watches the stored user id. Taps travel from a button's closure
 * through signInAction or signUpAction to the weakly held delegate.
 */
#include "account/QNLoginTableCell.h"

#include "core/QNSettingData.h"
#include "platform/ui/Screen.h"
#include "shell/UIButtonCreate.h"

using namespace platform::ui;

namespace {

double appWidth() { return Screen::main().applicationFrame().width; }

}  // namespace

QNLoginTableCell::QNLoginTableCell(CellStyle style, const std::string& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier) {
    bgView_ = std::make_shared<ImageView>(Rect{0, 0, appWidth(), 132});
    bgView_->setImageNamed("MyInfo_Me_Cell_Bg");
    contentView()->addSubview(bgView_);
}

// The signIn flag is copied into the closure when the button is made, so one builder serves both
// buttons. A tap that arrives after the cell is gone does nothing.
std::shared_ptr<Button> QNLoginTableCell::outlinedButton(Rect frame, const std::string& title, bool signIn) {
    // The cell may be asked to update before anyone holds it; the buttons
    // reach it through a weak link only.
    std::weak_ptr<View> weak = weak_from_this();
    auto b = UIButtonCreate::createButtonWithFrameTitleTargetSelector(frame, title, [weak, signIn] {
        auto cell = std::dynamic_pointer_cast<QNLoginTableCell>(weak.lock());
        if (!cell) return;
        signIn ? cell->signInAction() : cell->signUpAction();
    });
    b->setTitleColor(Color::white());
    b->setCornerRadius(5);
    b->setClipsToBounds(true);
    b->setBorderWidth(1);
    b->setBorderColor(Color::white(1, 1));
    return b;
}

void QNLoginTableCell::updateLoginTableCellView() {
    // Old views must come off first: the pointers below are overwritten, and a view still attached
    // would then stay on screen with no member left to remove it by.
    if (loginButton_) loginButton_->removeFromSuperview();
    if (registerButton_) registerButton_->removeFromSuperview();
    if (personView_) personView_->removeFromSuperview();
    if (telLabel_ && userIdLabel_) {
        telLabel_->removeFromSuperview();
        userIdLabel_->removeFromSuperview();
    }
    const double W = appWidth();
    const std::string userID = QNSettingData::getUserID();
    if (userID.empty()) {
        // At a width of 320 the avatar spans 132 to 188, the login button 36 to 156 and the
        // register button 168 to 288, which leaves a 12-point gap between the buttons.
        personView_ = std::make_shared<ImageView>(Rect{W / 2 - 28, 20, 56, 56});
        personView_->setImageNamed("MyInfo_Me_Cell_Img");
        bgView_->addSubview(personView_);
        loginButton_ = outlinedButton({W / 2 - 124, 86, 120, 30}, "登录", true);
        registerButton_ = outlinedButton({W / 2 + 8, 86, 120, 30}, "注册", false);
        contentView()->addSubview(loginButton_);
        contentView()->addSubview(registerButton_);
        return;
    }
    personView_ = std::make_shared<ImageView>(Rect{14, 40, 56, 56});
    personView_->setImageNamed("MyInfo_Me_Cell_Img");
    bgView_->addSubview(personView_);
    userIdLabel_ = std::make_shared<Label>(Rect{82, 42, W - 30, 30}, "用户ID:" + userID);
    userIdLabel_->setFont(Font::system(16));
    userIdLabel_->setTextColor(Color::white());
    // No masked number stored shows nothing after the caption.
    telLabel_ = std::make_shared<Label>(Rect{82, 68, W - 30, 30}, "绑定手机:" + QNSettingData::getMaskPhone().value_or(""));
    telLabel_->setFont(Font::system(16));
    telLabel_->setTextColor(Color::white());
    bgView_->addSubview(userIdLabel_);
    bgView_->addSubview(telLabel_);
}

void QNLoginTableCell::signInAction() {
    // Without a live delegate the tap is dropped.
    if (auto d = delegate_.lock()) d->signIn(loginButton_);
}

void QNLoginTableCell::signUpAction() {
    if (auto d = delegate_.lock()) d->signUp(registerButton_);
}

QNMyInfoTableCell::QNMyInfoTableCell(CellStyle style, const std::string& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier) {
    centerLabel_ = std::make_shared<Label>(Rect{0, 0, appWidth() - 20, 40});
    centerLabel_->setTextAlignment(TextAlignment::Center);
    centerLabel_->setBackgroundColor(Color::clear());
    centerLabel_->setFont(Font::named("Helvetica-Bold", 18));
    contentView()->addSubview(centerLabel_);
}
