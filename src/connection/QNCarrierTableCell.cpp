/*
 * Draws one carrier's card and runs its request for a lent account. A tap or the button leads,
 * through a coupon check or a package sync where one is due, to startGetR2WithCouponCode, which
 * sends the grant request. The answer comes back through requestFinished or requestFailed, which
 * set requestStatus_ and have updateView redraw from it. requestInFlight_ covers the sync and the
 * grant with its repeat on the backup host, so that no two of them overlap. A usable package goes
 * before a lent account: it is tested when the card is built, when it is tapped and before a grant
 * is asked for.
 */
#include "connection/QNCarrierTableCell.h"

#include <map>

#include "connection/CarrierSessionOwner.h"
#include "connection/QNGetR2ResultViewController.h"
#include "connection/QNMainTableView.h"
#include "core/Carrier.h"
#include "core/QNCarrierSession.h"
#include "core/QNCommon.h"
#include "core/QNInitClientInfo.h"
#include "core/QNNTPUtil.h"
#include "core/QNPfsyncProtocol.h"
#include "core/QNSettingData.h"
#include "core/ReplyFields.h"
#include "platform/l10n/Format.h"
#include "platform/l10n/Localizer.h"
#include "platform/store/UserDefaults.h"
#include "platform/text/Strings.h"
#include "platform/ui/Hud.h"
#include "platform/ui/Screen.h"
#include "portal/QNCMCCR2Protocol.h"
#include "portal/QNR2Bean.h"
#include "shell/QNScreenRouter.h"
#include "shell/UIHelpers.h"
#include "wallet/QNPfsyncList.h"

using namespace platform::ui;
using platform::formatText;
using platform::Json;
using platform::localized;

namespace {

const Color kGrey = Color::rgb(160, 160, 160);
constexpr const char* kFirstHelpKey = "FirstLaunchForHelppingVC";


// The tag travels as decimal text, written by updateData and sendGrant. A missing request, a
// missing entry or one that is no number gives -1, so the callers can compare the result without
// checks of their own.
int requestTag(const std::shared_ptr<QNHTTPRequest>& request) {
    if (!request || !request->userInfo.is_object()) return -1;
    auto it = request->userInfo.find("RequestType");
    if (it == request->userInfo.end()) return -1;
    return static_cast<int>(core::reply::integerValue(*it).value_or(-1));
}

// The refusals that come with the alert offering other ways to get online.
bool isAlertRefusal(int32_t code) {
    // 108, 109 and 114 are timed refusals as well, so they get both treatments; 103 and 113 are
    // timed but bring no such alert.
    switch (code) {
        case 107: case 108: case 109: case 110: case 114: case 117: case 118: case 119: return true;
        default: return false;
    }
}

// The refusals whose time is kept.
bool isTimedRefusal(int32_t code) {
    return code == 103 || code == 108 || code == 109 || code == 113 || code == 114;
}

// Stricter than a test for an empty ID: "0" is not signed in, and neither is text that does not
// begin with a number.
bool signedIn() {
    const std::string uid = QNSettingData::getUserID();
    return !uid.empty() && core::reply::leadingInteger(uid).value_or(0) >= 1;
}

}  // namespace

// The carrier is looked up once and dereferenced here, so kind must name one that carrierFor
// knows.
QNCarrierTableCell::QNCarrierTableCell(const QNCarrierCardKind& kind, const std::string& reuseIdentifier)
    : TableViewCell(CellStyle::Value1, reuseIdentifier), kind_(kind), carrier_(*core::carrierFor(kind.carrierKind)) {
    if (holdsAccount()) requestStatus_ = CARD_ACCOUNT_READY;
    // A usable package wins over a lent account.
    if (hasValidPackage()) requestStatus_ = CARD_PACKAGE_VALID;
    // build must run before updateView, which writes to the labels, button and spinner that build
    // creates. requestStatus_ is settled before both, so the first drawing already shows the
    // account or the package.
    build();
    updateView();
}

// The pending tick holds the card only weakly, so cancelling spares a useless wake-up; the tick
// would not reach a destroyed card anyway.
QNCarrierTableCell::~QNCarrierTableCell() { countdown_.cancel(); }

