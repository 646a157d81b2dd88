/*
 * Draws the connection screen's view for networks that are not known hotspots, and keeps its
 * stacked parts in place as the connection and the activities change. The first setDelegate()
 * builds everything: table, carousel, then the observer for connection changes. Banner entries
 * pass through collectBanners() into two parallel lists that the carousel callbacks index, while
 * the table callbacks index the card rows and cards_ by the same row number. A change in layout
 * moves the banner and the table together and ends in update(), which reloads the table or, while
 * the view is hidden, leaves that to showAgain().
 */
#include "connection/QNMainTableView.h"

#include <algorithm>
#include <random>

#include "connection/CarrierSteps.h"
#include "connection/QNCarrierTableCell.h"
#include "connection/QNConnectionStatus.h"
#include "core/Carrier.h"
#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "core/ReplyFields.h"
#include "platform/l10n/Localizer.h"
#include "platform/ui/Screen.h"
#include "screens/QNActivityDataHandler.h"

using namespace platform::ui;
using platform::Json;

namespace {

// The cards: one per carrier that has one (its title, networks and icon
// come from its record, its class from its steps), in the records' order.
const std::vector<const connection::CarrierCard*>& cardRows() {
    // Built on the first call and unchanged afterwards, so a row number means the same card for
    // the life of the process.
    static const std::vector<const connection::CarrierCard*> rows = [] {
        std::vector<const connection::CarrierCard*> found;
        for (const core::Carrier* carrier : core::carriers()) {
            if (const connection::CarrierCard* card = connection::stepsOf(*carrier).card) found.push_back(card);
        }
        return found;
    }();
    return rows;
}
int cardCount() { return static_cast<int>(cardRows().size()); }

}  // namespace

// cards_ gets one slot per card row here and is not resized later, which is why a row valid for
// cardRows() is also valid for cards_. The subviews wait for setDelegate().
QNMainTableView::QNMainTableView(std::weak_ptr<ViewController> rootViewControl)
    : View(Rect{0, 0, Screen::main().applicationFrame().width, Screen::main().applicationFrame().height}),
      rootViewControl_(std::move(rootViewControl)),
      cards_(cardRows().size()) {
    setUserInteractionEnabled(true);
    setTestId("mainTableView");
}

QNMainTableView::~QNMainTableView() {
    // The handler is null if setDelegate() was never called.
    if (activityHandler_) activityHandler_->stopActivityDataHandlerRequest();
}

// The view must already be held by a shared_ptr on the first call, since the build uses
// shared_from_this(). Later calls only swap the delegate.
void QNMainTableView::setDelegate(std::weak_ptr<QNMainTableViewDelegate> d) {
    delegate_ = std::move(d);
    if (built_) return;
    // The table, the carousel and the observer refer back to this view,
    // which a constructor cannot hand out.
    built_ = true;
    // The order matters: initImageView() ends by placing the table that initView() makes, and by
    // calling update(), which does nothing until built_ is set. The observer comes last because
    // its handler uses the carousel.
    initView();
    initImageView();
    std::weak_ptr<View> weak = weak_from_this();
    connectedObserver_ = platform::NotificationCenter::defaultCenter().observe(
        kQNNotificationIsNetworkConnected, [weak](const platform::Notification& n) {
            if (auto self = std::static_pointer_cast<QNMainTableView>(weak.lock())) self->isNetworkConnected(n);
        });
}

void QNMainTableView::initView() {
    const double W = frame().width, H = frame().height;
    tableView_ = make<TableView>(Rect{0, NOTIFICATION_LABEL_HEIGHT, W, H}, TableViewStyle::Plain);
    tableView_->setDataSource(std::dynamic_pointer_cast<TableViewDataSource>(shared_from_this()));
    tableView_->setDelegate(std::dynamic_pointer_cast<TableViewDelegate>(shared_from_this()));
    tableView_->setSeparatorStyle(SeparatorStyle::None);
    tableView_->setTestId("cardTable");
    addSubview(tableView_);
    if (!QNCommon::isOpenBuy()) {
        static thread_local std::mt19937 rng{std::random_device{}()};
        // Remainders 0, 1 and 2 choose G1, 3 and 4 choose G2, so G1 shows in about three builds
        // out of five.
        const bool first = (rng() % 5) < 3;
        // Placed from the bottom edge: with a height of 480 it covers 336 to 388.
        promotionView_ = make<ImageView>(Rect{0, H - 144, W, 52});
        promotionView_->setImageNamed(first ? "G1" : "G2");
        promotionView_->setUserInteractionEnabled(true);
        promotionView_->setTestId("promotionView");
        std::weak_ptr<View> weak = weak_from_this();
        // The view owns the picture and the picture holds this handler, so a strong pointer here
        // would form a cycle and keep the view alive.
        promotionView_->setTapHandler([weak] {
            if (auto self = std::static_pointer_cast<QNMainTableView>(weak.lock())) self->tapPromotion();
        });
        addSubview(promotionView_);
    }
}

