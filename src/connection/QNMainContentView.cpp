/*
 * Turns a status number, the current network and the session published by its owner into what the
 * hotspot screen shows. A draw has two layers: first the table row with the buttons of that
 * status, then, while the owner says the session is ending, the logging-out look on top. Drawing
 * the online status also starts a one-second clock, whose ticks read network and session afresh
 * and rewrite the texts until the status changes or a logout begins. Taps leave through a weakly
 * held delegate, which is also the way to the session owner; without it the view still draws, with
 * a default session.
 */
#include "connection/QNMainContentView.h"

#include <algorithm>
#include <map>

#include "connection/CarrierSessionOwner.h"
#include "connection/QNConnectionStatus.h"
#include "connection/ConnectionHelpers.h"
#include "core/Carrier.h"
#include "core/QNCarrierSession.h"
#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "core/QNWifiUtil.h"
#include "core/ReplyFields.h"
#include "core/SettingNumbers.h"
#include "platform/l10n/Format.h"
#include "platform/l10n/Localizer.h"
#include "platform/text/Strings.h"
#include "platform/ui/Screen.h"
#include "wallet/QNPfsyncBean.h"

using namespace platform::ui;
using platform::formatText;
using platform::localized;

namespace {

// The status table, in status order, ended by a row of type -1.
constexpr QNStatusRow kStatusRows[] = {
    {0, "%@", "正在检查网络…", "ic_wifi_disabled"},
    {1, "Wi-Fi未连接至网络", "网络可能存在故障，请重新连接WiFi或选择其它网络。", "ic_wifi_disabled"},
    {2, "%@", "使用完毕，请主动点击下线\n否则将按%@分钟在线扣取Quorel豆", "ic_chinanet_connected"},
    {3, "网络需要进一步认证", "网络需要进一步认证\n点击上线，享受极速无线互联网体验", ""},
    {4, "您已连接至网络", "看来您已可以访问互联网。", "wlan_nosupport"},
    {5, "您已连接至网络", "非常抱歉，您的网络可能存在故障。", ""},
    {6, "网络需要进一步认证", "非常抱歉，QuorelWiFi目前不支持此网络。", "wlan_nosupport"},
    {7, "CMCC", "网络可能存在故障，请重新连接WiFi或选择其它网络。", "wlan_nosupport"},
    {8, "%@", "%@\n", "ic_chinanet_connected"},
    {9, "%@", "使用完毕，请主动点击下线\n每5M消耗1Quorel豆", "ic_chinanet_connected"},
    {10, "%@", "今日剩余免费时长：%@\n使用完毕，请主动点击下线\n否则将被取消免费体验资格", "ic_chinanet_connected"},
    {11, "ChinaNet", "网络可能存在故障，请重新连接WiFi或选择其它网络。", "wlan_nosupport"},
    {12, "您已连接至网络：QuorelWifi", "网络可能存在故障，请重新连接WiFi或选择其它网络。", "wlan_nosupport"},
    {-1, "", "", ""},
};

const Color kBlue = Color::rgb(71, 149, 255);
const Color kGrayText = Color::rgb(160, 160, 160);

// "hh:mm:ss" of a number of seconds; hours are not wrapped.
// "%02ld:%02ld:%02ld" of the hours, minutes and seconds, put together by
// hand: every drawing of the status and every tick of the online clock
// writes it.
std::string clockText(int64_t seconds) {
    // A negative count shows as zero; getRemainderTime relies on this once the lent time has run
    // out. For example 3725 gives "01:02:05", and 360000 gives "100:00:00", since the hours may
    // take more than two digits.
    seconds = std::max<int64_t>(seconds, 0);
    const int64_t hours = seconds / 3600;
    std::string text = hours < 10 ? "0" + std::to_string(hours) : std::to_string(hours);
    // Both parts are 0 to 59 after the remainder, so one tens digit and one units digit are
    // enough.
    for (const int64_t part : {(seconds / 60) % 60, seconds % 60}) {
        text += ':';
        text += static_cast<char>('0' + part / 10);
        text += static_cast<char>('0' + part % 10);
    }
    return text;
}

// The icon of the network kind; kind 0 has none.
std::optional<std::string> kindIcon(int kind) {
    // A kind that belongs to no carrier gives nothing, and the callers then leave the icon they
    // have.
    const core::Carrier* carrier = core::carrierFor(kind);
    if (!carrier) return std::nullopt;
    return carrier->connectedImage;
}


// A text without a number counts as 0 here, so lentSessionSeconds can still calculate when a
// duration is missing.
int64_t secondsOf(const std::string& text) { return core::reply::leadingInteger(text).value_or(0); }

// Whole minutes of a saved seconds text, "" when it holds no number.
std::string minutesOf(const std::string& seconds) {
    // The division drops a started minute: "5400" and "5459" both give "90".
    std::optional<int64_t> n = core::settings::parseInt64(seconds);
    return n ? std::to_string(*n / 60) : std::string();
}

}  // namespace

