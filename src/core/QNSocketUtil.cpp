/*
 * Fetches an http address over a raw TCP exchange and takes the reply apart. loadDataFormUrlError
 * checks the address, builds the request head and hands it to platform::rawExchange, which reports
 * its steps for the log. parserWithResultData cuts reply bytes into lines with
 * readLineWithRNStartPos and sorts them into status code, headers and body. The two halves share
 * no state: the caller carries the bytes from one to the other.
 */
#include "core/QNSocketUtil.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "core/QNCommon.h"
#include "core/QNHTTPUtil.h"
#include "platform/net/RawHttp.h"
#include "platform/text/Charset.h"
#include "platform/text/Url.h"

namespace {

bool isCrOrLf(char c) { return c == '\r' || c == '\n'; }

// The address goes into the request line as it stands: anything that could
// end the line or split it into more words is refused.
bool safeRequestTarget(std::string_view url) {
    // The bytes are read as unsigned: where char is signed, UTF-8 bytes from 0x80 up would be
    // negative and count as <= 0x20.
    for (unsigned char c : url) {
        if (c <= 0x20 || c == 0x7f) return false;
    }
    return true;
}

std::string decodeLine(std::string_view bytes) {
    // A GBK portal page is not UTF-8; reading it byte for byte keeps the
    // rest of the reply instead of ending it there.
    if (platform::Charset::isValidUtf8(bytes)) return std::string(bytes);
    return platform::Charset::latin1ToUtf8(bytes);
}

}  // namespace

std::optional<std::string> QNSocketUtil::loadDataFormUrlError(const std::string& url,
                                                              std::optional<platform::HttpError>* /*error*/) {
    std::optional<platform::Url> parsed = platform::Url::parse(url);
    // The text is checked besides the parsed parts because the request line is built from url
    // itself, not from parsed.
    if (!parsed || parsed->scheme != "http" || parsed->host.empty() || !safeRequestTarget(url)) {
        QNCommon::addLog("[QNSocketUtil][error]url refused[" + url + "]");
        return std::nullopt;
    }
    const std::string& host = parsed->host;

    platform::RawExchange exchange;
    exchange.host = host;
    // A port of 0 or less counts as not given and becomes 80, the http default.
    exchange.port = parsed->port > 0 ? parsed->port : 80;
    exchange.request = getSendPackageWithUrlHostHearder(url, host);
    exchange.maxReplyBytes = kMaxReplyBytes;
    // The callback refers to host inside parsed, so it may run only while this function does.
    return platform::rawExchange(exchange, [&host](platform::RawExchangeStep step) {
        using Step = platform::RawExchangeStep;
        switch (step) {
            case Step::ResolveFailed: QNCommon::addLog("[QNSocketUtil][error]域名[" + host + "]解析错误"); break;
            case Step::SocketFailed: QNCommon::addLog("[QNSocketUtil][error]socket creat error"); break;
            case Step::ConnectFailed: QNCommon::addLog("[QNSocketUtil][error]连接错误，errno非EINPROGRESS状态"); break;
            case Step::ConnectedImmediately: QNCommon::addLog("[QNSocketUtil]connect completed immediately"); break;
            case Step::ConnectTimedOut: QNCommon::addLog("[QNSocketUtil][error]time out connect error"); break;
            case Step::NotWritable: QNCommon::addLog("[QNSocketUtil][error]can not write,return error"); break;
            case Step::SendFailed: QNCommon::addLog("[QNSocketUtil][error]send data error"); break;
            case Step::Sent: QNCommon::addLog("[QNSocketUtil]send data success"); break;
            case Step::ReplyReady: QNCommon::addLog("[QNSocketUtil]write send success"); break;
            case Step::ReadTimedOut: QNCommon::addLog("[QNSocketUtil][error]read response timeout"); break;
        }
    });
}

std::string QNSocketUtil::getSendPackageWithUrlHostHearder(const std::string& url, const std::string& host,
                                                           const platform::Json& /*headers*/) {
    std::string out;
    out += "GET " + url + " HTTP/1.1\r\n";
    out += "Host: " + host + "\r\n";
    out += std::string("User-Agent: ") + QNHTTPUtil::kDesktopAgent + "\r\n";
    out += "Connection: keepalive\r\n";
    // The empty line ends the head; without it the server would go on waiting for more headers.
    out += "\r\n";
    return out;
}

