#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/services/QrReader.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Views.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {

class QrReaderController;

// Hears what the reader found; both operations optional.
class QrReaderDelegate {
public:
    virtual ~QrReaderDelegate() = default;
    // Codes were read: their texts, in the order found (never empty).
    virtual void imagePickerControllerDidFinishPickingMediaWithInfo(QrReaderController&,
                                                                    const std::vector<std::string>& results) {
        (void)results;
    }
    // The reader's own cancel control.
    virtual void imagePickerControllerDidCancel(QrReaderController&) {}
    // The reader left the screen, by whatever road (its cancel, a dismissal
    // by its presenter or by anything below it).
    virtual void readerDidGoAway(QrReaderController&) {}
};

enum class FlashMode { Off, Auto, On };

// The code reader screen, presented modally by whoever scans. A phone shows
// its camera here; this machine has none, so the screen says that it reads
// pictures, and a picture handed to it (readPicture: the front end's
// "scan" command) stands for what the camera sees. Every code found is
// reported to the delegate; a picture without one reports nothing, as a
// camera that sees no code does. The caller lays its own overlay over the
// screen with setCameraOverlayView.
class QrReaderController : public ViewController {
public:
    static constexpr const char* kReadsPicturesText = "本机没有相机：扫描时读取图片中的二维码";

    QrReaderController();
    std::string className() const override { return "QrReaderController"; }
    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;

    void setReaderDelegate(std::weak_ptr<QrReaderDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<QrReaderDelegate> readerDelegate() const { return delegate_.lock(); }

    // The camera's settings, kept as set; they change nothing in reading
    // pictures.
    bool supportsAllOrientations = false;
    bool tracksSymbols = true;
    FlashMode flashMode = FlashMode::Auto;
    bool enablesPinchZoom = true;
    double zoom = 1.0;
    double maxZoom = 2.0;
    std::string sessionPreset = "medium";

    // The reader's own controls (a cancel button) are shown unless hidden.
    bool showsReaderControls() const { return showsControls_; }
    void setShowsReaderControls(bool shows);

    // Which symbologies are read: all of them at first.
    void setAllSymbologiesEnabled(bool enabled);
    void setSymbologyEnabled(Symbology symbology, bool enabled);
    const std::vector<Symbology>& enabledSymbologies() const { return symbologies_; }

    // A view laid over the whole screen, above the picture and the hint.
    void setCameraOverlayView(ViewPtr overlay);
    ViewPtr cameraOverlayView() const { return overlay_; }

    // Reads the picture file as the camera's view; the texts found (maybe
    // none), or nothing with the reason in error when the file is no
    // picture. The delegate hears of the codes found.
    std::optional<std::vector<std::string>> readPicture(const std::string& path, std::string* error = nullptr);
    // The reader's cancel control.
    void cancel();

    // What the screen tells the user about the last picture.
    std::shared_ptr<Label> statusLabel() const { return status_; }

private:
    void placeControls();
    std::weak_ptr<QrReaderDelegate> delegate_;
    bool showsControls_ = true;
    std::vector<Symbology> symbologies_;
    ViewPtr overlay_;
    std::shared_ptr<Label> hint_;
    std::shared_ptr<Label> status_;
    std::shared_ptr<Button> cancel_;
};

}  // namespace platform::ui
