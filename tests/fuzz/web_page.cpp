// Pages the screens show in their web views (help, terms, activities,
// portal pages opened for the user), and the addresses of their links. The
// first line of the input is the page's address, the rest the page; a link
// followed answers with the same page from the link's address.
#include <memory>

#include "platform/loop/MainLoop.h"
#include "platform/ui/WebView.h"
#include "tests/fuzz/FuzzHome.h"

using platform::ui::WebView;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::useTemporaryHome();
    const std::string input = fuzz::text(data, size);
    const size_t firstEnd = input.find('\n');
    const std::string base = input.substr(0, firstEnd);
    const std::string html = firstEnd == std::string::npos ? std::string() : input.substr(firstEnd + 1);

    // Nothing leaves the process: a followed link gets the page again.
    WebView::setFetcher([&html](const platform::ui::UrlRequest& request, std::function<void(const WebView::Response&)> done) {
        WebView::Response response;
        response.status = 200;
        response.url = request.url;
        response.text = html;
        platform::MainLoop::main().post([done, response] { done(response); });
        return std::function<void()>([] {});
    });

    auto view = std::make_shared<WebView>();
    view->loadHTMLString(html, base);
    platform::MainLoop::main().runUntilIdle();
    view->title();
    view->pageText();
    view->stringByEvaluatingJavaScript("document.title");
    const std::vector<platform::ui::WebLink> links = view->links();
    for (const platform::ui::WebLink& link : links) WebView::resolveURL(link.url, base);
    if (!links.empty() && view->clickLink(links.front().url)) {
        platform::MainLoop::main().runUntilIdle();
        view->pageText();
        view->goBack();
        platform::MainLoop::main().runUntilIdle();
    }
    // The page's first line as a reference against the address, and the
    // other way round.
    const std::string ref = html.substr(0, html.find('\n'));
    WebView::resolveURL(base, ref);
    WebView::resolveURL(ref, base);
    view.reset();
    WebView::setFetcher(nullptr);
    platform::MainLoop::main().runUntilIdle();
    fuzz::endInput();
    return 0;
}