// The base class must get its frame first, because build takes the width from it and lays
// everything out from that.
QNMainContentView::QNMainContentView() : View(Rect{0, 0, Screen::main().applicationFrame().width, Screen::main().applicationFrame().height}) {
    build();
}

// The pending tick holds the view weakly and would do nothing later; cancelling takes it off the
// main loop at once.
QNMainContentView::~QNMainContentView() { clockTimer_.cancel(); }

// Creates the subviews from top to bottom. Several positions are taken from the frame of the view
// above, so the order of creation matters. Buttons, clock and coupon mark start hidden, and the
// first drawn status decides which of them appear.
void QNMainContentView::build() {
    const double W = frame().width;
    setUserInteractionEnabled(true);
    setTestId("mainContentView");

    const Size icon = imageSize("connected_quorelwifi_img");
    iconImageView_ = make<ImageView>(Rect{W / 2 - icon.width / 2, 15, icon.width, icon.height});
    iconImageView_->setImageNamed("connected_quorelwifi_img");
    addSubview(iconImageView_);

    const Size coupon = imageSize("coupon_deduction_icon");
    titleLabel_ = make<Label>(Rect{W / 2 - 80, 110, 160, coupon.height});
    titleLabel_->setFont(Font::system(15));
    titleLabel_->setNumberOfLines(1);
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setTestId("statusTitle");
    addSubview(titleLabel_);

    // The mark lies over the right end of the title, which reaches from W/2 - 80 to W/2 + 80, and
    // shares its top edge.
    couponImageView_ = make<ImageView>(Rect{W / 2 + 52, titleLabel_->frame().y, coupon.width, coupon.height});
    couponImageView_->setImageNamed("coupon_deduction_icon");
    couponImageView_->setHidden(true);
    addSubview(couponImageView_);

    detailView_ = make<View>(Rect{0, 148, W, 70});
    addSubview(detailView_);
    timeLabel_ = make<Label>(Rect{0, 2, detailView_->frame().width, 36});
    timeLabel_->setFont(Font::system(36));
    timeLabel_->setTextAlignment(TextAlignment::Center);
    timeLabel_->setHidden(true);
    timeLabel_->setTestId("onlineClock");
    detailView_->addSubview(timeLabel_);
    detailTextLabel_ = make<Label>(Rect{10, 40, W - 20, 40});
    detailTextLabel_->setFont(Font::system(12));
    detailTextLabel_->setTextAlignment(TextAlignment::Center);
    detailTextLabel_->setNumberOfLines(0);
    detailTextLabel_->setLineBreakMode(LineBreakMode::WordWrap);
    detailTextLabel_->setTestId("statusDetail");
    detailView_->addSubview(detailTextLabel_);

    // With the detail view at 148 and 70 high, this button starts at 230, the activity strip at
    // 290 and the action button at 380.
    addDurationButton_ = make<Button>(Rect{W / 2 - 40, detailView_->frame().maxY() + 12, 80, 30});
    addDurationButton_->setTitle(localized("QNAddDurationTitle"));
    addDurationButton_->setTitleFont(Font::system(14));
    addDurationButton_->setTitleColor(kBlue);
    addDurationButton_->setBackgroundColor(Color::clear());
    addDurationButton_->setHidden(true);
    addDurationButton_->setEnabled(false);
    addDurationButton_->setTestId("addDurationButton");
    // The handler captures the bare pointer, because a shared one would make the view and its own
    // button keep each other alive.
    addDurationButton_->addAction(ControlEvent::TouchUpInside, [this] { addDuration(); });
    addSubview(addDurationButton_);

    const double stripWidth = W - 20;
    activityView_ = make<View>(Rect{10, addDurationButton_->frame().maxY() + 30, stripWidth, 60});
    activityView_->setBorderWidth(0.5);
    activityView_->setBorderColor(Color::rgb(200, 199, 204));
    activityView_->setCornerRadius(2);
    activityView_->setTestId("activityStrip");
    activityView_->setTapHandler([this] { touchedActivityView(); });
    addSubview(activityView_);
    activityImageView_ = make<ImageView>(Rect{4, 8, 44, 44});
    activityView_->addSubview(activityImageView_);
    activityTitle_ = make<Label>(Rect{56, 8, W - 74, 26});
    activityTitle_->setFont(Font::system(14));
    activityView_->addSubview(activityTitle_);
    activitySummary_ = make<Label>(Rect{56, 32, W - 74, 18});
    activitySummary_->setFont(Font::system(12));
    activitySummary_->setTextColor(kGrayText);
    activityView_->addSubview(activitySummary_);

    functionButton_ = make<Button>(Rect{10, activityView_->frame().maxY() + 30, W - 20, 42}, ButtonType::System);
    functionButton_->setBackgroundColor(kBlue);
    functionButton_->setTitleColor(Color::white(), ControlState::Normal);
    functionButton_->setTitleColor(Color::white(1.0, 0.5), ControlState::Disabled);
    functionButton_->setCornerRadius(4);
    functionButton_->setTitleFont(Font::system(18));
    functionButton_->setHidden(true);
    functionButton_->setTestId("functionButton");
    functionButton_->addAction(ControlEvent::TouchUpInside, [this] { touchBtn(); });
    addSubview(functionButton_);

    // Has to come last: it hides or fills the strip and moves the detail view and the add-duration
    // button, so all of them must exist by now.
    updateActivityViewDetail();
}