size_t QNSocketUtil::readLineWithRNStartPos(std::string_view data, size_t startPos) {
    if (data.empty()) return 0;
    const size_t last = data.size() - 1;
    // For 10 bytes a start at 9 returns 9, so the position does not advance; a loop over lines has
    // to handle that itself.
    if (startPos >= last) return last;
    for (size_t i = startPos; i < data.size(); ++i) {
        if (!isCrOrLf(data[i])) continue;
        // In "ab\r\ncd" from 0 the CR is at 2 and the LF at 3, so the result is 4, where "cd"
        // starts.
        if (i + 1 < data.size() && isCrOrLf(data[i + 1])) return i + 2;
        return i + 1;
    }
    return data.size();
}

platform::Json QNSocketUtil::parserWithResultData(std::string_view data) {
    platform::Json reply = platform::Json::object();

    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < data.size()) {
        // The last line is taken too, with or without its line break: a
        // portal page of one line is the whole page.
        size_t next = readLineWithRNStartPos(data, pos);
        // With one byte left the call above returns pos itself. Taking the rest then keeps that
        // byte and makes sure the loop ends.
        if (next <= pos) next = data.size();
        std::string line = decodeLine(data.substr(pos, next - pos));
        QNCommon::addLog("[QNSocketUtil]" + line);
        lines.push_back(std::move(line));
        pos = next;
    }
    if (lines.empty()) return reply;

    std::string statusLine = lines[0];
    statusLine.erase(0, statusLine.find_first_not_of(' ') == std::string::npos ? statusLine.size()
                                                                                : statusLine.find_first_not_of(' '));
    std::string collapsed;
    for (size_t i = 0; i < statusLine.size(); ++i) {
        // One pass, as a plain replacement of "  " by " " would do.
        if (statusLine[i] == ' ' && i + 1 < statusLine.size() && statusLine[i + 1] == ' ') {
            // Three spaces come out as two, which the split below turns into an empty word between
            // them.
            collapsed += ' ';
            ++i;
        } else {
            collapsed += statusLine[i];
        }
    }
    std::vector<std::string> words;
    size_t start = 0;
    while (true) {
        size_t space = collapsed.find(' ', start);
        words.push_back(collapsed.substr(start, space == std::string::npos ? std::string::npos : space - start));
        if (space == std::string::npos) break;
        start = space + 1;
    }
    // "HTTP/1.1 200 OK" gives three words and the code "200", stored as text. With fewer words, or
    // a second one that is no integer, the code stays absent and the headers are still read.
    if (words.size() < 3 || !isPureInt(words[1])) {
        QNCommon::addLog("[QNSocketUtil][error]parse error,first line is invalid,[" + lines[0] + "]");
    } else {
        reply["responseStatusCode"] = words[1];
    }

    std::optional<size_t> bodyStart;
    const size_t lastLine = lines.size() - 1;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // rfind from position 0 tests only the start of the next line, which must be the CRLF that
        // closes the headers.
        const bool emptyLineFollows = i + 1 < lines.size() && lines[i + 1].rfind("\r\n", 0) == 0;
        // Nothing after the empty line: no body.
        if (emptyLineFollows) bodyStart = i + 2 <= lastLine ? std::optional<size_t>(i + 2) : std::nullopt;
        size_t colon = line.find(':');
        if (colon == std::string::npos) {
            // A line without a colon is no header, so the body begins with that very line, even if
            // bodyStart was just set further on.
            bodyStart = i;
            break;
        }
        std::string name;
        for (size_t k = 0; k < colon; ++k) {
            if (line[k] != ' ') name += line[k];
        }
        std::string value = line.substr(colon + 1);
        value = value.substr(0, value.find_first_of("\r\n"));
        // For a value of blanks only the search gives npos; min turns that into the full length,
        // so the value becomes empty.
        value.erase(0, std::min(value.find_first_not_of(' '), value.size()));
        // A header that occurs more than once keeps its last value.
        reply[name] = value;
        if (emptyLineFollows) break;
    }
    if (bodyStart && *bodyStart < lines.size()) {
        std::string body;
        // The lines still hold their line breaks, so joining them restores the body; only lines
        // converted from Latin-1 differ in their bytes.
        for (size_t i = *bodyStart; i < lines.size(); ++i) body += lines[i];
        reply["body"] = body;
    }
    return reply;
}

long QNSocketUtil::indexOfIndexString(const std::optional<std::string>& text, std::string_view find) {
    if (!text) return -1;
    size_t at = text->find(find);
    return at == std::string::npos ? -1 : static_cast<long>(at);
}

// Blanks around the number and one sign are accepted, so " +5 " passes, while "+", "" and "1 2" do
// not. Nothing is converted, so a number too large for any integer type passes too.
bool QNSocketUtil::isPureInt(std::string_view text) {
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    if (text.empty()) return false;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}
