#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

// The connection screen as the off-hotspot view sees it.
class QNMainTableViewDelegate {
public:
    virtual ~QNMainTableViewDelegate() = default;
    // A carrier card's row was touched.
    virtual void onTouchRow(int row) = 0;
    // A banner picture, with its link.
    virtual void touchActivityView(const std::optional<std::string>& url) { (void)url; }
    // The strip that reports a missing internet connection.
    virtual void touchNetworkErrorView() {}
};

// The view the connection screen shows off the known hotspots (network kind
// 0, no Wi-Fi included): the place of the carrier cards, the activity banner
// and the error strip. Main thread only.
class QNMainTableView : public platform::ui::View {
public:
    // The screen the cards push their screens on, held without ownership.
    explicit QNMainTableView(std::weak_ptr<platform::ui::ViewController> rootViewControl);
    std::string kind() const override { return "QNMainTableView"; }

    void setDelegate(std::weak_ptr<QNMainTableViewDelegate> d) { delegate_ = std::move(d); }

    // Brings the view up to date after a status check.
    void update();
    // Refreshes the banner from the current front-page activities.
    void updateActivityImageView();

protected:
    std::shared_ptr<QNMainTableViewDelegate> delegate() const { return delegate_.lock(); }
    std::weak_ptr<platform::ui::ViewController> rootViewControl_;

private:
    std::weak_ptr<QNMainTableViewDelegate> delegate_;
};
