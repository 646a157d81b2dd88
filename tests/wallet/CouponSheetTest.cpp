/*
 * Tests the coupon and record cells and the action sheet that offers coupons, without any server.
 * The fixture registers the icons by name and size and shows a screen; cells are drawn directly
 * and place() puts one on that screen when it has to be touched. The sheet test goes through the
 * whole life of a sheet: filled, shown, a button pressed, slid away, handler run. Time passes
 * through the fixture's loop, so the moment between press and handler can be looked at.
 */
#include <string>
#include <vector>

#include "tests/TempHome.h"
#include "ui/UiFixture.h"
#include "wallet/QNCouponActionSheet.h"
#include "wallet/QNCouponTableViewCell.h"
#include "wallet/QNTimeRecordTableViewCell.h"

using namespace platform::ui;

namespace {

// Keeps the index paths in order of arrival, so a test sees both how often a cell reported and for
// which row.
struct Deductions : QNTimeRecordTableCellDelegate {
    std::vector<IndexPath> rows;
    void touchTableCellDeductionBtn(IndexPath ip) override { rows.push_back(ip); }
};

}  // namespace

class CouponSheet : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        // The images are known by name before anything is shown; the fallback icon of a coupon
        // cell is looked up under the first of these names.
        images["coupon_quorel_icon"] = {40, 40};
        images["coupon_deduction_icon"] = {20, 20};
        screen = showScreen();
    }
    // Shows a cell on the screen so that the driver can touch it.
    template <class Cell>
    std::shared_ptr<Cell> place(std::shared_ptr<Cell> cell, double height) {
        // A touch needs a frame on the window, so the cell gets a place and a layout pass before
        // it is returned.
        cell->setFrame({0, 100, 320, height});
        screen->addSubview(cell);
        window->layoutAll();
        return cell;
    }
    ViewPtr screen;
    TempHome home;  // the sheet and the cells read the stored configuration
};

// One cell is drawn for both cases, as a table reuses its cells: the hint shown for status 1 must
// be hidden again by status 3. The days text may carry a "{0}" prefix, which is dropped, so "{0}5"
// reads "5天", while "-2" is shown with its sign.
TEST_F(CouponSheet, CouponCellsDrawTheirTextsAndTheActivationHint) {
    auto cell = std::make_shared<QNCouponTableViewCell>("NormalCellIdentifierOne");
    struct Case {
        int32_t status;
        std::string days;
        std::optional<std::string> icon;
        bool hint;
        std::string expiry;
    };
    const Case cases[] = {
        {1, "{0}5", std::nullopt, true, "离到期还有:5天"},
        // An address that is no web address is kept but never fetched.
        {3, "-2", std::string("coupon-c-icon"), false, "离到期还有:-2天"},
    };
    for (const Case& c : cases) {
        cell->drawContentWithTitleContentTaskBriefIconPointCouponStatus("连网券", "说明", c.days, c.icon, 2, c.status);
        EXPECT_EQ(!cell->couponStatus->isHidden(), c.hint) << c.status;
        if (c.hint) {
            EXPECT_EQ(cell->couponStatus->text(), "请激活");
        }
        EXPECT_EQ(cell->expire_date->text(), c.expiry);
        EXPECT_EQ(cell->award->text(), "2Quorel豆");
        EXPECT_EQ(cell->award->frame().y, 33);
        EXPECT_EQ(cell->title->text(), "连网券");
        EXPECT_EQ(cell->content->text(), "说明");
        // A missing icon must also clear the address; on a reused cell the old one would otherwise
        // stay.
        EXPECT_EQ(cell->imageIcon->netImageData()->requestUrl(), c.icon.value_or(""));
    }
    // A fresh cell, so the image found can come from this draw alone: with no icon given, the
    // local picture stands in.
    auto missing = std::make_shared<QNCouponTableViewCell>("Cell");
    missing->drawContentWithTitleContentTaskBriefIconPointCouponStatus("t", "c", "1", std::nullopt, 1, 0);
    ASSERT_TRUE(missing->imageIcon->image());
    EXPECT_EQ(missing->imageIcon->image()->name, "coupon_quorel_icon");

    // The sheet's rows: the hint is never shown and the value keeps its place.
    auto row = std::make_shared<QNCouponTableViewCell>("Cell");
    // Draws with status 1, the value that brings up the hint in the full cell, to show that this
    // variant ignores it. The award sits at 29 here against 33 there.
    row->drawSubContentWithTitleContentTaskBriefIconPointCouponStatus("t", "c", "1", std::nullopt, 1, 1);
    EXPECT_EQ(row->award->frame().y, 29);
    EXPECT_EQ(row->couponStatus->text(), "");
}