// ---- Status table and times ----

const QNStatusRow& QNMainContentView::getMsgTagWithType(int32_t type) {
    // The row of type -1 ends the search and is never returned; an unknown number, or -1 itself,
    // falls back to the first row.
    for (const QNStatusRow& row : kStatusRows) {
        if (row.type == -1) break;
        if (row.type == type) return row;
    }
    return kStatusRows[0];
}

// The time is worked out from the start each time instead of being counted up, so a late or
// skipped tick causes no drift.
std::string QNMainContentView::getStringTime(const connection::ShownSession& s) {
    return clockText(QNSettingData::getCurTime() - s.clockStart);
}

int64_t QNMainContentView::lentSessionSeconds(const connection::ShownSession& s) {
    // The clock's start is moved back by the part of the total already
    // used, so the session ends at the start plus the total, not plus the
    // minutes granted this time.
    return QNCarrierSession::lengthOf(secondsOf(s.grantedSeconds), secondsOf(s.totalSeconds));
}

// With a clock start of 1000 and a length of 5400, 4500 seconds are left at 1900, and the result
// is -100 at 6500. Callers that test for time left need that sign, so it is not clamped here.
int64_t QNMainContentView::getRemainderIntTime(const connection::ShownSession& s) {
    return s.clockStart + lentSessionSeconds(s) - QNSettingData::getCurTime();
}

std::string QNMainContentView::getRemainderTime(const connection::ShownSession& s) {
    return clockText(getRemainderIntTime(s));
}

