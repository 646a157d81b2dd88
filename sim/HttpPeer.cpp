#include "sim/HttpPeer.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include <httplib.h>

#include "platform/loop/Thread.h"
#include "platform/text/Url.h"

namespace sim {

namespace {

Pairs splitPairs(std::string_view raw, bool plusIsSpace) {
    Pairs out;
    size_t pos = 0;
    while (pos < raw.size()) {
        size_t amp = raw.find('&', pos);
        std::string_view pair = raw.substr(pos, amp == std::string_view::npos ? std::string_view::npos : amp - pos);
        if (!pair.empty()) {
            size_t eq = pair.find('=');
            if (eq == std::string_view::npos) {
                out.emplace_back(platform::percentDecode(pair, plusIsSpace), "");
            } else {
                out.emplace_back(platform::percentDecode(pair.substr(0, eq), plusIsSpace),
                                 platform::percentDecode(pair.substr(eq + 1), plusIsSpace));
            }
        }
        if (amp == std::string_view::npos) break;
        pos = amp + 1;
    }
    return out;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

// The kernel's number of the TCP socket whose two ends are the request's,
// from /proc/net/tcp (addresses as the raw network-order word, ports in
// host order, both in hex).
std::optional<unsigned long> socketInode(const httplib::Request& req) {
    in_addr local{}, remote{};
    if (inet_pton(AF_INET, req.local_addr.c_str(), &local) != 1 ||
        inet_pton(AF_INET, req.remote_addr.c_str(), &remote) != 1)
        return std::nullopt;
    FILE* table = std::fopen("/proc/net/tcp", "r");
    if (!table) return std::nullopt;
    std::optional<unsigned long> inode;
    char line[512];
    if (std::fgets(line, sizeof line, table)) {  // the heading
        while (!inode && std::fgets(line, sizeof line, table)) {
            unsigned localAddr = 0, localPort = 0, remoteAddr = 0, remotePort = 0;
            unsigned long number = 0;
            if (std::sscanf(line, " %*u: %8x:%4x %8x:%4x %*x %*x:%*x %*x:%*x %*x %*u %*u %lu", &localAddr, &localPort,
                            &remoteAddr, &remotePort, &number) != 5)
                continue;
            if (localAddr == local.s_addr && int(localPort) == req.local_port && remoteAddr == remote.s_addr &&
                int(remotePort) == req.remote_port)
                inode = number;
        }
    }
    std::fclose(table);
    return inode;
}

// The server library does not hand its handlers the connection, so find the
// socket by its two endpoints, which are unique while the connection lives:
// its number from the kernel's table, then the descriptor that names that
// number. Only names are read, never other threads' descriptors, which may
// be closing meanwhile. The one found belongs to the handler's own thread
// and stays open while the handler runs.
int findConnection(const httplib::Request& req) {
    std::optional<unsigned long> inode = socketInode(req);
    if (!inode) return -1;
    const std::string wanted = "socket:[" + std::to_string(*inode) + "]";
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return -1;
    int found = -1;
    while (dirent* e = readdir(dir)) {
        char* end = nullptr;
        long fd = std::strtol(e->d_name, &end, 10);
        if (end == e->d_name || *end != '\0') continue;
        char target[64];
        const std::string link = std::string("/proc/self/fd/") + e->d_name;
        ssize_t n = readlink(link.c_str(), target, sizeof target);
        if (n > 0 && std::string_view(target, static_cast<size_t>(n)) == wanted) {
            found = static_cast<int>(fd);
            break;
        }
    }
    closedir(dir);
    return found;
}

void ignoreBrokenPipes() {
    // A dropped connection makes the server's later write fail; that must
    // be an error return, not a signal that ends the process.
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

const char* kNotJsonPage =
    "<html><head><title>502 Bad Gateway</title></head>"
    "<body><h1>502 Bad Gateway</h1><p>The upstream server is not available.</p></body></html>";

}  // namespace

Pairs parseQuery(std::string_view rawQuery) { return splitPairs(rawQuery, false); }

std::optional<std::string> findValue(const Pairs& pairs, std::string_view name) {
    std::optional<std::string> out;
    for (const auto& [k, v] : pairs) {
        if (k == name) out = v;
    }
    return out;
}

std::optional<std::string> SeenRequest::header(std::string_view name) const {
    for (const auto& [k, v] : headers) {
        if (equalsIgnoreCase(k, name)) return v;
    }
    return std::nullopt;
}

void RequestLog::setWindow(size_t window) {
    std::lock_guard<std::mutex> lock(mu_);
    window_ = window;
    while (seen_.size() > window_) seen_.pop_front();
}

void RequestLog::add(SeenRequest r) {
    std::lock_guard<std::mutex> lock(mu_);
    r.seq = ++next_;
    seen_.push_back(std::move(r));
    if (seen_.size() > window_) seen_.pop_front();
}

std::vector<SeenRequest> RequestLog::all() const {
    std::lock_guard<std::mutex> lock(mu_);
    return {seen_.begin(), seen_.end()};
}

std::vector<SeenRequest> RequestLog::forPeer(std::string_view peer) const {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<SeenRequest> out;
    for (const auto& r : seen_) {
        if (r.peer == peer) out.push_back(r);
    }
    return out;
}

std::vector<SeenRequest> RequestLog::forPath(std::string_view path) const {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<SeenRequest> out;
    for (const auto& r : seen_) {
        if (r.path == path) out.push_back(r);
    }
    return out;
}

void RequestLog::clear() {
    std::lock_guard<std::mutex> lock(mu_);
    seen_.clear();
}

void FaultTable::set(std::string path, Fault f) {
    std::lock_guard<std::mutex> lock(mu_);
    faults_[std::move(path)] = std::move(f);
}

void FaultTable::clear() {
    std::lock_guard<std::mutex> lock(mu_);
    faults_.clear();
}

std::optional<Fault> FaultTable::find(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = faults_.find(path);
    if (it == faults_.end()) it = faults_.find("");
    if (it == faults_.end()) return std::nullopt;
    return it->second;
}

void StopSignal::raise() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        raised_ = true;
    }
    cv_.notify_all();
}

bool StopSignal::raised() const {
    std::lock_guard<std::mutex> lock(mu_);
    return raised_;
}

bool StopSignal::waitFor(double seconds) const {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return raised_; });
}

