/*
 * Lays out a button with a caption below it and passes a tap on, as the button's tag, to a weakly
 * held delegate.
 */
#include "screens/QNShareCollectionView.h"

using namespace platform::ui;

QNShareCollectionView::QNShareCollectionView(Rect frame) : CollectionViewCell(frame) {
    socialAppButton_ = std::make_shared<Button>(Rect{0, 5, 60, 60}, ButtonType::System);
    // The cell is not yet held by a shared pointer here; the button finds it
    // through its superviews when tapped.
    Button* button = socialAppButton_.get();
    // The raw pointer is valid whenever the action runs, since the button owns the action; a
    // shared pointer here would make the button keep itself alive.
    socialAppButton_->addAction(ControlEvent::TouchUpInside, [button] {
        for (auto v = button->superview(); v; v = v->superview()) {
            if (auto cell = std::dynamic_pointer_cast<QNShareCollectionView>(v)) {
                cell->touchBtn();
                return;
            }
        }
    });
    contentView()->addSubview(socialAppButton_);
    socialAppLabel_ = std::make_shared<Label>(Rect{0, 70, 60, 14});
    socialAppLabel_->setFont(Font::system(12));
    socialAppLabel_->setTextColor(Color::rgb(64, 64, 64));
    socialAppLabel_->setTextAlignment(TextAlignment::Center);
    contentView()->addSubview(socialAppLabel_);
}

void QNShareCollectionView::touchBtn() {
    // The cell does not own its delegate; once that is gone, a tap has no effect.
    if (auto d = shareDelegate_.lock()) d->socialShareWithPlatform(socialAppButton_->tag());
}
