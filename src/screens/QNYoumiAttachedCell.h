#pragma once

#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"

class DownloadAppDelegate {
public:
    virtual ~DownloadAppDelegate() = default;
    virtual void downloadApp(platform::ui::Button& button) = 0;
    virtual void report(platform::ui::Button& button) = 0;
};

// A row of an outside offer wall with the buttons "下载应用" and "无豆反馈".
// No list shows it yet.
class QNYoumiAttachedCell : public platform::ui::TableViewCell {
public:
    QNYoumiAttachedCell();
    std::string kind() const override { return "QNYoumiAttachedCell"; }

    // One instance for the process, made on the first call (also when the
    // first calls come from several threads at once).
    static std::shared_ptr<QNYoumiAttachedCell> sharedStore();

    std::weak_ptr<DownloadAppDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<DownloadAppDelegate> d) { delegate_ = std::move(d); }
    void downloadAppAction();
    void reportAction();

    std::shared_ptr<platform::ui::Button> downloadBtn() const { return downloadBtn_; }
    std::shared_ptr<platform::ui::Button> reportBtn() const { return reportBtn_; }

private:
    std::weak_ptr<DownloadAppDelegate> delegate_;
    std::shared_ptr<platform::ui::Button> downloadBtn_, reportBtn_;
};
