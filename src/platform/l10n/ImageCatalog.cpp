/*
 * Loads image sizes from a JSON table into a map and answers lookups by name. Both constructors
 * pass their table to fill(), the only code that writes the map; after that, lookups only read it.
 * A file that can't be used leaves the catalog empty, with the reason kept in loadError_.
 */
#include "platform/l10n/ImageCatalog.h"

#include <cstdio>

#include "platform/l10n/ResourceTable.h"
#include "platform/store/AppPaths.h"

namespace platform {

const ImageCatalog& ImageCatalog::shared() {
    // Never freed, so static destructors may still look up sizes.
    static const ImageCatalog* c = new ImageCatalog(AppPaths::resourcesDir() + "/images.json");
    return *c;
}

ImageCatalog::ImageCatalog(const std::string& file) {
    std::optional<Json> table = readResourceTable(file, loadError_);
    if (!table) {
        std::fprintf(stderr, "ImageCatalog: %s\n", loadError_.c_str());
        return;
    }
    fill(*table);
}

ImageCatalog::ImageCatalog(const Json& table) {
    if (table.is_object()) fill(table);
}

void ImageCatalog::fill(const Json& table) {
    for (auto it = table.begin(); it != table.end(); ++it) {
        const Json& entry = *it;
        if (!entry.is_object()) continue;
        auto w = entry.find("width");
        auto h = entry.find("height");
        if (w == entry.end() || h == entry.end() || !w->is_number() || !h->is_number()) {
            std::fprintf(stderr, "ImageCatalog: entry \"%s\" lacks a numeric width or height\n", it.key().c_str());
            continue;
        }
        images_[it.key()] = ImageSize{w->get<double>(), h->get<double>()};
    }
}

std::optional<ImageSize> ImageCatalog::size(const std::string& name) const {
    // The exact name wins, then the name with ".png" added, then with it removed: "logo" finds
    // "logo.png", and "logo.png" finds "logo". The length test keeps a bare ".png" from becoming
    // an empty name.
    static const std::string kPng = ".png";
    auto it = images_.find(name);
    if (it == images_.end()) it = images_.find(name + kPng);
    if (it == images_.end() && name.size() > kPng.size() && name.ends_with(kPng)) {
        it = images_.find(name.substr(0, name.size() - kPng.size()));
    }
    if (it == images_.end()) return std::nullopt;
    return it->second;
}

std::vector<std::string> ImageCatalog::names() const {
    std::vector<std::string> out;
    for (const auto& [name, size] : images_) out.push_back(name);
    return out;
}

}  // namespace platform
