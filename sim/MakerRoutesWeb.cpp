/*
 * Serves the web pages and lists the client opens: the bean purchase page, the bean products, the
 * messages and the activity page. Lists and message texts come from MakerWebData, whose mutex
 * guards them and whose getters return copies; users and registrations come from the core data.
 * The activity page also checks the enciphered device parameter: readDeviceParam tries it against
 * one installation, the route picks the best result among the registered ones, and the visit is
 * stored for later inspection.
 */
#include "sim/MakerRoutesWeb.h"

#include "platform/config/AppConfig.h"
#include "platform/device/DeviceInfo.h"
#include "platform/text/Strings.h"
#include "sim/CryptoVectors.h"

namespace sim {

namespace {

using platform::Json;

// Escapes the title but inserts body as markup, so callers must escape any outside value they put
// into body.
std::string page(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + platform::escapeHtml(title) + "</title></head><body>" +
           body + "</body></html>";
}

// True for an empty string too; a caller that needs a number has to test for emptiness itself.
bool digitsOnly(const std::string& s) {
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Lets ids match whether the list holds them as numbers or strings: 302 and "302" both give the
// text 302, without quotes.
std::string idText(const Json& id) { return id.is_string() ? id.get<std::string>() : platform::dumpJson(id); }

// The three defaults cover the ways a text can be found: 301 carries its own content, 302 has an
// empty one and 303 has none. The constructor supplies separate texts for the last two.
Json defaultMessages() {
    const int64_t day = 86400000;
    const int64_t start = 1700000000000LL;
    return Json::array({
        Json{{"messageId", 301}, {"title", "欢迎使用QuorelWiFi"}, {"content", "<p>连网<b>更简单</b></p>"}, {"start", start}, {"type", 1}},
        Json{{"messageId", 302}, {"title", "新的Quorel享包"}, {"content", ""}, {"start", start + day}, {"type", 1}},
        Json{{"messageId", 303}, {"title", "系统维护通知"}, {"start", start + 2 * day}, {"type", 2}},
    });
}

Json defaultBeanProducts() {
    return Json::array({
        Json{{"id", 1}, {"title", "10 Quorel豆"}, {"beanNum", 10}, {"amount", "1.00"}, {"iapId", "com.quorel.wifi.bean10"}},
        Json{{"id", 2}, {"title", "60 Quorel豆"}, {"beanNum", 60}, {"amount", "6.00"}, {"iapId", "com.quorel.wifi.bean60"}},
    });
}

}  // namespace

MakerWebData::MakerWebData() : messages_(defaultMessages()), beanProducts_(defaultBeanProducts()) {
    texts_["302"] = "<p>Quorel享包<b>上新</b>了</p>";
    texts_["303"] = "今晚 2:00 至 4:00 系统维护";
}

Json MakerWebData::messages() const {
    std::lock_guard<std::mutex> lock(mu_);
    return messages_;
}

void MakerWebData::setMessages(Json messages) {
    std::lock_guard<std::mutex> lock(mu_);
    messages_ = std::move(messages);
}

void MakerWebData::setMessageText(const std::string& messageId, std::string text) {
    std::lock_guard<std::mutex> lock(mu_);
    texts_[messageId] = std::move(text);
}

// A text set separately wins over the content in the list. By default "301" is not in texts_, so
// its own content is returned, while "302" is answered from texts_. An entry with empty content
// does not end the search, and nothing is returned when no text turns up.
std::optional<std::string> MakerWebData::messageText(const std::string& messageId) const {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = texts_.find(messageId);
    if (it != texts_.end()) return it->second;
    for (const Json& m : messages_) {
        if (m.is_object() && m.contains("messageId") && idText(m["messageId"]) == messageId) {
            std::string text = m.value("content", "");
            if (!text.empty()) return text;
        }
    }
    return std::nullopt;
}

Json MakerWebData::beanProducts() const {
    std::lock_guard<std::mutex> lock(mu_);
    return beanProducts_;
}

void MakerWebData::setBeanProducts(Json products) {
    std::lock_guard<std::mutex> lock(mu_);
    beanProducts_ = std::move(products);
}

std::vector<ActivityVisit> MakerWebData::activityVisits() const {
    std::lock_guard<std::mutex> lock(mu_);
    return visits_;
}

void MakerWebData::addActivityVisit(ActivityVisit visit) {
    std::lock_guard<std::mutex> lock(mu_);
    visits_.push_back(std::move(visit));
}

// Deciphers and checks the parameter as if this installation had sent it. An empty problem means
// it passed; cid is set only once deciphering worked, which is how the caller tells a wrong key
// from wrong fields.
ActivityVisit readDeviceParam(const std::string& param, const Installation& installation, const std::string& build) {
    ActivityVisit visit;
    visit.hadParam = true;
    // The key depends on openUDID and build, not on cid, so installations sharing an openUDID can
    // decipher each other's parameter.
    std::optional<std::string> plain = aesDecipher(param, serverSeededKey(installation.openUDID, build));
    if (!plain) {
        visit.problem = "does not decipher";
        return visit;
    }
    const std::string separator = platform::AppConfig::get().string("keys.deviceParamSeparator");
    std::vector<std::string> fields;
    // Splits without dropping empty fields: eight separators give nine fields, even if the last is
    // empty, as a valid parameter's is. The separator must not be empty, or from would stop
    // advancing.
    for (size_t from = 0;;) {
        size_t at = plain->find(separator, from);
        fields.push_back(plain->substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) break;
        from = at + separator.size();
    }
    // Stored before the checks, so the fields can be inspected even when one of them is wrong.
    visit.fields = fields;
    visit.cid = installation.cid;
    // The count comes first because the later branches index up to fields[8]. Only the first fault
    // found is reported.
    if (fields.size() != 9) {
        visit.problem = "expected 9 fields, got " + std::to_string(fields.size());
    } else if (fields[0].empty() || fields[1].empty()) {
        visit.problem = "system version or build missing";
    } else if (fields[2] != "IOS" || fields[3] != "appstore") {
        visit.problem = "platform or channel wrong";
    } else if (!digitsOnly(fields[4])) {
        visit.problem = "user id not a number";
    } else if (fields[5] != installation.cidText()) {
        // This tells apart installations that share a key.
        visit.problem = "client id is not the installation's";
    } else if (fields[6].size() != 2) {
        // Only the length is checked, not whether the code exists.
        visit.problem = "province code wrong";
    } else if (fields[7] != installation.openUDID) {
        visit.problem = "device identifier is not the installation's";
    } else if (!fields[8].empty()) {
        visit.problem = "MAC address present";
    }
    return visit;
}

void installWebRoutes(MakerServer& server, std::shared_ptr<MakerCoreData> core, std::shared_ptr<MakerWebData> data) {
    // The payment address says "platform" in lower case.
    RouteOptions lowerPlatform;
    lowerPlatform.acceptsLowerCasePlatform = true;
    server.on(
        "cbuy/alipayBuyWeb",
        [core](const MakerRequest& r) {
            const std::string uid = r.value("uid");
            std::optional<MakerUser> user;
            // At most nine digits, so the largest value, 999999999, fits an int32_t: stol cannot
            // overflow and the cast loses nothing. digitsOnly also rules out a sign.
            if (!uid.empty() && uid.size() < 10 && digitsOnly(uid)) user = core->user(static_cast<int32_t>(std::stol(uid)));
            // A malformed uid and an unknown user both end here, with the same page asking for a
            // login.
            if (!user) {
                return MakerReply::text(page("购买Quorel豆", "<p>请先登录后再购买Quorel豆</p>"));
            }
            return MakerReply::text(page("购买Quorel豆",
                                         "<p>账户 " + platform::escapeHtml(user->maskMobile()) + " 余额 " + std::to_string(user->beans) +
                                             " Quorel豆</p><p><a href=\"#pay10\">10 Quorel豆 1.00元</a></p>"));
        },
        lowerPlatform);

    server.on("ics/beanProductList", [data](const MakerRequest&) { return MakerReply::json(data->beanProducts()); });

    RouteOptions byHand;
    byHand.commonParameters = false;
    server.on(
        "msg/msgList",
        [data](const MakerRequest& r) {
            // messageId has to be present but may be empty, hence param instead of value; cid must
            // not be empty.
            if (r.value("cid").empty() || !r.param("messageId") || r.value("platform") != "IOS") {
                return MakerReply::code(MakerServer::kCodeBadParameter, "missing parameter");
            }
            return MakerReply::json(data->messages());
        },
        byHand);
    server.on(
        "msg/msgDetail",
        [data](const MakerRequest& r) {
            std::optional<std::string> text = data->messageText(r.value("messageId"));
            // A missing cid gets the same answer as a message without text.
            if (r.value("cid").empty() || !text) return MakerReply::code(101, "消息不存在");
            return MakerReply::json(Json{{"code", MakerServer::kCodeOk}, {"content", *text}});
        },
        byHand);

    server.on(
        "activ/page",
        [&server, core, data](const MakerRequest& r) {
            // server is captured by reference, so it must outlive this handler.
            ActivityVisit visit;
            visit.page = r.value("page");
            std::optional<std::string> param = r.param("quorelwifiParam");
            if (param) {
                visit.hadParam = true;
                // Stands if no registered installation deciphers the parameter; a result from the
                // loop replaces it.
                visit.problem = "no installation deciphers it";
                const std::string build = platform::DeviceInfo::appBuild();
                // A device registered more than once has one key for all its
                // installations: the fields tell which one sent them.
                bool deciphered = false;
                for (int64_t cid : core->registrations()) {
                    std::optional<Installation> installation = server.installation(cid);
                    if (!installation) continue;
                    ActivityVisit tried = readDeviceParam(*param, *installation, build);
                    // readDeviceParam returns a fresh visit without the page, and visit may be
                    // overwritten with it below.
                    tried.page = visit.page;
                    // Keeps the first deciphered result until a faultless one appears. If
                    // registrations A and B share a device and B sent the parameter, A deciphers
                    // it but reports a foreign client id; B then has no problem, replaces A's
                    // result and ends the loop.
                    if (!tried.cid || (deciphered && !tried.problem.empty())) continue;
                    visit = tried;
                    deciphered = true;
                    if (visit.problem.empty()) break;
                }
            }
            // Recorded whatever the outcome, including visits without a parameter.
            data->addActivityVisit(visit);
            // hadParam is tested first because problem is also empty when there was no parameter.
            std::string verdict = !visit.hadParam ? "没有设备参数" : visit.problem.empty() ? "设备参数有效" : "设备参数无效";
            // The page name is escaped here for the body, while page() escapes it in the title.
            return MakerReply::text(page("活动 " + visit.page, "<h1>" + platform::escapeHtml(visit.page) + "</h1><p>" + verdict + "</p>"));
        },
        byHand);
}

}  // namespace sim
