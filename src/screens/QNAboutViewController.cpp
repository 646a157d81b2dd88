/*
 * Shows the about page, whose HTML is put together in code and loaded into a web view, and builds
 * a footer cell with a caption and a rights notice. Loading the view sets up the title and back
 * button first and the web view last. Afterwards the controller acts as delegate for both: the
 * button pops the screen, and page loads are decided by the rule in resource_page.
 */
#include "screens/QNAboutViewController.h"

#include "core/QNCommon.h"
#include "platform/config/AppConfig.h"
#include "platform/text/Strings.h"
#include "platform/ui/Screen.h"
#include "screens/QNResourcePage.h"
#include "shell/QNRGBColorUtil.h"
#include "shell/ScreenLooks.h"

using namespace platform::ui;

std::string QNAboutViewController::pageHtml(const std::string& version) {
    // The group comes from the configuration and the version from the caller. Both are escaped
    // where they are joined in, since a "<" or "&" in them would otherwise be read as markup.
    const std::string group = platform::AppConfig::get().string("product.qqGroup");
    return "<html><head><meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\"/>"
           "<style>body{margin:0px;margin-top:5px;padding:0px;padding-left:5px;padding-right:5px;font-size:1em;line-height:1.5em;}"
           "</style></head><body><div style=\"padding:10px;\">"
           "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;"
           "QuorelWiFi，让Wi-Fi更简单，为您一键接入公共无线网络。QuorelWiFi团队期待您的声音，如果您遇到问题或有意见建议，请通过以下方式联系我们。"
           "<br/>iOS用户QQ交流群：<br/>" +
           platform::escapeHtml(group) +
           "<br/><br/><span style=font-size:14px;font-weight:bold;padding-left:7em;>版本号: " + platform::escapeHtml(version) +
           "</span><br/></div></body></html>";
}

void QNAboutViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    navigationItem().titleView = screen_looks::titleLabel("关于");
    screen_looks::addHairline(view());
    navBtn_ = QNNavBtn::create();
    // The controller holds the button object in navBtn_, so it passes itself as a weak delegate to
    // keep the two from owning each other.
    navigationItem().leftBarButtonItem = navBtn_->leftButtonDelegate(view(), weakAs<NavButtonDelegate>());
    initWebView();
}

void QNAboutViewController::initWebView() {
    Rect app = Screen::main().applicationFrame();
    webView_ = std::make_shared<WebView>(Rect{0, 0, app.width, app.height - 50});
    webView_->loadHTMLString(pageHtml(QNCommon::getAppVersion()), "");
    webView_->setDelegate(weakAs<WebViewDelegate>());
    view()->addSubview(webView_);
}

void QNAboutViewController::leftBtnClick() {
    // Does nothing when the controller is not inside a navigation stack.
    if (auto nav = navigationController()) nav->popViewController(false);
}

bool QNAboutViewController::shouldStartLoad(WebView&, const UrlRequest& request, NavigationType type) {
    return resource_page::shouldStartLoad(request, type);
}

QNAboutFooterTableCell::QNAboutFooterTableCell(CellStyle style, const std::string& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier) {
    setBackgroundColor(QNRGBColorUtil::colorOfRGBValueAlpha("ededf3", 1.0));
    Rect app = Screen::main().applicationFrame();
    // Both labels are placed from the application frame's height, not the cell's: at 568 the
    // caption starts at y 508 and the notice at 538, ending at 558. The row therefore has to be
    // about as tall as that frame for them to lie inside it.
    auto caption = std::make_shared<Label>(Rect{0, app.height - 60, app.width, 20}, "iOS用户交流群：");
    caption->setTextColor(QNRGBColorUtil::colorOfRGBValueAlpha("646466", 1.0));
    caption->setFont(Font::system(16));
    caption->setTextAlignment(TextAlignment::Center);
    contentView()->addSubview(caption);
    auto notice = std::make_shared<Label>(Rect{0, app.height - 30, app.width, 20}, platform::AppConfig::get().string("product.rightsNotice"));
    notice->setTextColor(QNRGBColorUtil::colorOfRGBValueAlpha("7c7c7d", 1.0));
    notice->setFont(Font::system(10));
    notice->setTextAlignment(TextAlignment::Center);
    contentView()->addSubview(notice);
}
