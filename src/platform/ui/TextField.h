#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Controls.h"

namespace platform::ui {

enum class KeyboardType { Default, ASCIICapable, NumbersAndPunctuation, URL, NumberPad, PhonePad, NamePhonePad, EmailAddress, DecimalPad };
enum class ReturnKeyType { Default, Go, Next, Search, Send, Done };
enum class ViewMode { Never, WhileEditing, UnlessEditing, Always };
enum class BorderStyle { None, Line, Bezel, RoundedRect };

class TextField;
class TextView;

// Optional operations do what the platform does without a delegate.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) {}
    virtual bool textFieldShouldEndEditing(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) {}
    // range and lengths count characters (code points).
    virtual bool textFieldShouldChangeCharacters(TextField&, Range, const std::string&) { return true; }
    virtual bool textFieldShouldClear(TextField&) { return true; }
    virtual bool textFieldShouldReturn(TextField&) { return true; }
};

class TextField : public Control {
public:
    explicit TextField(Rect frame = {});
    std::string kind() const override { return "TextField"; }

    // Setting the text in code asks no delegate and sends nothing.
    const std::string& text() const { return text_; }
    void setText(std::string t) { update(text_, std::move(t)); }
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string p) { update(placeholder_, std::move(p)); }
    Font font() const { return font_; }
    void setFont(Font f) { update(font_, std::move(f)); }
    Color textColor() const { return textColor_; }
    void setTextColor(Color c) { update(textColor_, c); }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a) { update(alignment_, a); }
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool s) { update(secure_, s); }
    KeyboardType keyboardType() const { return keyboard_; }
    void setKeyboardType(KeyboardType k) { keyboard_ = k; }
    ReturnKeyType returnKeyType() const { return returnKey_; }
    void setReturnKeyType(ReturnKeyType r) { returnKey_ = r; }
    bool autocorrection() const { return autocorrection_; }
    void setAutocorrection(bool a) { autocorrection_ = a; }
    ViewMode clearButtonMode() const { return clearMode_; }
    void setClearButtonMode(ViewMode m) { update(clearMode_, m); }
    bool clearsOnBeginEditing() const { return clearsOnBegin_; }
    void setClearsOnBeginEditing(bool c) { clearsOnBegin_ = c; }
    BorderStyle borderStyle() const { return border_; }
    void setBorderStyle(BorderStyle b) { update(border_, b); }

    // Side views are laid inside the field and shown by their mode.
    ViewPtr leftView() const { return leftView_; }
    void setLeftView(ViewPtr v);
    ViewMode leftViewMode() const { return leftMode_; }
    void setLeftViewMode(ViewMode m);
    ViewPtr rightView() const { return rightView_; }
    void setRightView(ViewPtr v);
    ViewMode rightViewMode() const { return rightMode_; }
    void setRightViewMode(ViewMode m);
    // The part of the bounds where the text goes: less the side views shown.
    Rect textRect() const;

    // The bar above the keyboard, and a view in the keyboard's place.
    ViewPtr inputAccessoryView() const { return accessory_; }
    void setInputAccessoryView(ViewPtr v) { update(accessory_, std::move(v)); }
    ViewPtr inputView() const { return inputView_; }
    void setInputView(ViewPtr v) { update(inputView_, std::move(v)); }

    std::weak_ptr<TextFieldDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<TextFieldDelegate> d) { delegate_ = std::move(d); }

    bool isEditing() const { return isFirstResponder(); }

    // Typing, as the keyboard does it: each insertion asks the delegate,
    // then sends EditingChanged.
    void insertText(const std::string& s);
    void deleteBackward();
    // Replaces a range as the keyboard does (a selection typed over), asking
    // the delegate; false when it refused.
    bool editText(Range r, const std::string& s) { return replace(r, s); }
    // The clear button.
    void clear();
    // The return key: asks the delegate, then sends EditingDidEndOnExit
    // (which ends editing) when it agreed.
    void pressReturn();

    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool handleTap(Point p) override;
    std::string visibleText() const override;
    void layoutSubviews() override;

    void drawRect(GraphicsContext& ctx, Rect rect) override;
    // Drawing that replaces that of every text field (an application may add
    // its own look to all of them at once).
    using DrawHook = std::function<void(TextField&, GraphicsContext&, Rect)>;
    static void setDrawHook(DrawHook hook);

private:
    bool sideShown(ViewMode m) const;
    bool replace(Range r, const std::string& s);
    std::string text_;
    std::string placeholder_;
    Font font_ = Font::system(17);
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Left;
    bool secure_ = false;
    KeyboardType keyboard_ = KeyboardType::Default;
    ReturnKeyType returnKey_ = ReturnKeyType::Default;
    bool autocorrection_ = true;
    ViewMode clearMode_ = ViewMode::Never;
    bool clearsOnBegin_ = false;
    BorderStyle border_ = BorderStyle::None;
    ViewPtr leftView_, rightView_;
    ViewMode leftMode_ = ViewMode::Never, rightMode_ = ViewMode::Never;
    ViewPtr accessory_, inputView_;
    std::weak_ptr<TextFieldDelegate> delegate_;
};

class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(TextView&) { return true; }
    virtual void textViewDidBeginEditing(TextView&) {}
    virtual bool textViewShouldEndEditing(TextView&) { return true; }
    virtual void textViewDidEndEditing(TextView&) {}
    virtual bool textViewShouldChangeText(TextView&, Range, const std::string&) { return true; }
    virtual void textViewDidChange(TextView&) {}
};

// Multi-line text, editable or read-only.
class TextView : public View {
public:
    explicit TextView(Rect frame = {});
    std::string kind() const override { return "TextView"; }

    const std::string& text() const { return text_; }
    void setText(std::string t) { update(text_, std::move(t)); }
    Font font() const { return font_; }
    void setFont(Font f) { update(font_, std::move(f)); }
    Color textColor() const { return textColor_; }
    void setTextColor(Color c) { update(textColor_, c); }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a) { update(alignment_, a); }
    bool isEditable() const { return editable_; }
    void setEditable(bool e) { update(editable_, e); }
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool s) { scrollEnabled_ = s; }
    KeyboardType keyboardType() const { return keyboard_; }
    void setKeyboardType(KeyboardType k) { keyboard_ = k; }
    ReturnKeyType returnKeyType() const { return returnKey_; }
    void setReturnKeyType(ReturnKeyType r) { returnKey_ = r; }
    ViewPtr inputAccessoryView() const { return accessory_; }
    void setInputAccessoryView(ViewPtr v) { update(accessory_, std::move(v)); }
    std::weak_ptr<TextViewDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<TextViewDelegate> d) { delegate_ = std::move(d); }

    // Typing; the return key inserts "\n" through the same path.
    void insertText(const std::string& s);
    void deleteBackward();
    bool editText(Range r, const std::string& s) { return replace(r, s); }

    bool canBecomeFirstResponder() const override { return editable_; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool handleTap(Point p) override;
    std::string visibleText() const override { return text_; }

private:
    bool replace(Range r, const std::string& s);
    std::string text_;
    Font font_ = Font::system(12);
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Left;
    bool editable_ = true;
    bool scrollEnabled_ = true;
    KeyboardType keyboard_ = KeyboardType::Default;
    ReturnKeyType returnKey_ = ReturnKeyType::Default;
    ViewPtr accessory_;
    std::weak_ptr<TextViewDelegate> delegate_;
};

}  // namespace platform::ui
