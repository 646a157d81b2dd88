#include "sim/HttpPeer.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include <httplib.h>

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

void RequestLog::add(SeenRequest r) {
    std::lock_guard<std::mutex> lock(mu_);
    r.seq = ++next_;
    seen_.push_back(std::move(r));
}

std::vector<SeenRequest> RequestLog::all() const {
    std::lock_guard<std::mutex> lock(mu_);
    return seen_;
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
    std::unique_ptr<httplib::Server> server;
    if (tls) {
        server = std::make_unique<httplib::SSLServer>(tls->certFile.c_str(), tls->keyFile.c_str());
    } else {
        server = std::make_unique<httplib::Server>();
    }
    if (!server->is_valid()) return false;

    // The library's default also sets SO_REUSEPORT, which would let a second
    // world bind the very same address and port and steal its connections.
    server->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // Without it every reply body waits out the client's delayed ACK (~40 ms).
    server->set_tcp_nodelay(true);
    server->new_task_queue = [] { return new httplib::ThreadPool(6); };
    // One request per connection: a server stops only when its connections
    // are gone, and a kept-alive one would hold a stop for seconds.
    server->set_keep_alive_max_count(1);
    auto serve = [this](const httplib::Request& req, httplib::Response& res) { dispatch(req, res); };
    server->Get(".*", serve);
    server->Post(".*", serve);
    server->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        res.status = 500;
        res.set_content("internal error", "text/plain");
    });

    int bound = 0;
    if (port == 0) {
        bound = server->bind_to_any_port(address);
    } else if (server->bind_to_port(address, port)) {
        bound = port;
    }
    if (bound <= 0) return false;

    server_ = std::move(server);
    address_ = address;
    port_ = bound;
    tls_ = tls.has_value();
    httplib::Server* s = server_.get();
    thread_ = std::thread([s] { s->listen_after_bind(); });
    // stop() only takes effect once the accept loop runs.
    while (!s->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void HttpPeer::stop() {
    if (!server_) return;
    server_->stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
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
            if (context_->stop->waitFor(fault->seconds)) {
                dropConnection(req);
                return;
            }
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
