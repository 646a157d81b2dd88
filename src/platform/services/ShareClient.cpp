/*
 * Takes a share from request to answer without sending it anywhere. Callers register ids and set
 * content; share() then fixes the merged content in a Pending, stores that in pending_ and either
 * posts a scripted answer or shows an alert. Script, alert button, confirmPending() and
 * cancelPending() all end in finish(), which takes the Pending out, records a success in the
 * outbox and posts the caller's callback to the main loop. The lock mu_ is not recursive, so it is
 * let go before calling another method that takes it.
 */
#include "platform/services/ShareClient.h"

#include <algorithm>
#include <memory>

#include "platform/config/AppConfig.h"
#include "platform/loop/Clock.h"
#include "platform/loop/MainLoop.h"
#include "platform/store/AppPaths.h"
#include "platform/store/FileUtil.h"
#include "platform/text/Json.h"
#include "platform/ui/Alerts.h"

namespace platform {

namespace {

// isTargetAvailable() relies on this check: once WeChat and QQ are ruled out it accepts whatever
// is left, which must then be Sina. A new target has to be added here first.
bool isKnown(const std::string& target) {
    return target == ShareClient::kWechatTimeline || target == ShareClient::kQzone || target == ShareClient::kSina ||
           target == ShareClient::kWechatSession || target == ShareClient::kQQ;
}

bool isWechat(const std::string& target) {
    return target == ShareClient::kWechatTimeline || target == ShareClient::kWechatSession;
}

bool isQQ(const std::string& target) { return target == ShareClient::kQzone || target == ShareClient::kQQ; }

bool configuredInstalled(const std::string& app) {
    std::vector<std::string> installed = AppConfig::get().strings("share.installed");
    return std::find(installed.begin(), installed.end(), app) != installed.end();
}

}  // namespace

// One share awaiting its answer. Its address is its identity: late answers compare their pointer
// with pending_ to learn whether they still count. The alert stays null when the answer is
// scripted.
struct ShareClient::Pending {
    std::string target;
    Content content;
    Completion done;
    std::shared_ptr<ui::AlertView> alert;
};

ShareClient& ShareClient::shared() {
    static ShareClient* client = new ShareClient;  // answers may come from tasks still queued at exit
    return *client;
}

void ShareClient::setAppKey(const std::string& appKey) {
    std::lock_guard<std::mutex> lock(mu_);
    appKey_ = appKey;
}

void ShareClient::setWXAppId(const std::string& appId, const std::string& appSecret, const std::string& url) {
    std::lock_guard<std::mutex> lock(mu_);
    registered_["wechat"] = appId;
    wechatSecret_ = appSecret;
    wechatUrl_ = url;
}

void ShareClient::setQQWithAppId(const std::string& appId, const std::string& appKey, const std::string& url) {
    std::lock_guard<std::mutex> lock(mu_);
    registered_["qq"] = appId;
    qqAppKey_ = appKey;
    qqUrl_ = url;
}

void ShareClient::openSSOWithRedirectURL(const std::string& redirectURL) {
    std::lock_guard<std::mutex> lock(mu_);
    // Sina brings no id, but isRegistered() takes an empty value as unregistered, so a fixed word
    // fills the place.
    registered_["sina"] = "sso";
    sinaRedirect_ = redirectURL;
}

bool ShareClient::isRegistered(const std::string& target) const {
    // Targets of one application share a registration: "wxtimeline" is looked up as "wechat" and
    // "qzone" as "qq", while "sina" is its own key.
    std::string family = isWechat(target) ? "wechat" : isQQ(target) ? "qq" : target;
    std::lock_guard<std::mutex> lock(mu_);
    auto it = registered_.find(family);
    return it != registered_.end() && !it->second.empty();
}

bool ShareClient::isWXAppInstalled() const { return configuredInstalled("wechat"); }

bool ShareClient::isQQInstalled() const { return configuredInstalled("qq"); }

bool ShareClient::isTargetAvailable(const std::string& target) const {
    if (!isKnown(target)) return false;
    if (isWechat(target)) return isWXAppInstalled();
    if (isQQ(target)) return isQQInstalled();
    return true;
}

bool ShareClient::handleOpenURL(const std::string& url) const {
    size_t colon = url.find(':');
    if (colon == std::string::npos) return false;
    std::string scheme = url.substr(0, colon);
    std::lock_guard<std::mutex> lock(mu_);
    auto wechat = registered_.find("wechat");
    if (wechat != registered_.end() && !wechat->second.empty() && scheme == wechat->second) return true;
    auto qq = registered_.find("qq");
    return qq != registered_.end() && !qq->second.empty() && scheme == "tencent" + qq->second;
}

void ShareClient::setCommonContent(const std::string& text, const std::string& imagePath) {
    std::lock_guard<std::mutex> lock(mu_);
    common_.text = text;
    common_.imagePath = imagePath;
}

void ShareClient::setTargetContent(const std::string& target, Content content) {
    std::lock_guard<std::mutex> lock(mu_);
    targets_[target] = std::move(content);
}

void ShareClient::setQQMessageType(int type) {
    std::lock_guard<std::mutex> lock(mu_);
    qqMessageType_ = type;
}

int ShareClient::qqMessageType() const {
    std::lock_guard<std::mutex> lock(mu_);
    return qqMessageType_;
}

void ShareClient::setFinishToastHidden(bool hidden) {
    std::lock_guard<std::mutex> lock(mu_);
    finishToastHidden_ = hidden;
}

bool ShareClient::finishToastHidden() const {
    std::lock_guard<std::mutex> lock(mu_);
    return finishToastHidden_;
}

ShareClient::Content ShareClient::contentFor(const std::string& target) const {
    std::lock_guard<std::mutex> lock(mu_);
    // The common title and url stay empty, since setCommonContent() fills only text and picture.
    // With the common text "Hi" and a target holding just the title "News", the result has both; a
    // target cannot blank out a common field.
    Content c = common_;
    auto it = targets_.find(target);
    if (it != targets_.end()) {
        if (!it->second.title.empty()) c.title = it->second.title;
        if (!it->second.url.empty()) c.url = it->second.url;
        if (!it->second.text.empty()) c.text = it->second.text;
        if (!it->second.imagePath.empty()) c.imagePath = it->second.imagePath;
    }
    return c;
}

std::string ShareClient::label(const std::string& target) {
    if (target == kWechatTimeline) return "微信朋友圈";
    if (target == kQzone) return "QQ空间";
    if (target == kSina) return "新浪微博";
    if (target == kWechatSession) return "微信好友";
    if (target == kQQ) return "QQ";
    return target;
}

bool ShareClient::share(const std::string& target, Completion done) {
    if (!isTargetAvailable(target)) return false;
    auto pending = std::make_shared<Pending>();
    pending->target = target;
    pending->content = contentFor(target);
    pending->done = std::move(done);
    std::optional<int> scripted;
    {
        std::lock_guard<std::mutex> lock(mu_);
        scripted = scripted_;
    }
    // A share still waiting for its answer gives way to the new one.
    cancelPending();
    {
        std::lock_guard<std::mutex> lock(mu_);
        // Stored only after cancelPending() has run, which would otherwise answer the new share
        // instead of the old one.
        pending_ = pending;
    }
    if (scripted) {
        // Posted rather than answered here, so that share() returns before the callback runs. A
        // newer share may have taken over by then, and finish() answers whatever is pending, so
        // the pointers are compared first.
        MainLoop::main().post([this, pending, code = *scripted] {
            std::shared_ptr<Pending> current;
            {
                std::lock_guard<std::mutex> lock(mu_);
                current = pending_;
            }
            if (current == pending) finish(code);
        });
        return true;
    }
    // With the text "Hi" and the url "u" the alert reads "Hi", a line break, then "u"; with no
    // text it reads just "u". Only the alert's message gets the link, the content kept for the
    // outbox does not change.
    std::string message = pending->content.text;
    // A text that carries the link already (the Weibo text ends with it)
    // shows it once.
    if (!pending->content.url.empty() && message.find(pending->content.url) == std::string::npos)
        message += (message.empty() ? "" : "\n") + pending->content.url;
    pending->alert = ui::AlertView::create("分享到" + label(target), message, {}, std::string("取消"), {"发送"});
    // The Pending owns the alert, and the alert its handler; a strong pointer in the handler would
    // close a circle and keep them all alive.
    std::weak_ptr<Pending> weak = pending;
    pending->alert->setHandler([this, weak](int index) {
        auto p = weak.lock();
        std::shared_ptr<Pending> current;
        {
            std::lock_guard<std::mutex> lock(mu_);
            current = pending_;
        }
        if (!p || current != p) return;
        // Dropped before finish(), which would otherwise find the alert and might dismiss it while
        // its own button is being handled.
        p->alert.reset();
        finish(index == 1 ? kResponseSuccess : kResponseCancelled);
    });
    pending->alert->show();
    return true;
}

std::optional<std::string> ShareClient::pendingTarget() const {
    std::lock_guard<std::mutex> lock(mu_);
    if (!pending_) return std::nullopt;
    return pending_->target;
}

void ShareClient::confirmPending() { finish(kResponseSuccess); }

void ShareClient::cancelPending() { finish(kResponseCancelled); }

// share() reads this once as it starts, so a change leaves a share that is already waiting as it
// is.
void ShareClient::setScriptedAnswer(std::optional<int> code) {
    std::lock_guard<std::mutex> lock(mu_);
    scripted_ = code;
}

// Whichever call moves pending_ out under the lock owns the answer. A later one finds nothing and
// returns, so a callback is posted at most once.
void ShareClient::finish(int code) {
    std::shared_ptr<Pending> p;
    {
        std::lock_guard<std::mutex> lock(mu_);
        p = std::move(pending_);
        pending_.reset();
    }
    if (!p) return;
    // Since pending_ is already empty, a handler run by this dismissal would stop at its pointer
    // comparison and not answer again.
    if (p->alert && p->alert->isVisible()) p->alert->dismissWithClickedButtonIndex(0, false);
    p->alert.reset();
    // Any other code, a scripted 500 for instance, leaves the outbox alone and only reaches the
    // callback.
    if (code == kResponseSuccess) {
        Share s{Clock::current().now(), p->target, p->content.title, p->content.url, p->content.text, p->content.imagePath};
        Json line = {{"time", s.time},          {"target", s.target}, {"title", s.title},
                     {"link", s.url},           {"text", s.text},     {"picture", s.imagePath}};
        // The outbox is a record for people; a full disk loses a line.
        appendFile(outboxPath(), dumpJson(line) + "\n", 0600);
        std::lock_guard<std::mutex> lock(mu_);
        outbox_.push_back(std::move(s));
    }
    if (!p->done) return;
    MainLoop::main().post([done = std::move(p->done), code, target = p->target] { done(code, target); });
}

std::vector<ShareClient::Share> ShareClient::outbox() const {
    std::lock_guard<std::mutex> lock(mu_);
    return outbox_;
}

// Worked out on each call, so the file follows a change of home. caches() also makes the folder,
// which appendFile() does not.
std::string ShareClient::outboxPath() { return AppPaths::caches() + "/shareOutbox.jsonl"; }

// Unlike cancelPending(), this drops a waiting share without calling its callback. The outbox file
// on disk stays.
void ShareClient::resetForTests() {
    std::lock_guard<std::mutex> lock(mu_);
    appKey_.clear();
    registered_.clear();
    wechatSecret_.clear();
    qqAppKey_.clear();
    qqUrl_.clear();
    wechatUrl_.clear();
    sinaRedirect_.clear();
    common_ = {};
    targets_.clear();
    qqMessageType_ = 0;
    finishToastHidden_ = false;
    scripted_.reset();
    pending_.reset();
    outbox_.clear();
}

}  // namespace platform
