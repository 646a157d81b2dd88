#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Views.h"
#include "platform/ui/WebView.h"
#include "shell/QNBaseNavViewController.h"

// One web page inside the application, chosen by kind: 1 the product's forum
// page, 2 the product web site, 9 an activity page (urlStr) with the
// device parameter "quorelwifiParam" appended. The back button walks back
// through the page's history before it leaves the screen; "关闭" leaves at
// once. A page that cannot be loaded is covered by the retry view.
//
// Callers set the kind (and the address for kind 9) before the view loads,
// and push the screen without animation.
class QNWebViewController : public QNBaseNavViewController, public platform::ui::WebViewDelegate {
public:
    static constexpr int kTypeForum = 1;
    static constexpr int kTypeSite = 2;
    static constexpr int kTypeActivity = 9;

    std::string className() const override { return "QNWebViewController"; }

    int webViewType() const { return webViewType_; }
    void setWebViewType(int type) { webViewType_ = type; }
    const std::optional<std::string>& urlStr() const { return urlStr_; }
    void setUrlStr(std::optional<std::string> url) { urlStr_ = std::move(url); }

    void viewDidLoad() override;
    void showWebViewWithType();
    // Builds the address of the kind afresh and loads it, under the
    // progress overlay.
    void loadRequest();
    void initHeadView();
    void reloadWebView();

    void leftBtnClick() override;
    void rightBtnClick() override;

    void didFinishLoad(platform::ui::WebView&) override;
    void didFailLoad(platform::ui::WebView&, const platform::ui::WebError& error) override;

    // The address a kind loads ("" for a kind that has none).
    static std::string addressForType(int type, const std::optional<std::string>& urlStr);
    // The activity page's address: the page (the product web site when
    // none is given) with "quorelwifiParam" appended when the page lies on
    // one of the maker's hosts. Pages elsewhere get the address unchanged:
    // the device parameter is for the maker alone.
    static std::string activityAddress(const std::optional<std::string>& urlStr);
    // The nine device and user fields joined by the separator the server
    // splits them at.
    static std::string deviceParamText();
    // deviceParamText enciphered under the key of the open device
    // identifier; nothing when the cipher fails.
    static std::optional<std::string> deviceParam();
    // Whether the address is an http(s) address on a host of the maker's
    // (the configured hosts and the product web site).
    static bool isMakerAddress(const std::string& url);
    // The configured pages of kinds 1 and 2.
    static std::string forumPageAddress();
    static std::string siteAddress();

    std::shared_ptr<platform::ui::WebView> webView() const { return webView_; }
    platform::ui::ViewPtr headView() const { return headView_; }
    std::shared_ptr<platform::ui::Label> titleLabel() const { return titleLabel_; }

private:
    void leave();

    std::shared_ptr<platform::ui::WebView> webView_;
    int webViewType_ = 0;
    std::optional<std::string> urlStr_;
    platform::ui::ViewPtr headView_;
    std::shared_ptr<platform::ui::Label> titleLabel_;
};
