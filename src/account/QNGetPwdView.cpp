/*
 * Builds a form from a step band and text fields, placing controls by fixed offsets or from the
 * frames of those already made. A screen calls the band method and one of the two field methods;
 * until then the matching accessors return null. Each call adds new controls without removing
 * earlier ones, so each method is meant to run once per form. Widths are read from the form's
 * frame during the call, so the frame must be final by then.
 */
#include "account/QNGetPwdView.h"

#include <vector>

#include "platform/l10n/Localizer.h"
#include "shell/QNRGBColorUtil.h"

using namespace platform::ui;

namespace {

constexpr double kBandHeight = 44;
// The band ends at 0.5 + 44 = 44.5, so the screen's background shows through for 14.5 points above
// the first field.
constexpr double kFieldTop = 59;
constexpr double kFieldHeight = 44;
constexpr double kHairline = 0.5;
const char* const kFieldLineColor = "c8c7cc";

Color rgb(const std::string& hex) { return QNRGBColorUtil::colorOfRGBValueAlpha(hex, 1.0); }

std::shared_ptr<Label> bandLabel(Rect frame, const std::string& text, TextAlignment alignment) {
    auto label = std::make_shared<Label>(frame, text);
    label->setFont(Font::system(13));
    label->setTextAlignment(alignment);
    return label;
}

}  // namespace

QNGetPwdView::QNGetPwdView(Rect frame) : View(frame) {}

void QNGetPwdView::addHairline(double y, const std::string& color) {
    auto line = std::make_shared<View>(Rect{0, y, frame().width, kHairline});
    line->setBackgroundColor(rgb(color));
    addSubview(line);
}

void QNGetPwdView::addFieldLines(const View& field, bool top, bool bottom) {
    // Inside the field's own rows, so that the form ends where its last
    // field ends.
    if (top) addHairline(field.frame().y, kFieldLineColor);
    // For a field at y = 59 with height 44 the line starts at 102.5 and ends at 103, exactly where
    // the field ends.
    if (bottom) addHairline(field.frame().maxY() - kHairline, kFieldLineColor);
}

void QNGetPwdView::addLabelViewWithTitle1Title2Title3Title4Title5(const std::string& title1, const std::string& title2,
                                                                   const std::string& title3, const std::string& title4,
                                                                   const std::string& title5) {
    const double width = frame().width;
    // Starts half a point down to leave room for the hairline at the top of the form.
    auto band = std::make_shared<View>(Rect{0, kHairline, width, kBandHeight});
    band->setBackgroundColor(rgb("FFFFFF"));
    addSubview(band);

    // The middle step is centred and the others are placed outward from it, so this label must be
    // made first. At width 320 it spans 121 to 199, the left marker starts at 109 and the first
    // step at 31, the right marker at 201 and the last step at 215.
    thirdLabel_ = bandLabel({width / 2 - 39, 0, 78, kBandHeight}, title3, TextAlignment::Center);
    secondLabel_ = bandLabel({thirdLabel_->frame().x - 12, 0, 12, kBandHeight}, title2, TextAlignment::Center);
    secondLabel_->setTextColor(rgb("929292"));
    firstLabel_ = bandLabel({secondLabel_->frame().x - 78, 0, 78, kBandHeight}, title1, TextAlignment::Right);
    fourthLabel_ = bandLabel({thirdLabel_->frame().maxX() + 2, 0, 12, kBandHeight}, title4, TextAlignment::Center);
    fourthLabel_->setTextColor(rgb("929292"));
    fifthLabel_ = bandLabel({fourthLabel_->frame().maxX() + 2, 0, 78, kBandHeight}, title5, TextAlignment::Left);
    for (const auto& label : {firstLabel_, secondLabel_, thirdLabel_, fourthLabel_, fifthLabel_}) band->addSubview(label);

    // Added after the band so that it is drawn over the band's last half point, from 44 to 44.5.
    addHairline(band->frame().maxY() - kHairline, kFieldLineColor);
    addHairline(0, "b2b2b2");
}

void QNGetPwdView::addSingleTextFieldView() {
    singleTextField_ = QNToolbarTextField::createTextFieldWithFramePlaceholderKeyboardType(
        {0, kFieldTop, frame().width, kFieldHeight}, "请输入手机号码", KeyboardType::NumberPad);
    addSubview(singleTextField_);
    addFieldLines(*singleTextField_, true, true);
    // A lone field gets a list holding just itself, so the keyboard bar has no other field to move
    // to.
    singleTextField_->setFields({singleTextField_});
}

void QNGetPwdView::addTextFieldViewWithRmdTel(bool rmdTel) {
    const double width = frame().width;
    smsTextField_ = QNToolbarTextField::createTextFieldWithRightButtonPlaceholderKeyboardType(
        {0, kFieldTop, width, kFieldHeight}, "请输入验证码", KeyboardType::NumberPad);
    smsTextField_->setReturnKeyType(ReturnKeyType::Next);
    addSubview(smsTextField_);

    pwdTextField_ = QNToolbarTextField::createTextFieldWithFramePlaceholderKeyboardType(
        {0, smsTextField_->frame().maxY(), width, kFieldHeight}, "请设置长度为6-14位的密码", KeyboardType::Default);
    pwdTextField_->setSecureTextEntry(true);
    pwdTextField_->setReturnKeyType(ReturnKeyType::Default);
    addSubview(pwdTextField_);

    addFieldLines(*smsTextField_, true, true);
    // No top line here: the code field's bottom line already marks the shared edge, and a second
    // one would make it twice as thick.
    addFieldLines(*pwdTextField_, false, true);

    // Collected in the order the fields are added to the form, so that keyboard order and tags
    // agree.
    std::vector<std::shared_ptr<TextField>> fields{smsTextField_, pwdTextField_};
    if (rmdTel) {
        const auto& strings = platform::Localizer::shared();
        // The password field ends at 147, so the label spans 162 to 174 and the recommender's
        // field 184 to 228.
        rmdLabel_ = std::make_shared<Label>(Rect{15, pwdTextField_->frame().maxY() + 15, width - 30, 12},
                                            strings.text("QNRegRmdTextOne"));
        rmdLabel_->setFont(Font::system(13));
        addSubview(rmdLabel_);

        rmdTelTextField_ = QNToolbarTextField::createTextFieldWithFramePlaceholderKeyboardType(
            {0, rmdLabel_->frame().maxY() + 10, width, kFieldHeight}, strings.text("QNRegRmdTextTwo"),
            KeyboardType::NumberPad);
        addSubview(rmdTelTextField_);
        addFieldLines(*rmdTelTextField_, true, true);
        fields.push_back(rmdTelTextField_);
    }
    // The keyboard bar walks the form's fields in this order.
    for (const auto& field : fields) std::static_pointer_cast<QNToolbarTextField>(field)->setFields(fields);
    // Has to run after the last addSubview, since a field added later would keep its old tag.
    markTextFieldsWithTagInView(*this);
}

void QNGetPwdView::markTextFieldsWithTagInView(View& view) {
    int tag = 0;
    for (const auto& sub : view.subviews()) {
        // The tag advances only on a match, so the hairlines and the label between fields leave no
        // gaps: code 0, password 1, recommender 2.
        if (auto field = std::dynamic_pointer_cast<QNToolbarTextField>(sub)) field->setTag(tag++);
    }
}