// The last two arguments are independent: the first decides whether the button is offered, the
// second whether the couponed mark is shown.
TEST_F(CouponSheet, RecordCellsOfferDeductionOnlyWhileAllowed) {
    auto cell = place(std::make_shared<QNTimeRecordTableViewCell>("NormalCellIdentifierTwo"), 52);
    cell->drawContentWithDateSsidConsumBeansIsAvaliableCouponed("11/14 22:13", "CMCC", 3, false, true);
    EXPECT_EQ(cell->consumeBeans->text(), "3Quorel豆");
    EXPECT_TRUE(cell->deductionBtn->isHidden());
    EXPECT_FALSE(cell->couponed->isHidden());

    cell->drawContentWithDateSsidConsumBeansIsAvaliableCouponed("11/14 22:13", "CMCC", 3, true, false);
    EXPECT_TRUE(cell->couponed->isHidden());
    ASSERT_TRUE(driver.tap(cell->deductionBtn));  // no delegate: nothing happens

    auto told = std::make_shared<Deductions>();
    cell->setDelegate(told);
    cell->setIndexPath({0, 2});
    ASSERT_TRUE(driver.tap(cell->deductionBtn));
    // Exactly one entry: the tap made before the delegate was set is neither kept nor delivered
    // later.
    EXPECT_EQ(told->rows, (std::vector<IndexPath>{{0, 2}}));
}

// Handlers run after the slide, not at the press, so whatever they open does not meet the sheet on
// its way out.
TEST_F(CouponSheet, ChoosingARowRunsItsHandlerOnceTheSheetHasGone) {
    std::vector<std::string> ran;
    QNCouponActionSheet sheet;
    sheet.applyCouponConfiguration();
    for (const char* name : {"A", "B", "C"}) {
        sheet.addButtonWithTitleImageUrlCouponDescExpireDateConsumeBeansTypeHandler(
            name, "", std::string(name) + " desc", "3", 2, QNCouponActionSheet::Normal,
            [&ran, name] { ran.push_back(name); });
    }
    sheet.setCancelHandler([&ran] { ran.push_back("cancel"); });
    sheet.show();
    // A second show() while the sheet is up must not put another one on top.
    sheet.show();
    ASSERT_EQ(Application::shared().sheets().visible().size(), 1u);
    auto shown = sheet.sheet();
    EXPECT_EQ(shown->appearance().animationDuration, 0.5);
    // Three coupons and the cancel button, which comes last at index 3.
    ASSERT_EQ(shown->numberOfButtons(), 4);
    for (int i = 0; i < 3; ++i) {
        // The coupon cell is the topmost subview of its button; the cast gives null for anything
        // else.
        auto cell = std::dynamic_pointer_cast<QNCouponTableViewCell>(shown->buttonView(i)->subviews().back());
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->title->text(), std::string(1, char('A' + i)));
        EXPECT_EQ(shown->buttonView(i)->frame().height, 88);
    }
    EXPECT_EQ(shown->buttonTitleAtIndex(3), "取消");

    ASSERT_TRUE(driver.pressSheetButton(1));
    EXPECT_TRUE(ran.empty());  // the sheet slides away first
    // Matches the animation duration of 0.5 checked above.
    loop->advance(0.5);
    EXPECT_EQ(ran, std::vector<std::string>{"B"});
    EXPECT_TRUE(Application::shared().sheets().visible().empty());

    // The same object can be shown again after it has gone. The list still holds "B", so the final
    // check also proves that the earlier handler did not run twice.
    sheet.show();
    ASSERT_TRUE(driver.pressSheetButton("取消"));
    loop->advance(0.5);
    EXPECT_EQ(ran, (std::vector<std::string>{"B", "cancel"}));
}
