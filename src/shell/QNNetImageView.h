#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/loop/OperationQueue.h"
#include "platform/text/Json.h"
#include "platform/ui/Views.h"

// The file cache of pictures from the web: one file per address under
// Library/Caches, named by the MD5 hex of the address's text, holding the
// picture's bytes as downloaded. Only a 2xx reply whose body decodes as a
// picture is written, through a temporary file and a rename, so a file
// there is always a whole picture and two downloads of one address never
// tear it. Pictures come over http and https only, and are at most
// kMaxPictureBytes.
class QNImageCache {
public:
    static constexpr size_t kMaxPictureBytes = 4u * 1024u * 1024u;

    static std::string pathForURL(const std::string& url);
    // The picture in the cache file at path; nothing when it is missing,
    // too large or does not decode.
    static std::optional<platform::ui::Image> imageAtPath(const std::string& path, const std::string& name);
    static bool isWebAddress(const std::string& url);
    // Downloads url on the calling thread and, when the reply is a picture,
    // writes it to path. Transport failures return false; a completed
    // exchange returns true whatever it brought.
    static bool download(const std::string& url, const std::string& path);
    // Makes the cache the loader of every ImageView given a web address.
    static void installAsImageViewLoader();
};

// The process-wide queue of picture downloads: at most 4 run at once, the
// others wait in order.
class QNImageDownloadQueue {
public:
    static void appendToDownloadImgQueue(std::shared_ptr<platform::Operation> request);
    static platform::OperationQueue& queue();
};

class QNNetImageDataDelegate {
public:
    virtual ~QNNetImageDataDelegate() = default;
    // userInfo holds "filepath" and, after a retry, "retryTimes".
    virtual void onReceivedImgData(const platform::Json& userInfo, bool success) = 0;
};

// The loader of one view's current picture: decides at creation between
// the cache, a download and the default picture.
class QNNetImageData : public std::enable_shared_from_this<QNNetImageData> {
public:
    static std::shared_ptr<QNNetImageData> initWithURL(const std::optional<std::string>& url,
                                                       const std::optional<std::string>& defaultImg,
                                                       std::weak_ptr<QNNetImageDataDelegate> delegate,
                                                       platform::Json userInfo);
    ~QNNetImageData();

    // Starts (or restarts) the download.
    void sendRequest();
    // Cancels the download and detaches the delegate; nothing is reported after.
    void cancel();

    const std::optional<platform::ui::Image>& img() const { return img_; }
    bool isLoadingData() const { return isLoadingData_; }
    const std::string& requestUrl() const { return requestUrl_; }
    const platform::Json& requestUserInfo() const { return requestUserInfo_; }

private:
    struct Download;
    void finished(bool transportOk);

    std::optional<platform::ui::Image> img_;
    std::shared_ptr<Download> request_;
    bool isLoadingData_ = false;
    std::weak_ptr<QNNetImageDataDelegate> delegate_;
    std::string requestUrl_;
    platform::Json requestUserInfo_ = platform::Json::object();
};

// An image view that shows the picture at a web address: from the cache at
// once, else the default picture with a spinner until the download lands.
class QNNetImageView : public platform::ui::ImageView, public QNNetImageDataDelegate {
public:
    explicit QNNetImageView(platform::ui::Rect frame = {});
    ~QNNetImageView() override;

    // Replaces whatever the view was loading or showing.
    void reloadWithURL(const std::optional<std::string>& url, const std::optional<std::string>& defaultImg,
                       platform::ui::Rect frame);
    void onReceivedImgData(const platform::Json& userInfo, bool success) override;

    std::shared_ptr<platform::ui::Spinner> indicator() const { return indicator_; }
    std::shared_ptr<QNNetImageData> netImageData() const { return netImageData_; }

private:
    std::shared_ptr<platform::ui::Spinner> indicator_;
    std::shared_ptr<QNNetImageData> netImageData_;
};
