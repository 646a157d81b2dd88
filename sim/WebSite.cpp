/*
 * Serves two small web sites from one object: a main site with a home page, a licence, generated
 * pictures and titled pages, and a forum with a thread list and numbered threads. Each has its own
 * HttpPeer, and both peers are given the same fault table. On the main site a page set for a path
 * goes before the built-in answers; the forum does not look at those pages. Built-in content is
 * computed from the path on each request, so only the set pages need the mutex.
 */
#include "sim/WebSite.h"

#include <httplib.h>

#include <cctype>

#include "platform/services/ImageCodec.h"

namespace sim {

namespace {

// A text shorter than the prefix compares as unequal, so no length check is needed here.
bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }
bool endsWith(const std::string& s, const std::string& suffix) {
    // The length check must come first: without it the subtraction would wrap round and compare()
    // would throw.
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void htmlPage(httplib::Response& res, const std::string& title, const std::string& body) {
    res.status = 200;
    res.set_content("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title + "</title></head><body>" + body +
                        "</body></html>",
                    "text/html; charset=utf-8");
}

}  // namespace

// Both handlers capture this, so the object must stay at its address and outlive the requests its
// peers serve.
WebSite::WebSite(std::shared_ptr<PeerContext> context)
    : peer_("web", context, faults_, [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); }),
      forum_("forum", context, faults_,
             [this](const httplib::Request& req, httplib::Response& res) { handleForum(req, res); }) {}

bool WebSite::start(const std::string& address, const std::string& forumAddress) {
    if (!peer_.start(address)) return false;
    if (forum_.start(forumAddress)) return true;
    // Both sites run or neither does: a forum that fails to start takes the main site down again.
    peer_.stop();
    return false;
}

void WebSite::handleForum(const httplib::Request& req, httplib::Response& res) {
    const std::string& path = req.path;
    if (path == "/f") {
        htmlPage(res, "QuorelWiFi吧",
                 "<h1>QuorelWiFi吧</h1><ul><li><a href=\"/p/1\">新人报到</a></li><li><a href=\"/p/2\">热点求助</a></li></ul>");
        return;
    }
    // Accepts one to eight digits after "/p/": "/p/12" shows thread 12, while "/p/" and "/p/1a"
    // fall through to the 404.
    if (startsWith(path, "/p/") && path.size() > 3 && path.size() < 12 &&
        path.find_first_not_of("0123456789", 3) == std::string::npos) {
        const std::string n = path.substr(3);
        htmlPage(res, "帖子" + n, "<h1>帖子" + n + "</h1><p><a href=\"/f?kw=QuorelWiFi\">返回QuorelWiFi吧</a></p>");
        return;
    }
    res.status = 404;
    res.set_content("<html><body>not found</body></html>", "text/html; charset=utf-8");
}

// Builds the path that handle() takes apart again to get the name, so the folder and the ending
// must match there.
std::string WebSite::pictureUrl(const std::string& name) const { return url() + "/pictures/" + name + ".png"; }

void WebSite::setPage(const std::string& path, Page page) {
    std::lock_guard<std::mutex> lock(mu_);
    // Replaces a page set earlier for the same path.
    pages_[path] = std::move(page);
}

void WebSite::clearPages() {
    std::lock_guard<std::mutex> lock(mu_);
    pages_.clear();
}

std::string WebSite::licensePage() {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>用户协议</title></head><body>"
           "<h1>QuorelWiFi 用户协议</h1>"
           "<p>使用 QuorelWiFi 即表示您同意本协议的全部条款和隐私政策。</p>"
           "</body></html>";
}

// The same name gives the same picture on every call, so a caller can work out the bytes to expect
// from pictureUrl()'s name. A failed encoding gives an empty string.
std::string WebSite::pictureBytes(const std::string& name) {
    // 8 x 8 pixels of one colour taken from the name, so that two pictures
    // of the site never have the same bytes.
    uint32_t h = 2166136261u;
    // Unsigned arithmetic wraps at 32 bits, which is intended here; the order of the letters
    // matters as well as which they are.
    for (unsigned char c : name) h = (h ^ c) * 16777619u;
    platform::RgbaImage image;
    image.width = 8;
    image.height = 8;
    for (int i = 0; i < 64; ++i) {
        // The three low bytes of the hash are the colour and the fourth byte is full opacity. The
        // hash does not change in the loop, so all 64 pixels are alike.
        image.pixels.push_back(static_cast<char>(h & 0xff));
        image.pixels.push_back(static_cast<char>((h >> 8) & 0xff));
        image.pixels.push_back(static_cast<char>((h >> 16) & 0xff));
        image.pixels.push_back(static_cast<char>(0xff));
    }
    return platform::ImageCodec::encodePng(image).value_or("");
}

void WebSite::handle(const httplib::Request& req, httplib::Response& res) {
    {
        std::lock_guard<std::mutex> lock(mu_);
        // Looked up before the built-in paths, so a set page can replace even "/" or the licence.
        // The lock is held while the body is copied into the response, as setPage() may replace it
        // from another thread.
        auto it = pages_.find(req.path);
        if (it != pages_.end()) {
            res.status = it->second.status;
            res.set_content(it->second.body, it->second.contentType);
            return;
        }
    }
    const std::string& path = req.path;
    if (path == "/") {
        htmlPage(res, "QuorelWiFi官网", "<h1>QuorelWiFi</h1><p><a href=\"/pages/about.html\">关于我们</a></p>");
        return;
    }
    if (path == kLicensePath) {
        res.status = 200;
        res.set_content(licensePage(), "text/html; charset=utf-8");
        return;
    }
    if (startsWith(path, "/pictures/") && endsWith(path, ".png") && path.size() > 14) {
        // 14 is the length of "/pictures/" (10) plus ".png" (4): "/pictures/logo.png" has 18
        // characters, which leaves the 4 of "logo". The size check above rules out an empty name.
        std::string name = path.substr(10, path.size() - 14);
        res.status = 200;
        res.set_content(pictureBytes(name), "image/png");
        return;
    }
    if (startsWith(path, "/pages/") && endsWith(path, ".html") && path.size() > 12) {
        std::string name = path.substr(7, path.size() - 12);
        bool plain = true;
        // The name goes into the HTML as it stands, so only letters, digits, "-" and "_" pass; a
        // slash or a dot gives a 404. The cast matters because isalnum() is undefined for negative
        // values.
        for (char c : name) plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_');
        if (!plain) {
            res.status = 404;
            return;
        }
        // The activities' pages read as a person would expect them to.
        std::string title = name;
        if (startsWith(name, "activity") && name.size() > 8 && std::isdigit(static_cast<unsigned char>(name[8]))) {
            // The number runs from the ninth character to the first "_", or to the end without
            // one: "activity12_partake" gives "12" and the title "参与活动 12", "activity12" gives "活动
            // 12". Names such as "about" keep the name as title.
            std::string number = name.substr(8, name.find('_') == std::string::npos ? std::string::npos : name.find('_') - 8);
            title = (endsWith(name, "_partake") ? "参与活动 " : "活动 ") + number;
        }
        res.status = 200;
        res.set_content("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
                            "</title></head><body><h1>" + title + "</h1></body></html>",
                        "text/html; charset=utf-8");
        return;
    }
    res.status = 404;
    res.set_content("<html><body>not found</body></html>", "text/html; charset=utf-8");
}

}  // namespace sim
