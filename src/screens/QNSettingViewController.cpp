/*
 * Builds a grouped list with a header row and up to four tappable rows, and a footer of labels
 * laid over its lower part. viewDidLoad connects the table to the controller, subscribes to the
 * purchase flag and then builds the footer. The row number ties the pieces together: it picks the
 * title in kRowTitles, the detail text in cellForRow and the action in didSelectRow, so a change
 * of row order has to be made in all of them. The actions leave through the navigation controller,
 * the screen router or a web address, or copy the group number to the pasteboard.
 */
#include "screens/QNSettingViewController.h"

#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "platform/config/AppConfig.h"
#include "platform/services/Pasteboard.h"
#include "platform/ui/Hud.h"
#include "platform/ui/Screen.h"
#include "screens/QNAboutHeaderTableCell.h"
#include "screens/QNAboutViewController.h"
#include "screens/QNFeedbakViewController.h"
#include "shell/QNRGBColorUtil.h"
#include "shell/QNScreenRouter.h"
#include "shell/ScreenLooks.h"
#include "shell/UIDeviceResolutions.h"

using namespace platform::ui;

namespace {

// Indexed by row. Entry 0 is a placeholder, because row 0 uses the header cell. The two entries
// that depend on the purchase flag come last, so cutting the row count from 5 to 3 hides exactly
// those and shifts no other row.
const char* const kRowTitles[] = {"", "活动通知", "给我评分", "新手引导", "帮助与反馈"};

std::shared_ptr<Label> footerLabel(Rect frame, const std::string& text, const char* colour, double size, TextAlignment alignment) {
    auto label = std::make_shared<Label>(frame, text);
    label->setTextColor(QNRGBColorUtil::colorOfRGBValueAlpha(colour, 1.0));
    label->setFont(Font::system(size));
    label->setTextAlignment(alignment);
    label->setBackgroundColor(Color::clear());
    // A label takes no touches unless it is given a tap.
    label->setUserInteractionEnabled(false);
    return label;
}

}  // namespace

void QNSettingViewController::viewDidLoad() {
    QNBaseNavViewController::viewDidLoad();
    // The bar is the shared root bar: the black title stays for later screens.
    if (auto nav = navigationController()) {
        auto bar = nav->navigationBar();
        bar->setTitleTextAttributes(Color::black(), bar->titleFont());
    }
    navigationItem().titleView = screen_looks::titleLabel("更多");
    screen_looks::addHairline(view());

    Rect app = Screen::main().applicationFrame();
    auto table = std::make_shared<TableView>(Rect{0, 0.5, app.width, app.height}, TableViewStyle::Grouped);
    table->setTestId("contentTableView");
    table->setDataSource(weakAs<TableViewDataSource>());
    table->setDelegate(weakAs<TableViewDelegate>());
    view()->addSubview(table);
    // The member is a weak reference; the view hierarchy keeps the table alive, and
    // contentTableView() gives null once it is gone.
    contentTableView_ = table;
    // The row count follows the flag at every reload: a flag that comes
    // while the list shows (on a first start, the server's answer may come
    // after the list opened) reloads it.
    std::weak_ptr<TableView> list = table;
    // The callback captures the table weakly and not the controller, so a notification that
    // arrives after the table is destroyed does nothing.
    openBuyObserver_ = platform::NotificationCenter::defaultCenter().observe(kQNNotificationOpenBuyChanged, [list](const platform::Notification&) {
        if (auto t = list.lock()) t->reloadData();
    });

    buildFooter();
}

int QNSettingViewController::numberOfRows(TableView&, int) { return QNCommon::isOpenBuy() ? 5 : 3; }

std::shared_ptr<TableViewCell> QNSettingViewController::cellForRow(TableView& table, IndexPath ip) {
    if (ip.row == 0) {
        auto cell = table.dequeueReusableCell("HeaderCell");
        if (!cell) cell = std::make_shared<QNAboutHeaderTableCell>("HeaderCell");
        cell->setSelectionStyle(SelectionStyle::None);
        cell->setAccessoryType(AccessoryType::None);
        // Row 0 takes no touches; should a selection of it still reach didSelectRow, the default
        // branch ignores it.
        cell->setUserInteractionEnabled(false);
        return cell;
    }
    auto cell = table.dequeueReusableCell("Cell");
    // Fonts, colours and the arrow are the same for rows 1 to 4, so they are set once, when the
    // cell is created.
    if (!cell) {
        cell = std::make_shared<TableViewCell>(CellStyle::Value1, "Cell");
        cell->setAccessoryType(AccessoryType::DisclosureIndicator);
        cell->textLabel()->setFont(Font::system(16));
        cell->textLabel()->setTextColor(QNRGBColorUtil::colorOfRGBValueAlpha("373737", 1.0));
        cell->detailTextLabel()->setFont(Font::system(14));
    }
    // Both texts are written on each pass, also when empty, because a reused cell keeps its former
    // row's text: a cell that served row 2 would otherwise show the version number on another row.
    // The bound keeps the index inside kRowTitles.
    cell->textLabel()->setText(ip.row < 5 ? kRowTitles[ip.row] : "");
    cell->detailTextLabel()->setText(ip.row == 2 ? "V" + QNCommon::getAppVersion() : "");
    return cell;
}

