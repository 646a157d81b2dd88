#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/net/Http.h"
#include "platform/text/Json.h"

// A hand-written HTTP/1.1 GET over a plain TCP socket, for the probes: a
// portal that intercepts traffic often answers in ways the HTTP client
// refuses, and the raw reply still shows its redirect as the portal sent it.
// Never follows redirects, never uses TLS, never waits long (about 9 s at
// most). Bytes travel in std::string.
class QNSocketUtil {
public:
    static constexpr size_t kMaxReplyBytes = 102400;

    // The raw reply to a GET of an http address, nothing on any failure (each
    // logged). error is never written: callers tell failure by the absent
    // result. Addresses that are not http, or whose text holds a blank or a
    // line break, are refused, since the text goes into the request line.
    static std::optional<std::string> loadDataFormUrlError(const std::string& url,
                                                           std::optional<platform::HttpError>* error = nullptr);
    // The request head: an absolute-form request line, Host, the desktop
    // browser User-Agent and "Connection: keepalive". headers is not used.
    static std::string getSendPackageWithUrlHostHearder(const std::string& url, const std::string& host,
                                                        const platform::Json& headers = nullptr);
    // Splits a raw reply into "responseStatusCode", one entry per header
    // (name without spaces, as sent) and "body" (what follows the empty line;
    // absent when nothing does). Never fails: what cannot be read is left
    // out. Lines that are not UTF-8 are read as Latin-1.
    static platform::Json parserWithResultData(std::string_view data);
    // The position just after the line that starts at startPos: up to and
    // including the first CR or LF, and the byte after it when that is a CR
    // or LF too. A line without one runs to the end of the data; a start at
    // or past the last byte gives the position of the last byte.
    static size_t readLineWithRNStartPos(std::string_view data, size_t startPos);
    // Byte position of the first occurrence of find in text; -1 when absent
    // or when there is no text.
    static long indexOfIndexString(const std::optional<std::string>& text, std::string_view find);
    // Whether the whole text reads as one decimal integer.
    static bool isPureInt(std::string_view text);
};
