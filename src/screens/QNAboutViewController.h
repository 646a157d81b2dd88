#pragma once

#include <memory>
#include <string>

#include "platform/ui/TableView.h"
#include "platform/ui/WebView.h"
#include "platform/ui/ViewController.h"
#include "shell/QNNavBtn.h"

// The About screen "关于": a short page with the user group and the
// application version. Its links follow the rule of the help pages.
class QNAboutViewController : public platform::ui::ViewController,
                              public NavButtonDelegate,
                              public platform::ui::WebViewDelegate {
public:
    std::string className() const override { return "QNAboutViewController"; }
    void viewDidLoad() override;
    void initWebView();

    void leftBtnClick() override;
    void rightBtnClick() override {}
    bool shouldStartLoad(platform::ui::WebView&, const platform::ui::UrlRequest& request,
                         platform::ui::NavigationType type) override;

    // The page: the template filled with the version.
    static std::string pageHtml(const std::string& version);

    std::shared_ptr<platform::ui::WebView> webView() const { return webView_; }

private:
    std::shared_ptr<QNNavBtn> navBtn_;
    std::shared_ptr<platform::ui::WebView> webView_;
};

// A footer row with the user-group caption and the maker's rights notice.
// No list shows it yet.
class QNAboutFooterTableCell : public platform::ui::TableViewCell {
public:
    QNAboutFooterTableCell(platform::ui::CellStyle style, const std::string& reuseIdentifier);
    std::string kind() const override { return "QNAboutFooterTableCell"; }
};
