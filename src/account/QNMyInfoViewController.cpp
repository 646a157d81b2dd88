/*
 * Drives a four-section account table that is filled from the stored login state, the purchase
 * flag and a bean balance held in memory. updateBeans marks a fetch as running and shows the
 * loading text; the listener passes the answer to onGetBenas or onGetFailed, which store a number
 * and reload the table. viewDidAppear decides from nThinkBeans_, beansOwner_ and fetchingBeans_
 * whether a new fetch is due, so a change to one of them has to fit the other two. In sections 1
 * and 2 a signed-out tap leads to the sign-in screen, while section 3 opens without a login.
 */
#include "account/QNMyInfoViewController.h"

#include "account/QNSignInViewController.h"
#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "core/QNSettingProcol.h"
#include "platform/l10n/Localizer.h"
#include "platform/ui/Views.h"
#include "shell/QNRGBColorUtil.h"
#include "shell/QNScreenRouter.h"
#include "wallet/QNCanExchangeViewController.h"

using namespace platform::ui;

namespace {

constexpr const char* kRequestType = "requestType";
constexpr int kConfigRequest = 1;

// An empty stored id means signed out. The id is read again at each call, so a sign-out shows at
// the next reload.
bool signedIn() { return !QNSettingData::getUserID().empty(); }

}  // namespace

// The balance request keeps its listener for as long as the request lives,
// and this screen keeps the request: the listener reaches the screen weakly
// so that neither keeps the other.
class QNMyInfoViewController::BeanListener : public QNSelectBeanProtocolDelegate {
public:
    explicit BeanListener(std::weak_ptr<QNMyInfoViewController> screen) : screen_(std::move(screen)) {}
    void onGetBenas(int64_t beans) override {
        if (auto s = screen_.lock()) s->onGetBenas(beans);
    }
    void onGetFailed(const std::string& message) override {
        if (auto s = screen_.lock()) s->onGetFailed(message);
    }

private:
    std::weak_ptr<QNMyInfoViewController> screen_;
};

QNMyInfoViewController::QNMyInfoViewController() {
    TabBarItem& item = tabBarItem();
    item.title = "我的";
    item.image = Image::named("mineButton");
    item.selectedImage = Image::named("mineButton_pressed");
}

void QNMyInfoViewController::loadView() {
    auto table = std::make_shared<TableView>(Rect{}, TableViewStyle::Grouped);
    table->setBackgroundColor(Color::rgb(239, 239, 244));
    table->setDataSource(weakAs<TableViewDataSource>());
    table->setDelegate(weakAs<TableViewDelegate>());
    contentTbv_ = table;
    setView(table);
    // A purchase tells what it spent only as a new balance on the server.
    std::weak_ptr<QNMyInfoViewController> weak = weakAs<QNMyInfoViewController>();
    beansSpentObserver_ = platform::NotificationCenter::defaultCenter().observe(kQNNotificationBeansSpent,
                                                                                [weak](const platform::Notification&) {
        auto self = weak.lock();
        if (!self) return;
        // Clearing the owner matters when a fetch is already running: updateBeans then returns at
        // once, and the older answer may still fill nThinkBeans_. With no owner, the next
        // viewDidAppear does not take that number for a held balance and fetches again.
        self->nThinkBeans_ = kBeansLoading;
        self->beansOwner_.clear();
        if (self->isVisible() && signedIn()) self->updateBeans();
    });
}

void QNMyInfoViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    // A balance counts as held only for the user it was fetched for: after user A signs out and
    // user B signs in, A's number no longer matches and a new fetch starts.
    const bool holdsBalance = nThinkBeans_ != kBeansLoading && beansOwner_ == QNSettingData::getUserID();
    if (signedIn() && !holdsBalance && !fetchingBeans_) updateBeans();
}

void QNMyInfoViewController::viewWillDisappear(bool animated) {
    // Leaving the tab, or covering it with a pushed screen, ends the fetch.
    if (protocol_) protocol_->stopRequest();
    // The flag must drop along with the stopped request; left set, it would make later calls of
    // updateBeans return early. nThinkBeans_ still says loading, which makes the next
    // viewDidAppear fetch again.
    fetchingBeans_ = false;
    ViewController::viewWillDisappear(animated);
}

void QNMyInfoViewController::reloadContent() {
    if (auto table = contentTbv()) table->reloadData();
}

void QNMyInfoViewController::push(const ViewControllerPtr& vc) {
    if (auto nav = navigationController()) nav->pushViewController(vc, false);
}

// ---- Balance and purchase flag ----

void QNMyInfoViewController::updateBeans() {
    if (fetchingBeans_) return;
    fetchingBeans_ = true;
    // Noted before the request starts, so the answer belongs to the user who was signed in when it
    // was asked for.
    beansOwner_ = QNSettingData::getUserID();
    if (protocol_) protocol_->initWithUrl();
    else protocol_ = std::make_shared<QNSelectBeanProtocol>();
    // Made on first use rather than in the constructor, where no weak link to this object can
    // exist yet.
    if (!beanListener_) beanListener_ = std::make_shared<BeanListener>(weakAs<QNMyInfoViewController>());
    protocol_->setDelegateBeans(beanListener_);
    protocol_->startRequest(true);
    nThinkBeans_ = kBeansLoading;
    reloadContent();
}

