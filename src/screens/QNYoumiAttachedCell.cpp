/*
 * Builds a table row with two buttons side by side and passes their taps to a delegate, together
 * with the button that was tapped. The delegate is held weakly, so a tap after it is gone does
 * nothing.
 */
#include "screens/QNYoumiAttachedCell.h"

#include "screens/CellActions.h"
#include "shell/QNRGBColorUtil.h"
#include "shell/UIButtonCreate.h"

using namespace platform::ui;

QNYoumiAttachedCell::QNYoumiAttachedCell() {
    // The first button spans x 35 to 144 and the second 175 to 284, which leaves a gap of 31
    // between them.
    downloadBtn_ = UIButtonCreate::createButtonWithFrameTitleTargetSelector({35, 17, 109, 43}, "下载应用", {});
    downloadBtn_->addAction(ControlEvent::TouchUpInside, cellAction(downloadBtn_.get(), &QNYoumiAttachedCell::downloadAppAction));
    downloadBtn_->setTag(100);
    downloadBtn_->setBackgroundColor(QNRGBColorUtil::colorOfRGBValueAlpha("44D025", 1.0));
    downloadBtn_->setTitleColor(QNRGBColorUtil::colorOfRGBValueAlpha("FFFFFF", 1.0));
    reportBtn_ = UIButtonCreate::createButtonWithFrameTitleTargetSelector({175, 17, 109, 43}, "无豆反馈", {});
    reportBtn_->addAction(ControlEvent::TouchUpInside, cellAction(reportBtn_.get(), &QNYoumiAttachedCell::reportAction));
    reportBtn_->setTag(200);
    reportBtn_->setBackgroundColor(QNRGBColorUtil::colorOfRGBValueAlpha("F1F1F1", 1.0));
    // This colour applies to the disabled state alone; the normal title colour is left as the
    // creating call set it.
    reportBtn_->setTitleColor(QNRGBColorUtil::colorOfRGBValueAlpha("CCCCCC", 1.0), ControlState::Disabled);
    contentView()->addSubview(downloadBtn_);
    contentView()->addSubview(reportBtn_);
}

std::shared_ptr<QNYoumiAttachedCell> QNYoumiAttachedCell::sharedStore() {
    // The static pointer keeps the cell until the process ends. Its users share one delegate, so
    // the latest setDelegate counts for them all.
    static const std::shared_ptr<QNYoumiAttachedCell> shared = std::make_shared<QNYoumiAttachedCell>();
    return shared;
}

void QNYoumiAttachedCell::downloadAppAction() {
    if (auto d = delegate_.lock()) d->downloadApp(*downloadBtn_);
}

void QNYoumiAttachedCell::reportAction() {
    if (auto d = delegate_.lock()) d->report(*reportBtn_);
}
