#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The social-sharing client, as a local stand-in: it sends nothing
// anywhere. A share to a target is put before the person at the terminal
// (an alert naming the target, with the text and link) and, when confirmed,
// written to the outbox (Library/Caches/shareOutbox.jsonl under the current
// home, and kept in memory); the caller then hears response code 200.
// Cancelled, it hears kResponseCancelled. A test may script the answer
// instead of pressing the alert.
//
// Which targets' applications count as installed comes from the
// configuration ("share.installed": "wechat", "qq"). The application keys
// and the registered ids stay in memory, are never written or logged.
//
// Content, registrations and answers are guarded by one lock; shares and
// their answers belong to the main thread.
class ShareClient {
public:
    static constexpr int kResponseSuccess = 200;
    static constexpr int kResponseCancelled = 400;

    // Target names, as the callers pass them.
    static constexpr const char* kWechatTimeline = "wxtimeline";
    static constexpr const char* kQzone = "qzone";
    static constexpr const char* kSina = "sina";
    static constexpr const char* kWechatSession = "wxsession";
    static constexpr const char* kQQ = "qq";

    // What one target shares. Empty fields take the common content.
    struct Content {
        std::string title;
        std::string url;
        std::string text;
        std::string imagePath;
    };

    // One confirmed share, as the outbox holds it.
    struct Share {
        double time = 0;
        std::string target;
        std::string title;
        std::string url;
        std::string text;
        std::string imagePath;
    };

    using Completion = std::function<void(int responseCode, const std::string& target)>;

    static ShareClient& shared();

    // Registration (at launch).
    void setAppKey(const std::string& appKey);
    void setWXAppId(const std::string& appId, const std::string& appSecret, const std::string& url);
    void setQQWithAppId(const std::string& appId, const std::string& appKey, const std::string& url);
    void openSSOWithRedirectURL(const std::string& redirectURL);
    bool isRegistered(const std::string& target) const;

    // Whether the other application a target goes through is installed
    // (Sina Weibo needs none).
    bool isWXAppInstalled() const;
    bool isQQInstalled() const;
    bool isTargetAvailable(const std::string& target) const;

    // A URL handed back by the WeChat or QQ application: true when its
    // scheme belongs to a registered one (the WeChat id itself, "tencent"
    // followed by the QQ id).
    bool handleOpenURL(const std::string& url) const;

    // Content: the common text and picture, and each target's own fields.
    void setCommonContent(const std::string& text, const std::string& imagePath);
    void setTargetContent(const std::string& target, Content content);
    void setQQMessageType(int type);
    int qqMessageType() const;
    // The client's own toast after a share; the stand-in shows none, the
    // switch is kept for callers that turn it off.
    void setFinishToastHidden(bool hidden);
    bool finishToastHidden() const;
    // What a share to the target would send now.
    Content contentFor(const std::string& target) const;

    // Starts a share: an unknown target, or one whose application is not
    // installed, is refused (false, no callback). Otherwise done runs on
    // the main loop with the answer. A share started while another waits
    // for its answer cancels the waiting one.
    bool share(const std::string& target, Completion done);
    // The target waiting for the person's answer; nothing when none.
    std::optional<std::string> pendingTarget() const;
    // The person's answer to the waiting share (also the alert's buttons).
    void confirmPending();
    void cancelPending();
    // Answers every later share at once with code, without asking; nothing
    // returns to asking.
    void setScriptedAnswer(std::optional<int> code);

    // The confirmed shares since the last reset, oldest first.
    std::vector<Share> outbox() const;
    static std::string outboxPath();

    // Tests: forget registrations, content, answers and the outbox in memory.
    void resetForTests();

private:
    struct Pending;
    void finish(int code);
    static std::string label(const std::string& target);

    mutable std::mutex mu_;
    std::string appKey_;
    std::map<std::string, std::string> registered_;  // target family -> application id
    std::string wechatSecret_, qqAppKey_, qqUrl_, wechatUrl_, sinaRedirect_;
    Content common_;
    std::map<std::string, Content> targets_;
    int qqMessageType_ = 0;
    bool finishToastHidden_ = false;
    std::optional<int> scripted_;
    std::shared_ptr<Pending> pending_;
    std::vector<Share> outbox_;
};

}  // namespace platform
