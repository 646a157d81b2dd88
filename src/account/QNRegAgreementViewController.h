#pragma once

#include <memory>
#include <string>

#include "platform/ui/WebView.h"
#include "shell/QNBaseNavViewController.h"

// The terms of use ("用户协议"): the product web site's licence page, loaded
// anew each time the screen opens.
class QNRegAgreementViewController : public QNBaseNavViewController, public platform::ui::WebViewDelegate {
public:
    QNRegAgreementViewController();
    ~QNRegAgreementViewController() override;

    // The web view fills the screen's view, with the screen as its delegate.
    void loadView() override;
    void viewDidLoad() override;

    void didFinishLoad(platform::ui::WebView& webView) override;
    void didFailLoad(platform::ui::WebView& webView, const platform::ui::WebError& error) override;

    // Goes back without animation.
    void backPressed();

    std::shared_ptr<platform::ui::WebView> agreementWebView() const { return agreementWebView_.lock(); }

    // The page's address on the product web site of the configuration.
    static std::string licenseUrl();

private:
    std::weak_ptr<platform::ui::WebView> agreementWebView_;
};
