/*
 * Loads the message list, shows it in a table and fetches a message's text when its row is opened.
 * Both requests go through send, which labels them with a "requestType"; the reply handlers branch
 * on that label, change datas_ and finish in endLoad, which redraws the table. A list reply also
 * replaces the stored messages, which requestFailed reads back when a list load fails. datas_
 * keeps the order of arrival and messageAt reverses it for display, so table rows must be turned
 * into messages through that method. selectRow_ holds the one expanded row.
 */
#include "screens/QNMsgViewController.h"

#include "core/QNBaseProcotol.h"
#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "core/ReplyFields.h"
#include "platform/net/Http.h"
#include "platform/text/Url.h"
#include "platform/ui/Hud.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Views.h"
#include "screens/QNMsgTableCell.h"
#include "shell/ScreenLooks.h"
#include "wallet/EmptyListHeader.h"

using namespace platform::ui;
using platform::Json;

namespace {

// A message id (number or text) as text.
std::string idText(const Json& id) {
    // Text is returned without quotes, whereas dumpJson would add them. The number 42 and the text
    // "42" therefore both give 42 and compare equal.
    if (id.is_string()) return id.get<std::string>();
    if (id.is_null()) return "";
    return platform::dumpJson(id);
}

std::string esc(const std::string& value) { return platform::escapeQueryValue(value); }

// "versionCode=..&publishType=appstore&versionName=..", the part both
// requests end with.
std::string versionPart() {
    return "versionCode=" + esc(QNCommon::getAppBuild()) + "&publishType=appstore&versionName=" +
           esc(QNCommon::getAppVersion());
}

std::string infoAddress(const std::string& path) { return QNBaseProcotol::hostUrl(QNHostKind::Info) + "/" + path; }

}  // namespace

QNMsgViewController::QNMsgViewController() {
    navigationItem().titleView = screen_looks::titleLabel("通知");
}

void QNMsgViewController::viewDidLoad() {
    QNBaseNavViewController::viewDidLoad();
    screen_looks::addHairline(view());
    // The table must exist before the request starts, because each handled reply ends in endLoad,
    // which uses contentTableView_ without a null check.
    initView();
    startGetData();
}

void QNMsgViewController::initView() {
    const Rect app = Screen::main().applicationFrame();
    contentTableView_ = QNRefreshTableView::initWithFrameStyle({0, 0, app.width, app.height}, TableViewStyle::Plain);
    contentTableView_->setTestId("messageList");
    contentTableView_->setDataSource(weakAs<TableViewDataSource>());
    contentTableView_->setDelegate(weakAs<TableViewDelegate>());
    contentTableView_->setRefreshDelegate(weakAs<QNRefreshTableViewDelegate>());
    contentTableView_->setTableFooterView(std::make_shared<View>());
    contentTableView_->setBackgroundColor(Color::white(0.97));
    view()->addSubview(contentTableView_);
}

std::string QNMsgViewController::listAddress() {
    // Each variable value is escaped, so an "&" or "=" inside one cannot split the query into
    // extra parameters.
    return infoAddress("msg/msgList") + "?cid=" + esc(QNSettingData::getCID()) +
           "&location=" + esc(QNCommon::getLocation(QNSettingData::getUserProvince())) +
           "&messageId=" + esc(QNSettingData::getMaxMsgId()) + "&platform=IOS&" + versionPart();
}

std::string QNMsgViewController::detailAddress(const Json& messageId) {
    return infoAddress("msg/msgDetail") + "?cid=" + esc(QNSettingData::getCID()) + "&messageId=" + esc(idText(messageId)) +
           "&" + versionPart();
}

void QNMsgViewController::send(const std::string& address, Json userInfo) {
    platform::HttpRequest http;
    http.url = address;
    http.userAgent = QNHTTPUtil::clientUserAgent();
    // The pending request holds the screen only weakly: if the screen is gone when the response
    // arrives, the reply is dropped. The locked pointer then keeps it alive while the handler
    // runs.
    std::weak_ptr<QNHTTPRequestDelegate> weak = weakAs<QNHTTPRequestDelegate>();
    platform::Http::start(std::move(http), [weak, address, userInfo](const platform::HttpResponse& response) {
        auto self = weak.lock();
        if (!self) return;
        // userInfo travels with the callback into the reply, which is how the handlers learn what
        // was asked for.
        auto reply = QNBaseProcotol::makeReply(address, userInfo, response);
        if (reply->error) {
            self->requestFailed(reply);
        } else {
            self->requestFinished(reply);
        }
    });
}

