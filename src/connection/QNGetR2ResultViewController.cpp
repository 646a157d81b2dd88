/*
 * Shows the outcome of a lent-account grant as a two-section table drawn from the settings store.
 * The first section is one cell with the carrier's title, icon and a success or time-out text; the
 * second has a header with the matching next step and, while purchase is open, rows to help and to
 * the packages or sign-in. Texts are read anew on each draw, so a table reload is enough to show
 * changed settings. Navigation goes through a weakly held controller that must be set from
 * outside; once it is gone, taps and returns do nothing.
 */
#include "connection/QNGetR2ResultViewController.h"

#include "core/Carrier.h"
#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "core/QNWifiUtil.h"
#include "platform/l10n/Format.h"
#include "platform/l10n/Localizer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "shell/QNScreenRouter.h"
#include "shell/ScreenLooks.h"

using namespace platform::ui;
using platform::formatText;
using platform::Json;
using platform::localized;

namespace {

const Color kGrey = Color::rgb(160, 160, 160);


// The carrier of the grant; a grant of no carrier with a card shows China
// Mobile's, as it always has.
const core::Carrier& grantCarrier() {
    const core::Carrier* carrier = core::carrierNamed(QNSettingData::getR2CountDataType());
    // The null test comes first because the second test reads through the pointer. The fallback is
    // dereferenced unchecked, so China Mobile's record must exist and carry a card title.
    if (carrier == nullptr || carrier->cardTitle == nullptr) carrier = core::carrierFor(QN_NET_KIND_CMCC);
    return *carrier;
}

}  // namespace

// ---- Main cell ----

QNGetR2ResultMainTableCell::QNGetR2ResultMainTableCell(const std::string& reuseIdentifier)
    : TableViewCell(CellStyle::Default, reuseIdentifier) {
    auto content = contentView();
    imageIcon_ = make<ImageView>(Rect{5, 5, 50, 50});
    imageIcon_->setClipsToBounds(true);
    imageIcon_->setBackgroundColor(Color::clear());
    imageIcon_->setContentMode(ContentMode::ScaleAspectFill);
    content->addSubview(imageIcon_);

    title_ = make<Label>(Rect{60, 14, 240, 25});
    title_->setFont(Font::system(18));
    title_->setNumberOfLines(0);
    title_->setBackgroundColor(Color::clear());
    title_->setTestId("r2ResultTitle");
    content->addSubview(title_);

    content_ = make<Label>(Rect{60, 24, 240, 50});
    content_->setFont(Font::system(12));
    content_->setTextColor(kGrey);
    content_->setNumberOfLines(0);
    content_->setBackgroundColor(Color::clear());
    content_->setTestId("r2ResultContent");
    content->addSubview(content_);

    // The label ends at 60 + 60 = 120, the height heightForRow gives this row, so the two change
    // together.
    msg_ = make<Label>(Rect{15, 60, 210, 60});
    msg_->setFont(Font::system(12));
    msg_->setNumberOfLines(0);
    msg_->setBackgroundColor(Color::clear());
    msg_->setTestId("r2ResultMsg");
    content->addSubview(msg_);
}

void QNGetR2ResultMainTableCell::updateView(const std::shared_ptr<NavigationController>& nav) {
    (void)nav;
    const core::Carrier& carrier = grantCarrier();
    title_->setText(carrier.cardTitle);
    const char* icon = carrier.cardImage;
    if (QNCommon::isOpenBuy()) content_->setText("10分钟1颗Quorel豆");
    // Moves the icon from the y of 5 it was built with to 10; cellForRow calls this before handing
    // the cell over, so 10 is what shows.
    imageIcon_->setFrame(Rect{5, 10, 50, 50});
    imageIcon_->setImageNamed(icon);
    // viewForHeader tests the same flag for its text; if the two differed, a success would stand
    // above time-out advice.
    msg_->setText(QNSettingData::getR2CountBean() ? formatText(localized("QNR2SucceedStep1"), QNSettingData::getR2Duration())
                                                  : localized("QNR2TimeOut"));
}

QNGetR2ResultPlainTableCell::QNGetR2ResultPlainTableCell(const std::string& reuseIdentifier)
    : TableViewCell(CellStyle::Value1, reuseIdentifier) {
    setAccessoryType(AccessoryType::DisclosureIndicator);
}

// ---- Screen ----

QNGetR2ResultViewController::QNGetR2ResultViewController() {
    navigationItem().titleView = screen_looks::titleLabel("WiFi 连接");
}

