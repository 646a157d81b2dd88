#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/text/Json.h"
#include "sim/MakerServer.h"

namespace sim {

// One report the feedback route took.
struct FeedbackReport {
    std::string content, phoneNo, email, feedbackType, uid, province, city, appVersion;
};

// What the maker's server keeps for the secondary screens: the feedback
// reports, the version offer and the game list. Thread-safe.
class MakerScreensData {
public:
    MakerScreensData();

    // "msg/feedback" answers code 100 and keeps the report, unless refusing
    // (then code 101, and the report is dropped). The last kFeedbackWindow
    // reports, oldest first.
    std::vector<FeedbackReport> feedback() const;
    static constexpr size_t kFeedbackWindow = 100;
    void addFeedback(FeedbackReport report);
    void setRefuseFeedback(bool refuse);
    bool refuseFeedback() const;

    // "msg/iosUpdate": an empty body while there is no offer, else the
    // offer ({"versionName", "url", "description"}) as JSON.
    std::optional<platform::Json> versionOffer() const;
    void setVersionOffer(std::optional<platform::Json> offer);

    // The body "gv2/gameList" answers: by default a JSON array of three
    // games; a test may put any text there.
    std::string gameListBody() const;
    void setGameList(const platform::Json& games);
    void setGameListBody(std::string body);

private:
    mutable std::mutex mu_;
    std::vector<FeedbackReport> feedback_;
    bool refuseFeedback_ = false;
    std::optional<platform::Json> versionOffer_;
    std::string gameListBody_;
};

// "msg/feedback" (sent with "platform" "ios"), "msg/iosUpdate" and the game
// host's "gv2/gameList" (built by hand: no common parameters, unsigned).
void installScreensRoutes(MakerServer& server, std::shared_ptr<MakerScreensData> data);

}  // namespace sim
