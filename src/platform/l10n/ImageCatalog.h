#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/text/Json.h"

namespace platform {

struct ImageSize {
    double width = 0;
    double height = 0;
    bool operator==(const ImageSize&) const = default;
};

// The images the application ships, by name, with their sizes in points,
// read from resources/images.json ({"logo.png": {"width": 40, "height": 40}}).
// A name is found with or without its ".png", as the phone finds images.
class ImageCatalog {
public:
    static const ImageCatalog& shared();

    explicit ImageCatalog(const std::string& file);
    explicit ImageCatalog(const Json& table);

    std::optional<ImageSize> size(const std::string& name) const;
    bool has(const std::string& name) const { return size(name).has_value(); }
    std::vector<std::string> names() const;
    // Why the file could not be used (see readResourceTable); empty when it was.
    const std::string& loadError() const { return loadError_; }

private:
    void fill(const Json& table);
    std::map<std::string, ImageSize> images_;
    std::string loadError_;
};

}  // namespace platform