void dropConnection(const httplib::Request& req) {
    int fd = findConnection(req);
    if (fd < 0) return;
    // Only shut the socket down: the server closes its own descriptor.
    shutdown(fd, SHUT_RDWR);
}

void holdConnection(const httplib::Request& req, const StopSignal& stop, double maxSeconds) {
    // Never forever: a client without a time-out must not pin a server thread.
    const double limit = maxSeconds > 0 ? maxSeconds : 120.0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
    int fd = findConnection(req);
    while (std::chrono::steady_clock::now() < deadline) {
        if (fd >= 0) {
            pollfd p{fd, POLLRDHUP, 0};
            if (poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) break;
        }
        if (stop.waitFor(0.05)) break;
    }
    dropConnection(req);
}

bool waitForDelayedReply(const httplib::Request& req, const Fault& delay, const StopSignal& stop) {
    if (delay.gate) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(delay.seconds);
        while (!delay.gate->waitFor(0.05)) {
            if (stop.raised() || std::chrono::steady_clock::now() >= deadline) {
                dropConnection(req);
                return false;
            }
        }
    } else if (stop.waitFor(delay.seconds)) {
        dropConnection(req);
        return false;
    }
    return true;
}

void dripReply(const httplib::Request& req, const StopSignal& stop, const std::string& bytes, double seconds,
               const StopSignal* gate) {
    int fd = findConnection(req);
    if (fd < 0 || bytes.empty()) {
        dropConnection(req);
        return;
    }
    if (gate) {
        // Held until the test lets it go; never beyond the longest hold.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!gate->waitFor(0.05)) {
            pollfd p{fd, POLLRDHUP, 0};
            const bool left = poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
            if (left || stop.raised() || std::chrono::steady_clock::now() >= deadline) {
                dropConnection(req);
                return;
            }
        }
    }
    const size_t headEnd = bytes.find("\r\n\r\n");
    const size_t head = headEnd == std::string::npos ? 0 : headEnd + 4;
    if (head > 0 && ::send(fd, bytes.data(), head, MSG_NOSIGNAL) != static_cast<ssize_t>(head)) {
        dropConnection(req);
        return;
    }
    const size_t rest = bytes.size() - head;
    // Chunks 20 ms apart (further only when there are too few bytes to go
    // round): readers that end a reply at a pause of 100 ms keep reading.
    constexpr double kTick = 0.02;
    const size_t chunks = rest == 0 ? 0 : std::clamp<size_t>(static_cast<size_t>(seconds / kTick), 1, rest);
    const size_t chunk = chunks == 0 ? 0 : (rest + chunks - 1) / chunks;
    const double pause = chunks == 0 ? 0 : seconds / static_cast<double>(chunks);
    for (size_t sent = head; sent < bytes.size();) {
        if (sent > 0 && stop.waitFor(pause)) break;
        const size_t n = std::min(chunk, bytes.size() - sent);
        if (::send(fd, bytes.data() + sent, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n)) break;
        sent += n;
    }
    dropConnection(req);
}

