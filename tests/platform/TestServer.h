#pragma once

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

// A cpp-httplib server on 127.0.0.1 at a free port, serving from its own
// thread for the life of the object. Register routes before start().
class TestServer {
public:
    TestServer() : server_(std::make_unique<httplib::Server>()), scheme_("http") { init(); }
    TestServer(const std::string& certFile, const std::string& keyFile)
        : server_(std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str())), scheme_("https") {
        init();
    }
    ~TestServer() { stop(); }
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    httplib::Server& server() { return *server_; }

    // False when the port could not be bound (or the TLS files were unusable).
    bool start() {
        if (!server_->is_valid()) return false;
        port_ = server_->bind_to_any_port("127.0.0.1");
        if (port_ <= 0) return false;
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        return true;
    }
    void stop() {
        if (thread_.joinable()) {
            // stop() is lost on a server whose accept loop has not begun yet.
            for (int i = 0; i < 2000 && !server_->is_running(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            server_->stop();
            thread_.join();
        }
    }

    int port() const { return port_; }
    std::string url(const std::string& path = "/") const {
        return scheme_ + "://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    // One request per connection, which closes with its reply, so that
    // stopping never waits out a client's kept-alive connection (clients
    // reconnect as needed). The request itself may be slow to come on a
    // loaded machine: the server waits for it as long as the fixtures wait
    // (a wait of 0 dropped a connection whose request came 10 ms late).
    void init() {
        server_->set_keep_alive_max_count(1);
        server_->set_keep_alive_timeout(30);
        server_->set_tcp_nodelay(true);
    }

    std::unique_ptr<httplib::Server> server_;
    std::string scheme_;
    int port_ = -1;
    std::thread thread_;
};

// A listening TCP socket on 127.0.0.1 at a free port; -1 when none could be
// made (port is then left alone).
inline int listenOnLoopback(int backlog, int* port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return fd;
}

// A peer that takes connections into its backlog and never answers: an
// exchange with it lasts until its time-out (or until it is ended).
class SilentPeer {
public:
    SilentPeer() : fd_(listenOnLoopback(8, &port_)) {}
    ~SilentPeer() {
        if (fd_ >= 0) ::close(fd_);
    }
    SilentPeer(const SilentPeer&) = delete;
    SilentPeer& operator=(const SilentPeer&) = delete;
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    int port_ = 0;
    int fd_ = -1;
};

// Takes one connection on 127.0.0.1, keeps the request head exactly as it
// came (httplib drops empty fields) and answers 200 with an empty body.
class RawPeer {
public:
    RawPeer() {
        fd_ = listenOnLoopback(1, &port_);
        if (fd_ < 0) return;
        head_ = std::async(std::launch::async, [fd = fd_] {
            int c = ::accept(fd, nullptr, nullptr);
            if (c < 0) return std::string();
            std::string head;
            char buf[4096];
            while (head.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                head.append(buf, static_cast<size_t>(n));
            }
            const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            ::send(c, reply, sizeof reply - 1, MSG_NOSIGNAL);
            ::close(c);
            return head;
        });
    }
    ~RawPeer() {
        if (fd_ >= 0) {
            ::shutdown(fd_, SHUT_RDWR);
            ::close(fd_);
        }
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    // The request head (waits for it).
    std::string head() { return head_.valid() ? head_.get() : std::string(); }

private:
    int fd_ = -1;
    int port_ = 0;
    std::future<std::string> head_;
};