void QNCarrierTableCell::build() {
    const double W = Screen::main().applicationFrame().width;
    setSelectionStyle(SelectionStyle::None);
    auto content = contentView();

    imageIcon_ = make<ImageView>(Rect{13, kind_.signedInOnly ? 7.0 : 8.0, 50, 50});
    imageIcon_->setClipsToBounds(true);
    imageIcon_->setBackgroundColor(Color::clear());
    imageIcon_->setContentMode(ContentMode::ScaleAspectFill);
    content->addSubview(imageIcon_);

    title_ = make<Label>(Rect{70, 10, 240, 25});
    title_->setFont(Font::system(18));
    title_->setNumberOfLines(0);
    title_->setBackgroundColor(Color::clear());
    content->addSubview(title_);

    content_ = make<Label>(Rect{70, 19, 240, 50});
    content_->setFont(Font::system(12));
    content_->setTextColor(kGrey);
    content_->setNumberOfLines(0);
    content_->setBackgroundColor(Color::clear());
    content->addSubview(content_);

    line_ = make<View>(Rect{5, 65, W - 10, 0.5});
    line_->setBackgroundColor(kGrey);
    line_->setAlpha(0.6);
    content->addSubview(line_);

    indicator_ = make<Spinner>(Rect{W - 60, 10, 30, 30}, SpinnerStyle::Gray);
    indicator_->setAlpha(0.5);
    indicator_->setCornerRadius(6);
    indicator_->setClipsToBounds(true);
    content->addSubview(indicator_);

    // Starts at y 70, below the separator at 65, so it lies outside a folded row of 66. It stays
    // hidden until updateView finds the card unfolded.
    statusGroupView_ = make<View>(Rect{5, 70, kind_.signedInOnly ? W - 10 : 310, 50});
    statusGroupView_->setClipsToBounds(true);
    statusGroupView_->setHidden(true);
    statusGroupView_->setTestId(std::string(carrier_.name) + "CardStatus");
    content->addSubview(statusGroupView_);

    // Where the card is not signedInOnly, the text ends at 5 + 210 = 215 and leaves the button,
    // which starts at 230, clear.
    msg_ = make<Label>(Rect{5, -5, kind_.signedInOnly ? W - 5 : 210, 60});
    msg_->setFont(Font::system(12));
    msg_->setNumberOfLines(0);
    msg_->setBackgroundColor(Color::clear());
    msg_->setTestId(std::string(carrier_.name) + "CardMsg");
    statusGroupView_->addSubview(msg_);

    button_ = make<Button>(Rect{230, 8, 80, 30}, ButtonType::System);
    button_->setHidden(true);
    button_->setTestId(std::string(carrier_.name) + "CardButton");
    button_->addAction(ControlEvent::TouchUpInside, [this] { touchBtn(); });
    statusGroupView_->addSubview(button_);

    auto areaLine = make<View>(Rect{0, 49, kind_.signedInOnly ? W : 320, 1});
    areaLine->setBackgroundColor(kGrey);
    areaLine->setAlpha(0.6);
    statusGroupView_->addSubview(areaLine);
}

// Asks the wallet list on every call instead of keeping the answer, so a package that a sync
// brings in counts from the next tap or redraw.
bool QNCarrierTableCell::hasValidPackage() const {
    return QNPfsyncList::getValidBeanCount() >= 1 && platform::containsIgnoringCase(QNPfsyncList::validSSID(), carrier_.word);
}

bool QNCarrierTableCell::holdsAccount() const {
    auto bean = carrier_.lentAccount();
    return static_cast<bool>(bean);
}

// The screen is held weakly: the card must not keep it alive, and rootNav and sessionOwner both
// cope with its being gone. The closing updateView draws the status the card already had, which
// new texts do not reset.
void QNCarrierTableCell::drawContentWithTitle(const std::string& title, const std::string& content,
                                              const std::string& iconImage, std::weak_ptr<ViewController> viewController) {
    title_->setText(title);
    content_->setText(content);
    imageIcon_->setFrame(Rect{13, kind_.signedInOnly ? 7.0 : 8.0, 50, 50});
    imageIcon_->setImageNamed(iconImage);
    rootViewConroler_ = std::move(viewController);
    updateView();
}

