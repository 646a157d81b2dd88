/*
 * Fetches pictures from the web into a file cache and shows them in image views. A view asks
 * QNNetImageData for a picture and gets the cached one or the default at once; if a download is
 * needed, a queued job writes the cache file and then reports on the main thread, where the
 * picture is read back from that file. Cancelling sets a shared atomic flag that a job checks
 * before it starts and again before it reports, so a download already under way still runs to its
 * end and may fill the cache. Plain ImageViews use the same cache and queue through the installed
 * loader, but without the retries.
 */
#include "shell/QNNetImageView.h"

#include <filesystem>
#include <mutex>

#include "core/QNHTTPUtil.h"
#include "core/QNSecureUtil.h"
#include "platform/loop/Dispatch.h"
#include "platform/net/Http.h"
#include "platform/services/ImageCodec.h"
#include "platform/store/AppPaths.h"
#include "platform/store/FileUtil.h"
#include "platform/text/Url.h"

using platform::Json;
using platform::ui::Image;

// ---- Cache ----

std::string QNImageCache::pathForURL(const std::string& url) {
    return platform::AppPaths::caches() + "/" + QNSecureUtil::stringFromMD5(url).value_or("");
}

std::optional<Image> QNImageCache::imageAtPath(const std::string& path, const std::string& name) {
    std::error_code ec;
    // The error_code overload reports a missing file through ec instead of throwing. Checking the
    // size first keeps a file above 4194304 bytes from being read into memory.
    auto size = std::filesystem::file_size(path, ec);
    if (ec || size == 0 || size > kMaxPictureBytes) return std::nullopt;
    std::optional<std::string> bytes = platform::readFile(path);
    if (!bytes) return std::nullopt;
    std::optional<platform::RgbaImage> decoded = platform::ImageCodec::decode(*bytes);
    if (!decoded) return std::nullopt;
    Image img;
    img.name = name;
    img.size = {static_cast<double>(decoded->width), static_cast<double>(decoded->height)};
    // The image carries the encoded bytes; the decoded pixels served only to prove the file is a
    // picture and to give its size. The move must come after decode, which reads the same bytes.
    img.data = std::make_shared<const std::string>(std::move(*bytes));
    return img;
}

bool QNImageCache::isWebAddress(const std::string& url) {
    std::optional<platform::Url> parsed = platform::Url::parse(url);
    return parsed && (parsed->scheme == "http" || parsed->scheme == "https");
}

bool QNImageCache::download(const std::string& url, const std::string& path) {
    platform::HttpRequest request;
    request.url = url;
    request.maxBodyBytes = kMaxPictureBytes;
    request.userAgent = QNHTTPUtil::clientUserAgent();
    platform::HttpResponse response = platform::Http::perform(request);
    // False means that no exchange was completed, which is what QNNetImageData retries. A 404
    // passes this test, writes nothing and returns true, so it is not retried.
    if (!response.ok()) return false;
    // An error page or a truncated body never lands in the cache.
    if (response.status >= 200 && response.status <= 299 && platform::ImageCodec::decode(response.body)) {
        platform::writeFileAtomic(path, response.body, 0600);
    }
    return true;
}

void QNImageCache::installAsImageViewLoader() {
    platform::ui::ImageView::setLoader(
        [](const std::string& url, std::function<void(std::optional<Image>)> done) -> std::function<void()> {
            if (!isWebAddress(url)) {
                done(std::nullopt);
                return [] {};
            }
            std::string path = pathForURL(url);
            if (auto cached = imageAtPath(path, url)) {
                done(std::move(cached));
                return [] {};
            }
            // Shared by the queued job, its main-thread report and the returned canceller, so it
            // lives as long as the last of them.
            auto cancelled = std::make_shared<std::atomic<bool>>(false);
            QNImageDownloadQueue::appendToDownloadImgQueue(
                std::make_shared<platform::BlockOperation>([url, path, done, cancelled] {
                    if (cancelled->load()) return;
                    download(url, path);
                    // The outcome of download is not passed on: a failure shows as a missing cache
                    // file, and done then receives nothing. The flag is read again because the
                    // caller may have cancelled during the transfer.
                    platform::Dispatch::main([url, path, done, cancelled] {
                        if (!cancelled->load()) done(imageAtPath(path, url));
                    });
                }));
            return [cancelled] { cancelled->store(true); };
        });
}

// ---- Queue ----

platform::OperationQueue& QNImageDownloadQueue::queue() {
    // Never released: operations still queued at exit must find it.
    static platform::OperationQueue* q = [] {
        auto* made = new platform::OperationQueue("qn-image-download");
        made->setMaxConcurrentOperationCount(4);
        return made;
    }();
    return *q;
}

void QNImageDownloadQueue::appendToDownloadImgQueue(std::shared_ptr<platform::Operation> request) {
    queue().addOperation(std::move(request));
}

// ---- Loader ----

// One download of a loader. The loader may go away while the download runs:
// the main-thread report then finds nobody.
struct QNNetImageData::Download {
    std::weak_ptr<QNNetImageData> owner;
    // Atomic because the queue's thread reads it while the loader sets it from another.
    std::atomic<bool> cancelled{false};
};

