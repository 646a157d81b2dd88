/*
 * Drives a web view through loads, links, history and failures with no network, and compares the
 * exact sequence of delegate calls. A fake fetcher parks each request until the test answers it
 * from a table of pages, so a test can act while a load is under way. Loads move on with the main
 * loop, which is why the tests run the loop, answer, and run it again before they look at the log.
 * The resolving of relative addresses is checked apart, without a window.
 */
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "platform/store/AppPaths.h"
#include "ui/UiFixture.h"

using namespace platform::ui;

namespace {

struct WebLog : WebViewDelegate, CallLog {
    bool refuse = false;
    bool shouldStartLoad(WebView&, const UrlRequest& r, NavigationType t) override {
        // The line is logged before the answer is given, so a refused load leaves its trace too.
        // BackForward covers both directions: a step forward would also be logged as back.
        add("should " + r.url + (t == NavigationType::LinkClicked ? " link" : t == NavigationType::BackForward ? " back" : ""));
        return !refuse;
    }
    void didStartLoad(WebView&) override { add("start"); }
    void didFinishLoad(WebView& w) override { add("finish " + w.title()); }
    // isLoading is read during the callback: the suffix shows that the next load already counts as
    // under way when the old one is reported as failed.
    void didFailLoad(WebView& w, const WebError& e) override { add("fail " + std::to_string(e.code) + (w.isLoading() ? " loading" : "")); }
};

// A fake network: answers from a table, when the test says so.
struct FakeWeb {
    std::map<std::string, std::string> pages;
    std::vector<std::pair<std::string, std::function<void(const WebView::Response&)>>> waiting;
    int cancelled = 0;
    void install() {
        // The fetcher points at this object, so it must not be called once the object is gone; the
        // fixture's TearDown takes it out while the members still exist.
        WebView::setFetcher([this](const UrlRequest& r, std::function<void(const WebView::Response&)> done) {
            waiting.emplace_back(r.url, std::move(done));
            // Cancelling only counts. The request stays in waiting and answerAll still answers it,
            // so the view itself has to ignore an answer that comes after the cancel.
            return std::function<void()>([this] { ++cancelled; });
        });
    }
    void answerAll() {
        // The list is taken away first: an answer that leads to another request then adds to an
        // empty list, not to the one being walked, and that request waits for the next call.
        auto w = std::move(waiting);
        waiting.clear();
        for (auto& [url, done] : w) {
            WebView::Response r;
            auto it = pages.find(url);
            if (it == pages.end()) {
                r.error = WebError{kWebErrorDomainURL, kWebErrorCannotConnect, "down"};
            } else {
                r.status = 200;
                r.url = url;
                r.text = it->second;
            }
            done(r);
        }
    }
};

}  // namespace

class WebViewTest : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        net.install();
        web = std::make_shared<WebView>(Rect{0, 64, 320, 504});
        web->setDelegate(log);
        showScreen()->addSubview(web);
    }
    // The first run lets a queued load reach the fetcher, the second delivers what the answers set
    // going. One call serves one round: a request made in the last run is left waiting.
    void settle() {
        loop->runUntilIdle();
        net.answerAll();
        loop->runUntilIdle();
    }
    FakeWeb net;
    std::shared_ptr<WebLog> log = std::make_shared<WebLog>();
    std::shared_ptr<WebView> web;
};

TEST_F(WebViewTest, LoadsFollowsLinksAndWalksBackThroughItsHistory) {
    // The link climbs from /a/ to the root, so ../b.html?x=1 has to ask for /b.html?x=1, the key
    // of the second page.
    net.pages["http://site.test/a/index.html"] =
        "<html><head><title>首页</title></head><body><p>你好</p><a href='../b.html?x=1'>下一页</a></body></html>";
    net.pages["http://site.test/b.html?x=1"] = "<html><head><title>B</title></head><body>second</body></html>";
    web->loadRequest(UrlRequest::get("http://site.test/a/index.html"));
    EXPECT_TRUE(web->isLoading());
    settle();
    EXPECT_EQ(log->calls, (std::vector<std::string>{"should http://site.test/a/index.html", "start", "finish 首页"}));
    EXPECT_EQ(web->stringByEvaluatingJavaScript("document.title"), "首页");
    EXPECT_TRUE(driver.showsText("你好"));
    EXPECT_FALSE(web->canGoBack());

    log->calls.clear();
    ASSERT_TRUE(driver.clickLink("下一页"));
    settle();
    EXPECT_EQ(log->calls, (std::vector<std::string>{"should http://site.test/b.html?x=1 link", "start", "finish B"}));
    ASSERT_TRUE(web->canGoBack());

    log->calls.clear();
    web->goBack();
    loop->runUntilIdle();  // from the history: no network
    // settle would answer a stray request and so hide it; with the loop alone it would still stand
    // here.
    EXPECT_TRUE(net.waiting.empty());
    EXPECT_EQ(log->calls, (std::vector<std::string>{"should http://site.test/a/index.html back", "start", "finish 首页"}));
    EXPECT_FALSE(web->canGoBack());
    EXPECT_TRUE(web->canGoForward());
}