void QNMsgViewController::startGetData() {
    Hud::show("加载中...");
    send(listAddress(), Json{{"requestType", kTagList}});
}

void QNMsgViewController::startGetDetailData(const Json& messageId) {
    // The id is sent along so that the reply can be matched by id rather than by row, which may
    // have changed in the meantime.
    send(detailAddress(messageId), Json{{"requestType", kTagDetail}, {"messageId", messageId}});
}

void QNMsgViewController::refreshTableViewPullDown(QNRefreshTableView&, bool pullDown) {
    if (!pullDown) return;
    // The list handlers append to datas_, so it has to be emptied first; otherwise refreshing
    // three messages would show six.
    datas_.clear();
    startGetData();
}

QNMsgEntity QNMsgViewController::msgEntity(const Json& message) {
    QNMsgEntity entity;
    // Title and content stay optional, so an absent one can be left out again when requestFailed
    // rebuilds the message. Missing numbers become 0.
    entity.title = core::reply::textOf(message, "title");
    entity.content = core::reply::textOf(message, "content");
    entity.showType = core::reply::integerOf(message, "type").value_or(0);
    entity.start = core::reply::integerOf(message, "start").value_or(0);
    entity.messageId = core::reply::integerOf(message, "messageId").value_or(0);
    return entity;
}

// A failed query gives an empty list, so the caller treats it like an empty store.
std::vector<QNMsgEntity> QNMsgViewController::queryMsgData() { return myCoreData_.queryMessages().value_or(std::vector<QNMsgEntity>{}); }

void QNMsgViewController::endLoad() {
    // Runs after list and detail replies alike, successful or not, so the refresh animation does
    // not outlast a failed load.
    contentTableView_->StopRefreshAnimation();
    contentTableView_->reloadData();
}

void QNMsgViewController::requestFinished(const std::shared_ptr<QNHTTPRequest>& request) {
    Hud::dismiss();
    const std::string tag = request->userInfo.value("requestType", "");
    // Text that is not JSON gives no value, and the branches below then leave both datas_ and the
    // store as they are.
    std::optional<Json> reply = platform::parseJson(request->responseString);
    if (tag == kTagList) {
        if (reply && reply->is_array() && !reply->empty()) {
            std::vector<QNMsgEntity> stored;
            stored.reserve(reply->size());
            for (const Json& message : *reply) {
                datas_.push_back(message);
                stored.push_back(msgEntity(message));
            }
            // Reached only with a non-empty array, so an empty or unreadable reply does not wipe
            // the messages kept for a failed load.
            myCoreData_.replaceMessages(std::move(stored));
            // The empty view of an earlier load must not stay over the rows.
            arrageAddTabelHeaderView();
        } else {
            arrageAddTabelHeaderView();
        }
    } else if (tag == kTagDetail) {
        // A missing "code" gives an empty optional, which does not equal 100, so such a reply is
        // ignored.
        if (reply && reply->is_object() && core::reply::integerOf(*reply, "code") == 100) {
            const std::string wanted = idText(request->userInfo.value("messageId", Json()));
            for (Json& message : datas_) {
                // The object check comes first because value() throws on any other JSON type.
                if (message.is_object() && idText(message.value("messageId", Json())) == wanted) {
                    // Changes the message in place, so the reload in endLoad draws the text and
                    // opening the row again needs no request. The stored copy is not updated.
                    message["content"] = reply->value("content", Json());
                    break;
                }
            }
        }
    }
    endLoad();
}