void QNGetR2ResultViewController::viewDidLoad() {
    QNBaseNavViewController::viewDidLoad();
    screen_looks::addHairline(view());
    const Rect frame = view()->bounds();
    auto table = std::make_shared<TableView>(Rect{0, 0.5, frame.width, frame.height}, TableViewStyle::Grouped);
    table->setTestId("contentTbv");
    table->setDataSource(weakAs<TableViewDataSource>());
    table->setDelegate(weakAs<TableViewDelegate>());
    view()->addSubview(table);
    contentTbv_ = table;
    table->reloadData();

    // The observer holds the screen weakly, so the notification centre does not keep it alive; a
    // notification that finds it gone is ignored.
    std::weak_ptr<ViewController> weak = weak_from_this();
    becameActiveObserver_ = platform::NotificationCenter::defaultCenter().observe(
        kApplicationDidBecomeActiveNotification, [weak](const platform::Notification&) {
            if (auto s = std::static_pointer_cast<QNGetR2ResultViewController>(weak.lock())) s->applicationWillResignActive();
        });
}

void QNGetR2ResultViewController::leftBtnClick() {
    if (auto nav = rootNav()) nav->popToRootViewController(false);
}

void QNGetR2ResultViewController::applicationWillResignActive() {
    if (auto table = contentTbv()) table->reloadData();
    // Type 0 means no known hotspot: the user stays here with refreshed texts. Any other type
    // leads straight back to the root screen, without animation.
    if (QNWifiUtil::getNetSSIDType() != 0) {
        if (auto nav = rootNav()) nav->popToRootViewController(false);
    }
}

// With purchase closed the second section has no rows but still exists, so its header goes on
// telling the user the next step.
int QNGetR2ResultViewController::numberOfRows(TableView&, int section) {
    if (section == 0) return 1;
    return QNCommon::isOpenBuy() ? 2 : 0;
}

double QNGetR2ResultViewController::heightForRow(TableView&, IndexPath ip) { return ip.section == 0 ? 120 : 50; }

// The first section has no header view and gets only a sliver of height; the second needs 44 to
// hold its label, which is 40 high.
double QNGetR2ResultViewController::heightForHeader(TableView&, int section) { return section == 0 ? 0.1 : 44; }

ViewPtr QNGetR2ResultViewController::viewForHeader(TableView& table, int section) {
    if (section == 0) return nullptr;
    const double width = table.frame().width;
    auto header = std::make_shared<View>(Rect{0, 0, width, 22});
    header->setBackgroundColor(Color::clear());
    auto label = std::make_shared<Label>(Rect{15, 0, width - 20, 40});
    label->setBackgroundColor(Color::clear());
    label->setTextAlignment(TextAlignment::Left);
    label->setFont(Font::system(14));
    label->setTestId("r2ResultHeader");
    if (QNSettingData::getR2CountBean()) {
        label->setText(formatText(localized("QNR2SucceedStep2"), grantCarrier().networkNames));
        label->setNumberOfLines(0);
        label->setLineBreakMode(LineBreakMode::WordWrap);
    } else {
        label->setText(localized("QNR2TimeOut2"));
    }
    header->addSubview(label);
    return header;
}

std::shared_ptr<TableViewCell> QNGetR2ResultViewController::cellForRow(TableView& table, IndexPath ip) {
    if (ip.section == 0) {
        // The cast gives null both for an empty reuse queue and for a cell of another class, and
        // either way a new cell is built.
        auto cell = std::dynamic_pointer_cast<QNGetR2ResultMainTableCell>(table.dequeueReusableCell("MainCell"));
        if (!cell) {
            cell = std::make_shared<QNGetR2ResultMainTableCell>("MainCell");
            mainTableCell_ = cell;
        }
        cell->updateView(rootNav());
        return cell;
    }
    auto cell = table.dequeueReusableCell("PlainCell");
    if (!cell) cell = std::make_shared<QNGetR2ResultPlainTableCell>("PlainCell");
    cell->textLabel()->setText(ip.row == 0 ? "连接帮助" : "Quorel享包");
    return cell;
}

// Row numbers must match the titles set in cellForRow: 0 is help, 1 the packages. A tap on the
// main cell only clears the selection.
void QNGetR2ResultViewController::didSelectRow(TableView& table, IndexPath ip) {
    if (ip.section == 1) {
        if (ip.row == 0) {
            goSettingHelpViewController();
        } else if (ip.row == 1) {
            // An empty user ID means nobody is signed in, so the packages row opens sign-in
            // instead.
            if (!QNSettingData::getUserID().empty()) {
                goThinkPackageViewController();
            } else {
                goLoginViewController();
            }
        }
    }
    table.deselectRow(ip, false);
}

void QNGetR2ResultViewController::goSettingHelpViewController() {
    if (auto nav = rootNav()) QNScreenRouter::shared().open(QNScreen::ConnectionHelp, Json::object(), nav);
}

void QNGetR2ResultViewController::goThinkPackageViewController() {
    if (auto nav = rootNav()) QNScreenRouter::shared().open(QNScreen::Package, Json{{"page", 1}}, nav);
}

void QNGetR2ResultViewController::goLoginViewController() {
    if (auto nav = rootNav()) QNScreenRouter::shared().open(QNScreen::SignIn, Json::object(), nav);
}