TEST_F(WebViewTest, RefusedAndFailedLoads) {
    struct Case {
        std::string url;
        std::vector<std::string> calls;
    };
    // In all cases but the last the delegate is asked and then told 101, with no start between.
    // The last is an ordinary address missing from the table, so it starts and then fails to
    // connect.
    for (const auto& c : std::vector<Case>{
             {"mailto:help@quorel.test", {"should mailto:help@quorel.test", "fail 101"}},
             {"javascript:alert(1)", {"should javascript:alert(1)", "fail 101"}},
             {"file:///etc/passwd", {"should file:///etc/passwd", "fail 101"}},
             // Addresses a page may hand over that name no file at all.
             {"file:x", {"should file:x", "fail 101"}},
             {"file:", {"should file:", "fail 101"}},
             {"FILE:/x", {"should FILE:/x", "fail 101"}},
             {"file://etc/passwd", {"should file://etc/passwd", "fail 101"}},
             {"http://down.test/", {"should http://down.test/", "start", "fail -1004"}},
         }) {
        log->calls.clear();
        web->loadRequest(UrlRequest::get(c.url));
        settle();
        EXPECT_EQ(log->calls, c.calls) << c.url;
        EXPECT_FALSE(web->isLoading());
    }
    // The same from a link on a shown page.
    web->loadHTMLString("<title>Hotspot</title><a href='file:x'>x</a><a href='file:'>y</a>", "http://portal.test/");
    settle();
    // Both references carry a scheme of their own, so the delegate sees them as written, not
    // joined to the page's base. A failure leaves the shown page and its title in place.
    for (const std::string url : {"file:x", "file:"}) {
        log->calls.clear();
        ASSERT_TRUE(web->clickLink(url));
        settle();
        EXPECT_EQ(log->calls, (std::vector<std::string>{"should " + url + " link", "fail 101"})) << url;
        EXPECT_EQ(web->title(), "Hotspot");
    }
    log->calls.clear();
    log->refuse = true;
    web->loadRequest(UrlRequest::get("http://site.test/"));
    settle();
    // A refusal by the delegate is silent: neither a start nor a failure follows.
    EXPECT_EQ(log->calls, (std::vector<std::string>{"should http://site.test/"}));
}

TEST_F(WebViewTest, ANewLoadCancelsTheOneUnderWay) {
    net.pages["http://site.test/2"] = "<title>two</title>";
    web->loadRequest(UrlRequest::get("http://site.test/1"));
    // Without this run the first load would not have started, and its failure would not be
    // preceded by a start.
    loop->runUntilIdle();
    web->loadRequest(UrlRequest::get("http://site.test/2"));
    settle();
    EXPECT_EQ(net.cancelled, 1);
    // The new address is asked about before the old load is dropped with -999. The table has no
    // page for /1, so settle also sends a late connection error for it, which must add nothing.
    EXPECT_EQ(log->calls, (std::vector<std::string>{"should http://site.test/1", "start", "should http://site.test/2", "fail -999 loading",
                                                    "start", "finish two"}));
    log->calls.clear();
    web->loadRequest(UrlRequest::get("http://site.test/3"));
    web->stopLoading();  // quietly
    settle();
    EXPECT_EQ(log->calls, (std::vector<std::string>{"should http://site.test/3"}));
}

TEST_F(WebViewTest, PagesAmongTheResourcesLoadWithTheirRelativeLinks) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("qn-web-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The stream is a temporary, closed at the end of the statement, so the page is whole on disk
    // before it is loaded.
    std::ofstream(dir / "other.html") << "<title>Other</title><body>本地页</body>";
    setenv("QN_RESOURCES", dir.c_str(), 1);
    // The closing slash matters: without it a relative link would replace the directory's own name
    // instead of being looked up inside it.
    std::string base = "file://" + dir.string() + "/";
    web->loadHTMLString("<title>Help</title><a href='other.html'>更多</a>", base);
    settle();
    ASSERT_TRUE(web->clickLink("更多"));
    settle();
    EXPECT_EQ(web->title(), "Other");
    EXPECT_EQ(web->currentURL(), base + "other.html");
    EXPECT_TRUE(driver.showsText("本地页"));
    unsetenv("QN_RESOURCES");
    fs::remove_all(dir);
}

TEST(WebViewResolve, ResolvesReferencesAgainstTheirPage) {
    struct Case {
        const char* base;
        const char* ref;
        const char* want;
    };
    // A reference replaces the base from the first part it names: ?q=2 keeps the path, a leading
    // // keeps only the scheme. Steps up beyond the root stop there, so ../../../x from /a/ gives
    // /x.
    for (const auto& c : {Case{"http://h.test/a/b/c.html", "d.html", "http://h.test/a/b/d.html"},
                          Case{"http://h.test/a/b/c.html", "../d.html", "http://h.test/a/d.html"},
                          Case{"http://h.test/a/b/c.html", "/x?y=1", "http://h.test/x?y=1"},
                          Case{"http://h.test/a/b/c.html?q=1", "?q=2", "http://h.test/a/b/c.html?q=2"},
                          Case{"http://h.test/a/c.html#top", "#end", "http://h.test/a/c.html#end"},
                          Case{"https://h.test/a", "//cdn.test/x.js", "https://cdn.test/x.js"},
                          Case{"http://h.test", "a.html", "http://h.test/a.html"},
                          Case{"http://h.test/a/", "../../../x", "http://h.test/x"},
                          Case{"file:///res/help.html", "img/a.png", "file:///res/img/a.png"},
                          Case{"http://h.test/", "mailto:a@b.test", "mailto:a@b.test"}}) {
        EXPECT_EQ(WebView::resolveURL(c.base, c.ref), c.want) << c.base << " + " << c.ref;
    }
}
