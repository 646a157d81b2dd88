#pragma once

#include <memory>
#include <string>

#include "platform/ui/View.h"
#include "platform/ui/WebView.h"
#include "shell/QNBaseNavViewController.h"

// "购买Quorel豆": the payment page of the maker's payment host for the
// signed-in user, shown in a web view, with a retry view over it when the
// page cannot be loaded. The payment itself happens inside the page; the
// screen reads nothing back from it.
class QNBuyViewController : public QNBaseNavViewController, public platform::ui::WebViewDelegate {
public:
    std::string className() const override { return "QNBuyViewController"; }

    void viewDidLoad() override;

    // Loads a newly signed payment address (new time, random number and
    // signature every time).
    void loadRequest();
    // The retry button: the page goes in front of the retry view and loads again.
    void reloadWebView();
    // Builds the retry view over the page (once per screen).
    void initHeadView();

    // The payment address for the current user, signed, not loaded.
    static std::string paymentAddress();

    void didStartLoad(platform::ui::WebView&) override;
    void didFinishLoad(platform::ui::WebView&) override;
    void didFailLoad(platform::ui::WebView&, const platform::ui::WebError& error) override;

    std::shared_ptr<platform::ui::WebView> webView() const { return webView_; }
    platform::ui::ViewPtr headView() const { return headView_; }

private:
    std::shared_ptr<platform::ui::WebView> webView_;
    platform::ui::ViewPtr headView_;
};
