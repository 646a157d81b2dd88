/*
 * Fills the application frame with a container holding one button at its bottom left. Use init to
 * create it: the constructor only sets the frame, and a view made without initQRScanView has no
 * button.
 */
#include "screens/QNQRScanView.h"

#include "platform/ui/Screen.h"

using namespace platform::ui;

QNQRScanView::QNQRScanView() : View(Screen::main().applicationFrame()) {}

std::shared_ptr<QNQRScanView> QNQRScanView::init() {
    auto v = std::make_shared<QNQRScanView>();
    v->initQRScanView();
    return v;
}

void QNQRScanView::initQRScanView() {
    Rect app = Screen::main().applicationFrame();
    auto container = std::make_shared<View>(Rect{0, 0, app.width, app.height});
    addSubview(container);
    back_ = std::make_shared<Button>(Rect{0, app.height - 40, 60, 40}, ButtonType::Custom);
    back_->setTitle("返回");
    back_->setBackgroundColor(Color::rgb(0, 0, 255));
    container->addSubview(back_);
}