// Draws from viewStatus_, requestStatus_ and the stored account or package and changes none of
// them, so it can be called again after any change. Callers must set the status, and save whatever
// text it shows, beforehand.
void QNCarrierTableCell::updateView() {
    // The China Telecom card shows its area only for a usable package.
    const bool shown = viewStatus_ == 1 && (!kind_.signedInOnly || hasValidPackage());
    statusGroupView_->setHidden(!shown);
    switch (requestStatus_) {
        case CARD_REQUESTING:
            msg_->setText(localized("QNR2Requesting"));
            button_->setHidden(true);
            showActivityIndicator(true);
            break;
        case CARD_ACCOUNT_READY:
            // The status can outlive the account, which may be cleared while the card still says
            // CARD_ACCOUNT_READY. The card then shows the time-out text with a retry button, and
            // touchBtn, finding no account either, asks for a new one.
            if (holdsAccount()) {
                msg_->setText(formatText(localized("QNR2SucceedStep1"), QNSettingData::getR2Duration()) + "\n" +
                              formatText(localized("QNR2SucceedStep2"), carrier_.networkNames));
                button_->setHidden(false);
                button_->setTitle(localized("QNConnectionHelp"));
                showActivityIndicator(false);
            } else {
                msg_->setText(localized("QNR2TimeOut"));
                button_->setHidden(false);
                button_->setTitle(localized("QNR2Retry"));
            }
            break;
        case CARD_REFUSED: {
            // The reason is read back from the settings, so handleGrantReply has to save it before
            // it redraws. A missing or empty one falls back to the general text.
            const auto reason = QNSettingData::getR2FailedReason();
            msg_->setText(reason && !reason->empty() ? *reason : localized("QNR2Failed"));
            button_->setHidden(true);
            showActivityIndicator(false);
            break;
        }
        case CARD_NETWORK_ERROR:
            msg_->setText(localized("QNR2NetworkError"));
            button_->setHidden(false);
            button_->setTitle(localized("QNR2Retry"));
            showActivityIndicator(false);
            break;
        case CARD_PACKAGE_VALID:
            msg_->setText(localized(carrier_.packageTextKey));
            button_->setHidden(true);
            showActivityIndicator(false);
            break;
        // Any other status, such as CARD_IDLE, leaves the text, button and spinner as they were.
        default:
            break;
    }
}

// Handles a tap on the card. Only a card with a usable package folds and unfolds here; otherwise
// the tap opens the result screen for an account already held, or sets out to get one.
void QNCarrierTableCell::switchViewStatus() {
    if (hasValidPackage()) {
        if (viewStatus_ == 0) {
            viewStatus_ = 1;
            dispatchExpandEvents();
        } else {
            viewStatus_ = 0;
        }
        // Set after dispatchExpandEvents on purpose: if a sync was due, updateData has just set
        // CARD_REQUESTING, and this puts the package text back while the sync runs. If none was
        // due, startGetR2 found the package and sent nothing.
        requestStatus_ = CARD_PACKAGE_VALID;
        updateView();
        return;
    }
    if (kind_.signedInOnly) {
        // The table passes the tap on only for a signed-in user.
        if (holdsAccount()) {
            goGetR2ResultViewController();
        } else {
            checkCouldUseConponToConnect();
        }
        return;
    }
    // An account counts only once the card has left CARD_IDLE. A card built without one stays
    // idle, so an account that turns up later from elsewhere does not open the result screen; the
    // tap asks for a grant instead.
    if (requestStatus_ != CARD_IDLE && holdsAccount()) {
        goGetR2ResultViewController();
    } else if (signedIn()) {
        checkCouldUseConponToConnect();
    } else {
        startGetR2();
    }
}

void QNCarrierTableCell::foldView() {
    viewStatus_ = 0;
    updateView();
}

void QNCarrierTableCell::dispatchExpandEvents() {
    if (requestStatus_ != CARD_IDLE && holdsAccount()) return;
    // A due sync goes first because it can bring in a package that makes the grant needless.
    // requestFinished carries on with startGetR2 once the wallet is up to date.
    if (QNSettingData::needFlushPackage()) {
        updateData();
    } else {
        startGetR2();
    }
}