// Depends on the present network and time as well as on the session: the same grant stops counting
// as free once its time is up or the device joins another kind of hotspot.
bool QNMainContentView::isOnlineFreeOn(int kind, const connection::ShownSession& s) {
    const core::Carrier* carrier = core::carrierFor(kind);
    // Only the grant type is put in lower case, so the carrier's word has to be in lower case
    // already to match.
    return carrier && carrier->word && QNWifiUtil::getNetSSIDType() == kind &&
           platform::asciiLower(s.grantType) == carrier->word && s.grantCode == 200 && getRemainderIntTime(s) > 0;
}

// Asked for at each use and not kept, so the view holds on to neither the screen nor the owner.
// Null when the delegate is gone or has no owner, which callers must check.
std::shared_ptr<connection::CarrierSessionOwner> QNMainContentView::sessionOwner() const {
    auto d = delegate();
    return d ? d->carrierSessionOwner() : nullptr;
}

// Without an owner a default session is returned, so the drawing code needs no null check. The
// carrier may be null and is passed on as it is.
connection::ShownSession QNMainContentView::shownSession(const core::Carrier* carrier) const {
    std::shared_ptr<connection::CarrierSessionOwner> owner = sessionOwner();
    return owner ? owner->shownSession(carrier) : connection::ShownSession{};
}

bool QNMainContentView::lentAccountSaved(const core::Carrier& carrier) const {
    std::shared_ptr<connection::CarrierSessionOwner> owner = sessionOwner();
    return owner && owner->lentAccount(carrier) != nullptr;
}

// The package may be null here; packageSummary is called all the same and supplies the text for
// that case.
std::string QNMainContentView::packageDetail() const {
    std::shared_ptr<QNPfsyncBean> package;
    if (auto d = delegate()) package = d->packageOfCurrentSession();
    return formatText(getMsgTagWithType(STATUS_PACKAGE_ONLINE).detail, connection::packageSummary(package));
}

// ---- Drawing ----

void QNMainContentView::updateStatus(int32_t n) {
    // Set before drawing, because the draw takes the status from this field and not from an
    // argument.
    status_ = n;
    // Only the recent ones: every join and leave draws some.
    if (drawn_.size() >= kDrawnLimit) drawn_.erase(drawn_.begin(), drawn_.begin() + kDrawnLimit / 2);
    // When 256 are held, the 128 oldest go first and this push makes 129. Dropping half at a time
    // means the remaining entries are moved once in many draws, not on each one.
    drawn_.push_back(n);
    // A new status may clear the logged-in marks; redrawLoggingOut draws the same status without
    // doing so.
    displayContentShouldClearLogined(true);
    // Reported here and not in the drawing code, so that redrawing the same status does not count
    // the event again.
    if (status_ == STATUS_INTERNET_DIRECT) {
        const std::string name = QNWifiUtil::getNetSSIDName();
        const std::string province = QNSettingData::getUserProvince();
        const std::string city = QNSettingData::getUserCity();
        QNCommon::mobClickEventAttributes("ios_monitor_networkok_nologin",
                                          std::map<std::string, std::string>{
                                              {"ssid_city", formatText("%@_%@", name, city)},
                                              {"ssid_location", formatText("%@_%@", name, QNCommon::getLocation(province))},
                                              {"ssid", name},
                                              {"location", province},
                                              {"city", city},
                                          });
    }
}

// Any ending other than None counts, whatever started it. Without an owner nothing is being logged
// out.
bool QNMainContentView::showsLoggingOut() const {
    std::shared_ptr<connection::CarrierSessionOwner> owner = sessionOwner();
    return owner && owner->endingHere() != connection::CarrierSessionOwner::Ending::None;
}

void QNMainContentView::displayContentShouldClearLogined(bool clearLogined) {
    // While this is set, redrawLoggingOut does nothing. Clearing the marks inside drawStatusRow
    // can lead back to it, and the view would otherwise start a second draw in the middle of the
    // first.
    drawing_ = true;
    drawStatusRow(clearLogined);
    // The status is kept as drawn by the detections and the flows; what the
    // user sees of a session being logged out follows from the session's
    // owner alone, so that no road draws it online meanwhile.
    if (showsLoggingOut()) drawLoggingOut();
    // Cleared only after the owner has been asked, so a change that was ignored during the draw is
    // already in the picture.
    drawing_ = false;
}