// Activities already at hand are shown at once and no request is made; the list is requested only
// when there are none.
void QNMainTableView::initImageView() {
    activityHandler_ = QNActivityDataHandler::create();
    activityData_ = activityHandler_->queryActivityListInFrontPage();
    if (!activityData_.empty()) {
        initImageViewHeight(kBannerHeight);
        return;
    }
    // An empty banner until the list arrives, so that the strip and the
    // refresh always have one to place.
    initImageViewHeight(0);
    std::weak_ptr<View> weak = weak_from_this();
    activityHandler_->requestActivityListWithBlock([weak](const QNActivityList& list) {
        auto self = std::static_pointer_cast<QNMainTableView>(weak.lock());
        if (!self) return;
        // The banner is rebuilt from the view's own list, which this
        // completion does not fill; the screen's activity refresh does.
        self->initImageViewHeight(list.empty() ? 0 : kBannerHeight);
    });
}

// Fills both lists in step, so one index gives a picture and its link. An entry without a position
// is kept, one whose position lacks "dis_conn" is dropped. With the positions "dis_conn", "conn"
// and none, the result is two pictures, and index 1 is the third entry. A missing image address or
// link still takes its slot, or the later indexes would shift.
void QNMainTableView::collectBanners() {
    imageURLs_.clear();
    bannerLinks_.clear();
    if (!activityData_.is_array()) return;
    for (const auto& entry : activityData_) {
        if (!entry.is_object()) continue;
        auto position = core::reply::textOf(entry, "displayPosition");
        if (position && position->find("dis_conn") == std::string::npos) continue;
        imageURLs_.push_back(core::reply::textOf(entry, "imageUrl").value_or(""));
        bannerLinks_.push_back(core::reply::textOf(entry, "clickUrl"));
    }
}

// Replaces the carousel with a new one and moves the table under it. The height counts only if
// there is a picture to show. With the strip up, one picture and a height of 72, the banner starts
// at 42 and the table at 114; without pictures the table starts at 42.
void QNMainTableView::initImageViewHeight(double height) {
    const double W = frame().width;
    collectBanners();
    TMP_NOTIFICATION_IMAGE_HEIGHT = imageURLs_.empty() ? 0 : kBannerHeight;
    NOTIFICATION_LABEL_HEIGHT = imageURLs_.empty() ? 0 : height;
    if (bannerView_) bannerView_->removeFromSuperview();
    // Below the strip while it stands: the device is still offline.
    const double strip = stripHeight();
    bannerView_ = make<Carousel>(Rect{0, strip, W, NOTIFICATION_LABEL_HEIGHT});
    bannerView_->setDataSource(std::dynamic_pointer_cast<CarouselDataSource>(shared_from_this()));
    bannerView_->setDelegate(std::dynamic_pointer_cast<CarouselDelegate>(shared_from_this()));
    bannerView_->setAutoScrollInterval(5);
    bannerView_->setPageControlPosition(5);
    bannerView_->setShowsPageControl(true);
    bannerView_->setTestId("bannerView");
    bannerView_->reloadData();
    addSubview(bannerView_);
    placeTable(strip + NOTIFICATION_LABEL_HEIGHT);
    update();
}

double QNMainTableView::stripHeight() const {
    // The strip is kept after it is taken down, so the pointer alone does not tell whether it
    // shows; its superview does.
    return networkErrorView_ && networkErrorView_->superview().get() == this ? kStripHeight : 0;
}

void QNMainTableView::placeTable(double y) {
    tableView_->setFrame(Rect{0, y, frame().width, frame().height});
}

