#include "platform/text/Html.h"

#include <cstring>
#include <mutex>

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>

#include "platform/text/Charset.h"
#include "platform/text/Strings.h"

namespace platform {

namespace detail {

struct HtmlDocHolder {
    xmlDocPtr doc = nullptr;
    // Made on the first search and kept: making one registers every XPath
    // function anew. Copies of a document may search from several threads.
    mutable std::mutex xpathMu;
    mutable xmlXPathContextPtr xpathContext = nullptr;

    ~HtmlDocHolder() {
        if (xpathContext) xmlXPathFreeContext(xpathContext);
        if (doc) xmlFreeDoc(doc);
    }

    static std::vector<HtmlNode> evaluate(const std::shared_ptr<const HtmlDocHolder>& holder, xmlNodePtr context,
                                          std::string_view expr) {
        std::vector<HtmlNode> out;
        if (!holder || !holder->doc || expr.empty()) return out;
        std::string e(expr);
        std::lock_guard<std::mutex> lock(holder->xpathMu);
        xmlXPathContextPtr& ctx = holder->xpathContext;
        if (!ctx) {
            ctx = xmlXPathNewContext(holder->doc);
            if (!ctx) return out;
            // Bad expressions are an ordinary empty result, not noise on stderr.
            ctx->error = [](void*, xmlErrorPtr) {};
        }
        // As a new context starts: the document, or the given node.
        ctx->node = context;
        ctx->contextSize = -1;
        ctx->proximityPosition = -1;
        xmlXPathObjectPtr result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(e.c_str()), ctx);
        if (result && result->type == XPATH_NODESET && result->nodesetval) {
            xmlNodeSetPtr set = result->nodesetval;
            out.reserve(size_t(set->nodeNr));
            for (int i = 0; i < set->nodeNr; ++i) {
                xmlNodePtr n = set->nodeTab[i];
                // Namespace nodes in a node set are copies freed with the set.
                if (!n || n->type == XML_NAMESPACE_DECL) continue;
                out.push_back(HtmlNode(holder, n));
            }
        }
        if (result) xmlXPathFreeObject(result);
        return out;
    }
};

}  // namespace detail

namespace {

xmlNodePtr asNode(void* p) { return static_cast<xmlNodePtr>(p); }

std::string fromXml(xmlChar* s) {
    if (!s) return std::string();
    std::string out(reinterpret_cast<const char*>(s));
    xmlFree(s);
    return out;
}

}  // namespace

std::string HtmlNode::name() const {
    xmlNodePtr n = asNode(node_);
    return (n && n->name) ? std::string(reinterpret_cast<const char*>(n->name)) : std::string();
}

bool HtmlNode::isElement() const { return node_ && asNode(node_)->type == XML_ELEMENT_NODE; }

std::optional<std::string> HtmlNode::attr(std::string_view attrName) const {
    if (!isElement()) return std::nullopt;
    for (xmlAttrPtr a = asNode(node_)->properties; a; a = a->next) {
        if (!a->name || !equalsIgnoringCase(reinterpret_cast<const char*>(a->name), attrName)) continue;
        // The parser leaves an attribute's value as one text node, read as
        // it is; anything else is put together by libxml2.
        const xmlNode* value = a->children;
        if (!value) return std::string();
        if (!value->next && value->type == XML_TEXT_NODE && value->content)
            return std::string(reinterpret_cast<const char*>(value->content));
        return fromXml(xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(a)));
    }
    return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> HtmlNode::attributes() const {
    std::vector<std::pair<std::string, std::string>> out;
    if (!isElement()) return out;
    for (xmlAttrPtr a = asNode(node_)->properties; a; a = a->next) {
        out.emplace_back(std::string(reinterpret_cast<const char*>(a->name)),
                         fromXml(xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(a))));
    }
    return out;
}

std::string HtmlNode::text() const {
    if (!node_) return std::string();
    return fromXml(xmlNodeGetContent(asNode(node_)));
}

std::vector<HtmlNode> HtmlNode::children() const {
    std::vector<HtmlNode> out;
    if (!isElement()) return out;
    for (xmlNodePtr c = asNode(node_)->children; c; c = c->next) {
        if (c->type == XML_ELEMENT_NODE) out.push_back(HtmlNode(doc_, c));
    }
    return out;
}