// ---- Serving connections ----

namespace {

constexpr int kReadTimeoutMs = 5000;
constexpr int kWriteTimeoutMs = 5000;
// How long a thread beyond the idle ones waits for work before it ends.
constexpr std::chrono::seconds kWorkerLinger{2};
// How long the last peer's stop waits for the workers to end.
constexpr std::chrono::seconds kRetireWait{30};

// Whether the calling thread is a worker of the peers' pool.
thread_local bool tOnPool = false;

// The server library parses requests and writes replies; the sockets, the
// TLS layer and the threads are ours, so that one thread can accept for
// every peer.
class PeerServer : public httplib::Server {
public:
    void serve(httplib::Stream& stream) {
        bool closed = false;
        // One request per connection: a peer stops only when its
        // connections are gone, and a kept-alive one would hold a stop.
        process_request(stream, true, closed, nullptr);
    }
};

// One accepted connection, plain or over TLS, as the server library reads it.
class ConnectionStream : public httplib::Stream {
public:
    ConnectionStream(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}

    bool is_readable() const override {
        if (ssl_ && SSL_pending(ssl_) > 0) return true;
        return waitFor(POLLIN, kReadTimeoutMs);
    }
    bool is_writable() const override { return waitFor(POLLOUT, kWriteTimeoutMs); }

    ssize_t read(char* ptr, size_t size) override {
        if (!is_readable()) return -1;
        const int n = static_cast<int>(std::min<size_t>(size, INT_MAX));
        if (ssl_) {
            const int got = SSL_read(ssl_, ptr, n);
            if (got > 0) return got;
            return SSL_get_error(ssl_, got) == SSL_ERROR_ZERO_RETURN ? 0 : -1;
        }
        ssize_t got;
        do got = ::recv(fd_, ptr, static_cast<size_t>(n), 0);
        while (got < 0 && errno == EINTR);
        return got;
    }

    using httplib::Stream::write;
    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) return -1;
        const int n = static_cast<int>(std::min<size_t>(size, INT_MAX));
        if (ssl_) {
            const int put = SSL_write(ssl_, ptr, n);
            return put > 0 ? put : -1;
        }
        ssize_t put;
        do put = ::send(fd_, ptr, static_cast<size_t>(n), MSG_NOSIGNAL);
        while (put < 0 && errno == EINTR);
        return put;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { endpoint(false, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { endpoint(true, ip, port); }
    socket_t socket() const override { return fd_; }

private:
    bool waitFor(short events, int ms) const {
        pollfd p{fd_, events, 0};
        int r;
        do r = ::poll(&p, 1, ms);
        while (r < 0 && errno == EINTR);
        return r > 0;
    }

    void endpoint(bool local, std::string& ip, int& port) const {
        sockaddr_in addr{};
        socklen_t len = sizeof addr;
        ip.clear();
        port = 0;
        const int rc = local ? ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len)
                             : ::getpeername(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        if (rc != 0 || addr.sin_family != AF_INET) return;
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text)) ip = text;
        port = ntohs(addr.sin_port);
    }

    int fd_;
    SSL* ssl_;
};

}  // namespace

struct HttpPeer::Serving {
    PeerServer server;
    SSL_CTX* tls = nullptr;
    int listenFd = -1;
    std::mutex mu;
    std::condition_variable cv;
    int inflight = 0;  // connections accepted and not yet closed

    ~Serving() {
        if (tls) SSL_CTX_free(tls);
    }