void QNMyInfoViewController::onGetBenas(int64_t beans) {
    fetchingBeans_ = false;
    nThinkBeans_ = beans;
    QNSettingData::saveUserBeansCache(beans);
    reloadContent();
}

void QNMyInfoViewController::onGetFailed(const std::string&) {
    fetchingBeans_ = false;
    // The cached number replaces the loading mark, so viewDidAppear counts it as held for this
    // user and does not retry by itself; a tap on the balance row does fetch again.
    nThinkBeans_ = QNSettingData::getUserBeansCache();
    reloadContent();
}

void QNMyInfoViewController::updateConfig() {
    auto request = std::make_shared<QNSettingProcol>();
    request->setDelegate(std::dynamic_pointer_cast<QNHTTPRequestDelegate>(shared_from_this()));
    // The tag tells requestFinished which request has answered; a reply with no tag or another one
    // is ignored there.
    request->setUserInfo(platform::Json{{kRequestType, kConfigRequest}});
    request->startRequest(true);
}

void QNMyInfoViewController::requestFinished(const std::shared_ptr<QNHTTPRequest>& request) {
    const platform::Json& info = request->userInfo;
    if (!info.is_object() || info.value(kRequestType, 0) != kConfigRequest) return;
    QNSettingData::saveConfig(request->responseString);
    reloadContent();
}

void QNMyInfoViewController::requestFailed(const std::shared_ptr<QNHTTPRequest>&) {}

std::string QNMyInfoViewController::balanceText() const {
    if (nThinkBeans_ == kBeansLoading) return platform::Localizer::shared().text("QNMyInfoGetBean");
    int64_t beans = nThinkBeans_ == kBeansCached ? QNSettingData::getUserBeansCache() : nThinkBeans_;
    // With purchases on, 12 beans read as 12; with them off, as 120分钟. Zero is handled apart, as
    // adding a 0 to it would give 00.
    if (QNCommon::isOpenBuy()) return std::to_string(beans);
    // Ten minutes of connection per bean, written as the count with a 0
    // after it: the server's count may be as large as any integer, and ten
    // times it would not fit one.
    return (beans == 0 ? std::string("0") : std::to_string(beans) + "0") + "分钟";
}

// ---- Navigation ----

void QNMyInfoViewController::signIn(const std::shared_ptr<Button>&) { goLoginViewController(); }

void QNMyInfoViewController::signUp(const std::shared_ptr<Button>&) { goSignUpViewController(); }

void QNMyInfoViewController::goLoginViewController() { push(std::make_shared<QNSignInViewController>()); }

void QNMyInfoViewController::goSignUpViewController() {
    QNScreenRouter::shared().open(QNScreen::SignUp, platform::Json::object(), navigationController());
}

void QNMyInfoViewController::goCouponViewController() {
    QNScreenRouter::shared().open(QNScreen::Coupon, platform::Json::object(), navigationController());
}

void QNMyInfoViewController::getThinkPackage() {
    // The package screen as it opens by default: on its purchased packages.
    QNScreenRouter::shared().open(QNScreen::Package, platform::Json::object(), navigationController());
}

void QNMyInfoViewController::goBuyViewController() {
    QNScreenRouter::shared().open(QNScreen::BeanPurchase, platform::Json::object(), navigationController());
}

void QNMyInfoViewController::goTieBaViewController() {
    QNScreenRouter::shared().open(QNScreen::WebPage, platform::Json{{"type", 1}}, navigationController());
}

void QNMyInfoViewController::touchBuy() {
    if (signedIn()) goBuyViewController();
    else goLoginViewController();
}

void QNMyInfoViewController::logout() {
    auto alert = AlertView::create("提示", "确定要注销？", weakAs<AlertViewDelegate>(),
                                   platform::Localizer::shared().text("QNCancleTitle"), {"确定"});
    alert->show();
}

void QNMyInfoViewController::alertViewClickedButtonAtIndex(AlertView&, int index) {
    // Only index 1, the confirming button, signs out. The table is then drawn again because the
    // header and the balance text depend on the login state.
    if (index != 1) return;
    QNSettingData::clearUserLoginData();
    reloadContent();
}

// ---- Table ----

int QNMyInfoViewController::numberOfSections(TableView&) { return 4; }

// Turning purchases off leaves one row in section 1 and none in section 2, while the section
// numbers stay fixed. configurePlainCell and didSelectRow rely on the same numbers, so a row added
// here needs a branch in both.
int QNMyInfoViewController::numberOfRows(TableView&, int section) {
    const bool openBuy = QNCommon::isOpenBuy();
    switch (section) {
        case 0: return 1;
        case 1: return openBuy ? 3 : 1;
        case 2: return openBuy ? 1 : 0;
        case 3: return 1;
    }
    return 0;
}

