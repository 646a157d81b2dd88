#pragma once

#include <memory>
#include <string>

#include "platform/ui/WebView.h"
#include "shell/QNBaseNavViewController.h"

namespace resource_page {

// The rule every page of the application's own follows for its links: a
// clicked "http", "https" or "mailto" link (the scheme compared exactly)
// goes to the system's handler and the page stays; when the system takes
// it, the web view does not load it. Every other load proceeds.
bool shouldStartLoad(const platform::ui::UrlRequest& request, platform::ui::NavigationType type);

// The address of the resources folder, with its trailing "/", against
// which the pages' relative references resolve.
std::string baseAddress();

// Loads a page file of the resources folder as UTF-8 text with that folder
// as base. A file that is missing or not valid UTF-8 leaves the view empty.
void loadPage(platform::ui::WebView& webView, const std::string& fileName);

}  // namespace resource_page

// The screens that show one page among the resources: a title, the page
// in a web view of the application frame's width and its height less 50,
// and the link rule above.
class QNResourcePageViewController : public QNBaseNavViewController, public platform::ui::WebViewDelegate {
public:
    QNResourcePageViewController(std::string title, std::string pageFile);
    void viewDidLoad() override;

    void initWebView();
    bool shouldStartLoad(platform::ui::WebView&, const platform::ui::UrlRequest& request,
                         platform::ui::NavigationType type) override;

    std::shared_ptr<platform::ui::WebView> webView() const { return webView_; }

protected:
    // The close button ("deleteButton") in place of the back button.
    void setUpCloseButton();

private:
    std::string title_;
    std::string pageFile_;
    std::shared_ptr<platform::ui::WebView> webView_;
};
