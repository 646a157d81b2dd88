#pragma once

// The elements of a page as lines "depth name attributes", read from the
// parsed tree and from a scan, for tests that hold the scan to the tree.

#include <optional>
#include <string>
#include <vector>

#include "platform/text/Html.h"

namespace html_order {

// The attributes the readers look at.
inline const char* const kAttributes[] = {"name", "id", "action", "value", "href", "type"};

inline std::string line(size_t depth, const std::string& name,
                        const std::vector<std::optional<std::string>>& attributes) {
    std::string out = std::to_string(depth) + " " + name;
    for (size_t i = 0; i < attributes.size(); ++i) {
        if (attributes[i]) out += std::string(" ") + kAttributes[i] + "=[" + *attributes[i] + "]";
    }
    return out;
}

// Nothing when the page gives no tree.
inline std::optional<std::vector<std::string>> fromTree(const std::string& page) {
    std::optional<platform::HtmlDocument> doc = platform::HtmlDocument::parse(page);
    if (!doc) return std::nullopt;
    std::vector<std::string> out;
    for (const platform::HtmlNode& element : doc->xpath("//*")) {
        size_t depth = 1;
        for (auto up = element.parent(); up; up = up->parent()) ++depth;
        std::vector<std::optional<std::string>> attributes;
        for (const char* a : kAttributes) attributes.push_back(element.attr(a));
        out.push_back(line(depth, element.name(), attributes));
    }
    return out;
}

// Nothing when the scan cannot follow the page.
inline std::optional<std::vector<std::string>> fromScan(const std::string& page) {
    std::vector<std::string> out;
    size_t depth = 0;
    platform::HtmlScanVisitor visitor;
    visitor.open = [&](std::string_view name, const platform::HtmlAttributes& given) {
        ++depth;
        std::vector<std::optional<std::string>> attributes;
        for (const char* a : kAttributes) {
            std::optional<std::string_view> value = given.get(a);
            attributes.push_back(value ? std::optional<std::string>(std::string(*value)) : std::nullopt);
        }
        out.push_back(line(depth, std::string(name), attributes));
    };
    visitor.close = [&](std::string_view) { --depth; };
    if (!platform::scanHtml(page, visitor)) return std::nullopt;
    return out;
}

}  // namespace html_order
