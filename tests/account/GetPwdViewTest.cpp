/*
 * Pins down the layout of QNGetPwdView on a bare 320 by 548 form, with no controller or window
 * around it. One test builds the code and password group with and without the recommender part,
 * the other builds the step band together with the single phone field. Expected positions are
 * exact, so a change of spacing in the view has to be matched here.
 */
#include <gtest/gtest.h>

#include "account/QNGetPwdView.h"
#include "platform/ui/Ui.h"

using namespace platform::ui;

namespace {

// Looks at direct subviews and keeps their order; the test relies on that order when it expects
// tag i on the field at place i.
std::vector<std::shared_ptr<TextField>> fieldsOf(const View& v) {
    std::vector<std::shared_ptr<TextField>> out;
    for (const auto& s : v.subviews())
        if (auto f = std::dynamic_pointer_cast<TextField>(s)) out.push_back(f);
    return out;
}

// Includes labels and other direct subviews, not just fields, so anything placed below the last
// field changes the result. A form without subviews gives 0.
double bottomOf(const View& v) {
    double bottom = 0;
    for (const auto& s : v.subviews()) bottom = std::max(bottom, s->frame().maxY());
    return bottom;
}

}  // namespace

TEST(GetPwdView, CodeAndPasswordGroupWithAndWithoutTheRecommender) {
    struct Case {
        bool rmdTel;
        size_t fields;
        double bottom;
    };
    for (const Case c : {Case{false, 2, 147}, Case{true, 3, 228}}) {
        SCOPED_TRACE(c.rmdTel);
        QNGetPwdView form({0, 0, 320, 548});
        form.addTextFieldViewWithRmdTel(c.rmdTel);
        auto fields = fieldsOf(form);
        ASSERT_EQ(fields.size(), c.fields);
        for (size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(fields[i]->tag(), int(i));
        // The last field sets the bottom: the password field gives 103 + 44 = 147, the recommender
        // field 184 + 44 = 228.
        EXPECT_EQ(bottomOf(form), c.bottom);
        EXPECT_EQ(form.smsTextField()->frame(), (Rect{0, 59, 320, 44}));
        EXPECT_EQ(form.pwdTextField()->frame(), (Rect{0, 103, 320, 44}));
        EXPECT_TRUE(form.pwdTextField()->isSecureTextEntry());
        EXPECT_EQ(form.smsTextField()->rightView()->frame().size(), (Size{120, 32}));
        EXPECT_EQ(form.rmdLabel() != nullptr, c.rmdTel);
        EXPECT_EQ(form.rmdTelTextField() != nullptr, c.rmdTel);
        if (c.rmdTel) {
            EXPECT_EQ(form.rmdTelTextField()->frame(), (Rect{0, 184, 320, 44}));
            EXPECT_EQ(form.rmdLabel()->frame(), (Rect{15, 162, 290, 12}));
        }
        // Nothing of its own behind the fields: the screen shows through.
        EXPECT_TRUE(form.backgroundColor().isClear());
    }
}

TEST(GetPwdView, StepBandCentresTheSecondStep) {
    QNGetPwdView form({0, 0, 320, 548});
    form.addLabelViewWithTitle1Title2Title3Title4Title5("1.确认账号", ">", "2.安全验证", ">", "3.修改密码");
    form.addSingleTextFieldView();
    // Going through window coordinates and subtracting the form's own origin gives an x relative
    // to the form, however deeply the label is nested.
    auto frameInForm = [&](const std::shared_ptr<Label>& l) { return l->convertToWindow({0, 0}).x - form.convertToWindow({0, 0}).x; };
    // Positions are measured from the form's centre at 160: the third label starts at 121, the
    // labels to its left at 109 and 31, those to its right at 201 and 215. The 2-point gaps appear
    // on the right side alone, so the two sides are not mirror images.
    EXPECT_EQ(frameInForm(form.thirdLabel()), 160 - 39);
    EXPECT_EQ(frameInForm(form.secondLabel()), 160 - 39 - 12);
    EXPECT_EQ(frameInForm(form.firstLabel()), 160 - 39 - 12 - 78);
    EXPECT_EQ(frameInForm(form.fourthLabel()), 160 + 39 + 2);
    EXPECT_EQ(frameInForm(form.fifthLabel()), 160 + 39 + 2 + 12 + 2);
    EXPECT_EQ(form.firstLabel()->textAlignment(), TextAlignment::Right);
    EXPECT_EQ(form.fifthLabel()->textAlignment(), TextAlignment::Left);
    EXPECT_EQ(form.secondLabel()->textColor().hex(), "929292");
    EXPECT_EQ(form.thirdLabel()->text(), "2.安全验证");
    EXPECT_EQ(form.singleTextField()->frame(), (Rect{0, 59, 320, 44}));
    EXPECT_EQ(form.singleTextField()->placeholder(), "请输入手机号码");
    EXPECT_EQ(form.singleTextField()->keyboardType(), KeyboardType::NumberPad);
}
