#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace sim {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Splits "a=1&b=2" into decoded pairs in the order they were sent ("+"
// stays a plus: the client escapes every plus it means).
Pairs parseQuery(std::string_view rawQuery);
// Last value of name among pairs, nothing when absent.
std::optional<std::string> findValue(const Pairs& pairs, std::string_view name);

// One request a peer received, as it came in.
struct SeenRequest {
    uint64_t seq = 0;         // order of arrival across the whole world
    std::string peer;         // name of the peer that received it ("api", "probe1", ...)
    std::string method;
    std::string path;         // decoded path
    std::string rawQuery;     // text after "?", as sent
    Pairs query;              // decoded query pairs in order
    Pairs headers;
    Pairs form;               // decoded application/x-www-form-urlencoded body
    std::string body;
    std::string remoteAddress;

    std::optional<std::string> param(std::string_view name) const { return findValue(query, name); }
    std::optional<std::string> header(std::string_view name) const;  // case-insensitive
};

// The requests the peers of one world received, in order of arrival: the
// last kWindow of them (or the window set), so that a long run does not
// keep them all.
class RequestLog {
public:
    static constexpr size_t kWindow = 500;

    // A run that reads none of them keeps fewer: a world sharing a process
    // with the application would otherwise be counted in its memory.
    void setWindow(size_t window);
    void add(SeenRequest r);
    std::vector<SeenRequest> all() const;
    std::vector<SeenRequest> forPeer(std::string_view peer) const;
    std::vector<SeenRequest> forPath(std::string_view path) const;
    void clear();

private:
    mutable std::mutex mu_;
    std::deque<SeenRequest> seen_;
    size_t window_ = kWindow;
    uint64_t next_ = 0;
};

class StopSignal;

// A scripted misbehaviour of a peer for one path (or every path).
struct Fault {
    enum class Kind {
        NoAnswer,     // hold the connection without a reply until the client gives up
        Delay,        // answer normally after `seconds`
        Status,       // answer `status` with `body`
        NotJson,      // answer 200 with an HTML page
        PrimaryDown,  // the primary host drops the connection; the backup answers
        Drop,         // the connection is closed without an answer
        Drip,         // `body` (a whole raw reply) trickles out over `seconds` (plain HTTP peers)
        // The peer acts on the request as usual (a portal accepts the login),
        // then its reply never arrives: held as NoAnswer, or dropped.
        HandledNoAnswer,
        HandledDrop,
    };
    Kind kind = Kind::NoAnswer;
    double seconds = 0;  // Delay: the wait; NoAnswer: the longest hold (0: until the client leaves)
    int status = 0;
    std::string body;
    std::string contentType = "text/plain; charset=utf-8";
    Pairs headers;  // extra headers of a Status reply (e.g. Location)
    std::shared_ptr<const StopSignal> gate;  // Drip, Delay: raised when the reply may begin

    static Fault noAnswer(double maxSeconds = 0) { return {Kind::NoAnswer, maxSeconds, 0, {}, "", {}, {}}; }
    static Fault delay(double seconds) { return {Kind::Delay, seconds, 0, {}, "", {}, {}}; }
    // Answered normally once the gate is raised (a test lets the answer go
    // at the moment it chooses); dropped after `maxSeconds` without it.
    static Fault heldUntil(std::shared_ptr<const StopSignal> gate, double maxSeconds = 60) {
        return {Kind::Delay, maxSeconds, 0, {}, "", {}, std::move(gate)};
    }
    static Fault statusReply(int status, std::string body = {}, std::string contentType = "text/plain; charset=utf-8",
                             Pairs headers = {}) {
        return {Kind::Status, 0, status, std::move(body), std::move(contentType), std::move(headers), {}};
    }
    static Fault notJson() { return {Kind::NotJson, 0, 0, {}, "", {}, {}}; }
    static Fault primaryDown() { return {Kind::PrimaryDown, 0, 0, {}, "", {}, {}}; }
    static Fault drop() { return {Kind::Drop, 0, 0, {}, "", {}, {}}; }
    static Fault handledNoAnswer(double maxSeconds = 0) { return {Kind::HandledNoAnswer, maxSeconds, 0, {}, "", {}, {}}; }
    static Fault handledDrop() { return {Kind::HandledDrop, 0, 0, {}, "", {}, {}}; }
    // The raw reply as written: its head (status line and headers) at once,
    // then its body a few bytes at a time over `seconds`, never pausing long
    // enough for a reader to take it as ended; then the connection is
    // closed. The head goes whole so that a reader that does take a pause
    // as the end (a server thread kept off the processor on a loaded
    // machine) still has the status and the headers. With a gate, nothing
    // goes out until the gate is raised: the exchange is held by the world
    // for as long as a test needs.
    static Fault drip(double seconds, std::string rawReply, std::shared_ptr<const StopSignal> gate = nullptr) {
        return {Kind::Drip, seconds, 0, std::move(rawReply), "", {}, std::move(gate)};
    }
};

