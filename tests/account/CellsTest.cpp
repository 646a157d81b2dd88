/*
 * Exercises two building blocks of the account screens on their own, without the controllers that
 * host them: the header cell of the login table and the band with the two sign-in fields. Small
 * recording delegates keep what they receive in vectors, so a test compares the whole sequence of
 * reports rather than the last one. The header test moves the stored login state from signed out
 * to signed in and back, rebuilds the cell after each change and compares view counts. The band
 * test types through the driver, so its fields must be in the window first.
 */
#include "account/QNLoginTableCell.h"
#include "account/SignInInputView.h"
#include "core/QNSettingData.h"
#include "tests/account/AccountFixture.h"

using namespace platform::ui;

namespace {

class CellsTest : public AccountTest {};

// Texts are kept in order of arrival, so a lost, doubled or late report shows up when the vectors
// are compared.
struct Owner : TextFieldDelegate, SignInInputViewDelegate {
    std::vector<std::string> names, passwords;
    void setUserName(const std::string& t) override { names.push_back(t); }
    void updatePassword(const std::string& t) override { passwords.push_back(t); }
};

struct HeaderTaps : signInAndSignUpDelegate {
    std::vector<std::shared_ptr<Button>> in, up;
    void signIn(const std::shared_ptr<Button>& b) override { in.push_back(b); }
    void signUp(const std::shared_ptr<Button>& b) override { up.push_back(b); }
};

// Counts the root itself as well as its whole subtree, matching the kind string exactly.
size_t countKind(const ViewPtr& root, const std::string& kind) {
    size_t n = root->kind() == kind ? 1 : 0;
    for (const auto& s : root->subviews()) n += countKind(s, kind);
    return n;
}

}  // namespace

TEST_F(CellsTest, TheHeaderRebuildsForTheLoginStateWithoutDoublingItsViews) {
    auto cell = std::make_shared<QNLoginTableCell>(CellStyle::Value1, "LoginCell");
    auto taps = std::make_shared<HeaderTaps>();
    cell->setDelegate(taps);
    auto count = [&] {
        // One ImageView is taken off the figure, so "1 images" stands for two in the tree.
        return std::to_string(countKind(cell->contentView(), "ImageView") - 1) + " images, " + std::to_string(countKind(cell->contentView(), "Button")) + " buttons, " +
               std::to_string(countKind(cell->contentView(), "Label")) + " labels";
    };
    // Taken before the first update, so the later label counts are relative to what the
    // constructor builds: signed out adds none, signed in adds two.
    const std::string baseLabels = std::to_string(countKind(cell->contentView(), "Label"));
    // Updating twice is the point: a rebuild that left the earlier views in place would count four
    // buttons instead of two.
    cell->updateLoginTableCellView();
    cell->updateLoginTableCellView();
    EXPECT_EQ(count(), "1 images, 2 buttons, " + baseLabels + " labels");
    // The button starts at x 36 and is 120 wide, so it ends at 156, four points short of the
    // middle at 160.
    EXPECT_EQ(cell->loginButton()->frame(), (Rect{160 - 124, 86, 120, 30}));
    EXPECT_EQ(cell->registerButton()->borderColor(), Color::white());

    cell->signUpAction();
    ASSERT_EQ(taps->up.size(), 1u);
    EXPECT_EQ(taps->up[0], cell->registerButton());

    // Signed in without a masked number: the caption alone, never "(null)".
    QNSettingData::saveUserID("5001");
    cell->updateLoginTableCellView();
    cell->updateLoginTableCellView();
    EXPECT_EQ(count(), "1 images, 0 buttons, " + std::to_string(std::stoi(baseLabels) + 2) + " labels");
    EXPECT_EQ(cell->userIdLabel()->text(), "用户ID:5001");
    EXPECT_EQ(cell->telLabel()->text(), "绑定手机:");
    EXPECT_EQ(cell->personView()->frame(), (Rect{14, 40, 56, 56}));

    QNSettingData::clearUserLoginData();
    cell->updateLoginTableCellView();
    EXPECT_EQ(count(), "1 images, 2 buttons, " + baseLabels + " labels");
}

TEST_F(CellsTest, TheInputBandReportsEveryChangeToAnOwnerThatListens) {
    auto owner = std::make_shared<Owner>();
    auto band = SignInInputView::initWithFrameTextFieldDelegate({0, 15, 320, 88}, owner);
    band->setBackgroundColor(Color::white());
    window->addSubview(band);
    ASSERT_TRUE(driver.type(band->usernameField(), "138"));
    ASSERT_TRUE(driver.type(band->passwordField(), "pw"));
    // Clearing counts as a change too, which is why three typed digits give four reports, the last
    // one empty.
    band->usernameField()->clear();
    EXPECT_EQ(owner->names, (std::vector<std::string>{"1", "13", "138", ""}));
    EXPECT_EQ(owner->passwords, (std::vector<std::string>{"p", "pw"}));
    EXPECT_TRUE(band->passwordField()->isSecureTextEntry());
    EXPECT_EQ(band->passwordField()->visibleText(), "**");
    EXPECT_EQ(band->viewWithTag(SignInInputView::kUsernameTag), band->usernameField());
    EXPECT_EQ(band->viewWithTag(SignInInputView::kPasswordTag), band->passwordField());

    // An owner that hears nothing leaves the band working.
    auto deaf = std::make_shared<TextFieldDelegate>();
    // The owner here is a plain TextFieldDelegate and not a SignInInputViewDelegate as Owner is,
    // so the band has to cope with a delegate that lacks the second interface.
    auto quiet = SignInInputView::initWithFrameTextFieldDelegate({0, 200, 320, 88}, deaf);
    window->addSubview(quiet);
    ASSERT_TRUE(driver.type(quiet->usernameField(), "13"));
    EXPECT_EQ(quiet->usernameField()->text(), "13");
}
