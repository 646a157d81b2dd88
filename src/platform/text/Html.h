#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

namespace detail {
struct HtmlDocHolder;
struct HtmlScanState;
}

// A node of a parsed HTML document: an element, an attribute or a text node.
// It keeps its document alive, so nodes may outlive the HtmlDocument they came from.
class HtmlNode {
public:
    // Element or attribute name; the parser lowercases element names.
    std::string name() const;
    bool isElement() const;
    // An attribute of an element, matched without regard to case; nothing when absent.
    std::optional<std::string> attr(std::string_view attrName) const;
    // All attributes of an element, in document order.
    std::vector<std::pair<std::string, std::string>> attributes() const;
    // The text content: for an element all text below it, for an attribute its value.
    std::string text() const;
    // Element children in document order.
    std::vector<HtmlNode> children() const;
    std::optional<HtmlNode> parent() const;
    // An XPath expression evaluated with this node as the context node.
    std::vector<HtmlNode> xpath(std::string_view expr) const;
    // Calls visit with each element below this one named elementName, in
    // document order: what xpath(".//name") selects, read in one walk of the
    // tree and with no node set, for elements that may number in the
    // thousands. The node handed to visit is only valid during the call.
    void eachDescendant(std::string_view elementName, const std::function<void(const HtmlNode&)>& visit) const;

private:
    friend class HtmlDocument;
    friend struct detail::HtmlDocHolder;
    HtmlNode(std::shared_ptr<const detail::HtmlDocHolder> doc, void* node) : doc_(std::move(doc)), node_(node) {}
    std::shared_ptr<const detail::HtmlDocHolder> doc_;
    void* node_ = nullptr;  // xmlNode owned by doc_
};

// A forgiving parse of an HTML page held as UTF-8. The encoding is fixed, so a
// <meta charset> in the page cannot switch the decoding halfway; bytes that are
// not UTF-8 are read as U+FFFD. Nothing is fetched from the network.
class HtmlDocument {
public:
    // Nothing only for an empty text; any other text gives a document.
    static std::optional<HtmlDocument> parse(std::string_view utf8, std::string_view baseUrl = "");

    // Nodes selected by an XPath expression over the whole document; empty for
    // an invalid expression or one that does not select nodes.
    std::vector<HtmlNode> xpath(std::string_view expr) const;
    std::optional<HtmlNode> root() const;
    // Calls visit with each element of the document named elementName, in
    // document order: what xpath("//name") selects, without the XPath
    // machinery. The node handed to visit is only valid during the call.
    void eachElement(std::string_view elementName, const std::function<void(const HtmlNode&)>& visit) const;

private:
    std::shared_ptr<const detail::HtmlDocHolder> doc_;
};

// The attributes of an element as a scan of the page hands them over.
class HtmlAttributes {
public:
    // As HtmlNode::attr reads them: matched without regard to case, the
    // first of a name; an attribute written without a value reads as "".
    std::optional<std::string_view> get(std::string_view attrName) const;

private:
    friend struct detail::HtmlScanState;
    explicit HtmlAttributes(const unsigned char* const* atts) : atts_(atts) {}
    const unsigned char* const* atts_;  // name, value, ..., null: the parser's
};

// What a scan of a page meets: each element as it opens and as it closes,
// in document order. The views are valid during the call only.
struct HtmlScanVisitor {
    std::function<void(std::string_view name, const HtmlAttributes& attributes)> open;
    std::function<void(std::string_view name)> close;
};

// The elements of a page, one pass of the parser HtmlDocument::parse uses
// (the same decoding, repairs and implied elements), without building the
// tree: an element opens inside every element open at the time, as it sits
// in the parsed document. A page the tree holds otherwise gives false part
// way, and only HtmlDocument::parse reads it as the tree does: a misplaced
// <html>, <head> or <body> (the tree moves its attributes onto another
// element), a prefixed name (the tree keeps the part after the colon),
// markup after the root has closed (the tree hangs it under that root),
// nesting deeper than the tree takes, and an empty text.
bool scanHtml(std::string_view utf8, const HtmlScanVisitor& visitor);

}  // namespace platform
