#pragma once

#include <memory>

#include "platform/notify/NotificationCenter.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Views.h"
#include "shell/QNBaseNavViewController.h"

// The main row of the lent-account result screen: the carrier, the price
// and what to do next.
class QNGetR2ResultMainTableCell : public platform::ui::TableViewCell {
public:
    explicit QNGetR2ResultMainTableCell(const std::string& reuseIdentifier = "MainCell");
    std::string kind() const override { return "QNGetR2ResultMainTableCell"; }
    void updateView(const std::shared_ptr<platform::ui::NavigationController>& nav);

    const std::shared_ptr<platform::ui::ImageView>& imageIcon() const { return imageIcon_; }
    const std::shared_ptr<platform::ui::Label>& title() const { return title_; }
    const std::shared_ptr<platform::ui::Label>& content() const { return content_; }
    const std::shared_ptr<platform::ui::Label>& msg() const { return msg_; }

private:
    std::shared_ptr<platform::ui::ImageView> imageIcon_;
    std::shared_ptr<platform::ui::Label> title_, content_, msg_;
};

// A row leading to another screen.
class QNGetR2ResultPlainTableCell : public platform::ui::TableViewCell {
public:
    explicit QNGetR2ResultPlainTableCell(const std::string& reuseIdentifier = "PlainCell");
    std::string kind() const override { return "QNGetR2ResultPlainTableCell"; }
};

// "WiFi 连接": after a carrier card got a lent account, tells the user which
// network to join and for how long; goes back to the connection screen by
// itself once the application becomes active on a known hotspot. Reads the
// settings store only; sends nothing.
class QNGetR2ResultViewController : public QNBaseNavViewController,
                                    public platform::ui::TableViewDataSource,
                                    public platform::ui::TableViewDelegate {
public:
    QNGetR2ResultViewController();
    std::string className() const override { return "QNGetR2ResultViewController"; }

    void viewDidLoad() override;
    void leftBtnClick() override;

    std::shared_ptr<platform::ui::NavigationController> rootNav() const { return rootNav_.lock(); }
    void setRootNav(std::weak_ptr<platform::ui::NavigationController> nav) { rootNav_ = std::move(nav); }
    std::shared_ptr<platform::ui::TableView> contentTbv() const { return contentTbv_.lock(); }

    int numberOfSections(platform::ui::TableView&) override { return 2; }
    int numberOfRows(platform::ui::TableView&, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table, platform::ui::IndexPath ip) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath ip) override;
    double heightForHeader(platform::ui::TableView&, int section) override;
    platform::ui::ViewPtr viewForHeader(platform::ui::TableView& table, int section) override;
    void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath ip) override;

    // Despite the name: the application has become active.
    void applicationWillResignActive();
    void goSettingHelpViewController();
    void goThinkPackageViewController();
    void goLoginViewController();

private:
    std::weak_ptr<platform::ui::TableView> contentTbv_;
    std::weak_ptr<platform::ui::NavigationController> rootNav_;
    std::shared_ptr<QNGetR2ResultMainTableCell> mainTableCell_;
    platform::ObserverToken becameActiveObserver_;
};
