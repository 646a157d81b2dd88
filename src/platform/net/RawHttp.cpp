#include "platform/net/RawHttp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

#include "platform/loop/Clock.h"
#include "platform/net/Dns.h"

namespace platform {
namespace {

constexpr int kConnectWaitMs = 200;
constexpr int kReadWaitMs = 100;
constexpr int kReadAllMs = 2000;
constexpr double kRetrySleep = 1.0;
constexpr int kReadAttemptMs = 2000 + kReadWaitMs;
constexpr int kReadAttempts = 3;
constexpr size_t kReceiveBytes = 20480;

class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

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
std::string receiveReply(int fd, size_t maxBytes) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadAllMs);
    std::string reply;
    std::vector<char> buffer(kReceiveBytes);
    short revents = 0;
    while (reply.size() < maxBytes && std::chrono::steady_clock::now() < deadline) {
        if (!reply.empty() && (waitFor(fd, POLLIN, kReadWaitMs, &revents) <= 0 || !(revents & (POLLIN | POLLHUP))))
            break;
        const size_t want = std::min(kReceiveBytes, maxBytes - reply.size());
        ssize_t n;
        do {
            n = ::recv(fd, buffer.data(), want, 0);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) break;
        reply.append(buffer.data(), static_cast<size_t>(n));
    }
    return reply;
}

}  // namespace

std::optional<std::string> rawExchange(const RawExchange& exchange,
                                       const std::function<void(RawExchangeStep)>& onStep) {
    auto step = [&onStep](RawExchangeStep s) {
        if (onStep) onStep(s);
    };
    std::vector<std::string> addresses = resolveIPv4(exchange.host);
    in_addr address{};
    if (addresses.empty() || ::inet_pton(AF_INET, addresses.front().c_str(), &address) != 1) {
        step(RawExchangeStep::ResolveFailed);
        return std::nullopt;
    }

    int fd = openSocket();
    if (fd < 0) {
        Clock::current().sleepFor(kRetrySleep);
        fd = openSocket();
    }
    if (fd < 0) {
        step(RawExchangeStep::SocketFailed);
        return std::nullopt;
    }
    Socket socket(fd);

    int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        step(RawExchangeStep::ConnectFailed);
        return std::nullopt;
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(exchange.port));
    peer.sin_addr = address;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0) {
        step(RawExchangeStep::ConnectedImmediately);
    } else if (errno != EINPROGRESS) {
        step(RawExchangeStep::ConnectFailed);
        return std::nullopt;
    }

    short revents = 0;
    int ready = waitFor(fd, POLLIN | POLLOUT, kConnectWaitMs, &revents);
    if (ready == 0) {
        Clock::current().sleepFor(kRetrySleep);
        ready = waitFor(fd, POLLIN | POLLOUT, kConnectWaitMs, &revents);
        if (ready == 0) {
            Clock::current().sleepFor(kRetrySleep);
            step(RawExchangeStep::ConnectTimedOut);
            return std::nullopt;
        }
    }
    // A refused or unreachable peer also wakes the wait; its pending error
    // tells it apart from a connection that stands.
    int soError = 0;
    if (ready < 0 || !(revents & POLLOUT) || !pendingError(fd, &soError) || soError != 0) {
        step(RawExchangeStep::NotWritable);
        return std::nullopt;
    }

    ssize_t sent = ::send(fd, exchange.request.data(), exchange.request.size(), MSG_NOSIGNAL);
    if (sent < 0 || static_cast<size_t>(sent) < exchange.request.size()) {
        step(RawExchangeStep::SendFailed);
        return std::nullopt;
    }
    step(RawExchangeStep::Sent);

    // Each attempt waits for the reply as long as the old fixed pause did,
    // but reads as soon as it comes: a probe thread is never held longer
    // than the portal takes to answer.
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        if (waitFor(fd, POLLIN, kReadAttemptMs, &revents) <= 0 || !(revents & (POLLIN | POLLHUP | POLLERR))) continue;
        if (!pendingError(fd, &soError)) continue;
        step(RawExchangeStep::ReplyReady);
        return receiveReply(fd, exchange.maxReplyBytes);
    }
    step(RawExchangeStep::ReadTimedOut);
    return std::nullopt;
}

}  // namespace platform
