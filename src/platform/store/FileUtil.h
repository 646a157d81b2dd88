#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace platform {

// Replaces the file at path with bytes so that a reader sees either the old
// content or the new one, never a mix: the bytes go to a temporary file in the
// same directory, created with mode, which is then renamed over path.
// Returns false (and leaves the old file as it was) when any step fails.
bool writeFileAtomic(const std::string& path, std::string_view bytes, mode_t mode = 0600);

// Appends bytes to the file at path, creating it with mode when missing.
// One call is one write, so lines appended from several threads do not mix.
bool appendFile(const std::string& path, std::string_view bytes, mode_t mode = 0600);

// The whole content of a file; nothing when it cannot be opened or read.
std::optional<std::string> readFile(const std::string& path);

// Creates path and its missing parents with mode; existing directories keep
// theirs. True when path is a directory afterwards.
bool makeDirectories(const std::string& path, mode_t mode = 0700);

bool fileExists(const std::string& path);

}  // namespace platform
