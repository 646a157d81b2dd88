/*
 * Loads a web page picked by a numeric kind and handles its title, overlay, failures and
 * navigation buttons. loadRequest asks addressForType for the address; for an activity page that
 * goes through activityAddress, which checks the host before it adds the enciphered device fields.
 * The overlay opened by loadRequest is closed by the finish or failure event, or by a navigation
 * button. A failure that counts raises the retry view, whose button runs reloadWebView and so
 * builds the address again.
 */
#include "screens/QNWebViewController.h"

#include "core/QNCommon.h"
#include "core/QNSecureUtil.h"
#include "core/QNSettingData.h"
#include "platform/config/AppConfig.h"
#include "platform/device/DeviceInfo.h"
#include "platform/text/Strings.h"
#include "platform/text/Url.h"
#include "platform/ui/Hud.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "wallet/WebRetryView.h"

using namespace platform::ui;

namespace {

// The host of an http(s) address, in lower case; "" otherwise.
std::string webHost(const std::string& url) {
    auto parsed = platform::Url::parse(url);
    if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https")) return "";
    return platform::asciiLower(parsed->host);
}

}  // namespace

void QNWebViewController::viewDidLoad() {
    // The base call creates the object behind navBtn(), which the next lines dereference, so it
    // has to come first.
    QNBaseNavViewController::viewDidLoad();
    navigationItem().leftBarButtonItem = navBtn()->leftButtonDelegate(view(), weakAs<NavButtonDelegate>());
    navigationItem().rightBarButtonItem = navBtn()->rightButtonDelegateTitle(view(), weakAs<NavButtonDelegate>(), "  关闭");
    showWebViewWithType();
}

void QNWebViewController::showWebViewWithType() {
    titleLabel_ = std::make_shared<Label>(Rect{0, 0, 220, 30});
    titleLabel_->setFont(Font::system(18));
    titleLabel_->setTextColor(Color::black());
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setBackgroundColor(Color::clear());
    navigationItem().titleView = titleLabel_;

    const Rect app = Screen::main().applicationFrame();
    webView_ = std::make_shared<WebView>(Rect{0, 0, app.width, app.height});
    webView_->setTestId("webView");
    webView_->setDelegate(weakAs<WebViewDelegate>());
    // The load starts once the label, the web view and its delegate are in place, because
    // loadRequest and the load events use them.
    loadRequest();
    view()->addSubview(webView_);
}

std::string QNWebViewController::forumPageAddress() { return platform::AppConfig::get().string("product.forumPage"); }

std::string QNWebViewController::siteAddress() { return platform::AppConfig::get().string("product.sitePage"); }

bool QNWebViewController::isMakerAddress(const std::string& url) {
    const std::string host = webHost(url);
    // An address that is not http(s) ends here. Without this check its empty host would equal the
    // empty host of a site address that cannot be parsed, and the last comparison would answer
    // true.
    if (host.empty()) return false;
    const platform::Json hosts = platform::AppConfig::get().value("hosts");
    if (hosts.is_object()) {
        for (const auto& [name, value] : hosts.items()) {
            if (!value.is_string()) continue;
            const std::string configured = value.get<std::string>();
            // A host given as an address, or as a bare name (the backup address).
            const std::string known = webHost(configured);
            // Hosts are compared whole, so "a.example" does not match a configured "example". An
            // entry that yields no web host, such as the bare name "Backup.Example", is compared
            // as "backup.example".
            if (host == (known.empty() ? platform::asciiLower(configured) : known)) return true;
        }
    }
    return host == webHost(siteAddress());
}

std::string QNWebViewController::deviceParamText() {
    const std::string separator = platform::AppConfig::get().string("keys.deviceParamSeparator");
    // The order is part of the format, since the receiver can tell the fields apart by position
    // alone. An empty field keeps its place: "a", "" and "c" joined with a comma give "a,,c".
    const std::string fields[] = {
        QNCommon::getIOSVersion(),
        QNCommon::getAppBuild(),
        "IOS",
        "appstore",
        QNSettingData::getUserID(),
        QNSettingData::getCID(),
        QNSettingData::getUserProvinceCode(),
        platform::DeviceInfo::current().openDeviceIdentifier(),
        QNCommon::macaddress(),
    };
    std::string text;
    for (size_t i = 0; i < std::size(fields); ++i) {
        if (i > 0) text += separator;
        text += fields[i];
    }
    return text;
}

std::optional<std::string> QNWebViewController::deviceParam() {
    const std::string key = QNSecureUtil::getLK(platform::DeviceInfo::current().openDeviceIdentifier());
    return QNSecureUtil::AESEncryptKey(deviceParamText(), key);
}