double QNMyInfoViewController::heightForRow(TableView&, IndexPath ip) { return ip.section == 0 ? 132 : 40; }

double QNMyInfoViewController::heightForHeader(TableView&, int) { return 0.1; }

std::shared_ptr<TableViewCell> QNMyInfoViewController::cellForRow(TableView& table, IndexPath ip) {
    if (ip.section == 0) {
        auto cell = std::dynamic_pointer_cast<QNLoginTableCell>(table.dequeueReusableCell("LoginCell"));
        if (!cell) cell = std::make_shared<QNLoginTableCell>(CellStyle::Value1, "LoginCell");
        // Needed for a reused cell as well, since it still carries the views of its last login
        // state.
        cell->updateLoginTableCellView();
        if (signedIn()) {
            cell->setAccessoryType(AccessoryType::DisclosureIndicator);
        } else {
            cell->setAccessoryType(AccessoryType::None);
            cell->setDelegate(weakAs<signInAndSignUpDelegate>());
        }
        return cell;
    }
    auto cell = table.dequeueReusableCell("Cell");
    if (!cell) cell = std::make_shared<TableViewCell>(CellStyle::Value1, "Cell");
    configurePlainCell(cell, ip);
    return cell;
}

void QNMyInfoViewController::configurePlainCell(const std::shared_ptr<TableViewCell>& cell, IndexPath ip) {
    struct Row {
        const char* title;
        const char* image;
        AccessoryType accessory;
    };
    const bool openBuy = QNCommon::isOpenBuy();
    // Starts as the row of section 3; the tests below replace it for the other rows, so a row with
    // no test of its own would show this title and image.
    Row row{"QuorelWiFi吧", "TieBa_Me_Cell_Img", AccessoryType::DisclosureIndicator};
    if (ip.section == 1 && ip.row == 0) row = {openBuy ? "Quorel豆" : "上网时长", "QuorelDou_Me_Cell_Img", AccessoryType::None};
    if (ip.section == 1 && ip.row == 1) row = {"Quorel豆券", "Coupon_Me_Cell_Img", AccessoryType::DisclosureIndicator};
    if (ip.section == 1 && ip.row == 2) row = {"Quorel享包", "Package_Me_Cell_Img", AccessoryType::DisclosureIndicator};
    if (ip.section == 2) row = {"购买Quorel豆", "Buy_Me_Cell_Img", AccessoryType::DisclosureIndicator};

    cell->textLabel()->setText(row.title);
    cell->textLabel()->setFont(Font::system(16));
    cell->textLabel()->setTextColor(QNRGBColorUtil::colorOfRGBValueAlpha("373737", 1.0));
    cell->detailTextLabel()->setFont(Font::system(14));
    cell->imageView()->setImageNamed(row.image);
    cell->setAccessoryType(row.accessory);
    const bool balanceRow = ip.section == 1 && ip.row == 0;
    // Cells are reused, so the detail text is written for each row, empty where none belongs;
    // otherwise a balance could stay on a recycled cell.
    cell->detailTextLabel()->setText(balanceRow && signedIn() ? balanceText() : "");
    if (ip.section == 2) updateBadge(cell);
}

void QNMyInfoViewController::updateBadge(const std::shared_ptr<TableViewCell>& cell) {
    // Once this flag is set, the badge is taken off and both pointers are dropped, which is why
    // parentImageView1 gives null from then on.
    if (QNSettingData::getHasClickAd()) {
        if (parentImageView1_) parentImageView1_->removeFromSuperview();
        imgView1_.reset();
        parentImageView1_.reset();
        return;
    }
    // Built once and added again on each pass, because the buy row may come back in another cell.
    if (!parentImageView1_) {
        parentImageView1_ = std::make_shared<View>(Rect{100, 3, 30, 30});
        imgView1_ = std::make_shared<ImageView>(Image::named("new2"));
        parentImageView1_->addSubview(imgView1_);
    }
    cell->addSubview(parentImageView1_);
}

void QNMyInfoViewController::didSelectRow(TableView& table, IndexPath ip) {
    const bool in = signedIn();
    if (ip.section == 0) {
        if (in) logout();
    } else if (ip.section == 1 && ip.row == 0) {
        if (in) {
            // Tapping the balance refreshes both the number and the purchase flag; the first is
            // skipped while a fetch is running.
            updateBeans();
            updateConfig();
        } else {
            goLoginViewController();
        }
    } else if (ip.section == 1 && ip.row == 1) {
        in ? goCouponViewController() : goLoginViewController();
    } else if (ip.section == 1 && ip.row == 2) {
        in ? getThinkPackage() : goLoginViewController();
    } else if (ip.section == 2) {
        in ? touchBuy() : goLoginViewController();
    } else if (ip.section == 3) {
        goTieBaViewController();
    }
    table.deselectRow(ip, true);
}
