/*
 * Puts a refresh control on a table and passes its pull on to a weakly held delegate, which has
 * the animation stopped when its work is done.
 */
#include "shell/QNRefreshTableView.h"

using namespace platform::ui;

QNRefreshTableView::QNRefreshTableView(Rect frame, TableViewStyle style) : TableView(frame, style) {}

std::shared_ptr<QNRefreshTableView> QNRefreshTableView::initWithFrameStyle(Rect frame, TableViewStyle style) {
    auto table = std::make_shared<QNRefreshTableView>(frame, style);
    auto header = std::make_shared<RefreshControl>();
    // The table owns the control and the control owns this handler, so a strong pointer here would
    // keep all of them alive forever.
    std::weak_ptr<View> weak = table;
    header->addAction(ControlEvent::ValueChanged, [weak] {
        if (auto self = std::static_pointer_cast<QNRefreshTableView>(weak.lock())) self->headerDidTriggerRefresh();
    });
    table->setRefreshControl(header);
    return table;
}

void QNRefreshTableView::headerDidTriggerRefresh() {
    // The only header is the pull-down one.
    if (auto d = refreshDelegate_.lock()) d->refreshTableViewPullDown(*this, true);
}

void QNRefreshTableView::StopRefreshAnimation() {
    if (auto h = header()) h->endRefreshing();
}
