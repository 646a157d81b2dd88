#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/QNBaseProcotol.h"
#include "core/QNHTTPUtil.h"
#include "platform/loop/MainLoop.h"
#include "platform/ui/Controls.h"
#include "platform/ui/QrReaderController.h"

class QNCouponCodeScanner;

// Told when a scanned code was bound to the user's account.
class QNCouponCodeScannerDelegate {
public:
    virtual ~QNCouponCodeScannerDelegate() = default;
    virtual void couponCodeScannerDidBind(QNCouponCodeScanner&) {}
};

// The scan of coupon codes: the code reader presented modally under a dimmed
// overlay with a clear 240 x 240 window, a green line moving up and down it
// and a close button; a code of the product bound to the user's account on
// the coupon host. A scanned text counts when it contains the product's
// mobile-web address ("product.mobileWebAddress", letters in any case); its
// key is the part after the first "QRCode=" (up to a second one). A key that
// begins with "Q" is an existing coupon, bound with "coupon/bind"; any other
// is created and bound with "coupon/createAndBind". An empty key is never
// sent. On success the reader closes and the delegate hears of it; a refused
// or failed bind leaves the reader open for another scan.
//
// The tab bar and the coupon screen each have one, with their own looks and
// times. The line's repeating timer stops whenever the reader goes away.
// Create with create(); main thread.
class QNCouponCodeScanner : public platform::ui::QrReaderDelegate,
                            public QNHTTPRequestDelegate,
                            public std::enable_shared_from_this<QNCouponCodeScanner> {
public:
    struct Looks {
        double bandAlpha;         // the black of the bands around the window
        double lineInterval;      // the line's timer and its slide, seconds
        double movedLineHeight;   // the line's height once it has moved
        double bindTimeout;       // "coupon/bind", seconds
        double createTimeout;     // "coupon/createAndBind", seconds
        double foreignCodeDelay;  // "请扫描QuorelWiFi专属二维码!"
        double boundDelay;        // the server's description of a bound code
        double refusedDelay;      // a refusal's description or "错误代码：%d"
        double failedDelay;       // "QNNetworkDisconnectToast"
        bool closeOnEmptyKey;     // an empty key closes the reader (else it stays open)
    };
    // The tab bar's scanner and the coupon screen's.
    static Looks tabBarLooks();
    static Looks couponScreenLooks();

    static constexpr const char* kForeignCodeText = "请扫描QuorelWiFi专属二维码!";
    static constexpr const char* kRequestType = "sendQRResult";
    static constexpr double kWindowSide = 240;

    static std::shared_ptr<QNCouponCodeScanner> create(Looks looks, std::weak_ptr<QNCouponCodeScannerDelegate> delegate);
    ~QNCouponCodeScanner() override;

    // Builds the reader with its overlay and timer and presents it over
    // presenter, animated.
    void initQRScanView(const std::shared_ptr<platform::ui::ViewController>& presenter);
    void createTimer();
    void moveUpAndDownLine();

    void imagePickerControllerDidFinishPickingMediaWithInfo(platform::ui::QrReaderController&,
                                                            const std::vector<std::string>& results) override;
    void imagePickerControllerDidCancel(platform::ui::QrReaderController&) override;
    void readerDidGoAway(platform::ui::QrReaderController& reader) override;
    void requestFinished(const std::shared_ptr<QNHTTPRequest>& request) override;
    void requestFailed(const std::shared_ptr<QNHTTPRequest>& request) override;

    // The key of a scanned text: nothing when the text is not of the
    // product or holds no "QRCode=", "" when the key is empty.
    static bool isProductCode(const std::string& text);
    static std::optional<std::string> keyOf(const std::string& text);

    const std::shared_ptr<platform::ui::QrReaderController>& qrScan() const { return qrScan_; }
    const std::shared_ptr<platform::ui::View>& upperView() const { return upperView_; }
    const std::shared_ptr<platform::ui::View>& qrCodeLine() const { return qrCodeLine_; }
    const std::shared_ptr<platform::ui::Button>& closeBtn() const { return closeBtn_; }
    const platform::TimerToken& timer() const { return timer_; }
    bool isTimerRunning() const { return timer_.valid() && !timer_.cancelled(); }

private:
    QNCouponCodeScanner(Looks looks, std::weak_ptr<QNCouponCodeScannerDelegate> delegate);
    std::shared_ptr<platform::ui::View> makeOverlay();
    void closeReader();
    void stopTimer();
    void sendKey(const std::string& key);

    Looks looks_;
    std::weak_ptr<QNCouponCodeScannerDelegate> delegate_;
    std::shared_ptr<platform::ui::QrReaderController> qrScan_;
    std::shared_ptr<platform::ui::View> upperView_;
    std::shared_ptr<platform::ui::View> qrCodeLine_;
    std::shared_ptr<platform::ui::Button> closeBtn_;
    platform::TimerToken timer_;
    double windowTop_ = 0;
    double windowBottom_ = 0;
};
