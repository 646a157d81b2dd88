#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/text/Json.h"
#include "sim/MakerRoutesCore.h"
#include "sim/MakerServer.h"

namespace sim {

// One visit of the activity page: the device parameter deciphered and
// checked, or why it was not.
struct ActivityVisit {
    std::string page;                 // the "page" parameter
    bool hadParam = false;            // quorelwifiParam was sent at all
    std::vector<std::string> fields;  // the nine fields, once deciphered
    std::optional<int64_t> cid;       // the installation whose key deciphered it
    std::string problem;              // "" when the fields hold
};

// What the maker's web routes keep: the notification messages of the
// information host, the bean products, and the visits of the activity page.
// Thread-safe.
class MakerWebData {
public:
    MakerWebData();

    // "msg/msgList" answers these, a bare array of message objects
    // ({"messageId", "title", "content", "start", "type"}); "msg/msgDetail"
    // answers the content of the one asked for.
    platform::Json messages() const;
    void setMessages(platform::Json messages);
    // The texts "msg/msgDetail" knows beyond the list's own, by message id.
    void setMessageText(const std::string& messageId, std::string text);
    std::optional<std::string> messageText(const std::string& messageId) const;

    // "ics/beanProductList".
    platform::Json beanProducts() const;
    void setBeanProducts(platform::Json products);

    std::vector<ActivityVisit> activityVisits() const;
    void addActivityVisit(ActivityVisit visit);

private:
    mutable std::mutex mu_;
    platform::Json messages_;
    std::map<std::string, std::string> texts_;
    platform::Json beanProducts_;
    std::vector<ActivityVisit> visits_;
};

// Deciphers and checks the device parameter of an activity page for one
// installation: the nine fields when they hold, else why not.
ActivityVisit readDeviceParam(const std::string& param, const Installation& installation, const std::string& build);

// The payment page ("cbuy/alipayBuyWeb", signed, on the payment host), the
// bean products, the message list and texts (unsigned, without the common
// parameters) and the activity page ("activ/page?page=NAME", which
// deciphers "quorelwifiParam" with the key of each installation it knows).
void installWebRoutes(MakerServer& server, std::shared_ptr<MakerCoreData> core, std::shared_ptr<MakerWebData> data);

}  // namespace sim
