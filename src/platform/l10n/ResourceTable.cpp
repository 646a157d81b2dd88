/*
 * Reads and parses a shipped JSON table, turning each way it can fail into a message that starts
 * with the file's path.
 */
#include "platform/l10n/ResourceTable.h"

#include "platform/store/FileUtil.h"

namespace platform {

std::optional<Json> readResourceTable(const std::string& file, std::string& error) {
    std::optional<std::string> text = readFile(file);
    if (!text) {
        error = file + " is missing";
        return std::nullopt;
    }
    std::string duplicate;
    std::optional<Json> table = parseJsonWithoutDuplicateKeys(*text, &duplicate);
    // Tested before the table, so a repeated key is reported by name.
    if (!duplicate.empty()) {
        error = file + " names the key \"" + duplicate + "\" twice";
        return std::nullopt;
    }
    if (!table || !table->is_object()) {
        error = file + " is not a JSON object";
        return std::nullopt;
    }
    return table;
}

}  // namespace platform