void QNCarrierTableCell::touchBtn() {
    // The statuses in which a press asks again even though an account is held. In the others a
    // held account stops the request, and the press opens the help screen if the status is
    // CARD_ACCOUNT_READY or does nothing. Without an account every press goes on to a request.
    const bool goesOn = requestStatus_ == CARD_REFUSED || (kind_.signedInOnly && requestStatus_ == CARD_NETWORK_ERROR);
    if (!goesOn && holdsAccount()) {
        if (requestStatus_ == CARD_ACCOUNT_READY) goSettingHelpViewController();
        return;
    }
    if (QNSettingData::needFlushPackage()) {
        updateData();
    } else {
        startGetR2();
    }
}

void QNCarrierTableCell::updateData() {
    // A grant under way blocks the sync as well, since both report to the same delegate methods
    // and share requestInFlight_.
    if (QNSettingData::getUserID().empty() || requestInFlight_) return;
    requestInFlight_ = true;
    auto request = std::make_shared<QNPfsyncProtocol>(std::string("[]"));
    // shared_from_this needs the card to be owned by a shared_ptr already, so requests cannot
    // start from the constructor.
    request->setDelegate(std::dynamic_pointer_cast<QNHTTPRequestDelegate>(shared_from_this()));
    request->setUserInfo(Json{{"RequestType", formatText("%d", kTagPackageSync)}});
    request->startRequest(true);
    requestStatus_ = CARD_REQUESTING;
    updateView();
}

void QNCarrierTableCell::startGetR2() { startGetR2WithCouponCode(std::nullopt); }

void QNCarrierTableCell::startGetR2WithCouponCode(const std::optional<std::string>& couponCode) {
    if (requestInFlight_) {
        // One request at a time: a second tap waits for the first's answer.
        QNCommon::addLog("[QNCarrierTableCell]获取R2请求进行中，不再重复请求");
        return;
    }
    // Tested again here because a sync may have brought in a package since the tap; no account is
    // asked for then.
    if (hasValidPackage()) {
        requestStatus_ = CARD_PACKAGE_VALID;
        updateView();
        return;
    }
    if (kind_.signedInOnly && QNSettingData::getUserID().empty()) {
        UIHelpers::showAlertWithTitleMsg(localized("QNAlertTitle"), localized("QNMustLogged"));
        return;
    }
    requestStatus_ = CARD_REQUESTING;
    // Kept for the repeat on the backup host. A request without a coupon overwrites an earlier
    // code, so an old coupon cannot slip into a later repeat.
    lastCouponCode_ = couponCode;
    // Set before the owner is asked, not when the request goes out: beforeNewGrant gets send as a
    // callback and may run it later, and a tap in between must not start a second grant.
    requestInFlight_ = true;
    updateView();
    std::weak_ptr<QNCarrierTableCell> weak = std::dynamic_pointer_cast<QNCarrierTableCell>(shared_from_this());
    auto send = [weak, couponCode] {
        // Whether the coupon form is used depends on a code being present, not on its text: an
        // empty code still counts as one. If the card is gone by now, nothing is sent.
        if (auto cell = weak.lock()) cell->sendGrant(kTagGrant, couponCode.has_value(), couponCode);
    };
    // A card the table drew without its screen has no session to close.
    if (auto owner = sessionOwner()) owner->beforeNewGrant(send);
    else send();
}

// Goes straight to sendGrant. requestInFlight_ is still set from the first attempt, so
// startGetR2WithCouponCode would turn the repeat away, and it would also call beforeNewGrant a
// second time.
void QNCarrierTableCell::reStartGetR2() {
    // The repeat asks for the same thing the first request did, coupon
    // included: the coupon choice was already recorded for this grant.
    sendGrant(kTagGrantOnBackup, lastCouponCode_.has_value(), lastCouponCode_);
}