// Faults shared by a group of peers (the maker's hosts, the probe sites).
// The empty path stands for every path.
class FaultTable {
public:
    void set(std::string path, Fault f);
    void clear();
    std::optional<Fault> find(const std::string& path) const;

private:
    mutable std::mutex mu_;
    std::map<std::string, Fault> faults_;
};

// Released once when a world stops, so that held connections let go of the
// server threads before the servers are asked to stop.
class StopSignal {
public:
    void raise();
    bool raised() const;
    // Waits up to seconds; true when the signal was raised meanwhile.
    bool waitFor(double seconds) const;

private:
    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    bool raised_ = false;
};

// What every peer of a world shares.
struct PeerContext {
    std::shared_ptr<RequestLog> log = std::make_shared<RequestLog>();
    std::shared_ptr<StopSignal> stop = std::make_shared<StopSignal>();
};

struct TlsFiles {
    std::string certFile;
    std::string keyFile;
};

// One HTTP(S) server of the world on its own loopback address and port.
// Records each request, applies the scripted faults, then hands the request
// to the peer's handler. The peers of every world in the process share one
// thread that accepts their connections and a small pool that serves them:
// the pool grows while every thread in it is busy (a held connection must
// not stall the others) and shrinks back when the work is done. Once the
// last peer in the process has stopped, those threads are ended and joined.
class HttpPeer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    HttpPeer(std::string name, std::shared_ptr<PeerContext> context, std::shared_ptr<FaultTable> faults,
             Handler handler, bool primary = false);
    ~HttpPeer();
    HttpPeer(const HttpPeer&) = delete;
    HttpPeer& operator=(const HttpPeer&) = delete;

    // Binds address:port (port 0: any free port) and starts serving.
    // False when the address or port cannot be bound.
    bool start(const std::string& address, int port = 0, const std::optional<TlsFiles>& tls = std::nullopt);
    // Stops accepting and returns once the connections taken are served;
    // the last peer's stop returns once the shared threads have ended.
    void stop();

    const std::string& name() const { return name_; }
    const std::string& address() const { return address_; }
    int port() const { return port_; }
    bool tls() const { return tls_; }
    // "http://127.0.0.10:41234"
    std::string baseUrl() const;

    // The threads the shared pool keeps while peers run and nothing is served.
    static constexpr int kIdleWorkers = 2;

    struct Serving;  // the server state the pool's threads use

private:
    void dispatch(const httplib::Request& req, httplib::Response& res);

    std::string name_;
    std::shared_ptr<PeerContext> context_;
    std::shared_ptr<FaultTable> faults_;
    Handler handler_;
    bool primary_;
    std::shared_ptr<Serving> serving_;
    std::string address_;
    int port_ = 0;
    bool tls_ = false;
};

// Server-side helpers for faults, usable by any peer's handler.
// Waits out a Delay fault: its seconds, or, with a gate, until the gate is
// raised (at most its seconds). False when the reply is not to go (the world
// stops, or a gate was never raised): the connection is dropped then.
bool waitForDelayedReply(const httplib::Request& req, const Fault& delay, const StopSignal& stop);
// Closes the request's connection at once without an answer.
void dropConnection(const httplib::Request& req);
// Keeps the request's connection open without an answer until the client
// closes it, the world stops or maxSeconds (0: no limit but the stop) pass.
void holdConnection(const httplib::Request& req, const StopSignal& stop, double maxSeconds);
// Writes bytes to the request's connection, the head at once and the rest
// in small chunks spread over seconds, then closes it; stops early when the
// client leaves or the world stops. With a gate, begins once it is raised.
void dripReply(const httplib::Request& req, const StopSignal& stop, const std::string& bytes, double seconds,
               const StopSignal* gate = nullptr);

}  // namespace sim
