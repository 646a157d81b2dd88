#pragma once

#include <memory>
#include <string>

#include "platform/ui/View.h"
#include "platform/ui/Views.h"
#include "shell/QNToolbarTextField.h"

// The form the sign-up and password-recovery screens are built on: a band
// showing the three steps, and either the phone field (first steps) or the
// code and password fields, with the recommender's phone on sign-up. It only
// builds and exposes its controls; the screens read, check and send.
//
// The form has no background of its own: the screen behind it shows
// through its gaps.
class QNGetPwdView : public platform::ui::View {
public:
    explicit QNGetPwdView(platform::ui::Rect frame);
    std::string kind() const override { return "QNGetPwdView"; }

    // The step band: three steps separated by two markers, 44 points high
    // at the top of the form.
    void addLabelViewWithTitle1Title2Title3Title4Title5(const std::string& title1, const std::string& title2,
                                                        const std::string& title3, const std::string& title4,
                                                        const std::string& title5);
    // The phone field below the band.
    void addSingleTextFieldView();
    // The code field (with a right-hand area for the screen's resend control)
    // and the password field; with rmdTel also the recommender's phone field
    // under its label. The fields are then numbered 0, 1, 2 in order.
    void addTextFieldViewWithRmdTel(bool rmdTel);
    // Tags every toolbar text field among view's direct subviews 0, 1, 2, ...
    // in subview order.
    static void markTextFieldsWithTagInView(platform::ui::View& view);

    std::shared_ptr<platform::ui::Label> firstLabel() const { return firstLabel_; }
    std::shared_ptr<platform::ui::Label> secondLabel() const { return secondLabel_; }
    std::shared_ptr<platform::ui::Label> thirdLabel() const { return thirdLabel_; }
    std::shared_ptr<platform::ui::Label> fourthLabel() const { return fourthLabel_; }
    std::shared_ptr<platform::ui::Label> fifthLabel() const { return fifthLabel_; }
    std::shared_ptr<QNToolbarTextField> singleTextField() const { return singleTextField_; }
    std::shared_ptr<QNToolbarTextField> smsTextField() const { return smsTextField_; }
    std::shared_ptr<QNToolbarTextField> pwdTextField() const { return pwdTextField_; }
    std::shared_ptr<platform::ui::Label> rmdLabel() const { return rmdLabel_; }
    std::shared_ptr<QNToolbarTextField> rmdTelTextField() const { return rmdTelTextField_; }

    // The step texts of the two flows.
    static constexpr const char* kSignUpSteps[5] = {"1.输入手机号", ">", "2.输入验证码", ">", "3.设置密码"};
    static constexpr const char* kRecoverySteps[5] = {"1.确认账号", ">", "2.安全验证", ">", "3.修改密码"};

private:
    // A 0.5-point line of colour rgb across the form at y.
    void addHairline(double y, const std::string& rgb);
    // Lines along the top and, when bottom, the bottom edge of a field.
    void addFieldLines(const platform::ui::View& field, bool top, bool bottom);

    std::shared_ptr<platform::ui::Label> firstLabel_, secondLabel_, thirdLabel_, fourthLabel_, fifthLabel_;
    std::shared_ptr<QNToolbarTextField> singleTextField_, smsTextField_, pwdTextField_, rmdTelTextField_;
    std::shared_ptr<platform::ui::Label> rmdLabel_;
};