// Resizes the existing carousel instead of making a new one. The banner's current top is kept, so
// the room for the strip survives: at 42 the table goes to 114 with pictures, and to 42 without.
void QNMainTableView::updateActivityImageView() {
    if (!built_) return;
    activityData_ = activityHandler_->queryActivityListInFrontPage();
    Rect banner = bannerView_->frame();
    if (!activityData_.empty()) {
        collectBanners();
        TMP_NOTIFICATION_IMAGE_HEIGHT = imageURLs_.empty() ? 0 : kBannerHeight;
        banner.height = TMP_NOTIFICATION_IMAGE_HEIGHT;
        bannerView_->setFrame(banner);
        Rect table = tableView_->frame();
        table.y = banner.y + banner.height;
        tableView_->setFrame(table);
        NOTIFICATION_LABEL_HEIGHT = table.y;
        update();
        bannerView_->reloadData();
    } else {
        imageURLs_.clear();
        bannerLinks_.clear();
        TMP_NOTIFICATION_IMAGE_HEIGHT = 0;
        banner.height = 0;
        bannerView_->setFrame(banner);
        Rect table = tableView_->frame();
        table.y = banner.y;
        tableView_->setFrame(table);
        NOTIFICATION_LABEL_HEIGHT = table.y;
        update();
    }
}

void QNMainTableView::isNetworkConnected(const platform::Notification& notification) {
    if (!built_) return;
    const double W = frame().width;
    // The cast is unchecked, so the notification must carry a std::string or nothing. No object,
    // or any text but "1", counts as disconnected.
    auto object = std::static_pointer_cast<std::string>(notification.object);
    const bool connected = object && *object == "1";
    if (connected) {
        if (networkErrorView_) networkErrorView_->removeFromSuperview();
        // The carousel gets its full height even with no pictures. The table's top is then 0, and
        // update() brings the table in front of it.
        bannerView_->setFrame(Rect{0, 0, W, kBannerHeight});
        bannerView_->reloadData();
        placeTable(TMP_NOTIFICATION_IMAGE_HEIGHT);
        update();
        return;
    }
    // Made at the first outage and reused for later ones.
    if (!networkErrorView_) initNetworkErrorView();
    addSubview(networkErrorView_);
    placeTable(TMP_NOTIFICATION_IMAGE_HEIGHT + kStripHeight);
    bannerView_->setFrame(Rect{0, kStripHeight, W, kBannerHeight});
    bannerView_->reloadData();
    update();
}

void QNMainTableView::initNetworkErrorView() {
    const double W = frame().width;
    networkErrorView_ = make<View>(Rect{0, 0, W, kStripHeight});
    networkErrorView_->setBackgroundColor(Color::rgb(255, 244, 190));
    networkErrorView_->setUserInteractionEnabled(true);
    networkErrorView_->setTestId("networkErrorView");
    std::weak_ptr<View> weak = weak_from_this();
    networkErrorView_->setTapHandler([weak] {
        if (auto self = std::static_pointer_cast<QNMainTableView>(weak.lock())) self->tapNetworkErrorView();
    });
    networkErrorLabel_ = make<Label>(Rect{4, 0, W, kStripHeight});
    networkErrorLabel_->setTextAlignment(TextAlignment::Center);
    networkErrorLabel_->setFont(Font::system(14));
    networkErrorLabel_->setText(platform::Localizer::shared().text("QNNetworkDisconnectHead"));
    networkErrorLabel_->setTextColor(Color::rgb(46, 46, 46));
    networkErrorView_->addSubview(networkErrorLabel_);
    // Both icons take their size from their image. Only the corner is fixed here, the right one 30
    // from the right edge: x is 290 at a width of 320.
    const Size left = imageSize("internet_error"), right = imageSize("next");
    leftImageView_ = make<ImageView>(Rect{28, 11, left.width, left.height});
    leftImageView_->setImageNamed("internet_error");
    networkErrorView_->addSubview(leftImageView_);
    rightImageView_ = make<ImageView>(Rect{W - 30, 15, right.width, right.height});
    rightImageView_->setImageNamed("next");
    networkErrorView_->addSubview(rightImageView_);
}

void QNMainTableView::tapNetworkErrorView() {
    if (auto d = delegate()) d->touchNetworkErrorView();
}

void QNMainTableView::tapPromotion() {
    // The picture stands for the banner: it opens the first one, if any.
    if (bannerLinks_.empty()) return;
    // The link can be absent even when there is a banner, and is passed on as it is.
    if (auto d = delegate()) d->touchActivityView(bannerLinks_.front());
}

// A hidden call only marks the view stale and a visible one clears the mark, so several checks
// while hidden cost one reload later.
void QNMainTableView::update() {
    if (!built_) return;
    // Every check on a hotspot asks (a join makes several), and nothing
    // shows the cards meanwhile.
    stale_ = isHidden();
    if (stale_) return;
    tableView_->reloadData();
    for (const Card& card : cards_) {
        // A row the table has not drawn yet has no cell.
        if (card.cell) card.cell->updateView();
    }
    bringSubviewToFront(tableView_.get());
}

