/*
 * Serves the feedback, version-update and game-list requests from state that tests can set.
 * MakerScreensData guards that state with one mutex and returns copies, so a handler works on a
 * snapshot while a setter may already be storing the next value. The game list is held as finished
 * text rather than as JSON, which lets a test make the route send something that does not parse.
 */
#include "sim/MakerRoutesScreens.h"

#include "sim/MakerRouteHelpers.h"

namespace sim {

namespace {

using platform::Json;

using routes::kCodeRefused;

Json defaultGames() {
    return Json::array({
        Json{{"gameName", "消消乐"}, {"slogan", "轻松三消，越玩越上瘾"}, {"smallIconUrl", ""},
             {"downloadUrl", "https://apps.apple.example/cn/app/xiaoxiaole/id200000001"}},
        Json{{"gameName", "飞机大战"}, {"slogan", "经典射击，指尖对决"}, {"smallIconUrl", ""},
             {"downloadUrl", "https://apps.apple.example/cn/app/feiji/id200000002"}},
        Json{{"gameName", "跑酷达人"}, {"slogan", "一路狂奔停不下来"}, {"smallIconUrl", ""},
             {"downloadUrl", "http://game.quorelwifi.example/download/paoku"}},
    });
}

}  // namespace

MakerScreensData::MakerScreensData() : gameListBody_(platform::dumpJson(defaultGames())) {}

std::vector<FeedbackReport> MakerScreensData::feedback() const {
    std::lock_guard<std::mutex> lock(mu_);
    return feedback_;
}

void MakerScreensData::addFeedback(FeedbackReport report) {
    std::lock_guard<std::mutex> lock(mu_);
    feedback_.push_back(std::move(report));
    // Trimmed after adding, so the 101st report drops the oldest.
    keepLast(feedback_, kFeedbackWindow);
}

void MakerScreensData::setRefuseFeedback(bool refuse) {
    std::lock_guard<std::mutex> lock(mu_);
    refuseFeedback_ = refuse;
}

bool MakerScreensData::refuseFeedback() const {
    std::lock_guard<std::mutex> lock(mu_);
    return refuseFeedback_;
}

std::optional<Json> MakerScreensData::versionOffer() const {
    std::lock_guard<std::mutex> lock(mu_);
    return versionOffer_;
}

void MakerScreensData::setVersionOffer(std::optional<Json> offer) {
    std::lock_guard<std::mutex> lock(mu_);
    versionOffer_ = std::move(offer);
}

std::string MakerScreensData::gameListBody() const {
    std::lock_guard<std::mutex> lock(mu_);
    return gameListBody_;
}

// Takes no lock itself: setGameListBody locks mu_, and locking a std::mutex twice in one thread is
// undefined behaviour, typically a deadlock.
void MakerScreensData::setGameList(const Json& games) { setGameListBody(platform::dumpJson(games)); }

void MakerScreensData::setGameListBody(std::string body) {
    std::lock_guard<std::mutex> lock(mu_);
    gameListBody_ = std::move(body);
}

void installScreensRoutes(MakerServer& server, std::shared_ptr<MakerScreensData> data) {
    RouteOptions feedbackOptions;
    feedbackOptions.acceptsLowerCasePlatform = true;
    server.on(
        "msg/feedback",
        [data](const MakerRequest& r) {
            // Asked before storing, so a refused report leaves no trace in feedback().
            if (data->refuseFeedback()) return MakerReply::code(kCodeRefused, "提交失败");
            // Filled by position: the order must follow FeedbackReport's fields, all strings, so
            // the compiler would not notice two swapped values.
            data->addFeedback({r.value("content"), r.value("phoneNo"), r.value("email"), r.value("feedbackType"), r.value("uid"),
                               r.value("province"), r.value("city"), r.value("appVersion")});
            return MakerReply::code(MakerServer::kCodeOk, "感谢反馈");
        },
        feedbackOptions);

    server.on("msg/iosUpdate", [data](const MakerRequest&) {
        auto offer = data->versionOffer();
        // No newer version: an empty body.
        return offer ? MakerReply::json(*offer) : MakerReply::text("", "text/plain; charset=utf-8");
    });

    RouteOptions byHand;
    // Both checks are switched off for this route, because its request carries neither a signature
    // nor the common parameters.
    byHand.signedRequest = false;
    byHand.commonParameters = false;
    server.on(
        "gv2/gameList",
        [data](const MakerRequest& r) {
            // Another platform gets an empty list, not an error. The comparison is exact, so "ios"
            // counts as another platform.
            if (r.value("platform") != "IOS") return MakerReply::json(Json::array());
            // Sent as text under a JSON content type, since the body may be anything a test
            // stored.
            return MakerReply::text(data->gameListBody(), "application/json;charset=UTF-8");
        },
        byHand);
}

}  // namespace sim
