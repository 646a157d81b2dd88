#include <string>
#include <vector>

#include "core/QNDetachedWork.h"
#include "core/QNSettingData.h"
#include "platform/l10n/Localizer.h"
#include "platform/store/FileUtil.h"
#include "tests/wallet/ServiceTestEnv.h"
#include "wallet/QNExchangedViewController.h"
#include "wallet/QNPfsyncList.h"

using platform::Json;
using namespace platform::ui;

namespace {

constexpr const char* kSync = "/cs/pfsync";

// Midnight of 1 January 2015 at UTC+8, and less than a second more.
constexpr int64_t kNewYear2015 = 1420041600000LL + 999;

sim::PurchasedPackage package(int64_t tradeId, const Json& description = nullptr) {
    sim::PurchasedPackage p;
    p.tradeId = tradeId;
    p.pid = 300 + static_cast<int32_t>(tradeId);
    p.productName = "包" + std::to_string(tradeId);
    p.ssid = "CMCC";
    p.expireTime = kNewYear2015;
    p.description = description;
    p.account = {"u" + std::to_string(tradeId), "p" + std::to_string(tradeId)};
    return p;
}

std::vector<std::pair<int64_t, bool>> fileSwitches() {
    std::vector<std::pair<int64_t, bool>> out;
    QNPfsyncList::flushCache();
    auto text = platform::readFile(QNPfsyncList::cachePath());
    auto json = text ? platform::parseJson(*text) : std::nullopt;
    if (json && json->is_array()) {
        for (const Json& o : *json) out.emplace_back(o.at("tradeId").get<int64_t>(), o.at("isValid").get<bool>());
    }
    return out;
}

}  // namespace

class ExchangedList : public ServiceTest {
protected:
    void give(const std::vector<sim::PurchasedPackage>& packages) {
        world.makerData().updateUser(user.uid, [&](sim::MakerUser& u) { u.packages = packages; });
    }

    // The list's view alone on the window, as the package screen places its
    // page: one sync (its load), whose reply has been handled once the sync
    // time is stored.
    std::shared_ptr<QNExchangedViewController> show() {
        auto root = std::make_shared<ViewController>();
        window->setRootViewController(root);
        auto list = std::make_shared<QNExchangedViewController>();
        root->view()->addSubview(list->view());
        return list;
    }
    bool synced() { return pump([] { return QNSettingData::getFlushPackageTime() != -1; }); }

    // The row as shown on the window.
    std::shared_ptr<QNThinkPackageTableCell> row(const QNExchangedViewController& list, int r) {
        window->layoutAll();
        return std::dynamic_pointer_cast<QNThinkPackageTableCell>(list.contentTableView()->cellForRow({0, r}));
    }

    static std::string headerText(const QNExchangedViewController& list) {
        auto header = list.contentTableView()->tableHeaderView();
        return header ? header->subviews().back()->visibleText() : "";
    }
};

TEST_F(ExchangedList, HeadlessSyncRewritesTheCacheAndRecordsItsTime) {
    give({package(7), package(3)});
    struct Case {
        const char* what;
        std::optional<sim::Fault> fault;
        bool timeRecorded;
        std::vector<std::pair<int64_t, bool>> file;
    };
    const Case cases[] = {
        {"transport failure", sim::Fault::primaryDown(), false, {}},
        {"an error object", sim::Fault::statusReply(200, R"({"code":205})", "application/json"), true, {}},
        {"the packages", std::nullopt, true, {{3, true}, {7, true}}},
    };
    for (const Case& c : cases) {
        world.maker().clearFaults();
        if (c.fault) world.maker().fault(kSync, *c.fault);
        platform::UserDefaults::standard().remove("QN_CHINANET_PACKAGGE_GETTIME");
        // The connection screen syncs on a list of its own that nobody
        // shows: kept as detached work until its reply has been handled.
        const size_t before = QNDetachedWork::count();
        QNExchangedViewController::syncPackages();
        ASSERT_EQ(QNDetachedWork::count(), before + 1) << c.what;
        ASSERT_TRUE(pump([&] { return QNDetachedWork::count() == before; })) << c.what;
        EXPECT_EQ(QNSettingData::getFlushPackageTime() != -1, c.timeRecorded) << c.what;
        EXPECT_EQ(fileSwitches(), c.file) << c.what;
    }
    EXPECT_EQ(QNPfsyncList::getValidBeanCount(), 2);  // the next instance reads the new file
    EXPECT_EQ(world.requests().forPath(kSync).back().param("uid"), std::to_string(user.uid));
}

