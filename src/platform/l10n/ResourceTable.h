#pragma once

#include <optional>
#include <string>

#include "platform/text/Json.h"

namespace platform {

// Reads one of the tables we ship (strings, image sizes): a JSON object in
// which no key stands twice. A duplicate is an error, not a choice: the
// reader would keep whichever came last, and the two entries disagree more
// often than not. Nothing, with the reason in error, when the file is
// missing, is not a JSON object or names a key twice at any level.
std::optional<Json> readResourceTable(const std::string& file, std::string& error);

}  // namespace platform