std::optional<HtmlNode> HtmlNode::parent() const {
    if (!node_) return std::nullopt;
    xmlNodePtr p = asNode(node_)->parent;
    if (!p || p->type != XML_ELEMENT_NODE) return std::nullopt;
    return HtmlNode(doc_, p);
}

std::vector<HtmlNode> HtmlNode::xpath(std::string_view expr) const {
    return detail::HtmlDocHolder::evaluate(doc_, asNode(node_), expr);
}

void HtmlNode::eachDescendant(std::string_view elementName, const std::function<void(const HtmlNode&)>& visit) const {
    xmlNodePtr top = asNode(node_);
    if (!top) return;
    // One node handed to every call, pointed at each match in turn.
    HtmlNode at(doc_, nullptr);
    // Depth first, in document order, without recursion: a page may nest
    // deeper than a thread's stack would allow.
    xmlNodePtr n = top->children;
    while (n) {
        if (n->type == XML_ELEMENT_NODE && n->name &&
            std::string_view(reinterpret_cast<const char*>(n->name)) == elementName) {
            at.node_ = n;
            visit(at);
        }
        if (n->type == XML_ELEMENT_NODE && n->children) {
            n = n->children;
            continue;
        }
        while (n && n != top && !n->next) n = n->parent;
        if (!n || n == top) break;
        n = n->next;
    }
}

namespace {

// The page as the parser is handed it, with the parser set up once.
// libxml2 drops to Latin-1 at the first bad byte, which would garble the
// rest of the page; it is made valid UTF-8 first (into `repaired`).
std::string_view readyForParser(std::string_view utf8, std::string& repaired) {
    static std::once_flag initOnce;
    std::call_once(initOnce, [] { xmlInitParser(); });
    if (Charset::isValidUtf8(utf8)) return utf8;
    repaired = Charset::toUtf8(utf8, "UTF-8").value_or(std::string());
    return repaired;
}

}  // namespace

std::optional<HtmlDocument> HtmlDocument::parse(std::string_view utf8, std::string_view baseUrl) {
    std::string repaired;
    utf8 = readyForParser(utf8, repaired);
    if (utf8.size() > size_t(INT32_MAX)) return std::nullopt;
    static const char kEmpty[] = "";
    std::string url(baseUrl);
    xmlDocPtr doc = htmlReadMemory(utf8.empty() ? kEmpty : utf8.data(), int(utf8.size()),
                                   url.empty() ? nullptr : url.c_str(), "UTF-8",
                                   HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                                       HTML_PARSE_IGNORE_ENC);
    if (!doc) return std::nullopt;
    auto holder = std::make_shared<detail::HtmlDocHolder>();
    holder->doc = doc;
    HtmlDocument out;
    out.doc_ = std::move(holder);
    return out;
}

std::vector<HtmlNode> HtmlDocument::xpath(std::string_view expr) const {
    return detail::HtmlDocHolder::evaluate(doc_, nullptr, expr);
}

void HtmlDocument::eachElement(std::string_view elementName,
                               const std::function<void(const HtmlNode&)>& visit) const {
    if (!doc_ || !doc_->doc) return;
    // The document starts the walk as a node would: its children are the
    // top of the tree.
    HtmlNode(doc_, reinterpret_cast<xmlNodePtr>(doc_->doc)).eachDescendant(elementName, visit);
}

std::optional<std::string_view> HtmlAttributes::get(std::string_view attrName) const {
    if (!atts_) return std::nullopt;
    for (const unsigned char* const* a = atts_; a[0]; a += 2) {
        if (!equalsIgnoringCase(reinterpret_cast<const char*>(a[0]), attrName)) continue;
        return a[1] ? std::string_view(reinterpret_cast<const char*>(a[1])) : std::string_view();
    }
    return std::nullopt;
}

namespace detail {

struct HtmlScanState {
    const HtmlScanVisitor* visitor = nullptr;
    htmlParserCtxtPtr ctxt = nullptr;
    int depth = 0;
    bool rootClosed = false;
    bool followed = true;

    void stop() {
        followed = false;
        xmlStopParser(ctxt);
    }