std::shared_ptr<QNNetImageData> QNNetImageData::initWithURL(const std::optional<std::string>& url,
                                                            const std::optional<std::string>& defaultImg,
                                                            std::weak_ptr<QNNetImageDataDelegate> delegate,
                                                            Json userInfo) {
    // Must be owned by a shared_ptr before sendRequest runs, since that takes weak_from_this for
    // the report.
    auto data = std::make_shared<QNNetImageData>();
    data->delegate_ = std::move(delegate);
    // Anything but an object is replaced by an empty one, because "filepath" and "retryTimes" are
    // later written into it as keys.
    data->requestUserInfo_ = userInfo.is_object() ? std::move(userInfo) : Json::object();
    std::optional<Image> fallback = defaultImg ? Image::named(*defaultImg) : std::nullopt;
    if (!url) {
        data->img_ = fallback;
        return data;
    }
    data->requestUrl_ = *url;
    std::string path = QNImageCache::pathForURL(*url);
    if (auto cached = QNImageCache::imageAtPath(path, *url)) {
        data->img_ = std::move(cached);
        return data;
    }
    data->img_ = fallback;
    // Only web addresses are fetched; anything else keeps the default.
    if (!QNImageCache::isWebAddress(*url)) return data;
    data->isLoadingData_ = true;
    data->sendRequest();
    return data;
}

QNNetImageData::~QNNetImageData() { cancel(); }

void QNNetImageData::cancel() {
    if (request_) request_->cancelled = true;
    request_.reset();
    delegate_.reset();
}

void QNNetImageData::sendRequest() {
    // A restart silences the earlier download, so that at most one of them can report to this
    // loader.
    if (request_) request_->cancelled = true;
    auto download = std::make_shared<Download>();
    download->owner = weak_from_this();
    request_ = download;
    std::string path = QNImageCache::pathForURL(requestUrl_);
    // Tells the delegate where to find the picture: img_ is not updated when a download ends.
    requestUserInfo_["filepath"] = path;
    std::string url = requestUrl_;
    QNImageDownloadQueue::appendToDownloadImgQueue(std::make_shared<platform::BlockOperation>([download, url, path] {
        if (download->cancelled) return;
        bool ok = QNImageCache::download(url, path);
        platform::Dispatch::main([download, ok] {
            if (download->cancelled) return;
            // The locked pointer keeps the loader alive until finished returns, even if the
            // delegate drops it meanwhile.
            if (auto owner = download->owner.lock()) owner->finished(ok);
        });
    }));
}

// Ends the load or queues another attempt. Success here means a completed exchange, so the
// delegate may be told true although no picture was cached.
void QNNetImageData::finished(bool transportOk) {
    request_.reset();
    if (transportOk) {
        isLoadingData_ = false;
        if (auto d = delegate_.lock()) d->onReceivedImgData(requestUserInfo_, true);
        return;
    }
    // The count starts at 0 when absent and failures at 0, 1, 2 and 3 each queue another try; the
    // failure at 4 is reported. That makes five attempts in all, with no delay between them.
    int64_t retries = requestUserInfo_.value("retryTimes", int64_t{0});
    if (retries > 3) {
        isLoadingData_ = false;
        if (auto d = delegate_.lock()) d->onReceivedImgData(requestUserInfo_, false);
        return;
    }
    requestUserInfo_["retryTimes"] = retries + 1;
    sendRequest();
}

// ---- View ----

QNNetImageView::QNNetImageView(platform::ui::Rect frame) : ImageView(frame) {}

QNNetImageView::~QNNetImageView() {
    if (netImageData_) netImageData_->cancel();
}

void QNNetImageView::reloadWithURL(const std::optional<std::string>& url, const std::optional<std::string>& defaultImg,
                                   platform::ui::Rect frame) {
    if (indicator_) {
        indicator_->stopAnimating();
        indicator_->removeFromSuperview();
        indicator_.reset();
    }
    // The old loader is silenced before it is dropped, so a late report for the previous address
    // cannot replace the new picture.
    if (netImageData_) netImageData_->cancel();
    netImageData_.reset();

    std::weak_ptr<QNNetImageDataDelegate> weakSelf;
    if (auto self = weak_from_this().lock()) {
        // The aliasing constructor shares ownership with the view while pointing at its delegate
        // base, so the weak pointer expires together with the view. A view not owned by a
        // shared_ptr passes an empty one and hears no report.
        weakSelf = std::shared_ptr<QNNetImageDataDelegate>(self, static_cast<QNNetImageDataDelegate*>(this));
    }
    netImageData_ = QNNetImageData::initWithURL(url, defaultImg, weakSelf, Json::object());
    setImage(netImageData_->img());
    setFrame(frame);
    if (netImageData_->isLoadingData()) {
        indicator_ = std::make_shared<platform::ui::Spinner>(platform::ui::SpinnerStyle::Gray);
        auto f = indicator_->frame();
        // Centres the spinner: in a frame 100 wide, a spinner 20 wide starts at 50 - 10 = 40.
        indicator_->setFrame({frame.width / 2 - f.width / 2, frame.height / 2 - f.height / 2, f.width, f.height});
        indicator_->setAlpha(1.0);
        addSubview(indicator_);
        indicator_->startAnimating();
    }
}

void QNNetImageView::onReceivedImgData(const Json& userInfo, bool success) {
    if (success) {
        std::string path = userInfo.value("filepath", "");
        // When the file holds no usable picture, as after an error page, the default stays in
        // place.
        if (auto img = QNImageCache::imageAtPath(path, netImageData_ ? netImageData_->requestUrl() : path)) {
            setImage(std::move(img));
            setNeedsLayout();
        }
    }
    // Runs on success and on failure alike, so the spinner never outlasts the load.
    if (indicator_) indicator_->stopAnimating();
}
