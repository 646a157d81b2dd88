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
//   GET /pictures/NAME.png   a small PNG of its own colour for any NAME
//   GET /pages/NAME.html     a page titled NAME
// A path given a page with setPage answers that instead; anything else is 404.
class WebSite {
public:
    explicit WebSite(std::shared_ptr<PeerContext> context);

    bool start(const std::string& address);
    void stop() { peer_.stop(); }
    // "http://127.0.0.90:41234"
    std::string url() const { return peer_.baseUrl(); }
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

    // The PNG bytes the site serves for a picture name.
    static std::string pictureBytes(const std::string& name);

private:
    void handle(const httplib::Request& req, httplib::Response& res);

    std::shared_ptr<FaultTable> faults_ = std::make_shared<FaultTable>();
    mutable std::mutex mu_;
    std::map<std::string, Page> pages_;
    HttpPeer peer_;
};

}  // namespace sim