void QNMainContentView::redrawLoggingOut() {
    // Passes false because this is the same status drawn again, not a new one; the marks must stay
    // as they are.
    if (!drawing_) displayContentShouldClearLogined(false);
}

// Expects drawStatusRow to have run just before: it overwrites only what differs, and an empty
// SSID or a kind without an icon leaves the row's title or picture in place.
void QNMainContentView::drawLoggingOut() {
    // A tick would also stop itself during a logout, but stopping here leaves none waiting to run.
    stopClock();
    const std::string ssid = QNCommon::getSSID();
    if (!ssid.empty()) titleLabel_->setText(platform::Localizer::shared().format("QNGetOnlineConnectionWiFi", ssid));
    if (std::optional<std::string> icon = kindIcon(QNWifiUtil::getNetSSIDType())) iconImageView_->setImageNamed(*icon);
    timeLabel_->setHidden(true);
    detailTextLabel_->setText(localized("QNShutdownning"));
    detailTextLabel_->setTextColor(kGrayText);
    addDurationButton_->setHidden(true);
    addDurationButton_->setEnabled(false);
    couponImageView_->setHidden(true);
    functionButton_->setHidden(true);
}

// First puts every changeable part into the plain state of its table row, then lets the status
// switch on what it needs. A part that a new status shows must therefore also be reset before the
// switch, or it would stay visible in the next status.
void QNMainContentView::drawStatusRow(bool clearLogined) {
    const std::string ssid = QNCommon::getSSID();
    const std::string name = QNWifiUtil::getNetSSIDName();
    const int kind = QNWifiUtil::getNetSSIDType();
    const QNStatusRow& row = getMsgTagWithType(status_);
    const core::Carrier* kindCarrier = core::carrierFor(kind);
    // Read once, so title, time, buttons and coupon mark in this draw all describe the same state
    // of the session.
    const connection::ShownSession shown = shownSession(kindCarrier);
    auto showKindIcon = [&] {
        if (std::optional<std::string> icon = kindIcon(kind)) iconImageView_->setImageNamed(*icon);
    };

    // Only status 2 keeps a clock; any other status ends it here rather
    // than at its next tick.
    if (status_ != STATUS_NETWORK_OK) stopClock();

    titleLabel_->setText(formatText(row.title, ssid));
    timeLabel_->setText(getStringTime(shown));
    timeLabel_->setHidden(true);
    detailTextLabel_->setText(row.detail);
    // A row without an icon name clears the picture, so that the one of the previous status does
    // not remain.
    if (*row.icon) iconImageView_->setImageNamed(row.icon);
    else iconImageView_->setImage(std::nullopt);
    functionButton_->setHidden(true);

    if (status_ == STATUS_CHECKING || status_ == STATUS_NETWORK_ERROR) {
        titleLabel_->setText(formatText(row.title, ssid));
        showKindIcon();
    }

    QNCommon::addLog(formatText("当前状态：%ld", status_));

    // Off by default in each draw; the paid lent session below is the one case that turns the
    // button on again.
    addDurationButton_->setHidden(true);
    addDurationButton_->setEnabled(false);
    couponImageView_->setHidden(true);
    detailTextLabel_->setTextColor(Color::black());

    switch (status_) {
        case STATUS_NO_WIFI:
        case STATUS_NETWORK_ERROR:
            functionButton_->setHidden(false);
            functionButton_->setEnabled(true);
            functionButton_->setTitle("重试");
            if (!ssid.empty()) {
                titleLabel_->setText(platform::Localizer::shared().format("QNGetOnlineProcessNetError", ssid));
            }
            // Returns instead of breaking, because the common title at the end would replace the
            // error title just set.
            return;
        case STATUS_NETWORK_OK: {
            timeLabel_->setHidden(false);
            QNCommon::addLog("[QNMainContentView][displayContent] ==STATUS_NETWORK_OK==");
            titleLabel_->setText(formatText(row.title, ssid));
            timeLabel_->setText(getStringTime(shown));
            detailTextLabel_->setText(formatText(row.detail, minutesOf(shown.grantedSeconds)));
            detailTextLabel_->setTextColor(kGrayText);
            const QNStatusRow& package = getMsgTagWithType(STATUS_PACKAGE_ONLINE);
            const QNStatusRow& free = getMsgTagWithType(STATUS_FREE_ONLINE);
            // A lending carrier has three cases, tested in this order: a package session, which is
            // not lent, a free grant with time left, and any other lent session. Other carriers
            // take the branch after it.
            if (const core::Carrier* carrier = kindCarrier; carrier && carrier->lends()) {
                showKindIcon();
                // A carrier's SSID is its name, but for the networks matched
                // in any letter case: the title shows the network's own.
                if (!shown.lent) {
                    titleLabel_->setText(formatText(package.title, ssid));
                    detailTextLabel_->setText(packageDetail());
                } else if (isOnlineFreeOn(kind, shown)) {
                    titleLabel_->setText(formatText(free.title, ssid));
                    if (carrier->freeShowsTimeLeft) {
                        detailTextLabel_->setText(formatText(free.detail, minutesOf(shown.grantedSeconds)));
                    }
                } else if (shown.grantCode != 200 && !shown.withCoupon && lentAccountSaved(*carrier)) {
                    // Time can be added to a lent session that is neither free nor paid by coupon,
                    // while an account is still saved. A free grant that has run out gets here
                    // too, but its code is still 200, so it shows no button.
                    addDurationButton_->setHidden(false);
                    addDurationButton_->setEnabled(true);
                }
            } else if (carrier) {
                showKindIcon();
                titleLabel_->setText(formatText(getMsgTagWithType(STATUS_QUORELWIFI_ONLINE).title, name));
            }
            // Outside the carrier branches, since the coupon mark depends on the session alone.
            if (shown.withCoupon) couponImageView_->setHidden(false);
            // Runs the first tick at once, and that tick writes detail and time again. A text
            // changed in this case usually has to be changed in updateOnlineTime too.
            startClock();
            functionButton_->setHidden(false);
            functionButton_->setEnabled(true);
            functionButton_->setTitle("下线");
            break;
        }
        case STATUS_CAN_LOGIN:
            functionButton_->setHidden(false);
            functionButton_->setEnabled(true);
            functionButton_->setTitle("上线");
            QNCommon::addLog("[QNMainContentView displayContent] ==STATUS_CAN_LOGIN== ");
            if (clearLogined) {
                // May call back into this view through redrawLoggingOut, which is ignored during a
                // draw; the caller reads the owner's state afterwards.
                if (std::shared_ptr<connection::CarrierSessionOwner> owner = sessionOwner()) owner->marksCleared();
            }
            // Unlike the marks, this is saved on redraws as well.
            QNSettingData::saveNetStatus("1");
            showKindIcon();
            break;
        default:
            break;
    }

    // Reached by the statuses that left the switch with break. A known SSID replaces the row's
    // title; with an empty one the title set above stays.
    if (!ssid.empty()) titleLabel_->setText(platform::Localizer::shared().format("QNGetOnlineConnectionWiFi", ssid));
}

