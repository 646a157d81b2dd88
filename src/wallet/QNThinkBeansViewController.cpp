/*
 * Hosts two child screens under one segmented control and swaps the view of one for the other.
 * viewDidLoad creates both children and shows the one selectPage_ names, then adds the header band
 * and the control above it. Later taps go through onTouchSeg to the same setCurrentVC, which keeps
 * currentVC_ and the view tree in step. selectPage_ counts from 1 while segments count from 0.
 */
#include "wallet/QNThinkBeansViewController.h"

#include "core/QNSettingData.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Views.h"
#include "shell/ScreenLooks.h"
#include "shell/QNRGBColorUtil.h"

using namespace platform::ui;

std::shared_ptr<QNThinkBeansViewController> QNThinkBeansViewController::initWithPageIndex(int pageIndex) {
    return std::make_shared<QNThinkBeansViewController>(pageIndex);
}

void QNThinkBeansViewController::viewDidLoad() {
    QNBaseNavViewController::viewDidLoad();
    view()->setBackgroundColor(Color::rgb(239, 239, 244));
    initTabViewControllers();

    navigationItem().titleView = screen_looks::titleLabel(kTitle);

    initFootView();

    if (!QNSettingData::shouldShowHelpView()) {
        showHelpView();
        QNSettingData::saveShouldShowHelpView();
    }
}

void QNThinkBeansViewController::initTabViewControllers() {
    // Loading a page's view starts its request: both go out at once.
    exchangedCtl_ = std::make_shared<QNExchangedViewController>();
    exchangedCtl_->view()->setTag(1);
    canExchangeCtl_ = std::make_shared<QNCanExchangeViewController>();
    canExchangeCtl_->view()->setTag(2);
    // An index other than 1 or 2 leaves currentVC_ null, so visibleChildren returns an empty list
    // until a segment is picked.
    if (selectPage_ == 1) setCurrentVC(exchangedCtl_);
    if (selectPage_ == 2) setCurrentVC(canExchangeCtl_);
}

void QNThinkBeansViewController::initFootView() {
    const double W = Screen::main().applicationFrame().width;
    tabbarHeaderView_ = std::make_shared<View>(Rect{0, 0, W, 42});
    tabbarHeaderView_->setBackgroundColor(Color::rgb(246, 246, 248));
    auto line = std::make_shared<View>(Rect{0, 42, W, 0.5});
    line->setBackgroundColor(QNRGBColorUtil::colorOfRGBValueAlpha("b2b2b2", 1.0));
    tabbarHeaderView_->addSubview(line);
    view()->addSubview(tabbarHeaderView_);

    segmentedControl_ = std::make_shared<SegmentedControl>(std::vector<std::string>{"已兑换", "可兑换"},
                                                           Rect{8, 2, view()->frame().width - 16, 29});
    segmentedControl_->setTintColor(Color::rgb(71, 149, 255));
    segmentedControl_->setBackgroundColor(Color::clear());
    // Page 2 selects segment 1; an index such as 0 or 7 gives -1, no segment selected.
    segmentedControl_->setSelectedSegmentIndex(selectPage_ == 1 || selectPage_ == 2 ? selectPage_ - 1 : -1);
    segmentedControl_->setTestId("packageSegments");
    // The action holds a raw this, so it checks the weak token first and does nothing once the
    // screen is gone.
    std::weak_ptr<void> alive = aliveToken();
    segmentedControl_->addAction(ControlEvent::ValueChanged, [this, alive] {
        if (alive.lock()) onTouchSeg();
    });
    view()->addSubview(segmentedControl_);
}

void QNThinkBeansViewController::onTouchSeg() {
    if (segmentedControl_->selectedSegmentIndex() == 0) {
        selectPage_ = 1;
        setCurrentVC(exchangedCtl_);
    } else {
        selectPage_ = 2;
        setCurrentVC(canExchangeCtl_);
    }
}

std::vector<ViewControllerPtr> QNThinkBeansViewController::visibleChildren() const {
    if (currentVC_) return {currentVC_};
    return {};
}

void QNThinkBeansViewController::setCurrentVC(const ViewControllerPtr& page) {
    // Picking the shown page again stops here, so it gets no second round of appearance calls.
    if (!page || page == currentVC_) return;
    ViewControllerPtr from = currentVC_;
    // Read once, so that each beginAppearance below is matched by its endAppearance. The begin
    // calls come before the views change and the end calls after.
    const bool shown = isVisible();
    page->setParent(shared_from_this());
    if (shown && from) from->beginAppearance(false, false);
    if (shown) page->beginAppearance(true, false);
    if (from) from->view()->removeFromSuperview();
    view()->addSubview(page->view());
    currentVC_ = page;
    // The page's view was just added on top and would cover the band and the control. Both are
    // still null during the first call from viewDidLoad, because initFootView runs later.
    if (tabbarHeaderView_) view()->bringSubviewToFront(tabbarHeaderView_.get());
    if (segmentedControl_) view()->bringSubviewToFront(segmentedControl_.get());
    if (shown && from) from->endAppearance();
    if (shown) page->endAppearance();
}

void QNThinkBeansViewController::showHelpView() {
    AlertView::create("", kHelpText, {}, std::string("关闭"))->show();
}
