/*
 * Exercises the feedback form from choosing a type to the report the simulated server has stored,
 * including the checks made before sending and the alert that answers the user. openForm pushes
 * the form, chooseType goes through the picker, and submit sends and returns the text of the
 * answer. Tests of the local checks tap the button themselves, because no request follows. Those
 * that send register the installation first.
 */
#include "platform/l10n/Localizer.h"
#include "screens/QNFeedbakViewController.h"
#include "screens/QNHelpViewController.h"
#include "tests/screens/ScreenTestEnv.h"

using namespace platform::ui;

class FeedbackFormTest : public ScreenTest {
protected:
    std::shared_ptr<QNHelpViewController> openForm() { return push(std::make_shared<QNHelpViewController>()); }

    // Chooses a type as the user does: the type field brings up the picker.
    void chooseType(QNHelpViewController& form, int row) {
        // A failed ASSERT in this helper returns from the helper only, and the calling test goes
        // on. Callers therefore check the chosen type again themselves.
        ASSERT_TRUE(driver.tap(form.typeField()));
        // The tap must bring up the picker without putting the field into editing, so the type
        // can't be typed by hand.
        EXPECT_FALSE(form.typeField()->isEditing());
        ASSERT_NE(form.cardpicker()->superview(), nullptr);
        ASSERT_TRUE(driver.pick(form.cardpicker()->pickerView(), row));
        ASSERT_TRUE(driver.tap("完成"));
    }

    // Submits, waits for the answer's alert and closes it.
    std::string submit() {
        // Closed alerts stay in the history, so the size before the tap is what tells this answer
        // from an earlier one.
        size_t before = alerts().history().size();
        // EXPECT is used here because ASSERT needs a function that returns void, and this one
        // returns the message.
        EXPECT_TRUE(driver.tap("提交"));
        EXPECT_TRUE(pump([&] { return alerts().history().size() > before; }));
        // The text is read before the button is pressed, as closing the alert takes it off the
        // top.
        std::string message = topAlertMessage();
        EXPECT_EQ(alerts().top()->title(), "提示");
        EXPECT_TRUE(driver.pressAlertButton("确定"));
        return message;
    }
};

TEST_F(FeedbackFormTest, ChecksComeBeforeSendingAndTheTextCheckComesFirst) {
    auto form = openForm();
    const std::string title = platform::Localizer::shared().text("QNAlertTitle");
    struct Case {
        std::string text;
        std::optional<std::pair<int, std::string>> choice;  // what the picker reports
        std::string message;
    };
    // The first case lacks both entries and still gets the message about the text, which fixes the
    // order of the checks. In the last one row -1 counts as no choice, even though its string is
    // written into the type field. The blank at the end belongs to the message.
    const Case cases[] = {
        {"", std::nullopt, "内容不能为空"},
        {"", std::make_pair(0, std::string("连接问题")), "内容不能为空"},
        {"连不上", std::make_pair(-1, std::string("NOT FOUND")), "请选择问题类型 "},
    };
    for (const auto& c : cases) {
        form = openForm();
        form->contentView()->setText(c.text);
        if (c.choice) form->selectedRowWithString(c.choice->first, c.choice->second);
        ASSERT_TRUE(driver.tap("提交"));
        auto top = alerts().top();
        ASSERT_TRUE(top);
        EXPECT_EQ(top->title(), title);
        EXPECT_EQ(top->message(), c.message);
        EXPECT_EQ(form->feedBackProtocol(), nullptr);  // nothing sent
        if (c.choice) {
            EXPECT_EQ(form->typeField()->text(), c.choice->second);
        }
        // The alert is closed so that the next case finds its own alert on top.
        driver.pressAlertButton(0);
    }
}

TEST_F(FeedbackFormTest, SendsTheChosenTypeAsTextWithTheUsersNumber) {
    registerInstallation();
    QNSettingData::saveUserPhone("13800138000");
    QNSettingData::saveUserID("5001");
    auto form = openForm();
    // Rows count from 0, so row 3 is the fourth entry, 申请退款. The report carries this text and not
    // the index.
    chooseType(*form, 3);
    EXPECT_EQ(form->typeField()->text(), "申请退款");
    EXPECT_EQ(form->selectIndex(), 3);
    form->contentView()->setText("   ");  // blanks count as text

    EXPECT_EQ(submit(), "提交成功，我们会尽快联系您");
    auto reports = world.screens().feedback();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].content, "   ");
    EXPECT_EQ(reports[0].feedbackType, "申请退款");
    EXPECT_EQ(reports[0].email, "");
    EXPECT_EQ(reports[0].phoneNo, "13800138000");
    EXPECT_EQ(reports[0].uid, "5001");

    // Signed out: the number goes empty. The form keeps its entries.
    QNSettingData::clearUserLoginData();
    // Only the e-mail is entered anew. The type and the blank text are left from the first
    // sending, and without them this one would stop at the checks.
    form->emailField()->setText("a@b.example");
    EXPECT_EQ(submit(), "提交成功，我们会尽快联系您");
    // reports is a copy of the list as it was after the first sending, so it has to be read again.
    reports = world.screens().feedback();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].phoneNo, "");
    EXPECT_EQ(reports[1].email, "a@b.example");
    EXPECT_EQ(form->typeField()->text(), "申请退款");
}