// ---- Online clock ----

void QNMainContentView::startClock() {
    // One clock per view: drawing status 2 again restarts it instead of
    // adding a second chain of ticks.
    stopClock();
    // Called directly, so the clock is right immediately and not a second later; the call also
    // schedules the next tick.
    updateOnlineTime();
}

void QNMainContentView::stopClock() {
    // Also called when no clock is running, as startClock does the first time. The fresh token
    // makes isClockRunning answer false.
    clockTimer_.cancel();
    clockTimer_ = platform::TimerToken();
}

void QNMainContentView::updateOnlineTime() {
    // The status or the session may have changed since this tick was scheduled. Returning without
    // scheduling another ends the chain.
    if (status_ != STATUS_NETWORK_OK || showsLoggingOut()) {
        stopClock();
        return;
    }
    // The network is looked up on each tick, because the device can change hotspots while the same
    // status stays on screen.
    const std::string ssid = QNCommon::getSSID();
    const std::string name = QNWifiUtil::getNetSSIDName();
    const int kind = QNWifiUtil::getNetSSIDType();
    const core::Carrier* carrier = core::carrierFor(kind);
    // The session as published: no key of the store is read on the tick.
    const connection::ShownSession shown = shownSession(carrier);
    // A default for the cases below, some of which replace it. It uses the total and not the time
    // granted last: 10800 seconds fill in "180".
    detailTextLabel_->setText(formatText(getMsgTagWithType(STATUS_NETWORK_OK).detail, minutesOf(shown.totalSeconds)));
    timeLabel_->setText(getStringTime(shown));
    timeLabel_->setHidden(false);

    const QNStatusRow& package = getMsgTagWithType(STATUS_PACKAGE_ONLINE);
    if (carrier && carrier->lends()) {
        // Here the clock counts down the time left; in the other cases it counts up the time
        // online.
        if (carrier->freeShowsTimeLeft && isOnlineFreeOn(kind, shown)) {
            titleLabel_->setText(formatText(getMsgTagWithType(STATUS_FREE_ONLINE).title, ssid));
            timeLabel_->setText(getRemainderTime(shown));
        } else if (!shown.lent) {
            titleLabel_->setText(formatText(package.title, ssid));
            detailTextLabel_->setText(packageDetail());
            timeLabel_->setText(getStringTime(shown));
        }
    } else if (carrier) {
        const QNStatusRow& own = getMsgTagWithType(STATUS_QUORELWIFI_ONLINE);
        titleLabel_->setText(formatText(own.title, name));
        timeLabel_->setText(getStringTime(shown));
        detailTextLabel_->setText(own.detail);
    }

    // The base class supplies the weak pointer, hence the cast back in the callback. A strong one
    // would keep a closed view alive for as long as its clock ran.
    std::weak_ptr<View> weak = weak_from_this();
    clockTimer_ = platform::MainLoop::main().postAfter(1.0, [weak] {
        if (auto self = std::static_pointer_cast<QNMainContentView>(weak.lock())) self->updateOnlineTime();
    });
}