void QNCarrierTableCell::sendGrant(int tag, bool withCoupon, const std::optional<std::string>& couponCode) {
    // The request also carries what the last login left in the settings. With no stored result, or
    // with a field missing from it, empty strings are sent, so a first request needs no special
    // case.
    const auto result = QNSettingData::getR2LoginResult().value_or(Json::object());
    auto field = [&](const char* key) { return core::reply::textOf(result, key).value_or(""); };
    const std::string location = QNCommon::getLocation(QNSettingData::getUserProvince());
    std::shared_ptr<QNCMCCR2Protocol> request;
    if (withCoupon) {
        request = std::make_shared<QNCMCCR2Protocol>(location, std::string(carrier_.name), QNSettingData::getR2SessionID(),
                                                     QNSettingData::getR2Rid(), field("opCode"), field("opReason"),
                                                     field("wlanHost"), field("packageInfo"), couponCode.value_or(""));
    } else {
        request = std::make_shared<QNCMCCR2Protocol>(location, std::string(carrier_.name), QNSettingData::getR2SessionID(),
                                                     QNSettingData::getR2Rid(), field("opCode"), field("opReason"),
                                                     field("wlanHost"), field("packageInfo"));
    }
    // The host must be changed before startRequest. The tag set below is what tells requestFailed
    // that this was already the repeat, and so keeps it from repeating without end.
    if (tag == kTagGrantOnBackup) request->changeHostToBak();
    request->setDelegate(std::dynamic_pointer_cast<QNHTTPRequestDelegate>(shared_from_this()));
    request->setUserInfo(Json{{"RequestType", formatText("%d", tag)}});
    request->startRequest(true);
}

// Asks whether a coupon fits this carrier before any grant is requested. requestInFlight_ is not
// set during the check; if another request starts meanwhile, the guard in startGetR2WithCouponCode
// turns the coupon's grant away.
void QNCarrierTableCell::checkCouldUseConponToConnect() {
    if (requestInFlight_) return;
    Hud::show("", HudMask::Black);
    // Held in a member so that the handler outlives this call; its answer arrives at
    // couldGetR2WithCouponCode.
    couponConnectHandler_ = QNCouponConnectHandler::create();
    couponConnectHandler_->setDelegate(std::dynamic_pointer_cast<QNCouponConnectDelegate>(shared_from_this()));
    couponConnectHandler_->checkCouldUseCoupon(carrier_.couponWord);
}

void QNCarrierTableCell::couldGetR2WithCouponCode(const std::optional<std::string>& code) {
    if (code) {
        startGetR2WithCouponCode(code);
    } else {
        startGetR2();
    }
}

void QNCarrierTableCell::requestFinished(const std::shared_ptr<QNHTTPRequest>& request) {
    const int tag = requestTag(request);
    // Cleared before anything else, since startGetR2 below would otherwise take the finished sync
    // for a running request and return.
    requestInFlight_ = false;
    if (tag == kTagPackageSync) {
        // The reply has to be stored before startGetR2, whose package test then sees the new
        // wallet and skips the grant if a usable package came with it.
        QNPfsyncList::fromSyncReply(request->responseString);
        startGetR2();
        return;
    }
    handleGrantReply(tag, request->responseString);
}

