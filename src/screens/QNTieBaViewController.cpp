/*
 * Shows one fixed web page and turns its load events into a progress overlay or a retry view.
 * viewDidLoad sets the delegate and the counter before it starts the load, so the first start
 * event finds both ready. A failed load puts the retry view on top; its button leads to
 * reloadWebView, which resets the counter and loads again.
 */
#include "screens/QNTieBaViewController.h"

#include "platform/ui/Hud.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Views.h"
#include "screens/QNWebViewController.h"
#include "shell/ScreenLooks.h"
#include "wallet/WebRetryView.h"

using namespace platform::ui;

void QNTieBaViewController::viewDidLoad() {
    QNBaseNavViewController::viewDidLoad();
    navigationItem().titleView = screen_looks::titleLabel("QuorelWiFi吧");

    const Rect app = Screen::main().applicationFrame();
    tiebaWebView_ = std::make_shared<WebView>(Rect{0, 0, app.width, app.height});
    tiebaWebView_->setTestId("webView");
    tiebaWebView_->setDelegate(weakAs<WebViewDelegate>());
    countOfWebViewLoad_ = 0;
    loadRequest();
    view()->addSubview(tiebaWebView_);
    navigationItem().rightBarButtonItem = navBtn()->rightButtonDelegateTitle(view(), weakAs<NavButtonDelegate>(), "  关闭");
}

void QNTieBaViewController::loadRequest() {
    tiebaWebView_->loadRequest(UrlRequest::get(QNWebViewController::forumPageAddress()));
}

void QNTieBaViewController::didStartLoad(WebView&) {
    // The counter works as a flag: the first start event finds 0, shows the overlay and sets 1, so
    // links followed later load without it.
    if (countOfWebViewLoad_ != 0) return;
    Hud::show("加载中...");
    countOfWebViewLoad_ = 1;
}

void QNTieBaViewController::didFinishLoad(WebView&) { Hud::dismiss(); }

void QNTieBaViewController::didFailLoad(WebView&, const WebError&) {
    Hud::dismiss();
    if (headView_) {
        view()->bringSubviewToFront(headView_.get());
    } else {
        initHeadView();
    }
}

void QNTieBaViewController::initHeadView() {
    // The screen owns headView_, so the callback holds the screen weakly; a strong reference kept
    // there would form a cycle.
    headView_ = makeWebRetryView([weak = weakAs<QNTieBaViewController>()] {
        if (auto self = weak.lock()) self->reloadWebView();
    });
    view()->addSubview(headView_);
}

void QNTieBaViewController::reloadWebView() {
    // The page now covers the retry view, which stays in place below it for the next failure.
    view()->bringSubviewToFront(tiebaWebView_.get());
    countOfWebViewLoad_ = 0;
    loadRequest();
}

void QNTieBaViewController::leftBtnClick() {
    if (Hud::isVisible()) Hud::dismiss();
    if (tiebaWebView_->canGoBack()) {
        tiebaWebView_->goBack();
        return;
    }
    if (auto nav = navigationController()) nav->popViewController(false);
    tiebaWebView_->setDelegate({});
}

void QNTieBaViewController::rightBtnClick() {
    if (Hud::isVisible()) Hud::dismiss();
    tiebaWebView_->stopLoading();
    if (auto nav = navigationController()) nav->popViewController(false);
    tiebaWebView_->setDelegate({});
}