// ---- Buttons ----

void QNMainContentView::updateBtnEnable(bool enable) {
    // Holds until the next draw: each status that shows this button enables it again. Ticks of the
    // clock leave it alone.
    functionButton_->setEnabled(enable);
    QNCommon::addLog(enable ? "[QNMainContentView][updateBtnEnable]设置按钮可点" : "[QNMainContentView][updateBtnEnable]设置按钮不可点");
}

void QNMainContentView::updateAddDurationBtnEnable(bool enable) {
    // Changes only whether the button can be pressed, not whether it is visible; the next draw
    // sets both again.
    addDurationButton_->setEnabled(enable);
    QNCommon::addLog(enable ? "[QNMainContentView][updateAddDurationBtnEnable]设置按钮可点"
                            : "[QNMainContentView][updateAddDurationBtnEnable]设置按钮不可点");
}

void QNMainContentView::addDuration() {
    // Checked again at the tap, because the network or the saved account may have changed since
    // the button was drawn. If either is missing, no question is asked.
    const core::Carrier* carrier = core::currentCarrier();
    if (carrier && lentAccountSaved(*carrier)) {
        showGoAddDurationAlertCancelButtonTitleOtherButtonTitles("确认要续90分钟吗？", "取消", "确定");
    }
}

void QNMainContentView::showGoAddDurationAlertCancelButtonTitleOtherButtonTitles(const std::string& message,
                                                                                 const std::string& cancel,
                                                                                 const std::string& other) {
    // The view and the alert delegate are unrelated base types, so getting from one to the other
    // takes a dynamic cast.
    auto self = std::dynamic_pointer_cast<AlertViewDelegate>(sharedSelf());
    addDurationAlert_ = AlertView::create(localized("QNAlertTitle"), message, self, cancel, {other});
    // Remembered before the alert is shown, so that an answer can be compared with the network it
    // was asked on.
    addDurationNetwork_ = QNCommon::getSSID();
    addDurationAlert_->show();
}