// Takes the reply of either attempt. The session state is saved first, then the card shows the
// account or the refusal; tag only changes the request type in the events.
void QNCarrierTableCell::handleGrantReply(int tag, const std::string& text) {
    const std::string requestType = tag == kTagGrantOnBackup ? "ReGetR2" : "GetR2";
    auto bean = QNBaseBean::createWithJsonString<QNR2Bean>(text);
    // Both conditions count: a reply with code 100 or 200 that is not valid goes down the refusal
    // path.
    const bool accountReady = bean->valid() && (bean->code == 100 || bean->code == 200);
    if (bean->grant) {
        // The grant's session state and, when it is one to log in with, its
        // account: one save.
        QNCarrierSession::Grant grant = *bean->grant;
        // A refused reply can still carry session state, which is saved without an account, so
        // that nothing can log in with it.
        if (accountReady) {
            grant.data = bean->data;
            grant.type = carrier_.name;
        }
        if (std::shared_ptr<connection::CarrierSessionOwner> owner = sessionOwner()) owner->saveGrant(std::move(grant));
    }
    if (accountReady) {
        // Empties the reason of an earlier refusal, so that it cannot show up under a later one.
        QNSettingData::saveR2FailedReason(std::string());
        requestStatus_ = CARD_ACCOUNT_READY;
        sendEvent("ios_monitor_r2_success", requestType, std::nullopt);
        goGetR2ResultViewController();
        updateView();
        return;
    }
    const int32_t code = bean->code;
    // A grant no session could run on is refused here; the server's text for it
    // would speak of success.
    const std::optional<std::string> reason =
        bean->refusedGrant ? std::optional<std::string>(localized("QNR2Failed")) : bean->codeDesc;
    if (code == 122) QNSettingData::clearUserLoginData();
    if (isTimedRefusal(code)) QNSettingData::saveR2FailedTime(QNCommon::getTime());
    // Must come before updateView, which reads the reason back for CARD_REFUSED. An absent reason
    // is passed on as absent and shows as the general text.
    QNSettingData::saveR2FailedReason(reason);
    requestStatus_ = CARD_REFUSED;
    startCountdown();
    sendEvent("ios_monitor_r2_fail", requestType, formatText("biz_error_%d", code));

    const std::string desc = reason.value_or("");
    // Each branch that shows this alert returns, so the plain alert below never comes on top of
    // it. With code 108 on a card that is not signedInOnly, the alert appears only while isOpenBuy
    // holds; otherwise the code falls through to the plain one.
    if (isAlertRefusal(code)) {
        if (kind_.signedInOnly) {
            showGoAdViewAlert(desc, "OK", std::nullopt);
            updateView();
            return;
        }
        if (QNCommon::isOpenBuy()) {
            showGoAdViewAlert(desc, "确认", std::string("取消"));
            updateView();
            return;
        }
    }
    if (!kind_.signedInOnly && QNSettingData::getCID().empty()) QNInitClientInfo::init();
    // Tests that a reason is there, not what it says: an empty text still brings up the alert, and
    // only a reply without one has the clock checked instead.
    if (reason) {
        UIHelpers::showAlertWithTitleMsg(localized("QNAlertTitle"), *reason);
    } else {
        QNNTPUtil::checkTimeInterval();
    }
    updateView();
}

// Handles failures of the sync and of both grant attempts. Only a first grant attempt is repeated;
// a failed sync or repeat ends in CARD_NETWORK_ERROR.
void QNCarrierTableCell::requestFailed(const std::shared_ptr<QNHTTPRequest>& request) {
    const int tag = requestTag(request);
    const std::string requestType = tag == kTagGrantOnBackup ? "ReGetR2" : "GetR2";
    const std::string errorCode = request && request->error
                                      ? formatText("%@_%ld", request->error->domain, static_cast<long>(request->error->code))
                                      : formatText("%@_%d", "unknown", -1);
    // Sent for each failed attempt, so a grant that fails on both hosts is reported twice, first
    // as GetR2 and then as ReGetR2.
    sendEvent("ios_monitor_r2_fail", requestType, errorCode);
    if (tag == kTagGrant) {
        // One repeat on the backup host; the card keeps waiting.
        reStartGetR2();
        return;
    }
    requestInFlight_ = false;
    requestStatus_ = CARD_NETWORK_ERROR;
    // Comes before startCountdown, because for CARD_NETWORK_ERROR it writes the plain retry title,
    // which would wipe out the first number of the countdown.
    updateView();
    startCountdown();
    // A signedInOnly card leaves it at the text in its status area; the others also show a toast,
    // or an alert when no CID is stored.
    if (kind_.signedInOnly) return;
    if (!QNSettingData::getCID().empty()) {
        Hud::show();
        Hud::showError(localized("QNNetworkDisconnectToast"), 1.0);
    } else {
        QNInitClientInfo::init();
        UIHelpers::showAlertWithTitleMsg(localized("QNAlertTitle"), localized("QNInitFailed"));
    }
}

void QNCarrierTableCell::startCountdown() {
    // A new countdown replaces a running one and counts from the start, so
    // that two of them never lower the same count.
    countdown_.cancel();
    retrySec_ = kRetrySeconds;
    processCountDown();
}

// Shows the count, lowers it and posts itself again a second later. From 3, the titles read 3, 2
// and 1, and the fourth call enables the button. Only that last call enables it, so a countdown
// that is cancelled without a new one leaves the button disabled.
void QNCarrierTableCell::processCountDown() {
    if (retrySec_ > 0) {
        button_->setTitle(formatText("%@(%d)", localized("QNR2Retry"), retrySec_));
        button_->setEnabled(false);
        --retrySec_;
        // The timer holds the card weakly, so a countdown does not keep a discarded card alive.
        std::weak_ptr<View> weak = weak_from_this();
        countdown_ = platform::MainLoop::main().postAfter(1.0, [weak] {
            if (auto self = std::static_pointer_cast<QNCarrierTableCell>(weak.lock())) self->processCountDown();
        });
    } else {
        retrySec_ = kRetrySeconds;
        button_->setEnabled(true);
        button_->setTitle(localized("QNR2Retry"));
    }
}