TEST_F(FeedbackFormTest, OnlyTheServersAcceptanceIsSuccess) {
    registerInstallation();
    struct Case {
        const char* name;
        std::function<void(sim::World&)> script;
    };
    // The stopped server comes last because the loop takes back the refusal and the faults but
    // never starts the server again.
    const Case cases[] = {
        {"refused", [](sim::World& w) { w.screens().setRefuseFeedback(true); }},
        {"server error", [](sim::World& w) { w.maker().fault("msg/feedback", sim::Fault::statusReply(500, "oops")); }},
        {"not the server's page", [](sim::World& w) { w.maker().fault("msg/feedback", sim::Fault::notJson()); }},
        {"no server", [](sim::World& w) { w.stop(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world.screens().setRefuseFeedback(false);
        world.maker().clearFaults();
        auto form = openForm();
        form->selectedRowWithString(4, "其他问题");
        form->contentView()->setText("总是掉线");
        // The failure is set up once the form is filled in, just before sending, so that it is the
        // sending that meets it.
        c.script(world);
        EXPECT_EQ(submit(), "提交失败，请稍后重试");
    }
    // None of the four cases may leave a report behind, so the failure message matches what the
    // server holds.
    EXPECT_TRUE(world.screens().feedback().empty());
}

TEST_F(FeedbackFormTest, FormLooksAndHelpPageOpensIt) {
    auto help = push(std::make_shared<QNFeedbakViewController>());
    ASSERT_TRUE(driver.tap("反馈"));
    auto form = std::dynamic_pointer_cast<QNHelpViewController>(nav->topViewController());
    ASSERT_TRUE(form);
    EXPECT_FALSE(nav->transitions().back().animated);
    window->layoutAll();

    EXPECT_EQ(form->typeField()->placeholder(), "请选择问题类型");
    EXPECT_EQ(form->emailField()->placeholder(), "请输入您的邮箱(选填)");
    EXPECT_TRUE(form->emailField()->clearsOnBeginEditing());
    EXPECT_EQ(form->emailField()->returnKeyType(), ReturnKeyType::Done);
    EXPECT_EQ(form->contentView()->returnKeyType(), ReturnKeyType::Done);
    EXPECT_EQ(form->cardArray(), (std::vector<std::string>{"连接问题", "Quorel豆问题", "Quorel享包问题", "申请退款", "其他问题"}));

    // Tapping the e-mail field again empties it.
    ASSERT_TRUE(driver.type(form->emailField(), "me@example.com"));
    // The field empties itself when editing begins. Editing must end first, or the next tap would
    // begin nothing and the text would stay.
    form->emailField()->endEditing(true);
    ASSERT_TRUE(driver.tap(form->emailField()));
    EXPECT_EQ(form->emailField()->text(), "");

    ASSERT_TRUE(driver.goBack());
    EXPECT_EQ(nav->topViewController(), help);
}

TEST_F(FeedbackFormTest, ContentIsLimitedToWhatOneRequestCarries) {
    registerInstallation();
    QNSettingData::saveUserPhone("13800138000");
    QNSettingData::saveUserID("5001");
    // The limit counts characters, not bytes: a text of 4-byte characters at the limit is
    // accepted. With the 500 named in the message, that is 2000 bytes of UTF-8, or 6000 once
    // escaped.
    const size_t limit = QNFeedbackProtocol::kMaxContentLength;
    // The widest character there is: 4 bytes of UTF-8, 12 once escaped.
    auto text = [](size_t characters) {
        std::string s;
        for (size_t i = 0; i < characters; ++i) s += "\xF0\x9F\x98\x80";
        return s;
    };
    auto form = openForm();
    form->selectedRowWithString(2, "Quorel享包问题");
    // The e-mail travels in the same request as the content, so a long one leaves less room and
    // makes the case at the limit harder.
    form->emailField()->setText("someone.with.a.rather.long.name@example.com");

    // One character more than the limit is refused before it is sent.
    form->contentView()->setText(text(limit + 1));
    ASSERT_TRUE(driver.tap("提交"));
    EXPECT_EQ(topAlertMessage(), "反馈内容不能超过500字");
    // The form has no protocol object yet, which shows that the refusal came before a request was
    // made.
    EXPECT_EQ(form->feedBackProtocol(), nullptr);
    ASSERT_TRUE(driver.pressAlertButton(0));

    // The limit itself reaches the server.
    form->contentView()->setText(text(limit));
    EXPECT_EQ(submit(), "提交成功，我们会尽快联系您");
    auto reports = world.screens().feedback();
    ASSERT_EQ(reports.size(), 1u);
    // Comparing the whole text shows that nothing was cut off on the way.
    EXPECT_EQ(reports[0].content, text(limit));
}
