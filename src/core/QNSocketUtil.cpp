#include "core/QNSocketUtil.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cerrno>
#include <string>
#include <vector>

#include "core/QNCommon.h"
#include "platform/loop/Clock.h"
#include "platform/net/Dns.h"
#include "platform/text/Charset.h"
#include "platform/text/Url.h"

namespace {

constexpr const char* kDesktopAgent = "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Trident/5.0)";
constexpr int kConnectWaitMs = 200;
constexpr int kReadWaitMs = 100;
constexpr int kReadAllMs = 2000;
constexpr double kRetrySleep = 1.0;
constexpr double kReadSleep = 2.0;
constexpr int kReadAttempts = 3;
constexpr size_t kReceiveBytes = 20480;

void addLog(const std::string& line) { QNCommon::addLog(line); }

bool isCrOrLf(char c) { return c == '\r' || c == '\n'; }

// The address goes into the request line as it stands: anything that could
// end the line or split it into more words is refused.
bool safeRequestTarget(std::string_view url) {
    for (unsigned char c : url) {
        if (c <= 0x20 || c == 0x7f) return false;
    }
    return true;
}

class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// poll() that carries on after a signal, with what is left of the wait.
int waitFor(int fd, short events, int timeoutMs, short* revents) {
    pollfd p{fd, events, 0};
    int rc;
    do {
        rc = ::poll(&p, 1, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    *revents = p.revents;
    return rc;
}

bool pendingError(int fd, int* error) {
    socklen_t len = sizeof *error;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, error, &len) == 0;
}

int openSocket() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }

// The reply as far as it comes: up to the end of the stream, the size cap,
// a pause of 100 ms, or 2 s in all, so that neither a large nor a trickling
// reply holds the probe.
std::string receiveReply(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadAllMs);
    std::string reply;
    std::vector<char> buffer(kReceiveBytes);
    short revents = 0;
    while (reply.size() < QNSocketUtil::kMaxReplyBytes && std::chrono::steady_clock::now() < deadline) {
        if (!reply.empty() && (waitFor(fd, POLLIN, kReadWaitMs, &revents) <= 0 || !(revents & (POLLIN | POLLHUP))))
            break;
        const size_t want = std::min(kReceiveBytes, QNSocketUtil::kMaxReplyBytes - reply.size());
        ssize_t n;
        do {
            n = ::recv(fd, buffer.data(), want, 0);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) break;
        reply.append(buffer.data(), static_cast<size_t>(n));
    }
    return reply;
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
    if (!parsed || parsed->scheme != "http" || parsed->host.empty() || !safeRequestTarget(url)) {
        addLog("[QNSocketUtil][error]url refused[" + url + "]");
        return std::nullopt;
    }
    const std::string& host = parsed->host;
    const int port = parsed->port > 0 ? parsed->port : 80;

    std::vector<std::string> addresses = platform::resolveIPv4(host);
    in_addr address{};
    if (addresses.empty() || ::inet_pton(AF_INET, addresses.front().c_str(), &address) != 1) {
        addLog("[QNSocketUtil][error]域名[" + host + "]解析错误");
        return std::nullopt;
    }

    int fd = openSocket();
    if (fd < 0) {
        platform::Clock::current().sleepFor(kRetrySleep);
        fd = openSocket();
    }
    if (fd < 0) {
        addLog("[QNSocketUtil][error]socket creat error");
        return std::nullopt;
    }
    Socket socket(fd);

    int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        addLog("[QNSocketUtil][error]连接错误，errno非EINPROGRESS状态");
        return std::nullopt;
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(port));
    peer.sin_addr = address;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0) {
        addLog("[QNSocketUtil]connect completed immediately");
    } else if (errno != EINPROGRESS) {
        addLog("[QNSocketUtil][error]连接错误，errno非EINPROGRESS状态");
        return std::nullopt;
    }

    short revents = 0;
    int ready = waitFor(fd, POLLIN | POLLOUT, kConnectWaitMs, &revents);
    if (ready == 0) {
        platform::Clock::current().sleepFor(kRetrySleep);
        ready = waitFor(fd, POLLIN | POLLOUT, kConnectWaitMs, &revents);
        if (ready == 0) {
            platform::Clock::current().sleepFor(kRetrySleep);
            addLog("[QNSocketUtil][error]time out connect error");
            return std::nullopt;
        }
    }
    // A refused or unreachable peer also wakes the wait; its pending error
    // tells it apart from a connection that stands.
    int soError = 0;
    if (ready < 0 || !(revents & POLLOUT) || !pendingError(fd, &soError) || soError != 0) {
        addLog("[QNSocketUtil][error]can not write,return error");
        return std::nullopt;
    }

    const std::string request = getSendPackageWithUrlHostHearder(url, host);
    ssize_t sent = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    if (sent < 0 || static_cast<size_t>(sent) < request.size()) {
        addLog("[QNSocketUtil][error]send data error");
        return std::nullopt;
    }
    addLog("[QNSocketUtil]send data success");

    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        platform::Clock::current().sleepFor(kReadSleep);
        if (waitFor(fd, POLLIN, kReadWaitMs, &revents) <= 0 || !(revents & (POLLIN | POLLHUP | POLLERR))) continue;
        if (!pendingError(fd, &soError)) continue;
        addLog("[QNSocketUtil]write send success");
        return receiveReply(fd);
    }
    addLog("[QNSocketUtil][error]read response timeout");
    return std::nullopt;
}

std::string QNSocketUtil::getSendPackageWithUrlHostHearder(const std::string& url, const std::string& host,
                                                           const platform::Json& /*headers*/) {
    std::string out;
    out += "GET " + url + " HTTP/1.1\r\n";
    out += "Host: " + host + "\r\n";
    out += std::string("User-Agent: ") + kDesktopAgent + "\r\n";
    out += "Connection: keepalive\r\n";
    out += "\r\n";
    return out;
}

size_t QNSocketUtil::readLineWithRNStartPos(std::string_view data, size_t startPos) {
    if (data.empty()) return 0;
    const size_t last = data.size() - 1;
    if (startPos >= last) return last;
    for (size_t i = startPos; i < data.size(); ++i) {
        if (!isCrOrLf(data[i])) continue;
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
        if (next <= pos) next = data.size();
        std::string line = decodeLine(data.substr(pos, next - pos));
        addLog("[QNSocketUtil]" + line);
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
    if (words.size() < 3 || !isPureInt(words[1])) {
        addLog("[QNSocketUtil][error]parse error,first line is invalid,[" + lines[0] + "]");
    } else {
        reply["responseStatusCode"] = words[1];
    }

    std::optional<size_t> bodyStart;
    const size_t lastLine = lines.size() - 1;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const bool emptyLineFollows = i + 1 < lines.size() && lines[i + 1].rfind("\r\n", 0) == 0;
        // Nothing after the empty line: no body.
        if (emptyLineFollows) bodyStart = i + 2 <= lastLine ? std::optional<size_t>(i + 2) : std::nullopt;
        size_t colon = line.find(':');
        if (colon == std::string::npos) {
            bodyStart = i;
            break;
        }
        std::string name;
        for (size_t k = 0; k < colon; ++k) {
            if (line[k] != ' ') name += line[k];
        }
        std::string value = line.substr(colon + 1);
        value = value.substr(0, value.find_first_of("\r\n"));
        value.erase(0, std::min(value.find_first_not_of(' '), value.size()));
        reply[name] = value;
        if (emptyLineFollows) break;
    }
    if (bodyStart && *bodyStart < lines.size()) {
        std::string body;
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
