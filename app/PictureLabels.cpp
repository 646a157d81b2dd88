#include "PictureLabels.h"

#include <string_view>
#include <utility>

namespace {

// The pictures the screens show in place of a text. A pressed or
// unavailable look has the name of its picture with a suffix.
constexpr std::pair<std::string_view, std::string_view> kLabels[] = {
    {"Scan_QR_Icon", "扫码"},
    {"Share_Icon", "分享"},
    // The share button's dot: the server offers a reward for sharing.
    {"red", "•"},
    {"moreButton", "更多"},
    {"backButton", "返回"},
    {"activity_back_btn", "返回"},
    {"closeButton", "关闭"},
    // The close button of the sign-in, sign-up and resource screens.
    {"deleteButton", "关闭"},
    {"mineButton", "我的"},
    {"ConnectButton", "连接"},
    {"new2", "新"},
    {"MyInfo_Me_Cell_Img", "头像"},
    {"coupon_deduction_icon", "券"},
    // The share sheet: its targets, and its picture (the activity's, or an
    // invitation to sign in first).
    {"Share_Icon_Wechat", "微信"},
    {"Share_Icon_Time", "朋友圈"},
    {"Share_Icon_QQ", "QQ"},
    {"Share_Icon_Qzone", "QQ空间"},
    {"Share_Icon_Sina", "微博"},
    {"Share_Icon_Login", "登录后分享"},
    {"Share_Icon_Default", "活动图片"},
    {"activityImg", "活动图片"},
    // Activities: the banners of the list and the connection screen, the
    // detail page's picture, the banner of the connection screen's strip.
    {"activity_default_middle_img", "活动"},
    {"activity_default_small_img", "活动"},
    {"activity_default_big_img", "活动图片"},
    {"G1", "推荐活动"},
    {"G2", "推荐活动"},
};

std::string_view withoutSuffix(std::string_view name) {
    for (std::string_view suffix : {".png", "_pressed", "_U"}) {
        if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix) {
            name.remove_suffix(suffix.size());
        }
    }
    return name;
}

}  // namespace

std::string pictureLabel(const std::string& picture) {
    const std::string_view name = withoutSuffix(picture);
    for (const auto& [key, label] : kLabels)
        if (key == name) return std::string(label);
    return "";
}
