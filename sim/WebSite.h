#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "sim/HttpPeer.h"

namespace sim {

// The maker's plain web site: the pictures its replies point at (share and
// activity pictures, coupon and activity icons) and the pages the
// application opens in a web view.
//
//   GET /                    the product web site's home page, "QuorelWiFi官网"
//   GET /pictures/NAME.png   a small PNG of its own colour for any NAME
//   GET /pages/NAME.html     a page titled NAME
//   GET /license.html        the terms of use that sign-up shows
// A path given a page with setPage answers that instead; anything else is 404.
//
// Beside it, on an address of its own, the outside forum site that hosts
// the product's forum:
//   GET /f                   the forum page "QuorelWiFi吧", linking to threads
//   GET /p/N                 thread N, titled "帖子N", linking back to the forum
// The scripted faults hold for both sites (their paths differ).
class WebSite {
public:
    explicit WebSite(std::shared_ptr<PeerContext> context);

    bool start(const std::string& address, const std::string& forumAddress);
    void stop() {
        peer_.stop();
        forum_.stop();
    }
    // "http://127.0.0.90:41234"
    std::string url() const { return peer_.baseUrl(); }
    // The forum site: "http://127.0.0.91:41235".
    std::string forumUrl() const { return forum_.baseUrl(); }
    // The product's forum page on the forum site.
    std::string forumPageUrl() const { return forumUrl() + "/f?kw=QuorelWiFi"; }
    // The address of a picture of the site: url() + "/pictures/" + name + ".png".
    std::string pictureUrl(const std::string& name) const;

    struct Page {
        int status = 200;
        std::string body;
        std::string contentType = "text/html; charset=utf-8";
    };
    void setPage(const std::string& path, Page page);
    void clearPages();
    void fault(const std::string& path, Fault f) { faults_->set(path, std::move(f)); }
    void clearFaults() { faults_->clear(); }

    static constexpr const char* kLicensePath = "/license.html";
    // The terms-of-use page the site serves.
    static std::string licensePage();

    // The PNG bytes the site serves for a picture name.
    static std::string pictureBytes(const std::string& name);

private:
    void handle(const httplib::Request& req, httplib::Response& res);
    void handleForum(const httplib::Request& req, httplib::Response& res);

    std::shared_ptr<FaultTable> faults_ = std::make_shared<FaultTable>();
    mutable std::mutex mu_;
    std::map<std::string, Page> pages_;
    HttpPeer peer_;
    HttpPeer forum_;
};

}  // namespace sim