    static void open(void* data, const xmlChar* name, const xmlChar** atts) {
        auto* self = static_cast<HtmlScanState*>(data);
        if (!self->followed) return;
        // An element after the root has closed hangs in the tree under the
        // closed root; the tree reads such a page.
        if (self->depth == 0 && self->rootClosed) return self->stop();
        // The tree builder halts the parse past this depth; stopping well
        // before it leaves that to the tree.
        if (++self->depth > kMaxDepth) return self->stop();
        // The tree names an element or attribute by the part of a prefixed
        // name after its colon; the tree reads such a page.
        bool prefixed = std::strchr(reinterpret_cast<const char*>(name), ':') != nullptr;
        for (const xmlChar** a = atts; a && a[0] && !prefixed; a += 2)
            prefixed = std::strchr(reinterpret_cast<const char*>(a[0]), ':') != nullptr;
        if (prefixed) return self->stop();
        if (self->visitor->open)
            self->visitor->open(reinterpret_cast<const char*>(name), HtmlAttributes(atts));
    }
    static void close(void* data, const xmlChar* name) {
        auto* self = static_cast<HtmlScanState*>(data);
        if (!self->followed) return;
        if (--self->depth == 0) self->rootClosed = true;
        if (self->visitor->close) self->visitor->close(reinterpret_cast<const char*>(name));
    }
    // The parser reports a structural repair as an error. One of a misplaced
    // <html>, <head> or <body> moves its attributes onto the element open in
    // the tree, which no event shows; the tree is built for such a page.
    static void error(void* data, xmlErrorPtr err) {
        auto* self = static_cast<HtmlScanState*>(data);
        if (err && err->domain == XML_FROM_HTML && err->code == XML_HTML_STRUCURE_ERROR && self->followed)
            self->stop();
    }

    static constexpr int kMaxDepth = 200;
};

}  // namespace detail

bool scanHtml(std::string_view utf8, const HtmlScanVisitor& visitor) {
    // As HtmlDocument::parse hands the page to the parser.
    std::string repaired;
    utf8 = readyForParser(utf8, repaired);
    if (utf8.empty() || utf8.size() > size_t(INT32_MAX)) return false;
    htmlParserCtxtPtr ctxt = htmlCreateMemoryParserCtxt(utf8.data(), int(utf8.size()));
    if (!ctxt) return false;
    detail::HtmlScanState state;
    state.visitor = &visitor;
    state.ctxt = ctxt;
    // Only the elements are wanted: no document is made, no text kept.
    xmlSAXHandler* sax = ctxt->sax;
    const int initialized = sax->initialized;
    std::memset(sax, 0, sizeof *sax);
    sax->initialized = initialized;
    sax->startElement = &detail::HtmlScanState::open;
    sax->endElement = &detail::HtmlScanState::close;
    ctxt->userData = &state;
    htmlCtxtUseOptions(ctxt, HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                                 HTML_PARSE_IGNORE_ENC);
    if (xmlCharEncodingHandlerPtr utf8Handler = xmlFindCharEncodingHandler("UTF-8")) {
        xmlSwitchToEncoding(ctxt, utf8Handler);
        if (ctxt->input->encoding) xmlFree(const_cast<xmlChar*>(ctxt->input->encoding));
        ctxt->input->encoding = xmlStrdup(reinterpret_cast<const xmlChar*>("UTF-8"));
    }
    // The repairs are reported on this thread's structured channel; the
    // caller's is put back after.
    xmlStructuredErrorFunc callerChannel = xmlStructuredError;
    void* callerContext = xmlStructuredErrorContext;
    xmlSetStructuredErrorFunc(&state, &detail::HtmlScanState::error);
    htmlParseDocument(ctxt);
    xmlSetStructuredErrorFunc(callerContext, callerChannel);
    htmlFreeParserCtxt(ctxt);
    return state.followed;
}

std::optional<HtmlNode> HtmlDocument::root() const {
    if (!doc_ || !doc_->doc) return std::nullopt;
    xmlNodePtr r = xmlDocGetRootElement(doc_->doc);
    if (!r) return std::nullopt;
    return HtmlNode(doc_, r);
}

}  // namespace platform
