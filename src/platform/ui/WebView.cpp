/*
 * Loads web pages as text and keeps them in a back and forward history. Every load goes through
 * navigate, which asks the delegate, takes a new sequence number and posts the rest to the main
 * loop, where finish or fail ends it. Content comes from the fetcher, a resource file or a string
 * already at hand. An answer whose number no longer equals seq_ is ignored, which is how stopped
 * and replaced loads lose their effect. The history changes only in finish, so a failed load
 * leaves the shown page in place.
 */
#include "platform/ui/WebView.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/loop/MainLoop.h"
#include "platform/net/CookieJar.h"
#include "platform/net/Http.h"
#include "platform/store/AppPaths.h"
#include "platform/text/Html.h"
#include "platform/text/Url.h"
#include "platform/text/Strings.h"

namespace platform::ui {

namespace {

// Guards gFetcher, which is copied under the lock and called outside it, so a fetcher may install
// another one.
std::mutex gFetchMu;
WebView::Fetcher gFetcher;

constexpr const char* kUserAgent = "Mozilla/5.0 (iPhone; CPU iPhone OS 8_0 like Mac OS X) AppleWebKit/600.1.4 (KHTML, like Gecko) Mobile/12A365";

std::string schemeOf(const std::string& url) { return urlScheme(url); }

// A space is written only when another character follows and something came before, so both ends
// are trimmed: "  a \n b " becomes "a b".
std::string collapseSpaces(const std::string& s) {
    std::string out;
    bool space = false;
    for (char c : s) {
        if (c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f') {
            space = true;
            continue;
        }
        if (space && !out.empty()) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

// In the curl domain the codes are libcurl result numbers: 28 becomes kWebErrorTimedOut, the TLS
// and certificate ones share a single code, and the rest stay kWebErrorUnknown.
WebError mapHttpError(const HttpError& e) {
    long code = kWebErrorUnknown;
    if (e.domain == kHttpErrorDomainCurl) {
        switch (e.code) {
            case 28: code = kWebErrorTimedOut; break;
            case 6: code = kWebErrorCannotFindHost; break;
            case 7: code = kWebErrorCannotConnect; break;
            case 35: case 51: case 58: case 60: case 77: case 83: case 90: case 91: code = kWebErrorSecureConnectionFailed; break;
            default: break;
        }
    } else if (e.code == kHttpErrorRedirectRefused) {
        // A refused redirect gets the same domain and code as an address the view will not show,
        // so a delegate can treat the two alike.
        return {kWebErrorDomainWebKit, kWebErrorCannotShowURL, e.message};
    }
    return {kWebErrorDomainURL, code, e.message};
}

std::function<void()> httpFetch(const UrlRequest& req, std::function<void(const WebView::Response&)> done) {
    HttpRequest hr;
    hr.method = req.method;
    hr.url = req.url;
    hr.headers = req.headers;
    hr.body = req.body;
    hr.timeoutSeconds = req.timeoutSeconds;
    hr.followRedirects = true;
    hr.userAgent = kUserAgent;
    hr.cookieJar = CookieJar::shared();
    auto task = Http::start(hr, [done](const HttpResponse& r) {
        WebView::Response out;
        // Only a failed transfer is an error here. A 404 answer is passed on with its text and
        // becomes a page like any other.
        if (!r.ok()) {
            out.error = mapHttpError(*r.error);
        } else {
            out.status = r.status;
            out.url = r.effectiveUrl;
            out.text = r.text;
        }
        done(out);
    });
    return [task] { task->cancel(); };
}

// The file an address names, when it lies inside the resources folder.
// Only "file:///absolute/path" names one: a page can hand the view any
// address ("file:x", "file://host/x"), and those name nothing it may show.
std::optional<std::string> resourceFile(const std::string& url) {
    constexpr std::string_view kPrefix = "file://";
    // The length test comes first so that the index after the prefix exists. The character there
    // must be the slash that opens the path, which rules out a host name.
    if (url.size() <= kPrefix.size() || !startsWithIgnoringCase(url, kPrefix) || url[kPrefix.size()] != '/')
        return std::nullopt;
    std::string path = url.substr(kPrefix.size());
    // The query and fragment are cut before decoding, so an escaped "%23" stays part of the file
    // name instead of ending it.
    auto cut = path.find_first_of("?#");
    if (cut != std::string::npos) path.resize(cut);
    path = percentDecode(path);
    // System file calls stop at a zero byte, so the path opened would differ from the path
    // checked.
    if (path.find('\0') != std::string::npos) return std::nullopt;
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path root = fs::weakly_canonical(fs::path(AppPaths::resourcesDir()), ec);
    if (ec) return std::nullopt;
    // Resolving ".." and symbolic links on both paths makes the comparison one of real locations.
    // The resolved target is what gets returned, so the file opened is the one that was checked.
    fs::path target = fs::weakly_canonical(fs::path(path), ec);
    if (ec) return std::nullopt;
    auto rel = target.lexically_relative(root);
    // With a root of /app/res, /app/res/a.html gives "a.html" and passes, while /app/x gives
    // "../x" and is refused.
    if (rel.empty() || rel.native().rfind("..", 0) == 0) return std::nullopt;
    return target.string();
}

}  // namespace

WebView::WebView(Rect frame) : View(frame) { setBackgroundColor(Color::white()); }

WebView::~WebView() {
    // The delegate is not told. Callbacks still queued hold weak references and find no view.
    if (cancel_) cancel_();
}

void WebView::setFetcher(Fetcher fetcher) {
    std::lock_guard<std::mutex> lock(gFetchMu);
    gFetcher = std::move(fetcher);
}

std::string WebView::resolveURL(const std::string& base, const std::string& ref) { return resolveUrl(base, ref); }

WebView::Page WebView::makePage(const UrlRequest& req, const std::string& url, const std::string& html) {
    Page p;
    p.request = req;
    p.url = url;
    p.html = html;
    if (html.empty()) return p;
    auto doc = HtmlDocument::parse(html, url);
    if (!doc) {
        // Input that cannot be parsed is shown as it stands, without title or links.
        p.text = collapseSpaces(html);
        return p;
    }
    auto titles = doc->xpath("//title");
    if (!titles.empty()) p.title = collapseSpaces(titles.front().text());
    auto texts = doc->xpath("//body//text()[not(ancestor::script) and not(ancestor::style)]");
    // Used when the body query finds no text. The title is left out here because it is kept
    // separately.
    if (texts.empty()) texts = doc->xpath("//text()[not(ancestor::script) and not(ancestor::style) and not(ancestor::title)]");
    std::string all;
    for (auto& t : texts) {
        all += t.text();
        // The separator keeps neighbouring elements apart: cells "a" and "b" read "a b", not "ab".
        // Surplus spaces are collapsed below.
        all += ' ';
    }
    p.text = collapseSpaces(all);
    for (auto& a : doc->xpath("//a[@href]")) {
        auto href = a.attr("href");
        if (!href) continue;
        // The base is the address after redirects, since relative links belong to the page that
        // actually answered.
        p.links.push_back({collapseSpaces(a.text()), resolveURL(url, *href)});
    }
    return p;
}

void WebView::cancelCurrent(bool tell) {
    if (cancel_) {
        auto c = std::move(cancel_);
        cancel_ = nullptr;
        c();
    }
    // loading_ must still describe the old load here, so navigate calls this before setting it for
    // the new one. Posting keeps the delegate from being called in the middle of navigate.
    if (tell && loading_) {
        std::weak_ptr<View> weak = weak_from_this();
        MainLoop::main().post([weak] {
            auto self = std::static_pointer_cast<WebView>(weak.lock());
            if (!self) return;
            if (auto d = self->delegate_.lock()) d->didFailLoad(*self, {kWebErrorDomainURL, kWebErrorCancelled, "cancelled"});
        });
    }
}

void WebView::navigate(const UrlRequest& request, NavigationType type, std::optional<std::string> html, int historyIndex) {
    // Holds the view until this method returns, even if the delegate drops its last other
    // reference.
    auto keep = sharedSelf();
    // The delegate is asked before anything changes, so a refusal leaves a load under way running.
    // Unlike the other delegate calls, this one happens directly inside the caller's call.
    if (auto d = delegate_.lock())
        if (!d->shouldStartLoad(*this, request, type)) return;
    // A load still under way is replaced, and reported as cancelled.
    cancelCurrent(true);
    uint64_t seq = ++seq_;
    request_ = request;
    loading_ = true;
    std::weak_ptr<View> weak = weak_from_this();
    std::string scheme = schemeOf(request.url);
    // Content that needs no fetch. An empty string is a valid empty page; only a missing value
    // means there is nothing yet. HTML passed in skips the scheme checks below.
    std::optional<std::string> local = std::move(html);
    bool fetch = false;
    if (!local) {
        if (scheme == "http" || scheme == "https") {
            fetch = true;
        } else if (scheme == "about") {
            local = std::string();
        } else if (scheme == "file") {
            if (auto file = resourceFile(request.url)) {
                std::ifstream in(*file, std::ios::binary);
                if (in) {
                    std::ostringstream ss;
                    ss << in.rdbuf();
                    local = ss.str();
                }
            }
        }
        // A file outside the resources or one that cannot be opened ends here too. seq_ and
        // loading_ are already set, as fail ignores any load that is not current and running.
        if (!fetch && !local) {
            // Nothing the view may show: no start, only the failure.
            MainLoop::main().post([weak, seq, url = request.url] {
                if (auto self = std::static_pointer_cast<WebView>(weak.lock()))
                    self->fail(seq, {kWebErrorDomainWebKit, kWebErrorCannotShowURL, "cannot show " + url});
            });
            return;
        }
    }
    MainLoop::main().post([weak, seq, type, historyIndex, fetch, local] {
        auto self = std::static_pointer_cast<WebView>(weak.lock());
        // A load stopped or replaced before the loop got here ends without didStartLoad.
        if (!self || self->seq_ != seq) return;
        if (auto d = self->delegate_.lock()) d->didStartLoad(*self);
        if (self->seq_ != seq) return;  // the delegate started another load
        if (!fetch) {
            Response r;
            r.status = 200;
            r.url = self->request_.url;
            r.text = *local;
            // Local content takes the same path as a fetched answer, so history and delegate calls
            // work alike for both.
            self->finish(seq, r, type, historyIndex);
            return;
        }
        Fetcher fetcher;
        {
            std::lock_guard<std::mutex> lock(gFetchMu);
            fetcher = gFetcher;
        }
        if (!fetcher) fetcher = httpFetch;
        std::weak_ptr<View> w2 = self;
        auto cancel = fetcher(self->request_, [w2, seq, type, historyIndex](const Response& r) {
            if (auto s = std::static_pointer_cast<WebView>(w2.lock())) s->finish(seq, r, type, historyIndex);
        });
        // The fetcher may have answered before returning, and the delegate may then have started
        // another load. Storing this function regardless would leave a stale cancel or overwrite
        // the newer one.
        if (self->seq_ == seq && self->loading_) self->cancel_ = std::move(cancel);
    });
}

void WebView::finish(uint64_t seq, const Response& r, NavigationType type, int historyIndex) {
    if (seq != seq_ || !loading_) return;
    cancel_ = nullptr;
    if (r.error) return fail(seq, *r.error);
    Page page = makePage(request_, r.url.empty() ? request_.url : r.url, r.text);
    // Back, forward and reload pass the index of the entry they refresh, so the list keeps its
    // length.
    if (historyIndex >= 0 && historyIndex < static_cast<int>(history_.size())) {
        index_ = historyIndex;
        history_[static_cast<size_t>(index_)] = std::move(page);
    } else if (type == NavigationType::Reload && index_ >= 0) {
        history_[static_cast<size_t>(index_)] = std::move(page);
    } else {
        // A new page drops everything ahead of the current one: with A, B, C at index 1, loading D
        // leaves A, B, D at index 2. On the first load index_ is -1, so the list is resized to
        // zero.
        history_.resize(static_cast<size_t>(index_ + 1));
        history_.push_back(std::move(page));
        index_ = static_cast<int>(history_.size()) - 1;
    }
    DisplayChanges::noteChange();
    // Cleared before the delegate is told, so that isLoading is already false and a load started
    // from didFinishLoad is not reported as replacing this one.
    loading_ = false;
    auto keep = sharedSelf();
    if (auto d = delegate_.lock()) d->didFinishLoad(*this);
}

// request_ keeps the failed request, while currentURL still gives the shown page if there is one.
void WebView::fail(uint64_t seq, const WebError& e) {
    if (seq != seq_ || !loading_) return;
    cancel_ = nullptr;
    loading_ = false;
    auto keep = sharedSelf();
    if (auto d = delegate_.lock()) d->didFailLoad(*this, e);
}

void WebView::loadRequest(const UrlRequest& request) { navigate(request, NavigationType::Other, std::nullopt, -1); }

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
    // The base address becomes the page's address, against which its links resolve. It is not
    // fetched, because the HTML is handed over.
    UrlRequest r = UrlRequest::get(baseURL.empty() ? "about:blank" : baseURL);
    navigate(r, NavigationType::Other, html, -1);
}

void WebView::stopLoading() {
    // Stopping tells the delegate nothing.
    cancelCurrent(false);
    // cancel_ is still empty while the start waits in the main loop; the new number makes that
    // queued start give up.
    ++seq_;
    loading_ = false;
}

void WebView::reload() {
    if (index_ < 0) return;
    const Page& p = history_[static_cast<size_t>(index_)];
    std::string scheme = schemeOf(p.request.url);
    bool refetch = scheme == "http" || scheme == "https" || scheme == "file";
    // Pages of other schemes, such as about, are rebuilt from their stored HTML.
    navigate(p.request, NavigationType::Reload, refetch ? std::nullopt : std::optional<std::string>(p.html), index_);
}

void WebView::goBack() {
    if (!canGoBack()) return;
    const Page& p = history_[static_cast<size_t>(index_ - 1)];
    // The stored HTML is used, so nothing is fetched. index_ moves only in finish: two calls in a
    // row from index 2 both aim at index 1, and the second replaces the first.
    navigate(p.request, NavigationType::BackForward, p.html, index_ - 1);
}

void WebView::goForward() {
    if (!canGoForward()) return;
    const Page& p = history_[static_cast<size_t>(index_ + 1)];
    navigate(p.request, NavigationType::BackForward, p.html, index_ + 1);
}

// Before the first page is stored, this is the address last requested.
std::string WebView::currentURL() const { return index_ >= 0 ? history_[static_cast<size_t>(index_)].url : request_.url; }

std::string WebView::title() const { return index_ >= 0 ? history_[static_cast<size_t>(index_)].title : ""; }

std::string WebView::pageText() const { return index_ >= 0 ? history_[static_cast<size_t>(index_)].text : ""; }

const std::string& WebView::pageHTML() const {
    // Gives the returned reference something lasting to point to when there is no page. Otherwise
    // it points into history_ and should not be kept across a later load.
    static const std::string empty;
    return index_ >= 0 ? history_[static_cast<size_t>(index_)].html : empty;
}

std::vector<WebLink> WebView::links() const { return index_ >= 0 ? history_[static_cast<size_t>(index_)].links : std::vector<WebLink>{}; }

bool WebView::clickLink(const std::string& textOrURL) {
    // Exact matches go first: with links "News archive" and "News", asking for "News" follows the
    // second. Empty text is barred from the partial search because it would match every link.
    auto all = links();
    auto it = std::find_if(all.begin(), all.end(), [&](const WebLink& l) { return l.text == textOrURL || l.url == textOrURL; });
    if (it == all.end())
        it = std::find_if(all.begin(), all.end(), [&](const WebLink& l) { return !textOrURL.empty() && l.text.find(textOrURL) != std::string::npos; });
    if (it == all.end()) return false;
    navigate(UrlRequest::get(it->url), NavigationType::LinkClicked, std::nullopt, -1);
    // True means a link was found; the delegate may still have refused the load.
    return true;
}

std::string WebView::stringByEvaluatingJavaScript(const std::string& script) const {
    std::string s = collapseSpaces(script);
    while (!s.empty() && (s.back() == ';' || s.back() == ' ')) s.pop_back();
    if (s == "document.title") return title();
    return "";
}

std::vector<std::string> WebView::backForwardList() const {
    std::vector<std::string> out;
    // Pages ahead of the current one are included.
    for (const auto& p : history_) out.push_back(p.url);
    return out;
}

}  // namespace platform::ui
