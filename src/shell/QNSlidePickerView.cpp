/*
 * Slides a picker panel up from a screen that owns it and hands the outcome back through a weakly
 * held delegate. The factory creates the view and then runs build, which wires the wheel to the
 * delegate and the bar buttons to cancel and switchDone. animatePicker(true) has the delegate put
 * the view in the window. Both buttons start the closing animation first and then tell the
 * delegate what was chosen.
 */
#include "shell/QNSlidePickerView.h"

#include "platform/ui/Animation.h"

using namespace platform::ui;

namespace {
constexpr double kPanelHeight = 260;
constexpr double kWheelHeight = 216;
constexpr double kBarHeight = 44;
const Color kOverlay = Color::rgb(64, 64, 64);
}  // namespace

QNSlidePickerView::QNSlidePickerView(Rect frame, std::weak_ptr<QNSlidePickerViewDelegate> delegate)
    : View(frame), delegate_(std::move(delegate)) {}

// The view has to be owned by a shared_ptr before build runs, because build calls weak_from_this,
// which yields nothing inside a constructor.
std::shared_ptr<QNSlidePickerView> QNSlidePickerView::initWithFrameDelegate(Rect frame, std::weak_ptr<QNSlidePickerViewDelegate> delegate) {
    auto v = std::make_shared<QNSlidePickerView>(frame, std::move(delegate));
    v->build();
    return v;
}

void QNSlidePickerView::build() {
    double W = frame().width, H = frame().height;
    pickerView_ = std::make_shared<View>(Rect{0, H - kPanelHeight, W, kPanelHeight});
    pickerView_->setBackgroundColor(Color::white());
    picker_ = std::make_shared<PickerView>(Rect{0, kBarHeight, W, kWheelHeight});
    picker_->setDelegate(delegate_);
    picker_->setDataSource(delegate_);
    picker_->setShowsSelectionIndicator(true);
    toolBar_ = std::make_shared<Toolbar>(Rect{0, 0, W, kBarHeight});
    toolBar_->setBarStyle(BarStyle::Black);
    // The view owns the bar and the bar owns these actions, so a strong pointer here would form a
    // cycle and the view would never be freed.
    std::weak_ptr<View> weak = weak_from_this();
    auto call = [weak](void (QNSlidePickerView::*fn)()) {
        return [weak, fn] {
            if (auto self = std::static_pointer_cast<QNSlidePickerView>(weak.lock())) (self.get()->*fn)();
        };
    };
    toolBar_->setItems({BarButtonItem::system(SystemItem::Cancel, call(&QNSlidePickerView::cancel)),
                        BarButtonItem::system(SystemItem::FlexibleSpace),
                        BarButtonItem::system(SystemItem::Done, call(&QNSlidePickerView::switchDone))});
    pickerView_->addSubview(picker_);
    pickerView_->addSubview(toolBar_);
    addSubview(pickerView_);
}

void QNSlidePickerView::layoutSubviews() {
    double W = frame().width, H = frame().height;
    picker_->setFrame({0, kBarHeight, W, kWheelHeight});
    pickerView_->setFrame({0, H - kPanelHeight, W, kPanelHeight});
    toolBar_->setFrame({0, 0, W, kBarHeight});
}

void QNSlidePickerView::animatePicker(bool show) {
    // With the view at y 0 and 568 high, the panel rests at 308 and closing moves it to 568, just
    // past the lower edge.
    double bottom = frame().y + frame().height;
    Rect panel = pickerView_->frame();
    setBackgroundColor(kOverlay.withAlpha(show ? 0 : 0.7));
    if (show) {
        pickerView_->setFrame({0, panel.y, panel.width, panel.height});
        if (auto d = delegate_.lock()) d->addSubViewToWindow(sharedSelf());
    }
    // The completion runs after this call has returned, so it captures by value and holds the view
    // weakly. The animation block captures locals by reference and must run before the return.
    std::weak_ptr<View> weak = weak_from_this();
    animate(
        0.3,
        [&] {
            setBackgroundColor(kOverlay.withAlpha(show ? 0.7 : 0));
            if (!show) pickerView_->setFrame({0, bottom, panel.width, panel.height});
        },
        [weak, show](bool) {
            if (show) return;
            if (auto self = weak.lock()) self->removeFromSuperview();
        });
}

void QNSlidePickerView::cancel() {
    // Holds the view until the delegate has been told, even if the delegate drops its own
    // reference meanwhile.
    auto keep = sharedSelf();
    animatePicker(false);
    if (auto d = delegate_.lock()) d->pickerCancel();
}

void QNSlidePickerView::switchDone() {
    auto keep = sharedSelf();
    animatePicker(false);
    // The id is whatever setCurrentSelectedItemId stored last, or nullopt if nothing was stored.
    if (auto d = delegate_.lock()) d->pickerRowSelected(currentSelectedItemId_);
}

void QNSlidePickerView::autoScroll() {
    if (auto d = delegate_.lock()) d->autoScroll();
}
