/*
 * Shows a bundled HTML page in a web view and decides, for each load, whether it stays there or
 * goes to the system. viewDidLoad sets the title and creates the web view, whose delegate method
 * hands its decisions to the free function shouldStartLoad.
 */
#include "screens/QNResourcePage.h"

#include "platform/store/AppPaths.h"
#include "platform/store/FileUtil.h"
#include "platform/text/Charset.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "shell/ScreenLooks.h"

using namespace platform::ui;

namespace resource_page {

bool shouldStartLoad(const UrlRequest& request, NavigationType type) {
    if (type != NavigationType::LinkClicked) return true;
    // "mailto:a" gives "mailto". Without a colon this is the whole address, and the next line lets
    // it load.
    const std::string scheme = request.url.substr(0, request.url.find(':'));
    if (request.url.find(':') == std::string::npos) return true;
    if (scheme != "http" && scheme != "https" && scheme != "mailto") return true;
    // If the system refuses the address, the result is true and the web view loads it itself.
    return !Application::shared().openURL(request.url);
}

std::string baseAddress() {
    std::string dir = platform::AppPaths::resourcesDir();
    if (dir.empty() || dir.back() != '/') dir += '/';
    return "file://" + dir;
}

void loadPage(WebView& webView, const std::string& fileName) {
    auto text = platform::readFile(platform::AppPaths::resourcesDir() + "/" + fileName);
    if (!text || !platform::Charset::isValidUtf8(*text)) return;
    webView.loadHTMLString(*text, baseAddress());
}

}  // namespace resource_page

QNResourcePageViewController::QNResourcePageViewController(std::string title, std::string pageFile)
    : title_(std::move(title)), pageFile_(std::move(pageFile)) {}

void QNResourcePageViewController::viewDidLoad() {
    QNBaseNavViewController::viewDidLoad();
    navigationItem().titleView = screen_looks::titleLabel(title_);
    initWebView();
}

void QNResourcePageViewController::initWebView() {
    Rect app = Screen::main().applicationFrame();
    webView_ = std::make_shared<WebView>(Rect{0, 0, app.width, app.height - 50});
    // Set before loading, so the page's own load is also put to the delegate; it passes because it
    // is not a clicked link.
    webView_->setDelegate(weakAs<WebViewDelegate>());
    resource_page::loadPage(*webView_, pageFile_);
    view()->addSubview(webView_);
}

bool QNResourcePageViewController::shouldStartLoad(WebView&, const UrlRequest& request, NavigationType type) {
    return resource_page::shouldStartLoad(request, type);
}

void QNResourcePageViewController::setUpCloseButton() {
    auto nav = QNNavBtn::create();
    setNavBtn(nav);
    navigationItem().leftBarButtonItem =
        nav->leftButtonWithImageImagePressedParentViewDelegate("deleteButton", "deleteButton_pressed", view(), weakAs<NavButtonDelegate>());
}
