#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace platform {

// Replaces the file at path with bytes so that a reader sees either the old
// content or the new one, never a mix: the bytes go to a temporary file in the
// same directory ("<path>.tmpXXXXXX"), created with mode and synced to disk,
// which is then renamed over path. Returns false (and leaves the old file as
// it was, errno telling why) when any step fails.
bool writeFileAtomic(const std::string& path, std::string_view bytes, mode_t mode = 0600);

// The two steps of writeFileAtomic, for a writer that orders its renames
// itself. The first writes bytes to a new temporary file beside path, synced
// to disk unless syncData is false (the content then survives the process
// being killed, not a power cut), and answers its name; nothing, errno
// telling why and no file left, when that failed. The second renames the
// temporary file over path, removing it when that fails.
std::optional<std::string> writeTemporaryFile(const std::string& path, std::string_view bytes, mode_t mode,
                                              bool syncData);
bool replaceWithTemporary(const std::string& temporary, const std::string& path);

// Makes copy name the file that path names now (a hard link, replacing what
// copy named), so that copy keeps this content when path is later replaced
// by a rename.
bool keepCopy(const std::string& path, const std::string& copy);

// Removes the temporary files that writeFileAtomic saves of path left behind
// when the process was killed between writing and renaming. For the loader
// of a file, before its first save.
void removeStaleTemporaries(const std::string& path);

// Appends bytes to the file at path, creating it with mode when missing.
// One call is one write, so lines appended from several threads do not mix.
bool appendFile(const std::string& path, std::string_view bytes, mode_t mode = 0600);

// The two steps of appendFile, for a writer that keeps the file open across
// appends: the descriptor of path opened for appends (created with mode when
// missing, closed on exec), or -1 with errno; and all of bytes written to a
// descriptor, past short writes and interruptions.
int openForAppend(const std::string& path, mode_t mode = 0600);
bool writeFully(int fd, std::string_view bytes);

// Files the application reads (settings, caches, configuration) are small;
// a path naming something endless (/dev/zero) must not eat the memory.
inline constexpr size_t kMaxReadFileBytes = 32u * 1024u * 1024u;

// The whole content of a file; nothing when it cannot be opened or read, or
// holds more than maxBytes (errno is EFBIG then).
std::optional<std::string> readFile(const std::string& path, size_t maxBytes = kMaxReadFileBytes);

// Creates path and its missing parents with mode; existing directories keep
// theirs. True when path is a directory afterwards.
bool makeDirectories(const std::string& path, mode_t mode = 0700);

bool fileExists(const std::string& path);

}  // namespace platform
