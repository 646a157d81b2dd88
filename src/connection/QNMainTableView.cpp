#include "connection/QNMainTableView.h"

#include "platform/ui/Screen.h"

using namespace platform::ui;

QNMainTableView::QNMainTableView(std::weak_ptr<ViewController> rootViewControl)
    : View(Rect{0, 0, Screen::main().applicationFrame().width, Screen::main().applicationFrame().height}),
      rootViewControl_(std::move(rootViewControl)) {
    setUserInteractionEnabled(true);
    setTestId("mainTableView");
}

// The carrier cards and the banner are not part of this view yet; the
// screen calls these after each check all the same.
void QNMainTableView::update() {}

void QNMainTableView::updateActivityImageView() {}
