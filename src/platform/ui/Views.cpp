/*
 * Supplies pictures, measures text and drives a busy indicator. Picture names go to an installed
 * catalogue or else the resource one; web addresses go to an installed loader or else a plain HTTP
 * fetch. Both hooks are process-wide, share one mutex and are copied out before being called. An
 * image view shows its placeholder first and numbers its loads, so a late answer to a load that a
 * newer one replaced is dropped.
 */
#include "platform/ui/Views.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/l10n/ImageCatalog.h"
#include "platform/loop/MainLoop.h"
#include "platform/net/CookieJar.h"
#include "platform/net/Http.h"

namespace platform::ui {

namespace {

std::mutex gHooksMu;
Image::Catalog gCatalog;
ImageView::Loader gLoader;

std::optional<Size> catalogSize(const std::string& name) {
    Image::Catalog catalog;
    {
        std::lock_guard<std::mutex> lock(gHooksMu);
        // The copy is called after the lock is released: a catalogue that itself called setCatalog
        // would otherwise block on the mutex this thread already holds.
        catalog = gCatalog;
    }
    if (catalog) return catalog(name);
    auto s = ImageCatalog::shared().size(name);
    if (!s) return std::nullopt;
    return Size{s->width, s->height};
}

// The platform's plain fetch of a picture: the bytes, no cache (the
// application brings its own cached loader where it wants one).
std::function<void()> httpLoad(const std::string& url, std::function<void(std::optional<Image>)> done) {
    HttpRequest req;
    req.url = url;
    req.cookieJar = CookieJar::shared();
    auto task = Http::start(req, [url, done](const HttpResponse& r) {
        // A 404 with an error page and a 200 with an empty body both count as no picture.
        if (!r.ok() || r.status < 200 || r.status >= 300 || r.body.empty()) {
            done(std::nullopt);
            return;
        }
        Image img;
        img.name = url;
        // The bytes are not decoded here, so size keeps its default. Copies of the Image share the
        // bytes, and equality compares the pointer, so two downloads of one address are unequal.
        img.data = std::make_shared<const std::string>(r.body);
        done(img);
    });
    return [task] { task->cancel(); };
}

}  // namespace

std::optional<Image> Image::named(const std::string& name) {
    if (name.empty()) return std::nullopt;
    auto size = catalogSize(name);
    if (!size) return std::nullopt;
    return Image{name, *size, nullptr};
}

void Image::setCatalog(Catalog catalog) {
    std::lock_guard<std::mutex> lock(gHooksMu);
    gCatalog = std::move(catalog);
}

Size imageSize(const std::string& name) {
    std::optional<Image> image = Image::named(name);
    return image ? image->size : Size{};
}

Label::Label(Rect frame, std::string text) : View(frame), text_(std::move(text)) {
    setUserInteractionEnabled(false);
}

Size Label::sizeThatFits(Size limit) const {
    // An estimate: Latin characters about half the font size wide, wide
    // characters the full size.
    const double lineH = std::ceil(font_.size * 1.2);
    // The limit is ignored for a single line. At font size 17 and display width 10 this gives 93.5
    // rounded up to 94, by 21 high.
    if (lines_ == 1) return {std::ceil(displayWidth(text_) * font_.size * 0.55), lineH};
    // Each line break starts a line of its own.
    double widest = 0;
    int n = 0;
    size_t from = 0;
    while (true) {
        const size_t end = text_.find('\n', from);
        const double w = displayWidth(text_.substr(from, end == std::string::npos ? end : end - from)) * font_.size * 0.55;
        widest = std::max(widest, w);
        n += limit.width > 0 && w > limit.width ? static_cast<int>(std::ceil(w / limit.width)) : 1;
        if (end == std::string::npos) break;
        from = end + 1;
    }
    if (lines_ > 0) n = std::min(n, lines_);
    if (limit.width > 0 && widest > limit.width) return {limit.width, lineH * n};
    return {std::ceil(widest), lineH * n};
}

ImageView::ImageView(Rect frame) : View(frame) { setUserInteractionEnabled(false); }

ImageView::ImageView(std::optional<Image> image) : View(Rect{}), image_(std::move(image)) {
    setUserInteractionEnabled(false);
    if (image_) setFrame({0, 0, image_->size.width, image_->size.height});
}

ImageView::~ImageView() {
    if (cancelLoad_) cancelLoad_();
}

void ImageView::setImageURL(const std::string& url, std::optional<Image> placeholder) {
    if (cancelLoad_) {
        // The member is cleared before the call, so a cancel function that comes back into this
        // view finds no load to cancel twice.
        auto c = std::move(cancelLoad_);
        cancelLoad_ = nullptr;
        c();
    }
    imageURL_ = url;
    placeholderName_ = placeholder ? placeholder->name : "";
    image_ = std::move(placeholder);
    DisplayChanges::noteChange();
    if (url.empty()) return;
    Loader loader;
    {
        std::lock_guard<std::mutex> lock(gHooksMu);
        loader = gLoader;
    }
    if (!loader) loader = httpLoad;
    uint64_t seq = ++loadSeq_;
    // Shared with the callback, which may run inside the loader call or long after this method has
    // returned.
    auto finished = std::make_shared<bool>(false);
    std::weak_ptr<View> weak = weak_from_this();
    auto cancel = loader(url, [weak, seq, finished](std::optional<Image> img) {
        *finished = true;
        auto self = std::static_pointer_cast<ImageView>(weak.lock());
        if (!self || self->loadSeq_ != seq) return;
        self->cancelLoad_ = nullptr;
        // A failed load leaves the placeholder showing.
        if (img) self->setImage(std::move(img));
    });
    // A loader may answer before it returns; then there is nothing to cancel.
    if (!*finished) cancelLoad_ = std::move(cancel);
}

void ImageView::setLoader(Loader loader) {
    std::lock_guard<std::mutex> lock(gHooksMu);
    gLoader = std::move(loader);
}

Spinner::Spinner(SpinnerStyle style) : Spinner(Rect{0, 0, style == SpinnerStyle::WhiteLarge ? 37.0 : 20.0, style == SpinnerStyle::WhiteLarge ? 37.0 : 20.0}, style) {}

Spinner::Spinner(Rect frame, SpinnerStyle style) : View(frame), style_(style) {
    setUserInteractionEnabled(false);
    // The other styles keep the white default. Only construction picks a colour from the style;
    // setStyle leaves it alone.
    if (style == SpinnerStyle::Gray) color_ = Color::gray();
    setHidden(true);
}

void Spinner::startAnimating() {
    update(animating_, true);
    if (hidesWhenStopped_) setHidden(false);
}

void Spinner::stopAnimating() {
    update(animating_, false);
    if (hidesWhenStopped_) setHidden(true);
}

void Spinner::setHidesWhenStopped(bool h) {
    hidesWhenStopped_ = h;
    if (h && !animating_) setHidden(true);
    // Turning the option off reveals even a stopped spinner.
    if (!h) setHidden(false);
}

}  // namespace platform::ui