void QNMainContentView::alertViewDidDismissWithButtonIndex(AlertView& alert, int index) {
    // Compared by address, so that dismissing an older alert does not drop a newer one that took
    // its place.
    if (&alert == addDurationAlert_.get()) addDurationAlert_.reset();
    // Confirmed after the device moved (before the move was seen): no answer
    // about the session it was asked for.
    if (index != 1 || QNCommon::getSSID() != addDurationNetwork_) return;
    // Index 1 is the confirming button, the only one besides cancel. The view just passes the
    // answer on; the delegate does the work.
    if (auto d = delegate()) d->onTouchuAddDurationFunction(addDurationButton_);
}

void QNMainContentView::closeQuestionsOfNetworkLeft() {
    // A question about the network the device is still on stays open.
    if (!addDurationAlert_ || QNCommon::getSSID() == addDurationNetwork_) return;
    // The dismissal handler resets the field, so this copy keeps the alert alive until its own
    // method has returned.
    std::shared_ptr<AlertView> alert = addDurationAlert_;
    // Answers with cancel, which the handler does not take as a confirmation, and without
    // animation.
    alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
}

void QNMainContentView::touchBtn() {
    QNCommon::addLog("[QNMainContentView][touchBtn]点击了按钮");
    // The same button serves login, logout and retry, so the choice is left to the delegate; if it
    // is gone, the tap does nothing.
    if (auto d = delegate()) d->onTouchuFunction(functionButton_);
}

void QNMainContentView::touchedActivityView() {
    // The link may be absent; the delegate is told of the tap all the same.
    if (auto d = delegate()) d->touchActivityViewInConnectedView(activityUrlStr_);
}

// ---- Activity strip ----

void QNMainContentView::updateActivityViewDetail() { fillActivityView(connection::connectedPageActivity()); }

void QNMainContentView::fillActivityView(const platform::Json& activity) {
    // Anything but a filled object hides the strip. The old texts, picture and link remain in the
    // hidden views, and the next filled activity overwrites all of them.
    if (!activity.is_object() || activity.empty()) {
        activityView_->setHidden(true);
        // Must follow the change of visibility, which the layout reads to choose its position.
        updateMainContentViewWhenActivityViewIsHiddenOrNot();
        return;
    }
    activityView_->setHidden(false);
    updateMainContentViewWhenActivityViewIsHiddenOrNot();
    auto text = [&](const char* key) -> std::string {
        // A missing key or a value that is not text gives an empty string, so one bad entry does
        // not spoil the rest of the strip.
        auto it = activity.find(key);
        return it != activity.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    activityImageView_->setImageURL(text("iconImgUrl"), Image::named("activity_default_small_img"));
    activityTitle_->setText(text("title"));
    activitySummary_->setText(text("summary"));
    auto url = activity.find("clickUrl");
    // No link is kept as an absent value and not as an empty string, so that the delegate can tell
    // the two apart.
    activityUrlStr_ = url != activity.end() && url->is_string() ? std::optional<std::string>(url->get<std::string>()) : std::nullopt;
}

void QNMainContentView::updateMainContentViewWhenActivityViewIsHiddenOrNot() {
    const double W = frame().width;
    // Without the strip the detail moves down by 30 into the free space. The action button is not
    // moved, so it stays in one place whether or not there is an activity.
    detailView_->setFrame(Rect{0, activityView_->isHidden() ? 178.0 : 148.0, W, 70});
    // Has to follow the line above, since it reads the new frame: the button starts at 260 without
    // the strip and at 230 with it. At 260 it ends at 290, where the strip would begin.
    addDurationButton_->setFrame(Rect{W / 2 - 40, detailView_->frame().maxY() + 12, 80, 30});
}
