#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "account/QNLoginTableCell.h"
#include "core/QNHTTPUtil.h"
#include "core/QNSelectBeanProtocol.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "shell/QNAppDelegate.h"

// The Mine tab (tab 1): the account header, the bean balance (or, while the
// purchase features are off, the connection time it is worth), the rows of
// the user's coupons, packages and bean purchase, and the forum page.
// Tapping the header of a signed-in user asks to sign out. Every screen it
// opens is pushed, unanimated, on its navigation controller.
class QNMyInfoViewController : public platform::ui::ViewController,
                               public platform::ui::TableViewDataSource,
                               public platform::ui::TableViewDelegate,
                               public QNSelectBeanProtocolDelegate,
                               public signInAndSignUpDelegate,
                               public QNHTTPRequestDelegate,
                               public platform::ui::AlertViewDelegate,
                               public QNMyInfoTab {
public:
    // nThinkBeans: the balance is being fetched.
    static constexpr int64_t kBeansLoading = -101;
    // nThinkBeans: the cached balance is shown instead.
    static constexpr int64_t kBeansCached = -201;

    // initWithNibName:bundle: nil, nil.
    QNMyInfoViewController();

    void loadView() override;
    // Shown to a signed-in user whose balance it does not hold (none yet,
    // another user's, or one a purchase has spent), it fetches the balance.
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Fetches the balance; the row shows the loading text meanwhile. A fetch
    // already under way is left to answer.
    void updateBeans() override;
    // Reloads contentTbv.
    void reloadContent() override;
    // Fetches the purchase-features flag.
    void updateConfig();
    std::shared_ptr<platform::ui::TableView> contentTbv() const { return contentTbv_.lock(); }
    int64_t nThinkBeans() const { return nThinkBeans_; }

    void onGetBenas(int64_t beans) override;
    void onGetFailed(const std::string& message) override;
    void requestFinished(const std::shared_ptr<QNHTTPRequest>& request) override;
    void requestFailed(const std::shared_ptr<QNHTTPRequest>& request) override;

    void signIn(const std::shared_ptr<platform::ui::Button>& sender) override;
    void signUp(const std::shared_ptr<platform::ui::Button>& sender) override;

    void goLoginViewController();
    void showNeedLoginMessage() { goLoginViewController(); }
    void goSignUpViewController();
    void goCouponViewController();
    void getThinkPackage();
    void goBuyViewController();
    void goTieBaViewController();
    void touchBuy();
    // The sign-out confirmation.
    void logout();
    void alertViewClickedButtonAtIndex(platform::ui::AlertView& alert, int index) override;

    // Table.
    int numberOfSections(platform::ui::TableView&) override;
    int numberOfRows(platform::ui::TableView&, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath ip) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath ip) override;
    double heightForHeader(platform::ui::TableView&, int section) override;
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath ip) override;

    // The "new2" badge of the buy row; null while none is shown.
    std::shared_ptr<platform::ui::View> parentImageView1() const { return parentImageView1_; }

private:
    class BeanListener;
    std::string balanceText() const;
    void configurePlainCell(const std::shared_ptr<platform::ui::TableViewCell>& cell, platform::ui::IndexPath ip);
    void updateBadge(const std::shared_ptr<platform::ui::TableViewCell>& cell);
    void push(const platform::ui::ViewControllerPtr& vc);

    int64_t nThinkBeans_ = kBeansLoading;
    // The user whose balance nThinkBeans_ is, and whether a fetch runs.
    std::string beansOwner_;
    bool fetchingBeans_ = false;
    platform::ObserverToken beansSpentObserver_;
    std::weak_ptr<platform::ui::TableView> contentTbv_;
    std::shared_ptr<QNSelectBeanProtocol> protocol_;
    std::shared_ptr<BeanListener> beanListener_;
    std::shared_ptr<platform::ui::ImageView> imgView1_;
    std::shared_ptr<platform::ui::View> parentImageView1_;
};
