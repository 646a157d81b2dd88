/*
 * Opens the licence page in a web view under a loading overlay. loadView builds the views first,
 * viewDidLoad then shows the overlay and starts the request, and the web view's callbacks end the
 * overlay or turn it into an error.
 */
#include "account/QNRegAgreementViewController.h"

#include "account/AccountKit.h"
#include "platform/config/AppConfig.h"
#include "platform/ui/Hud.h"
#include "platform/ui/Screen.h"

using namespace platform::ui;

QNRegAgreementViewController::QNRegAgreementViewController() = default;
QNRegAgreementViewController::~QNRegAgreementViewController() = default;

std::string QNRegAgreementViewController::licenseUrl() {
    return WebView::resolveURL(platform::AppConfig::get().string("product.sitePage"), "/license.html");
}

void QNRegAgreementViewController::loadView() {
    auto root = std::make_shared<View>(Screen::main().bounds());
    auto web = std::make_shared<WebView>(root->bounds());
    web->setDelegate(weakAs<WebViewDelegate>());
    root->addSubview(web);
    // The screen keeps a weak reference; the root view's subview list is what owns the web view
    // once loadView returns.
    agreementWebView_ = web;
    setView(root);
}

void QNRegAgreementViewController::viewDidLoad() {
    QNBaseNavViewController::viewDidLoad();
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
    navigationItem().titleView = account::titleLabel("用户协议");
    // The overlay goes up before the request starts, so a quick callback cannot be followed by an
    // overlay nobody takes down.
    Hud::show("数据加载中,请稍后...");
    if (auto web = agreementWebView()) web->loadRequest(UrlRequest::get(licenseUrl()));
}

void QNRegAgreementViewController::didFinishLoad(WebView&) {
    // A page that ends loading after the user went back leaves the overlay
    // of the screens shown now alone.
    if (!account::isOnShownStack(*this)) return;
    Hud::dismiss();
}

void QNRegAgreementViewController::didFailLoad(WebView&, const WebError&) {
    if (!account::isOnShownStack(*this)) return;
    Hud::showError("数据加载失败,请稍后在试", 0.9);
}

void QNRegAgreementViewController::backPressed() {
    if (auto nav = navigationController()) nav->popViewController(false);
}