    void serve(int fd) {
        // A client that goes silent must not hold a thread past the time-outs.
        timeval tv{kReadTimeoutMs / 1000, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        SSL* ssl = nullptr;
        bool ready = true;
        if (tls) {
            ssl = SSL_new(tls);
            ready = ssl && SSL_set_fd(ssl, fd) == 1 && SSL_accept(ssl) == 1;
        }
        if (ready) {
            ConnectionStream stream(fd, ssl);
            server.serve(stream);
            if (ssl) SSL_shutdown(ssl);
        }
        if (ssl) SSL_free(ssl);
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
        // Told under the lock: once the count is down, stop() may free this
        // very object, and nothing of it is touched after the lock goes.
        std::lock_guard<std::mutex> lock(mu);
        --inflight;
        cv.notify_all();
    }
};

namespace {

// The one thread that accepts for every peer in the process, and the
// threads that serve what it accepts. They run while a peer is started:
// once the last one has stopped they are all ended and joined, so that no
// thread of ours is left running into the process's exit. One that ended
// while the process exits would run the TLS library's per-thread clean-up
// against the library's own clean-up at exit, which frees the same records
// (a double free at exit).
class PeerPool {
public:
    static PeerPool& shared() {
        // Never destroyed: a world may stop from a static destructor.
        static PeerPool* pool = new PeerPool;
        return *pool;
    }

    bool add(const std::shared_ptr<HttpPeer::Serving>& serving) {
        // Not while the threads of the last peers' pool are being ended.
        std::lock_guard<std::mutex> life(lifeMu_);
        std::lock_guard<std::mutex> lock(mu_);
        if (!startAcceptor()) return false;
        const uint64_t id = nextId_++;
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = id;
        if (epoll_ctl(epoll_, EPOLL_CTL_ADD, serving->listenFd, &ev) != 0) return false;
        listeners_[id] = serving;
        return true;
    }

    // Once no peer is left: ends the accepting thread and every worker, and
    // joins them. A worker does not wait for itself (a handler that stops a
    // world): the threads are then ended by the next stop from elsewhere.
    void retireIfUnused() {
        if (tOnPool) return;
        std::lock_guard<std::mutex> life(lifeMu_);
        {
            std::lock_guard<std::mutex> lock(mu_);
            if (!listeners_.empty()) return;
        }
        stopAcceptor();
        std::vector<std::thread> gone;
        {
            std::unique_lock<std::mutex> lock(jobsMu_);
            retiring_ = true;
            jobsCv_.notify_all();
            // The connections of the stopped peers are served already (each
            // peer's stop waited for its own); bounded all the same.
            if (!leftCv_.wait_for(lock, kRetireWait, [this] { return workers_ == 0; })) {
                std::fprintf(stderr, "sim: %d server thread(s) still busy after the last peer stopped\n", workers_);
            }
            retiring_ = false;
            gone.swap(left_);
        }
        for (std::thread& t : gone) t.join();
    }

    // Once it returns, nothing more is accepted on the peer's socket, which is closed.
    void remove(const HttpPeer::Serving& serving) {
        std::lock_guard<std::mutex> lock(mu_);
        for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
            if (it->second.get() != &serving) continue;
            epoll_ctl(epoll_, EPOLL_CTL_DEL, serving.listenFd, nullptr);
            listeners_.erase(it);
            break;
        }
        ::close(serving.listenFd);
    }

private:
    // The id under which the wake-up descriptor is watched; the peers' start at 1.
    static constexpr uint64_t kWakeId = 0;

    // With lifeMu_ and mu_ held.
    bool startAcceptor() {
        if (epoll_ >= 0) return true;
        epoll_ = epoll_create1(EPOLL_CLOEXEC);
        if (epoll_ < 0) return false;
        wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = kWakeId;
        if (wake_ < 0 || epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &ev) != 0) {
            closeDescriptors();
            return false;
        }
        acceptor_ = std::thread([this, epoll = epoll_] {
            platform::setCurrentThreadName("sim-accept");
            platform::runGuarded([this, epoll] { acceptLoop(epoll); });
        });
        return true;
    }

    // With lifeMu_ held: wakes the accepting thread, which ends, and joins it.
    void stopAcceptor() {
        if (!acceptor_.joinable()) return;
        const uint64_t one = 1;
        while (::write(wake_, &one, sizeof one) < 0 && errno == EINTR) {
        }
        acceptor_.join();
        std::lock_guard<std::mutex> lock(mu_);
        closeDescriptors();
    }

    void closeDescriptors() {
        if (wake_ >= 0) ::close(wake_);
        if (epoll_ >= 0) ::close(epoll_);
        wake_ = epoll_ = -1;
    }