// Call this after unhiding the view: update() reads isHidden() again and would otherwise leave it
// stale.
void QNMainTableView::showAgain() {
    if (stale_) update();
}

std::shared_ptr<QNCarrierTableCell> QNMainTableView::cardCell(int row) const {
    if (row < 0 || row >= static_cast<int>(cards_.size())) return nullptr;
    return cards_[static_cast<size_t>(row)].cell;
}

// ---- Table ----

int QNMainTableView::numberOfRows(TableView&, int) { return cardCount(); }

double QNMainTableView::heightForRow(TableView&, IndexPath ip) {
    // A row past the end is treated as the last card: with two cards, row 5 becomes 1.
    const int row = std::clamp(ip.row, 0, cardCount() - 1);
    const Card& card = cards_[static_cast<size_t>(row)];
    // A card open to everyone shows its status area whenever it is
    // unfolded; the row gives it the room. The signed-in card's area needs
    // a usable package, which its expanded height allows for.
    const connection::CarrierCard& kind = *cardRows()[static_cast<size_t>(row)];
    // What the cell really shows goes before the stored status, so this test has to come first.
    if (card.cell && !kind.kind->signedInOnly && !card.cell->statusGroupView()->isHidden()) return 116;
    return card.status ? kind.expandHeight() : QNCarrierTableCell::getNormalHeight();
}

std::shared_ptr<TableViewCell> QNMainTableView::cellForRow(TableView& table, IndexPath ip) {
    const int row = std::clamp(ip.row, 0, cardCount() - 1);
    const connection::CarrierCard& kind = *cardRows()[static_cast<size_t>(row)];
    const core::Carrier& carrier = *core::carrierFor(kind.kind->carrierKind);
    auto cell = std::dynamic_pointer_cast<QNCarrierTableCell>(table.dequeueReusableCell(kind.reuseIdentifier));
    if (!cell) cell = kind.make(kind.reuseIdentifier);
    // A dequeued cell may have been drawn before, so its content is set each time.
    cell->drawContentWithTitle(carrier.cardTitle, carrier.cardContent, carrier.cardImage, rootViewControl_);
    if (auto d = delegate()) cell->setSessionOwner(d->carrierSessionOwner());
    // Remembered so that update(), heightForRow() and didSelectRow() can reach the cell without
    // asking the table.
    cards_[static_cast<size_t>(row)].cell = cell;
    return cell;
}

// Keeps at most one card unfolded. With row 0 open, touching row 1 folds row 0 and opens row 1;
// touching row 1 again folds it too. Without a signed-in user, a card that needs one stays as it
// was and the delegate is told, yet the other cards still fold.
void QNMainTableView::didSelectRow(TableView& table, IndexPath ip) {
    table.reloadData();
    for (int row = 0; row < cardCount(); ++row) {
        Card& card = cards_[static_cast<size_t>(row)];
        if (row != ip.row) {
            card.status = 0;
            if (card.cell) card.cell->foldView();
        } else if (cardRows()[static_cast<size_t>(row)]->kind->signedInOnly && QNSettingData::getUserID().empty()) {
            // The screen asks the user to sign in first.
            if (auto d = delegate()) d->onTouchRow(row);
        } else {
            card.status = card.status ? 0 : 1;
            if (card.cell) card.cell->switchViewStatus();
        }
    }
    // Row heights depend on the status values changed in the loop, so the table has to ask for
    // them again.
    table.reloadData();
}

// ---- Banner ----

int QNMainTableView::numberOfItems(Carousel&) { return static_cast<int>(imageURLs_.size()); }

void QNMainTableView::configureItem(Carousel&, int index, ImageView& view) {
    // The list is refilled before the carousel reloads, so an index from a longer list may still
    // arrive; the picture is then left alone.
    if (index < 0 || index >= static_cast<int>(imageURLs_.size())) return;
    view.setImageURL(imageURLs_[static_cast<size_t>(index)], Image::named("activity_default_middle_img"));
}

void QNMainTableView::didSelectItem(Carousel&, int index) {
    // The link of the picture shown: the pictures are the banner entries
    // only, so the index counts those.
    if (index < 0 || index >= static_cast<int>(bannerLinks_.size())) return;
    if (auto d = delegate()) d->touchActivityView(bannerLinks_[static_cast<size_t>(index)]);
}
