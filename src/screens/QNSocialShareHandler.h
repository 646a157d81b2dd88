#pragma once

#include <array>
#include <string>

#include "platform/services/ShareClient.h"
#include "platform/text/Json.h"

// One of the five share targets; its number is the cell index, the
// button's tag and the argument of shareToPlatform.
struct QNShareTarget {
    const char* label;
    const char* image;
    const char* unavailableImage;  // "" when the target is always available
    const char* platform;          // the sharing client's name
};

// What the opener of the share sheet keeps for Sina Weibo, whose text is
// handed over only when that target is chosen.
struct QNShareContent {
    std::string sinaShareContent;
    std::string sinaShareImage;  // path of the picture file
};

// The sharing client's registration and the content each target shares.
class QNSocialShareHandler {
public:
    static constexpr int kTargetCount = 5;
    static const std::array<QNShareTarget, kTargetCount>& targets();

    // Registers the WeChat, QQ and Sina Weibo handlers with the ids and
    // keys of the configuration ("share.*"). Called once at launch.
    static void initSocialShare();

    // The opener's content steps for a configuration (QNSettingData
    // getShareInfo): the common text and picture, the link and title of
    // WeChat, Moments, QQ and Qzone, QQ message type 0, Weibo's link; the
    // client's own toast off. Returns the Weibo text and picture.
    static QNShareContent prepareShareContent(const platform::Json& info);
    // "%@\n%@\n%@" of title, content and link.
    static std::string sinaText(const platform::Json& info);
    // The saved share picture, or the resource "Share_Icon_Default" when
    // that file gives no picture.
    static std::string sharePicturePath();

    // Shares to target n (for Sina Weibo after handing over its text and
    // picture); done hears the client's response code. False for a number
    // outside 0-4 or a target the client refuses.
    static bool shareToPlatform(int n, const QNShareContent& sina, platform::ShareClient::Completion done);
};