    void acceptLoop(int epoll) {
        epoll_event events[32];
        for (;;) {
            const int n = epoll_wait(epoll, events, 32, -1);
            if (n < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // Not held: a connection in flight keeps its peer's stop() waiting,
            // and so the serving alive, until serve() has counted it out. The
            // peer's stop() then lets go of it last, so that nothing of a
            // stopped peer (its TLS context) is freed later on a thread of
            // ours, while the process may already be exiting.
            std::vector<std::pair<HttpPeer::Serving*, int>> accepted;
            bool woken = false;
            {
                // Under the lock, so that a peer stopping meanwhile cannot
                // close its socket between the lookup and the accept.
                std::lock_guard<std::mutex> lock(mu_);
                for (int i = 0; i < n; ++i) {
                    if (events[i].data.u64 == kWakeId) {
                        woken = true;
                        continue;
                    }
                    auto it = listeners_.find(events[i].data.u64);
                    if (it == listeners_.end()) continue;
                    for (;;) {
                        const int fd = accept4(it->second->listenFd, nullptr, nullptr, SOCK_CLOEXEC);
                        if (fd < 0) break;
                        {
                            std::lock_guard<std::mutex> peerLock(it->second->mu);
                            ++it->second->inflight;
                        }
                        accepted.emplace_back(it->second.get(), fd);
                    }
                }
            }
            for (auto& [serving, fd] : accepted) {
                // Without it every reply body waits out the client's delayed ACK (~40 ms).
                int yes = 1;
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
                submit([serving = serving, fd = fd] { serving->serve(fd); });
            }
            // Woken only once no peer is left: nothing more to accept.
            if (woken) return;
        }
    }

    void submit(std::function<void()> job) {
        std::vector<std::thread> gone;
        {
            std::lock_guard<std::mutex> lock(jobsMu_);
            jobs_.push_back(std::move(job));
            // Every idle thread takes one job; more jobs than that get a new thread.
            if (jobs_.size() > static_cast<size_t>(idle_)) {
                ++workers_;
                // Its handle is filed before the thread can take the lock.
                std::thread worker([this] {
                    platform::setCurrentThreadName("sim-worker");
                    platform::runGuarded([this] { workLoop(); });
                });
                const std::thread::id id = worker.get_id();
                threads_.emplace(id, std::move(worker));
            } else {
                jobsCv_.notify_one();
            }
            gone.swap(left_);
        }
        for (std::thread& t : gone) t.join();
    }

    void workLoop() {
        tOnPool = true;
        std::unique_lock<std::mutex> lock(jobsMu_);
        const auto extra = [this] { return workers_ > HttpPeer::kIdleWorkers; };
        for (;;) {
            if (jobs_.empty()) {
                if (retiring_) return leave();
                ++idle_;
                // The workers kept while peers run sleep until a job comes:
                // an idle world wakes nobody. Extra ones linger a while, then
                // go; every one goes at once when the last peer stops.
                const auto woken = [&] { return !jobs_.empty() || retiring_; };
                if (extra()) jobsCv_.wait_for(lock, kWorkerLinger, woken);
                else jobsCv_.wait(lock, woken);
                --idle_;
                if (jobs_.empty()) {
                    if (retiring_ || extra()) return leave();
                    continue;
                }
            }
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            platform::runGuarded(job);
            job = nullptr;
            lock.lock();
        }
    }

    // With jobsMu_ held: the calling worker ends. Its handle waits to be
    // joined: a thread that ends runs the TLS library's clean-up of what it
    // kept per thread, which must be over before the process exits.
    void leave() {
        --workers_;
        auto handle = threads_.extract(std::this_thread::get_id());
        if (!handle.empty()) left_.push_back(std::move(handle.mapped()));
        leftCv_.notify_all();
    }

    std::mutex lifeMu_;  // the threads' start and end
    std::mutex mu_;
    int epoll_ = -1;
    int wake_ = -1;  // written to end the accepting thread
    std::thread acceptor_;
    uint64_t nextId_ = 1;
    std::map<uint64_t, std::shared_ptr<HttpPeer::Serving>> listeners_;

    std::mutex jobsMu_;
    std::condition_variable jobsCv_;
    std::deque<std::function<void()>> jobs_;
    int workers_ = 0;
    int idle_ = 0;
    std::map<std::thread::id, std::thread> threads_;  // the workers, by id
    std::vector<std::thread> left_;  // workers that ended, to be joined
    bool retiring_ = false;  // every worker ends once out of work
    std::condition_variable leftCv_;  // a worker ended
};

// A listening socket on address:port (0: any free port); the port bound
// comes back in port.
int listenOn(const std::string& address, int* port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(*port));
    if (inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    // Not SO_REUSEPORT: that would let a second world bind the very same
    // address and port and steal this one's connections.
    int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, SOMAXCONN) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(addr.sin_port);
    return fd;
}

}  // namespace

