#pragma once

#include <memory>
#include <string>

#include "platform/ui/WebView.h"
#include "shell/QNBaseNavViewController.h"

// "QuorelWiFi吧": the product's forum page (the same page as kind 1 of
// the web page screen) on a screen of its own. The progress overlay shows
// for the first load only (and again after a retry); every failure brings
// the retry view up.
class QNTieBaViewController : public QNBaseNavViewController, public platform::ui::WebViewDelegate {
public:
    std::string className() const override { return "QNTieBaViewController"; }

    void viewDidLoad() override;
    void loadRequest();
    void initHeadView();
    void reloadWebView();

    void leftBtnClick() override;
    void rightBtnClick() override;

    bool shouldStartLoad(platform::ui::WebView&, const platform::ui::UrlRequest&, platform::ui::NavigationType) override {
        return true;
    }
    void didStartLoad(platform::ui::WebView&) override;
    void didFinishLoad(platform::ui::WebView&) override;
    void didFailLoad(platform::ui::WebView&, const platform::ui::WebError&) override;

    std::shared_ptr<platform::ui::WebView> tiebaWebView() const { return tiebaWebView_; }
    platform::ui::ViewPtr headView() const { return headView_; }
    int countOfWebViewLoad() const { return countOfWebViewLoad_; }

private:
    std::shared_ptr<platform::ui::WebView> tiebaWebView_;
    platform::ui::ViewPtr headView_;
    int countOfWebViewLoad_ = 0;
};
