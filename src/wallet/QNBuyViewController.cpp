/*
 * Shows a web page at a signed address and switches between it and a retry view by changing which
 * is in front. The first real failure creates the retry view; after that both stay in the
 * hierarchy, and the load callbacks or the retry button raise the one needed.
 */
#include "wallet/QNBuyViewController.h"

#include "core/QNBaseProcotol.h"
#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "platform/ui/Hud.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Views.h"
#include "shell/ScreenLooks.h"
#include "wallet/WebRetryView.h"

using namespace platform::ui;

void QNBuyViewController::viewDidLoad() {
    QNBaseNavViewController::viewDidLoad();
    navigationItem().titleView = screen_looks::titleLabel("购买Quorel豆");

    const Rect app = Screen::main().applicationFrame();
    webView_ = std::make_shared<WebView>(Rect{0, 0, app.width, app.height});
    // The delegate is set before loading so that the progress message and failure handling cover
    // the first load too.
    webView_->setDelegate(weakAs<WebViewDelegate>());
    loadRequest();
    view()->addSubview(webView_);
}

std::string QNBuyViewController::paymentAddress() {
    // The request object serves just to assemble and sign the address; it is not started here.
    auto request = std::make_shared<QNBaseProcotol>();
    request->setBaseUrlWithHostPath(QNHostKind::Pay, "cbuy/alipayBuyWeb");
    request->addParamValue("uid", QNSettingData::getUserID());
    request->addParamValue("phoneNumber", QNSettingData::getUserPhone());
    request->addParamValue("platform", "ios");
    request->addParamValue("versionCode", QNCommon::getAppBuild());
    return request->getFinalUrl();
}

void QNBuyViewController::loadRequest() { webView_->loadRequest(UrlRequest::get(paymentAddress())); }

void QNBuyViewController::reloadWebView() {
    // The page is raised before the result is known. If loading fails again, didFailLoad raises
    // the existing retry view.
    view()->bringSubviewToFront(webView_.get());
    loadRequest();
}

void QNBuyViewController::initHeadView() {
    // The screen owns this view, so the button's action holds the screen weakly to avoid a cycle.
    headView_ = makeWebRetryView([weak = weakAs<QNBuyViewController>()] {
        if (auto self = weak.lock()) self->reloadWebView();
    });
    view()->addSubview(headView_);
}

void QNBuyViewController::didStartLoad(WebView&) { Hud::show("加载中..."); }

void QNBuyViewController::didFinishLoad(WebView&) {
    Hud::dismiss();
    // A page that loads after all (a link followed from a page that had
    // failed) is shown, not left behind the retry view.
    if (headView_) view()->bringSubviewToFront(webView_.get());
}

void QNBuyViewController::didFailLoad(WebView&, const WebError& error) {
    // Dismissed ahead of the cancellation check, so a cancelled load also clears the progress
    // message.
    Hud::dismiss();
    // A load replaced by another one is no failure of the page.
    if (error.code == kWebErrorCancelled) return;
    if (!headView_) {
        initHeadView();
    } else {
        view()->bringSubviewToFront(headView_.get());
    }
}
