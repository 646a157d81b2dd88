#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace platform {

// One request sent over a plain TCP socket exactly as given, and the raw
// bytes of the reply: for probes, which must see a portal's answer as sent,
// including answers the HTTP client would refuse or mend. Never follows
// redirects, never uses TLS, never waits long: two connection waits of
// 200 ms with a pause of 1 s between them (through platform::Clock), then
// up to three waits of 2.1 s for the reply, read as soon as it comes.
struct RawExchange {
    std::string host;  // resolved through the system's IPv4 lookup
    int port = 80;
    std::string request;  // the bytes to send
    size_t maxReplyBytes = 102400;
};

// The steps of an exchange as they happen, for the caller's log.
enum class RawExchangeStep {
    ResolveFailed,
    SocketFailed,
    ConnectFailed,         // failed at once, other than "in progress"
    ConnectedImmediately,
    ConnectTimedOut,
    NotWritable,           // the connection did not stand (refused, unreachable)
    SendFailed,
    Sent,
    ReplyReady,
    ReadTimedOut,
};

// The reply as far as it came (the end of the stream, the size cap, a pause
// of 100 ms, or 2 s in all); nothing on any failure.
std::optional<std::string> rawExchange(const RawExchange& exchange,
                                       const std::function<void(RawExchangeStep)>& onStep = nullptr);

}  // namespace platform