TEST_F(ExchangedList, ShowsThePackagesOrTheEmptyStateHeader) {
    give({package(3, "中国移动 30 天"), package(7)});
    auto list = show();
    EXPECT_EQ(headerText(*list), "找不到可用的Quorel享包\n赶紧去兑换吧！");  // nothing cached yet
    ASSERT_TRUE(synced());
    ASSERT_EQ(list->contentTableView()->numberOfRows(0), 2);
    EXPECT_EQ(list->contentTableView()->tableHeaderView(), nullptr);
    auto first = row(*list, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->desc->text(), "包3");
    EXPECT_EQ(first->exchangeLbl->text(), "中国移动 30 天");
    EXPECT_EQ(first->validDateLbl->text(), "有效期至: 2015/01/01 00:00");
    EXPECT_TRUE(first->switchBtn->isOn());
    EXPECT_EQ(row(*list, 1)->exchangeLbl->text(), "包7");  // no description: the name

    give({});
    platform::UserDefaults::standard().remove("QN_CHINANET_PACKAGGE_GETTIME");
    ASSERT_TRUE(driver.pullToRefresh(driver.find("exchangedList")));
    ASSERT_TRUE(synced());
    EXPECT_EQ(list->contentTableView()->numberOfRows(0), 0);
    EXPECT_EQ(headerText(*list), "找不到可用的Quorel享包\n赶紧去兑换吧！");
}

// Packages sold as lasting for good carry an expiry centuries ahead: past
// what a nanosecond clock holds, the date shown must still be their own.
TEST_F(ExchangedList, AnExpiryFarAheadShowsItsOwnDate) {
    sim::PurchasedPackage lasting = package(3);
    lasting.expireTime = 32503651200000LL;  // 3000-01-01 00:00 at UTC+8
    give({lasting});
    auto list = show();
    ASSERT_TRUE(synced());
    auto first = row(*list, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->validDateLbl->text(), "有效期至: 3000/01/01 00:00");
}

TEST_F(ExchangedList, SwitchActsOnThePackageOfItsRowWhateverTheFileHoldsSince) {
    give({package(3), package(7)});
    auto list = show();
    ASSERT_TRUE(synced());
    ASSERT_EQ(list->contentTableView()->numberOfRows(0), 2);
    // Another sync adds a package between the two; this list still shows
    // its own two rows.
    give({package(3), package(5), package(7)});
    QNExchangedViewController::syncPackages();
    ASSERT_TRUE(pump([] { return QNPfsyncList::getValidBeanCount() == 3; }));

    ASSERT_TRUE(driver.tap(row(*list, 1)->switchBtn));  // package 7, off
    EXPECT_EQ(fileSwitches(), (std::vector<std::pair<int64_t, bool>>{{3, true}, {5, true}, {7, false}}));
    EXPECT_EQ(QNPfsyncList::getValidBeanCount(), 2);
    auto alert = alerts().top();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), platform::Localizer::shared().text("QNAlertTitle"));
    EXPECT_EQ(alert->message(), platform::Localizer::shared().text("QNQuorelXiangBaoIsInvalid"));
    alert->press(0);

    // Drawn again from this list's own records, the row keeps what the user set.
    list->contentTableView()->reloadData();
    EXPECT_FALSE(row(*list, 1)->switchBtn->isOn());
    ASSERT_TRUE(driver.tap(row(*list, 1)->switchBtn));
    EXPECT_EQ(fileSwitches(), (std::vector<std::pair<int64_t, bool>>{{3, true}, {5, true}, {7, true}}));
    EXPECT_EQ(alerts().top()->message(), platform::Localizer::shared().text("QNQuorelXiangBaoIsValid"));
}