// Needs no check of the purchase flag: while it is off, the table has no rows 3 and 4 to select.
void QNSettingViewController::didSelectRow(TableView& table, IndexPath ip) {
    table.deselectRow(ip, true);
    if (ip.section != 0) return;
    switch (ip.row) {
        case 1: goNotifyCenter(); break;
        case 2: goEvaluate(); break;
        case 3: goUserGuideViewController(); break;
        case 4: goHelpViewController(); break;
        default: break;
    }
}

void QNSettingViewController::goNotifyCenter() {
    auto nav = navigationController();
    // The router is asked to make the screen, not to open it, so that the controller can be kept
    // in activityVC_ before the push. Without a screen or a navigation controller nothing is
    // pushed and activityVC_ keeps its earlier value.
    auto vc = QNScreenRouter::shared().make(QNScreen::ActivityList, platform::Json::object(), nav);
    if (!vc || !nav) return;
    activityVC_ = vc;
    nav->pushViewController(vc, false);
}

void QNSettingViewController::goEvaluate() {
    screen_looks::openWebAddress(platform::AppConfig::get().string("services.appStorePage"));
}

void QNSettingViewController::goUserGuideViewController() {
    // The guide belongs to the application's start-up screens; it is
    // presented modally over this screen and dismisses itself when done.
    QNScreenRouter::shared().open(QNScreen::UserGuide, platform::Json{{"isEnterBySelect", true}}, navigationController());
}

void QNSettingViewController::goHelpViewController() {
    if (auto nav = navigationController()) nav->pushViewController(std::make_shared<QNFeedbakViewController>(), false);
}

void QNSettingViewController::goAboutViewController() {
    if (auto nav = navigationController()) nav->pushViewController(std::make_shared<QNAboutViewController>(), false);
}

void QNSettingViewController::copyQQGroup() {
    // Copies the text as the label shows it; before buildFooter has run there is no label and the
    // pasteboard gets an empty string.
    platform::Pasteboard::general().setString(groupNumber_ ? groupNumber_->text() : "");
    Hud::showSuccess("已复制", 1.0);
}

void QNSettingViewController::openProductSite() {
    QNScreenRouter::shared().open(QNScreen::WebPage, platform::Json{{"type", 2}}, navigationController());
}

void QNSettingViewController::buildFooter() {
    const auto& config = platform::AppConfig::get();
    Rect app = Screen::main().applicationFrame();
    const double W = app.width, H = app.height;
    // Positions count up from the bottom of the application frame. The group line starts 34 points
    // above the maker's line on an iPhone 5 or later (128 - 94) and 16 points above it on shorter
    // screens (110 - 94).
    const double groupY = UIDeviceResolutions::isRunningOniPhone5OrAfter() ? H - 128 : H - 110;

    // Caption and number are two labels that read as one line: the caption is right-aligned and
    // ends at W / 2 + 20, where the left-aligned number begins. With W = 320 they span 60 to 180
    // and 180 to 280.
    view()->addSubview(footerLabel({W / 2 - 100, groupY, 120, 20}, "iOS用户交流群：", "646466", 12, TextAlignment::Right));

    groupNumber_ = footerLabel({W / 2 + 20, groupY, 100, 20}, config.string("product.qqGroup"), "4795ff", 12, TextAlignment::Left);
    groupNumber_->setTestId("qqGroup");
    std::weak_ptr<void> alive = aliveToken();
    // Turns a member function into a tap handler. The handler holds its own copy of the weak token
    // and tests it before touching this, so a tap on a label that outlives the controller is
    // ignored.
    auto call = [this, alive](void (QNSettingViewController::*fn)()) {
        return [this, alive, fn] {
            if (alive.lock()) (this->*fn)();
        };
    };
    groupNumber_->setUserInteractionEnabled(true);
    groupNumber_->setTapHandler(call(&QNSettingViewController::copyQQGroup));
    view()->addSubview(groupNumber_);

    makerLine_ = footerLabel({0, H - 94, W, 20}, config.string("product.rightsNotice"), "7c7c7d", 10, TextAlignment::Center);
    makerLine_->setNumberOfLines(0);
    siteLine_ = footerLabel({0, H - 80, W, 20}, config.string("product.siteDomain"), "4795ff", 10, TextAlignment::Center);
    // Whether the maker's lines open the site follows the purchase flag once,
    // as it stands when the screen is built.
    if (QNCommon::isOpenBuy()) {
        // The list holds copies of the shared pointers, so the loop changes the very labels that
        // the members refer to.
        for (auto& line : {makerLine_, siteLine_}) {
            line->setUserInteractionEnabled(true);
            line->setTapHandler(call(&QNSettingViewController::openProductSite));
        }
    }
    view()->addSubview(makerLine_);
    view()->addSubview(siteLine_);
}
