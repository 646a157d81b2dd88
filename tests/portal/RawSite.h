/*
 * One background thread takes connections from a loopback port, one at a time, reads a request
 * with its body, records it and plays the reply set for that kind of request. The test's thread
 * sets the replies and the hook and reads the recorded requests, and both sides meet under one
 * mutex. A reply has to be set before the client asks, because it is picked as soon as the request
 * is complete. Destroying the object stops the thread before the listening socket is closed.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A public web site (or the portal in its place) on 127.0.0.1 that answers
// with scripted raw bytes, so that replies the HTTP client would refuse or
// mend can be sent as they are. The HTTP probe and the raw-socket probe are
// told apart by their request line: the socket fetch sends the absolute form
// "GET http://host/path HTTP/1.1".
class RawSite {
public:
    // The text matters only for Bytes. Close ends the connection without sending anything, and
    // Silent holds it open without a word.
    struct Reply {
        enum Kind { Bytes, Close, Silent };
        Kind kind = Bytes;
        std::string bytes;
    };

    // The text goes out unchanged, with no length or header added, so a broken status line or a
    // wrong length reaches the client as written.
    static Reply bytes(std::string raw) { return {Reply::Bytes, std::move(raw)}; }
    static Reply close() { return {Reply::Close, {}}; }
    static Reply silent() { return {Reply::Silent, {}}; }
    // A well-formed reply with Content-Length and "Connection: close".
    static Reply http(int status, const std::vector<std::pair<std::string, std::string>>& headers,
                      const std::string& body = "") {
        // A 302 with the Location /a and no body becomes the status line HTTP/1.1 302 Found, the
        // Location, a Content-Length of 0, Connection: close and the empty line.
        std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
        for (const auto& [k, v] : headers) out += k + ": " + v + "\r\n";
        out += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        return {Reply::Bytes, out};
    }
    // The length is passed because the data starts with a zero byte. Without it the string would
    // end there and be empty.
    static Reply icon() { return http(200, {{"Content-Type", "image/x-icon"}}, std::string("\0\0\1\0", 4)); }

    // If the port cannot be opened, the constructor returns early with port() at 0 and no thread
    // running.
    RawSite() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int yes = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // The port stays zero, so the system picks a free one and several sites can run side by
        // side.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        // getsockname() has written the chosen port into the address by now, in network byte
        // order.
        port_ = ntohs(a.sin_port);
        // Started last, when the descriptor and the port are set, since the thread uses the
        // descriptor at once.
        thread_ = std::thread([this] { serve(); });
    }
    ~RawSite() {
        // The order matters: the flag lets the loop end, the join waits for it, and only then is
        // the descriptor closed. Closed earlier, its number could be reused while the thread still
        // polls it.
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    // The thread holds a pointer to this object, so it must not be copied.
    RawSite(const RawSite&) = delete;
    RawSite& operator=(const RawSite&) = delete;

    int port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // The replies to the HTTP client and to the raw-socket fetch.
    void answerHttp(Reply r) {
        std::lock_guard<std::mutex> lock(mu_);
        http_ = std::move(r);
    }
    void answerSocket(Reply r) {
        std::lock_guard<std::mutex> lock(mu_);
        socket_ = std::move(r);
    }
    // Each call takes the mutex by itself. Holding it here as well would deadlock, as it is not
    // recursive.
    void answerBoth(const Reply& r) {
        answerHttp(r);
        answerSocket(r);
    }
    // Runs on the site's thread when a request head has arrived, before the
    // reply goes out.
    void onRequest(std::function<void(const std::string& head)> fn) {
        std::lock_guard<std::mutex> lock(mu_);
        onRequest_ = std::move(fn);
    }

    // Request heads as they came in, in order.
    std::vector<std::string> heads() const {
        // Returns a copy made under the mutex, so the caller can go through it while the thread
        // adds more. The entry of a form post includes its body.
        std::lock_guard<std::mutex> lock(mu_);
        return heads_;
    }
    int socketRequests() const { return count(true); }
    int httpRequests() const { return count(false); }
    void clear() {
        std::lock_guard<std::mutex> lock(mu_);
        // Only the record is emptied; the replies and the hook stay in force.
        heads_.clear();
    }

private:
    static std::string reason(int status) {
        switch (status) {
            case 200: return "OK";
            case 204: return "No Content";
            case 301: return "Moved Permanently";
            case 302: return "Found";
            case 307: return "Temporary Redirect";
            case 404: return "Not Found";
            case 500: return "Internal Server Error";
            default: return "Status";
        }
    }
    // A search limited to position 0 is a test for the prefix. GET /path belongs to the HTTP
    // client, and so does a POST.
    static bool isSocketForm(const std::string& head) { return head.rfind("GET http://", 0) == 0; }

    int count(bool socketForm) const {
        std::lock_guard<std::mutex> lock(mu_);
        int n = 0;
        for (const auto& h : heads_) n += isSocketForm(h) == socketForm ? 1 : 0;
        return n;
    }

    void serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // The short wait lets the loop notice the stop flag within about 20 ms. A timeout and
            // an error both lead to another round.
            if (::poll(&p, 1, 20) <= 0) continue;
            int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            // Runs on this same thread, so further clients wait in the listen queue until it
            // returns. A silent reply can hold them up for as long as it lasts.
            handle(c);
            ::close(c);
        }
    }

    void handle(int c) {
        std::string head;
        char buf[4096];
        // A head still incomplete after five seconds is recorded and answered as far as it came.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (head.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < deadline && !stop_) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            // A client that leaves before its head is complete is neither recorded nor answered.
            if (n <= 0) return;
            head.append(buf, static_cast<size_t>(n));
        }
        // A form post carries its body after the head.
        if (auto cl = head.find("Content-Length: "); cl != std::string::npos) {
            // 16 is the length of the header name with its colon and space. The conversion stops
            // at the line end after the digits.
            size_t want = std::stoul(head.substr(cl + 16));
            // Part of the body may have come with the head. With 7 bytes announced and 3 already
            // here, the loop waits for 4 more.
            size_t have = head.size() - (head.find("\r\n\r\n") + 4);
            while (have < want && !stop_) {
                ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                head.append(buf, static_cast<size_t>(n));
                have += static_cast<size_t>(n);
            }
        }
        Reply reply;
        std::function<void(const std::string&)> hook;
        {
            std::lock_guard<std::mutex> lock(mu_);
            // Recorded before the reply goes out, so a client that has its answer can already be
            // found in heads().
            heads_.push_back(head);
            // The reply is copied before the hook runs. A hook that sets a new reply therefore
            // changes the next request, not this one.
            reply = isSocketForm(head) ? socket_ : http_;
            hook = onRequest_;
        }
        // Called with the mutex released, so the hook may itself call answerHttp() or heads()
        // without a deadlock.
        if (hook) hook(head);
        switch (reply.kind) {
            case Reply::Bytes: {
                size_t sent = 0;
                while (sent < reply.bytes.size()) {
                    // One send may take only part of the data, hence the loop. The flag keeps a
                    // client that has already gone from ending the process with SIGPIPE.
                    ssize_t n = ::send(c, reply.bytes.data() + sent, reply.bytes.size() - sent, MSG_NOSIGNAL);
                    if (n <= 0) break;
                    sent += static_cast<size_t>(n);
                }
                ::shutdown(c, SHUT_WR);
                // Let the client read everything before the close.
                pollfd p{c, POLLIN, 0};
                ::poll(&p, 1, 200);
                break;
            }
            case Reply::Close:
                break;
            case Reply::Silent: {
                // Until the client gives up.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
                while (!stop_ && std::chrono::steady_clock::now() < until) {
                    pollfd p{c, POLLIN, 0};
                    if (::poll(&p, 1, 20) > 0) {
                        // Zero or less means that the client has closed or failed. Other data is
                        // read and thrown away, and the wait goes on.
                        if (::recv(c, buf, sizeof buf, 0) <= 0) break;
                    }
                }
                break;
            }
        }
    }

    int fd_ = -1;
    int port_ = 0;
    // Atomic because the destructor sets it while the thread reads it without the mutex.
    std::atomic<bool> stop_{false};
    std::thread thread_;
    // Guards the two replies, the hook and the recorded heads. It is mutable so that the const
    // readers can lock it.
    mutable std::mutex mu_;
    // Until a test sets something else, both kinds of request get the icon.
    Reply http_ = icon();
    Reply socket_ = icon();
    std::function<void(const std::string&)> onRequest_;
    std::vector<std::string> heads_;
};