std::string QNWebViewController::activityAddress(const std::optional<std::string>& urlStr) {
    std::string address = urlStr && !urlStr->empty() ? *urlStr : siteAddress();
    if (!isMakerAddress(address)) return address;
    std::optional<std::string> cipher = deviceParam();
    // When the cipher fails the page still opens, just without the parameter.
    if (!cipher) return address;
    // The parameter belongs to the query: before a fragment, after "?" or
    // "&". The Base64 text goes as it is, which a query allows; the server
    // reads it unescaped.
    const size_t hash = address.find('#');
    // For "page?a=1#top" the fragment is "#top" and the address shrinks to "page?a=1"; as that
    // holds a "?", the parameter follows after "&" and "#top" goes back to the end. A plain "page"
    // gets "?" instead.
    std::string fragment = hash == std::string::npos ? "" : address.substr(hash);
    address.resize(address.size() - fragment.size());
    address += address.find('?') == std::string::npos ? "?" : "&";
    return address + "quorelwifiParam=" + *cipher + fragment;
}

std::string QNWebViewController::addressForType(int type, const std::optional<std::string>& urlStr) {
    switch (type) {
        case kTypeForum: return forumPageAddress();
        case kTypeSite: return siteAddress();
        case kTypeActivity: return activityAddress(urlStr);
        // Kind 0, the value before setWebViewType is called, ends here too, and loadRequest treats
        // the empty text as nothing to load.
        default: return "";
    }
}

void QNWebViewController::loadRequest() {
    const std::string address = addressForType(webViewType_, urlStr_);
    // Leaving before the overlay is shown matters: with no load under way, no finish or failure
    // event would come to close it.
    if (address.empty()) {
        QNCommon::addLog("[QNWebViewController][loadRequest] no page for kind " + std::to_string(webViewType_));
        return;
    }
    webView_->loadRequest(UrlRequest::get(address));
    // The overlay belongs to loads started by this method; links followed inside the page do not
    // open it.
    Hud::show("加载中...");
}

void QNWebViewController::didFinishLoad(WebView& webView) {
    // A page can report several finishes, one for each part. The overlay stays until nothing is
    // loading, while the title is set again at each report.
    if (!webView.isLoading()) Hud::dismiss();
    switch (webViewType_) {
        case kTypeForum: titleLabel_->setText("QuorelWiFi吧"); break;
        case kTypeSite: titleLabel_->setText("QuorelWiFi官网"); break;
        // Kinds without a fixed title take the one the page itself gives.
        default: titleLabel_->setText(webView.stringByEvaluatingJavaScript("document.title")); break;
    }
}

void QNWebViewController::didFailLoad(WebView& webView, const WebError& error) {
    // Another part of the page is still under way: its own end decides.
    if (webView.isLoading()) return;
    Hud::dismiss();
    // These two codes do not count as a broken page: a cancelled load, for instance, may just have
    // given way to another. The web view is put back on top, above a retry view left from an
    // earlier failure.
    if (error.code == kWebErrorCannotShowURL || error.code == kWebErrorCancelled) {
        view()->bringSubviewToFront(webView_.get());
        return;
    }
    // The retry view is made at the first failure and then reused, so repeated failures do not
    // stack up views.
    if (headView_) {
        view()->bringSubviewToFront(headView_.get());
    } else {
        initHeadView();
    }
}

void QNWebViewController::initHeadView() {
    // The callback must not own the screen, which itself owns the view that the callback is made
    // for.
    headView_ = makeWebRetryView([weak = weakAs<QNWebViewController>()] {
        if (auto self = weak.lock()) self->reloadWebView();
    });
    view()->addSubview(headView_);
}

void QNWebViewController::reloadWebView() {
    view()->bringSubviewToFront(webView_.get());
    loadRequest();
}

// Shared exit of both buttons. Loading stops before the screen is popped, and clearing the
// delegate last keeps later web view events from reaching a screen that has been left.
void QNWebViewController::leave() {
    webView_->stopLoading();
    if (auto nav = navigationController()) nav->popViewController(false);
    webView_->setDelegate({});
}

void QNWebViewController::leftBtnClick() {
    if (Hud::isVisible()) Hud::dismiss();
    // While the page has history, the back button moves inside it and the screen stays; with none
    // left it closes the screen.
    if (webView_->canGoBack()) {
        webView_->goBack();
        return;
    }
    leave();
}

void QNWebViewController::rightBtnClick() {
    // A load stopped here reports nothing, so its overlay is closed here.
    if (Hud::isVisible()) Hud::dismiss();
    leave();
}
