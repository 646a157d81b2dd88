#pragma once

#include <memory>

#include "platform/ui/TableView.h"

class QNRefreshTableView;

class QNRefreshTableViewDelegate {
public:
    virtual ~QNRefreshTableViewDelegate() = default;
    // The user pulled the list down far enough to refresh it.
    virtual void refreshTableViewPullDown(QNRefreshTableView&, bool /*pullDown*/) {}
};

// A table with a pull-down refresh header. Once pulled it stays refreshing
// until StopRefreshAnimation.
class QNRefreshTableView : public platform::ui::TableView {
public:
    QNRefreshTableView(platform::ui::Rect frame, platform::ui::TableViewStyle style);
    std::string kind() const override { return "QNRefreshTableView"; }

    static std::shared_ptr<QNRefreshTableView> initWithFrameStyle(platform::ui::Rect frame, platform::ui::TableViewStyle style);

    std::weak_ptr<QNRefreshTableViewDelegate> refreshDelegate() const { return refreshDelegate_; }
    void setRefreshDelegate(std::weak_ptr<QNRefreshTableViewDelegate> d) { refreshDelegate_ = std::move(d); }
    std::shared_ptr<platform::ui::RefreshControl> header() const { return refreshControl(); }

    void StopRefreshAnimation();

private:
    void headerDidTriggerRefresh();
    std::weak_ptr<QNRefreshTableViewDelegate> refreshDelegate_;
};