void QNMsgViewController::requestFailed(const std::shared_ptr<QNHTTPRequest>& request) {
    Hud::dismiss();
    // A failed detail request skips this block: the rows stay and are merely redrawn.
    if (request->userInfo.value("requestType", "") == kTagList) {
        std::vector<QNMsgEntity> cached = queryMsgData();
        if (cached.empty()) {
            arrageAddTabelHeaderView();
        } else {
            for (const QNMsgEntity& record : cached) {
                // Rebuilds the record under the keys that drawing and detail requests read, so
                // stored messages pass through the same code as received ones.
                Json message = Json::object();
                if (record.title) message["title"] = *record.title;
                if (record.content) message["content"] = *record.content;
                message["start"] = record.start;
                message["showType"] = record.showType;
                message["msgType"] = record.msgType;
                message["messageId"] = record.messageId;
                datas_.push_back(std::move(message));
            }
            arrageAddTabelHeaderView();
        }
    }
    endLoad();
}

void QNMsgViewController::arrageAddTabelHeaderView() {
    if (!datas_.empty()) {
        contentTableView_->setTableHeaderView(nullptr);
        return;
    }
    // Built on first need and then kept, so later empty loads reuse the same view.
    if (!emptyHeader_) {
        const Rect app = Screen::main().applicationFrame();
        emptyHeader_ = makeEmptyListHeader(app.width, app.height, "msg_disconnect_bg", "暂无通知", 30);
        emptyHeader_->setTestId("emptyMessages");
    }
    contentTableView_->setTableHeaderView(emptyHeader_);
    QNSettingData::clearNotificationMsg();
}

// With three messages, row 0 gives index 2 and row 2 gives index 0. The row must be within range,
// or the unsigned subtraction wraps; callers check it first. The reference is valid only until
// datas_ grows or is cleared.
Json& QNMsgViewController::messageAt(int row) { return datas_[datas_.size() - 1 - static_cast<size_t>(row)]; }

int QNMsgViewController::numberOfRows(TableView&, int) { return static_cast<int>(datas_.size()); }

double QNMsgViewController::heightForRow(TableView&, IndexPath ip) {
    if (ip.row < 0 || ip.row >= static_cast<int>(datas_.size())) return QNMsgTableCell::getHeight();
    // Must agree with the selected flag passed in cellForRow, or a row would be drawn expanded at
    // the collapsed height.
    if (!selectRow_ || selectRow_->row != ip.row) return QNMsgTableCell::getHeight();
    const std::string content = core::reply::textOf(messageAt(ip.row), "content").value_or("");
    return content.empty() ? QNMsgTableCell::getIndicatorActivityHeight() : QNMsgTableCell::getExpandHeight(content);
}

std::shared_ptr<TableViewCell> QNMsgViewController::cellForRow(TableView& table, IndexPath ip) {
    auto cell = std::dynamic_pointer_cast<QNMsgTableCell>(table.dequeueReusableCell("Cell"));
    if (!cell) cell = std::make_shared<QNMsgTableCell>(CellStyle::Value1, "Cell");
    if (ip.row >= 0 && ip.row < static_cast<int>(datas_.size()))
        cell->drawContent(messageAt(ip.row), selectRow_ && selectRow_->row == ip.row);
    return cell;
}

void QNMsgViewController::didSelectRow(TableView& table, IndexPath ip) {
    // Tapping the expanded row again removes the highlight but leaves it expanded.
    if (selectRow_ && selectRow_->row == ip.row) {
        table.deselectRow(ip, true);
        return;
    }
    if (ip.row < 0 || ip.row >= static_cast<int>(datas_.size())) return;
    std::vector<IndexPath> rows;
    // The old row is noted before selectRow_ is overwritten, so that it collapses as the new one
    // opens: with row 2 open, tapping row 5 reloads both. It is skipped if the list has since
    // become too short to contain it.
    if (selectRow_ && selectRow_->row < static_cast<int>(datas_.size())) rows.push_back(*selectRow_);
    rows.push_back(ip);
    selectRow_ = ip;
    const Json& message = messageAt(ip.row);
    // Only a message without text is requested; until the reply comes, the reloaded row shows the
    // spinner.
    if (core::reply::textOf(message, "content").value_or("").empty())
        startGetDetailData(message.is_object() ? message.value("messageId", Json()) : Json());
    table.reloadRows(rows, RowAnimation::Automatic);
}

void QNNotificationLabel::goNotificationView() {
    auto root = rootVC.lock();
    // Does nothing if the root screen is gone or has no navigation controller.
    auto nav = root ? root->navigationController() : nullptr;
    if (nav) nav->pushViewController(std::make_shared<QNMsgViewController>(), false);
}
