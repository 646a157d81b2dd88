// Replies the screens read: the version check, messages, activities, share
// results, the game list, sign-in and sign-up, the session reports, the
// coupon services behind connecting with a coupon, and the package exchange.
// The first byte chooses the reader, the second (where a reader has
// several kinds of reply) the kind; the rest is the reply. Readers that
// start requests of their own on a reply are fed only the replies that do
// not, so a run never leaves the process.
#include <memory>
#include <utility>
#include <vector>

#include "account/AccountKit.h"
#include "application/QNCheckVersionUpdateHandler.h"
#include "core/QNCoreDataService.h"
#include "core/QNLoginBean.h"
#include "core/ReplyFields.h"
#include "platform/loop/MainLoop.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Application.h"
#include "platform/ui/Hud.h"
#include "screens/QNActivityDataHandler.h"
#include "screens/QNActivityProtocolHandler.h"
#include "screens/QNCheckShareInfoHandler.h"
#include "screens/QNGameAdvViewController.h"
#include "screens/QNMsgViewController.h"
#include "tests/fuzz/FuzzHome.h"
#include "wallet/QNCanExchangeViewController.h"
#include "wallet/QNCouponConnectHandler.h"
#include "wallet/QNCouponModel.h"
#include "wallet/QNCouponProtocolHandler.h"
#include "wallet/QNPfsyncList.h"

using platform::Json;

namespace {

std::shared_ptr<QNHTTPRequest> replyOf(const std::string& text, Json userInfo) {
    auto reply = std::make_shared<QNHTTPRequest>();
    reply->userInfo = std::move(userInfo);
    reply->responseStatusCode = 200;
    reply->responseString = text;
    return reply;
}

// What the session reports and the coupon replies read of a reply object.
void readFields(const std::string& text) {
    std::optional<Json> reply = platform::parseJson(text);
    if (!reply) return;
    for (const char* key : {"code", "codeDesc", "totalDuration", "reminderDuration", "description", "response"}) {
        core::reply::integerOf(*reply, key);
        core::reply::int32Of(*reply, key);
        core::reply::textOf(*reply, key);
    }
    if (reply->is_object()) {
        core::reply::responseText(*reply);
        core::reply::responseJson(*reply);
    }
}

// Alerts and overlays the readers show stay on screen until someone closes
// them; a run closes them after each input.
void closeWhatWasShown() {
    platform::ui::AlertStack& alerts = platform::ui::Application::shared().alerts();
    while (auto top = alerts.top()) top->dismissWithClickedButtonIndex(0, false);
    alerts.clearHistory();
    platform::ui::Hud::dismiss();
    platform::ui::Hud::clearHistory();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::useTemporaryHome();
    if (size < 2) return 0;
    const uint8_t kind = data[1];
    const std::string text = fuzz::text(data + 2, size - 2);
    static QNCoreDataService store;

    switch (data[0] % 9) {
        case 0: {  // version check, asked for by the user or in the background
            auto handler = std::make_shared<QNCheckVersionUpdateHandler>();
            const char* tag = kind % 2 ? "versionUpdateInBackground" : "versionUpdate";
            handler->requestFinished(replyOf(text, Json{{"Request_Type", tag}}));
            break;
        }
        case 1: {  // messages: the list's entries as rows, then read back
            std::optional<Json> list = platform::parseJson(text);
            if (!list || !list->is_array()) break;
            auto screen = std::make_shared<QNMsgViewController>();
            std::vector<QNMsgEntity> entities;
            for (const Json& message : *list) entities.push_back(QNMsgViewController::msgEntity(message));
            store.replaceMessages(std::move(entities));
            screen->queryMsgData();
            store.deleteDataWithEntityType(0);
            break;
        }
        case 2: {  // activities: the list reply, then the records the screens ask for
            auto protocol = std::make_shared<QNActivityProtocolHandler>();
            protocol->requestFinished(replyOf(text, Json{{"Request_Type", QNActivityProtocolHandler::kRequestType}}));
            std::optional<Json> list = platform::parseJson(text);
            if (!list || !list->is_array()) break;
            for (const Json& row : *list) store.addDataWithEntityTypeWithData(2, row);
            auto activities = QNActivityDataHandler::create();
            activities->queryEntityList();
            activities->queryActivityListInFrontPage();
            activities->queryActivityInfoInConnectedPage();
            store.deleteDataWithEntityType(2);
            break;
        }
        case 3: {  // share: the result of a share, and the configuration text of the check
            QNCheckShareInfoHandler::create()->requestFinished(
                replyOf(text, Json{{"Request_Type", QNCheckShareInfoHandler::kTagSuccess}}));
            platform::parseJson(QNCheckShareInfoHandler::rewriteConfigValue(text));
            break;
        }
        case 4:
            QNGameAdvViewController::gamesOfReply(text);
            break;
        case 5:  // sign-in and sign-up
            QNBaseBean::createWithJsonString<QNLoginBean>(text);
            account::replyCode(text);
            account::handleRegistrationReply(text, "13800000000", "secret1");
            break;
        case 6:  // session reports and the package sync that follows them
            readFields(text);
            QNPfsyncList::fromSyncReply(text);
            break;
        case 7: {  // connecting with a coupon: the coupon services' replies and the coupons that fit
            static const char* const kTypes[] = {"USE_COUPON", "USER_COUPON_QUERY", "USED_TIME"};
            auto coupons = std::make_shared<QNCouponProtocolHandler>();
            coupons->requestFinished(replyOf(text, Json{{"Request_Type", kTypes[kind % 3]}}));
            readFields(text);
            auto model = QNUserCouponViewModel::initWithUserCoupon(QNBaseBean::createWithJsonString<QNUserCouponModel>(text));
            QNCouponConnectHandler::couldConnectCouponArr(model->activeCouponArray, kind % 2 ? "CMCC" : "ChinaNet");
            break;
        }
        default:  // the exchange's catalogue, and the sync of what was bought
            QNCanExchangeViewController::readCatalogue(text);
            QNPfsyncList::fromSyncReply(text);
            break;
    }
    platform::MainLoop::main().runUntilIdle();
    closeWhatWasShown();
    fuzz::endInput();
    return 0;
}