HttpPeer::HttpPeer(std::string name, std::shared_ptr<PeerContext> context, std::shared_ptr<FaultTable> faults,
                   Handler handler, bool primary)
    : name_(std::move(name)),
      context_(std::move(context)),
      faults_(faults ? std::move(faults) : std::make_shared<FaultTable>()),
      handler_(std::move(handler)),
      primary_(primary) {}

HttpPeer::~HttpPeer() { stop(); }

bool HttpPeer::start(const std::string& address, int port, const std::optional<TlsFiles>& tls) {
    stop();
    ignoreBrokenPipes();
    auto serving = std::make_shared<Serving>();
    if (tls) {
        serving->tls = SSL_CTX_new(TLS_server_method());
        if (!serving->tls ||
            SSL_CTX_use_certificate_chain_file(serving->tls, tls->certFile.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(serving->tls, tls->keyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_check_private_key(serving->tls) != 1)
            return false;
        SSL_CTX_set_options(serving->tls, SSL_OP_NO_COMPRESSION);
    }
    httplib::Server& server = serving->server;
    auto serve = [this](const httplib::Request& req, httplib::Response& res) { dispatch(req, res); };
    server.Get(".*", serve);
    server.Post(".*", serve);
    server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        res.status = 500;
        res.set_content("internal error", "text/plain");
    });

    int bound = port;
    serving->listenFd = listenOn(address, &bound);
    if (serving->listenFd < 0) return false;
    if (!PeerPool::shared().add(serving)) {
        ::close(serving->listenFd);
        return false;
    }
    serving_ = std::move(serving);
    address_ = address;
    port_ = bound;
    tls_ = tls.has_value();
    return true;
}

void HttpPeer::stop() {
    if (!serving_) return;
    PeerPool::shared().remove(*serving_);
    {
        std::unique_lock<std::mutex> lock(serving_->mu);
        serving_->cv.wait(lock, [this] { return serving_->inflight == 0; });
    }
    serving_.reset();
    PeerPool::shared().retireIfUnused();
}

std::string HttpPeer::baseUrl() const {
    return std::string(tls_ ? "https://" : "http://") + address_ + ":" + std::to_string(port_);
}

void HttpPeer::dispatch(const httplib::Request& req, httplib::Response& res) {
    SeenRequest seen;
    seen.peer = name_;
    seen.method = req.method;
    seen.path = req.path;
    if (auto q = req.target.find('?'); q != std::string::npos) seen.rawQuery = req.target.substr(q + 1);
    seen.query = parseQuery(seen.rawQuery);
    for (const auto& [k, v] : req.headers) seen.headers.emplace_back(k, v);
    seen.body = req.body;
    if (req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0) {
        seen.form = splitPairs(req.body, true);
    }
    seen.remoteAddress = req.remote_addr;
    context_->log->add(std::move(seen));

    if (auto fault = faults_->find(req.path)) {
        switch (fault->kind) {
        case Fault::Kind::NoAnswer:
            holdConnection(req, *context_->stop, fault->seconds);
            return;
        case Fault::Kind::Delay:
            if (!waitForDelayedReply(req, *fault, *context_->stop)) return;
            break;
        case Fault::Kind::Status:
            res.status = fault->status;
            for (const auto& [k, v] : fault->headers) res.set_header(k, v);
            res.set_content(fault->body, fault->contentType);
            return;
        case Fault::Kind::NotJson:
            res.status = 200;
            res.set_content(kNotJsonPage, "text/html; charset=utf-8");
            return;
        case Fault::Kind::Drop:
            dropConnection(req);
            return;
        case Fault::Kind::Drip:
            dripReply(req, *context_->stop, fault->body, fault->seconds, fault->gate.get());
            return;
        case Fault::Kind::HandledNoAnswer:
            handler_(req, res);
            holdConnection(req, *context_->stop, fault->seconds);
            return;
        case Fault::Kind::HandledDrop:
            handler_(req, res);
            dropConnection(req);
            return;
        case Fault::Kind::PrimaryDown:
            if (primary_) {
                dropConnection(req);
                return;
            }
            break;
        }
    }
    handler_(req, res);
}

}  // namespace sim
