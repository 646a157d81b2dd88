#pragma once

#include <memory>
#include <vector>

#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {

// The window: the root screen, the screens presented over it, views the
// application adds to the window itself, and above them the layers of the
// keyboard bar, sheets and banners, the progress overlay and alerts, in that
// order from the bottom.
class Window : public View {
public:
    enum class Layer { Keyboard, Sheet, Overlay, Alert };

    explicit Window(Rect frame = Screen::main().bounds());
    std::string kind() const override { return "Window"; }

    ViewControllerPtr rootViewController() const { return root_; }
    // The old root leaves (its disappearance callbacks run when it had
    // started to appear), the new one appears once the window is visible.
    void setRootViewController(ViewControllerPtr vc);
    // Makes this the application's key window and shows its root screen.
    void makeKeyAndVisible();
    bool isVisibleWindow() const { return visible_; }

    // Application views go above the screens, below the layers.
    void addSubview(ViewPtr view) override;
    View& layer(Layer l);

    // The screens presented over the root, bottom first.
    const std::vector<ViewControllerPtr>& presented() const { return presented_; }
    // The screen the user looks at: the last presented (or the root),
    // followed down through its containers.
    ViewControllerPtr visibleViewController() const;

    std::shared_ptr<View> firstResponder() const { return firstResponder_.lock(); }

    // Lays out every view that needs it (the driver and the renderer call
    // this before they look at the tree).
    void layoutAll();

    // Used by the controllers.
    void addPresented(const ViewControllerPtr& vc);
    void removePresented(const ViewControllerPtr& vc);
    void setFirstResponder(const std::shared_ptr<View>& v) {
        firstResponder_ = v;
        DisplayChanges::noteChange();
    }

private:
    void syncKeyboard();
    ViewControllerPtr root_;
    std::vector<ViewControllerPtr> presented_;
    std::shared_ptr<View> layers_[4];
    std::weak_ptr<View> firstResponder_;
    ViewPtr shownAccessory_, shownInputView_;
    bool visible_ = false;
};

}  // namespace platform::ui