// Prefers the owner the card was given and otherwise asks the screen, if that is a
// QNMainTableViewDelegate. The result is null when neither is there, so callers have to test it.
std::shared_ptr<connection::CarrierSessionOwner> QNCarrierTableCell::sessionOwner() const {
    if (auto owner = sessionOwner_.lock()) return owner;
    auto screen = std::dynamic_pointer_cast<QNMainTableViewDelegate>(rootViewConroler_.lock());
    return screen ? screen->carrierSessionOwner() : nullptr;
}

// Null once the screen is gone or while it sits in no navigation controller; callers then skip the
// navigation.
std::shared_ptr<NavigationController> QNCarrierTableCell::rootNav() const {
    auto root = rootViewConroler_.lock();
    return root ? root->navigationController() : nullptr;
}

void QNCarrierTableCell::goGetR2ResultViewController() {
    // The connection screen may be gone by the time a reply arrives.
    auto nav = rootNav();
    if (!nav) return;
    auto result = std::make_shared<QNGetR2ResultViewController>();
    result->setRootNav(nav);
    nav->pushViewController(result, false);
    auto defaults = platform::UserDefaults::standard();
    // On the first account, the help screen opens right after the result screen. The stored flag
    // keeps later accounts from opening it again.
    if (!defaults.boolForKey(kFirstHelpKey)) {
        goSettingHelpViewController();
        defaults.set(kFirstHelpKey, true);
    }
}

void QNCarrierTableCell::goSettingHelpViewController() {
    auto nav = rootNav();
    if (!nav) return;
    QNScreenRouter::shared().open(QNScreen::ConnectionHelp, Json::object(), nav);
}

void QNCarrierTableCell::showGoAdViewAlert(const std::string& message, const std::string& cancelButtonTitle,
                                           const std::optional<std::string>& otherButtonTitle) {
    std::vector<std::string> others;
    if (otherButtonTitle) others.push_back(*otherButtonTitle);
    // alert_ keeps the alert until its dismissal is reported to the card, which then lets it go.
    alert_ = AlertView::create(localized("QNAlertTitle"), message,
                               std::dynamic_pointer_cast<AlertViewDelegate>(shared_from_this()), cancelButtonTitle, others);
    alert_->show();
}

void QNCarrierTableCell::alertViewDidDismissWithButtonIndex(AlertView& alert, int index) {
    (void)alert;
    alert_.reset();
    if (kind_.signedInOnly || index != 1 || !QNCommon::isOpenBuy()) return;
    QNCommon::mobClickEventAttributes(
        "ios_ad_default_render_alert",
        std::map<std::string, std::string>{{"location", QNCommon::getLocation(QNSettingData::getUserProvince())},
                                           {"city", QNSettingData::getUserCity()}});
}

void QNCarrierTableCell::showActivityIndicator(bool show) {
    if (show) {
        indicator_->startAnimating();
    } else {
        indicator_->stopAnimating();
    }
}

void QNCarrierTableCell::sendEvent(const std::string& name, const std::string& requestType,
                                   const std::optional<std::string>& errorCode) {
    const std::string location = QNCommon::getLocation(QNSettingData::getUserProvince());
    const std::string city = QNSettingData::getUserCity();
    std::map<std::string, std::string> attributes{
        {"ssid_city", formatText("%@_%@", carrier_.name, city)},
        {"ssid_location", formatText("%@_%@", carrier_.name, location)},
        {"ssid", carrier_.name},
        {"location", location},
        {"city", city},
        {"type", "user_click"},
        {"requestType", requestType},
    };
    // Left out altogether on success rather than sent empty. A refusal gives a value such as
    // biz_error_103, a failed exchange the error's domain and code, or unknown_-1 when it has no
    // error.
    if (errorCode) attributes["error_domain_code"] = *errorCode;
    QNCommon::mobClickEventAttributes(name, attributes);
}
