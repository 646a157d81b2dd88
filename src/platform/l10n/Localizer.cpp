/*
 * Turns keys into display texts through a map filled once, at construction. The file constructor
 * reads through readResourceTable() and the other takes a parsed table; both end in fill().
 * localized() is the shortcut to the shared instance.
 */
#include "platform/l10n/Localizer.h"

#include <cstdio>

#include "platform/l10n/ResourceTable.h"
#include "platform/store/AppPaths.h"

namespace platform {

const Localizer& Localizer::shared() {
    static const Localizer* l = new Localizer(AppPaths::resourcesDir() + "/strings/zh-Hans.json");
    return *l;
}

Localizer::Localizer(const std::string& file) {
    std::optional<Json> table = readResourceTable(file, loadError_);
    if (!table) {
        // Every lookup then answers its key: readable, if not pretty.
        std::fprintf(stderr, "Localizer: %s\n", loadError_.c_str());
        return;
    }
    fill(*table);
}

Localizer::Localizer(const Json& table) {
    if (table.is_object()) fill(table);
}

void Localizer::fill(const Json& table) {
    for (auto it = table.begin(); it != table.end(); ++it) {
        // A value that isn't a string is skipped without a message, so text() answers its key and
        // has() says false.
        if (it->is_string()) texts_[it.key()] = it->get<std::string>();
    }
}

std::string Localizer::text(const std::string& key) const {
    auto it = texts_.find(key);
    return it != texts_.end() ? it->second : key;
}

bool Localizer::has(const std::string& key) const { return texts_.count(key) > 0; }

std::string localized(const std::string& key) { return Localizer::shared().text(key); }

}  // namespace platform
