#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/QNHTTPUtil.h"
#include "core/QNSettingProcol.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Views.h"
#include "screens/QNCheckShareInfoHandler.h"
#include "shell/QNAppDelegate.h"
#include "shell/QNNavBtn.h"
#include "wallet/QNCouponCodeScanner.h"

// The main tab controller: tab 0 the connection screen, tab 1 the Mine tab,
// and the navigation bar's title and buttons for both (scan and share on
// tab 0, "more" on tab 1). It refreshes the purchase-features flag, turns
// the share check's result into the share button's red dot, opens the share
// sheet and reports a completed share.
class QNMainTabViewControllerImpl : public QNMainTabViewController,
                                    public platform::ui::TabBarControllerDelegate,
                                    public NavButtonDelegate,
                                    public QNHTTPRequestDelegate,
                                    public QNCouponCodeScannerDelegate,
                                    public platform::ui::AlertViewDelegate {
public:
    // Made with its view loaded, its tabs set and its bar buttons in place.
    static std::shared_ptr<QNMainTabViewControllerImpl> create();

    void viewDidLoad() override;

    void selectAtMyInfo() override;
    void selectAtIndex(int index) override;
    void updateConfig() override;

    bool tabBarControllerShouldSelect(platform::ui::TabBarController&, platform::ui::ViewController&) override {
        return true;
    }
    void tabBarControllerDidSelect(platform::ui::TabBarController&, platform::ui::ViewController&) override;

    void leftBtnClick() override;
    void rightBtnClick() override;

    void checkShareInfoNotification(const platform::Notification& n);
    // Opens the share sheet with the saved share configuration.
    void initSocialShare();
    // The sharing client's report of the end of a share.
    void shareFinished(int responseCode);
    // The server's answer to the share report.
    void sendShareSuccessInfoDone(bool granted);
    void alertViewClickedButtonAtIndex(platform::ui::AlertView&, int index) override;

    // The scan of coupon codes: the reader presented over this screen; a
    // bound code opens the coupon screen, which tells how many were added.
    void initQRScanView();
    void couponCodeScannerDidBind(QNCouponCodeScanner& scanner) override;
    const std::shared_ptr<QNCouponCodeScanner>& qrScan() const { return qrScan_; }

    void goCouponViewController();
    void goLoginViewController();
    void goMoreViewController();

    void requestFinished(const std::shared_ptr<QNHTTPRequest>& request) override;
    void requestFailed(const std::shared_ptr<QNHTTPRequest>& request) override;

    platform::ui::ViewControllerPtr mainVC() const { return mainVC_; }
    platform::ui::ViewControllerPtr myInfoVC() const { return myInfoVC_; }
    std::shared_ptr<QNNavBtn> navBtn() const { return navBtn_; }
    const std::optional<std::string>& isTrue() const { return isTrue_; }
    const std::string& sinaShareContent() const { return sinaShareContent_; }
    const std::string& sinaShareImage() const { return sinaShareImage_; }
    std::shared_ptr<QNCheckShareInfoHandler> checkShareInfoHandler() const { return checkShareInfoHandler_; }

private:
    void initView();
    void setShareButton(bool withDot);
    // The bar's buttons of tab index (0 the connection tab, 1 the Mine tab).
    void setBarButtons(int index);
    std::shared_ptr<platform::ui::Label> makeTitleLabel(const std::string& text) const;
    std::weak_ptr<NavButtonDelegate> navDelegate() { return weakAs<NavButtonDelegate>(); }

    platform::ui::ViewControllerPtr mainVC_;
    platform::ui::ViewControllerPtr myInfoVC_;
    std::shared_ptr<QNNavBtn> navBtn_;
    std::shared_ptr<platform::ui::Label> titleLabel_;
    std::optional<std::string> isTrue_;
    std::shared_ptr<QNCheckShareInfoHandler> checkShareInfoHandler_;
    std::string sinaShareContent_;
    std::string sinaShareImage_;
    platform::ObserverToken shareObserver_;
    std::shared_ptr<QNSettingProcol> settingRequest_;
    std::shared_ptr<QNCouponCodeScanner> qrScan_;
};
