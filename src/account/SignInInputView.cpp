/*
 * Lays out a band of two rows, phone number above password, and passes each edit on to the band's
 * owner. The factory constructs the view and then runs build(), which creates the fields, icons
 * and lines and ties each field's change event to a save method. That method looks the owner up
 * through the weakly held delegate and gives it the field's full text. Fields and hairlines take
 * their width from the screen, whereas the height of the frame passed in places the icons and
 * lines.
 */
#include "account/SignInInputView.h"

#include "platform/ui/Screen.h"
#include "platform/ui/Views.h"
#include "shell/QNRGBColorUtil.h"

using namespace platform::ui;

namespace {

std::shared_ptr<View> hairline(Rect frame) {
    auto line = std::make_shared<View>(frame);
    line->setBackgroundColor(QNRGBColorUtil::colorOfRGBValueAlpha("b2b2b2", 1.0));
    return line;
}

// A 20-point icon at x 16, centred vertically in the half-band [top, top + half).
std::shared_ptr<ImageView> icon(const std::string& name, double top, double half) {
    // The offset comes from the image's own height: a 20-point image in a 44-point half starts at
    // top + 12. A missing image counts as height 0, so its empty view starts at the middle of the
    // half, top + 22.
    auto image = Image::named(name);
    double imageHeight = image ? image->size.height : 0;
    auto v = std::make_shared<ImageView>(Rect{16, top + (half - imageHeight) / 2, 20, 20});
    v->setImage(image);
    return v;
}

}  // namespace

SignInInputView::SignInInputView(Rect frame) : View(frame) {}

// Both fields are null when the band was constructed directly and build() never ran, hence the
// checks.
SignInInputView::~SignInInputView() {
    // The fields may outlive the band in someone's hands; they then report
    // to nobody.
    if (usernameField_) {
        usernameField_->setDelegate({});
        usernameField_->removeActions(ControlEvent::EditingChanged);
    }
    if (passwordField_) {
        passwordField_->setDelegate({});
        passwordField_->removeActions(ControlEvent::EditingChanged);
    }
}

std::shared_ptr<SignInInputView> SignInInputView::initWithFrameTextFieldDelegate(Rect frame,
                                                                                 const std::shared_ptr<TextFieldDelegate>& delegate) {
    // build() calls shared_from_this(), which needs a shared_ptr that already owns the object, so
    // this work cannot move into the constructor.
    auto view = std::make_shared<SignInInputView>(frame);
    view->build(delegate);
    return view;
}

void SignInInputView::build(const std::shared_ptr<TextFieldDelegate>& delegate) {
    delegate_ = delegate;
    const double h = frame().height;
    const double W = Screen::main().applicationFrame().width;
    setCornerRadius(1);
    setClipsToBounds(true);
    setBackgroundColor(Color::clear());
    // The band owns the fields and the fields keep these actions; capturing a strong pointer would
    // form a cycle and the band would never be freed.
    std::weak_ptr<SignInInputView> weak = std::static_pointer_cast<SignInInputView>(shared_from_this());

    addSubview(icon("person", 0, h / 2));

    // The y positions of the fields are fixed, while the divider follows h / 2. They line up at a
    // height of 88: divider at 44, password field from 45. Both fields end 6 points before the
    // right edge, as 46 + (W - 52) and 49 + (W - 55) both give W - 6.
    usernameField_ = std::make_shared<TextField>(Rect{46, 1, W - 52, 40});
    usernameField_->setTag(kUsernameTag);
    usernameField_->setTestId("usernameField");
    usernameField_->setFont(Font::system(14));
    usernameField_->setContentVerticalAlignment(VerticalAlignment::Center);
    usernameField_->setPlaceholder("手机号码");
    usernameField_->setAutocorrection(false);
    usernameField_->setReturnKeyType(ReturnKeyType::Done);
    usernameField_->setKeyboardType(KeyboardType::NumberPad);
    usernameField_->setClearButtonMode(ViewMode::WhileEditing);
    usernameField_->setDelegate(delegate);
    usernameField_->addAction(ControlEvent::EditingChanged, [weak] {
        if (auto v = weak.lock()) v->saveUsernameChange();
    });
    addSubview(usernameField_);

    addSubview(hairline({0, 0, W, 0.5}));
    addSubview(hairline({16, h / 2, W - 32, 0.5}));
    addSubview(icon("Lock", h / 2, h / 2));

    passwordField_ = std::make_shared<TextField>(Rect{49, 45, W - 55, 40});
    passwordField_->setTag(kPasswordTag);
    passwordField_->setTestId("passwordField");
    passwordField_->setPlaceholder("密码");
    passwordField_->setFont(Font::system(14));
    passwordField_->setContentVerticalAlignment(VerticalAlignment::Center);
    passwordField_->setSecureTextEntry(true);
    passwordField_->setReturnKeyType(ReturnKeyType::Done);
    passwordField_->setClearButtonMode(ViewMode::WhileEditing);
    passwordField_->setDelegate(delegate);
    passwordField_->addAction(ControlEvent::EditingChanged, [weak] {
        if (auto v = weak.lock()) v->savePasswordChange();
    });
    addSubview(passwordField_);

    // Drawn half a point above the bottom edge, since the band clips to its bounds and a line at h
    // would be cut away.
    addSubview(hairline({0, h - 0.5, W, 0.5}));
}

// Gives null when the delegate is gone or does not also implement SignInInputViewDelegate, and the
// change is then dropped. It is looked up at each change, so setDelegate() redirects these notices
// at once; the fields themselves keep the text-field delegate that build() gave them.
std::shared_ptr<SignInInputViewDelegate> SignInInputView::owner() const {
    return std::dynamic_pointer_cast<SignInInputViewDelegate>(delegate_.lock());
}

void SignInInputView::saveUsernameChange() {
    if (auto o = owner()) o->setUserName(usernameField_->text());
}

void SignInInputView::savePasswordChange() {
    if (auto o = owner()) o->updatePassword(passwordField_->text());
}
