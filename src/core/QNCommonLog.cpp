#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <initializer_list>
#include <mutex>
#include <string_view>
#include <vector>

#include "core/QNCommon.h"
#include "core/QNSettingData.h"
#include "platform/loop/Clock.h"
#include "platform/net/Http.h"
#include "platform/store/AppPaths.h"
#include "platform/store/FileUtil.h"

// The diagnostic log is appended to, never rewritten, so a line costs the
// same however long the file has grown; one lock keeps entries written from
// several threads whole and in order.

namespace {

constexpr const char* kLogRelativePath = "Library/Caches/log.log";
constexpr const char* kRedacted = "XXX";

std::mutex& logMutex() {
    static std::mutex mu;
    return mu;
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string asciiLowerCopy(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = asciiLower(c);
    return out;
}

// Length of the line terminator at i (the ones a regular expression's dot
// stops at), 0 when there is none.
size_t terminatorAt(std::string_view text, size_t i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n' || c == '\r' || c == '\v' || c == '\f') return 1;
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) return 2;
    if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9))
        return 3;
    return 0;
}

// One pass of "<input.*hidden.*KEYWORD.*>" (case-insensitive, the dot not
// crossing line ends) with every match replaced by "XXX". The leftmost match
// of a line runs from its first "<input" to its last ">", provided "hidden"
// and the keyword follow in that order; found by scanning, so that a page of
// any size costs linear time.
std::string replaceHiddenInputLines(const std::string& text, std::string_view keyword) {
    std::string lower = asciiLowerCopy(text);
    std::string out;
    out.reserve(text.size());
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = start;
        size_t term = 0;
        while (end < text.size() && (term = terminatorAt(text, end)) == 0) ++end;
        std::string_view line(lower.data() + start, end - start);
        bool replaced = false;
        size_t input = line.find("<input");
        if (input != std::string_view::npos) {
            size_t hidden = line.find("hidden", input + 6);
            if (hidden != std::string_view::npos) {
                size_t key = line.find(keyword, hidden + 6);
                if (key != std::string_view::npos) {
                    size_t close = line.rfind('>');
                    if (close != std::string_view::npos && close >= key + keyword.size()) {
                        out.append(text, start, input);
                        out.append(kRedacted);
                        out.append(text, start + close + 1, end - (start + close + 1));
                        replaced = true;
                    }
                }
            }
        }
        if (!replaced) out.append(text, start, end - start);
        if (end >= text.size()) break;
        out.append(text, end, term);
        start = end + term;
    }
    return out;
}

