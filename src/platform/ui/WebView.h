#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/View.h"

namespace platform::ui {

struct UrlRequest {
    std::string url;
    std::string method = "GET";
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;
    double timeoutSeconds = 30;
    static UrlRequest get(std::string url) {
        UrlRequest r;
        r.url = std::move(url);
        return r;
    }
};

enum class NavigationType { LinkClicked, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

// Load errors. A load replaced by another one fails with kWebErrorCancelled;
// an address the web view will not show (a scheme other than http, https
// or a file among the resources) fails with kWebErrorCannotShowURL.
inline constexpr const char* kWebErrorDomainURL = "URLErrorDomain";
inline constexpr const char* kWebErrorDomainWebKit = "WebKitErrorDomain";
inline constexpr long kWebErrorCancelled = -999;
inline constexpr long kWebErrorCannotShowURL = 101;
inline constexpr long kWebErrorTimedOut = -1001;
inline constexpr long kWebErrorCannotFindHost = -1003;
inline constexpr long kWebErrorCannotConnect = -1004;
inline constexpr long kWebErrorSecureConnectionFailed = -1200;
inline constexpr long kWebErrorUnknown = -1;

struct WebError {
    std::string domain;
    long code = 0;
    std::string message;
};

class WebView;

class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    virtual bool shouldStartLoad(WebView&, const UrlRequest&, NavigationType) { return true; }
    virtual void didStartLoad(WebView&) {}
    virtual void didFinishLoad(WebView&) {}
    virtual void didFailLoad(WebView&, const WebError&) {}
};

struct WebLink {
    std::string text;
    std::string url;  // resolved against the page's address
};

// A web page view. Loads go through platform::Http (or the fetcher a test
// installs); top-level loads are limited to http, https and files in the
// resources folder. The delegate is asked before every load and told, on
// the main loop, when it starts, finishes or fails. Pages are kept as text:
// the title, the visible text and the links can be read and followed.
class WebView : public View {
public:
    explicit WebView(Rect frame = {});
    ~WebView() override;
    std::string kind() const override { return "WebView"; }

    std::weak_ptr<WebViewDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<WebViewDelegate> d) { delegate_ = std::move(d); }
    bool scalesPageToFit() const { return scalesPageToFit_; }
    void setScalesPageToFit(bool s) { scalesPageToFit_ = s; }

    void loadRequest(const UrlRequest& request);
    void loadHTMLString(const std::string& html, const std::string& baseURL);
    bool isLoading() const { return loading_; }
    void stopLoading();
    void reload();
    bool canGoBack() const { return index_ > 0; }
    bool canGoForward() const { return index_ >= 0 && index_ + 1 < static_cast<int>(history_.size()); }
    void goBack();
    void goForward();

    // The request of the page shown (or being loaded), and the page.
    const UrlRequest& request() const { return request_; }
    std::string currentURL() const;
    std::string title() const;
    std::string pageText() const;
    const std::string& pageHTML() const;
    std::vector<WebLink> links() const;
    // The user clicks the first link whose text or address matches.
    bool clickLink(const std::string& textOrURL);
    // Scripts are not run; "document.title" gives the page's title and
    // anything else the empty text.
    std::string stringByEvaluatingJavaScript(const std::string& script) const;

    // The addresses loaded into the view so far, oldest first.
    std::vector<std::string> backForwardList() const;

    std::string visibleText() const override { return pageText(); }

    struct Response {
        std::optional<WebError> error;
        long status = 0;
        std::string url;   // after redirects
        std::string text;  // the body as UTF-8
    };
    // Fetches a request and calls done on the main loop; returns a function
    // that cancels (after which done is never called).
    using Fetcher = std::function<std::function<void()>(const UrlRequest&, std::function<void(const Response&)>)>;
    static void setFetcher(Fetcher fetcher);

    // Resolves a reference against a base address.
    static std::string resolveURL(const std::string& base, const std::string& ref);

private:
    struct Page {
        UrlRequest request;
        std::string url;
        std::string html;
        std::string title;
        std::string text;
        std::vector<WebLink> links;
    };
    void navigate(const UrlRequest& request, NavigationType type, std::optional<std::string> html, int historyIndex);
    void finish(uint64_t seq, const Response& r, NavigationType type, int historyIndex);
    void fail(uint64_t seq, const WebError& e);
    void cancelCurrent(bool tell);
    static Page makePage(const UrlRequest& req, const std::string& url, const std::string& html);

    std::weak_ptr<WebViewDelegate> delegate_;
    bool scalesPageToFit_ = false;
    bool loading_ = false;
    uint64_t seq_ = 0;
    std::function<void()> cancel_;
    UrlRequest request_;
    std::vector<Page> history_;
    int index_ = -1;
};

}  // namespace platform::ui
