/*
 * Sets up the sharing client and fills it with content in three stages. initSocialShare registers
 * the accounts, prepareShareContent loads the shared texts and links, and shareToPlatform starts
 * the share for one numbered target. The stages meet in the single shared client, so content
 * prepared earlier stays there until it is replaced. Weibo's text and picture travel outside the
 * client, in the returned QNShareContent, until that target is chosen.
 */
#include "screens/QNSocialShareHandler.h"

#include "core/QNSettingData.h"
#include "platform/config/AppConfig.h"
#include "platform/store/AppPaths.h"
#include "shell/QNNetImageView.h"

using platform::ShareClient;

namespace {

// A missing key and a value that is not a string both give "", so incomplete share data causes no
// exception.
std::string text(const platform::Json& info, const char* key) {
    auto it = info.find(key);
    if (it == info.end() || !it->is_string()) return "";
    return it->get<std::string>();
}

}  // namespace

// The row order defines the target numbers: moving a row changes what a stored or passed number
// means. Number 2, for example, is Weibo.
const std::array<QNShareTarget, QNSocialShareHandler::kTargetCount>& QNSocialShareHandler::targets() {
    static const std::array<QNShareTarget, kTargetCount> table{{
        {"朋友圈", "Share_Icon_Time", "Share_Icon_Time_U", ShareClient::kWechatTimeline},
        {"空间", "Share_Icon_Qzone", "Share_Icon_Qzone_U", ShareClient::kQzone},
        {"新浪微博", "Share_Icon_Sina", "", ShareClient::kSina},
        {"微信好友", "Share_Icon_Wechat", "Share_Icon_Wechat_U", ShareClient::kWechatSession},
        {"QQ", "Share_Icon_QQ", "Share_Icon_QQ_U", ShareClient::kQQ},
    }};
    return table;
}

void QNSocialShareHandler::initSocialShare() {
    const platform::AppConfig& config = platform::AppConfig::get();
    ShareClient& client = ShareClient::shared();
    const std::string service = config.string("share.serviceHost");
    client.setWXAppId(config.string("share.wechatAppId"), config.string("share.wechatAppSecret"), "");
    client.setQQWithAppId(config.string("share.qqAppId"), config.string("share.qqAppKey"), service + "/social");
    client.openSSOWithRedirectURL(service + "/sina2/callback");
}

// Weibo gets one text with everything in it: title "A", content "B" and link "C" give "A\nB\nC".
// Both line feeds stay even when a part is missing.
std::string QNSocialShareHandler::sinaText(const platform::Json& info) {
    return text(info, "shareTitle") + "\n" + text(info, "shareContent") + "\n" + text(info, "shareUrl");
}

std::string QNSocialShareHandler::sharePicturePath() {
    std::string path = QNSettingData::getShareImg();
    // The picture is loaded just to test that the saved file is usable; the caller gets the path.
    if (QNImageCache::imageAtPath(path, "shareImg")) return path;
    return platform::AppPaths::resourcesDir() + "/Share_Icon_Default.png";
}

QNShareContent QNSocialShareHandler::prepareShareContent(const platform::Json& info) {
    ShareClient& client = ShareClient::shared();
    QNShareContent content{sinaText(info), sharePicturePath()};
    client.setCommonContent(text(info, "shareContent"), content.sinaShareImage);
    client.setFinishToastHidden(true);
    const std::string url = text(info, "shareUrl");
    const std::string title = text(info, "shareTitle");
    for (const char* target : {ShareClient::kWechatSession, ShareClient::kWechatTimeline, ShareClient::kQQ, ShareClient::kQzone}) {
        client.setTargetContent(target, {title, url, "", ""});
    }
    client.setQQMessageType(0);
    client.setTargetContent(ShareClient::kSina, {"", url, "", ""});
    return content;
}

bool QNSocialShareHandler::shareToPlatform(int n, const QNShareContent& sina, ShareClient::Completion done) {
    // Checked before the cast, as -1 would turn into a huge array index.
    if (n < 0 || n >= kTargetCount) return false;
    ShareClient& client = ShareClient::shared();
    // Held as a std::string so that the comparison below compares characters, not pointers.
    const std::string platformName = targets()[static_cast<size_t>(n)].platform;
    if (platformName == ShareClient::kSina) {
        // Starts from the content the client already holds, so the link set by prepareShareContent
        // survives when text and picture are filled in.
        ShareClient::Content weibo = client.contentFor(ShareClient::kSina);
        weibo.text = sina.sinaShareContent;
        weibo.imagePath = sina.sinaShareImage;
        client.setTargetContent(ShareClient::kSina, weibo);
    }
    return client.share(platformName, std::move(done));
}
