/*
 * Loads a JSON list of games over HTTP when the view loads and shows it in a table, one game a
 * row. The reply replaces the stored list and the table is reloaded from it; a tap reads the row's
 * "downloadUrl" and opens it. The progress display raised before the request is taken over by
 * whichever reply handler runs.
 */
#include "screens/QNGameAdvViewController.h"

#include "platform/config/AppConfig.h"
#include "platform/ui/Hud.h"
#include "screens/QNIconTableCell.h"
#include "shell/ScreenLooks.h"

using namespace platform::ui;

QNGameAdvViewController::~QNGameAdvViewController() {
    // A reply after the screen has gone finds nobody.
    if (request_) request_->cancel();
}

void QNGameAdvViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    setTitle("游戏中心");
    // The table is built before the request starts, so a reply finds a table to reload.
    initView();
    initData();
}

void QNGameAdvViewController::initView() {
    navBtn_ = QNNavBtn::create();
    navigationItem().leftBarButtonItem = navBtn_->leftButtonDelegate(view(), weakAs<NavButtonDelegate>());
    Rect f = view()->frame();
    auto table = std::make_shared<TableView>(Rect{f.x, f.y, f.width, f.height - 55});
    table->setDataSource(weakAs<TableViewDataSource>());
    table->setDelegate(weakAs<TableViewDelegate>());
    view()->addSubview(table);
    tableView_ = table;
}

void QNGameAdvViewController::initData() {
    Hud::show("加载中...");
    platform::HttpRequest http;
    http.url = platform::AppConfig::get().string("hosts.game") + "/gv2/gameList?platform=IOS";
    // The callback captures a raw this, so it first locks this token and leaves without touching
    // any member if the screen has gone.
    std::weak_ptr<void> alive = aliveToken();
    // A second load cancels the first, so that an older reply does not overwrite a newer list.
    if (request_) request_->cancel();
    request_ = platform::Http::start(std::move(http), [this, alive](const platform::HttpResponse& response) {
        if (!alive.lock()) return;
        if (response.ok()) requestFinished(response);
        else requestFailed(response);
    });
}

// One bad entry rejects the whole reply: [{"name":"a"}, 3] gives an empty array, not one game.
// Later code may therefore call find on each entry without checking its type.
platform::Json QNGameAdvViewController::gamesOfReply(const std::string& text) {
    auto value = platform::parseJson(text);
    if (!value || !value->is_array()) return platform::Json::array();
    for (const auto& entry : *value) {
        if (!entry.is_object()) return platform::Json::array();
    }
    return *value;
}

void QNGameAdvViewController::requestFinished(const platform::HttpResponse& response) {
    Hud::dismiss();
    datas_ = gamesOfReply(response.text);
    if (auto table = tableView_.lock()) table->reloadData();
}

// The stored list is left as it was, so games from an earlier load stay visible.
void QNGameAdvViewController::requestFailed(const platform::HttpResponse& response) {
    Hud::showError(response.error ? response.error->message : std::string());
}

double QNGameAdvViewController::heightForRow(TableView&, IndexPath) { return QNIconTableCell::getHeight(); }

std::shared_ptr<TableViewCell> QNGameAdvViewController::cellForRow(TableView& table, IndexPath ip) {
    // The cast gives null both when no cell is waiting for reuse and when the cell is of another
    // type; a new one is made in either case.
    auto cell = std::dynamic_pointer_cast<QNIconTableCell>(table.dequeueReusableCell("Cell"));
    if (!cell) {
        cell = std::make_shared<QNIconTableCell>(CellStyle::Value1, "Cell");
        cell->setAccessoryType(AccessoryType::DisclosureIndicator);
    }
    cell->drawContent(datas_.at(static_cast<size_t>(ip.row)));
    cell->hiddenRightText();
    return cell;
}

void QNGameAdvViewController::didSelectRow(TableView& table, IndexPath ip) {
    openGame(ip.row);
    table.deselectRow(ip, true);
}

void QNGameAdvViewController::openGame(int row) {
    if (row < 0 || row >= static_cast<int>(datas_.size())) return;
    const auto& game = datas_.at(static_cast<size_t>(row));
    auto it = game.find("downloadUrl");
    // A game without a text address is ignored silently, though its row is still deselected.
    if (it == game.end() || !it->is_string()) return;
    screen_looks::openWebAddress(it->get<std::string>());
}

void QNGameAdvViewController::leftBtnClick() {
    if (auto nav = navigationController()) nav->popViewController(false);
}
