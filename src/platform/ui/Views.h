#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/View.h"

namespace platform::ui {

// A picture: a name from the image catalogue with its size, or the bytes of
// a downloaded picture under its address.
struct Image {
    std::string name;
    Size size;
    std::shared_ptr<const std::string> data;

    // The catalogued picture of that name; nothing when the catalogue has
    // no such name.
    static std::optional<Image> named(const std::string& name);
    // Replaces the catalogue lookup (tests; the application uses the
    // ImageCatalog of the resources).
    using Catalog = std::function<std::optional<Size>(const std::string&)>;
    static void setCatalog(Catalog catalog);

    bool operator==(const Image& o) const { return name == o.name && size == o.size && data == o.data; }
};

// The size of the catalogued picture of that name; zero when the catalogue
// has no such name.
Size imageSize(const std::string& name);

enum class LineBreakMode { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

class Label : public View {
public:
    explicit Label(Rect frame = {}, std::string text = "");
    std::string kind() const override { return "Label"; }

    const std::string& text() const { return text_; }
    void setText(std::string t) {
        if (t == text_) return;
        text_ = std::move(t);
        DisplayChanges::noteText(*this);
    }
    Font font() const { return font_; }
    void setFont(Font f) { update(font_, std::move(f)); }
    Color textColor() const { return textColor_; }
    void setTextColor(Color c) { update(textColor_, c); }
    Color highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(Color c) { update(highlightedTextColor_, c); }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a) { update(alignment_, a); }
    // 0 means as many lines as the text needs.
    int numberOfLines() const { return lines_; }
    void setNumberOfLines(int n) { update(lines_, n); }
    LineBreakMode lineBreakMode() const { return lineBreak_; }
    void setLineBreakMode(LineBreakMode m) { update(lineBreak_, m); }
    Color shadowColor() const { return shadowColor_; }
    void setShadowColor(Color c) { update(shadowColor_, c); }
    Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(Size s) { update(shadowOffset_, s); }

    std::string visibleText() const override { return text_; }
    Size sizeThatFits(Size limit) const override;

private:
    friend class DisplayChanges;
    std::string text_;
    // Where DisplayChanges lists the label, and at which revision.
    uint64_t listedAt_ = 0;
    size_t listIndex_ = 0;
    Font font_ = Font::system(17);
    Color textColor_ = Color::black();
    Color highlightedTextColor_ = Color::clear();
    TextAlignment alignment_ = TextAlignment::Left;
    int lines_ = 1;
    LineBreakMode lineBreak_ = LineBreakMode::TruncateTail;
    Color shadowColor_ = Color::clear();
    Size shadowOffset_{0, -1};
};

// Shows a catalogued picture, or a picture fetched from a web address with
// a placeholder until it arrives.
class ImageView : public View {
public:
    explicit ImageView(Rect frame = {});
    // Sized to the picture, at the origin.
    explicit ImageView(std::optional<Image> image);
    ~ImageView() override;
    std::string kind() const override { return "ImageView"; }

    const std::optional<Image>& image() const { return image_; }
    void setImage(std::optional<Image> image) { update(image_, std::move(image)); }
    void setImageNamed(const std::string& name) { update(image_, Image::named(name)); }
    const std::optional<Image>& highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(std::optional<Image> image) { update(highlightedImage_, std::move(image)); }

    // Shows the placeholder now and the picture at the address once it has
    // been fetched; a later call (or setImage) supersedes an unfinished one.
    void setImageURL(const std::string& url, std::optional<Image> placeholder);
    const std::string& imageURL() const { return imageURL_; }
    // The name of the placeholder the last setImageURL showed.
    const std::string& placeholderName() const { return placeholderName_; }
    bool isLoadingImage() const { return static_cast<bool>(cancelLoad_); }

    // How pictures at web addresses are fetched: calls done (on the main
    // loop) with the picture or nothing, and returns a function that cancels.
    using Loader = std::function<std::function<void()>(const std::string& url,
                                                       std::function<void(std::optional<Image>)> done)>;
    static void setLoader(Loader loader);

    Size sizeThatFits(Size) const override { return image_ ? image_->size : Size{}; }

private:
    std::optional<Image> image_;
    std::optional<Image> highlightedImage_;
    std::string imageURL_;
    std::string placeholderName_;
    std::function<void()> cancelLoad_;
    uint64_t loadSeq_ = 0;
};

enum class SpinnerStyle { WhiteLarge, White, Gray };

// The activity spinner.
class Spinner : public View {
public:
    explicit Spinner(SpinnerStyle style = SpinnerStyle::White);
    Spinner(Rect frame, SpinnerStyle style);
    std::string kind() const override { return "Spinner"; }

    SpinnerStyle style() const { return style_; }
    void setStyle(SpinnerStyle s) { update(style_, s); }
    Color color() const { return color_; }
    void setColor(Color c) { update(color_, c); }
    bool isAnimating() const { return animating_; }
    void startAnimating();
    void stopAnimating();
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool h);

private:
    SpinnerStyle style_;
    Color color_ = Color::white();
    bool animating_ = false;
    bool hidesWhenStopped_ = true;
};

}  // namespace platform::ui