bool isPasswordName(std::string_view lowerName) {
    return lowerName == "pwd" || lowerName == "userpwd" || lowerName == "bpssbuspwd" || lowerName == "password" ||
           lowerName == "password1";
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Password inputs, visible or hidden, with their attributes in any order:
// the value attribute's content becomes "XXX".
std::string redactPasswordInputs(const std::string& text) {
    std::string lower = asciiLowerCopy(text);
    std::string out;
    size_t copied = 0;
    size_t pos = 0;
    while ((pos = lower.find("<input", pos)) != std::string::npos) {
        size_t i = pos + 6;
        bool password = false;
        size_t valueBegin = std::string::npos, valueEnd = std::string::npos;
        // Attributes up to the tag's ">" outside quotes.
        while (i < text.size() && text[i] != '>') {
            if (isSpace(text[i]) || text[i] == '/') {
                ++i;
                continue;
            }
            size_t nameBegin = i;
            while (i < text.size() && !isSpace(text[i]) && text[i] != '=' && text[i] != '>' && text[i] != '/') ++i;
            std::string_view name(lower.data() + nameBegin, i - nameBegin);
            size_t j = i;
            while (j < text.size() && isSpace(text[j])) ++j;
            if (j >= text.size() || text[j] != '=') continue;
            ++j;
            while (j < text.size() && isSpace(text[j])) ++j;
            size_t vBegin, vEnd;
            if (j < text.size() && (text[j] == '"' || text[j] == '\'')) {
                char quote = text[j];
                vBegin = j + 1;
                vEnd = text.find(quote, vBegin);
                if (vEnd == std::string::npos) vEnd = text.size();
                i = vEnd < text.size() ? vEnd + 1 : vEnd;
            } else {
                vBegin = j;
                vEnd = j;
                while (vEnd < text.size() && !isSpace(text[vEnd]) && text[vEnd] != '>') ++vEnd;
                i = vEnd;
            }
            std::string_view value(lower.data() + vBegin, vEnd - vBegin);
            if ((name == "name" || name == "id") && isPasswordName(value)) password = true;
            if (name == "type" && value == "password") password = true;
            if (name == "value") {
                valueBegin = vBegin;
                valueEnd = vEnd;
            }
        }
        if (password && valueBegin != std::string::npos && valueEnd > valueBegin) {
            out.append(text, copied, valueBegin - copied);
            out.append(kRedacted);
            copied = valueEnd;
        }
        pos = i;
    }
    if (copied == 0) return text;
    out.append(text, copied, std::string::npos);
    return out;
}

// "name=value" and "name: value" pairs (addresses, form and dictionary
// dumps, JSON) whose name ends in one of the given words: the value becomes
// "XXX". A value runs to its closing quote when quoted, else to the first
// delimiter in stopChars (or the end of the line when stopChars is empty).
std::string redactNamedValues(const std::string& text, std::initializer_list<std::string_view> words,
                              std::string_view stopChars, bool allowDigitSuffix) {
    std::string lower = asciiLowerCopy(text);
    // Every match, in order, as [begin, end) of its value.
    std::vector<std::pair<size_t, size_t>> values;
    for (size_t pos = 0; pos < lower.size();) {
        size_t best = std::string::npos, bestLen = 0;
        for (std::string_view word : words) {
            size_t at = lower.find(word, pos);
            if (at < best) {
                best = at;
                bestLen = word.size();
            }
        }
        if (best == std::string::npos) break;
        size_t j = best + bestLen;
        pos = j;
        if (allowDigitSuffix && j < text.size() && text[j] == '1') ++j;
        if (j < text.size() && (text[j] == '"' || text[j] == '\'')) ++j;
        while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
        if (j >= text.size() || (text[j] != '=' && text[j] != ':')) continue;
        ++j;
        while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
        size_t vBegin = j, vEnd = j;
        if (j < text.size() && (text[j] == '"' || text[j] == '\'')) {
            char quote = text[j];
            vBegin = j + 1;
            vEnd = vBegin;
            while (vEnd < text.size() && text[vEnd] != quote && text[vEnd] != '\n' && text[vEnd] != '\r') {
                if (text[vEnd] == '\\' && vEnd + 1 < text.size()) ++vEnd;
                ++vEnd;
            }
        } else {
            while (vEnd < text.size() && text[vEnd] != '\n' && text[vEnd] != '\r' &&
                   (stopChars.empty() || stopChars.find(text[vEnd]) == std::string_view::npos))
                ++vEnd;
        }
        if (vEnd > vBegin) values.emplace_back(vBegin, vEnd);
        pos = std::max(pos, vEnd);
    }
    if (values.empty()) return text;
    std::string out;
    out.reserve(text.size());
    size_t copied = 0;
    for (auto [b, e] : values) {
        out.append(text, copied, b - copied);
        out.append(kRedacted);
        copied = e;
    }
    out.append(text, copied, std::string::npos);
    return out;
}

// Header dumps written as "key:NAME value:VALUE", one per line: the value of
// a cookie or password header becomes "XXX".
std::string redactKeyValueLines(const std::string& text) {
    std::string lower = asciiLowerCopy(text);
    std::string out;
    size_t copied = 0;
    for (size_t pos = 0; (pos = lower.find("key:", pos)) != std::string::npos;) {
        size_t lineEnd = lower.find_first_of("\r\n", pos);
        if (lineEnd == std::string::npos) lineEnd = lower.size();
        size_t value = lower.find(" value:", pos);
        if (value == std::string::npos || value > lineEnd) {
            pos = lineEnd;
            continue;
        }
        std::string_view name(lower.data() + pos + 4, value - pos - 4);
        bool secret = name.find("cookie") != std::string_view::npos || name.find("password") != std::string_view::npos ||
                      name.find("pwd") != std::string_view::npos;
        size_t vBegin = value + 7;
        if (secret && lineEnd > vBegin) {
            out.append(text, copied, vBegin - copied);
            out.append(kRedacted);
            copied = lineEnd;
        }
        pos = lineEnd;
    }
    if (copied == 0) return text;
    out.append(text, copied, std::string::npos);
    return out;
}

// The local wall-clock time labelled +0000, as the log has always shown it.
std::string logTimeStamp() {
    time_t seconds = static_cast<time_t>(std::floor(platform::Clock::current().now()));
    struct tm local {};
    localtime_r(&seconds, &local);
    char buf[64];
    size_t n = strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S +0000", &local);
    return std::string(buf, n);
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Appends one entry; on a failed write the file is cut back to its old size.
void appendEntry(const std::string& path, std::string_view entry) {
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos) platform::makeDirectories(path.substr(0, slash), 0700);
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        if ((st.st_mode & 07777) != 0600) ::fchmod(fd, 0600);
        if (!writeAll(fd, entry)) {
            if (::ftruncate(fd, st.st_size) != 0) {
                // Nothing more can be done; the log reports to nobody.
            }
        }
    }
    ::close(fd);
}

}  // namespace

std::string QNCommon::logFilePath() { return platform::AppPaths::path(kLogRelativePath); }

std::string QNCommon::replacePwd(const std::optional<std::string>& text) {
    if (!text) return "";
    std::string out = replaceHiddenInputLines(*text, "pwd");
    out = replaceHiddenInputLines(out, "userpwd");
    out = replaceHiddenInputLines(out, "bpssbuspwd");
    return out;
}

std::string QNCommon::redactForLog(const std::string& text) {
    std::string out = replacePwd(text);
    out = redactPasswordInputs(out);
    // Blanks and commas do not end a password value: better a longer stretch
    // blanked than the tail of a password left in the file.
    out = redactNamedValues(out, {"password", "pwd"}, "&;\"'<>{}", true);
    out = redactNamedValues(out, {"cookie"}, "", false);
    // The account's mobile number travels with its password in the sign-in
    // and sign-up requests.
    out = redactNamedValues(out, {"mobilenum"}, "&;\"'<>{}, ", false);
    out = redactKeyValueLines(out);
    return out;
}

void QNCommon::addLog(const std::optional<std::string>& message) {
    if (!message) return;
    if (!QNSettingData::isLogOpen()) return;
    std::string redacted = redactForLog(*message);
    std::lock_guard lock(logMutex());
    appendEntry(logFilePath(), "\n\n" + logTimeStamp() + ":" + redacted);
}

void QNCommon::deleteLogFile() {
    if (!QNSettingData::isLogOpen()) return;
    std::lock_guard lock(logMutex());
    ::unlink(logFilePath().c_str());
}

bool QNCommon::isRequestErrorNeedLog(const std::optional<platform::HttpError>& error) {
    // The hotspot's own network troubles say nothing about the portal.
    return error && !platform::isPlainNetworkFailure(platform::classifyHttpError(*error));
}
